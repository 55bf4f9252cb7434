// The accesses to the local settings file "krvclient.ini": each opens the file, does one group
// of reads or writes and lets it go; nothing is cached.
#pragma once

#include "shared/ucontentkind.h"
#include "shared/ulib.h"
#include "texts/krverror.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

inline constexpr const char* SettingsFileName = "krvclient.ini";

// The seven printer keys, in the order the printer check reads them and the save writes them
// (the passenger list's before the cash summary's); a PDF document's is the report's.
inline constexpr std::array<const char*, 7> PrinterKeys = {
    ContentKindSettingsKey(TContentKind::Ticket),
    ContentKindSettingsKey(TContentKind::Invoice),
    ContentKindSettingsKey(TContentKind::Bill),
    ContentKindSettingsKey(TContentKind::PassengerList),
    ContentKindSettingsKey(TContentKind::Cashbook),
    ContentKindSettingsKey(TContentKind::Baggage),
    ContentKindSettingsKey(TContentKind::Report)};

// The fiscal register's serial port.
inline constexpr const char* FiscalPortKey = ContentKindSettingsKey(TContentKind::Fiscal);

// Raised when a firm entry's identifier cannot be taken as an integer. The user reads that a
// firm entry cannot be read; `entryKey` and `entryValue` name the entry of the settings file,
// and the detail gives the conversion's words ("'x7' is not a valid integer value").
class EConvertError : public krv::Error {
public:
    EConvertError(QString key, QString value, const QString& detail)
        : krv::Error(krv::ErrorCode::Settings, QStringLiteral("Client_Error_FirmEntryInvalid"), {},
                     detail),
          entryKey(std::move(key)), entryValue(std::move(value)) {}

    QString entryKey;
    QString entryValue;
};

// "general"/"language", default 0, kept in its low 8 bits.
std::uint8_t ReadLanguageSetting(const QString& path);

// Appends the entries of "firms" in file order; the first "|" splits the identifier from the
// terminal code. A bad identifier raises EConvertError; entries read before it stay appended.
void ReadFirmEntries(const QString& path, TLocalFirmList& list);

// True only when all seven printer keys are set; stops at the first empty one.
bool CheckPrinterSettings(const QString& path);

// The settings key of a content kind (1 to 9), or empty for any other kind.
QString SettingsKeyForKind(int kind);

// One text of "general", default empty. A settings file that stands there but cannot be read
// raises krv::Error ("RDPPlugin_Error_SettingsRead" with its path), so that a document is not
// told as one for a printer named "".
QString ReadDocumentSetting(const QString& path, const QString& key);

// Everything the settings dialog saves.
struct TSettingsToSave {
    const TLocalFirmList* firms = nullptr;
    int language = 0;
    std::array<QString, 7> printers; // in the order of PrinterKeys
    QString okcSerialPort;
};

// Erases "firms", writes F0, F1, ..., then "language", the seven printers and "okcserialport",
// in that order into the file as read, and replaces the file with the result once: a save cut
// short leaves the file as it was. A refused write raises krv::Error (ErrorCode::ProfileWrite)
// and changes nothing.
void SaveSettings(const QString& path, const TSettingsToSave& settings);
