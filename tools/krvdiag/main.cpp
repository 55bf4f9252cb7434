// krvdiag: support diagnostics of a workstation. Runs on Qt's offscreen platform when there is
// no display.
#include "diagcommand.h"

#include <QApplication>
#include <QMap>
#include <cstdio>
#include <cstdlib>

struct DiagCommandEntry {
    QString usage;
    DiagCommand command;
};
QMap<QString, DiagCommandEntry>& DiagCommands();

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
        !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const auto& commands = DiagCommands();
    if (arguments.isEmpty() || !commands.contains(arguments.first())) {
        std::fprintf(stderr, "usage:\n");
        for (const auto& entry : commands)
            std::fprintf(stderr, "  krvdiag %s\n", entry.usage.toUtf8().constData());
        return 2;
    }
    const QString name = arguments.takeFirst();
    return commands.value(name).command(arguments);
}
