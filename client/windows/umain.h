// The main window: the product's small fixed window from which the user picks one of the firms
// registered on this workstation and connects. It shows the maker's news, whether the internet
// can be reached and the program's version, lives in the notification area while hidden, and
// runs the start-up checks at its first idle moment.
#pragma once

#include "client/windows/ucheckthread.h"

#include <QWidget>
#include <memory>

class EConvertError;
class QAction;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class TClientDM;
class TFirmObject;

namespace Ui {
class fMain;
}

class TfMain : public QWidget {
    Q_OBJECT
public:
    // Runs FormCreate. `probeTargets` are the connectivity monitor's (the build's by default).
    explicit TfMain(TClientDM& dm, QList<TProbeTarget> probeTargets = BuildProbeTargets(),
                    QWidget* parent = nullptr);
    // FormDestroy: stops the connectivity monitor without waiting out its period.
    ~TfMain() override;

    QSystemTrayIcon* TrayIcon;
    QMenu* popTray;
    QAction* popTrayToggle;
    QAction* popTrayExit;
    QAction* aAbout;
    QAction* aSettings;
    QAction* aConnect;
    QTimer* tmrBusOn;

    bool bFirstIdle = false;
    TFirmObject* selectedFirm = nullptr; // belongs to the data module's firm list
    std::unique_ptr<TCheckThread> oCheckThread;

    void hideForm();
    void showForm();
    void toggleTray(QObject* sender);
    void popTrayExitClick();
    void appEventsIdle();
    void tmrBusOnTimer();
    void aAboutExecute();
    void aSettingsExecute();
    void aConnectExecute();
    void ApplyLanguage();
    // False when a firm entry could not be read: the user was told, and the caller's later
    // steps are skipped.
    bool RefreshSettings();
    void cmFirmChange();
    bool CheckPrinterSettings();
    bool checkRDP();

    // The version label's text for the program's own version.
    static QString VersionText(std::uint16_t major, std::uint16_t minor, std::uint16_t release,
                               std::uint16_t build);

signals:
    // The first-idle sequence has run to its end (or stopped on the way).
    void FirstIdleDone();
    // The window was closed: the program ends.
    void Closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Return and Enter press the button that has the focus, as on every desktop's buttons.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormCreate();
    void ScreenCheck();
    void appEventsMinimize();
    void appEventsRestore();
    void showBalloon();
    void showConnectivity(bool connected);
    void showFirmEntryError(const EConvertError& error);
    bool trayAvailable() const;

    TClientDM& dm;
    QList<TProbeTarget> probeTargets;
    QTimer* busBlink;
    int busBlinkStep = 0;
    bool hiding = false;
    int balloonWaits = 0;
    // Shown again and not yet on the screen: the window manager's late word that the window is
    // minimised (from before it was shown) is not the clerk's minimise.
    bool restoring = false;

    // The form's widgets, the window's own.
    std::unique_ptr<Ui::fMain> ui;
};
