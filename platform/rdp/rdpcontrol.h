// The remote-desktop client control: a widget that shows a remote desktop with the server's
// pointer and takes input for it (keys by position, in the keyboard layout it announces),
// configured through properties before Connect and reporting the session's end through
// OnDisconnected, OnFatalError and OnLogonRefused on the GUI thread. A lost connection is taken
// up again while the last picture stays, with the reconnecting text over it.
#pragma once

#include "platform/rdp/rdpcodes.h"
#include "platform/rdp/rdpinput.h"
#include "platform/rdp/rdpsettings.h"

#include <QString>
#include <QWidget>

class QPainter;

namespace krv {

class RdpSession;

class RdpControl : public QWidget {
    Q_OBJECT
public:
    // Raises RdpError when the remote-desktop engine cannot be initialised.
    explicit RdpControl(QWidget* parent = nullptr);
    // Ends the session; the engine finishes its teardown on its own thread.
    ~RdpControl() override;

    QString Server() const { return server_; }
    void setServer(const QString& v);
    QString UserName() const { return userName_; }
    void setUserName(const QString& v);
    QString Domain() const { return domain_; }
    void setDomain(const QString& v);
    QString ConnectingText() const { return connectingText_; }
    void setConnectingText(const QString& v);
    // Drawn over the last picture while a lost connection is being taken up again.
    QString ReconnectingText() const { return reconnectingText_; }
    void setReconnectingText(const QString& v);
    int DesktopWidth() const { return desktopWidth_; }
    void setDesktopWidth(int v);
    int DesktopHeight() const { return desktopHeight_; }
    void setDesktopHeight(int v);

    // The Windows keyboard layout id announced to the server; 0 (the default) announces the
    // desktop's layout as it is at each Connect.
    std::uint32_t KeyboardLayout() const { return keyboardLayout_; }
    void setKeyboardLayout(std::uint32_t v);

    // Not connected, connected, or connecting (also while reconnecting).
    RdpConnectionState Connected() const;

    RdpAdvancedSettings* AdvancedSettings() { return &settings_; }
    RdpAdvancedSettings* AdvancedSettings6() { return &settings_; }

    // Starts connecting and returns at once; the outcome arrives as events. False (nothing
    // started) while a session is connected or connecting.
    bool Connect();
    // Ends the session; OnDisconnected(1) follows.
    void Disconnect();

    // Where trusted server certificates are kept (default: the program's folder).
    void setCertificateStoreFile(const QString& file) { certificateStore_ = file; }
    QString CertificateStoreFile() const { return certificateStore_; }
    // The certificate the server presented when the session ended with
    // kFatalServerIdentityChanged, until the next Connect; empty otherwise.
    QByteArray RefusedCertificate() const { return refusedCertificate_; }

    // The picture as last drawn (for tests and diagnostics).
    QImage Picture() const;

    // Waits, keeping events flowing, until the sessions of freed controls have ended.
    static bool WaitForEndedSessions(int timeoutMs);

signals:
    void OnConnected();
    void OnDisconnected(int reason);
    void OnFatalError(int errorCode);
    // The server accepted the connection and, twice in a row, ended it before it showed anything
    // and without a reason: it refused the logon of UserName without saying so. The session has
    // ended; no attempt follows.
    void OnLogonRefused();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void writeCheck(const char* name) const;
    bool takesInput() const;
    void sendAll(const std::vector<RdpInput>& inputs);
    void sendButton(QMouseEvent* event, bool down);
    RdpInput mouseInputAt(const QPointF& position) const;
    void drawNotice(QPainter& painter, const QString& text);
    void sessionEnded(bool fatal, int code, bool logonRefused, const QByteArray& certificate);

    QString server_;
    QString userName_;
    QString domain_;
    QString connectingText_;
    QString reconnectingText_;
    int desktopWidth_ = 1024;
    int desktopHeight_ = 768;
    std::uint32_t keyboardLayout_ = 0;
    QString certificateStore_;
    QByteArray refusedCertificate_;
    RdpAdvancedSettings settings_;
    RdpSession* session_ = nullptr;
    RdpKeyboard keyboard_;
    RdpWheel wheel_;
};

// Before the application object: FreeRDP logs only its fatal errors unless WLOG_LEVEL names a
// level. At its default it reports an ordinary logoff as errors on standard error, which no
// user can act on; the programs say themselves how each session ended.
void QuietFreeRDPLog();

} // namespace krv
