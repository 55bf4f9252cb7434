// The main window in the notification area: withdrawn into it and shown again from it, with
// the dialogs it holds, and the balloon that says where it went.
#include "client/windows/umain.h"

#include "shared/ulib.h"
#include "texts/uorvekinilang.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

namespace {

constexpr int kBalloonMs = 1000;
constexpr int kBalloonWaitMs = 20;
constexpr int kBalloonWaits = 50;

} // namespace

bool TfMain::trayAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TfMain::hideForm() {
    // Without a notification area a hidden window could not be reached again: it only minimises.
    hiding = true;
    if (trayAvailable()) {
        // Withdrawn into the tray, not minimised first: the window manager answers a minimise
        // late, and that answer would minimise the window again once it is shown, which sends
        // it back to the tray. A dialog that holds this window goes along, minimised: shown, it
        // would hold a window the clerk cannot reach.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isModal() && window->isVisible() && !window->isMinimized())
                window->showMinimized();
        hide();
        appEventsMinimize();
    } else {
        showMinimized();
    }
    hiding = false;
}

void TfMain::showForm() {
    // A dialog that holds this window (about, settings, a box over them) went into the tray
    // with it: it comes back above it and takes the focus, where the clerk finishes it.
    QWidget* holding = QApplication::activeModalWidget();
    restoring = !windowHandle() || !windowHandle()->isExposed();
    // A window the clerk minimised into the tray is still minimised for Qt, and shown so it
    // would be mapped minimised.
    if (isMinimized())
        showNormal();
    else
        show();
    windowHandle()->installEventFilter(this);
    if (holding)
        raise();
    else
        BringToForeground(this);
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isModal() && window->isVisible() && window != holding) {
            if (window->isMinimized())
                window->showNormal();
            window->raise();
        }
    if (holding)
        BringToForeground(holding);
    appEventsRestore();
    update();
}

void TfMain::toggleTray(QObject* sender) {
    const bool minimised = isMinimized() || !isVisible();
    if (sender == this) {
        if (minimised && trayAvailable())
            hideForm();
        return;
    }
    if (minimised)
        showForm();
    else if (!restoring)
        // A window shown and not yet on the screen stays: the click that showed it (on the
        // balloon over the icon) also reaches the icon.
        hideForm();
}

void TfMain::popTrayExitClick() {
    close();
}

void TfMain::appEventsMinimize() {
    if (!trayAvailable())
        return;
    TrayIcon->show();
    balloonWaits = 0;
    showBalloon();
}

void TfMain::showBalloon() {
    // The balloon points at the icon, and the tray takes the icon in a moment after it shows:
    // until then the icon has no place on the screen and the balloon would stand in the
    // screen's corner. It waits for the icon's place, at most a second.
    if (!TrayIcon->isVisible() || isVisible())
        return;
    if (TrayIcon->geometry().topLeft() == QPoint() && ++balloonWaits < kBalloonWaits) {
        QTimer::singleShot(kBalloonWaitMs, this, &TfMain::showBalloon);
        return;
    }
    TrayIcon->showMessage(QString::fromLatin1(ApplicationTitle),
                          GetLangText(QStringLiteral("Client_fMain_TTrayIcon_BalloonHint")),
                          QSystemTrayIcon::Information, kBalloonMs);
}

void TfMain::appEventsRestore() {
    TrayIcon->hide();
}
