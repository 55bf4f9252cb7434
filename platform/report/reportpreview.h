// The report engine's modal preview: pages drawn at a zoom, a page list, search, print, open,
// save, exports, page setup and the tools that fit the pages to the window (page width, whole
// page, full screen). Its texts are the engine's PreviewTexts. Nothing in it edits the report.
#pragma once

#include "platform/report/reportexport.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QListView;
class QLabel;

namespace krv::report {

class ReportEngine;
class PagesView;
class PageNumbers;

enum class ExportKind { Pdf, Jpeg, Text, Csv, Xml, Xlsx, Docx };

class ReportPreview : public QDialog {
    Q_OBJECT
public:
    ReportPreview(ReportEngine& engine, QWidget* parent = nullptr);
    ~ReportPreview() override;

    double zoom() const;
    void setZoom(double zoom);
    int currentPage() const;
    void showPage(int page);
    int pageCount() const;
    // Searches forward from the last match, case-insensitively; false when nothing more is found.
    bool findNext(const QString& text);
    // Writes the export of that kind; ReportWriteError when it fails.
    void exportTo(ExportKind kind, const QString& file);

private:
    void reload();
    void askAndExport(ExportKind kind);
    void openReport();
    void saveReport();
    void printReport();
    void pageSetup();
    void fitPageWidth();
    void fitWholePage();
    // The room the pages area has for pages, inside its margins.
    QSize pagesRoom() const;
    QString exportName(ExportKind kind) const;
    QString reportFilter() const;
    // Tells the user `message` with "%1" as `subject`; the engine's words go to the log.
    void fail(const QString& message, const QString& subject, const Error& e);
    // A progress window over long work that shows only when the work takes a while; the
    // user's stop is remembered in stopped_.
    PageProgress progressWindow(const QString& title, bool stoppable);

    ReportEngine& engine_;
    PagesView* view_ = nullptr;
    QListView* navigator_ = nullptr;
    PageNumbers* pageNumbers_ = nullptr;
    QComboBox* zoomBox_ = nullptr;
    QLineEdit* findText_ = nullptr;
    QLabel* pageLabel_ = nullptr;
    QLabel* printerLabel_ = nullptr;
    int matchPage_ = -1;
    int matchObject_ = -1;
    int currentPage_ = 0;
    bool scrolling_ = false; // the preview itself moves the view
    bool stopped_ = false;   // the user stopped the last export
};

} // namespace krv::report
