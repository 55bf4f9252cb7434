// The plug-in's windows as a user meets them: the receipt-cancel dialog and the progress window
// of a session.
#include "krvmessage.h"
#include "ulib.h"
#include "ulibplugin.h"
#include "uokcdaisyfx1200c.h"
#include "ustatus.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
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

namespace {

int gInitHandle;
PCHANNEL_INIT_EVENT_FN gInit;
PCHANNEL_OPEN_EVENT_FN gOpen;

UINT VCAPITYPE hostInit(LPVOID* handle, PCHANNEL_DEF defs, INT, ULONG,
                        PCHANNEL_INIT_EVENT_FN proc) {
    *handle = &gInitHandle;
    defs[0].options |= CHANNEL_OPTION_INITIALIZED;
    gInit = proc;
    return CHANNEL_RC_OK;
}
UINT VCAPITYPE hostOpen(LPVOID, LPDWORD handle, PCHAR, PCHANNEL_OPEN_EVENT_FN proc) {
    *handle = 5;
    gOpen = proc;
    return CHANNEL_RC_OK;
}

TfStatus* statusWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* s = qobject_cast<TfStatus*>(w))
            return s;
    return nullptr;
}

} // namespace

TEST(ProgressWindow, FollowsTheTransfer) {
    Boxes boxes;
    CHANNEL_ENTRY_POINTS points{};
    points.cbSize = sizeof(points);
    points.pVirtualChannelInit = hostInit;
    points.pVirtualChannelOpen = hostOpen;
    ASSERT_TRUE(VirtualChannelEntry(&points));
    gInit(&gInitHandle, CHANNEL_EVENT_CONNECTED, nullptr, 0);
    TfStatus* status = statusWindow();
    ASSERT_NE(status, nullptr);
    EXPECT_FALSE(status->isVisible());
    EXPECT_EQ(status->windowTitle(), QStringLiteral("Veri aktarımı"));
    EXPECT_EQ(status->size(), QSize(362, 66));

    // A transfer of 100 000 000 bytes: the bar follows without wrapping.
    const UINT32 total = 100000000;
    QByteArray chunk(1 << 20, 'x');
    gOpen(5, CHANNEL_EVENT_DATA_RECEIVED, chunk.data(), chunk.size(), total, CHANNEL_FLAG_FIRST);
    QApplication::processEvents();
    EXPECT_TRUE(status->isVisible());
    EXPECT_TRUE(status->lblStatus->text().startsWith(QStringLiteral("İlerleme durumu (")));
    EXPECT_EQ(status->ProgressBar1->value(), 1);
    UINT32 sent = chunk.size();
    while (sent + chunk.size() < total - 10) {
        gOpen(5, CHANNEL_EVENT_DATA_RECEIVED, chunk.data(), chunk.size(), total, 0);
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
    gOpen(5, CHANNEL_EVENT_DATA_RECEIVED, rest.data(), rest.size(), total, CHANNEL_FLAG_LAST);
    QApplication::processEvents();
    EXPECT_FALSE(status->isVisible());
    EXPECT_EQ(status->lblStatus->text(), QStringLiteral("İlerleme durumu"));
    EXPECT_EQ(status->ProgressBar1->value(), 0);
    ASSERT_EQ(boxes.shown.size(), 1);

    // A first chunk announcing nothing: the window stays up with a size of 0 KB (written as the
    // user's regional settings write numbers: "0,00" in Turkish).
    gOpen(5, CHANNEL_EVENT_DATA_RECEIVED, nullptr, 0, 0, CHANNEL_FLAG_FIRST | CHANNEL_FLAG_LAST);
    QApplication::processEvents();
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->lblStatus->text(), TfStatus::StreamCaption(0));
    EXPECT_EQ(boxes.shown.last().second,
              QStringLiteral("Sunucu boyutu 0 olan bir belge bildirdi; alınacak veri yok."));

    gInit(&gInitHandle, CHANNEL_EVENT_TERMINATED, nullptr, 0);
    EXPECT_EQ(statusWindow(), nullptr);
}
