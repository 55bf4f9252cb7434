// krvclient: the installed program, with the options its build was made with.
#include "uprogram.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    return RunProgram(TClientDMOptions::FromBuild());
}
