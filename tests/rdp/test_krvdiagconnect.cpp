// krvdiag connect as a support engineer runs it: its lines for a session that comes up and
// ends, a time limit, a refused port, a refused logon, and FreeRDP's most talkative log level
// without the password in it.
#include "tests/rdp/rdptestsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using krvtest::TestServer;

namespace {

const QString kPassword = QStringLiteral("Zx9-not-for-logs");

class KrvdiagConnectTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(krvtest::MakeCertificate(dir.path(), QStringLiteral("server")));
        QFile password(dir.filePath(QStringLiteral("password")));
        ASSERT_TRUE(password.open(QIODevice::WriteOnly));
        password.write(kPassword.toUtf8() + "\n");
        QFile message(dir.filePath(QStringLiteral("ticket")));
        ASSERT_TRUE(message.open(QIODevice::WriteOnly));
        message.write(QByteArray("\x1b@KRV ticket\r\n\x0c", 16));
    }

    QStringList serverArgs(const QStringList& more) {
        return QStringList{"--cert", dir.filePath("server.pem"), "--key",
                           dir.filePath("server.key")} +
               more;
    }

    // Runs krvdiag connect; returns standard output and error together.
    QString runDiag(std::uint16_t port, const QStringList& more, int* exitCode) {
        QProcess diag;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("WLOG_LEVEL"), QStringLiteral("TRACE"));
        env.insert(QStringLiteral("KRV_CAPTURE_DIR"), dir.path());
        diag.setProcessEnvironment(env);
        diag.setProcessChannelMode(QProcess::MergedChannels);
        diag.start(QStringLiteral(KRV_STAGE_DIR "/krvdiag"),
                   QStringList{"connect", "--host", "127.0.0.1", "--port", QString::number(port),
                               "--user", "T001", "--password-file", dir.filePath("password"),
                               "--plugin", QStringLiteral(KRV_CAPTURE_PLUGIN), "--known-hosts",
                               dir.filePath("known")} +
                       more);
        EXPECT_TRUE(diag.waitForFinished(60000));
        *exitCode = diag.exitCode();
        return QString::fromUtf8(diag.readAll());
    }

    QTemporaryDir dir;
};

// Over TLS, and with network level authentication, where NTLM works with the password itself.
TEST_F(KrvdiagConnectTest, ReportsTheSessionAndNeverLogsThePassword) {
    for (const bool nla : {false, true}) {
        SCOPED_TRACE(nla ? "NLA" : "TLS");
        QFile::remove(dir.filePath(QStringLiteral("1-1.bin")));
        TestServer server;
        QStringList more{"--end", "logoff", "--after", "300", dir.filePath("ticket")};
        if (nla)
            more << "--nla" << QStringLiteral("T001:") + kPassword;
        ASSERT_TRUE(server.Start(serverArgs(more)));
        int code = -1;
        const QString output = runDiag(server.Port(), {}, &code);
        EXPECT_EQ(code, 0) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("\nconnected\n")) ||
                    output.startsWith(QStringLiteral("connected\n")))
            << output.toStdString();
        EXPECT_TRUE(output.contains(
            QStringLiteral("disconnected: 2 Kullanıcı tarafından uzak kapanma (hata değil)\n")))
            << output.toStdString();
        QFile captured(dir.filePath(QStringLiteral("1-1.bin")));
        ASSERT_TRUE(captured.open(QIODevice::ReadOnly));
        EXPECT_EQ(captured.readAll(), QByteArray("\x1b@KRV ticket\r\n\x0c", 16));
        EXPECT_TRUE(
            server.HasLine(nla ? QStringLiteral("security nla") : QStringLiteral("security tls")))
            << server.Output().toStdString();

        // FreeRDP logged at its finest level, and not one form of the password is in it.
        EXPECT_TRUE(output.contains(QStringLiteral("[DEBUG]"))) << "the log level took effect";
        const QByteArray raw = output.toUtf8();
        EXPECT_FALSE(raw.contains(kPassword.toUtf8()));
        EXPECT_FALSE(raw.toLower().contains(kPassword.toUtf8().toHex()));
        const QByteArray utf16(reinterpret_cast<const char*>(kPassword.utf16()),
                               kPassword.size() * 2);
        EXPECT_FALSE(raw.contains(utf16));
        EXPECT_FALSE(raw.toLower().contains(utf16.toHex()));
    }
}

TEST_F(KrvdiagConnectTest, TimeLimitRefusedPortAndBadUse) {
    {
        TestServer server;
        ASSERT_TRUE(server.Start(serverArgs({})));
        int code = -1;
        const QString output = runDiag(server.Port(), {"--seconds", "1"}, &code);
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(output.contains(QStringLiteral("disconnected: 1 Yerel kapanma (hata değil)\n")))
            << output.toStdString();
    }
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        const std::uint16_t port = probe.serverPort();
        probe.close();
        int code = -1;
        const QString output = runDiag(port, {}, &code);
        EXPECT_EQ(code, 1);
        EXPECT_TRUE(output.contains(
            QStringLiteral("disconnected: 516 Internet (WinSock), Bağlantı başarısız oldu\n")))
            << output.toStdString();
        EXPECT_FALSE(output.contains(QStringLiteral("\nconnected\n")));
    }
    {
        int code = -1;
        const QString output = runDiag(3389, {"--seconds", "soon"}, &code);
        EXPECT_EQ(code, 2) << output.toStdString();
    }
}

// A server that takes the connection and then refuses the logon without a word (as one that
// checks the password itself does): the attempts end at the second refusal and the end is told
// once, naming the terminal, instead of reconnecting for ever.
TEST_F(KrvdiagConnectTest, ARefusedLogonEndsTheAttempts) {
    TestServer server;
    ASSERT_TRUE(server.Start(serverArgs({"--refuse-logon", "--sessions", "10"})));
    int code = -1;
    const QString output = runDiag(server.Port(), {}, &code);
    EXPECT_EQ(code, 1) << output.toStdString();
    EXPECT_EQ(output.count(QStringLiteral("logon refused: ")), 1) << output.toStdString();
    EXPECT_TRUE(output.contains(
        QString::fromUtf8("logon refused: Sunucu T001 terminalinin oturum açmasını kabul etmedi.")))
        << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("disconnected: ")));
    EXPECT_FALSE(output.contains(QStringLiteral("fatal: ")));
    // Nothing connects again once krvdiag has ended.
    QTest::qWait(1500);
    EXPECT_EQ(server.Lines(QStringLiteral("refusing logon")).size(), 2)
        << server.Output().toStdString();
}

} // namespace
