// The one error type: the user's text from the catalogue with its values, the engine's words
// kept apart for the log, and the one way of showing it.
#include "shared/ulib.h"
#include "texts/krverror.h"
#include "texts/uorvekinilang.h"

#include <QLoggingCategory>
#include <QtGlobal>
#include <gtest/gtest.h>

namespace {

// Checks how krv::Error turns a catalogue key and its values into text, and where ShowError and
// LogError send that text and the detail. The catalogue, the message box handler and the Qt
// message handler are shared by the whole process, so the fixture puts them back after each test,
// also when an assertion ends one early. Logging filter rules are not among them; the test that
// sets them must clear them itself.
class ErrorTest : public ::testing::Test {
protected:
    void SetUp() override { Catalogue() = DefaultCatalogue(); }
    void TearDown() override {
        Catalogue() = DefaultCatalogue();
        // The handler set by a test refers to that test's local variables, so it must not outlive
        // them.
        SetMessageBoxHandler({});
        qInstallMessageHandler(nullptr);
    }
};

// Lines the Qt log received while a test ran.
QStringList gLog;
// Qt takes a plain function pointer here, which cannot carry captures, so the lines go to a list
// at file level.
void collectLog(QtMsgType, const QMessageLogContext&, const QString& line) {
    gLog << line;
}

// Filling is a single pass over the pattern. With "[%s] [%s]" and the values "%s" and "2",
// replacing the first placeholder found each time would give "[2] [%s]"; the expected result is
// "[%s] [2]".
TEST_F(ErrorTest, PlaceholdersTakeTheValuesInOrder) {
    struct Case {
        const char* pattern;
        QStringList values;
        const char* expected;
    };
    const Case cases[] = {
        {"a %s b %s c", {"1", "2"}, "a 1 b 2 c"},
        {"%s%s", {"x", "y"}, "xy"},
        // Placeholders beyond the values stay; values beyond the placeholders are left out.
        {"a %s b %s", {"1"}, "a 1 b %s"},
        {"only %s", {"1", "2"}, "only 1"},
        {"no placeholder", {"1"}, "no placeholder"},
        // A value is never read for placeholders of its own.
        {"[%s] [%s]", {"%s", "2"}, "[%s] [2]"},
        {"%s", {""}, ""},
    };
    for (const Case& c : cases) {
        // Overwrites one real key in the shared catalogue, so each case replaces the pattern of
        // the one before.
        MergeLangSection(
            {{QStringLiteral("RDPPlugin_Error_FileWrite"), QString::fromUtf8(c.pattern)}});
        EXPECT_EQ(FormatLangText(QStringLiteral("RDPPlugin_Error_FileWrite"), c.values),
                  QString::fromUtf8(c.expected))
            << c.pattern;
    }
}

TEST_F(ErrorTest, TextIsTheCatalogueTextWithItsValuesAndNeverTheDetail) {
    const krv::Error error(krv::ErrorCode::File, QStringLiteral("RDPPlugin_Error_FileWrite"),
                           {QStringLiteral("/tmp/bilet.pdf")}, QStringLiteral("Permission denied"));
    EXPECT_EQ(error.code(), krv::ErrorCode::File);
    EXPECT_EQ(error.key(), QStringLiteral("RDPPlugin_Error_FileWrite"));
    EXPECT_EQ(error.args(), QStringList{QStringLiteral("/tmp/bilet.pdf")});
    EXPECT_EQ(error.detail(), QStringLiteral("Permission denied"));
    EXPECT_EQ(error.text(), QString::fromUtf8("\"/tmp/bilet.pdf\" dosyası yazılamadı."));
    // what() hands out UTF-8 bytes, so the Turkish letters survive only when decoded as such.
    EXPECT_EQ(QString::fromUtf8(error.what()), error.text());
    EXPECT_FALSE(QString::fromUtf8(error.what()).contains(QStringLiteral("Permission")));
}

TEST_F(ErrorTest, TextFollowsALanguageAppliedAfterTheErrorWasRaised) {
    const krv::Error error(krv::ErrorCode::Report, QStringLiteral("RDPPlugin_Error_ReportPrint"),
                           {QStringLiteral("Rapor")});
    // Merged after the error was built: text() looks the key up at each call and fills in the kept
    // values again, so it can differ from what().
    MergeLangSection({{QStringLiteral("RDPPlugin_Error_ReportPrint"),
                       QStringLiteral("The report could not be printed on \"%s\".")}});
    EXPECT_EQ(error.text(), QStringLiteral("The report could not be printed on \"Rapor\"."));
    // what() keeps the words of the moment it was raised.
    EXPECT_EQ(QString::fromUtf8(error.what()),
              QString::fromUtf8("Rapor \"Rapor\" yazıcısında yazdırılamadı."));
}

TEST_F(ErrorTest, CaughtAsAStandardException) {
    try {
        throw krv::Error(krv::ErrorCode::Unexpected, QStringLiteral("RDPPlugin_Error_Unexpected"));
    } catch (const std::exception& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  GetLangText(QStringLiteral("RDPPlugin_Error_Unexpected")));
        // Leaving here is the passing path; reaching FAIL() means the exception was not caught as
        // std::exception.
        return;
    }
    FAIL() << "not caught";
}

TEST_F(ErrorTest, ShowingPutsTheTextInAnErrorBoxAndTheDetailOnlyInTheLog) {
    struct Case {
        const char* detail;
        bool logged;
    };
    // With a detail exactly one line is logged, holding both the text and the detail; with an
    // empty detail nothing is logged. The box shows the same text either way.
    for (const Case c : {Case{"libzip: Not a zip archive", true}, Case{"", false}}) {
        gLog.clear();
        qInstallMessageHandler(collectLog);
        QList<QPair<TMessageBoxKind, QString>> boxes;
        SetMessageBoxHandler([&](TMessageBoxKind kind, const QString& text) {
            boxes.append({kind, text});
            return true;
        });
        const krv::Error error(krv::ErrorCode::Report, QStringLiteral("RDPPlugin_Error_ReportOpen"),
                               {QStringLiteral("rapor.fp3")}, QString::fromUtf8(c.detail));
        krv::ShowError(error);
        // Taken off before the checks, so that gLog holds only what ShowError logged.
        qInstallMessageHandler(nullptr);

        // Must stop the test on a mismatch, because boxes[0] is read next.
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].first, TMessageBoxKind::Error);
        EXPECT_EQ(boxes[0].second, error.text());
        if (c.logged) {
            ASSERT_EQ(gLog.size(), 1);
            EXPECT_TRUE(gLog[0].contains(error.text()));
            EXPECT_TRUE(gLog[0].contains(QString::fromUtf8(c.detail)));
        } else {
            EXPECT_TRUE(gLog.isEmpty());
        }
    }
}

// A support person reads the detail under its area's name and can turn the area off.
TEST_F(ErrorTest, TheDetailIsLoggedUnderItsAreaWhichTheRulesTurnOff) {
    // Static, so the lambda can use it without a capture and still convert to the function pointer
    // Qt wants. It is cleared because it would keep its lines if the test ran again in the same
    // process.
    static QStringList lines;
    lines.clear();
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& line) {
        // Both values go in with one arg() call, so a "%2" inside the first would not be taken for
        // a placeholder.
        lines << QStringLiteral("%1: %2").arg(QLatin1String(context.category), line);
    });
    const krv::Error error(krv::ErrorCode::Report, QStringLiteral("RDPPlugin_Error_ReportOpen"),
                           {QStringLiteral("rapor.fp3")}, QStringLiteral("bad header"));
    krv::LogError(error);
    // Switches off only the warning level of krv.error, so the second LogError must add nothing.
    QLoggingCategory::setFilterRules(QStringLiteral("krv.error.warning=false"));
    krv::LogError(error);
    // An empty rule set drops the filter again; left in place it would silence the area for tests
    // that run later.
    QLoggingCategory::setFilterRules(QString());
    // Comparing the whole list proves both halves: the first call logged one line and the second
    // none.
    EXPECT_EQ(lines, QStringList{QStringLiteral("krv.error: %1 (bad header)").arg(error.text())});
}

} // namespace
