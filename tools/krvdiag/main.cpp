// krvdiag: support diagnostics of a workstation. Runs on Qt's offscreen platform when there is
// no display.
#include "diagcommand.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
        !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt would take options such as --plugin for itself: the subcommands get argv untouched.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    const auto& commands = RegisteredDiagCommands();
    if (arguments.isEmpty() || !commands.contains(arguments.first())) {
        std::fprintf(stderr, "usage:\n");
        for (const auto& entry : commands)
            std::fprintf(stderr, "  krvdiag %s\n", entry.usage.toUtf8().constData());
        return 2;
    }
    const QString name = arguments.takeFirst();
    return commands.value(name).command(arguments);
}
