// A settings file read and written like the Windows private-profile functions: every call
// reads the file anew, nothing is cached, and a missing file reads as empty. Writes replace
// the file atomically, so a crash or a full disk never leaves it half-written.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace krv {

class ProfileFile {
public:
    explicit ProfileFile(QString path) : path_(std::move(path)) {}

    const QString& path() const { return path_; }

    QString readString(const QString& section, const QString& key,
                       const QString& defaultValue = QString()) const;
    // A value that is not a decimal integer gives the default.
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    // Every name=value pair of the section, in file order.
    QList<QPair<QString, QString>> readSectionValues(const QString& section) const;

    // A write the system refuses raises krv::Error (ErrorCode::ProfileWrite) whose text names
    // the file: "Unable to write to <path>"; the system's reason is its detail.
    void writeString(const QString& section, const QString& key, const QString& value);
    void eraseSection(const QString& section);

private:
    QByteArray load() const;
    void store(const QByteArray& bytes);

    QString path_;
};

} // namespace krv
