// Raw printing: a small state machine over a spooler job whose bytes reach the printer as they
// are, and the writer of dot-matrix documents on top of it.
#pragma once

#include "platform/printing/rawspooler.h"
#include "plugin/umessages.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>

// What the raw printer raises: a catalogue key of the printer's failure and its values. Every
// failure is raised as ERAWPrinterError; a caller takes any of them by this base.
class ERAWPrinterException : public krv::Error {
public:
    explicit ERAWPrinterException(QString key, QStringList args = {}, QString detail = {})
        : krv::Error(krv::ErrorCode::Printer, std::move(key), std::move(args), std::move(detail)) {}
};
class ERAWPrinterError : public ERAWPrinterException {
public:
    using ERAWPrinterException::ERAWPrinterException;
};

enum class TRAWPrinterStatus { rpsClosed, rpsOpened, rpsJobStarted, rpsPageStarted };

class TRAWPrinter {
public:
    // With a connection its jobs go over that one, which stays open after each document.
    explicit TRAWPrinter(krv::SchedulerConnection* connection = nullptr) : fSpooler(connection) {}
    TRAWPrinter(const TRAWPrinter&) = delete;
    TRAWPrinter& operator=(const TRAWPrinter&) = delete;
    // Aborts a job that is still open.
    ~TRAWPrinter();

    QString PrinterName;
    QString DocumentTitle = QStringLiteral("RAW Printing Document");
    QString FileName; // not empty: the job's bytes go to this file
    bool EjectOnFinish = true;

    TRAWPrinterStatus Status() const { return fPrnStatus; }

    // Takes the system's default printer as PrinterName; raises ERAWPrinterError
    // (RDPPlugin_Error_NoDefaultPrinter) when there is none. BeginDoc asks for it when
    // PrinterName is empty.
    bool GetToDefaultPrinter();
    bool BeginDoc();
    bool EndDoc();
    bool Abort();

    // The bytes as they are, only while a page is open: the count the scheduler took, else 0.
    quint32 WriteToPrinter(QByteArrayView buffer);
    // True when any byte was taken, so an empty text gives false.
    bool Write(QByteArrayView text) { return WriteToPrinter(text) != 0; }
    bool NewLine() { return Write("\r\n"); } // CR LF
    bool NewPage() { return Write("\f"); }   // a form feed
    bool WriteLn() { return NewLine(); }
    bool WriteLn(QByteArrayView text); // the text and CR LF in one write
    // Each text in the workstation's code page (Windows-1254) with WriteLn. The lines go as they
    // stand: `isFormatted` changes nothing.
    void WriteList(const QStringList& textList, bool isFormatted);

private:
    // The document's failure, with the scheduler's words as its detail.
    [[noreturn]] void raiseDocument(const QString& name) const;

    krv::RawSpooler fSpooler;
    TRAWPrinterStatus fPrnStatus = TRAWPrinterStatus::rpsClosed;
};

// The next line of plain text from `payload` at `position`: up to a CR, which a directly
// following LF joins; a final line may end without CR. False when nothing is left.
bool ReadRawLine(QByteArrayView payload, qsizetype& position, QByteArrayView& line);

// Turns plain text into what the dot-matrix printer receives, as the text arrives in pieces of
// any size: a blank or empty line becomes CR LF, a line that starts with "#" goes without that
// sign and without a line end, any other line with CR LF. A line may run across pieces; between
// them only its kind and a count of blanks are kept. Runs of bytes that print as they stand go
// to `write` in one call each.
class TDotMatrixWriter {
public:
    explicit TDotMatrixWriter(std::function<void(QByteArrayView bytes)> write)
        : write_(std::move(write)) {}
    void Write(QByteArrayView piece);
    // Ends the last line, which needs no CR.
    void Finish();

private:
    enum class TLine { Start, Blanks, Hash, Text };
    void segment(QByteArrayView bytes);
    void endLine(QByteArrayView lineEnd);
    void pass(const char* from, const char* to);
    void put(QByteArrayView bytes);
    void flush();

    std::function<void(QByteArrayView)> write_;
    const char* spanBegin_ = nullptr;
    const char* spanEnd_ = nullptr;
    TLine line_ = TLine::Start;
    qsizetype blanks_ = 0;
    bool skipLf_ = false;
};

// Prints a plain-text document on `printer` as one raw job ending in a form feed, taking the text
// from `nextPiece` (false at its end) as it comes. When `nextPiece` raises, the job is cancelled
// and nothing of it prints.
void PrintDotMatrixDocument(const QString& printer, const QString& title,
                            const std::function<bool(QByteArrayView& piece)>& nextPiece,
                            krv::SchedulerConnection* connection = nullptr);
