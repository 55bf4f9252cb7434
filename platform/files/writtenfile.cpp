/*
 * Files are written in two ways: straight into the named file through a C stream, or into a
 * temporary beside it that is renamed over the name once complete. The second way runs Open, any
 * number of Write calls, then Commit; a step that fails discards the temporary, and the old file
 * stands until the rename. A lock on the open descriptor lasts through all of this, and the
 * clean-up of leftovers relies on it to tell a temporary in use from an abandoned one.
 */
#include "platform/files/writtenfile.h"

#include "texts/logcategories.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace krv {

namespace {

constexpr QFile::Permissions kOwner = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions kOthersRead = QFile::ReadGroup | QFile::ReadOther;

// Bits outside these four are dropped: owner read and write with group read gives 0640, and an
// execute bit would be lost.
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

// The temporaries of a file: ".NAME.tmp-" and six letters or digits, beside it.
QString temporaryPrefix(const QString& path) {
    return u'.' + QFileInfo(path).fileName() + QStringLiteral(".tmp-");
}

QString randomSuffix() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString suffix;
    // The array's size counts its closing zero, so one is taken off; bounded() excludes its limit,
    // which leaves indexes 0 to 61.
    for (int i = 0; i < 6; ++i)
        suffix +=
            QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
    return suffix;
}

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

// An existing file keeps its read bits for group and others, and the owner can read and write in
// any case: 0755 becomes 0644, 0440 becomes 0640. A link or a missing name gets the default.
QFile::Permissions WrittenFileMode(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || S_ISLNK(status.st_mode))
        return kWrittenFileMode;
    return kOwner | (QFileInfo(path).permissions() & kOthersRead);
}

std::FILE* OpenStreamForWriting(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // Created here, so its mode is ours to set: never wider than kWrittenFileMode, even for the
    // moment before the umask is overridden.
    int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    posixMode(kWrittenFileMode));
    bool created = fd >= 0;
    // O_EXCL tells a new file from one that was there. The second open empties the existing file
    // and does not create one, so it fails if the name has vanished in between.
    if (!created && errno == EEXIST)
        fd = ::open(name.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat status {};
    // A new file gets its mode whatever the umask says. An existing one is changed only if it is a
    // regular file, so writing to a device leaves the device's mode alone.
    if (created)
        ::fchmod(fd, posixMode(kWrittenFileMode));
    else if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
        ::fchmod(fd, posixMode(WrittenFileMode(path)));
    // On success the stream owns the descriptor, and the caller's fclose closes both.
    std::FILE* stream = ::fdopen(fd, "wb");
    if (!stream)
        ::close(fd);
    return stream;
}

// A writer holds a lock on its temporary from the moment it made it until it is renamed or
// removed, so a temporary whose lock can be had belongs to no writer any more.
void RemoveLeftoverTemporaries(const QString& path) {
    const QFileInfo target(path);
    const QString prefix = temporaryPrefix(path);
    const QDir folder = target.absoluteDir();
    const QStringList names =
        folder.entryList({prefix + u'*'}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        // A * or ? in the file name acts as a wildcard in the filter, so the exact prefix is
        // checked before anything can be deleted.
        if (!name.startsWith(prefix))
            continue;
        const QByteArray file = QFile::encodeName(folder.filePath(name));
        // O_NONBLOCK keeps a FIFO of that name from blocking the open, and O_NOFOLLOW refuses a
        // link.
        const int fd = ::open(file.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held {};
        struct stat named {};
        // Once the lock is had, the name is looked up again: it may have been renamed or reused
        // since the open, and unlink goes by name, so it must still lead to the file that is
        // locked.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(file.constData(), &named) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            ::unlink(file.constData());
        ::close(fd);
    }
}

ReplacementFile::ReplacementFile(QString path) : path_(std::move(path)) {}

ReplacementFile::~ReplacementFile() {
    Discard();
}

bool ReplacementFile::fail(const char* step) {
    // The text is made before Discard, whose system calls could overwrite errno.
    error_ = QString::fromLatin1(step) + QStringLiteral(": ") + systemError();
    Discard();
    return false;
}

bool ReplacementFile::Open(QFile::Permissions mode) {
    Discard();
    error_.clear();
    RemoveLeftoverTemporaries(path_);
    const QString base = QFileInfo(path_).absoluteDir().filePath(temporaryPrefix(path_));
    // A taken name or a lost temporary costs one attempt and brings a new random name; any other
    // failure to create the file ends the loop at once.
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        const QString name = base + randomSuffix();
        const int fd =
            ::open(QFile::encodeName(name).constData(),
                   O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return fail("cannot create a file beside it");
        }
        // Locked before anything else, and made again if another writer's clean-up took it in
        // the moment between.
        struct stat status {};
        // No links left means that a clean-up removed the name between the open and the lock.
        if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &status) != 0 || status.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        fd_ = fd;
        temporary_ = name;
    }
    if (fd_ < 0) {
        // After the last attempt errno may be left from another call, so it is set for fail() to
        // report.
        errno = EEXIST;
        return fail("cannot create a file beside it");
    }
    // The file was created for its owner alone and gets its final mode here, before it holds any
    // bytes; fchmod is not subject to the umask.
    if (::fchmod(fd_, posixMode(mode)) != 0)
        return fail("cannot set its mode");
    // The device must not close the descriptor: Commit still syncs through it, and closing it
    // would give up the lock.
    if (!device_.open(fd_, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        error_ = device_.errorString();
        Discard();
        return false;
    }
    return true;
}

bool ReplacementFile::Write(QByteArrayView bytes) {
    // After a failed step the descriptor is -1, so later calls stop here and the first error text
    // stays.
    if (fd_ < 0)
        return false;
    if (device_.write(bytes.data(), bytes.size()) == bytes.size())
        return true;
    error_ = device_.errorString();
    Discard();
    return false;
}

bool ReplacementFile::Commit() {
    if (fd_ < 0)
        return false;
    // Flushing hands Qt's buffer to the system, and fsync below puts it on the disk. Both come
    // before the rename, so that a power cut does not leave the name on a half-written file.
    if (!device_.flush()) {
        error_ = device_.errorString();
        Discard();
        return false;
    }
    device_.close();
    if (::fsync(fd_) != 0)
        return fail("cannot write it to the disk");
    const QByteArray target = QFile::encodeName(path_);
    struct stat standing {};
    const bool link = ::lstat(target.constData(), &standing) == 0 && S_ISLNK(standing.st_mode);
    // Read now, because the rename replaces the link itself.
    const QString linkTarget = link ? QFile::symLinkTarget(path_) : QString();
    if (::rename(QFile::encodeName(temporary_).constData(), target.constData()) != 0)
        return fail("cannot put it in place");
    // The temporary name is no longer this writer's; with it cleared, the destructor does not
    // unlink it.
    temporary_.clear();
    ::close(fd_);
    fd_ = -1;
    if (link)
        qCWarning(lcFiles).noquote()
            << QStringLiteral("%1 was a link to %2; the link is replaced by the "
                              "file written, and %2 is left as it was")
                   .arg(QDir::toNativeSeparators(path_), QDir::toNativeSeparators(linkTarget));
    // The rename itself reaches the disk with its folder.
    const int folder = ::open(QFile::encodeName(QFileInfo(path_).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failure here is not reported, since the new file is already in place.
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

// Works in any state and can be repeated, as each part is released only if held. The name is
// removed while the lock still stands.
void ReplacementFile::Discard() {
    if (device_.isOpen())
        device_.close();
    if (!temporary_.isEmpty())
        ::unlink(QFile::encodeName(temporary_).constData());
    temporary_.clear();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

// Looks at the name itself, so a link whose target is gone counts too; a missing name gives false.
bool IsLink(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISLNK(status.st_mode);
}

bool ReplaceFile(const QString& path, QByteArrayView bytes, QFile::Permissions mode,
                 QString* error) {
    ReplacementFile file(path);
    // The chain stops at the first step that fails, and its error text is copied out before the
    // object goes.
    const bool done = file.Open(mode) && file.Write(bytes) && file.Commit();
    if (!done && error)
        *error = file.ErrorString();
    return done;
}

} // namespace krv
