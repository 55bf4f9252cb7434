// krvclient: the installed program, with the options its build was made with.
#include "rdpcontrol.h"
#include "runtimefolder.h"
#include "uprogram.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    krv::UsePrivateRuntimeFolder();
    krv::QuietFreeRDPLog();
    QApplication app(argc, argv);
    return RunProgram(TClientDMOptions::FromBuild());
}
