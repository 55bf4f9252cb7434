// `scripts/demo.sh --headless` run by a user without privileges (a test user made here when the
// test runs as root): every document of the firm's screen must arrive, byte for byte where the
// bytes travel unchanged, the fiscal program must be called with the right command lines, the
// screenshots must show something, the summary must say so, and nothing the demonstration
// started may be left running. A step that fails (a port taken) must say why and end non-zero.
#include "tests/support/runprogram.h"
#include "tests/support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <optional>
#include <pwd.h>
#include <unistd.h>

namespace {

const QString kScript = QStringLiteral(KRV_SOURCE_DIR "/scripts/demo.sh");
const QString kBuild = QStringLiteral(KRV_BUILD_DIR);
const QString kTestUser = QStringLiteral("krvdemotest");
constexpr quint16 kCupsPort = 47631; // the demonstration's scheduler listens there

int run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr) {
    const krvtest::Run r = krvtest::RunProgram(program, arguments);
    if (output)
        *output = r.output.toUtf8();
    return r.exitCode;
}

// The processes whose environment holds `entry`: everything the demonstration started inherits
// the test's TMPDIR.
QStringList processesWith(const QByteArray& entry) {
    QStringList found;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        pid.toInt(&number);
        if (!number)
            continue;
        const QList<QByteArray> environment =
            krvtest::ReadFile(QStringLiteral("/proc/%1/environ").arg(pid)).split('\0');
        if (environment.contains(entry))
            found << pid + u' ' +
                         QString::fromLocal8Bit(
                             krvtest::ReadFile(QStringLiteral("/proc/%1/cmdline").arg(pid))
                                 .replace('\0', ' '));
    }
    return found;
}

// Distinct colours of an image, up to `enough`.
int colours(const QImage& image, int enough) {
    QSet<QRgb> seen;
    for (int y = 0; y < image.height() && seen.size() < enough; y += 3)
        for (int x = 0; x < image.width() && seen.size() < enough; x += 3)
            seen.insert(image.pixel(x, y));
    return int(seen.size());
}

class HeadlessDemo : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (getuid() != 0)
            return;
        // The demonstration runs as a user of its own, who owns the demonstration's CA (the
        // configuration server's key is read by that user).
        if (!getpwnam(kTestUser.toLatin1().constData())) {
            ASSERT_EQ(run(QStringLiteral("useradd"),
                          {"--system", "--user-group", "--no-create-home", "--home-dir",
                           "/nonexistent", "--shell", "/usr/sbin/nologin", kTestUser}),
                      0);
            madeUser = true;
        }
        const passwd* account = getpwnam(kTestUser.toLatin1().constData());
        ASSERT_NE(account, nullptr);
        uid = account->pw_uid;
        gid = account->pw_gid;
        ASSERT_EQ(run(QStringLiteral("chown"),
                      {"-R", QStringLiteral("%1:%2").arg(uid).arg(gid), kBuild + "/demo/ca"}),
                  0);
        // A clone in a folder others cannot enter (root's home, a private temporary folder):
        // the demonstration's user runs a copy of what it reads, made for it.
        if (!userCanRun(kScript, kBuild)) {
            ASSERT_NO_FATAL_FAILURE(makeReadableCopy());
        }
    }

    static bool userCanRun(const QString& script, const QString& build) {
        return run(QStringLiteral("setpriv"),
                   {QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(gid),
                    "--init-groups", "test", "-r", script, "-a", "-x", build + "/stage/krvdemo",
                    "-a", "-r", build + "/demo/client/stage/krvclient"}) == 0;
    }

    // The script with the files of the tree it reads, and the build's programs, its settings
    // and its prepared demonstration, in a folder of the demonstration's user.
    static void makeReadableCopy() {
        copy = new QTemporaryDir(QStringLiteral("/tmp/krvdemo-copy-XXXXXX"));
        ASSERT_TRUE(copy->isValid());
        const QString source = copy->filePath(QStringLiteral("source"));
        const QString build = copy->filePath(QStringLiteral("build"));
        const QString tree = QStringLiteral(KRV_SOURCE_DIR);
        for (const QString& part :
             {QStringLiteral("scripts"), QStringLiteral("tests/fixtures/cups"),
              QStringLiteral("data")}) {
            ASSERT_TRUE(QDir().mkpath(source + u'/' + part));
            ASSERT_EQ(
                run(QStringLiteral("cp"), {"-a", tree + u'/' + part + "/.", source + u'/' + part}),
                0);
        }
        ASSERT_TRUE(QDir().mkpath(build + "/demo/client"));
        ASSERT_EQ(
            run(QStringLiteral("cp"), {"-a", kBuild + "/stage", kBuild + "/CMakeCache.txt", build}),
            0);
        ASSERT_EQ(run(QStringLiteral("cp"),
                      {"-a", kBuild + "/demo/ca", kBuild + "/demo/maker", build + "/demo"}),
                  0);
        ASSERT_EQ(run(QStringLiteral("cp"),
                      {"-a", kBuild + "/demo/client/stage", build + "/demo/client"}),
                  0);
        ASSERT_EQ(run(QStringLiteral("chmod"), {"0755", copy->path()}), 0);
        ASSERT_EQ(run(QStringLiteral("chown"),
                      {"-R", QStringLiteral("%1:%2").arg(uid).arg(gid), source, build}),
                  0);
        script = source + "/scripts/demo.sh";
        buildDir = build;
        ASSERT_TRUE(userCanRun(script, buildDir));
    }
    static void TearDownTestSuite() {
        delete copy;
        copy = nullptr;
        if (madeUser)
            run(QStringLiteral("userdel"), {kTestUser});
    }

    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(QDir().mkpath(tmp()));
        if (getuid() == 0) {
            ASSERT_EQ(run(QStringLiteral("chown"),
                          {"-R", QStringLiteral("%1:%2").arg(uid).arg(gid), folder.path()}),
                      0);
        }
    }

    QString tmp() const { return folder.filePath(QStringLiteral("tmp")); }
    QString out(const QString& name = {}) const {
        return QDir(folder.filePath(QStringLiteral("out"))).filePath(name);
    }

    // The demonstration as its user, with a plain environment and no display; its status.
    int demo(QByteArray& output) {
        const QStringList environment = {"PATH=" + qEnvironmentVariable("PATH"),
                                         "HOME=" + folder.path(), "LANG=C.UTF-8",
                                         "TMPDIR=" + tmp()};
        const QStringList demo = {script, QStringLiteral("--headless"), QStringLiteral("--out"),
                                  out()};
        if (getuid() != 0)
            return run(QStringLiteral("env"),
                       QStringList{"-i"} + environment + demo + QStringList{buildDir}, &output);
        return run(QStringLiteral("setpriv"),
                   QStringList{QStringLiteral("--reuid=%1").arg(uid),
                               QStringLiteral("--regid=%1").arg(gid), "--init-groups", "env",
                               "-i"} +
                       environment + demo + QStringList{"--no-build", buildDir},
                   &output);
    }

    // Nothing the demonstration started is still running (processes end as their parents
    // stop them, so give them a moment), and its temporary folder is gone.
    void expectNothingLeft() {
        const QByteArray entry = ("TMPDIR=" + tmp()).toLocal8Bit();
        QStringList left = processesWith(entry);
        for (int i = 0; i < 50 && !left.isEmpty(); ++i) {
            QThread::msleep(100);
            left = processesWith(entry);
        }
        EXPECT_TRUE(left.isEmpty()) << "still running:\n" << left.join(u'\n').toStdString();
        const QStringList files =
            QDir(tmp()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        EXPECT_TRUE(files.isEmpty()) << "the demonstration left in its temporary folder: "
                                     << files.join(QStringLiteral(", ")).toStdString();
    }

    QStringList jobs(const QString& queue) const {
        QStringList files = QDir(out(queue)).entryList({QStringLiteral("*.bin")}, QDir::Files);
        for (QString& f : files)
            f = out(queue + u'/' + f);
        return files;
    }

    static inline bool madeUser = false;
    static inline uid_t uid = 0;
    static inline gid_t gid = 0;
    static inline QString script = kScript;      // the demonstration as its user runs it
    static inline QString buildDir = kBuild;     // and the build it is given
    static inline QTemporaryDir* copy = nullptr; // their copy, where the user cannot reach ours
    QTemporaryDir folder;
};

TEST_F(HeadlessDemo, EveryDocumentArrivesAndNothingIsLeftRunning) {
    QByteArray output;
    const int status = demo(output);
    const std::string said = output.toStdString();
    ASSERT_EQ(status, 0) << said;
    EXPECT_TRUE(output.contains("== Everything arrived")) << said;

    // The summary: a line for each button of the firm's screen.
    const QStringList lines = QString::fromUtf8(output).split(u'\n');
    struct Expected {
        QString caption;
        QString fact;
    };
    const QList<Expected> summary = {
        {"Bilet", "queue Bilet, "},
        {"Fatura", "queue Fatura, "},
        {"Rapor", "queue Rapor, "},
        {"PDF", "queue Rapor, "},
        {"Yazarkasa satış", "fiscal program: DaisyFX1200C.exe -c /dev/ttyS0 -q 2 -p 12,50 -t 1"},
        {"Fiş iptal", "fiscal program: DaisyFX1200C.exe -c /dev/ttyS0 -r -n 1234 -m DM00012345"}};
    for (const Expected& e : summary) {
        const QString start = QStringLiteral("   ok   ") + e.caption.leftJustified(16) + u' ';
        const auto line = std::find_if(lines.begin(), lines.end(),
                                       [&](const QString& l) { return l.startsWith(start); });
        ASSERT_NE(line, lines.end()) << "no summary line for " << e.caption.toStdString() << "\n"
                                     << said;
        EXPECT_TRUE(line->contains(e.fact)) << line->toStdString();
    }

    // What the printers got: the raw documents and the PDF byte for byte as the firm's
    // application meant them, the report as a page the report engine drew.
    const QString sent = out(QStringLiteral("sent/anadolu/"));
    for (const auto& [queue, file] : {std::pair{"Bilet", "bilet"}, std::pair{"Fatura", "fatura"}}) {
        const QStringList printed = jobs(QString::fromLatin1(queue));
        ASSERT_EQ(printed.size(), 1) << queue;
        const QByteArray expected = krvtest::ReadFile(sent + file + QStringLiteral(".printed"));
        EXPECT_FALSE(expected.isEmpty());
        EXPECT_EQ(krvtest::ReadFile(printed[0]).toHex().toStdString(),
                  expected.toHex().toStdString())
            << queue;
    }
    const QStringList reports = jobs(QStringLiteral("Rapor"));
    ASSERT_EQ(reports.size(), 2);
    const QByteArray pdf = krvtest::ReadFile(sent + QStringLiteral("pdf.printed"));
    int asSent = 0;
    for (const QString& job : reports) {
        const QByteArray bytes = krvtest::ReadFile(job);
        EXPECT_TRUE(bytes.startsWith("%PDF-")) << job.toStdString();
        asSent += bytes == pdf ? 1 : 0;
    }
    EXPECT_EQ(asSent, 1) << "the PDF document did not arrive byte for byte";

    EXPECT_EQ(QString::fromUtf8(krvtest::ReadFile(out(QStringLiteral("fiscal.log")))),
              QStringLiteral("DaisyFX1200C.exe -c /dev/ttyS0 -q 2 -p 12,50 -t 1\n"
                             "DaisyFX1200C.exe -c /dev/ttyS0 -r -n 1234 -m DM00012345\n"));

    // Screenshots of both windows, each with something on it; the session window is the larger.
    const QImage main(out(QStringLiteral("main-window.png")));
    const QImage session(out(QStringLiteral("session-window.png")));
    ASSERT_FALSE(main.isNull());
    ASSERT_FALSE(session.isNull());
    EXPECT_GE(colours(main, 64), 64) << "the main window's screenshot is blank";
    EXPECT_GE(colours(session, 64), 64) << "the session window's screenshot is blank";
    EXPECT_GT(session.width() * session.height(), main.width() * main.height());

    expectNothingLeft();
}

TEST_F(HeadlessDemo, ATakenPortIsToldAndEndsTheDemonstration) {
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, kCupsPort))
        << "port " << kCupsPort << " is taken by something else";
    QByteArray output;
    EXPECT_EQ(demo(output), 1) << output.toStdString();
    EXPECT_TRUE(
        output.contains(QStringLiteral("port %1 of 127.0.0.1 is taken").arg(kCupsPort).toUtf8()))
        << output.toStdString();
    expectNothingLeft();
}

} // namespace
