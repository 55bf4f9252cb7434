// The command lines of the tools and benchmarks. A program describes its options once, in a
// Usage; from it come the usage text (each option explained), --help, --version, and one answer
// to every bad command line: the reason and the usage on standard error, exit status 2.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>
#include <utility>

namespace krvtool {

// An option: "--name" alone (a switch), or "--name VALUE" / "--name=VALUE".
struct Option {
    QString name;  // with its dashes: "--kind"
    QString value; // the value's placeholder ("K"); empty for a switch
    QString help;  // what it does
};

// A word of the command line that is not an option, in order. Only the last may repeat.
struct Operand {
    QString name; // "PLUGIN"
    QString help;
    bool optional = false;
    bool repeats = false; // this one and any number more (at least one unless optional)
};

struct ExitStatus {
    int code;
    QString meaning;
};

struct Usage {
    QString program{};       // as typed: "krvsend", "krvdiag replay"
    QStringList synopsis{};  // the command line's forms without the program's name; empty: made
                             // from the options and operands
    QString description{};   // what the program does
    QList<Option> options{}; // --help and --version are added
    QList<Operand> operands{};
    QList<ExitStatus> exitStatuses{}; // 2 (a bad command line) is added

    // The whole text that --help prints.
    QString Text() const;
};

// A command line that cannot be run; the text says why.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};

// What a command line gave. The typed readers raise UsageError for a value they cannot take.
class Arguments {
public:
    bool Has(const QString& name) const { return values_.contains(name); }
    // The option's value; `fallback` when it was not given.
    QString Value(const QString& name, const QString& fallback = {}) const;
    // Every value given to the options in `names`, in the order given, as (name, value): for
    // options that may be given more than once, alone or in turns with others.
    QList<std::pair<QString, QString>> All(const QStringList& names) const;
    // The option's value; a UsageError when it was not given or is empty.
    QString Required(const QString& name) const;
    // A decimal integer from `min` to `max`; `fallback` when the option was not given.
    qint64 Integer(const QString& name, qint64 min, qint64 max, qint64 fallback) const;
    // The same, the option required.
    qint64 Integer(const QString& name, qint64 min, qint64 max) const;
    // One of `choices`; `fallback` when the option was not given.
    QString Choice(const QString& name, const QStringList& choices, const QString& fallback) const;
    // The operands in order.
    const QStringList& Operands() const { return operands_; }
    // The operand at `index` as a decimal integer from `min` to `max`; `fallback` when the
    // command line stops before it.
    qint64 OperandInteger(qsizetype index, qint64 min, qint64 max, qint64 fallback) const;

private:
    friend Arguments Parse(const Usage& usage, const QStringList& words, bool* help, bool* version);
    QMap<QString, QString> values_;
    QList<std::pair<QString, QString>> given_; // every option with its value, in order
    QStringList operands_;
    QStringList operandNames_; // the usage's names of the operands, in order
};

// Reads `words` (the command line without the program's name) by `usage`. Sets *help or
// *version when that option was met (the rest is then not read). Raises UsageError for an
// unknown option, a missing or unwanted value, and a wrong number of operands.
Arguments Parse(const Usage& usage, const QStringList& words, bool* help, bool* version);

// Runs `body` with the command line read by `usage`, and returns its exit status. --help prints
// the usage on standard output, --version the program's name and the build's version; both
// return 0 without running `body`, which runs with a private runtime folder. A bad command line, or
// a UsageError raised by `body`, prints the program's name, the reason and the usage on standard
// error and returns 2.
int Run(const Usage& usage, const QStringList& words,
        const std::function<int(const Arguments&)>& body);

// A program of several commands (`program NAME ...`): each has its usage, whose program is
// "program NAME".
struct Command {
    QString name;
    Usage usage;
    std::function<int(const Arguments&)> body;
};

// Runs the command named by the first word with the rest. `program --help` prints every
// command's usage, `program NAME --help` that command's; a missing or unknown command is a bad
// command line (exit status 2).
int RunCommands(const QString& program, const QString& description, const QList<Command>& commands,
                const QStringList& words);

// The command line of a program as Qt has not yet seen it (Qt takes options such as -platform).
QStringList CommandLineWords(int argc, char** argv);

// Writes `bytes` to `path` under a temporary name and renames it, with exactly `permissions`
// whatever the umask: the caller's choice for new and replaced files alike.
bool WriteFileAtomically(const QString& path, const QByteArray& bytes,
                         QFile::Permissions permissions);

// Owner read and write, others read: a file anyone may read, only its owner change.
inline constexpr QFile::Permissions kPublicFile =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
// Owner read and write only: a file that holds a secret.
inline constexpr QFile::Permissions kPrivateFile = QFile::ReadOwner | QFile::WriteOwner;

} // namespace krvtool
