// The PDF preview window.
#include "plugin/updfpreview.h"

#include "platform/files/writtenfile.h"
#include "platform/pdf/pdfviewer.h"
#include "plugin/umessages.h"
#include "shared/ufonts.h"
#include "shared/ulib.h"
#include "texts/uorvekinilang.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QPainter>
#include <QPdfDocument>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// "Print_32x32": the desktop's printer icon, else a small drawn printer.
QIcon printIcon() {
    // The theme is asked first because a themed icon that does not exist comes back empty, which
    // would leave the tool button blank; the drawing below is reached only then.
    if (QIcon::hasThemeIcon(QStringLiteral("document-print")))
        return QIcon::fromTheme(QStringLiteral("document-print"));
    // The shapes are painted back to front on a transparent ground: the body overlaps the foot of
    // the upper sheet, and the lower sheet, starting at y 20, covers the body's last four rows.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1.5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(9, 3, 14, 10)); // paper going in
    p.setBrush(QColor(120, 120, 120));
    p.drawRoundedRect(QRectF(3, 12, 26, 12), 2, 2); // the body
    p.setBrush(Qt::white);
    p.drawRect(QRectF(9, 20, 14, 9)); // paper coming out
    return QIcon(pixmap);
}

// "Save_32x32".
QIcon saveIcon(QStyle* style) {
    return QIcon::fromTheme(QStringLiteral("document-save"),
                            style->standardIcon(QStyle::SP_DialogSaveButton));
}

} // namespace

// Builds the window in code. The widgets, actions and document are children of the window, so Qt
// deletes them with it. Tool bar and context menu share the same two actions, so a text or icon
// set once shows in both.
TPDFPreviewF::TPDFPreviewF(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PDFPreviewF"));
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    setFont(WindowFont(11));

    gtPDFDocument1 = new QPdfDocument(this);
    gtPDFDocument1->setObjectName(QStringLiteral("gtPDFDocument1"));

    aPrint = new QAction(this);
    aPrint->setObjectName(QStringLiteral("aPrint"));
    aPrint->setIcon(printIcon());
    // The handlers raise krv::Error, and an exception must not escape a slot into Qt's event loop,
    // so both actions go through reporting().
    connect(aPrint, &QAction::triggered, this, [this] { reporting(&TPDFPreviewF::aPrintExecute); });
    aSave = new QAction(this);
    aSave->setObjectName(QStringLiteral("aSave"));
    aSave->setIcon(saveIcon(style()));
    connect(aSave, &QAction::triggered, this, [this] { reporting(&TPDFPreviewF::aSaveExecute); });

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setIconSize(QSize(32, 32));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ToolBar1->addAction(aPrint);
    ToolBar1->addAction(aSave);
    for (QAction* a : {aPrint, aSave})
        if (QWidget* button = ToolBar1->widgetForAction(a))
            button->setFixedSize(38, 38);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(aPrint);
    PopupMenu1->addAction(aSave);

    gtPDFViewer1 = new krv::pdf::PdfViewer(this);
    gtPDFViewer1->setObjectName(QStringLiteral("gtPDFViewer1"));
    // With this policy the viewer emits a signal instead of handling the menu itself. The position
    // arrives in the viewer's own coordinates, while popup() needs screen ones.
    gtPDFViewer1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(gtPDFViewer1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(gtPDFViewer1->mapToGlobal(at)); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolBar1);
    layout->addWidget(gtPDFViewer1, 1);

    // Runs last because it sets the texts of the actions created above.
    FormCreate();
}

// buffer_ and data_ are members, destroyed before the base class deletes the child document, so
// the document has to let go of them here. The viewer is detached first so that it does not show a
// document being closed.
TPDFPreviewF::~TPDFPreviewF() {
    gtPDFViewer1->setActiveDocument(nullptr);
    gtPDFDocument1->close(); // before the buffer it reads from goes
}

void TPDFPreviewF::reporting(void (TPDFPreviewF::*handler)()) {
    try {
        (this->*handler)();
    } catch (const krv::Error& e) {
        krv::ShowError(e);
    }
}

void TPDFPreviewF::FormCreate() {
    setWindowTitle(GetLangText("RDPPlugin_PDFPreviewF_Caption"));
    aPrint->setText(GetLangText("RDPPlugin_PDFPreviewF_aPrint_Caption"));
    aSave->setText(GetLangText("RDPPlugin_PDFPreviewF_aSave_Caption"));
    // Restored from maximised (or where no window manager maximises), the window takes three
    // quarters of the screen, centred.
    if (const QScreen* screen = QApplication::primaryScreen()) {
        // For an available area of 1920 x 1040 at the origin this gives 1440 x 780, placed at
        // (240, 130).
        const QRect area = screen->availableGeometry();
        resize(area.size() * 3 / 4);
        move(area.center() - rect().center());
    }
    setWindowState(windowState() | Qt::WindowMaximized);
}

// The viewer gets the document only once the window is shown, so a document printed at once is
// never attached to it.
void TPDFPreviewF::FormShow() {
    gtPDFViewer1->setActiveDocument(gtPDFDocument1);
}

void TPDFPreviewF::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TPDFPreviewF::InitPDF(const QByteArray& stream, const QString& printer, int copy,
                           bool autoPrint) {
    // The document is closed before its buffer, and the buffer before its bytes are replaced,
    // since each reads from the next. data_ then keeps the bytes for printing and saving as well.
    gtPDFDocument1->close();
    buffer_.close();
    data_ = stream;
    buffer_.setBuffer(&data_);
    buffer_.open(QIODevice::ReadOnly);
    // load() returns nothing, but a QBuffer is random access, so loading has finished here and the
    // status can be tested at once. A document without pages counts as failed.
    gtPDFDocument1->load(&buffer_);
    if (gtPDFDocument1->status() != QPdfDocument::Status::Ready || gtPDFDocument1->pageCount() < 1)
        throw krv::Error(krv::ErrorCode::Pdf, QStringLiteral("RDPPlugin_Error_PDFLoad"), {},
                         QStringLiteral("Qt PDF: error %1").arg(int(gtPDFDocument1->error())));

    if (!printer.trimmed().isEmpty())
        gtPDFPrinter1.printerName = printer;
    // A count of 0 or less prints one copy; 3 stays 3.
    gtPDFPrinter1.copies = std::max(1, copy);

    if (autoPrint) {
        // Called directly, not through reporting(), so a print failure reaches the caller of
        // InitPDF; close() is then skipped.
        aPrintExecute();
        close();
        return;
    }
    exec();
}

void TPDFPreviewF::aPrintExecute() {
    try {
        krv::pdf::PrintPdf(data_, gtPDFPrinter1, windowTitle());
    } catch (const krv::Error& e) {
        // The failure is raised again with the printer's name for the user, or the default
        // printer's text when the name is blank; the original detail is kept.
        const QString printer = gtPDFPrinter1.printerName.trimmed();
        throw krv::Error(krv::ErrorCode::Pdf, QStringLiteral("RDPPlugin_Error_PDFPrint"),
                         {printer.isEmpty() ? GetLangText(QStringLiteral(
                                                  "RDPPlugin_ReportPreview_String_DefaultPrinter"))
                                            : printer},
                         e.detail());
    }
}

void TPDFPreviewF::saveTo(const QString& file) {
    QString why;
    // Writes the received bytes from data_, not anything produced by the loaded document. On
    // failure the reason in `why` becomes the error's detail.
    if (!krv::ReplaceFile(file, data_, krv::WrittenFileMode(file), &why))
        throw krv::Error(krv::ErrorCode::File, QStringLiteral("RDPPlugin_Error_FileWrite"), {file},
                         why);
}

void TPDFPreviewF::aSaveExecute() {
    if (gtPDFDocument1->status() != QPdfDocument::Status::Ready)
        return;
    QFileDialog SaveTextFileDialog1(this);
    SaveTextFileDialog1.setObjectName(QStringLiteral("SaveTextFileDialog1"));
    SaveTextFileDialog1.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets this one: "invoice" becomes "invoice.pdf".
    SaveTextFileDialog1.setDefaultSuffix(QStringLiteral("pdf"));
    SaveTextFileDialog1.setNameFilter(
        GetLangText("RDPPlugin_PDFPreviewF_SaveTextFileDialog1_Filter") +
        QStringLiteral(" (*.pdf)"));
    SaveTextFileDialog1.setOption(QFileDialog::DontUseNativeDialog, true);
    // The dialog itself asks before an existing file is chosen; saveTo() replaces it without a
    // further question.
    SaveTextFileDialog1.setOption(QFileDialog::DontConfirmOverwrite, false);
    SaveTextFileDialog1.setSizeGripEnabled(true);
    if (SaveTextFileDialog1.exec() != QDialog::Accepted ||
        SaveTextFileDialog1.selectedFiles().isEmpty())
        return;
    const QString file = SaveTextFileDialog1.selectedFiles().constFirst();
    gtPDFViewer1->setActiveDocument(nullptr);
    // The destructor attaches the document again on every way out, including when saveTo() raises,
    // so the pages are back before reporting() shows the error.
    struct Reactivate {
        TPDFPreviewF* form;
        ~Reactivate() { form->gtPDFViewer1->setActiveDocument(form->gtPDFDocument1); }
    } reactivate{this};
    saveTo(file);
}
