// The control against krvtestserver on loopback: connecting, the channel plug-in, the picture,
// every way a session ends, the connect deadline and trust on first use.
#include "rdpcodes.h"
#include "rdpcontrol.h"
#include "rdptestsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>

using krv::RdpControl;
using krvtest::TestServer;
using krvtest::WaitUntil;

namespace {

QTemporaryDir* certificates = nullptr;

QString certFile(const QString& name) {
    return certificates->filePath(name + QStringLiteral(".pem"));
}
QString keyFile(const QString& name) {
    return certificates->filePath(name + QStringLiteral(".key"));
}

class RdpControlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        certificates = new QTemporaryDir();
        ASSERT_TRUE(krvtest::MakeCertificate(certificates->path(), QStringLiteral("a")));
        ASSERT_TRUE(krvtest::MakeCertificate(certificates->path(), QStringLiteral("b")));
    }
    static void TearDownTestSuite() {
        EXPECT_TRUE(RdpControl::WaitForEndedSessions(10000));
        delete certificates;
    }

    void SetUp() override { qputenv("KRV_CAPTURE_DIR", dir.path().toLocal8Bit()); }

    // A control as the session window sets it up, with the capture plug-in.
    std::unique_ptr<RdpControl> makeControl(std::uint16_t port, int timeoutSeconds = 10) {
        auto control = std::make_unique<RdpControl>();
        control->setCertificateStoreFile(dir.filePath(QStringLiteral("known")));
        control->setServer(QStringLiteral("127.0.0.1"));
        control->setUserName(QStringLiteral("T001"));
        control->setDesktopWidth(800);
        control->setDesktopHeight(600);
        control->setConnectingText(QStringLiteral("Bağlantı kurulurken lütfen bekleyiniz..."));
        control->AdvancedSettings()->setPluginDlls(QStringLiteral(KRV_CAPTURE_PLUGIN));
        auto* s = control->AdvancedSettings6();
        s->setRDPPort(port);
        s->setClearTextPassword(QStringLiteral("s3cret-Pass"));
        s->setoverallConnectionTimeout(timeoutSeconds);
        s->setEnableAutoReconnect(false);
        QObject::connect(control.get(), &RdpControl::OnConnected, [this] { ++connectedEvents; });
        QObject::connect(control.get(), &RdpControl::OnDisconnected,
                         [this](int reason) { disconnected.push_back(reason); });
        QObject::connect(control.get(), &RdpControl::OnFatalError,
                         [this](int code) { fatal.push_back(code); });
        return control;
    }

    bool waitForEnd(int timeoutMs = 15000) {
        return WaitUntil([&] { return !disconnected.empty() || !fatal.empty(); }, timeoutMs);
    }

    // The messages each plug-in instance of this test received, in order.
    std::vector<std::vector<QByteArray>> captured() {
        std::map<int, std::map<int, QByteArray>> found;
        for (const QString& name : QDir(dir.path()).entryList({QStringLiteral("*-*.bin")})) {
            const QStringList parts = QString(name).remove(QStringLiteral(".bin")).split('-');
            QFile file(dir.filePath(name));
            if (parts.size() == 2 && file.open(QIODevice::ReadOnly))
                found[parts[0].toInt()][parts[1].toInt()] = file.readAll();
        }
        std::vector<std::vector<QByteArray>> result;
        for (const auto& [instance, messages] : found) {
            result.emplace_back();
            for (const auto& [number, data] : messages)
                result.back().push_back(data);
        }
        return result;
    }

    QString writeMessage(const QString& name, const QByteArray& data) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return file.fileName();
    }

    QTemporaryDir dir;
    int connectedEvents = 0;
    std::vector<int> disconnected;
    std::vector<int> fatal;
};

QByteArray randomBytes(int size) {
    QByteArray data(size, Qt::Uninitialized);
    for (char& c : data)
        c = static_cast<char>(QRandomGenerator::global()->bounded(256));
    return data;
}

TEST_F(RdpControlTest, DeliversMessagesShowsTheDesktopAndReportsTheLogoff) {
    const QByteArray small("\x1b@ticket\x00\x0c", 10);
    const QByteArray large = randomBytes(50000);
    TestServer server;
    ASSERT_TRUE(
        server.Start({"--cert", certFile("a"), "--key", keyFile("a"), "--end", "logoff", "--after",
                      "500", writeMessage("m1", small), writeMessage("m2", large)}));
    auto control = makeControl(server.Port());
    control->resize(800, 600);
    control->show();
    ASSERT_TRUE(control->Connect());
    EXPECT_EQ(control->Connected(), 2);
    EXPECT_FALSE(control->Connect()) << "a second Connect while connecting starts nothing";
    EXPECT_THROW(control->AdvancedSettings6()->setRDPPort(3390), krv::RdpError);

    ASSERT_TRUE(WaitUntil([&] { return connectedEvents == 1; }, 10000))
        << server.Output().toStdString();
    EXPECT_EQ(control->Connected(), 1);
    ASSERT_TRUE(waitForEnd()) << server.Output().toStdString();
    EXPECT_EQ(disconnected, std::vector<int>{krv::kReasonRemoteByUser});
    EXPECT_TRUE(fatal.empty());
    EXPECT_EQ(control->Connected(), 0);
    EXPECT_EQ(captured(), (std::vector<std::vector<QByteArray>>{{small, large}}));

    // The desktop's plain colour, drawn by the server, reached the picture.
    const QImage picture = control->Picture();
    ASSERT_EQ(picture.size(), QSize(800, 600));
    EXPECT_EQ(QColor(picture.pixel(5, 590)), QColor(0x1F, 0x6F, 0x8B));
    EXPECT_EQ(QColor(picture.pixel(795, 5)), QColor(0x1F, 0x6F, 0x8B));

    // The fingerprint is kept in the given store, keyed by the real host and port.
    QFile known(dir.filePath(QStringLiteral("known")));
    ASSERT_TRUE(known.open(QIODevice::ReadOnly));
    EXPECT_TRUE(known.readAll().startsWith(
        QStringLiteral("127.0.0.1 %1 sha256:").arg(server.Port()).toLatin1()));
}

TEST_F(RdpControlTest, ServerEndsMapToTheirReasons) {
    struct Case {
        const char* end;
        int reason;
    } cases[] = {
        {"error=0x1", krv::kReasonRemoteByServer},
        {"error=0xB", krv::kReasonRemoteByUser},
        {"error=0x5", krv::kReasonSessionTaken},
        {"drop", krv::kReasonConnectionLost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        disconnected.clear();
        TestServer server;
        ASSERT_TRUE(server.Start(
            {"--cert", certFile("a"), "--key", keyFile("a"), "--end", c.end, "--after", "100"}));
        auto control = makeControl(server.Port());
        ASSERT_TRUE(control->Connect());
        ASSERT_TRUE(waitForEnd()) << server.Output().toStdString();
        EXPECT_EQ(disconnected, std::vector<int>{c.reason});
    }
}

TEST_F(RdpControlTest, LocalDisconnectAndReconnectWithTheSameControl) {
    for (int round = 0; round < 2; ++round) {
        disconnected.clear();
        TestServer server;
        ASSERT_TRUE(server.Start({"--cert", certFile("a"), "--key", keyFile("a")}));
        static std::unique_ptr<RdpControl> control;
        if (!control)
            control = makeControl(server.Port());
        else
            control->AdvancedSettings6()->setRDPPort(server.Port());
        ASSERT_TRUE(control->Connect());
        ASSERT_TRUE(WaitUntil([&] { return control->Connected() == 1; }, 10000));
        control->Disconnect();
        ASSERT_TRUE(waitForEnd());
        EXPECT_EQ(disconnected, std::vector<int>{krv::kReasonLocal});
        EXPECT_EQ(control->Connected(), 0);
        if (round == 1)
            control.reset();
    }
}

TEST_F(RdpControlTest, FailuresBeforeTheSessionIsUp) {
    // A port nobody listens on.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const std::uint16_t closedPort = probe.serverPort();
    probe.close();
    {
        auto control = makeControl(closedPort);
        ASSERT_TRUE(control->Connect());
        ASSERT_TRUE(waitForEnd(5000));
        EXPECT_EQ(disconnected, std::vector<int>{krv::kReasonConnectFailed});
    }
    disconnected.clear();
    {
        auto control = makeControl(3389);
        control->setServer(QStringLiteral("no-such-host.invalid"));
        ASSERT_TRUE(control->Connect());
        ASSERT_TRUE(waitForEnd(15000));
        EXPECT_EQ(disconnected, std::vector<int>{krv::kReasonDnsNotFound});
    }
    // The plug-in cannot be loaded: nothing is connected without the document channel.
    disconnected.clear();
    {
        TestServer server;
        ASSERT_TRUE(server.Start({"--cert", certFile("a"), "--key", keyFile("a")}));
        auto control = makeControl(server.Port());
        control->AdvancedSettings()->setPluginDlls(dir.filePath(QStringLiteral("missing.so")));
        ASSERT_TRUE(control->Connect());
        ASSERT_TRUE(waitForEnd());
        EXPECT_EQ(fatal, std::vector<int>{krv::kFatalInternal});
    }
}

TEST_F(RdpControlTest, SilentServerEndsAtTheDeadline) {
    TestServer server;
    ASSERT_TRUE(server.Start({"--silent"}));
    auto control = makeControl(server.Port(), 2);
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(control->Connect());
    ASSERT_TRUE(waitForEnd(10000));
    const qint64 elapsed = timer.elapsed();
    EXPECT_EQ(disconnected, std::vector<int>{krv::kReasonTimedOut});
    EXPECT_GE(elapsed, 1900);
    EXPECT_LT(elapsed, 4000);
}

TEST_F(RdpControlTest, ChangedCertificateIsRefused) {
    std::uint16_t port = 0;
    {
        TestServer first;
        ASSERT_TRUE(first.Start(
            {"--cert", certFile("a"), "--key", keyFile("a"), "--end", "logoff", "--after", "100"}));
        port = first.Port();
        auto control = makeControl(port);
        ASSERT_TRUE(control->Connect());
        ASSERT_TRUE(waitForEnd());
        EXPECT_EQ(disconnected, std::vector<int>{krv::kReasonRemoteByUser});
    }
    disconnected.clear();
    TestServer impostor;
    ASSERT_TRUE(impostor.Start({"--cert", certFile("b"), "--key", keyFile("b")}, port));
    auto control = makeControl(port);
    ASSERT_TRUE(control->Connect());
    ASSERT_TRUE(waitForEnd());
    EXPECT_TRUE(disconnected.empty());
    EXPECT_EQ(fatal, std::vector<int>{krv::kFatalServerIdentityChanged});
    EXPECT_EQ(connectedEvents, 1) << "only the first server's session came up";
}

TEST_F(RdpControlTest, TwoControlsReceiveAtTheSameTime) {
    const QByteArray first = randomBytes(3000000);
    const QByteArray second = randomBytes(2500000);
    TestServer serverA;
    TestServer serverB;
    ASSERT_TRUE(serverA.Start({"--cert", certFile("a"), "--key", keyFile("a"), "--end", "logoff",
                               "--after", "300", writeMessage("a1", first),
                               writeMessage("a2", QByteArray("A-tail"))}));
    ASSERT_TRUE(serverB.Start({"--cert", certFile("b"), "--key", keyFile("b"), "--end", "logoff",
                               "--after", "300", writeMessage("b1", second),
                               writeMessage("b2", QByteArray("B-tail"))}));
    auto a = makeControl(serverA.Port());
    auto b = makeControl(serverB.Port());
    ASSERT_TRUE(a->Connect());
    ASSERT_TRUE(b->Connect());
    ASSERT_TRUE(WaitUntil([&] { return disconnected.size() == 2; }, 20000))
        << serverA.Output().toStdString() << serverB.Output().toStdString();
    EXPECT_EQ(disconnected, (std::vector<int>{2, 2}));
    EXPECT_TRUE(fatal.empty());
    // Each session had a plug-in instance of its own.
    std::vector<std::vector<QByteArray>> got = captured();
    std::sort(got.begin(), got.end(), [](const auto& x, const auto& y) { return x[1] < y[1]; });
    EXPECT_EQ(got, (std::vector<std::vector<QByteArray>>{{first, QByteArray("A-tail")},
                                                         {second, QByteArray("B-tail")}}));
}

TEST_F(RdpControlTest, LostConnectionIsTakenUpAgain) {
    const QByteArray ticket("reconnected ticket");
    TestServer server;
    ASSERT_TRUE(server.Start({"--cert", certFile("a"), "--key", keyFile("a"), "--sessions", "2",
                              "--end", "drop", "--after", "300", writeMessage("m", ticket)}));
    auto control = makeControl(server.Port());
    control->AdvancedSettings6()->setEnableAutoReconnect(true);
    control->AdvancedSettings6()->setMaxReconnectAttempts(2);
    bool sawReconnecting = false;
    ASSERT_TRUE(control->Connect());
    ASSERT_TRUE(WaitUntil(
        [&] {
            sawReconnecting =
                sawReconnecting || (connectedEvents == 1 && control->Connected() == 2);
            return !disconnected.empty() || !fatal.empty();
        },
        20000))
        << server.Output().toStdString();
    // Dropped twice: taken up again after the first, then the server was gone for both attempts.
    EXPECT_EQ(disconnected, std::vector<int>{krv::kReasonConnectionLost});
    EXPECT_EQ(connectedEvents, 1);
    EXPECT_TRUE(sawReconnecting);
    EXPECT_EQ(captured(), (std::vector<std::vector<QByteArray>>{{ticket, ticket}}));
    EXPECT_TRUE(server.WaitForExit(5000));
}

TEST_F(RdpControlTest, KeyboardAndMouseReachTheServer) {
    TestServer server;
    ASSERT_TRUE(server.Start({"--cert", certFile("a"), "--key", keyFile("a")}));
    auto control = makeControl(server.Port());
    control->resize(800, 600);
    control->show();
    ASSERT_TRUE(control->Connect());
    ASSERT_TRUE(WaitUntil([&] { return control->Connected() == 1; }, 10000));
    QTest::keyClick(control.get(), Qt::Key_A);                      // text: as Unicode
    QTest::keyClick(control.get(), Qt::Key_F5);                     // by position
    QTest::keyClick(control.get(), Qt::Key_C, Qt::ControlModifier); // a shortcut: by position
    QTest::keyClick(control.get(), Qt::Key_Left);                   // an extended key
    QTest::mouseClick(control.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 50));
    EXPECT_TRUE(server.WaitForLine("mouse 0x1000 100 50", 10000)) << server.Output().toStdString();
    const QString expected[] = {
        "unicode 0x4000 0x0061", "unicode 0x8000 0x0061", // a
        "key 0x4000 0x3F",       "key 0x8000 0x3F",       // F5
        "key 0x4000 0x1D",       "key 0x4000 0x2E",       // Ctrl+C
        "key 0x8000 0x2E",       "key 0x8000 0x1D",       //
        "key 0x4100 0x4B",       "key 0x8100 0x4B",       // left arrow
        "mouse 0x9000 100 50",                            // left button down
    };
    for (const QString& line : expected)
        EXPECT_TRUE(server.HasLine(line)) << line.toStdString() << "\n"
                                          << server.Output().toStdString();
    control->Disconnect();
    ASSERT_TRUE(waitForEnd());
}

TEST_F(RdpControlTest, ShowsTheConnectingTextWhileConnecting) {
    TestServer server;
    ASSERT_TRUE(server.Start({"--silent"}));
    auto control = makeControl(server.Port(), 5);
    control->resize(400, 300);
    const QImage idle = control->grab().toImage();
    ASSERT_TRUE(control->Connect());
    const QImage connecting = control->grab().toImage();
    EXPECT_NE(idle, connecting) << "the text is drawn";
    control->setConnectingText(QString());
    EXPECT_EQ(control->grab().toImage(), idle);
    control->Disconnect();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(disconnected, std::vector<int>{krv::kReasonLocal});
}

} // namespace
