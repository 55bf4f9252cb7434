// Subcommands of krvdiag register themselves here: `krvdiag NAME ARGS...` runs the one named.
#pragma once

#include <QMap>
#include <QStringList>
#include <functional>

// Runs with the arguments after the subcommand's name; the result is the exit status.
using DiagCommand = std::function<int(const QStringList& arguments)>;

struct DiagCommandRegistrar {
    DiagCommandRegistrar(const char* name, const char* usage, DiagCommand command);
};

// In a subcommand's source: KRV_DIAG_COMMAND(replay, "replay [options] PLUGIN FILE...", run);
#define KRV_DIAG_COMMAND(name, usage, function)                                                    \
    static DiagCommandRegistrar krvDiagRegistrar_##name(#name, usage, function)

// The registered subcommands, by name (for the program's main).
struct DiagCommandEntry {
    QString usage;
    DiagCommand command;
};
const QMap<QString, DiagCommandEntry>& RegisteredDiagCommands();

// Prints one line per message box, as "message: " and the text with line breaks as "\n".
void PrintMessageLine(const QString& text);
