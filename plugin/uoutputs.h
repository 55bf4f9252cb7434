// Where a session's documents go: the outputs of content dispatch. TSessionOutputs serves
// dispatch's interface for one session: the settings file, the installed printers over the
// session's one connection to the scheduler, the raw printer, the report engine on the
// session's progress window, the PDF preview, the receipt-cancel dialog and the fiscal program.
// Windows run on the GUI thread, inside the call that delivered the document's last chunk.
// Failures raise krv::Error; the dispatcher has already shown the missing-printer message
// when the printer is not installed.
#pragma once

#include "platform/printing/rawspooler.h"
#include "platform/report/reportengine.h"
#include "plugin/ucontent.h"
#include "plugin/umessages.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

class TfStatus;

class TSessionOutputs : public TContentOutputs {
public:
    // `status` carries the session's report engine; `settingsFile` is read anew for every
    // document.
    TSessionOutputs(QPointer<TfStatus> status, QString settingsFile)
        : status_(std::move(status)), settingsFile_(std::move(settingsFile)) {}

    void ShowMessage(const QString& text) override;
    void ShowFailure(const QString& text, const QString& document) override;
    QString ReadSetting(const QString& key) override;
    std::optional<QString> FindPrinter(const QString& name) override;
    void PrintRaw(const QString& printer, const QString& title,
                  const TPayloadPieces& payload) override;
    void OutputReport(QByteArrayView payload, const QString& printer, bool found, int copies,
                      bool autoPrint) override;
    void OutputPdf(QByteArrayView payload, const QString& printer, int copies,
                   bool autoPrint) override;
    bool DefaultPrinterPrintsPdf() override;
    std::optional<std::pair<QString, QString>> AskReceiptCancel() override;
    void StartFiscalProgram(const QStringList& arguments) override;

private:
    QPointer<TfStatus> status_; // lives on the GUI thread
    QString settingsFile_;
    // The session's documents share one connection to the print scheduler.
    krv::SchedulerConnection printing_;
};

// The report preview's texts from the catalogue, in the user's language.
krv::report::PreviewTexts ReportPreviewTexts();

// Kinds 1 to 7 with raw not 1: the prepared report on fStatus.oReport.
// printerName is the configured name; printerFound says whether it is installed.
void OutputPreparedReport(TfStatus& status, const QByteArray& payload, const QString& printerName,
                          bool printerFound, int copies, bool autoPrint);
// The same for a report already read from `payload`.
void OutputPreparedReport(TfStatus& status, krv::report::PreparedReport report,
                          const QByteArray& payload, const QString& printerName, bool printerFound,
                          int copies, bool autoPrint);
// Reads a received prepared report; raises the report-load error with the reader's words.
krv::report::PreparedReport ReadReceivedReport(const QByteArray& payload);
// Kind 8 with raw not 1: the PDF document (printerName empty when not found).
void OutputPdf(const QByteArray& payload, const QString& printerName, int copies, bool autoPrint);
