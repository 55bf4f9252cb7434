#include "diagcommand.h"

#include <QMap>
#include <cstdio>

struct DiagCommandEntry {
    QString usage;
    DiagCommand command;
};

QMap<QString, DiagCommandEntry>& DiagCommands() {
    static QMap<QString, DiagCommandEntry> commands;
    return commands;
}

DiagCommandRegistrar::DiagCommandRegistrar(const char* name, const char* usage,
                                           DiagCommand command) {
    DiagCommands().insert(QString::fromLatin1(name),
                          {QString::fromLatin1(usage), std::move(command)});
}

void PrintMessageLine(const QString& text) {
    QString line = text;
    line.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
    line.replace(u'\r', QLatin1String("\\n"));
    line.replace(u'\n', QLatin1String("\\n"));
    std::printf("message: %s\n", line.toUtf8().constData());
    std::fflush(stdout);
}
