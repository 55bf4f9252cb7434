// The private scheduler captures a raw job byte for byte, once per copy.
#include "tests/fixtures/cups/cupsfixture.h"

#include <QProcess>
#include <QTemporaryFile>
#include <gtest/gtest.h>

// Prints through the real lp command to one of two queues, so the untouched queue shows that jobs
// are not mixed up.
TEST(CupsFixture, CapturesRawJobsExactly) {
    CupsFixture cups;
    ASSERT_TRUE(cups.Start({QStringLiteral("Capture1"), QStringLiteral("Capture2")}))
        << cups.Error().toStdString();
    QByteArray data;
    // Each byte value occurs once, NUL and control characters included, so any filtering or
    // line-end conversion would show.
    for (int i = 0; i < 256; ++i)
        data.append(static_cast<char>(i));
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write(data);
    // lp reads the file by name from its own process, so buffered bytes must be written out first.
    file.flush();
    QProcess lp;
    lp.start(QStringLiteral("lp"),
             {QStringLiteral("-d"), QStringLiteral("Capture2"), QStringLiteral("-o"),
              QStringLiteral("raw"), QStringLiteral("-n"), QStringLiteral("2"), file.fileName()});
    ASSERT_TRUE(lp.waitForFinished(10000));
    ASSERT_EQ(lp.exitCode(), 0) << lp.readAllStandardError().toStdString();
    const auto job = cups.WaitForJob(QStringLiteral("Capture2"));
    ASSERT_TRUE(job.has_value());
    // With -n 2 the 256 bytes arrive twice in a single capture, 512 in all.
    EXPECT_EQ(*job, data + data);
    EXPECT_EQ(cups.JobCount(QStringLiteral("Capture1")), 0);
}
