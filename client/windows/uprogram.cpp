#include "client/windows/uprogram.h"

#include "client/sessions/urdp2.h"
#include "client/windows/uinstance.h"
#include "client/windows/umain.h"
#include "client/windows/uprogresswindows.h"
#include "client/windows/usignals.h"

#include <QApplication>
#include <memory>

int RunProgram(TClientDMOptions options, const std::function<void(TfMain&)>& mainWindowCreated) {
    QCoreApplication::setApplicationName(QStringLiteral("krvclient"));
    // The main window decides when the program ends: hidden in the tray it still runs.
    QApplication::setQuitOnLastWindowClosed(false);

    TInstanceGuard instance;
    if (!instance.Acquire())
        return 0;
    // A desktop logout (SIGTERM) or Ctrl+C ends the program the way its exit command does.
    QuitOnTerminationSignals();

    TWindowProgress progress;
    options.progress = &progress;
    TClientDM dm(options);
    if (dm.TerminationRequested() || ApplicationTerminated() || TerminationSignalled())
        return 0;

    auto fMain = std::make_unique<TfMain>(dm);
    QObject::connect(&instance, &TInstanceGuard::ShowInstanceRequested, fMain.get(),
                     &TfMain::showForm);
    // Closing the main window ends the program and every session with it; the session
    // window's own close query is not asked again (quit() would ask it).
    QObject::connect(fMain.get(), &TfMain::Closed, qApp, [] { QCoreApplication::exit(0); });
    if (mainWindowCreated)
        mainWindowCreated(*fMain);
    fMain->show();
    if (!ApplicationTerminated() && !TerminationSignalled())
        QCoreApplication::exec();

    // Sessions still open end here, and the program waits for their threads before it goes.
    delete TfRdp2::Find();
    fMain.reset();
    krv::RdpControl::WaitForEndedSessions(10000);
    return 0;
}
