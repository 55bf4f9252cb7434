// The dispatcher's report and PDF outputs, called as content dispatch calls them.
#include "platform/report/reportpreview.h"
#include "plugin/uoutputs.h"
#include "plugin/updfpreview.h"
#include "plugin/ustatus.h"
#include "tests/report/reportfixtures.h"
#include "tests/support/samplepdf.h"
#include "texts/uorvekinilang.h"
#include "texts/uresources.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace {

int pdfWindows() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        n += qobject_cast<TPDFPreviewF*>(w) != nullptr;
    return n;
}

// Runs `check` on the modal window once it shows, then closes it.
template <typename T> void whenShown(std::function<void(T&)> check, bool* seen) {
    QTimer::singleShot(0, [check, seen] {
        auto* window = qobject_cast<T*>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        *seen = true;
        check(*window);
        window->close();
    });
}

} // namespace

TEST(Outputs, EveryPdfWindowIsReleasedWhateverHappened) {
    const QByteArray pdf = OnePagePdf(QStringLiteral("Sefer"));
    bool seen = false;
    whenShown<TPDFPreviewF>([](TPDFPreviewF&) {}, &seen);
    OutputPdf(pdf, QString(), 1, false);
    EXPECT_TRUE(seen);
    EXPECT_THROW(OutputPdf("not a pdf", QString(), 1, false), krv::Error);
    EXPECT_THROW(OutputPdf(pdf, QStringLiteral("NoSuchQueue-17"), 1, true), krv::Error);
    EXPECT_EQ(pdfWindows(), 0);
}

TEST(Outputs, ReportPreviewUsesThePrinterFoundAndForgetsOneThatIsMissing) {
    TfStatus status;
    const QByteArray report = ReportFixture("ticket.fp3");
    bool seen = false;
    whenShown<krv::report::ReportPreview>(
        [](krv::report::ReportPreview& p) {
            EXPECT_EQ(p.pageCount(), 2);
            EXPECT_EQ(p.zoom(), 1.0);
        },
        &seen);
    OutputPreparedReport(status, report, QStringLiteral("Bilet"), true, 3, false);
    EXPECT_TRUE(seen);
    EXPECT_EQ(status.oReport.printOptions().printer, QStringLiteral("Bilet"));
    EXPECT_EQ(status.oReport.printOptions().copies, 3);
    EXPECT_TRUE(status.oReport.printOptions().showDialog); // the user prints from the preview

    // Auto-print without the printer: the preview, offering the default printer rather than
    // the previous document's.
    seen = false;
    whenShown<krv::report::ReportPreview>([](krv::report::ReportPreview&) {}, &seen);
    OutputPreparedReport(status, report, QStringLiteral("Yok"), false, 1, true);
    EXPECT_TRUE(seen);
    EXPECT_EQ(status.oReport.printOptions().printer, QStringLiteral("Varsayılan"));
}

// The user reads what failed in the catalogue's words; the engine's own words are the detail
// that goes to the log.
TEST(Outputs, AReportThatCannotBeReadOrPrintedRaisesThePluginError) {
    TfStatus status;
    try {
        OutputPreparedReport(status, "%PDF-1.4", QStringLiteral("Bilet"), true, 1, true);
        FAIL() << "no error";
    } catch (const krv::Error& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Gelen rapor belgesi okunamadı."));
        EXPECT_TRUE(e.detail().startsWith(QStringLiteral("The stream is not a prepared report")));
    }
    try {
        OutputPreparedReport(status, ReportFixture("ticket.fp3"), QStringLiteral("Yok-17"), true, 1,
                             true);
        FAIL() << "printed on a printer that is not installed";
    } catch (const krv::Error& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Rapor \"Yok-17\" yazıcısında yazdırılamadı."));
        EXPECT_TRUE(e.detail().contains(QStringLiteral("Yok-17")));
    }
}

// Every text of the report preview comes from the catalogue: Turkish by default, English from
// the published language file. Every button the preview offers is there, the tools with their
// menu among them.
TEST(Outputs, TheReportPreviewSpeaksTheUsersLanguage) {
    struct Case {
        std::uint8_t language;
        QString caption;
        QStringList buttons; // in tool bar order
        QStringList tools;
        QString find;
        QString printer;
    };
    const Case cases[] = {
        {0,
         "Önizleme",
         {"Yazdır", "Aç", "Kaydet", "Dışa aktar", "Hızlı dışa aktar", "Uzaklaştır", "Yakınlaştır",
          "Sonrakini bul", "Sayfalar", "Sayfa yapısı", "Araçlar"},
         {"Sayfa genişliği", "Tam sayfa", "Tam ekran"},
         "Aranacak metin",
         "Varsayılan"},
        {1,
         "Preview",
         {"Print", "Open", "Save", "Export", "Quick export", "Zoom out", "Zoom in", "Find next",
          "Pages", "Page setup", "Tools"},
         {"Page width", "Whole page", "Full screen"},
         "Text to find",
         "Default"},
    };
    for (const Case& c : cases) {
        Catalogue() = DefaultCatalogue();
        CurrentLanguage = c.language;
        LoadLangFile(QStringLiteral(KRV_SOURCE_DIR "/data/krvclient.lang.ini"));
        TfStatus status;
        bool seen = false;
        whenShown<krv::report::ReportPreview>(
            [&c](krv::report::ReportPreview& p) {
                EXPECT_EQ(p.windowTitle(), c.caption);
                QStringList buttons;
                QWidget* bar = p.findChild<QWidget*>("previewToolBar");
                for (QToolButton* b : bar->findChildren<QToolButton*>())
                    if (b->isVisibleTo(&p))
                        buttons << b->text();
                EXPECT_EQ(buttons, c.buttons);
                QStringList tools;
                for (QAction* a : p.findChild<QAction*>("actTools")->menu()->actions())
                    tools << a->text();
                EXPECT_EQ(tools, c.tools);
                EXPECT_EQ(p.findChild<QLineEdit*>("findText")->placeholderText(), c.find);
                EXPECT_EQ(p.findChild<QLabel*>("printerLabel")->text(), c.printer);
                // The page list is as wide as its entries need: no empty band before the
                // pages.
                auto* list = p.findChild<QListView*>("navigator");
                EXPECT_LT(list->width(), 4 * list->sizeHintForColumn(0) + 40);
                EXPECT_GE(list->viewport()->width(), list->sizeHintForColumn(0));
            },
            &seen);
        OutputPreparedReport(status, ReportFixture("ticket.fp3"), QString(), false, 1, false);
        EXPECT_TRUE(seen);
    }
    Catalogue() = DefaultCatalogue();
    CurrentLanguage = 0;
}
