// Starting programs without a shell: an argument vector, a search of PATH, and a wait that
// polls so the caller can keep its window alive.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <sys/types.h>

namespace krv {

// Splits a parameters text into words as a POSIX shell would (blanks separate words; single
// quotes, double quotes and backslashes quote), without expanding anything. Unbalanced quotes
// give no result.
std::optional<QStringList> SplitArguments(const QString& text);

// Finds a program: a name with a slash is taken as it is; otherwise each folder of `folders`
// is tried in order and then PATH. Empty when no executable file is found.
QString FindProgram(const QString& name, const QStringList& folders = {});

struct SpawnOptions {
    bool quietOutput = false; // standard output and error go to /dev/null
};

// Starts `program` with `arguments` (argv[0] is `program`). Returns the process id, or -1.
pid_t SpawnProcess(const QString& program, const QStringList& arguments,
                   const SpawnOptions& options = {});

// Starts a program and forgets it: nobody waits for it, and it leaves no zombie behind.
bool SpawnDetached(const QString& program, const QStringList& arguments,
                   const SpawnOptions& options = {});

// Waits for `pid` to end, calling `idle` every `pollMs` milliseconds; stops early when
// `stop` returns true. Returns the exit code (128 + signal for a killed process), or nothing
// when it stopped early.
std::optional<int> WaitForProcess(pid_t pid, int pollMs, const std::function<void()>& idle,
                                  const std::function<bool()>& stop);

} // namespace krv
