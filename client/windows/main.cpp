// krvclient: one instance per user and desktop, the data module, then the main window.
#include "uclientdm.h"
#include "uinstance.h"
#include "umain.h"
#include "uprogresswindows.h"
#include "urdp2.h"
#include "usignals.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("krvclient"));
    // The main window decides when the program ends: hidden in the tray it still runs.
    QApplication::setQuitOnLastWindowClosed(false);

    TInstanceGuard instance;
    if (!instance.Acquire())
        return 0;
    // A desktop logout (SIGTERM) or Ctrl+C ends the program the way its exit command does.
    QuitOnTerminationSignals();

    TWindowProgress progress;
    TClientDMOptions options = TClientDMOptions::FromBuild();
    options.progress = &progress;
    TClientDM dm(options);
    if (dm.TerminationRequested() || ApplicationTerminated())
        return 0;

    auto fMain = std::make_unique<TfMain>(dm);
    QObject::connect(&instance, &TInstanceGuard::ShowInstanceRequested, fMain.get(),
                     &TfMain::showForm);
    QObject::connect(fMain.get(), &TfMain::Closed, &app, &QCoreApplication::quit);
    fMain->show();
    if (!ApplicationTerminated())
        app.exec();

    // Sessions still open end here, and the program waits for their threads before it goes.
    delete TfRdp2::Find();
    fMain.reset();
    krv::RdpControl::WaitForEndedSessions(10000);
    return 0;
}
