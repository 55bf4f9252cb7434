// The PDF preview window: prints a received PDF document at once, or shows it maximised for
// the user to print or save. One window per document, created by content dispatch.
#pragma once

#include "platform/pdf/pdfprint.h"

#include <QBuffer>
#include <QByteArray>
#include <QDialog>

class QAction;
class QMenu;
class QPdfDocument;
class QToolBar;

namespace krv::pdf {
class PdfViewer;
}

class TPDFPreviewF : public QDialog {
    Q_OBJECT
public:
    explicit TPDFPreviewF(QWidget* parent = nullptr);
    ~TPDFPreviewF() override;

    // Loads the document; prints it on `printer` (the default printer when blank) and closes
    // when `autoPrint`, otherwise shows the window modally until the user closes it. Raises
    // krv::Error when the document cannot be loaded or printed.
    void InitPDF(const QByteArray& stream, const QString& printer, int copy, bool autoPrint);

    // Raise krv::Error on failure; from the tool bar or the menu the error is shown instead.
    void aPrintExecute();
    void aSaveExecute();

    krv::pdf::PdfViewer* gtPDFViewer1 = nullptr;
    QPdfDocument* gtPDFDocument1 = nullptr;
    krv::pdf::PdfPrintSettings gtPDFPrinter1;
    QToolBar* ToolBar1 = nullptr;
    QAction* aPrint = nullptr;
    QAction* aSave = nullptr;
    QMenu* PopupMenu1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void reporting(void (TPDFPreviewF::*handler)());
    // Writes the document as received; raises krv::Error on failure.
    void saveTo(const QString& file);

    QByteArray data_;
    QBuffer buffer_; // the document reads from it for as long as it is loaded
};
