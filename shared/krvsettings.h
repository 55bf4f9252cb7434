// The accesses to the local settings file "krvclient.ini": each opens the file, does one group
// of reads or writes and lets it go; nothing is cached.
#pragma once

#include "ulib.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <stdexcept>

inline constexpr const char* SettingsFileName = "krvclient.ini";

// The seven printer keys, in the order the printer check reads them and the save writes them.
inline constexpr std::array<const char*, 7> PrinterKeys = {
    "ticketprinter",   "invoiceprinter", "billprinter",  "passengerlistprinter",
    "cashbookprinter", "baggageprinter", "reportprinter"};

// Raised when a value cannot be taken as an integer, like "'x7' is not a valid integer value".
// `key` and `value` name the entry of the settings file that held it, where there was one.
class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const QString& text, QString entryKey = {}, QString entryValue = {})
        : std::runtime_error(text.toStdString()), key(std::move(entryKey)),
          value(std::move(entryValue)) {}
    QString text() const { return QString::fromUtf8(what()); }

    QString key;
    QString value;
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

// One text of "general", default empty.
QString ReadDocumentSetting(const QString& path, const QString& key);

// Everything the settings dialog saves.
struct TSettingsToSave {
    const TLocalFirmList* firms = nullptr;
    int language = 0;
    std::array<QString, 7> printers; // in the order of PrinterKeys
    QString okcSerialPort;
};

// Erases "firms", writes F0, F1, ..., then "language", the seven printers and "okcserialport".
// A refused write raises krv::ProfileWriteError and ends the save at that point.
void SaveSettings(const QString& path, const TSettingsToSave& settings);
