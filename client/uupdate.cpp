#include "client/uupdate.h"

#include "client/uclientdm.h"
#include "texts/uorvekinilang.h"

#include <QDir>
#include <QFileInfo>

bool RunClientUpdate(TClientDM& dm) {
    if (dm.Build >= dm.wBuild)
        return false;
    // The package is fetched without a read time-out: it may be large and the line slow.
    const QString archive =
        dm.downloadPackage(GetLangText(QStringLiteral("Client_Info_DownUpdate")), dm.updateURL, 0);
    if (archive.isEmpty() || !QFileInfo::exists(archive))
        return false;
    const QString setup = dm.unzipFile(archive);
    if (setup.isEmpty() || !QFileInfo(setup).isFile())
        return false;
    // A packaged installation is replaced by the system's package manager, which needs the
    // administrator: the user is told where the verified update lies, and this build goes on.
    if (!dm.ProgramFolderWritable()) {
        WarningBox(GetLangText(QStringLiteral("Client_Warning_UpdatePackaged"))
                       .replace(QLatin1String("%s"), QDir::toNativeSeparators(setup)));
        return false;
    }
    ShellOpen(setup);
    TerminateApplication();
    return true;
}
