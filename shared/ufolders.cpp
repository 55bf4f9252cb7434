#include "shared/ufolders.h"

#include "shared/krvsettings.h"
#include "texts/uorvekinilang.h"

#include <QDir>
#include <QFileInfo>
#include <unistd.h>

bool IsFolderWritable(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    return !path.isEmpty() && QFileInfo(folder).isDir() &&
           ::access(path.constData(), W_OK | X_OK) == 0;
}

QString UserDataFolder() {
    // The XDG rule: $XDG_DATA_HOME when it is an absolute path, else ~/.local/share. A relative
    // one would depend on each program's working folder, so the client and a plug-in in
    // another program could disagree; it is ignored.
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (!QDir::isAbsolutePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir(data).filePath(QLatin1String(UserFolderName));
}

QString WritableFolder(const QString& installFolder) {
    return IsFolderWritable(installFolder) ? QDir(installFolder).absolutePath() : UserDataFolder();
}

QString InstalledFile(const QString& installFolder, const QString& name) {
    const QString written = QDir(WritableFolder(installFolder)).filePath(name);
    if (QFileInfo::exists(written))
        return written;
    const QString shipped = QDir(installFolder).filePath(name);
    return QFileInfo::exists(shipped) ? shipped : written;
}

QString SettingsFilePath(const QString& installFolder) {
    return InstalledFile(installFolder, QLatin1String(SettingsFileName));
}

QString PluginLangFilePath(const QString& pluginFolder) {
    const QFileInfo host(LangFileName());
    const QString own = InstalledFile(host.absolutePath(), host.fileName());
    if (QFileInfo::exists(own))
        return own;
    const QString client = InstalledFile(pluginFolder, QLatin1String(ClientLangFileName));
    return QFileInfo::exists(client) ? client : own;
}
