// krvdiag: support diagnostics of a workstation. Runs on Qt's offscreen platform when there is
// no display.
#include "platform/runtime/runtimefolder.h"
#include "tools/krvdiag/diagcommand.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

namespace {

// The offscreen platform notes that it cannot raise or size windows each time the plug-in shows
// one: nothing a user can act on. Everything else Qt says is passed on.
QtMessageHandler qtHandler = nullptr;

void withoutPlatformNotes(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.startsWith(QLatin1String("This plugin does not support")))
        return;
    if (qtHandler)
        qtHandler(type, context, text);
    else
        std::fprintf(stderr, "%s\n",
                     qFormatLogMessage(type, context, text).toLocal8Bit().constData());
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
        !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    krv::UsePrivateRuntimeFolder();
    qtHandler = qInstallMessageHandler(withoutPlatformNotes);
    // Qt would take options such as --plugin for itself: the subcommands get argv untouched.
    const QStringList words = krvtool::CommandLineWords(argc, argv);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    return krvtool::RunCommands(
        QStringLiteral("krvdiag"),
        QStringLiteral("Support diagnostics of a workstation: what its start-up gets, how a "
                       "session to a firm's server goes, and what the plug-in makes of "
                       "captured channel messages."),
        RegisteredDiagCommands(), words);
}
