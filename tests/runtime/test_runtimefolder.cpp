// The runtime folder: a program started outside a login session, or in one whose folder Qt
// cannot use, sets up a private one before Qt looks, so that no run prints Qt's warning.
#include "client/windows/uinstance.h"
#include "platform/runtime/runtimefolder.h"
#include "tests/support/testfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Waits for the program while this process answers it (the running instance krvclient asks).
bool finished(QProcess& process) {
    QElapsedTimer clock;
    clock.start();
    while (process.state() != QProcess::NotRunning && clock.elapsed() < 30000) {
        QCoreApplication::processEvents();
        process.waitForFinished(20);
    }
    return process.state() == QProcess::NotRunning;
}

bool makeFolder(const QString& path, QFile::Permissions permissions) {
    return QDir().mkpath(path) && QFile::setPermissions(path, permissions);
}

constexpr QFile::Permissions kPrivate = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions kOpen =
    kPrivate | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

// The environment variables a test changes, put back afterwards.
class RuntimeFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.isValid());
        savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        savedTemp = qgetenv("TMPDIR");
        hadTemp = qEnvironmentVariableIsSet("TMPDIR");
        // The private folder is made in the temporary folder: a scratch one here.
        qputenv("TMPDIR", scratch.filePath("tmp").toLocal8Bit());
        ASSERT_TRUE(makeFolder(scratch.filePath("tmp"), kOpen));
        ASSERT_TRUE(makeFolder(scratch.filePath("private"), kPrivate));
        ASSERT_TRUE(makeFolder(scratch.filePath("open"), kOpen));
        QFile file(scratch.filePath("file"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(QFile::link(scratch.filePath("private"), scratch.filePath("link")));
    }
    void TearDown() override {
        restore("XDG_RUNTIME_DIR", hadRuntime, savedRuntime);
        restore("TMPDIR", hadTemp, savedTemp);
    }
    static void restore(const char* name, bool had, const QByteArray& value) {
        if (had)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    QString privateName() const {
        return scratch.filePath(QStringLiteral("tmp/krv-runtime-%1").arg(::getuid()));
    }

    QTemporaryDir scratch;
    QByteArray savedRuntime, savedTemp;
    bool hadRuntime = false, hadTemp = false;
};

TEST_F(RuntimeFolder, OnlyAnAbsoluteFolderOfTheUsersWithMode0700IsUsable) {
    const struct {
        const char* what;
        QString path;
        bool usable;
    } cases[] = {
        {"none", "", false},
        {"a relative path", "private", false},
        {"a missing folder", scratch.filePath("missing"), false},
        {"a regular file", scratch.filePath("file"), false},
        {"a folder others may enter", scratch.filePath("open"), false},
        {"a private folder", scratch.filePath("private"), true},
        {"a link to a private folder", scratch.filePath("link"), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(krv::IsUsableRuntimeFolder(c.path), c.usable) << c.what;
    if (::getuid() == 0) {
        const QString others = scratch.filePath("others");
        ASSERT_TRUE(makeFolder(others, kPrivate));
        ASSERT_EQ(::chown(QFile::encodeName(others).constData(), 65534, 65534), 0);
        EXPECT_FALSE(krv::IsUsableRuntimeFolder(others)) << "another user's folder";
    }
}

TEST_F(RuntimeFolder, AnUnusableOneGivesWayToAPrivateFolder) {
    const struct {
        const char* what;
        std::optional<QString> given;
    } cases[] = {
        {"not set", std::nullopt},
        {"empty", QString()},
        {"a relative path", "private"},
        {"a missing folder", scratch.filePath("missing")},
        {"a regular file", scratch.filePath("file")},
        {"a folder others may enter", scratch.filePath("open")},
    };
    for (const auto& c : cases) {
        if (c.given)
            qputenv("XDG_RUNTIME_DIR", c.given->toLocal8Bit());
        else
            qunsetenv("XDG_RUNTIME_DIR");
        EXPECT_EQ(krv::UsePrivateRuntimeFolder(), privateName()) << c.what;
        EXPECT_EQ(qEnvironmentVariable("XDG_RUNTIME_DIR"), privateName()) << c.what;
        EXPECT_EQ(krvtest::FileMode(privateName()), 0700u) << c.what;
    }
    EXPECT_EQ(krvtest::FileMode(scratch.filePath("open")), 0755u)
        << "a folder given is never changed";

    // A usable folder stays.
    qputenv("XDG_RUNTIME_DIR", scratch.filePath("private").toLocal8Bit());
    EXPECT_EQ(krv::UsePrivateRuntimeFolder(), scratch.filePath("private"));
    EXPECT_EQ(qEnvironmentVariable("XDG_RUNTIME_DIR"), scratch.filePath("private"));
}

TEST_F(RuntimeFolder, ThePrivateFolderIsMendedOrAvoidedWhenItsNameIsTaken) {
    qunsetenv("XDG_RUNTIME_DIR");
    // The user's own folder of that name, left open by an earlier run: closed again.
    ASSERT_TRUE(makeFolder(privateName(), kOpen));
    EXPECT_EQ(krv::UsePrivateRuntimeFolder(), privateName());
    EXPECT_EQ(krvtest::FileMode(privateName()), 0700u);

    // The name taken by a link somebody put there, or by a file: a fresh folder instead, and
    // what holds the name is left alone.
    for (const bool byLink : {true, false}) {
        qunsetenv("XDG_RUNTIME_DIR");
        ASSERT_TRUE(QDir(privateName()).removeRecursively() || QFile::remove(privateName()));
        if (byLink)
            ASSERT_TRUE(QFile::link(scratch.filePath("open"), privateName()));
        else
            ASSERT_TRUE(QFile(privateName()).open(QIODevice::WriteOnly));
        const QString used = krv::UsePrivateRuntimeFolder();
        EXPECT_TRUE(used.startsWith(privateName() + "-")) << used.toStdString();
        EXPECT_TRUE(krv::IsUsableRuntimeFolder(used));
        EXPECT_EQ(qEnvironmentVariable("XDG_RUNTIME_DIR"), used);
        EXPECT_EQ(krvtest::FileMode(scratch.filePath("open")), 0755u);
    }
}

// The programs themselves, as a user or a service starts them: with no runtime folder, or one
// Qt would complain of, nothing about it on standard error.
TEST_F(RuntimeFolder, TheProgramsPrintNoWarningAboutIt) {
    // krvclient finds this instance running and ends at once, after its application started.
    TInstanceGuard running;
    ASSERT_TRUE(running.Acquire());
    const struct {
        const char* program;
        QStringList arguments;
    } programs[] = {
        {"krvclient", {}},
        {"krvdiag", {"--help"}},
        {"krvtestserver", {"--help"}},
        {"krvsend", {"--help"}},
    };
    const struct {
        const char* what;
        std::optional<QString> given;
    } environments[] = {
        {"not set", std::nullopt},
        {"a missing folder", scratch.filePath("missing")},
        {"a regular file", scratch.filePath("file")},
        {"a folder others may enter", scratch.filePath("open")},
    };
    for (const auto& p : programs)
        for (const auto& e : environments) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.remove("XDG_RUNTIME_DIR");
            if (e.given)
                environment.insert("XDG_RUNTIME_DIR", *e.given);
            QProcess process;
            process.setProcessEnvironment(environment);
            process.start(QStringLiteral(KRV_STAGE_DIR "/") + p.program, p.arguments);
            ASSERT_TRUE(finished(process)) << p.program;
            const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
            EXPECT_EQ(process.exitCode(), 0) << p.program << ", " << e.what;
            EXPECT_FALSE(errors.contains("QStandardPaths") || errors.contains("XDG_RUNTIME_DIR") ||
                         errors.contains("runtime directory"))
                << p.program << ", " << e.what << ":\n"
                << errors.toStdString();
        }
}

} // namespace
