// The files the programs write for the user (settings, the certificate store, the cached
// configuration and other downloads, exports, saved documents, printer output to a file): their
// owner reads and writes them, others may read them at most, never what the umask happens to
// leave; and a file the programs own is replaced whole, never written in place or through a link.
#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <cstdio>

namespace krv {

// Owner read and write, others read: 0644.
inline constexpr QFile::Permissions kWrittenFileMode =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
// Owner read and write only: 0600, for what holds passwords or decides whom a session trusts.
inline constexpr QFile::Permissions kPrivateFileMode = QFile::ReadOwner | QFile::WriteOwner;

// The mode a file written to `path` gets: kWrittenFileMode when it is new; a file it replaces
// keeps its owner's read and write and at most its read for others, so a file made private
// stays private and a world-writable one is mended. A link standing at `path` counts as no file:
// its target's mode is not the new file's business.
QFile::Permissions WrittenFileMode(const QString& path);

// Opens `path` for writing through C stdio, created or truncated. A new file is created with
// kWrittenFileMode, a regular file keeps the rule of WrittenFileMode, and anything else (a
// printer's device) keeps its mode. Null when it cannot be opened.
std::FILE* OpenStreamForWriting(const QString& path);

// A file written whole and put in the place of `path` only at Commit(): it is written beside
// it under a temporary name (".NAME.tmp-XXXXXX"), flushed to the disk and renamed over `path`,
// so that a reader finds the old file or the new one, never a part of either, also when the
// writer is killed. What stands at `path` is replaced, never written into: a link there is
// replaced by the file (never followed to its target), and the log says so. Temporaries that
// a killed writer left beside `path` are removed when the next writer opens. Destroyed
// without Commit(), the temporary is removed and `path` stays as it was.
class ReplacementFile {
public:
    explicit ReplacementFile(QString path);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Creates the temporary with exactly `mode`, whatever the umask.
    bool Open(QFile::Permissions mode);
    bool Write(QByteArrayView bytes);
    // The temporary as a device, for writers that stream into one (open after Open()).
    QFile& Device() { return device_; }
    // Flushes, renames over `path` and flushes the folder. False when any step failed; then
    // `path` is as it was.
    bool Commit();
    // Drops what was written; `path` stays as it was.
    void Discard();
    // The system's words on the step that failed.
    QString ErrorString() const { return error_; }
    const QString& Path() const { return path_; }
    // Where the bytes are until Commit(), for a reader that checks them first.
    const QString& TemporaryPath() const { return temporary_; }

private:
    bool fail(const char* step);

    QString path_;
    QString temporary_;
    QFile device_;
    int fd_ = -1;
    QString error_;
};

// True when a link stands at `path`. What it leads to is not the content of the file written
// there: a writer that rewrites a file from its old content starts from nothing instead, so
// that the link's target (a system file reached from the program's folder) is neither changed
// nor copied into the new file.
bool IsLink(const QString& path);

// Puts `bytes` in the place of `path` through a ReplacementFile; `error` gets the system's words
// when it fails.
bool ReplaceFile(const QString& path, QByteArrayView bytes, QFile::Permissions mode,
                 QString* error = nullptr);

// Removes the temporaries of `path` that no writer holds any longer (left by one that was
// killed); ReplacementFile::Open() does it itself.
void RemoveLeftoverTemporaries(const QString& path);

} // namespace krv
