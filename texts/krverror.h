// The one error type of both programs: what kind of thing failed, the catalogue key of the
// text the user reads with the values of its "%s" placeholders, and the engine's own words on
// the failure for the log. Derives from std::runtime_error, so a catch of std::exception still
// takes it.
#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>

namespace krv {

// The kinds of failure the programs have.
enum class ErrorCode {
    Settings,       // a value of the settings file cannot be taken as it stands
    ProfileWrite,   // a settings or profile file cannot be written
    RemoteDesktop,  // the remote-desktop engine, or a property of its control
    Report,         // a prepared report: reading, printing, exporting
    Pdf,            // a PDF document: loading, printing
    Content,        // the content of a channel message: damaged, short, unknown, too large
    Decompression,  // inflating a channel message
    Printer,        // a raw print job
    FiscalRegister, // the fiscal register's program or its commands
    Channel,        // the virtual channel itself
    File,           // reading or writing a file the user named or a document needs
    Window,         // a window the failure needs cannot be shown
    OutOfMemory,
    Unexpected, // anything else; the detail says what
};

class Error : public std::runtime_error {
public:
    // `key` is a catalogue key; each "%s" of its text takes the next of `args`. `detail` is
    // written to the log and never shown.
    Error(ErrorCode code, QString key, QStringList args = {}, QString detail = {});

    ErrorCode code() const { return code_; }
    const QString& key() const { return key_; }
    const QStringList& args() const { return args_; }
    const QString& detail() const { return detail_; }

    // The user's text in the current language, looked up now: a language applied after the
    // error was raised is the one it is read in. what() holds the text as it was when raised.
    QString text() const;

private:
    ErrorCode code_;
    QString key_;
    QStringList args_;
    QString detail_;
};

// Shows the error's text in an error box, after writing it with its detail to the log when
// there is a detail.
void ShowError(const Error& error);

// Writes the error's text and its detail to the log (standard error), when there is a detail.
void LogError(const Error& error);

} // namespace krv
