/*
 * Keeps the list of subcommands, which static registrar objects fill before main and
 * RegisteredDiagCommands hands out sorted, and holds the output and plug-in helpers they share.
 * Output is flushed line by line, so it appears at once even through a pipe.
 */
#include "tools/krvdiag/diagcommand.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>

namespace {
QList<krvtool::Command>& commands() {
    // Made at the first call, because registrars in other source files run during static
    // initialisation, in an order the language does not fix between files.
    static QList<krvtool::Command> all;
    return all;
}
} // namespace

QList<krvtool::Command> RegisteredDiagCommands() {
    // A sorted copy, which hides the order in which the registrars happened to run.
    QList<krvtool::Command> sorted = commands();
    std::sort(sorted.begin(), sorted.end(),
              [](const krvtool::Command& a, const krvtool::Command& b) { return a.name < b.name; });
    return sorted;
}

DiagCommandRegistrar::DiagCommandRegistrar(krvtool::Usage (*usage)(),
                                           std::function<int(const krvtool::Arguments&)> command) {
    krvtool::Usage u = usage();
    // Takes everything after the first space: "krvdiag config" registers as "config". It must be
    // read before u is moved from.
    const QString name = u.program.section(u' ', 1);
    commands().append({name, std::move(u), std::move(command)});
}

void PrintLine(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

void PrintMessageLine(const QString& text) {
    QString line = text;
    // The pair goes first; otherwise its two characters would be replaced one by one and a single
    // break would print as two.
    line.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
    line.replace(u'\r', QLatin1String("\\n"));
    line.replace(u'\n', QLatin1String("\\n"));
    PrintLine(QStringLiteral("message: ") + line);
}

QString ResolvePlugin(const QString& given) {
    QStringList candidates{given};
    // A name with a slash is taken as a path and tried only as given. A bare name is tried in the
    // current folder first, so a copy there wins over the one beside the program.
    if (!given.contains(u'/'))
        candidates << QDir(QCoreApplication::applicationDirPath()).filePath(given);
    for (const QString& candidate : candidates) {
        const QFileInfo info(candidate);
        if (info.isFile())
            return info.absoluteFilePath();
    }
    return {};
}
