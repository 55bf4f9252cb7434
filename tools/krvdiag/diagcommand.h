// Subcommands of krvdiag register themselves here: `krvdiag NAME ARGS...` runs the one named.
#pragma once

#include "tools/support/tooloptions.h"

#include <QList>
#include <QString>

struct DiagCommandRegistrar {
    DiagCommandRegistrar(krvtool::Usage (*usage)(),
                         std::function<int(const krvtool::Arguments&)> command);
};

// In a subcommand's source: KRV_DIAG_COMMAND(replay, replayUsage, run); the usage's program is
// "krvdiag replay".
#define KRV_DIAG_COMMAND(name, usage, function)                                                    \
    static DiagCommandRegistrar krvDiagRegistrar_##name(usage, function)

// The registered subcommands, in name order (for the program's main).
QList<krvtool::Command> RegisteredDiagCommands();

// Prints one line on standard output at once, so that the lines of a session's thread and those
// of the answers to its windows come out in the order they happen.
void PrintLine(const QString& line);

// Prints one line per message box, as "message: " and the text with line breaks as "\n".
void PrintMessageLine(const QString& text);

// The plug-in a subcommand loads: a path as given (a bare file name is looked for in the
// current folder, then beside krvdiag), as an absolute path; empty when there is no such file.
QString ResolvePlugin(const QString& given);
