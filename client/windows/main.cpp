// krvclient: the installed program, with the options its build was made with.
#include "client/windows/uprogram.h"
#include "platform/rdp/rdpcontrol.h"
#include "platform/runtime/runtimefolder.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    krv::UsePrivateRuntimeFolder();
    krv::QuietFreeRDPLog();
    QApplication app(argc, argv);
    return RunProgram(TClientDMOptions::FromBuild());
}
