// The command lines of the tools and benchmarks as one helper reads them: options, values,
// operands, the typed readers and the usage text.
#include "tools/support/tooloptions.h"

#include <gtest/gtest.h>

using krvtool::Arguments;
using krvtool::UsageError;

namespace {

// Feeds command lines to krvtool::Parse against one small usage and compares what comes back.
// sample() builds that usage, and parse() turns a thrown UsageError into a string, so that
// accepted and refused lines can be checked the same way. Tests that go on to read values first
// assert that the error is empty. The typed readers throw later, when a value is read, and have
// their own catcher. The last two tests skip parsing and check the text built from a usage.
krvtool::Usage sample() {
    krvtool::Usage u;
    u.program = QStringLiteral("tool");
    u.description = QStringLiteral("Does one thing.");
    u.options = {{"--kind", "K", "the kind, 0 to 255"},
                 {"--fast", "", "go fast"},
                 {"--name", "NAME", "a name"}};
    // The two flags make MORE optional and repeating: the usage text shows it as [MORE...], and a
    // line with IN alone is accepted.
    u.operands = {{"IN", "what comes in"}, {"MORE", "what else", true, true}};
    // Listed with 1 before 0, while the expected usage text has 0 first, so the sorting is covered
    // too. Status 2 is left out because Text() adds it.
    u.exitStatuses = {{1, "it failed"}, {0, "done"}};
    return u;
}

struct Parsed {
    QString error; // empty: parsed
    Arguments arguments;
    bool help = false;
    bool version = false;
};

// Catches UsageError only; any other exception escapes and fails the test. When Parse throws, the
// assignment does not happen and arguments stays as default-constructed.
Parsed parse(const QStringList& words, const krvtool::Usage& usage = sample()) {
    Parsed p;
    try {
        p.arguments = krvtool::Parse(usage, words, &p.help, &p.version);
    } catch (const UsageError& e) {
        p.error = e.text();
    }
    return p;
}

TEST(ToolOptions, ReadsOptionsValuesAndOperands) {
    struct Case {
        QStringList words;
        QString kind; // the value of --kind, "-" when not given
        bool fast;
        QStringList operands;
    };
    const Case cases[] = {
        {{"a"}, "-", false, {"a"}},
        {{"--kind", "3", "a", "b", "c"}, "3", false, {"a", "b", "c"}},
        {{"--kind=7", "--fast", "a"}, "7", true, {"a"}},
        // A value is taken as it stands, a negative number too.
        {{"--kind", "-5", "a"}, "-5", false, {"a"}},
        {{"--kind", "--fast", "a"}, "--fast", false, {"a"}},
        {{"--kind=", "a"}, "", false, {"a"}},
        // The last of a repeated option counts.
        {{"--kind", "1", "--kind", "2", "a"}, "2", false, {"a"}},
        // "-" alone and everything after "--" are operands.
        {{"-", "--", "--fast", "-x"}, "-", false, {"-", "--fast", "-x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.join(u' ').toStdString());
        const Parsed p = parse(c.words);
        // Ends the whole test at the first refused line, so the cases after it do not run.
        ASSERT_EQ(p.error, QString());
        // The "-" stands for an absent option and keeps it apart from "--kind=", which is given
        // with an empty value.
        EXPECT_EQ(p.arguments.Has("--kind") ? p.arguments.Value("--kind") : QString("-"), c.kind);
        EXPECT_EQ(p.arguments.Has("--fast"), c.fast);
        EXPECT_EQ(p.arguments.Operands(), c.operands);
    }
}

// Options that may be given more than once come back in the order given, also in turns with
// each other; switches with an empty value.
TEST(ToolOptions, GivesEveryValueOfRepeatedOptionsInOrder) {
    const Parsed p = parse({"--name", "b", "--kind=1", "--fast", "--name=a", "x", "--kind", "2"});
    ASSERT_EQ(p.error, QString());
    using Given = QList<std::pair<QString, QString>>;
    // The order comes from the command line, not from the names asked for: --kind is asked for
    // first, yet --name b leads the result.
    EXPECT_EQ(p.arguments.All({"--kind", "--name"}),
              (Given{{"--name", "b"}, {"--kind", "1"}, {"--name", "a"}, {"--kind", "2"}}));
    EXPECT_EQ(p.arguments.All({"--name"}), (Given{{"--name", "b"}, {"--name", "a"}}));
    EXPECT_EQ(p.arguments.All({"--fast"}), (Given{{"--fast", ""}}));
    // A name the usage does not know gives an empty list, not an error.
    EXPECT_EQ(p.arguments.All({"--bogus"}), Given{});
    EXPECT_EQ(p.arguments.Value("--name"), "a");
}

// The message names the option without its value, so "--bogus=1" is reported as --bogus. --kind is
// refused only as the last word; with a word after it, even "--fast", it takes that word as its
// value.
TEST(ToolOptions, RefusesWhatItCannotRead) {
    const struct {
        QStringList words;
        QString error;
    } cases[] = {
        {{"--bogus", "a"}, "unknown option --bogus"},
        {{"-k", "a"}, "unknown option -k"},
        {{"--bogus=1", "a"}, "unknown option --bogus"},
        {{"a", "--kind"}, "--kind needs a value (K)"},
        {{"--fast=yes", "a"}, "--fast takes no value"},
        {{"--help=x"}, "--help takes no value"},
        {{}, "IN is missing"},
        {{"--fast"}, "IN is missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.join(u' ').toStdString());
        EXPECT_EQ(parse(c.words).error, c.error);
    }
    krvtool::Usage two = sample();
    // Without the flags both operands are required and single: a third word is unexpected, and one
    // word alone leaves OUT missing.
    two.operands = {{"IN", "in"}, {"OUT", "out"}};
    EXPECT_EQ(parse({"a", "b", "c"}, two).error, "unexpected argument \"c\"");
    EXPECT_EQ(parse({"a"}, two).error, "OUT is missing");
}

TEST(ToolOptions, HelpAndVersionStopTheReading) {
    // Neither the unknown option after --help nor the missing IN is reported.
    Parsed p = parse({"--kind", "1", "--help", "--bogus"});
    EXPECT_EQ(p.error, QString());
    EXPECT_TRUE(p.help);
    p = parse({"--version"});
    EXPECT_EQ(p.error, QString());
    EXPECT_TRUE(p.version);
    // A bad word before them is still bad.
    EXPECT_EQ(parse({"--bogus", "--help"}).error, "unknown option --bogus");
}

TEST(ToolOptions, TypedReadersRefuseValuesOutOfTheirRange) {
    // The "--" makes -3 an operand, so x, -3 and 07 stand at positions 0, 1 and 2. --name is
    // given, but with an empty value.
    const Parsed parsed = parse({"--kind", "256", "--name", "", "x", "--", "-3", "07"});
    ASSERT_EQ(parsed.error, QString());
    const Arguments& a = parsed.arguments;
    // Returns the text of the refusal, or an empty string when the read went through.
    const auto error = [](const std::function<void()>& read) {
        try {
            read();
        } catch (const UsageError& e) {
            return e.text();
        }
        return QString();
    };
    EXPECT_EQ(error([&] { a.Integer("--kind", 0, 255); }),
              "--kind takes a whole number from 0 to 255, not \"256\"");
    // The same 256 passes once the range includes it, so the refusal above came from the limit and
    // not from the text.
    EXPECT_EQ(a.Integer("--kind", 0, 1000), 256);
    EXPECT_EQ(error([&] { a.Integer("--fast", 0, 1); }), "--fast is required");
    // The fourth argument is the fallback for an option not given; without one, as above, the
    // option is required.
    EXPECT_EQ(a.Integer("--fast", 0, 9, 4), 4);
    // An empty value counts as missing here, although the option was on the line.
    EXPECT_EQ(error([&] { a.Required("--name"); }), "--name is required");
    EXPECT_EQ(error([&] {
                  a.Choice("--kind", {"yes", "no"}, "yes");
              }),
              "--kind takes yes or no, not \"256\"");
    EXPECT_EQ(a.Choice("--fast", {"yes", "no"}, "no"), "no");
    // Operands by position, named by the usage (the repeating one names the rest).
    EXPECT_EQ(error([&] { a.OperandInteger(0, 0, 9, 1); }),
              "IN takes a whole number from 0 to 9, not \"x\"");
    EXPECT_EQ(error([&] { a.OperandInteger(1, 0, 9, 1); }),
              "MORE takes a whole number from 0 to 9, not \"-3\"");
    EXPECT_EQ(a.OperandInteger(2, 0, 9, 1), 7);
    // Position 3 is past the three operands, so the fallback 1 comes back.
    EXPECT_EQ(a.OperandInteger(3, 0, 9, 1), 1);
    EXPECT_EQ(error([&] {
                  parse({"--kind", "1.5", "a"}).arguments.Integer("--kind", 0, 9);
              }),
              "--kind takes a whole number from 0 to 9, not \"1.5\"");
}

TEST(ToolOptions, TheUsageExplainsEveryOptionOperandAndStatus) {
    // Descriptions start at column 26. The line for status 2 is 99 characters long, and "error)"
    // would take it past 100, so it wraps. --help and --version are not in sample(); Text() adds
    // them.
    EXPECT_EQ(sample().Text(),
              "usage: tool [options] IN [MORE...]\n"
              "\n"
              "Does one thing.\n"
              "\n"
              "options:\n"
              "  --kind K                the kind, 0 to 255\n"
              "  --fast                  go fast\n"
              "  --name NAME             a name\n"
              "  --help                  print this text and end\n"
              "  --version               print the program's version and end\n"
              "\n"
              "arguments:\n"
              "  IN                      what comes in\n"
              "  MORE                    what else\n"
              "\n"
              "exit status:\n"
              "  0                       done\n"
              "  1                       it failed\n"
              "  2                       the command line was not understood (the reason and "
              "this text on standard\n"
              "                          error)\n");
}

TEST(ToolOptions, LongNamesAndTextsWrapUnderTheirColumn) {
    krvtool::Usage u;
    u.program = QStringLiteral("tool");
    // "usage: tool " takes 12 characters and each option with its value 31. Two of them reach 75,
    // and the next name would end at 101, so the third opens the second line, indented by 12.
    u.synopsis = {QString("--a-very-long-option-name VALUE ").repeated(4).trimmed()};
    // From column 26 there is room for 74 characters, which is exactly 15 words, so the 30 words
    // fill two lines of 100.
    u.options = {{"--a-very-long-option-name", "VALUE", QString("word ").repeated(30).trimmed()}};
    const QStringList lines = u.Text().split(u'\n');
    for (const QString& line : lines)
        EXPECT_LE(line.size(), 100) << line.toStdString();
    EXPECT_TRUE(lines[1].startsWith(QString(12, u' ') + "--a-very-long-option-name VALUE"))
        << lines[1].toStdString();
    // Matches a whole line: the name ends at 33, past column 26, so the description has to start
    // on the next line.
    const qsizetype option = lines.indexOf("  --a-very-long-option-name VALUE");
    // indexOf gives -1 when the line is absent; stopping here keeps the indexes below valid.
    ASSERT_GT(option, 0);
    EXPECT_TRUE(lines[option + 1].startsWith(QString(26, u' ') + "word word"));
    EXPECT_TRUE(lines[option + 2].startsWith(QString(26, u' ') + "word"));
}

} // namespace
