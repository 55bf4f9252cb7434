// The plug-in's windows as a user meets them: the receipt-cancel dialog and the progress window
// of a session.
#include "platform/report/reportpreview.h"
#include "plugin/ulibplugin.h"
#include "plugin/umessages.h"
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
#include "tests/support/turkishletters.h"
#include "texts/uorvekinilang.h"
#include "texts/uresources.h"
#include "tools/krvsend/krvmessage.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

struct Boxes {
    QList<std::pair<TMessageBoxKind, QString>> shown;
    QList<bool> answers; // for confirmations, in order
    Boxes() {
        SetMessageBoxHandler([this](TMessageBoxKind kind, const QString& text) {
            shown.append({kind, text});
            return answers.isEmpty() ? true : answers.takeFirst();
        });
    }
    ~Boxes() { SetMessageBoxHandler({}); }
};

void pressEscape(QWidget* w) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

} // namespace

TEST(ReceiptCancelDialog, ValidatesAndClosesOnlyThroughItsButtons) {
    Boxes boxes;
    TOKCDaisyFX1200CF dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("DaisyFX1200C - Yazarkasa Fiş İptali"));
    EXPECT_EQ(dialog.lblFicheNo->text(), QStringLiteral("Fiş &numarası"));
    EXPECT_EQ(dialog.btnCancel->text(), QStringLiteral("Vazgeç"));
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    dialog.show();

    dialog.eReceiptNo->setText(QStringLiteral("   "));
    dialog.eFiscalSerial->setText(QStringLiteral("SN"));
    dialog.btnSave->click();
    dialog.eReceiptNo->setText(QStringLiteral("12"));
    dialog.eFiscalSerial->setText(QStringLiteral(" "));
    dialog.btnSave->click();
    ASSERT_EQ(boxes.shown.size(), 2);
    EXPECT_EQ(boxes.shown[0], std::make_pair(TMessageBoxKind::Warning,
                                             QStringLiteral("Lütfen Fiş Numarasını giriniz.")));
    EXPECT_EQ(boxes.shown[1],
              std::make_pair(TMessageBoxKind::Warning,
                             QStringLiteral("Lütfen Fiscal Memory Seri Numarasını giriniz.")));
    EXPECT_TRUE(dialog.isVisible());

    // The progress window refuses a close too: it goes when its transfer ends.
    TfStatus status;
    status.show();
    QCloseEvent statusClose;
    QApplication::sendEvent(&status, &statusClose);
    EXPECT_FALSE(statusClose.isAccepted());
    EXPECT_TRUE(status.isVisible());

    // The window manager's close is refused; Esc asks, and No keeps the contents.
    QCloseEvent close;
    QApplication::sendEvent(&dialog, &close);
    EXPECT_FALSE(close.isAccepted());
    boxes.shown.clear();
    boxes.answers = {false};
    pressEscape(&dialog);
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0],
              std::make_pair(TMessageBoxKind::Confirm,
                             QStringLiteral("Yazarkasa fiş iptali yapmadan devam etmek "
                                            "istediğinizden emin misiniz?")));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.eReceiptNo->text(), QStringLiteral("12"));
    // Yes closes it as cancelled.
    boxes.answers = {true};
    pressEscape(&dialog);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST(ReceiptCancelDialog, SaveAcceptsWithTheTypedTexts) {
    Boxes boxes;
    TOKCDaisyFX1200CF dialog;
    QTimer::singleShot(0, &dialog, [&] {
        dialog.eReceiptNo->setText(QStringLiteral("12 34"));
        dialog.eFiscalSerial->setText(QStringLiteral("AB"));
        dialog.btnSave->click();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST(ProgressWindow, FollowsTheTransfer) {
    Boxes boxes;
    krvtest::TestSession session;
    ASSERT_TRUE(session.Ok());
    TfStatus* status = session.Status();
    EXPECT_FALSE(status->isVisible());
    EXPECT_EQ(status->windowTitle(), QStringLiteral("Veri aktarımı"));
    EXPECT_EQ(status->size(), QSize(362, 66));

    // A transfer of 100 000 000 bytes: the bar follows without wrapping.
    const UINT32 total = 100000000;
    QByteArray chunk(1 << 20, 'x');
    session.Chunk(chunk.data(), chunk.size(), total, CHANNEL_FLAG_FIRST);
    QApplication::processEvents();
    EXPECT_TRUE(status->isVisible());
    EXPECT_TRUE(status->lblStatus->text().startsWith(QStringLiteral("İlerleme durumu (")));
    EXPECT_EQ(status->ProgressBar1->value(), 1);
    UINT32 sent = chunk.size();
    while (sent + chunk.size() < total - 10) {
        session.Chunk(chunk.data(), chunk.size(), total, 0);
        sent += chunk.size();
        if (sent > total / 2 && sent - chunk.size() <= total / 2) {
            QApplication::processEvents();
            EXPECT_EQ(status->ProgressBar1->value(), static_cast<int>(qint64(sent) * 100 / total));
        }
    }
    QApplication::processEvents();
    EXPECT_EQ(status->ProgressBar1->value(), 99);
    // The last chunk: hidden again, and the message is dispatched (it is no envelope).
    QByteArray rest(total - sent, 'x');
    session.Chunk(rest.data(), rest.size(), total, CHANNEL_FLAG_LAST);
    QApplication::processEvents();
    EXPECT_FALSE(status->isVisible());
    EXPECT_EQ(status->lblStatus->text(), QStringLiteral("İlerleme durumu"));
    EXPECT_EQ(status->ProgressBar1->value(), 0);
    ASSERT_EQ(boxes.shown.size(), 1);

    // A first chunk announcing nothing: the window stays up with a size of 0 KB (written as the
    // user's regional settings write numbers: "0,00" in Turkish).
    session.Chunk(nullptr, 0, 0, CHANNEL_FLAG_FIRST | CHANNEL_FLAG_LAST);
    QApplication::processEvents();
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->lblStatus->text(), TfStatus::StreamCaption(0));
    EXPECT_EQ(boxes.shown.last().second,
              QStringLiteral("Sunucu boyutu 0 olan bir belge bildirdi; alınacak veri yok."));

    session.End();
    EXPECT_EQ(session.Status(), nullptr);
}

namespace {

// Runs `check` on the message box once it shows, then presses its first button.
void whenBoxShows(std::function<void(QMessageBox&)> check) {
    QTimer::singleShot(0, [check] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        check(*box);
        box->buttons().constFirst()->click();
    });
}

} // namespace

// Qt's own texts follow the catalogue's language: Turkish for 0, English for 1, and English
// for a language Qt has no translation of (Greek).
TEST(MessageBoxes, ConfirmationButtonsSpeakTheCataloguesLanguage) {
    struct Case {
        std::uint8_t language;
        const char* yes;
        const char* no;
    };
    for (const Case& c : {Case{0, "&Evet", "&Hayır"}, Case{1, "&Yes", "&No"},
                          Case{5, "&Yes", "&No"}, Case{0, "&Evet", "&Hayır"}}) {
        LoadQtTranslations(c.language);
        whenBoxShows([&](QMessageBox& box) {
            EXPECT_EQ(box.windowTitle(), QStringLiteral("Tarvena"));
            EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QString::fromUtf8(c.yes));
            EXPECT_EQ(box.button(QMessageBox::No)->text(), QString::fromUtf8(c.no));
        });
        ConfirmBox(QStringLiteral("Emin misiniz?"));
    }
    LoadQtTranslations(0);
    whenBoxShows([](QMessageBox& box) {
        EXPECT_EQ(box.buttons().size(), 1);
        EXPECT_EQ(box.buttons().constFirst()->text(), QStringLiteral("Tamam"));
    });
    ErrorBox(QStringLiteral("Hata"));
    LoadQtTranslations(1);
}

// A message shown during a transfer, from the session's thread as the host calls the plug-in:
// the box is above the progress window (which stays on top of other windows), is owned by it,
// and has the keyboard focus. The progress window is centred on the screen by its frame.
TEST(MessageBoxes, ABoxDuringATransferIsAboveTheProgressWindowWithTheFocus) {
    krvtest::TestSession transfer;
    ASSERT_TRUE(transfer.Ok());
    TfStatus* status = transfer.Status();

    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || seen)
            return;
        seen = true;
        EXPECT_TRUE(status->isVisible());
        EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(box->windowHandle()->transientParent(), status->windowHandle());
        EXPECT_EQ(QApplication::activeWindow(), box);
        EXPECT_FALSE(status->isActiveWindow());
        EXPECT_EQ(box->text(),
                  QStringLiteral("Sunucu boyutu 0 olan bir belge bildirdi; alınacak veri yok."));
        // A plain message with one OK button, not an error icon.
        EXPECT_EQ(box->icon(), QMessageBox::Information);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        box->button(QMessageBox::Ok)->click();
    });
    poll.start(10);
    transfer.ChunkFromHostThread(nullptr, 0, 0, CHANNEL_FLAG_FIRST | CHANNEL_FLAG_LAST);
    EXPECT_TRUE(seen);

    const QRect screen = QApplication::primaryScreen()->geometry();
    const QRect frame = status->frameGeometry();
    EXPECT_LE(std::abs(frame.center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(frame.center().y() - screen.center().y()), 1)
        << "frame " << frame.y() << "+" << frame.height() << " on " << screen.height();

    transfer.End();
    EXPECT_EQ(transfer.Status(), nullptr);
}

// A long prepared report is read on the session's thread while the progress window says so: the
// GUI thread goes on meanwhile (its timer fires with the text shown), and the preview opens on
// its first page once the report is read.
TEST(ProgressWindow, SaysAReportIsBeingReadWhileTheGuiGoesOn) {
    QByteArray pages;
    for (int page = 0; page < 40000; ++page) {
        const QByteArray n = QByteArray::number(page);
        pages += "<page" + n + "><b n=\"b5\" t=\"70\"><m n=\"m6\" u=\"Yolcu " + n +
                 "\"/><m n=\"m7\" u=\"PNR" + n + "\"/></b></page" + n + ">";
    }
    QByteArray report = ReportFixture("ticket.fp3");
    const qsizetype from = report.indexOf("<previewpages>") + 14;
    report.replace(from, report.indexOf("</previewpages>") - from, pages);
    const QByteArray message = krvmessage::Envelope(krvmessage::Content(7, 1, 0, 0, report));

    Boxes boxes; // no report printer is set: the missing-printer message, then the preview
    krvtest::TestSession session;
    ASSERT_TRUE(session.Ok());
    TfStatus* status = session.Status();
    bool readingShown = false;
    int previewPages = -1;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (status->isVisible() &&
            status->lblStatus->text() == QStringLiteral("Rapor hazırlanıyor"))
            readingShown = true;
        if (auto* preview =
                qobject_cast<krv::report::ReportPreview*>(QApplication::activeModalWidget())) {
            previewPages = preview->pageCount();
            EXPECT_EQ(preview->currentPage(), 0);
            EXPECT_FALSE(status->isVisible());
            preview->close();
        }
    });
    poll.start(5);
    session.ChunkFromHostThread(message.constData(), message.size(), message.size(),
                                CHANNEL_FLAG_FIRST | CHANNEL_FLAG_LAST);
    EXPECT_TRUE(readingShown);
    EXPECT_EQ(previewPages, 40000);
    session.End();
}

// What the plug-in tells of a document, from reassembly and from content dispatch alike, is a
// plain information box.
TEST(MessageBoxes, ThePluginsMessagesAreInformationBoxes) {
    Boxes boxes;
    krvtest::TestSession session;
    ASSERT_TRUE(session.Ok());
    const QByteArray unknown = krvmessage::Envelope(krvmessage::Content(12, 1, 0, 0, "x"));
    const QByteArray tail(10, 'x');
    session.ChunkFromHostThread(unknown.constData(), unknown.size(), unknown.size(),
                                CHANNEL_FLAG_FIRST | CHANNEL_FLAG_LAST);
    session.ChunkFromHostThread(tail.constData(), tail.size(), 100, CHANNEL_FLAG_LAST);
    session.End();
    ASSERT_EQ(boxes.shown.size(), 2);
    EXPECT_EQ(boxes.shown[0],
              std::make_pair(TMessageBoxKind::Info,
                             QStringLiteral("Sunucudan veri alınması esnasında bir hata oluştu.\r"
                                            "Bilinmeyen içerik: 12")));
    EXPECT_EQ(boxes.shown[1].first, TMessageBoxKind::Info);
}

// Every window of the plug-in, in Turkish and with a language file of long texts: no label or
// button is narrower than its text. The receipt-cancel dialog keeps its designed size where
// its texts fit it.
class PluginWindowTexts : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        Catalogue() = DefaultCatalogue();
        CurrentLanguage = 0;
        if (!GetParam())
            return;
        ASSERT_TRUE(folder.isValid());
        QFile file(folder.filePath(QStringLiteral("long.lang.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(krvtest::LongTextsLanguageFile(DefaultCatalogue(), 1));
        file.close();
        CurrentLanguage = 1;
        LoadLangFile(file.fileName());
    }
    void TearDown() override {
        Catalogue() = DefaultCatalogue();
        CurrentLanguage = 0;
    }

    // The texts of the shown window that are cut off.
    static QStringList cutOff(QWidget& window) {
        window.show();
        QApplication::processEvents();
        const QStringList cut = krvtest::TextsCutOff(window);
        window.close();
        return cut;
    }

    QTemporaryDir folder;
};

TEST_P(PluginWindowTexts, NoTextIsCutOff) {
    TfStatus status;
    status.lblStatus->setText(TfStatus::StreamCaption(1264128));
    EXPECT_EQ(cutOff(status), QStringList());

    TOKCDaisyFX1200CF receipt;
    EXPECT_EQ(cutOff(receipt), QStringList());
    // As designed, wider only where its texts or its caption need it: the caption shows whole.
    EXPECT_EQ(receipt.height(), 120);
    EXPECT_GE(receipt.width(), 327);
    QFont title = receipt.font();
    title.setBold(true);
    EXPECT_GT(receipt.width(), QFontMetrics(title).horizontalAdvance(receipt.windowTitle()));
    EXPECT_TRUE(receipt.rect().contains(receipt.eFiscalSerial->geometry()));
    EXPECT_GE(receipt.eFiscalSerial->width(), 120);

    TPDFPreviewF pdf;
    EXPECT_EQ(cutOff(pdf), QStringList());

    krv::report::ReportEngine engine;
    engine.LoadPreparedReport(ReportFixture("ticket.fp3"));
    engine.previewTexts() = ReportPreviewTexts();
    krv::report::ReportPreview preview(engine);
    preview.resize(1000, 760);
    EXPECT_EQ(cutOff(preview), QStringList());
}

// The plug-in's windows draw the Turkish letters whole in their faces and rows; the rows are
// kept in the artefacts (letters-WINDOW.png) to be looked at.
TEST_P(PluginWindowTexts, TurkishLettersAreWhole) {
    if (GetParam())
        GTEST_SKIP() << "the faces are the same in every language";
    TfStatus status;
    status.lblStatus->setText(TfStatus::StreamCaption(1264128));
    TOKCDaisyFX1200CF receipt;
    TPDFPreviewF pdf;
    QDir().mkpath(QStringLiteral(KRV_ARTIFACTS_DIR));
    for (QWidget* window : std::initializer_list<QWidget*>{&status, &receipt, &pdf}) {
        window->show();
        QApplication::processEvents();
        EXPECT_EQ(krvtest::LettersCut(krvtest::TextRows(*window),
                                      QStringLiteral(KRV_ARTIFACTS_DIR "/letters-%1.png")
                                          .arg(window->metaObject()->className())),
                  QStringList());
        window->close();
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, PluginWindowTexts, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "LongTexts" : "Turkish"; });

// Documents that fail one after another for one cause share one box that stays open without
// holding the session and counts them; another cause, or the box closed, opens a box of its own.
TEST(FailureBox, CountsTheDocumentsOfOneCauseWhileItIsOpen) {
    const auto openBoxes = [] {
        QList<QMessageBox*> boxes;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                boxes << box;
        return boxes;
    };
    const auto failed = [](const QString& document) {
        return QStringLiteral("Sunucudan veri alınması esnasında bir hata oluştu.\r\"%1\" dokümanı "
                              "yazıdırılırken hata oluştu.")
            .arg(document);
    };
    ShowDocumentFailure(failed(QStringLiteral("Bilet 1")), QStringLiteral("Bilet 1"));
    ASSERT_EQ(openBoxes().size(), 1);
    QMessageBox* box = openBoxes().first();
    EXPECT_FALSE(box->isModal());
    EXPECT_EQ(box->text(), failed(QStringLiteral("Bilet 1")));
    for (int i = 2; i <= 3; ++i)
        ShowDocumentFailure(failed(QStringLiteral("Bilet %1").arg(i)),
                            QStringLiteral("Bilet %1").arg(i));
    EXPECT_EQ(openBoxes(), QList<QMessageBox*>{box});
    EXPECT_EQ(box->text(), failed(QStringLiteral("Bilet 1")) +
                               QStringLiteral("\r\rAynı nedenle alınamayan belge sayısı: 3"));

    // Another cause has a box of its own, and the first one's burst is over.
    ShowDocumentFailure(QStringLiteral("\"Yok\" yazıcısına erişilemediğinden nokta vuruşlu "
                                       "yazdırma işlemine devam edilemiyor."),
                        QStringLiteral("Bilet 4"));
    EXPECT_EQ(openBoxes().size(), 2);
    for (QMessageBox* open : openBoxes())
        open->button(QMessageBox::Ok)->click();
    QApplication::processEvents();
    EXPECT_TRUE(openBoxes().isEmpty());
    // Once closed, the next document of the first cause opens a new box.
    ShowDocumentFailure(failed(QStringLiteral("Bilet 5")), QStringLiteral("Bilet 5"));
    ASSERT_EQ(openBoxes().size(), 1);
    EXPECT_EQ(openBoxes().first()->text(), failed(QStringLiteral("Bilet 5")));
    openBoxes().first()->button(QMessageBox::Ok)->click();
}
