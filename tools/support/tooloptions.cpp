/*
 * Turns a program's description of its command line into help text and parsed arguments, and runs
 * its body with them. RunCommands picks a command by the first word and leaves the rest to Run,
 * which calls Parse and then prints the help or the version or calls the body. Parse checks names
 * and the number of operands; ranges and choices are checked when the body asks Arguments for a
 * value. Both report a bad command line by throwing UsageError, which Run turns into the usage
 * text and exit status 2.
 */
#include "tools/support/tooloptions.h"

#include "generated/buildconfig.h"
#include "platform/runtime/runtimefolder.h"

#include <QSaveFile>
#include <algorithm>
#include <cstdio>

namespace krvtool {

namespace {

constexpr int kBadCommandLine = 2;
constexpr qsizetype kWidth = 100;
constexpr qsizetype kHelpColumn = 26;

const Option kHelp{QStringLiteral("--help"), {}, QStringLiteral("print this text and end")};
const Option kVersion{
    QStringLiteral("--version"), {}, QStringLiteral("print the program's version and end")};

// Flushed at once, so the text is out before the program goes on.
void print(std::FILE* stream, const QString& text) {
    std::fputs(text.toUtf8().constData(), stream);
    std::fflush(stream);
}

// `text` broken into lines of at most kWidth characters, each after `indent` blanks but the
// first, which continues a line already `start` characters long.
QString wrapped(const QString& text, qsizetype indent, qsizetype start) {
    QString out;
    qsizetype column = start;
    bool lineHasWord = false;
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        // The 1 is the blank before the word: at column 95 a word of 4 still fits (100) and one of
        // 5 starts a new line. A line without a word is never broken, so an overlong word stands
        // whole on its own line.
        if (lineHasWord && column + 1 + word.size() > kWidth) {
            out += u'\n' + QString(indent, u' ');
            column = indent;
            lineHasWord = false;
        }
        if (lineHasWord) {
            out += u' ';
            ++column;
        }
        out += word;
        column += word.size();
        lineHasWord = true;
    }
    return out;
}

// "  NAME  help", the help in its column, or on the next line when the name is too long.
QString entry(const QString& name, const QString& help) {
    QString line = QStringLiteral("  ") + name;
    // The 2 are the blanks kept before the help: a name of 22 characters still fits (2 + 22 + 2 =
    // 26), one of 23 puts the help on the next line.
    if (line.size() + 2 > kHelpColumn)
        line += u'\n' + QString(kHelpColumn, u' ');
    else
        line += QString(kHelpColumn - line.size(), u' ');
    return line + wrapped(help, kHelpColumn, kHelpColumn) + u'\n';
}

QString optionWords(const Option& option) {
    return option.value.isEmpty() ? option.name : option.name + u' ' + option.value;
}

QString operandWords(const Operand& operand) {
    QString words = operand.name + (operand.repeats ? QStringLiteral("...") : QString());
    return operand.optional ? u'[' + words + u']' : words;
}

QList<Option> allOptions(const Usage& usage) {
    return usage.options + QList<Option>{kHelp, kVersion};
}

// The pointer leads into `options`, so the caller must keep that list alive and unchanged while
// using it.
const Option* findOption(const QList<Option>& options, const QString& name) {
    for (const Option& option : options)
        if (option.name == name)
            return &option;
    return nullptr;
}

void checkOperands(const Usage& usage, const QStringList& operands) {
    qsizetype required = 0;
    bool unlimited = false;
    for (const Operand& operand : usage.operands) {
        if (!operand.optional)
            ++required;
        unlimited = unlimited || operand.repeats;
    }
    if (operands.size() < required) {
        qsizetype index = 0;
        // Only required operands advance the index, so this names the first one left without a
        // word: with A and B required and one word given, the index reaches 1 at B.
        for (const Operand& operand : usage.operands)
            if (!operand.optional && index++ == operands.size())
                throw UsageError(QStringLiteral("%1 is missing").arg(operand.name));
    }
    // Names the first word too many: with two operands and three words, the one at index 2. A
    // repeating operand lifts the limit.
    if (!unlimited && operands.size() > usage.operands.size())
        throw UsageError(
            QStringLiteral("unexpected argument \"%1\"").arg(operands[usage.operands.size()]));
}

qint64 integer(const QString& name, const QString& text, qint64 min, qint64 max) {
    bool ok = false;
    // Base 10 is given so that "010" means ten and "0x10" is refused; a number too large for 64
    // bits clears `ok` as well.
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok || value < min || value > max)
        throw UsageError(QStringLiteral("%1 takes a whole number from %2 to %3, not \"%4\"")
                             .arg(name)
                             .arg(min)
                             .arg(max)
                             .arg(text));
    return value;
}

// The forms of the command line after the program's name.
QStringList forms(const Usage& usage) {
    // A synopsis the program wrote itself replaces the form built from its operands.
    if (!usage.synopsis.isEmpty())
        return usage.synopsis;
    QStringList words{QStringLiteral("[options]")};
    for (const Operand& operand : usage.operands)
        words << operandWords(operand);
    return {words.join(u' ')};
}

} // namespace

QString Usage::Text() const {
    const QStringList forms = krvtool::forms(*this);
    QString text;
    for (qsizetype i = 0; i < forms.size(); ++i) {
        // Both beginnings are seven characters long, so the program's name lines up in every form,
        // and wrapped lines continue under the form's first word.
        const QString lead =
            (i == 0 ? QStringLiteral("usage: ") : QStringLiteral("       ")) + program + u' ';
        text += lead + wrapped(forms[i], lead.size(), lead.size()) + u'\n';
    }
    if (!description.isEmpty())
        text += u'\n' + wrapped(description, 0, 0) + u'\n';
    text += QStringLiteral("\noptions:\n");
    for (const Option& option : allOptions(*this))
        text += entry(optionWords(option), option.help);
    if (!operands.isEmpty()) {
        text += QStringLiteral("\narguments:\n");
        for (const Operand& operand : operands)
            text += entry(operand.name, operand.help);
    }
    text += QStringLiteral("\nexit status:\n");
    // A copy, because Text() must leave the usage as it is; sorting then puts the common status 2
    // in its place among the program's own.
    QList<ExitStatus> statuses = exitStatuses;
    statuses.append({kBadCommandLine, QStringLiteral("the command line was not understood (the "
                                                     "reason and this text on standard error)")});
    std::sort(statuses.begin(), statuses.end(),
              [](const ExitStatus& a, const ExitStatus& b) { return a.code < b.code; });
    for (const ExitStatus& status : statuses)
        text += entry(QString::number(status.code), status.meaning);
    return text;
}

QString Arguments::Value(const QString& name, const QString& fallback) const {
    return values_.value(name, fallback);
}

QList<std::pair<QString, QString>> Arguments::All(const QStringList& names) const {
    // Read from given_, which keeps repeated options in command-line order; a lookup in values_
    // would yield one value for each name.
    QList<std::pair<QString, QString>> all;
    for (const auto& option : given_)
        if (names.contains(option.first))
            all << option;
    return all;
}

QString Arguments::Required(const QString& name) const {
    // An option given as "--name=" has an empty value and counts as missing, just like one not
    // given.
    const QString value = values_.value(name);
    if (value.isEmpty())
        throw UsageError(QStringLiteral("%1 is required").arg(name));
    return value;
}

qint64 Arguments::Integer(const QString& name, qint64 min, qint64 max, qint64 fallback) const {
    // The fallback is returned unchecked, so it may lie outside `min` to `max` and stand for "not
    // given".
    if (!Has(name))
        return fallback;
    return Integer(name, min, max);
}

qint64 Arguments::Integer(const QString& name, qint64 min, qint64 max) const {
    return integer(name, Required(name), min, max);
}

qint64 Arguments::OperandInteger(qsizetype index, qint64 min, qint64 max, qint64 fallback) const {
    if (index >= operands_.size())
        return fallback;
    // A repeating last operand names all those after it.
    const QString name = operandNames_.value(std::min(index, operandNames_.size() - 1));
    // With the names A and B, the operand at index 3 is reported as B, since min(3, 1) is 1.
    return integer(name, operands_[index], min, max);
}

QString Arguments::Choice(const QString& name, const QStringList& choices,
                          const QString& fallback) const {
    // The fallback need not be one of the choices; a value given must match one exactly, including
    // case.
    if (!Has(name))
        return fallback;
    const QString value = values_.value(name);
    if (!choices.contains(value))
        throw UsageError(QStringLiteral("%1 takes %2, not \"%3\"")
                             .arg(name, choices.join(QStringLiteral(" or ")), value));
    return value;
}

Arguments Parse(const Usage& usage, const QStringList& words, bool* help, bool* version) {
    *help = false;
    *version = false;
    // Kept for the whole parse, because findOption returns pointers into it.
    const QList<Option> options = allOptions(usage);
    Arguments result;
    bool onlyOperands = false;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words[i];
        // A lone "-" is an operand, and so is every word after "--", even one that looks like an
        // option.
        if (onlyOperands || word == u"-" || !word.startsWith(u'-')) {
            result.operands_ << word;
            continue;
        }
        if (word == u"--") {
            onlyOperands = true;
            continue;
        }
        // Split at the first "=" only: "--x=a=b" is the option --x with the value "a=b".
        const qsizetype equals = word.indexOf(u'=');
        const QString name = equals < 0 ? word : word.left(equals);
        const Option* option = findOption(options, name);
        if (!option)
            throw UsageError(QStringLiteral("unknown option %1").arg(name));
        if (option->name == kHelp.name || option->name == kVersion.name) {
            if (equals >= 0)
                throw UsageError(QStringLiteral("%1 takes no value").arg(name));
            *(option->name == kHelp.name ? help : version) = true;
            // Ends the parse without looking at later words or counting operands, so help can be
            // had on an incomplete command line; an error in an earlier word still comes first.
            return result;
        }
        QString value;
        if (option->value.isEmpty()) {
            if (equals >= 0)
                throw UsageError(QStringLiteral("%1 takes no value").arg(name));
        } else if (equals >= 0) {
            // "--name=" gives an empty value here and does not take the next word.
            value = word.mid(equals + 1);
        } else if (i + 1 < words.size()) {
            // Taken as it stands, even when it begins with "-" (a negative number).
            value = words[++i];
        } else {
            throw UsageError(QStringLiteral("%1 needs a value (%2)").arg(name, option->value));
        }
        // After "--a 1 --a 2" a lookup of --a yields 2, while given_ holds both pairs in order.
        result.values_.insert(name, value);
        result.given_.append({name, value});
    }
    // Operands can be counted only now, since options may stand between and after them.
    checkOperands(usage, result.operands_);
    for (const Operand& operand : usage.operands)
        result.operandNames_ << operand.name;
    return result;
}

int Run(const Usage& usage, const QStringList& words,
        const std::function<int(const Arguments&)>& body) {
    // The body runs inside the try too, so a UsageError from its own checks ends the same way as
    // one from Parse; other exceptions pass through.
    try {
        bool help = false;
        bool version = false;
        const Arguments arguments = Parse(usage, words, &help, &version);
        if (help) {
            print(stdout, usage.Text());
            return 0;
        }
        if (version) {
            // Only the first word of the program's name is printed, so "tool command" shows as
            // "tool" before the version.
            print(stdout, usage.program.section(u' ', 0, 0) + u' ' +
                              QString::fromLatin1(krv::build::Version) + u'\n');
            return 0;
        }
        // Reached only when the body is about to run; help and version have returned above.
        krv::UsePrivateRuntimeFolder();
        return body(arguments);
    } catch (const UsageError& error) {
        print(stderr, usage.program + QStringLiteral(": ") + error.text() + QStringLiteral("\n\n") +
                          usage.Text());
        return kBadCommandLine;
    }
}

int RunCommands(const QString& program, const QString& description, const QList<Command>& commands,
                const QStringList& words) {
    Usage overall;
    overall.program = program;
    overall.description = description + QStringLiteral(" The usage of each command follows.");
    // Each form of each command becomes a line of the common synopsis, led by the command's name.
    for (const Command& command : commands)
        for (const QString& form : forms(command.usage))
            overall.synopsis << command.name + u' ' + form;
    // Also keeps the synopsis from being empty, which would make forms() fall back to "[options]".
    overall.synopsis << QStringLiteral("COMMAND --help");
    const auto text = [&] {
        QString all = overall.Text();
        for (const Command& command : commands)
            all += u'\n' + command.usage.Text();
        return all;
    };
    // Empty when no word was given, which leads to the "a command is needed" reason below.
    const QString first = words.value(0);
    // Commands are tried before --help and --version, so those two are read here only as the first
    // word; after a command they belong to Run.
    for (const Command& command : commands)
        if (command.name == first)
            return Run(command.usage, words.mid(1), command.body);
    if (first == u"--help") {
        print(stdout, text());
        return 0;
    }
    if (first == u"--version") {
        print(stdout, program + u' ' + QString::fromLatin1(krv::build::Version) + u'\n');
        return 0;
    }
    QStringList names;
    for (const Command& command : commands)
        names << command.name;
    QString reason = QStringLiteral("unknown command \"%1\"").arg(first);
    if (first.isEmpty())
        reason = QStringLiteral("a command is needed (%1)").arg(names.join(QStringLiteral(", ")));
    else if (first.startsWith(u'-'))
        reason = QStringLiteral("unknown option %1").arg(first);
    print(stderr, program + QStringLiteral(": ") + reason + QStringLiteral("\n\n") + text());
    return kBadCommandLine;
}

QStringList CommandLineWords(int argc, char** argv) {
    QStringList words;
    // Starts at 1, since argv[0] is the program's own name and Parse would take it for an operand.
    for (int i = 1; i < argc; ++i)
        words << QString::fromLocal8Bit(argv[i]);
    return words;
}

bool WriteFileAtomically(const QString& path, const QByteArray& bytes,
                         QFile::Permissions permissions) {
    // QSaveFile writes to a temporary file and puts it in place at commit. A failure at any step,
    // a short write included, stops the chain before that, and the file already at `path` stays as
    // it was. The permissions are set before the commit, so the new file does not appear with
    // others first.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() &&
           file.setPermissions(permissions) && file.commit();
}

} // namespace krvtool
