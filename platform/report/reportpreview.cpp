// The preview window. Pages are drawn straight from the model at the current zoom, so a long
// report costs no page images.
#include "platform/report/reportpreview.h"

#include "texts/logcategories.h"

#include "platform/report/buttonrows.h"
#include "platform/report/reportengine.h"
#include "platform/report/reportpages.h"
#include "platform/report/reportrender.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPaintEvent>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <limits>
#include <memory>

namespace krv::report {

namespace {

// Builds the preview window around a PagesView that reads the engine's report in place, and turns
// tool bar actions into calls on the engine, the view or an exporter. Scrolling, page list
// choices, zooms and finds all meet in currentPage_; showPage() moves the view, the list and the
// label together, while scrolling_ and blocked selection signals keep those moves from coming back
// as user actions. A newly loaded report must pass through reload(), since the search position,
// page list and layout belong to the one before it. Errors caught here are logged, and fail()
// tells the user. Window geometry and the list's visibility live in these settings, read by the
// constructor and written by the destructor.
QSettings previewSettings() {
    return QSettings(QStringLiteral("krv"), QStringLiteral("reportpreview"));
}
} // namespace

// The order matters: the widgets come first, then their connections, then the saved settings, then
// reload(), and last setZoom(), whose showPage() needs the page count that reload() gives the
// list. The engine must outlive the window, which keeps a reference to it.
ReportPreview::ReportPreview(ReportEngine& engine, QWidget* parent)
    : QDialog(parent), engine_(engine) {
    setObjectName(QStringLiteral("ReportPreview"));
    const PreviewTexts& texts = engine_.previewTexts();
    setWindowTitle(texts.caption);
    // Closing the preview must not count as closing the application's last window, which could end
    // the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    const PreviewOptions& options = engine_.previewOptions();

    // The tool bar: its buttons in as many rows as the window's width needs, so that none is
    // hidden whatever the length of the language's texts.
    auto* toolBar = new QWidget(this);
    toolBar->setObjectName(QStringLiteral("previewToolBar"));
    auto* rows = new ButtonRows(toolBar);
    // An option that is off hides its widget but still creates it, so members such as zoomBox_ and
    // findText_ can be used without null checks.
    auto place = [&](bool shown, QWidget* widget) {
        rows->addWidget(widget);
        widget->setVisible(shown);
    };
    auto separator = [&] {
        auto* line = new QFrame(toolBar);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        line->setFixedSize(6, 20);
        place(true, line);
    };
    QToolButton* button = nullptr; // the last one added
    auto add = [&](bool shown, const char* name, const QString& text, auto slot) {
        auto* a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        a->setVisible(shown);
        connect(a, &QAction::triggered, this, slot);
        button = new QToolButton(toolBar);
        button->setObjectName(QLatin1String(name) + QStringLiteral("Button"));
        button->setDefaultAction(a);
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        place(shown, button);
        return a;
    };
    // A button that opens a menu of its own.
    auto addMenu = [&](bool shown, const char* name, const QString& text, QMenu* menu) {
        // add() leaves the new button in `button`, which is how the popup mode is set on it. The
        // action's slot is empty because a press only opens the menu.
        QAction* a = add(shown, name, text, [] {});
        a->setMenu(menu);
        button->setPopupMode(QToolButton::InstantPopup);
        return a;
    };
    add(options.print, "actPrint", texts.print, &ReportPreview::printReport);
    add(options.load, "actOpen", texts.open, &ReportPreview::openReport);
    add(options.save, "actSave", texts.save, &ReportPreview::saveReport);

    auto* exportMenu = new QMenu(this);
    exportMenu->setObjectName(QStringLiteral("exportMenu"));
    // Docx has to stay the last ExportKind, as the loop ends there: a kind added after it would
    // get no menu entry.
    for (int k = 0; k <= int(ExportKind::Docx); ++k) {
        const auto kind = ExportKind(k);
        exportMenu->addAction(exportName(kind), this, [this, kind] { askAndExport(kind); });
    }
    addMenu(options.exportButton, "actExport", texts.exportMenu, exportMenu);
    add(options.quickExport, "actQuickExport", texts.quickExport,
        [this] { askAndExport(ExportKind::Pdf); });
    separator();

    zoomBox_ = new QComboBox(toolBar);
    zoomBox_->setObjectName(QStringLiteral("zoomBox"));
    // The item's data is the factor, so 150% is stored as 1.5, the form that setZoom() takes and
    // looks up.
    for (int percent : {25, 50, 75, 100, 150, 200, 300, 400})
        zoomBox_->addItem(QStringLiteral("%1%").arg(percent), percent / 100.0);
    place(options.zoomButtons, zoomBox_);
    // A step out and a step in undo each other: 100% asks for 80%, and 80% times 1.25 is 100%
    // again.
    add(options.zoomButtons, "actZoomOut", texts.zoomOut, [this] { setZoom(zoom() / 1.25); });
    add(options.zoomButtons, "actZoomIn", texts.zoomIn, [this] { setZoom(zoom() * 1.25); });
    separator();

    findText_ = new QLineEdit(toolBar);
    findText_->setObjectName(QStringLiteral("findText"));
    findText_->setPlaceholderText(texts.findHint);
    findText_->setAccessibleName(texts.findHint);
    // Fits the whole hint plus four average characters, but is never under 180 pixels: a hint of
    // 200 pixels with characters of 7 gives 228.
    findText_->setFixedWidth(
        std::max(180, findText_->fontMetrics().horizontalAdvance(texts.findHint) +
                          4 * findText_->fontMetrics().averageCharWidth()));
    place(options.find, findText_);
    QAction* findAction = add(options.find, "actFind", texts.findNext, [this] {
        if (!findNext(findText_->text()))
            QApplication::beep();
    });
    // Return goes through the action, so the key and the button share one search and one beep.
    connect(findText_, &QLineEdit::returnPressed, findAction, &QAction::trigger);
    // The slot is empty because the toggled signal does the work; it is connected further down,
    // once navigator_ exists.
    QAction* outline = add(options.outline || options.navigator, "actOutline", texts.pages, [] {});
    outline->setCheckable(true);
    add(options.pageSetup, "actPageSetup", texts.pageSetup, &ReportPreview::pageSetup);

    // Tools: how the pages fill the window.
    auto* toolsMenu = new QMenu(this);
    toolsMenu->setObjectName(QStringLiteral("toolsMenu"));
    toolsMenu->addAction(texts.pageWidth, this, &ReportPreview::fitPageWidth)
        ->setObjectName(QStringLiteral("actPageWidth"));
    toolsMenu->addAction(texts.wholePage, this, &ReportPreview::fitWholePage)
        ->setObjectName(QStringLiteral("actWholePage"));
    QAction* fullScreen = toolsMenu->addAction(texts.fullScreen);
    fullScreen->setObjectName(QStringLiteral("actFullScreen"));
    fullScreen->setCheckable(true);
    connect(fullScreen, &QAction::toggled, this, [this](bool on) {
        setWindowState(on ? windowState() | Qt::WindowFullScreen
                          : windowState() & ~Qt::WindowFullScreen);
    });
    addMenu(options.tools, "actTools", texts.tools, toolsMenu);
    separator();
    pageLabel_ = new QLabel(toolBar);
    pageLabel_->setObjectName(QStringLiteral("pageLabel"));
    place(true, pageLabel_);
    separator();
    // The printer the print button uses, by the name the print options give it.
    printerLabel_ = new QLabel(toolBar);
    printerLabel_->setObjectName(QStringLiteral("printerLabel"));
    place(true, printerLabel_);

    navigator_ = new QListView(this);
    navigator_->setObjectName(QStringLiteral("navigator"));
    // A view does not own its model, so the list is made the model's parent and deletes it.
    pageNumbers_ = new PageNumbers;
    pageNumbers_->setParent(navigator_);
    navigator_->setModel(pageNumbers_);
    // Lets the list measure one entry for all, which matters with thousands of pages.
    navigator_->setUniformItemSizes(true);
    navigator_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    navigator_->setAccessibleName(texts.pages);
    navigator_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The view keeps a reference to this report, so after a load reload() only has to ask it for a
    // new layout.
    view_ = new PagesView(engine_.report(), this);
    view_->setObjectName(QStringLiteral("pagesArea"));

    // The page list is as wide as its entries, the pages take the rest.
    auto* pagesRow = new QHBoxLayout;
    pagesRow->setContentsMargins(0, 0, 0, 0);
    pagesRow->setSpacing(0);
    pagesRow->addWidget(navigator_);
    pagesRow->addWidget(view_, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addLayout(pagesRow, 1);

    connect(outline, &QAction::toggled, navigator_, &QWidget::setVisible);
    // The selection model exists only after setModel(), so this must come later; another
    // setModel() call would replace it and lose the connection.
    connect(navigator_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    showPage(current.row());
            });
    // activated fires only for a choice by the user, so setZoom() can set the box's index without
    // being called again.
    connect(zoomBox_, &QComboBox::activated, this,
            [this](int index) { setZoom(zoomBox_->itemData(index).toDouble()); });
    connect(view_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Moves made by showPage() and findNext() have set currentPage_ themselves. Near the
        // report's end the bar stops before the wanted page reaches the top, and pageAt() would
        // name an earlier one.
        if (scrolling_)
            return;
        // The gap is added because showPage() leaves one above the page: for a page top at 500 it
        // scrolls to 488, and 488 + 12 finds that page again.
        currentPage_ = view_->pageAt(value + kGap);
        pageLabel_->setText(QStringLiteral("%1 / %2").arg(currentPage_ + 1).arg(pageCount()));
    });

    QSettings settings = previewSettings();
    // The size for a first start; without saved geometry restoreGeometry() fails and leaves it as
    // it is.
    resize(1000, 760);
    restoreGeometry(settings.value(QStringLiteral("geometry")).toByteArray());
    // isVisible() is the action's own flag, so a saved "shown" counts only when the options offer
    // the page list.
    outline->setChecked(settings.value(QStringLiteral("navigator"), true).toBool() &&
                        outline->isVisible());
    // Needed when the result is false: the action starts unchecked, so no toggled signal is sent
    // and the list would stay visible.
    navigator_->setVisible(outline->isChecked());
    reload();
    setZoom(options.zoom);
}

ReportPreview::~ReportPreview() {
    QSettings settings = previewSettings();
    settings.setValue(QStringLiteral("geometry"), saveGeometry());
    // isHidden() tells whether the list itself was hidden. isVisible() would be false for any list
    // in a window that is already closed.
    settings.setValue(QStringLiteral("navigator"), !navigator_->isHidden());
}

// Brings what depends on the report in line with the engine's current one. An empty printer name
// and kDefaultPrinterName both show the default printer's text.
void ReportPreview::reload() {
    const QString printer = engine_.printOptions().printer.trimmed();
    printerLabel_->setText(printer.isEmpty() || printer == QString::fromUtf8(kDefaultPrinterName)
                               ? engine_.previewTexts().defaultPrinter
                               : printer);
    // Keeps the model's reset from reaching the row handler, which would call showPage() in the
    // middle of the change.
    navigator_->selectionModel()->blockSignals(true);
    pageNumbers_->setPages(pageCount());
    navigator_->selectionModel()->blockSignals(false);
    // Room for the widest entry (the last page's number, at least two digits), the list's
    // frame and the scroll bar that a long list brings.
    const int entries =
        navigator_->fontMetrics().horizontalAdvance(QString::number(std::max(pageCount(), 10)));
    navigator_->setFixedWidth(entries + 4 * navigator_->fontMetrics().averageCharWidth() +
                              2 * navigator_->frameWidth() +
                              navigator_->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    // With both at -1, findNext() starts at the first object of the first page; old positions
    // would point into another report's objects.
    matchPage_ = matchObject_ = -1;
    currentPage_ = 0;
    view_->setHighlight(-1, {});
    view_->relayout();
    // A report without pages reads "0 / 0".
    pageLabel_->setText(QStringLiteral("%1 / %2").arg(pageCount() ? 1 : 0).arg(pageCount()));
}

double ReportPreview::zoom() const {
    return view_->zoom();
}

void ReportPreview::setZoom(double zoom) {
    // Taken before the zoom changes: a scroll bar moved by the new layout could set currentPage_
    // through the handler. showPage() then returns to this page.
    const int page = currentPage();
    view_->setZoom(zoom);
    // Looks up the zoom the view reports, not the argument. Only an exact match selects an entry:
    // 1.5 finds 150%, 1.49 finds none.
    const int index = zoomBox_->findData(view_->zoom());
    if (index >= 0)
        zoomBox_->setCurrentIndex(index);
    else
        zoomBox_->setEditText(QStringLiteral("%1%").arg(qRound(view_->zoom() * 100)));
    if (pageCount() > 0)
        showPage(page);
}

int ReportPreview::pageCount() const {
    return int(engine_.report().pages.size());
}

int ReportPreview::currentPage() const {
    return currentPage_;
}

// Page numbers count from 0 here and from 1 in the label. A number out of range changes nothing,
// which also covers an empty report.
void ReportPreview::showPage(int page) {
    if (page < 0 || page >= pageCount())
        return;
    currentPage_ = page;
    scrolling_ = true;
    view_->scrollTo(view_->pageRect(page).top() - kGap);
    scrolling_ = false;
    // Without the block, selecting the row would call showPage() again through the row handler.
    navigator_->selectionModel()->blockSignals(true);
    navigator_->setCurrentIndex(pageNumbers_->index(page));
    navigator_->selectionModel()->blockSignals(false);
    pageLabel_->setText(QStringLiteral("%1 / %2").arg(page + 1).arg(pageCount()));
}

// Goes through the memos in the order of PlacedObjects() and stops at the first one that contains
// the text. A memo counts once however often the text occurs in it, and a changed text still goes
// on from the last match.
bool ReportPreview::findNext(const QString& text) {
    if (text.isEmpty())
        return false;
    const PreparedReport& report = engine_.report();
    // After a match at page 2, object 5, the search resumes at page 2, object 6, and later pages
    // start at object 0. With no match yet, -1 becomes page 0 and object 0.
    int page = std::max(0, matchPage_);
    int object = matchObject_ + 1;
    for (; page < pageCount(); ++page, object = 0) {
        const std::vector<PlacedObject> objects = PlacedObjects(report, page);
        for (; object < int(objects.size()); ++object) {
            const PlacedObject& po = objects[size_t(object)];
            if (po.object->kind == ObjectKind::Memo &&
                po.text.contains(text, Qt::CaseInsensitive)) {
                matchPage_ = page;
                matchObject_ = object;
                view_->setHighlight(page, po.rect);
                showPage(page);
                // showPage() has cleared the flag, so it is set again: this second scroll may
                // bring another page to the top, but the match's page must stay the current one.
                scrolling_ = true;
                view_->ensureVisible(
                    view_->pageRect(page).left() + int(po.rect.center().x() * zoom()),
                    view_->pageRect(page).top() + int(po.rect.center().y() * zoom()));
                scrolling_ = false;
                return true;
            }
        }
    }
    matchPage_ = matchObject_ = -1; // the next search starts over
    return false;
}

// The returned function shares ownership of the dialog, so the dialog lives as long as a copy of
// the function does. It takes the page from 0 and the page count, and returns false once the user
// has cancelled.
PageProgress ReportPreview::progressWindow(const QString& title, bool stoppable) {
    auto dialog = std::make_shared<QProgressDialog>(title, engine_.previewTexts().cancel, 0,
                                                    pageCount(), this);
    if (!stoppable)
        dialog->setCancelButton(nullptr);
    dialog->setObjectName(QStringLiteral("progressWindow"));
    dialog->setWindowTitle(windowTitle());
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumDuration(500);
    stopped_ = false;
    return [this, dialog](int page, int pages) {
        dialog->setMaximum(pages);
        // In a window-modal dialog setValue() also processes events, so a click on Cancel is seen
        // while the work runs.
        dialog->setValue(page);
        // The value ends one short of the maximum (2 of 3 for the last of three pages), so the
        // dialog would not reset itself. The timer does it, and its captured pointer keeps the
        // dialog alive until then.
        if (page + 1 == pages)
            QTimer::singleShot(0, dialog.get(), [dialog] { dialog->reset(); });
        stopped_ = dialog->wasCanceled();
        return !stopped_;
    };
}

QString ReportPreview::exportName(ExportKind kind) const {
    const PreviewTexts& t = engine_.previewTexts();
    // In the order of ExportKind, which is the index; a new kind needs its text at the same place.
    const QString* names[] = {&t.exportPdf, &t.exportJpeg, &t.exportText, &t.exportCsv,
                              &t.exportXml, &t.exportXlsx, &t.exportDocx};
    return *names[int(kind)];
}

void ReportPreview::exportTo(ExportKind kind, const QString& file) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Gives the cursor back on every way out, also when an exporter throws.
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    const PreparedReport& r = engine_.report();
    const QString title = engine_.previewTexts().exportMenu;
    switch (kind) {
    case ExportKind::Pdf:
        ExportPdf(r, file, engine_.pdfExport, progressWindow(title, true));
        break;
    case ExportKind::Jpeg:
        ExportJpeg(r, file, engine_.jpegExport, progressWindow(title, true));
        break;
    case ExportKind::Text:
        ExportText(r, file, engine_.textExport);
        break;
    case ExportKind::Csv:
        ExportCsv(r, file, engine_.csvExport);
        break;
    case ExportKind::Xml:
        ExportXml(r, file, engine_.xmlExport);
        break;
    case ExportKind::Xlsx:
        ExportXlsx(r, file);
        break;
    case ExportKind::Docx:
        ExportDocx(r, file);
        break;
    }
}

void ReportPreview::fail(const QString& message, const QString& subject, const Error& e) {
    // The user reads what failed in their language; the engine's own words go to the log.
    qCWarning(lcReport).noquote() << "preview:" << e.detail();
    QMessageBox::warning(this, windowTitle(), QString(message).arg(subject));
}

void ReportPreview::askAndExport(ExportKind kind) {
    // Indexed by ExportKind like the names in exportName(), so the orders must agree.
    static const char* const patterns[] = {"*.pdf", "*.jpg",  "*.txt", "*.csv",
                                           "*.xml", "*.xlsx", "*.docx"};
    const int k = int(kind);
    QFileDialog dialog(this, engine_.previewTexts().exportMenu, QString(),
                       QStringLiteral("%1 (%2)").arg(exportName(kind), QLatin1String(patterns[k])));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Skips the "*.", so "*.xlsx" gives the suffix "xlsx".
    dialog.setDefaultSuffix(QLatin1String(patterns[k] + 2));
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true); // exports overwrite without asking
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString file = dialog.selectedFiles().constFirst();
    // Only the PDF and JPEG exports make a progress window, which clears the flag. Without this
    // line a stopped PDF export would silence the message for a CSV export that fails later.
    stopped_ = false;
    try {
        exportTo(kind, file);
    } catch (const Error& e) {
        if (stopped_) // the user stopped it: nothing was written, and nothing to tell
            qCWarning(lcReport).noquote() << "preview:" << e.detail();
        else
            fail(engine_.previewTexts().writeFailed, file, e);
    }
}

QString ReportPreview::reportFilter() const {
    return QStringLiteral("%1 (*.fp3)").arg(engine_.previewTexts().preparedReport);
}

void ReportPreview::openReport() {
    const QString file = QFileDialog::getOpenFileName(
        this, engine_.previewTexts().open, QString(),
        reportFilter() + QStringLiteral(";;%1 (*)").arg(engine_.previewTexts().allFiles));
    if (file.isEmpty())
        return;
    try {
        engine_.LoadFromFile(file);
    } catch (const Error& e) {
        fail(engine_.previewTexts().openFailed, file, e);
        return;
    }
    // Reached only after a load that succeeded; a cancelled dialog or an error returns earlier.
    reload();
}

void ReportPreview::saveReport() {
    QFileDialog dialog(this, engine_.previewTexts().save, QString(), reportFilter());
    // Unlike in the exports, the dialog's question before overwriting a file stays on.
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("fp3"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString file = dialog.selectedFiles().constFirst();
    try {
        engine_.SaveToFile(file);
    } catch (const Error& e) {
        fail(engine_.previewTexts().writeFailed, file, e);
    }
}

void ReportPreview::printReport() {
    try {
        engine_.Print(this, progressWindow(engine_.previewTexts().print, false));
    } catch (const Error& e) {
        fail(engine_.previewTexts().printFailed, printerLabel_->text(), e);
    }
}

// One gap is taken off at each side: a viewport of 1000 by 760 leaves 976 by 736.
QSize ReportPreview::pagesRoom() const {
    return view_->viewport()->size() - QSize(2 * kGap, 2 * kGap);
}

// Uses the widest of all pages, so that none is cut in a report of mixed sizes: 976 pixels for 800
// units give a zoom of 1.22. Without pages the width would be 0 and the division meaningless.
void ReportPreview::fitPageWidth() {
    if (pageCount() == 0)
        return;
    double widest = 0;
    for (int p = 0; p < pageCount(); ++p)
        widest = std::max(widest, engine_.report().pageSize(p).width());
    setZoom(pagesRoom().width() / widest);
}

void ReportPreview::fitWholePage() {
    if (pageCount() == 0)
        return;
    const QSizeF page = engine_.report().pageSize(currentPage());
    // The smaller ratio lets both sides fit: a page of 800 by 1200 in 976 by 736 gives 1.22 and
    // 0.61, so 0.61 is used.
    setZoom(std::min(pagesRoom().width() / page.width(), pagesRoom().height() / page.height()));
}

void ReportPreview::pageSetup() {
    QPrinter printer;
    const QString name = engine_.printOptions().printer;
    // A name the system does not know is skipped, and the dialog opens with the default printer.
    if (!QPrinterInfo::printerInfo(name).isNull())
        printer.setPrinterName(name);
    // Paper chosen earlier comes first; otherwise the first page's size is offered, converted from
    // report units to millimetres.
    if (engine_.printOptions().paper)
        printer.setPageLayout(*engine_.printOptions().paper);
    else if (pageCount() > 0)
        printer.setPageSize(
            QPageSize(engine_.report().pageSize(0) / kUnitsPerMm, QPageSize::Millimeter));
    QPageSetupDialog dialog(&printer, this);
    // Kept in the engine's print options, where the next call finds it; the pages shown are not
    // laid out again.
    if (dialog.exec() == QDialog::Accepted)
        engine_.printOptions().paper = printer.pageLayout();
}

} // namespace krv::report
