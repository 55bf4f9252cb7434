#include "writtenfile.h"

#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace krv {

namespace {

constexpr QFile::Permissions kOwner = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions kOthersRead = QFile::ReadGroup | QFile::ReadOther;

mode_t posixMode(QFile::Permissions permissions) {
    mode_t mode = 0;
    const std::pair<QFile::Permission, mode_t> bits[] = {{QFile::ReadOwner, S_IRUSR},
                                                         {QFile::WriteOwner, S_IWUSR},
                                                         {QFile::ReadGroup, S_IRGRP},
                                                         {QFile::ReadOther, S_IROTH}};
    for (const auto& [permission, bit] : bits)
        if (permissions & permission)
            mode |= bit;
    return mode;
}

} // namespace

QFile::Permissions WrittenFileMode(const QString& path) {
    const QFileInfo existing(path);
    return kOwner | (existing.exists() ? existing.permissions() & kOthersRead : kOthersRead);
}

bool OpenForWriting(QSaveFile& file) {
    return file.open(QIODevice::WriteOnly) && file.setPermissions(WrittenFileMode(file.fileName()));
}

std::FILE* OpenStreamForWriting(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // Created here, so its mode is ours to set: never wider than kWrittenFileMode, even for the
    // moment before the umask is overridden.
    int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    posixMode(kWrittenFileMode));
    bool created = fd >= 0;
    if (!created && errno == EEXIST)
        fd = ::open(name.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat status {};
    if (created)
        ::fchmod(fd, posixMode(kWrittenFileMode));
    else if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
        ::fchmod(fd, posixMode(WrittenFileMode(path)));
    std::FILE* stream = ::fdopen(fd, "wb");
    if (!stream)
        ::close(fd);
    return stream;
}

} // namespace krv
