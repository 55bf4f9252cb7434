// krvtestserver: an RDP server that sends channel messages (tests, demonstrations); see
// `krvtestserver --help`.
#include "platform/runtime/runtimefolder.h"
#include "tools/krvtestserver/testserver.h"
#include "tools/support/tooloptions.h"

#include <QGuiApplication>
#include <cstdlib>

int main(int argc, char** argv) {
    // The desktop's text is drawn with Qt; no display is needed.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    krv::UsePrivateRuntimeFolder();
    // Qt would take options of its own (-platform): the command line is read untouched.
    const QStringList words = krvtool::CommandLineWords(argc, argv);
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    return krvtool::Run(TestServerUsage(), words, [](const krvtool::Arguments& arguments) {
        return RunTestServer(ReadTestServerOptions(arguments));
    });
}
