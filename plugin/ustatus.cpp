/*
 * Shows a transfer's progress in a small window and lets the session's thread drive it.
 * TSessionProgress wraps window calls in closures that plugin_gui::Post queues, and TfStatus
 * carries them out on its label and bar. A transfer runs StartStream, SetProgress, perhaps
 * ContinueStream, then EndStream. The bar has two modes, a percentage (range 0 to 100) and busy
 * (range 0 to 0), so whatever begins or ends a transfer sets the range again.
 */
#include "plugin/ustatus.h"

#include "plugin/uguithread.h"
#include "plugin/umessages.h"
#include "shared/ufonts.h"
#include "texts/uorvekinilang.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QWindow>

TfStatus::TfStatus(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("fStatus"));
    // Closing the program's last other window may quit it even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    // The keyboard stays with the window the user is typing in when a transfer begins.
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    setFixedSize(362, 66);
    setFont(WindowFont(11));
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->move(16, 13);
    lblStatus->resize(329, 16);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(16, 32, 329, 17);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    // Comes last because it writes to lblStatus, which must exist by then.
    FormCreate();
}

void TfStatus::FormCreate() {
    setWindowTitle(GetLangText(QStringLiteral("RDPPlugin_fStatus_Caption")));
    lblStatus->setText(GetLangText(QStringLiteral("RDPPlugin_fStatus_String_Process")));
}

void TfStatus::Centre() {
    const QScreen* screen = QApplication::primaryScreen();
    if (!screen)
        return;
    // The whole window is centred, its caption and frame included; move() places the frame.
    // Until the window system has framed this window, another framed window of the program
    // tells how large a frame is.
    QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    // The first visible framed window with non-zero margins decides: once `frame` is set, isNull()
    // fails for the rest.
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        if (frame.isNull() && w != this && w->isVisible() && w->windowHandle() &&
            !(w->windowFlags() & Qt::FramelessWindowHint))
            frame = w->windowHandle()->frameMargins();
    }
    // Kept for showEvent, which centres again only if the real frame turns out different.
    centredFrame_ = frame;
    const QSize outer = size().grownBy(frame);
    // With margins of 1 at the sides and bottom and 30 on top, 362x66 grows to 364x97. On a
    // 1920x1080 screen at the origin the centre is (959, 539), so the frame goes to (778, 491).
    move(screen->geometry().center() - QPoint((outer.width() - 1) / 2, (outer.height() - 1) / 2));
}

QString TfStatus::StreamCaption(std::uint32_t lwLength, const QLocale& regional) {
    return GetLangText(QStringLiteral("RDPPlugin_fStatus_String_Process")) +
           QStringLiteral(" (%1)").arg(DocumentSizeText(lwLength, regional));
}

void TfStatus::StartStream(std::uint32_t lwLength) {
    lblStatus->setText(StreamCaption(lwLength));
    // A preceding ContinueStream or ShowWork may have left the bar busy; the range must be back
    // before a percentage means anything.
    ProgressBar1->setRange(0, 100);
    SetProgress(0);
    Centre();
    show();
}

void TfStatus::SetProgress(int i) {
    ProgressBar1->setValue(i);
}

// Does not show the window itself, so it counts on StartStream having done that.
void TfStatus::ContinueStream(std::uint32_t received) {
    lblStatus->setText(StreamCaption(received));
    ProgressBar1->setRange(0, 0);
}

void TfStatus::EndStream() {
    lblStatus->setText(GetLangText(QStringLiteral("RDPPlugin_fStatus_String_Process")));
    ProgressBar1->setRange(0, 100);
    SetProgress(0);
    hide();
}

void TfStatus::ShowWork(const QString& text) {
    lblStatus->setText(text);
    ProgressBar1->setRange(0, 0);
    // A window already up keeps its place, so a new text does not pull it back from where the user
    // moved it.
    if (!isVisible()) {
        Centre();
        show();
    }
}

void TfStatus::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    raise();
    // A message box opened before this window came up stays above it, owned by it as one
    // opened after it is, with the keyboard.
    if (QWidget* box = QApplication::activeModalWidget();
        box && (box->windowFlags() & Qt::WindowStaysOnTopHint)) {
        // Only a box without an owner is adopted; one that already has a transient parent keeps
        // it.
        if (box->windowHandle() && windowHandle() && !box->windowHandle()->transientParent())
            box->windowHandle()->setTransientParent(windowHandle());
        box->raise();
        box->activateWindow();
    }
    // The frame is known once the window system has framed the window: centred again then.
    QTimer::singleShot(0, this, [this] {
        // Runs on a later pass of the event loop; with `this` as context, the call is dropped if
        // the window is destroyed first.
        if (windowHandle() && windowHandle()->frameMargins() != centredFrame_)
            Centre();
    });
}

void TfStatus::closeEvent(QCloseEvent* event) {
    event->ignore();
}

void TSessionProgress::post(std::function<void(TfStatus&)> work) {
    if (!status_)
        return;
    // The closure holds its own QPointer, so it does not need this object to live on. The pointer
    // is tested again when the closure runs, since the window may have been destroyed while it was
    // queued.
    plugin_gui::Post([status = status_, work = std::move(work)] {
        if (status)
            work(*status);
    });
}

void TSessionProgress::StartStream(std::uint32_t total) {
    post([total](TfStatus& s) { s.StartStream(total); });
}

void TSessionProgress::SetProgress(int percent) {
    post([percent](TfStatus& s) { s.SetProgress(percent); });
}

void TSessionProgress::EndStream() {
    post([](TfStatus& s) { s.EndStream(); });
}

// Does not go through post(), so the message does not depend on the window still existing.
void TSessionProgress::ShowMessage(const QString& text) {
    ShowPluginMessage(text);
}

void TSessionProgress::ContinueStream(std::uint32_t received) {
    post([received](TfStatus& s) { s.ContinueStream(received); });
}

void TSessionProgress::AwaitContinuation(std::chrono::milliseconds stall,
                                         std::function<bool()> claim, const QString& cutOff) {
    // The watch goes with the window: a session that ended takes it along.
    post([stall, claim = std::move(claim), cutOff](TfStatus& s) {
        // Started inside the posted closure, so the timer belongs to the GUI thread, and `claim`
        // is called there too, once `stall` has passed. If it returns false, the window is left as
        // it is.
        QTimer::singleShot(stall, &s, [status = &s, claim, cutOff] {
            if (!claim())
                return;
            // The progress window is hidden first, so it does not stand beside the message.
            status->EndStream();
            ShowPluginMessage(cutOff);
        });
    });
}
