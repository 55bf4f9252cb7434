// The tools and benchmarks as a support engineer runs them: --help, --version and a bad command
// line give the same answers everywhere, krvsend refuses what it cannot build, krvtestserver a
// value or a certificate it cannot serve with, and every file a tool writes has its own mode
// whatever the umask.
#include "tests/support/runprogram.h"
#include "tests/support/testfiles.h"
#include "tools/krvsend/krvmessage.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kStage = QStringLiteral(KRV_STAGE_DIR);
const QString kBench = QStringLiteral(KRV_BENCH_DIR);

struct Outcome {
    int code = -1;
    QString out;
    QString errors;
};

// Runs a program; with `umask000` its files are created under a umask of 000.
Outcome run(const QString& program, const QStringList& arguments, const QString& folder = {},
            bool umask000 = false) {
    QProcess process;
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    if (umask000)
        process.setChildProcessModifier([] { ::umask(0); });
    const krvtest::ProgramRun r = krvtest::RunToEnd(process, program, arguments, 30000);
    return {r.exitCode, r.out, r.errors};
}

// Every option line of a usage's "options:" block has its explanation.
void expectEveryOptionExplained(const QString& usage) {
    const QStringList lines = usage.split(u'\n');
    bool inOptions = false;
    int options = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].endsWith(u':') && !lines[i].startsWith(u' '))
            inOptions = lines[i] == u"options:";
        else if (inOptions && lines[i].startsWith(QStringLiteral("  -"))) {
            ++options;
            const QString help =
                lines[i].size() > 26 ? lines[i].mid(26) : lines.value(i + 1).mid(26);
            EXPECT_FALSE(help.trimmed().isEmpty()) << lines[i].toStdString();
        }
    }
    EXPECT_GE(options, 2) << usage.toStdString();
}

struct Program {
    QString path;
    QStringList command; // a subcommand's name
    QString name;        // as the usage and the errors call it
    QStringList options; // options its usage must explain
};

const QList<Program>& programs() {
    static const QList<Program> all = {
        {kStage + "/krvsend", {}, "krvsend", {"--kind K", "--fiscal", "--out FILE"}},
        {kStage + "/krvpublish", {}, "krvpublish", {}},
        {kStage + "/krvpublish", {"config"}, "krvpublish config", {"--key K"}},
        {kStage + "/krvpublish", {"keygen"}, "krvpublish keygen", {}},
        {kStage + "/krvpublish", {"sign"}, "krvpublish sign", {"--whole-file"}},
        {kStage + "/krvdiag", {}, "krvdiag", {}},
        {kStage + "/krvdiag", {"replay"}, "krvdiag replay", {"--chunk-size N", "--confirm yes|no"}},
        {kStage + "/krvdiag",
         {"connect"},
         "krvdiag connect",
         {"--host H", "--password-file F", "--close-after MS"}},
        {kStage + "/krvdiag", {"config"}, "krvdiag config", {"--ca-file FILE"}},
        {kStage + "/krvconfigserver", {}, "krvconfigserver", {"--port P", "--cert FILE"}},
        {kStage + "/krvdemo", {"documents"}, "krvdemo documents", {"--firm NAME"}},
        {kStage + "/krvdemo", {"user"}, "krvdemo user", {"--client PROGRAM", "--out FOLDER"}},
        {kBench + "/bench_plugin_raw", {}, "bench_plugin_raw", {"--plugin FILE"}},
        {kBench + "/bench_plugin_ticket", {}, "bench_plugin_ticket", {"--plugin FILE"}},
        {kBench + "/bench_plugin_memory",
         {},
         "bench_plugin_memory",
         {"--large-mb N", "--documents N", "--check"}},
        {kStage + "/krvtestserver",
         {},
         "krvtestserver",
         {"--cert FILE", "--key FILE", "--end HOW", "--sessions N"}},
        {kBench + "/bench_client", {}, "bench_client", {}},
        {kBench + "/bench_connect", {}, "bench_connect", {}},
        {kBench + "/bench_rdp", {}, "bench_rdp", {}},
        {kBench + "/bench_road", {}, "bench_road", {}},
        {kBench + "/bench_report", {}, "bench_report", {}},
    };
    return all;
}

TEST(ToolCommands, HelpVersionAndABadOptionAnswerAlike) {
    for (const Program& p : programs()) {
        SCOPED_TRACE(p.name.toStdString());
        Outcome r = run(p.path, p.command + QStringList{"--help"});
        EXPECT_EQ(r.code, 0);
        EXPECT_TRUE(r.out.startsWith("usage: " + p.name + ' ')) << r.out.toStdString();
        EXPECT_EQ(r.errors, "");
        expectEveryOptionExplained(r.out);
        for (const QString& option : p.options)
            EXPECT_TRUE(r.out.contains("\n  " + option + ' ')) << option.toStdString();
        EXPECT_TRUE(r.out.contains("\nexit status:\n"));

        r = run(p.path, p.command + QStringList{"--version"});
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, p.name.section(u' ', 0, 0) + " " KRV_VERSION "\n");

        r = run(p.path, p.command + QStringList{"--bogus"});
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.errors.startsWith(p.name + ": unknown option --bogus\n\nusage: " + p.name))
            << r.errors.toStdString();
    }
}

// A command's help lists every command's usage; a missing or unknown command is a bad
// command line.
TEST(ToolCommands, ProgramsOfCommandsNameTheirCommands) {
    const struct {
        QString program;
        QStringList commands;
    } cases[] = {{kStage + "/krvdiag", {"config", "connect", "replay"}},
                 {kStage + "/krvpublish", {"config", "keygen", "sign"}},
                 {kStage + "/krvdemo", {"documents", "user"}}};
    for (const auto& c : cases) {
        const QString name = QFileInfo(c.program).fileName();
        SCOPED_TRACE(name.toStdString());
        const Outcome help = run(c.program, {"--help"});
        for (const QString& command : c.commands)
            EXPECT_TRUE(help.out.contains("\nusage: " + name + ' ' + command + ' '))
                << command.toStdString();
        Outcome r = run(c.program, {});
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(
            r.errors.startsWith(name + ": a command is needed (" + c.commands.join(", ") + ")\n"))
            << r.errors.toStdString();
        r = run(c.program, {"bogus"});
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.errors.startsWith(name + ": unknown command \"bogus\"\n"))
            << r.errors.toStdString();
    }
}

TEST(ToolCommands, BadOperandsOfBenchmarksAreRefusedBeforeTheyStart) {
    const struct {
        QString program;
        QStringList arguments;
        QString error;
    } cases[] = {
        {"bench_report", {"many"}, "PAGES takes a whole number from 1 to 100000, not \"many\""},
        {"bench_report", {"0"}, "PAGES takes a whole number from 1 to 100000, not \"0\""},
        {"bench_rdp", {"3", "4"}, "unexpected argument \"4\""},
        {"bench_road", {"-1"}, "unknown option -1"},
        {"bench_plugin_raw", {"100", "0"}, "ROUNDS takes a whole number from 1 to 100, not \"0\""},
        {"bench_plugin_raw",
         {"1000"},
         "MEGABYTES takes a whole number from 1 to 400, not "
         "\"1000\""},
        {"bench_client", {"0"}, "STARTS takes a whole number from 1 to 1000, not \"0\""},
        {"bench_connect", {"ten"}, "ROUNDS takes a whole number from 1 to 1000, not \"ten\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.program + ' ' + c.arguments.join(u' ')).toStdString());
        const Outcome r = run(kBench + '/' + c.program, c.arguments);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.errors.startsWith(c.program + ": " + c.error + "\n\nusage: "))
            << r.errors.toStdString();
    }
}

class Krvsend : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QFile file(payload);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("BILET\r\n");
    }
    QTemporaryDir dir;
    const QString payload = dir.filePath("ticket.txt");
    const QString out = dir.filePath("m.bin");
};

TEST_F(Krvsend, RefusesMissingOutOfRangeAndMisplacedOptions) {
    const struct {
        QStringList arguments;
        QString error;
    } cases[] = {
        {{}, "--kind is required"},
        {{"--kind"}, "--kind needs a value (K)"},
        {{"--kind", "1"}, "PAYLOAD_FILE is missing"},
        {{"--kind", "256", "P"}, "--kind takes a whole number from 0 to 255, not \"256\""},
        {{"--kind", "-1", "P"}, "--kind takes a whole number from 0 to 255, not \"-1\""},
        {{"--kind", "1", "--copies", "two", "P"},
         "--copies takes a whole number from 0 to 255, not \"two\""},
        {{"--kind", "1", "--raw", "300", "P"},
         "--raw takes a whole number from 0 to 255, not \"300\""},
        {{"--kind", "1", "--x", "P"}, "--x needs --fiscal"},
        {{"--kind", "1", "P", "Q"}, "unexpected argument \"Q\""},
        {{"--fiscal"}, "--selector is required"},
        {{"--fiscal", "--selector", "0"}, "--q is required"},
        {{"--fiscal", "--selector", "0", "--q", "1", "--p", "1"}, "--t is required"},
        {{"--fiscal", "--selector", "0", "--q", "2147483648", "--p", "1", "--t", "1"},
         "--q takes a whole number from -2147483648 to 2147483647, not \"2147483648\""},
        {{"--fiscal", "--selector", "0", "--q", "1", "--p", "1", "--t", "256"},
         "--t takes a whole number from 0 to 255, not \"256\""},
        {{"--fiscal", "--selector", "0", "--x", "--kind", "9"}, "--kind is not used with --fiscal"},
        {{"--fiscal", "--selector", "0", "--x", "--z"},
         "--cancel, --x and --z are separate commands"},
        {{"--fiscal", "--selector", "0", "--x", "P"}, "a fiscal command takes no PAYLOAD_FILE"},
    };
    for (const auto& c : cases) {
        QStringList arguments = c.arguments;
        arguments.replaceInStrings(QRegularExpression("^P$"), payload);
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const Outcome r = run(kStage + "/krvsend", QStringList{"--out", out} + arguments);
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.errors.startsWith("krvsend: " + c.error + "\n\nusage: krvsend "))
            << r.errors.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }
}

TEST_F(Krvsend, BuildsWhatItIsToldIncludingValuesThePlugInRefuses) {
    const auto built = [&](const QStringList& arguments) {
        QFile::remove(out);
        const Outcome r = run(kStage + "/krvsend", arguments + QStringList{"--out", out});
        EXPECT_EQ(r.code, 0) << r.errors.toStdString();
        QFile file(out);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    };
    krvmessage::FiscalRecord sale;
    sale.q = -2;
    sale.p = -125000;
    sale.t = 200;
    EXPECT_EQ(
        built({"--fiscal", "--selector", "0", "--q", "-2", "--p", "-125000", "--t", "200"}),
        krvmessage::Envelope(krvmessage::Content(9, 1, 0, 0, krvmessage::FiscalPayload(sale))));
    krvmessage::FiscalRecord report;
    report.selector = 3;
    report.z = true;
    EXPECT_EQ(built({"--fiscal", "--selector", "3", "--z", "--name", "Z"}),
              krvmessage::Envelope(
                  krvmessage::Content(9, 1, 0, 0, krvmessage::FiscalPayload(report)), "Z"));
    EXPECT_EQ(built({"--kind=12", "--copies", "0", "--auto", "2", "--raw", "0", payload}),
              krvmessage::Envelope(krvmessage::Content(12, 0, 2, 0, "BILET\r\n")));
}

// krvtestserver's own refusals of values and files, before it listens.
TEST(Krvtestserver, RefusesValuesItCannotTakeBeforeItListens) {
    QTemporaryDir dir;
    const QString missing = dir.filePath("missing.bin");
    const struct {
        QStringList arguments;
        QString error;
    } cases[] = {
        {{}, "--cert and --key are required"},
        {{"--cert", "c.pem"}, "--cert and --key are required"},
        {{"--silent", "--port", "65536"},
         "--port takes a whole number from 0 to 65535, not \"65536\""},
        {{"--silent", "--chunk-size", "7"},
         "--chunk-size takes a whole number from 8 to 16256, not \"7\""},
        {{"--silent", "--sessions", "0"},
         "--sessions takes a whole number from 1 to 2147483647, not \"0\""},
        {{"--silent", "--end", "later"}, "--end takes logoff, drop or error=CODE, not \"later\""},
        {{"--silent", "--end", "error=x"},
         "--end takes logoff, drop or error=CODE, not \"error=x\""},
        {{"--silent", "--nla", "user"}, "--nla takes USER:PASSWORD"},
        {{"--silent", "--fps", "0"}, "--fps takes a whole number from 1 to 1000, not \"0\""},
        {{"--silent", "--clipboard-data", "text:" + missing},
         "--clipboard-data takes FORMAT:FILE, not \"text:" + missing + "\""},
        {{"--silent", "--clipboard-data", "13:" + missing}, "cannot read " + missing},
        {{"--silent", "--button", "=" + missing}, "--button needs CAPTION=MESSAGE_FILE"},
        {{"--silent", "--button", "Bilet=" + missing}, "cannot read " + missing},
        {{"--silent", missing}, "cannot read " + missing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const Outcome r = run(kStage + "/krvtestserver", c.arguments);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.errors.startsWith("krvtestserver: " + c.error + "\n\nusage: krvtestserver "))
            << r.errors.toStdString();
    }
}

// A certificate and key that TLS cannot serve with end the server with the reason before it
// says it listens: FreeRDP itself reads them only at a client's connect, and fails it.
class KrvtestserverCertificates : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        for (const char* name : {"server", "other"})
            ASSERT_EQ(openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj",
                               "/CN=localhost", "-days", "30", "-keyout", path(name) + ".key",
                               "-out", path(name) + ".pem"}),
                      0);
        ASSERT_EQ(openssl({"pkey", "-in", path("server.key"), "-aes128", "-passout", "pass:gizli",
                           "-out", path("encrypted.key")}),
                  0);
        write("garbage.pem", "-----BEGIN CERTIFICATE-----\nbm90IGEgY2VydGlmaWNhdGU=\n"
                             "-----END CERTIFICATE-----\n");
        write("garbage.key", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
        write("empty.pem", "");
        ASSERT_TRUE(QDir(dir.path()).mkdir("folder.pem"));
    }
    static int openssl(const QStringList& arguments) {
        QProcess process;
        process.start("openssl", arguments);
        return process.waitForFinished(60000) ? process.exitCode() : -1;
    }
    void write(const QString& name, const QByteArray& bytes) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(KrvtestserverCertificates, AreRefusedBeforeTheServerListens) {
    struct Case {
        QString certificate, key;
        QString error;
    };
    QList<Case> cases = {
        {"missing.pem", "server.key", "cannot read the certificate %1: No such file or directory"},
        {"folder.pem", "server.key", "cannot read the certificate %1: %3"},
        {"server.pem", "missing.key", "cannot read the key %2: No such file or directory"},
        {"empty.pem", "server.key", "%1 holds no PEM certificate"},
        {"garbage.pem", "server.key", "%1 holds no PEM certificate"},
        {"server.key", "server.key", "%1 holds no PEM certificate"},
        {"server.pem", "garbage.key", "%2 holds no PEM private key (without a passphrase)"},
        {"server.pem", "server.pem", "%2 holds no PEM private key (without a passphrase)"},
        {"server.pem", "encrypted.key", "%2 holds no PEM private key (without a passphrase)"},
        {"server.pem", "other.key", "the key %2 is not the key of the certificate %1"},
    };
    // A file its owner may not read stops all but root, as whom the tests may run.
    if (::geteuid() != 0) {
        ASSERT_TRUE(QFile::copy(path("server.pem"), path("locked.pem")));
        ASSERT_EQ(::chmod(QFile::encodeName(path("locked.pem")).constData(), 0), 0);
        cases.append({"locked.pem", "server.key", "cannot read the certificate %1: %4"});
    }
    const QString directoryError = [] {
        QFile folder(QDir::tempPath());
        folder.open(QIODevice::ReadOnly);
        return folder.errorString();
    }();
    for (const Case& c : cases) {
        SCOPED_TRACE((c.certificate + ' ' + c.key).toStdString());
        const Outcome r = run(kStage + "/krvtestserver",
                              {"--port", "0", "--cert", path(c.certificate), "--key", path(c.key)});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        QString error = c.error;
        error.replace("%1", path(c.certificate))
            .replace("%2", path(c.key))
            .replace("%3", directoryError)
            .replace("%4", "Permission denied");
        EXPECT_EQ(r.errors.toStdString(), ("krvtestserver: " + error + '\n').toStdString());
    }
    // The right pair, as it is, serves.
    QProcess server;
    server.start(kStage + "/krvtestserver",
                 {"--port", "0", "--cert", path("server.pem"), "--key", path("server.key")});
    QByteArray out;
    while (!out.contains('\n') && server.waitForReadyRead(10000))
        out += server.readAllStandardOutput();
    EXPECT_TRUE(out.startsWith("listening ")) << out.toStdString();
    server.kill();
    server.waitForFinished();
}

// Under a umask of 000 every file comes out with the mode its content calls for: secrets for
// their owner only, the rest readable by all and writable by none but the owner, also when an
// earlier file of that name was writable by everyone.
TEST(ToolFiles, EveryWrittenFileHasItsOwnModeWhateverTheUmask) {
    QTemporaryDir dir;
    const auto path = [&](const char* name) { return dir.filePath(name); };
    QFile payload(path("ticket.txt"));
    ASSERT_TRUE(payload.open(QIODevice::WriteOnly));
    payload.write("BILET\r\n");
    payload.close();
    QFile xml(path("krvclient.xml"));
    ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
    xml.write("<?xml version=\"1.0\"?><krv build=\"1\"><hosts><h active=\"1\" id=\"7\" name=\"A\" "
              "host=\"a.example\" port=\"3389\" pass=\"s3cret\"/></hosts></krv>");
    xml.close();
    // Earlier files writable by everyone.
    for (const char* name : {"replaced.bin", "krvclient.txt"}) {
        QFile earlier(path(name));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        ASSERT_EQ(::chmod(QFile::encodeName(path(name)).constData(), 0666), 0);
    }

    const struct {
        QString program;
        QStringList arguments;
        QList<std::pair<QString, unsigned>> files;
    } cases[] = {
        {"krvsend",
         {"--kind", "1", "--out", path("new.bin"), path("ticket.txt")},
         {{path("new.bin"), 0644}}},
        {"krvsend",
         {"--kind", "1", "--out", path("replaced.bin"), path("ticket.txt")},
         {{path("replaced.bin"), 0644}}},
        {"krvpublish",
         {"keygen", path("maker.pem"), path("maker.pub")},
         {{path("maker.pem"), 0600}, {path("maker.pub"), 0644}}},
        {"krvpublish",
         {"sign", path("maker.pem"), path("ticket.txt")},
         {{path("ticket.txt.sig"), 0644}}},
        {"krvpublish",
         {"config", path("krvclient.xml"), path("krvclient.txt")},
         {{path("krvclient.txt"), 0600}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.program + ' ' + c.arguments.first()).toStdString());
        const Outcome r = run(kStage + '/' + c.program, c.arguments, dir.path(), true);
        EXPECT_EQ(r.code, 0) << r.errors.toStdString();
        for (const auto& [file, expected] : c.files)
            EXPECT_EQ(krvtest::FileMode(file), expected) << file.toStdString();
    }
    // Nothing half-written is left beside them.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              (QStringList{"krvclient.txt", "krvclient.xml", "maker.pem", "maker.pub", "new.bin",
                           "replaced.bin", "ticket.txt", "ticket.txt.sig"}));
}

// krvconfigserver given a folder relative to where it runs serves each file at its path below
// that folder.
TEST_F(KrvtestserverCertificates, KrvconfigserverServesARelativeFolderAtItsOwnPaths) {
    ASSERT_TRUE(QDir(dir.path()).mkpath("www/news"));
    write("www/krvclient.txt", "configuration");
    write("www/news/tr.txt", "haber");
    QProcess server;
    server.setWorkingDirectory(dir.path());
    server.start(kStage + "/krvconfigserver",
                 {"--port", "0", "--cert", "server.pem", "--key", "server.key", "www"});
    QByteArray out;
    while (!out.contains("listening") && server.waitForReadyRead(10000))
        out += server.readAllStandardOutput();
    server.kill();
    server.waitForFinished(5000);
    QStringList serving = QString::fromUtf8(out).split('\n').filter("serving ");
    serving.sort();
    EXPECT_EQ(serving,
              (QStringList{"serving /krvclient.txt (13 bytes)", "serving /news/tr.txt (5 bytes)"}))
        << out.toStdString() << server.readAllStandardError().toStdString();
}

} // namespace
