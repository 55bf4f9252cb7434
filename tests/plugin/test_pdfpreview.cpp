// The PDF preview window: auto-print sends the document itself to the printer with collated
// copies and never shows a window; otherwise the window shows the document until closed.
#include "platform/pdf/pdfprint.h"
#include "platform/pdf/pdfviewer.h"
#include "plugin/umessages.h"
#include "plugin/updfpreview.h"
#include "shared/ulib.h"
#include "tests/fixtures/cups/cupsfixture.h"
#include "tests/support/samplepdf.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

// The one shown window of this type, or none.
template <typename T> T* shown() {
    // A form that was constructed but never shown does not match, so callers must be ready for a
    // null result. If several windows of the type were visible, the first in Qt's list would win.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
            return t;
    return nullptr;
}

// One scheduler with its two queues serves the whole suite, while the recorded boxes and the
// two-page document are made anew for each test.
class PdfPreview : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        cups = new CupsFixture;
        // A failed start returns from here with the pointer already set, so the suite's teardown
        // still has the object to delete.
        ASSERT_TRUE(cups->Start({"Default", "Invoice"})) << cups->Error().toStdString();
    }
    static void TearDownTestSuite() {
        delete cups;
        cups = nullptr;
    }
    void SetUp() override {
        // The handler holds a pointer to this test object, so it must not outlive the test.
        SetMessageBoxHandler([this](TMessageBoxKind, const QString& text) {
            boxes << text;
            return true;
        });
    }
    // An empty handler replaces the one above; otherwise a later box would append its text to a
    // destroyed fixture's list.
    void TearDown() override { SetMessageBoxHandler({}); }

    static CupsFixture* cups;
    QStringList boxes;
    const QByteArray pdf = TwoPagePdf(QStringLiteral("Bilet"));
};
CupsFixture* PdfPreview::cups = nullptr;

} // namespace

TEST_F(PdfPreview, AutoPrintSendsTheDocumentItselfWithCollatedCopiesAndShowsNothing) {
    bool anyWindow = false;
    QTimer watch;
    // The poll runs only while events are processed, which is just when a modal preview would hold
    // InitPDF in its own loop. The flag latches, so a window that appeared briefly still counts.
    QObject::connect(&watch, &QTimer::timeout,
                     [&] { anyWindow = anyWindow || shown<TPDFPreviewF>(); });
    watch.start(1);
    {
        // The inner scope destroys the form before the job is awaited: the print must not depend
        // on the form staying alive.
        TPDFPreviewF form;
        form.InitPDF(pdf, QStringLiteral("Invoice"), 3, true);
        EXPECT_FALSE(form.isVisible());
    }
    const auto job = cups->WaitForJob("Invoice");
    ASSERT_TRUE(job.has_value());
    EXPECT_EQ(*job, pdf + pdf + pdf); // the capturing queue repeats the job per copy
    EXPECT_FALSE(anyWindow);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(PdfPreview, AutoPrintWithoutAPrinterNameUsesTheDefaultPrinter) {
    TPDFPreviewF form;
    // Two edge cases in one call: a name of blanks counts as no name, and zero copies still print
    // the document once.
    form.InitPDF(pdf, QStringLiteral("  "), 0, true);
    const auto job = cups->WaitForJob("Default");
    ASSERT_TRUE(job.has_value());
    EXPECT_EQ(*job, pdf);
}

TEST_F(PdfPreview, ADocumentThatCannotBeLoadedOrPrintedRaises) {
    TPDFPreviewF form;
    // Auto-print is off here, so the error has to come from loading. The empty array covers a
    // message that carried no document at all.
    for (const QByteArray& broken : {QByteArray("%PDF-1.4 broken"), QByteArray()}) {
        try {
            form.InitPDF(broken, QString(), 1, false);
            FAIL() << "loaded " << broken.constData();
        } catch (const krv::Error& e) {
            EXPECT_EQ(e.text(), QStringLiteral("Gelen PDF belgesi açılamadı."));
        }
    }
    try {
        // The same form has just failed to load twice, so this also shows that a failed load
        // leaves it able to take a good document.
        form.InitPDF(pdf, QStringLiteral("NoSuchQueue"), 1, true);
        FAIL() << "printed on a printer that is not installed";
    } catch (const krv::Error& e) {
        // The user's words name the printer; the print system's go to the log.
        EXPECT_EQ(e.text(),
                  QStringLiteral("PDF belgesi \"NoSuchQueue\" yazıcısında yazdırılamadı."));
        EXPECT_TRUE(e.detail().contains(QStringLiteral("NoSuchQueue")));
    }
}

TEST_F(PdfPreview, PreviewIsMaximisedFittedAndModalUntilClosed) {
    bool checked = false;
    // This must be queued before InitPDF, which blocks in the modal loop and runs the lambda from
    // there. A failed ASSERT leaves only the lambda, not the test.
    QTimer::singleShot(0, [&] {
        TPDFPreviewF* form = shown<TPDFPreviewF>();
        ASSERT_NE(form, nullptr);
        checked = true;
        EXPECT_TRUE(form->isModal());
        EXPECT_TRUE(form->windowState() & Qt::WindowMaximized);
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Önizleme"));
        EXPECT_EQ(form->aPrint->text(), QStringLiteral("Yazdır"));
        EXPECT_EQ(form->aSave->text(), QStringLiteral("Kaydet"));
        EXPECT_EQ(form->PopupMenu1->actions(), QList<QAction*>({form->aPrint, form->aSave}));
        EXPECT_EQ(form->gtPDFViewer1->document(), form->gtPDFDocument1); // active once shown
        EXPECT_TRUE(form->gtPDFViewer1->fitsWholePage());
        EXPECT_EQ(form->gtPDFDocument1->pageCount(), 2);
        // Hand mode: dragging the page moves the view with the hand.
        form->resize(800, 600);
        // At four times the size the page is taller than the view, which gives the scroll bar a
        // range to move in.
        form->gtPDFViewer1->setZoomMode(QPdfView::ZoomMode::Custom);
        form->gtPDFViewer1->setZoomFactor(4.0);
        QScrollBar* bar = form->gtPDFViewer1->verticalScrollBar();
        // Starting halfway leaves room on both sides, so the drag cannot be cut short at an end of
        // the range.
        bar->setValue(bar->maximum() / 2);
        const int before = bar->value();
        QWidget* viewport = form->gtPDFViewer1->viewport();
        // The hand moves from y 300 to y 200, which is 100 pixels up, so the bar must grow by
        // exactly 100.
        const QPointF from(200, 300), to(200, 200);
        QMouseEvent press(QEvent::MouseButtonPress, from, viewport->mapToGlobal(from),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // A move event names no button as its cause but lists the left one as held; the release is
        // the reverse. A drag is recognised by the held buttons.
        QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, to, viewport->mapToGlobal(to),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &press);
        QApplication::sendEvent(viewport, &move);
        QApplication::sendEvent(viewport, &release);
        EXPECT_GT(bar->maximum(), 0);
        EXPECT_EQ(bar->value(), before + 100);
        QDir().mkpath(QStringLiteral(KRV_ARTIFACT_DIR));
        EXPECT_FALSE(form->gtPDFViewer1->fitsWholePage()); // the zoom chosen holds
        form->gtPDFViewer1->setZoomMode(QPdfView::ZoomMode::FitInView);
        EXPECT_TRUE(form->gtPDFViewer1->fitsWholePage());
        bar->setValue(0);
        QElapsedTimer rendering; // pages are rendered on a thread of the viewer's own
        rendering.start();
        // Events must keep running during the wait, since a finished page reaches the view through
        // them; a plain sleep would leave the picture without it.
        while (rendering.elapsed() < 300)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(form->grab().save(QStringLiteral(KRV_ARTIFACT_DIR "/pdf-preview.png")));
        // Printing from the tool bar uses the printer and copies given.
        form->aPrint->trigger();
        // Closing ends the modal loop and lets InitPDF return; without it the test would hang.
        form->close();
    });
    // The guarded pointer turns null if the form deletes itself on closing, so the delete below is
    // right in either case.
    QPointer<TPDFPreviewF> form = new TPDFPreviewF;
    form->InitPDF(pdf, QStringLiteral("Invoice"), 2, false);
    // Without this the test could pass with none of the lambda's checks made.
    EXPECT_TRUE(checked);
    delete form;
    const auto job = cups->WaitForJob("Invoice");
    ASSERT_TRUE(job.has_value());
    EXPECT_EQ(*job, pdf + pdf);
}

// The page as the viewer lays it out: its height in pixels and the room it has.
struct PageInView {
    int page, room;
};
PageInView pageInView(krv::pdf::PdfViewer& viewer) {
    // Page sizes are in points, 72 to the inch. At 96 dpi the factor is 1.333, so a page 842
    // points high at zoom 0.5 takes 561 pixels.
    const double resolution = QGuiApplication::primaryScreen()->logicalDotsPerInch() / 72.0;
    const QMargins m = viewer.documentMargins();
    return {int(viewer.document()->pagePointSize(0).height() * resolution * viewer.zoomFactor()),
            viewer.viewport()->height() - m.top() - m.bottom() - viewer.pageSpacing()};
}

TEST_F(PdfPreview, TheWholePageFitsTheViewOnceOpenedAndAfterEveryResize) {
    bool checked = false;
    QTimer::singleShot(0, [&] {
        TPDFPreviewF* form = shown<TPDFPreviewF>();
        ASSERT_NE(form, nullptr);
        checked = true;
        krv::pdf::PdfViewer& viewer = *form->gtPDFViewer1;
        QApplication::processEvents(); // the maximised window at its final size
        // The default QSize is invalid and stands for the window as opened, maximised; then follow
        // a tall and a wide shape.
        for (const QSize size : {QSize(), QSize(640, 900), QSize(1200, 500)}) {
            if (size.isValid()) {
                // The maximised state has to go first, or the window would not keep the size asked
                // for.
                form->setWindowState(Qt::WindowNoState);
                form->resize(size);
                QApplication::processEvents();
            }
            const PageInView fit = pageInView(viewer);
            // All of the page shows, and it takes the height (or width) it has: no scroll bar
            // for a document of one page.
            EXPECT_LE(fit.page, fit.room) << size.width() << "x" << size.height();
            EXPECT_EQ(viewer.verticalScrollBar()->maximum(), 0) << size.width();
            EXPECT_EQ(viewer.horizontalScrollBar()->maximum(), 0) << size.width();
            const QSizeF points = viewer.document()->pagePointSize(0);
            // The width follows from the height by the page's proportions: 595 by 842 points at
            // 800 pixels high gives 565 across.
            const int across = int(points.width() / points.height() * fit.page);
            // A fitted page is limited by one direction only, so filling either is enough. The 3
            // pixels allow for rounding.
            EXPECT_TRUE(fit.page >= fit.room - 3 ||
                        across >= viewer.viewport()->width() - viewer.documentMargins().left() -
                                      viewer.documentMargins().right() - 3)
                << "the page does not fill the view: " << fit.page << " of " << fit.room;
        }
        form->close();
    });
    TPDFPreviewF form;
    form.InitPDF(OnePagePdf(QStringLiteral("Fatura")), QString(), 1, false);
    EXPECT_TRUE(checked);
}

TEST_F(PdfPreview, SavingAsksBeforeOverwritingAndWritesTheDocumentAsReceived) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("bilet.pdf"));
    {
        QFile existing(target);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("old");
    }
    QStringList questions;
    // Call this before aSaveExecute, which blocks in its dialog: the answers must already be
    // queued. The answer is captured by value because the parameter is gone when the timer fires.
    auto answerDialogs = [&](QMessageBox::StandardButton answer) {
        // The save dialog: type the name without its extension and accept; then answer the
        // overwrite question.
        QTimer::singleShot(0, [&, answer] {
            QFileDialog* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("pdf"));
            EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("PDF dokümanı (*.pdf)")});
            dialog->setDirectory(dir.path());
            // Qt's own file dialog gives its name field this object name; a native dialog would
            // have no such child.
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                ->setText(QStringLiteral("bilet"));
            // Queued before accept, because accept opens the overwrite question and does not
            // return until it is answered.
            QTimer::singleShot(0, [&, answer, dialog] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                ASSERT_NE(box, nullptr);
                questions << box->text();
                box->button(answer)->click();
                if (answer == QMessageBox::No) // the save dialog stays: the user cancels it
                    QTimer::singleShot(0, dialog, &QDialog::reject);
            });
            QMetaObject::invokeMethod(dialog, "accept");
        });
    };
    TPDFPreviewF form;
    QTimer::singleShot(0, [&] {
        answerDialogs(QMessageBox::No);
        // Returns only when the save dialog is gone, so the file can be checked straight after: a
        // refused overwrite must leave the old bytes.
        form.aSaveExecute();
        {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), QByteArray("old"));
        }
        answerDialogs(QMessageBox::Yes);
        form.aSaveExecute();
        EXPECT_EQ(form.gtPDFViewer1->document(), form.gtPDFDocument1); // active again
        form.close();
    });
    form.InitPDF(pdf, QString(), 1, false);
    // One question per save. It is an ASSERT because the list is indexed next.
    ASSERT_EQ(questions.size(), 2);
    EXPECT_TRUE(questions[0].contains(QStringLiteral("bilet.pdf")));
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), pdf);
}
