// The client as installed, but reaching the configuration server that the environment names
// (KRV_CLIENT_BASE_URL, KRV_CLIENT_CA_FILE, KRV_CLIENT_PUBLIC_KEY): tests and benchmarks start it
// against servers on loopback. It says on stdout when its main window has finished starting.
#include "client/windows/umain.h"
#include "client/windows/uprogram.h"
#include "platform/rdp/rdpcontrol.h"
#include "platform/runtime/runtimefolder.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    krv::UsePrivateRuntimeFolder();
    krv::QuietFreeRDPLog();
    QApplication app(argc, argv);
    TClientDMOptions options = TClientDMOptions::FromBuild();
    options.baseUrl = qEnvironmentVariable("KRV_CLIENT_BASE_URL");
    options.caFile = qEnvironmentVariable("KRV_CLIENT_CA_FILE");
    options.publicKey = qEnvironmentVariable("KRV_CLIENT_PUBLIC_KEY", options.publicKey);
    return RunProgram(options, [](TfMain& fMain) {
        QObject::connect(&fMain, &TfMain::FirstIdleDone, [] {
            std::fputs("krvclient: first idle done\n", stdout);
            std::fflush(stdout);
        });
    });
}
