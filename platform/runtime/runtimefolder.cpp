#include "platform/runtime/runtimefolder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace krv {

namespace {

constexpr mode_t kPrivate = 0700;

// A folder of this user's, whatever its mode; an existing link is not followed, so nobody can
// point the name at a folder of their choosing.
bool ownFolder(const QByteArray& path) {
    struct stat status {};
    return ::lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::getuid();
}

// The folder at `path`, made or mended to be this user's alone; false when the name is taken
// by anything else.
bool makePrivate(const QByteArray& path) {
    if (::mkdir(path.constData(), kPrivate) != 0 && errno != EEXIST)
        return false;
    return ownFolder(path) && ::chmod(path.constData(), kPrivate) == 0;
}

} // namespace

bool IsUsableRuntimeFolder(const QString& path) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    // Followed through links, as Qt looks at it.
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::getuid() && (status.st_mode & 07777) == kPrivate;
}

QString UsePrivateRuntimeFolder() {
    const QString given = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (IsUsableRuntimeFolder(given))
        return given;
    const QString folder = QDir::temp().filePath(
        QStringLiteral("krv-runtime-%1").arg(static_cast<qulonglong>(::getuid())));
    QByteArray path = QFile::encodeName(folder);
    if (!makePrivate(path)) {
        // The name is someone else's: a folder of a name nobody can have taken.
        path = QFile::encodeName(folder + QStringLiteral("-XXXXXX"));
        if (!::mkdtemp(path.data()))
            return {};
    }
    qputenv("XDG_RUNTIME_DIR", path);
    return QFile::decodeName(path);
}

} // namespace krv
