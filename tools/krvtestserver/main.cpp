// krvtestserver --port P --cert CERT --key KEY [--chunk-size N] [--end logoff|drop|error=CODE]
//               [--after MS] [--sessions N] [--nla USER:PASSWORD] [--silent]
//               [--clipboard-text TEXT] [--clipboard-data FORMAT:FILE] [--print-clipboard]
//               [--pointers] [--label TEXT] [--picture-file FILE] [--frames SECONDS]
//               [--fps N] [--end-on FILE] [--screen TITLE] [--button CAPTION=MESSAGE_FILE]...
//               MESSAGE_FILE...
#include "testserver.h"

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    // The desktop's text is drawn with Qt; no display is needed.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    TestServerOptions options;
    QString error;
    if (!ParseTestServerArguments(app.arguments().mid(1), options, error)) {
        std::fprintf(stderr, "krvtestserver: %s\n", error.toUtf8().constData());
        std::fprintf(stderr,
                     "usage: krvtestserver --port P --cert CERT --key KEY [--chunk-size N]\n"
                     "       [--end logoff|drop|error=CODE] [--after MS] [--sessions N]\n"
                     "       [--nla USER:PASSWORD] [--silent] [--clipboard-text TEXT]\n"
                     "       [--clipboard-data FORMAT:FILE] [--print-clipboard] [--pointers]\n"
                     "       [--label TEXT] [--picture-file FILE] [--frames SECONDS] [--fps N]\n"
                     "       [--end-on FILE] [--screen TITLE] [--button CAPTION=MESSAGE_FILE]...\n"
                     "       MESSAGE_FILE...\n");
        return 2;
    }
    return RunTestServer(options);
}
