#include "diagcommand.h"

#include <cstdio>

namespace {
QMap<QString, DiagCommandEntry>& commands() {
    static QMap<QString, DiagCommandEntry> all;
    return all;
}
} // namespace

const QMap<QString, DiagCommandEntry>& RegisteredDiagCommands() {
    return commands();
}

DiagCommandRegistrar::DiagCommandRegistrar(const char* name, const char* usage,
                                           DiagCommand command) {
    commands().insert(QString::fromLatin1(name), {QString::fromLatin1(usage), std::move(command)});
}

void PrintMessageLine(const QString& text) {
    QString line = text;
    line.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
    line.replace(u'\r', QLatin1String("\\n"));
    line.replace(u'\n', QLatin1String("\\n"));
    std::printf("message: %s\n", line.toUtf8().constData());
    std::fflush(stdout);
}
