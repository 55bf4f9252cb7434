/*
 * Shows a remote desktop in a widget and passes keyboard, mouse and wheel input to it, while a
 * session object runs the connection. Connect copies the properties into a configuration and
 * starts the session, whose signals come back through queued connections to repaint, change the
 * pointer or report the end. The connection state and the picture are read from the session
 * whenever they are needed. Keys held down are tracked in keyboard_ and released when focus,
 * visibility or the connection goes.
 */
#include "platform/rdp/rdpcontrol.h"

#include "platform/rdp/certstore.h"
#include "platform/rdp/keyboardlayout.h"
#include "platform/rdp/rdpsession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QWheelEvent>
#include <QtMath>

#include <algorithm>

#include <freerdp/input.h>

namespace krv {

RdpControl::RdpControl(QWidget* parent)
    : QWidget(parent), settings_([this] { return Connected() == kStateDisconnected; }) {
    session_ = new RdpSession(); // raises when the engine is unavailable
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt sends move events only while a button is held, and the remote pointer
    // would not follow.
    setMouseTracking(true);
    // Qt no longer clears the background, so paintEvent has to fill every pixel of the area it is
    // given.
    setAttribute(Qt::WA_OpaquePaintEvent);
    certificateStore_ = CertificateStore::DefaultFile();
}

// The session is handed to Retire, not deleted here; WaitForEndedSessions waits for retired
// sessions.
RdpControl::~RdpControl() {
    RdpSession::Retire(session_);
}

// Connecting and reconnecting count as connected here. Setters call this before they assign, so a
// throw leaves the old value in place.
void RdpControl::writeCheck(const char* name) const {
    if (Connected() != kStateDisconnected)
        throw RdpError(QString::fromLatin1(name) +
                       QStringLiteral(": cannot be changed while connected"));
}

void RdpControl::setServer(const QString& v) {
    writeCheck("Server");
    server_ = v;
}
void RdpControl::setUserName(const QString& v) {
    writeCheck("UserName");
    userName_ = v;
}
void RdpControl::setDomain(const QString& v) {
    writeCheck("Domain");
    domain_ = v;
}
// No writeCheck: only painting uses the two notice texts, so they may change during a session and
// the repaint shows them at once.
void RdpControl::setConnectingText(const QString& v) {
    connectingText_ = v;
    update();
}
void RdpControl::setReconnectingText(const QString& v) {
    reconnectingText_ = v;
    update();
}
void RdpControl::setKeyboardLayout(std::uint32_t v) {
    writeCheck("KeyboardLayout");
    keyboardLayout_ = v;
}
// A tab smaller or larger than a desktop can be gets the nearest size a server accepts, rather
// than a failed connection.
void RdpControl::setDesktopWidth(int v) {
    writeCheck("DesktopWidth");
    // 100 becomes 200 and 10000 becomes 8192. The stored value also bounds the mouse coordinates
    // in mouseInputAt.
    desktopWidth_ = std::clamp(v, 200, 8192);
}
void RdpControl::setDesktopHeight(int v) {
    writeCheck("DesktopHeight");
    desktopHeight_ = std::clamp(v, 200, 8192);
}

// The cast relies on the session numbering its states like RdpConnectionState.
RdpConnectionState RdpControl::Connected() const {
    return session_ ? static_cast<RdpConnectionState>(session_->CurrentState())
                    : kStateDisconnected;
}

bool RdpControl::Connect() {
    if (Connected() != kStateDisconnected || server_.isEmpty())
        return false;
    // The state alone does not show that a session has finished. A session that was never started
    // must count as ended too, or the first Connect would be refused.
    if (!session_->HasEnded() || session_->CurrentState() != RdpSession::Disconnected)
        return false;
    // A session object serves one connection: the first Connect takes the one made with the
    // control, each later one a fresh one.
    refusedCertificate_.clear();
    if (session_->HasStarted()) {
        // Created before the old one is retired: if the constructor throws, session_ still points
        // to a valid session.
        RdpSession* fresh = new RdpSession();
        RdpSession::Retire(session_);
        session_ = fresh;
    }
    // Queued, so the handlers run from the event loop of the control's thread, whichever thread
    // emits. Naming this as the receiver drops the connection when the control is destroyed.
    connect(
        session_, &RdpSession::SessionConnected, this,
        [this] {
            if (settings_.Values().GrabFocusOnConnect)
                setFocus(Qt::OtherFocusReason);
            update();
            emit OnConnected();
        },
        Qt::QueuedConnection);
    connect(session_, &RdpSession::Ended, this, &RdpControl::sessionEnded, Qt::QueuedConnection);
    // The session speaks in the desktop's pixels, which are the control's device pixels.
    connect(
        session_, &RdpSession::PictureChanged, this,
        [this](const QRect& changed) {
            // The division can give fractions, so the area is rounded outwards: at ratio 1.5, a
            // change at x 100 with width 51 spans 66.67 to 100.67 and repaints 66 to 101.
            const qreal ratio = devicePixelRatioF();
            update(QRectF(changed.x() / ratio, changed.y() / ratio, changed.width() / ratio,
                          changed.height() / ratio)
                       .toAlignedRect());
        },
        Qt::QueuedConnection);
    connect(
        session_, &RdpSession::PointerShape, this,
        [this](const QImage& shape, const QPoint& hotspot) {
            const qreal ratio = devicePixelRatioF();
            QPixmap pointer = QPixmap::fromImage(shape);
            // Keeps one pointer pixel on one screen pixel. The hotspot is then given in logical
            // units: at ratio 2, a hotspot of 10 becomes 5.
            pointer.setDevicePixelRatio(ratio);
            setCursor(QCursor(pointer, qRound(hotspot.x() / ratio), qRound(hotspot.y() / ratio)));
        },
        Qt::QueuedConnection);
    connect(
        session_, &RdpSession::PointerHidden, this, [this] { setCursor(Qt::BlankCursor); },
        Qt::QueuedConnection);
    connect(
        session_, &RdpSession::PointerDefault, this, [this] { setCursor(Qt::ArrowCursor); },
        Qt::QueuedConnection);
    // The picture stays, with the reconnecting text over it; keys held go up, as the server
    // forgets them with the connection.
    connect(
        session_, &RdpSession::ReconnectStarted, this,
        [this] {
            // The returned releases are not sent; the call only makes keyboard_ forget the held
            // keys.
            keyboard_.ReleaseAll();
            setCursor(Qt::ArrowCursor);
            update();
        },
        Qt::QueuedConnection);
    connect(session_, &RdpSession::ReconnectFinished, this, qOverload<>(&QWidget::update),
            Qt::QueuedConnection);

    RdpSessionConfig config;
    config.host = server_;
    config.user = userName_;
    config.domain = domain_;
    config.width = desktopWidth_;
    config.height = desktopHeight_;
    config.values = settings_.Values();
    config.certificateStore = certificateStore_;
    config.configPath = QFileInfo(certificateStore_).absolutePath();
    // Read at each connection: the user may have switched layouts since the last one.
    config.keyboardLayout = keyboardLayout_ ? keyboardLayout_ : DesktopKeyboardLayout();
    // Starts only after all connections are made, because a signal emitted before its connection
    // exists is lost.
    session_->Start(config);
    update();
    return true;
}

void RdpControl::Disconnect() {
    if (session_)
        session_->Stop();
}

void RdpControl::sessionEnded(bool fatal, int code, bool logonRefused,
                              const QByteArray& certificate) {
    keyboard_.ReleaseAll();
    unsetCursor();
    update();
    // Stored before any signal goes out, so that a handler can read it. The signals come last
    // because a handler may call Connect, which clears it again.
    refusedCertificate_ = certificate;
    // Comes first because a refused logon is not fatal and would otherwise be reported as an
    // ordinary disconnect. Exactly one of the three signals is emitted.
    if (logonRefused)
        emit OnLogonRefused();
    else if (fatal)
        emit OnFatalError(code);
    else
        emit OnDisconnected(code);
}

QImage RdpControl::Picture() const {
    return session_ ? session_->Picture() : QImage();
}

// Has to run before FreeRDP's logger first reads the variable. A level already set in the
// environment is kept.
void QuietFreeRDPLog() {
    if (!qEnvironmentVariableIsSet("WLOG_LEVEL"))
        qputenv("WLOG_LEVEL", "FATAL");
}

bool RdpControl::WaitForEndedSessions(int timeoutMs) {
    return RdpSession::WaitForRetired(timeoutMs);
}

void RdpControl::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const RdpConnectionState state = Connected();
    const bool reconnecting = state == kStateConnecting && session_->IsReconnecting();
    if (state == kStateConnected || reconnecting) {
        // Only the part to paint, straight from the session's picture: the desktop is as large
        // as the control in device pixels, so one of its pixels is one of the screen's.
        const qreal ratio = devicePixelRatioF();
        const QRect area = event->rect();
        const QSize pictureSize = session_->PictureSize();
        const QRectF shown(0, 0, pictureSize.width() / ratio, pictureSize.height() / ratio);
        const QRectF target = QRectF(area) & shown;
        if (!target.isEmpty()) {
            // Rounded outwards to whole desktop pixels. At ratio 1.5, a target from 10 to 21 maps
            // to 15 to 31.5, so pixels 15 to 31 are taken; the -1 is there because QRect includes
            // its bottom right corner. The drawing target is computed back from this source, which
            // keeps the scale at one to one.
            const QRect source(
                QPoint(qFloor(target.left() * ratio), qFloor(target.top() * ratio)),
                QPoint(qCeil(target.right() * ratio) - 1, qCeil(target.bottom() * ratio) - 1));
            session_->DrawPicture(painter,
                                  QRectF(source.x() / ratio, source.y() / ratio,
                                         source.width() / ratio, source.height() / ratio),
                                  source);
        }
        // The picture may be smaller than the control, and nothing else would paint the strips
        // beside it.
        const QRegion outside = QRegion(area) - QRegion(shown.toAlignedRect());
        for (const QRect& part : outside)
            painter.fillRect(part, Qt::black);
        if (reconnecting && !reconnectingText_.isEmpty())
            drawNotice(painter, reconnectingText_);
        return;
    }
    painter.fillRect(rect(), palette().window());
    // 2 is kStateConnecting. A reconnecting session has returned above, so this text belongs to
    // first attempts.
    if (state == 2 && !connectingText_.isEmpty())
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, connectingText_);
}

// A text in a dark band across the middle of the picture, readable on any desktop.
void RdpControl::drawNotice(QPainter& painter, const QString& text) {
    constexpr int kMargin = 16;
    // Leaves 32 on each side, twice the band's padding: in a control 400 wide, text wraps at 336
    // and its band is at most 368. Measuring and drawing must use the same room and flags, or the
    // text would not match the band.
    const QRect room = rect().adjusted(2 * kMargin, 0, -2 * kMargin, 0);
    const QRect needed =
        painter.fontMetrics().boundingRect(room, Qt::AlignCenter | Qt::TextWordWrap, text);
    const QRect band = needed.adjusted(-kMargin, -kMargin, kMargin, kMargin) & rect();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 180));
    painter.drawRoundedRect(band, 6, 6);
    painter.setPen(Qt::white);
    painter.drawText(room, Qt::AlignCenter | Qt::TextWordWrap, text);
}

// Input goes only to a session that is up, through a control the user can see.
bool RdpControl::takesInput() const {
    return Connected() == kStateConnected && isVisible();
}

void RdpControl::sendAll(const std::vector<RdpInput>& inputs) {
    for (const RdpInput& input : inputs)
        session_->Send(input);
}

void RdpControl::keyPressEvent(QKeyEvent* event) {
    if (takesInput())
        sendAll(keyboard_.KeyEvent(*event, true));
}
void RdpControl::keyReleaseEvent(QKeyEvent* event) {
    if (takesInput())
        sendAll(keyboard_.KeyEvent(*event, false));
}

void RdpControl::focusOutEvent(QFocusEvent* event) {
    // Not guarded by takesInput: in hideEvent the widget already counts as invisible, and the
    // guard would leave keys held down on the server. With no keys held there is nothing to send.
    sendAll(keyboard_.ReleaseAll());
    QWidget::focusOutEvent(event);
}
void RdpControl::hideEvent(QHideEvent* event) {
    sendAll(keyboard_.ReleaseAll());
    QWidget::hideEvent(event);
}

// Tab belongs to the remote desktop, not to the window's focus chain.
bool RdpControl::focusNextPrevChild(bool) {
    // Returning false makes Qt deliver Tab and Shift+Tab as ordinary key events.
    return false;
}

// A mouse event at a point of the widget, kept within the remote desktop.
RdpInput RdpControl::mouseInputAt(const QPointF& position) const {
    const QPoint at = (position * devicePixelRatioF()).toPoint();
    RdpInput input;
    input.kind = RdpInput::Kind::Mouse;
    // Clamped before the cast, since a drag can leave the widget and a negative value would wrap
    // to a large one. With a width of 1920, -5 becomes 0 and 2000 becomes 1919.
    input.x = static_cast<std::uint16_t>(std::clamp(at.x(), 0, desktopWidth_ - 1));
    input.y = static_cast<std::uint16_t>(std::clamp(at.y(), 0, desktopHeight_ - 1));
    return input;
}

void RdpControl::sendButton(QMouseEvent* event, bool down) {
    if (!takesInput())
        return;
    // Nothing is sent when MouseButtonInput yields no input for the button.
    if (const auto input = MouseButtonInput(mouseInputAt(event->position()), event->button(), down))
        session_->Send(*input);
}

void RdpControl::mousePressEvent(QMouseEvent* event) {
    // Focus is taken even when no session is up to receive the click.
    setFocus(Qt::MouseFocusReason);
    sendButton(event, true);
}
void RdpControl::mouseReleaseEvent(QMouseEvent* event) {
    sendButton(event, false);
}
void RdpControl::mouseMoveEvent(QMouseEvent* event) {
    if (!takesInput())
        return;
    RdpInput input = mouseInputAt(event->position());
    input.flags = PTR_FLAGS_MOVE;
    session_->Send(input);
}

void RdpControl::wheelEvent(QWheelEvent* event) {
    if (takesInput())
        sendAll(wheel_.Turn(mouseInputAt(event->position()), event->angleDelta()));
}

} // namespace krv
