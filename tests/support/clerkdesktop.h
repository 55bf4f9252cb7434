// A clerk's desktop on a private X server: a window manager (openbox) and a notification area
// (trayer) beside the programs, as on a sales office's workstation. Minimising into the tray,
// withdrawing and showing windows again and the window manager's own state changes happen only
// there, never on a bare X server. The desktop reads a window's state as the window manager
// keeps it and acts as the clerk does: the real pointer and keys (XTest), and the window
// manager's own minimise and close.
#pragma once

#include <QProcess>
#include <QRect>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace krvtest {

// A top-level window as the clerk sees it.
struct ClerkWindowState {
    bool mapped = false;
    int wmState = 0;        // ICCCM's WM_STATE: 0 withdrawn, 1 normal, 3 iconic
    bool hidden = false;    // _NET_WM_STATE_HIDDEN
    bool maximised = false; // both _NET_WM_STATE_MAXIMIZED_ flags
    bool active = false;    // the window manager's _NET_ACTIVE_WINDOW

    // On the screen for the clerk to see: mapped, normal and not hidden.
    bool Seen() const { return mapped && wmState == 1 && !hidden; }
    // "mapped normal active" and the like, for a failure's message.
    QString Text() const;
};

class ClerkDesktop {
public:
    ClerkDesktop();
    ~ClerkDesktop();
    ClerkDesktop(const ClerkDesktop&) = delete;
    ClerkDesktop& operator=(const ClerkDesktop&) = delete;

    // Whether openbox and trayer are installed.
    static bool Available();
    // Starts the window manager and the notification area on `display`; true once the window
    // manager manages windows and the notification area takes icons. The reason of a failure is
    // on standard error.
    bool Start(const QString& display);
    void Stop();

    ClerkWindowState State(unsigned long window);
    // The window the window manager gave the focus, 0 for none.
    unsigned long ActiveWindow();
    // The window manager's frame around `window`: its place on the screen.
    QRect Frame(unsigned long window);
    // The icons the notification area holds, as their places on the screen.
    QList<QRect> TrayIcons();
    // The tray's own place on the screen.
    QRect Tray();

    // The window manager minimises `window`, as its frame's minimise button does.
    void Minimise(unsigned long window);
    // The window manager asks `window` to close, as its close button and Alt+F4 do.
    void Close(unsigned long window);
    // A click of button 1 (or 3) at `where`, with the real pointer.
    void Click(const QPoint& where, int button = 1);
    void DoubleClick(const QPoint& where);
    void MoveTo(const QPoint& where);
    // A key as the keyboard gives it, with Alt or Shift held when asked: "F4", "Return", "space".
    void Key(const QString& keysym, bool alt = false, bool shift = false);

    struct X;

private:
    std::unique_ptr<X> x_;
    QTemporaryDir config_;
    QProcess windowManager_;
    QProcess tray_;
};

} // namespace krvtest
