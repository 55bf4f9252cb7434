// A settings file read and written like the Windows private-profile functions: every call
// reads the file anew, nothing is cached, and a missing file reads as empty. Writes replace
// the file whole (a temporary beside it, flushed to the disk, renamed over it), so a crash, a
// kill or a full disk never leaves it half-written, and a link in its place is replaced by
// the file rather than written through.
#pragma once

#include "platform/profile/profiledocument.h"

#include <QList>
#include <QPair>
#include <QString>
#include <functional>

namespace krv {

// The largest settings file read: a larger one is no settings file (the real one holds a few
// hundred bytes), and reading it for every document would hold it in memory each time.
inline constexpr qint64 kMaxProfileSize = 16 * 1024 * 1024;

class ProfileFile {
public:
    explicit ProfileFile(QString path) : path_(std::move(path)) {}

    const QString& path() const { return path_; }

    // Reads as the private-profile functions do: a file that cannot be read gives the defaults.
    QString readString(const QString& section, const QString& key,
                       const QString& defaultValue = QString()) const;
    // A value that is not a decimal integer gives the default.
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    // Every name=value pair of the section, in file order.
    QList<QPair<QString, QString>> readSectionValues(const QString& section) const;
    // The file as it is now, read once: a group of reads that one reading serves.
    ProfileDocument read() const;

    // As readString, but a file that stands there and cannot be read as a settings file (no
    // read access, a folder or anything else in its place, over kMaxProfileSize, bytes that are
    // no text) raises krv::Error (ErrorCode::Settings, "RDPPlugin_Error_SettingsRead" with the
    // file) instead of giving the default; the system's words are its detail. A missing file
    // still gives the default.
    QString readStringChecked(const QString& section, const QString& key,
                              const QString& defaultValue = QString()) const;

    // A write the system refuses raises krv::Error (ErrorCode::ProfileWrite) whose text names
    // the file: "Unable to write to <path>"; the system's reason is its detail.
    void writeString(const QString& section, const QString& key, const QString& value);
    void eraseSection(const QString& section);
    // Reads the file once, lets `change` make all its changes, and writes the file once: a
    // reader never sees the file between two of them. A file standing there that cannot be
    // read is not replaced (the write is refused as above), so nothing it holds is lost.
    void update(const std::function<void(ProfileDocument&)>& change);

private:
    QByteArray load() const;
    QByteArray loadChecked() const;
    void store(const QByteArray& bytes);

    QString path_;
};

} // namespace krv
