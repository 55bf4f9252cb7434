/*
 * Translates between the settings file and the program's own types. No state is shared between the
 * functions: each makes its own krv::ProfileFile from the path it is given. ReadFirmEntries and
 * SaveSettings must agree on the form of a firm entry, "identifier|terminal".
 */
#include "shared/krvsettings.h"

#include "platform/profile/profilefile.h"

namespace {
// Constant-initialised, so the accesses also work from a library's load-time constructors.
constexpr QLatin1String kGeneral("general");
constexpr QLatin1String kFirms("firms");
constexpr QLatin1String kLanguage("language");
} // namespace

std::uint8_t ReadLanguageSetting(const QString& path) {
    // The cast wraps: a stored 257 is returned as 1.
    return static_cast<std::uint8_t>(krv::ProfileFile(path).readInteger(kGeneral, kLanguage, 0));
}

void ReadFirmEntries(const QString& path, TLocalFirmList& list) {
    for (const auto& [key, value] : krv::ProfileFile(path).readSectionValues(kFirms)) {
        // Only the first bar splits: "12|A|B" gives identifier 12 and terminal "A|B".
        const qsizetype bar = value.indexOf(u'|');
        const QString id = bar < 0 ? value : value.left(bar);
        bool ok = false;
        const int number = id.toInt(&ok, 10);
        // A value without a bar is refused even when it is a number, such as "12"; so is an empty
        // identifier, as in "|A".
        if (bar < 0 || !ok)
            throw EConvertError(key, value,
                                QStringLiteral("'%1' is not a valid integer value").arg(id));
        list.push_back(std::make_unique<TLocalFirmObject>(static_cast<std::uint16_t>(number),
                                                          value.mid(bar + 1)));
    }
}

// One reading of the file serves the seven keys: the check runs at every connect.
bool CheckPrinterSettings(const QString& path) {
    const krv::ProfileDocument file = krv::ProfileFile(path).read();
    QString printer;
    // A missing key and an empty value count alike as not set. The fiscal port is not among these
    // keys, so it does not affect the result.
    for (const char* key : PrinterKeys)
        if (!file.find(kGeneral, QLatin1String(key), &printer) || printer.isEmpty())
            return false;
    return true;
}

QString SettingsKeyForKind(int kind) {
    // Checked as an int, before the cast to the 8-bit enum, where 257 would turn into 1 and pass
    // for a ticket.
    if (kind <= 0 || kind > static_cast<int>(kLastContentKind))
        return {};
    return QLatin1String(ContentKindSettingsKey(static_cast<TContentKind>(kind)));
}

QString ReadDocumentSetting(const QString& path, const QString& key) {
    return krv::ProfileFile(path).readStringChecked(kGeneral, key);
}

void SaveSettings(const QString& path, const TSettingsToSave& settings) {
    krv::ProfileFile(path).update([&](krv::ProfileDocument& doc) {
        // Erased whole, so a shorter list leaves no old entries: going from three firms to two
        // removes F2. With `firms` null the section is simply gone.
        doc.eraseSection(kFirms);
        if (settings.firms) {
            for (std::size_t i = 0; i < settings.firms->size(); ++i) {
                const TLocalFirmObject& entry = *(*settings.firms)[i];
                doc.set(kFirms, QStringLiteral("F%1").arg(i),
                        QString::number(entry.HostId) + u'|' + entry.Terminal);
            }
        }
        doc.set(kGeneral, kLanguage, QString::number(settings.language));
        // The index is a position in PrinterKeys, not a content kind: printers[3] is the passenger
        // list's, though that kind has the value 5.
        for (std::size_t i = 0; i < PrinterKeys.size(); ++i)
            doc.set(kGeneral, QLatin1String(PrinterKeys[i]), settings.printers[i]);
        doc.set(kGeneral, QLatin1String(FiscalPortKey), settings.okcSerialPort);
    });
}
