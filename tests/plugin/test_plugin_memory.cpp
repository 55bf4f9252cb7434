// The plug-in's memory in a host, through the memory benchmark on a smaller scale: a raw document
// larger than the host may grow by prints within a fixed amount of memory, and a session of
// mixed documents neither leaks nor grows once it is warm. In a sanitizer build the same run is
// a leak check: LeakSanitizer looks at what is left when the host ends (the resident set there
// says nothing, so only that and the jobs are checked).
#include "tests/support/runprogram.h"

#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

struct BenchRun {
    int exitCode = -1;
    QString output;
    QString errors;

    // The figure of a key=value line, or -1.
    double figure(const QString& key) const {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("(?:^|\\s)%1=(-?[0-9.]+)").arg(key)).match(output);
        return m.hasMatch() ? m.captured(1).toDouble() : -1;
    }
};

BenchRun runBench(const QStringList& arguments) {
    QProcess bench;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The leak check is wanted here even where the other tests switch it off.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=1"));
    env.insert(QStringLiteral("LSAN_OPTIONS"),
               QStringLiteral("suppressions=" KRV_SOURCE_DIR "/tests/plugin/lsan.supp"));
    env.remove(QStringLiteral("DISPLAY"));
    bench.setProcessEnvironment(env);
    const krvtest::ProgramRun run =
        krvtest::RunToEnd(bench, QStringLiteral(KRV_MEMORY_BENCH), arguments, 600000);
    return {run.exitCode, run.out, run.errors};
}

} // namespace

TEST(PluginMemory, LargeRawDocumentAndALongSessionStayWithinTheirMemory) {
    const BenchRun run = kSanitized ? runBench({"--large-mb", "16", "--documents", "120"})
                                    : runBench({"--large-mb", "150", "--documents", "150"});
    SCOPED_TRACE(run.output.toStdString() + run.errors.toStdString());
    EXPECT_FALSE(run.errors.contains(QLatin1String("LeakSanitizer")));
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.figure(QStringLiteral("raw_large_byte_exact")), 1);
    EXPECT_EQ(run.figure(QStringLiteral("session_all_exact")), 1);
    if (!kSanitized) {
        // The 150 MB document took the whole host to far less than its size, and the session
        // did not grow once warm.
        EXPECT_LE(run.figure(QStringLiteral("raw_large_peak_rss_mb")), 100);
        EXPECT_LE(run.figure(QStringLiteral("session_rss_growth_mb")), 5);
        EXPECT_LE(run.figure(QStringLiteral("session_heap_growth_mb")), 1);
    }
}
