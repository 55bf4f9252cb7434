#include "profilefile.h"

#include "krverror.h"
#include "profiledocument.h"
#include "writtenfile.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace krv {

QByteArray ProfileFile::load() const {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// A settings file is its owner's to change and anyone's to read, whatever the umask: a new one
// is 0644, a rewritten one keeps its owner's read and write and at most read for the others,
// so a file made private stays private and a world-writable one is mended.
void ProfileFile::store(const QByteArray& bytes) {
    QSaveFile file(path_);
    if (!OpenForWriting(file) || file.write(bytes) != bytes.size() || !file.commit())
        throw Error(ErrorCode::ProfileWrite, QStringLiteral("Client_Error_ProfileWrite"),
                    {QDir::toNativeSeparators(path_)}, file.errorString());
}

QString ProfileFile::readString(const QString& section, const QString& key,
                                const QString& defaultValue) const {
    QString value;
    if (ProfileDocument::parse(load()).find(section, key, &value))
        return value;
    return defaultValue;
}

int ProfileFile::readInteger(const QString& section, const QString& key, int defaultValue) const {
    bool ok = false;
    const int value = readString(section, key).toInt(&ok, 10);
    return ok ? value : defaultValue;
}

QList<QPair<QString, QString>> ProfileFile::readSectionValues(const QString& section) const {
    return ProfileDocument::parse(load()).sectionEntries(section);
}

void ProfileFile::writeString(const QString& section, const QString& key, const QString& value) {
    ProfileDocument doc = ProfileDocument::parse(load());
    doc.set(section, key, value);
    store(doc.serialize());
}

void ProfileFile::eraseSection(const QString& section) {
    ProfileDocument doc = ProfileDocument::parse(load());
    if (!doc.hasSection(section))
        return;
    doc.eraseSection(section);
    store(doc.serialize());
}

} // namespace krv
