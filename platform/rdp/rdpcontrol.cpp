#include "rdpcontrol.h"

#include "certstore.h"
#include "rdpsession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

#include <freerdp/input.h>

namespace krv {

namespace {

struct KeyCode {
    int key;
    std::uint16_t scancode;
    bool extended;
};

// Keys sent by position (set-1 scancodes); text keys go as Unicode unless a modifier makes
// them a shortcut.
constexpr KeyCode kKeys[] = {
    {Qt::Key_Escape, 0x01, false},  {Qt::Key_Backspace, 0x0E, false},
    {Qt::Key_Tab, 0x0F, false},     {Qt::Key_Backtab, 0x0F, false},
    {Qt::Key_Return, 0x1C, false},  {Qt::Key_Enter, 0x1C, true},
    {Qt::Key_Control, 0x1D, false}, {Qt::Key_Shift, 0x2A, false},
    {Qt::Key_Alt, 0x38, false},     {Qt::Key_AltGr, 0x38, true},
    {Qt::Key_Space, 0x39, false},   {Qt::Key_CapsLock, 0x3A, false},
    {Qt::Key_F1, 0x3B, false},      {Qt::Key_F2, 0x3C, false},
    {Qt::Key_F3, 0x3D, false},      {Qt::Key_F4, 0x3E, false},
    {Qt::Key_F5, 0x3F, false},      {Qt::Key_F6, 0x40, false},
    {Qt::Key_F7, 0x41, false},      {Qt::Key_F8, 0x42, false},
    {Qt::Key_F9, 0x43, false},      {Qt::Key_F10, 0x44, false},
    {Qt::Key_F11, 0x57, false},     {Qt::Key_F12, 0x58, false},
    {Qt::Key_Home, 0x47, true},     {Qt::Key_Up, 0x48, true},
    {Qt::Key_PageUp, 0x49, true},   {Qt::Key_Left, 0x4B, true},
    {Qt::Key_Right, 0x4D, true},    {Qt::Key_End, 0x4F, true},
    {Qt::Key_Down, 0x50, true},     {Qt::Key_PageDown, 0x51, true},
    {Qt::Key_Insert, 0x52, true},   {Qt::Key_Delete, 0x53, true},
    {Qt::Key_Meta, 0x5B, true},     {Qt::Key_Menu, 0x5D, true},
};

constexpr std::uint16_t kLetterScancodes[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
constexpr std::uint16_t kDigitScancodes[10] = {0x0B, 0x02, 0x03, 0x04, 0x05,
                                               0x06, 0x07, 0x08, 0x09, 0x0A};

bool scancodeFor(int key, bool shortcut, std::uint16_t& code, bool& extended) {
    for (const KeyCode& entry : kKeys) {
        if (entry.key == key) {
            code = entry.scancode;
            extended = entry.extended;
            return true;
        }
    }
    extended = false;
    if (shortcut && key >= Qt::Key_A && key <= Qt::Key_Z) {
        code = kLetterScancodes[key - Qt::Key_A];
        return true;
    }
    if (shortcut && key >= Qt::Key_0 && key <= Qt::Key_9) {
        code = kDigitScancodes[key - Qt::Key_0];
        return true;
    }
    return false;
}

} // namespace

RdpControl::RdpControl(QWidget* parent)
    : QWidget(parent), settings_([this] { return Connected() == 0; }) {
    session_ = new RdpSession(); // raises when the engine is unavailable
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    certificateStore_ = CertificateStore::DefaultFile();
}

RdpControl::~RdpControl() {
    RdpSession::Retire(session_);
}

void RdpControl::writeCheck(const char* name) const {
    if (Connected() != 0)
        throw RdpError(std::string(name) + ": cannot be changed while connected");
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
void RdpControl::setConnectingText(const QString& v) {
    connectingText_ = v;
    update();
}
void RdpControl::setReconnectingText(const QString& v) {
    reconnectingText_ = v;
    update();
}
// A tab smaller or larger than a desktop can be gets the nearest size a server accepts, rather
// than a failed connection.
void RdpControl::setDesktopWidth(int v) {
    writeCheck("DesktopWidth");
    desktopWidth_ = std::clamp(v, 200, 8192);
}
void RdpControl::setDesktopHeight(int v) {
    writeCheck("DesktopHeight");
    desktopHeight_ = std::clamp(v, 200, 8192);
}

int RdpControl::Connected() const {
    return session_ ? static_cast<int>(session_->CurrentState()) : 0;
}

bool RdpControl::Connect() {
    if (Connected() != 0 || server_.isEmpty())
        return false;
    if (!session_->HasEnded() || session_->CurrentState() != RdpSession::Disconnected)
        return false;
    // A session object serves one connection; a new Connect gets a fresh one.
    RdpSession* fresh = new RdpSession();
    RdpSession::Retire(session_);
    session_ = fresh;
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
    connect(session_, &RdpSession::PictureChanged, this, qOverload<const QRect&>(&QWidget::update),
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
    session_->Start(config);
    update();
    return true;
}

void RdpControl::Disconnect() {
    if (session_)
        session_->Stop();
}

void RdpControl::sessionEnded(bool fatal, int code) {
    update();
    if (fatal)
        emit OnFatalError(code);
    else
        emit OnDisconnected(code);
}

QImage RdpControl::Picture() const {
    return session_ ? session_->Picture() : QImage();
}

bool RdpControl::WaitForEndedSessions(int timeoutMs) {
    return RdpSession::WaitForRetired(timeoutMs);
}

void RdpControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int state = Connected();
    if (state == 1) {
        const QImage picture = session_->Picture();
        painter.fillRect(rect(), Qt::black);
        painter.drawImage(0, 0, picture);
        return;
    }
    painter.fillRect(rect(), palette().window());
    if (state == 2 && !connectingText_.isEmpty())
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, connectingText_);
}

void RdpControl::sendKey(QKeyEvent* event, bool down) {
    if (Connected() != 1)
        return;
    const bool shortcut = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    std::uint16_t code = 0;
    bool extended = false;
    const QString text = event->text();
    const bool printable = !text.isEmpty() && text.at(0).isPrint() && !shortcut;
    if (!printable && scancodeFor(event->key(), shortcut, code, extended)) {
        RdpInput input;
        input.kind = RdpInput::Kind::Scancode;
        input.flags = static_cast<std::uint16_t>((down ? KBD_FLAGS_DOWN : KBD_FLAGS_RELEASE) |
                                                 (extended ? KBD_FLAGS_EXTENDED : 0));
        input.code = code;
        session_->Send(input);
        return;
    }
    for (QChar unit : text) {
        RdpInput input;
        input.kind = RdpInput::Kind::Unicode;
        input.flags = down ? 0 : KBD_FLAGS_RELEASE;
        input.code = unit.unicode();
        session_->Send(input);
    }
}

void RdpControl::keyPressEvent(QKeyEvent* event) {
    sendKey(event, true);
}
void RdpControl::keyReleaseEvent(QKeyEvent* event) {
    sendKey(event, false);
}

// Tab belongs to the remote desktop, not to the window's focus chain.
bool RdpControl::focusNextPrevChild(bool) {
    return false;
}

// A mouse event at a point of the widget, kept within the remote desktop.
RdpInput RdpControl::mouseInputAt(const QPointF& position) const {
    const QPoint at = position.toPoint();
    RdpInput input;
    input.kind = RdpInput::Kind::Mouse;
    input.x = static_cast<std::uint16_t>(std::clamp(at.x(), 0, desktopWidth_ - 1));
    input.y = static_cast<std::uint16_t>(std::clamp(at.y(), 0, desktopHeight_ - 1));
    return input;
}

void RdpControl::sendMouse(QMouseEvent* event, std::uint16_t flags) {
    if (Connected() != 1)
        return;
    RdpInput input = mouseInputAt(event->position());
    input.flags = flags;
    switch (event->button()) {
    case Qt::LeftButton:
        input.flags |= PTR_FLAGS_BUTTON1;
        break;
    case Qt::RightButton:
        input.flags |= PTR_FLAGS_BUTTON2;
        break;
    case Qt::MiddleButton:
        input.flags |= PTR_FLAGS_BUTTON3;
        break;
    default:
        if (flags != PTR_FLAGS_MOVE)
            return;
    }
    session_->Send(input);
}

void RdpControl::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    sendMouse(event, PTR_FLAGS_DOWN);
}
void RdpControl::mouseReleaseEvent(QMouseEvent* event) {
    sendMouse(event, 0);
}
void RdpControl::mouseMoveEvent(QMouseEvent* event) {
    sendMouse(event, PTR_FLAGS_MOVE);
}

void RdpControl::wheelEvent(QWheelEvent* event) {
    if (Connected() != 1)
        return;
    RdpInput input = mouseInputAt(event->position());
    input.flags = event->angleDelta().y() >= 0
                      ? PTR_FLAGS_WHEEL | 0x0078
                      : PTR_FLAGS_WHEEL | PTR_FLAGS_WHEEL_NEGATIVE | 0x0088;
    session_->Send(input);
}

} // namespace krv
