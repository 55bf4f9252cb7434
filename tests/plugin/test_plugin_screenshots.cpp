// The plug-in's windows on a real X server (Xvfb), in Turkish and in English, grabbed as the
// screen shows them and kept in the build's tests/artifacts folder to be looked at: the
// progress window, a message box during a transfer, the PDF preview with its save dialog, the
// report preview and the receipt-cancel dialog.
#include "platform/report/reportpreview.h"
#include "plugin/uokcdaisyfx1200c.h"
#include "plugin/uoutputs.h"
#include "plugin/updfpreview.h"
#include "plugin/ustatus.h"
#include "shared/ulib.h"
#include "shared/uqttranslations.h"
#include "tests/plugin/testsession.h"
#include "tests/report/reportfixtures.h"
#include "tests/support/samplepdf.h"
#include "tests/support/textfit.h"
#include "tests/support/xservermain.h"
#include "texts/uorvekinilang.h"
#include "texts/uresources.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// What the X server shows in `area` of the screen.
QImage screenArea(const QRect& area) {
    QApplication::processEvents();
    return QApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Saves what the screen shows of `area`; false when it shows next to nothing (a blank or
// single-coloured picture).
bool keep(const QRect& area, const QString& name) {
    const QImage picture = screenArea(area);
    QDir().mkpath(QStringLiteral(KRV_ARTIFACTS_DIR));
    picture.save(QStringLiteral(KRV_ARTIFACTS_DIR "/plugin-%1.png").arg(name));
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); y += 3)
        for (int x = 0; x < picture.width(); x += 3)
            colours.insert(picture.pixel(x, y));
    return !picture.isNull() && colours.size() > 8;
}

// The share of the widget's pixels that the screen shows as the widget draws them: near 1 when
// nothing covers it.
double shownShare(QWidget& widget) {
    const QImage own = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage screen = screenArea(QRect(widget.mapToGlobal(QPoint()), widget.size()));
    if (own.size() != screen.size())
        return 0;
    qint64 same = 0;
    for (int y = 0; y < own.height(); ++y)
        for (int x = 0; x < own.width(); ++x)
            same += own.pixel(x, y) == screen.pixel(x, y);
    return double(same) / (qint64(own.width()) * own.height());
}

// Runs `work` on the modal window of type T once it shows.
template <typename T> void whenShown(std::function<void(T&)> work) {
    QTimer::singleShot(300, [work] {
        auto* window = qobject_cast<T*>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr) << T::staticMetaObject.className();
        work(*window);
    });
}

// Each test in the language of its parameter: Turkish from the built-in texts, English from
// the published language file, Qt's own texts with them.
class PluginScreenshots : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        Catalogue() = DefaultCatalogue();
        CurrentLanguage = static_cast<std::uint8_t>(GetParam());
        LoadLangFile(QStringLiteral(KRV_SOURCE_DIR "/data/krvclient.lang.ini"));
        LoadQtTranslations();
    }
    void TearDown() override {
        Catalogue() = DefaultCatalogue();
        CurrentLanguage = 0;
    }
    QString name(const char* window) const {
        return QLatin1String(window) + (GetParam() == 0 ? QStringLiteral("-tr") : "-en");
    }
};

TEST_P(PluginScreenshots, ProgressWindowAndABoxDuringATransfer) {
    krvtest::TestSession session;
    ASSERT_TRUE(session.Ok());
    TfStatus* status = session.Status();

    // A transfer under way: the first of two chunks of a 1 264 128-byte message.
    QByteArray chunk(632064, 'x');
    session.Chunk(chunk.data(), chunk.size(), 1264128, CHANNEL_FLAG_FIRST);
    EXPECT_TRUE(QTest::qWaitFor([status] { return status->isVisible(); }, 5000));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(status));
    EXPECT_EQ(krvtest::TextsCutOff(*status), QStringList());
    EXPECT_TRUE(keep(status->frameGeometry(), name("progress")));

    // A message of zero length arrives from the session's thread (the one under way is told
    // as cut off first): its box comes above the progress window, wholly visible, with the
    // keyboard.
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        if (seen || !status->isVisible()) {
            box->button(QMessageBox::Ok)->click();
            return;
        }
        seen = true;
        QTest::qWait(200);
        EXPECT_EQ(QApplication::activeWindow(), box);
        EXPECT_GT(shownShare(*box), 0.97);
        EXPECT_EQ(krvtest::TextsCutOff(*box), QStringList());
        EXPECT_TRUE(
            keep(status->frameGeometry().united(box->frameGeometry()).adjusted(-20, -20, 20, 20),
                 name("box-during-transfer")));
        box->button(QMessageBox::Ok)->click();
    });
    poll.start(20);
    session.ChunkFromHostThread(nullptr, 0, 0, CHANNEL_FLAG_FIRST | CHANNEL_FLAG_LAST);
    EXPECT_TRUE(seen);
}

TEST_P(PluginScreenshots, PdfPreviewAndItsSaveDialog) {
    bool seen = false;
    whenShown<TPDFPreviewF>([&](TPDFPreviewF& form) {
        seen = true;
        QTest::qWait(500); // the viewer renders its pages on a thread of its own
        EXPECT_TRUE(keep(form.frameGeometry(), name("pdf-preview")));
        whenShown<QFileDialog>([&](QFileDialog& dialog) {
            EXPECT_TRUE(keep(dialog.frameGeometry(), name("pdf-save-dialog")));
            dialog.reject();
            form.close();
        });
        form.aSave->trigger();
    });
    TPDFPreviewF form;
    form.InitPDF(TwoPagePdf(QStringLiteral("Fatura")), QString(), 1, false);
    EXPECT_TRUE(seen);
}

TEST_P(PluginScreenshots, ReportPreview) {
    TfStatus status;
    bool seen = false;
    whenShown<krv::report::ReportPreview>([&](krv::report::ReportPreview& preview) {
        seen = true;
        EXPECT_EQ(krvtest::TextsCutOff(preview), QStringList());
        EXPECT_TRUE(keep(preview.frameGeometry(), name("report-preview")));
        preview.close();
    });
    OutputPreparedReport(status, ReportFixture("ticket.fp3"), QString(), false, 1, false);
    EXPECT_TRUE(seen);
}

TEST_P(PluginScreenshots, ReceiptCancelDialogAndItsQuestion) {
    SetMessageBoxHandler({});
    bool seen = false;
    whenShown<TOKCDaisyFX1200CF>([&](TOKCDaisyFX1200CF& dialog) {
        seen = true;
        dialog.eReceiptNo->setText(QStringLiteral("0042"));
        EXPECT_EQ(krvtest::TextsCutOff(dialog), QStringList());
        EXPECT_TRUE(keep(dialog.frameGeometry(), name("receipt-cancel")));
        // Esc asks before leaving without a cancellation: Qt's Yes and No in the language.
        whenShown<QMessageBox>([&](QMessageBox& box) {
            EXPECT_TRUE(keep(box.frameGeometry(), name("receipt-cancel-question")));
            box.button(QMessageBox::Yes)->click();
        });
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    TOKCDaisyFX1200CF dialog;
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_TRUE(seen);
}

INSTANTIATE_TEST_SUITE_P(Languages, PluginScreenshots, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? "Turkish" : "English"; });

} // namespace

int main(int argc, char** argv) {
    return krvtest::RunOnPrivateXServer(argc, argv, QSize(1280, 800));
}
