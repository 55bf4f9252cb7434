#include "platform/profile/profilefile.h"

#include "platform/files/writtenfile.h"
#include "platform/profile/profiledocument.h"
#include "texts/krverror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace krv {

namespace {

// Why the bytes of a settings file are no text: a NUL outside a UTF-16 file, or bytes that are
// not UTF-8. Empty when they are text.
QString notText(const QByteArray& bytes) {
    if (bytes.startsWith("\xFF\xFE"))
        return bytes.size() % 2 == 0 ? QString() : QStringLiteral("an odd number of UTF-16 bytes");
    if (bytes.contains('\0'))
        return QStringLiteral("it holds NUL bytes: no text");
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)QString(utf8(bytes));
    return utf8.hasError() ? QStringLiteral("it is not UTF-8 text") : QString();
}

} // namespace

QByteArray ProfileFile::load() const {
    QFile file(path_);
    if (file.size() > kMaxProfileSize || !file.open(QIODevice::ReadOnly))
        return {};
    return file.read(kMaxProfileSize);
}

QByteArray ProfileFile::loadChecked() const {
    const QFileInfo info(path_);
    if (!info.exists()) // nothing there, or a link that leads nowhere
        return {};
    const auto refuse = [this](const QString& why) {
        throw Error(ErrorCode::Settings, QStringLiteral("RDPPlugin_Error_SettingsRead"),
                    {QDir::toNativeSeparators(path_)}, why);
    };
    if (!info.isFile())
        refuse(QStringLiteral("it is not a file"));
    if (info.size() > kMaxProfileSize)
        refuse(QStringLiteral("it is larger than %1 bytes").arg(kMaxProfileSize));
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        refuse(file.errorString());
    const QByteArray bytes = file.read(kMaxProfileSize + 1);
    if (file.error() != QFileDevice::NoError)
        refuse(file.errorString());
    if (bytes.size() > kMaxProfileSize)
        refuse(QStringLiteral("it is larger than %1 bytes").arg(kMaxProfileSize));
    if (const QString why = notText(bytes); !why.isEmpty())
        refuse(why);
    return bytes;
}

// A settings file is its owner's to change and anyone's to read, whatever the umask: a new one
// is 0644, a rewritten one keeps its owner's read and write and at most read for the others,
// so a file made private stays private and a world-writable one is mended.
void ProfileFile::store(const QByteArray& bytes) {
    QString why;
    if (!ReplaceFile(path_, bytes, WrittenFileMode(path_), &why))
        throw Error(ErrorCode::ProfileWrite, QStringLiteral("Client_Error_ProfileWrite"),
                    {QDir::toNativeSeparators(path_)}, why);
}

namespace {

QString valueIn(const QByteArray& bytes, const QString& section, const QString& key,
                const QString& defaultValue) {
    QString value;
    return ProfileDocument::parse(bytes).find(section, key, &value) ? value : defaultValue;
}

} // namespace

QString ProfileFile::readString(const QString& section, const QString& key,
                                const QString& defaultValue) const {
    return valueIn(load(), section, key, defaultValue);
}

int ProfileFile::readInteger(const QString& section, const QString& key, int defaultValue) const {
    bool ok = false;
    const int value = readString(section, key).toInt(&ok, 10);
    return ok ? value : defaultValue;
}

QList<QPair<QString, QString>> ProfileFile::readSectionValues(const QString& section) const {
    return read().sectionEntries(section);
}

ProfileDocument ProfileFile::read() const {
    return ProfileDocument::parse(load());
}

QString ProfileFile::readStringChecked(const QString& section, const QString& key,
                                       const QString& defaultValue) const {
    return valueIn(loadChecked(), section, key, defaultValue);
}

void ProfileFile::writeString(const QString& section, const QString& key, const QString& value) {
    update([&](ProfileDocument& doc) { doc.set(section, key, value); });
}

void ProfileFile::eraseSection(const QString& section) {
    ProfileDocument doc = ProfileDocument::parse(load());
    if (!doc.hasSection(section))
        return;
    update([&](ProfileDocument& current) { current.eraseSection(section); });
}

void ProfileFile::update(const std::function<void(ProfileDocument&)>& change) {
    ProfileDocument doc;
    try {
        if (!IsLink(path_))
            doc = ProfileDocument::parse(loadChecked());
    } catch (const Error& e) {
        throw Error(ErrorCode::ProfileWrite, QStringLiteral("Client_Error_ProfileWrite"),
                    {QDir::toNativeSeparators(path_)}, e.detail());
    }
    change(doc);
    store(doc.serialize());
}

} // namespace krv
