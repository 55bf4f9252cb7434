// The session window: every remote-desktop session of the client, one tab per firm entry of
// this workstation, each tab holding the control of that entry's session. It opens a session or
// brings its tab forward, tells the user how a session ended, removes the tabs of ended
// sessions, and gives the main window back when it closes.
#pragma once

#include "client/sessions/ulibrdp.h"

#include <QWidget>
#include <cstdint>
#include <memory>

class QTimer;
class TRdpPage;
class TClientDM;

namespace Ui {
class fRdp2;
}

class TfRdp2 : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* ComponentName = "fRdp2";

    // A top-level window of its own (its own taskbar entry, owned by no other window), hidden
    // until the caller shows it.
    explicit TfRdp2(TClientDM& dm, QWidget* parent = nullptr);
    ~TfRdp2() override;

    // The session window of this process, or none. A window that is closing is none.
    static TfRdp2* Find();

    // Brings the tab of the firm entry at `firmIndex` (a position in the data module's list of
    // firm entries) to the front, or creates it and starts connecting its session. False when
    // the control could not be created or configured (the user was told and the application
    // asked to end), and when the position names no entry of a known firm.
    bool createConnection(std::uint16_t firmIndex);

    // The one-shot clean-up pass, started by every end of a session.
    QTimer* tmrClosePage;

    void FormResize();
    void FormActivate();
    void btnSettingsClick();
    void btnMinimizeClick();
    void btnClosePageClick();
    void tmrClosePageTimer();
    bool FormCloseQuery();
    void FormClose();

signals:
    // The main window is to be shown again.
    void ShowMainForm();

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void PCMouseEnter(const QPoint& position);
    void PCMouseMove(const QPoint& position);
    void PCMouseLeave();
    void placeClosePage(const QPoint& position);
    int tabAt(const QPoint& position) const;
    // The tab at that position, the firm entry's tab, the control of the tab at that position;
    // none where there is none.
    TRdpPage* pageAt(int index) const;
    TRdpPage* pageOf(std::uint16_t firmIndex) const;
    krv::RdpControl* controlAt(int index) const;
    void oRDPDisconnected(int reason);
    void oRDPFatalError(int errorCode);
    void oRDPLogonRefused();
    // Asks whether the certificate that `control`'s server presented in place of the trusted one
    // is to be trusted from now on; true once it is kept instead.
    bool trustRenewedCertificate(krv::RdpControl& control);
    void endBusy();

    TClientDM& dm;
    // The tab position last seen under the mouse on the tab strip; -1 over no tab.
    int iLastTab = -2;
    // Message boxes and connection set-ups under way. The clean-up pass waits for them: it
    // never frees a tab while a handler that may still use it is on the stack.
    int iBusy = 0;
    bool bCleanUpPending = false;
    bool bClosing = false;

    // The form's widgets, the window's own.
    std::unique_ptr<Ui::fRdp2> ui;
};
