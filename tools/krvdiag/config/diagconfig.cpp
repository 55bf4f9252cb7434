// `krvdiag config`: runs the client's start-up in a folder without windows of its own and
// prints what it got, so support can see what a workstation would load.
#include "diagcommand.h"
#include "uclientdm.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <cstdio>

namespace {

void printLine(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
}

int run(const QStringList& arguments) {
    TClientDMOptions options = TClientDMOptions::FromBuild();
    QString folder = QCoreApplication::applicationDirPath();
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == u"--folder" && hasValue)
            folder = arguments[++i];
        else if (argument == u"--base-url" && hasValue)
            options.baseUrl = arguments[++i];
        else if (argument == u"--ca-file" && hasValue)
            options.caFile = arguments[++i];
        else {
            std::fprintf(stderr, "krvdiag config: unexpected argument \"%s\"\n",
                         argument.toUtf8().constData());
            return 2;
        }
    }
    if (!QDir(folder).exists()) {
        std::fprintf(stderr, "krvdiag config: no folder \"%s\"\n", folder.toUtf8().constData());
        return 2;
    }
    // The start-up runs as if the client program stood in that folder.
    options.programPath = QDir(folder).absoluteFilePath(QStringLiteral("krvclient"));
    SetMessageBoxHandler([](TMessageBoxKind, const QString& text) {
        PrintMessageLine(text);
        return false;
    });
    const TClientDM dm(options);
    SetMessageBoxHandler({});
    if (dm.TerminationRequested())
        return 1;

    printLine(QStringLiteral("build: %1").arg(dm.wBuild));
    for (const auto& firm : dm.oFirmList)
        printLine(QStringLiteral("firm: %1 %2 %3:%4")
                      .arg(firm->Id)
                      .arg(firm->Name, firm->Host)
                      .arg(firm->Port));
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    for (unsigned language = 0; language < 6; ++language) {
        const QString& news = MainMessage(dm, language);
        if (!news.isEmpty())
            printLine(
                QStringLiteral("news %1: %2").arg(language).arg(news.split(lineBreak).first()));
    }
    std::fflush(stdout);
    return 0;
}

} // namespace

KRV_DIAG_COMMAND(config, "config [--folder DIR] [--base-url URL] [--ca-file FILE]", run);
