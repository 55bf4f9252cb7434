// The shared clipboard against krvtestserver's cliprdr side, with the control on Qt's offscreen
// platform: text both ways, what a server may send wrongly, and no channel unless asked for.
#include "platform/rdp/rdpclipboard.h"
#include "platform/rdp/rdpcodes.h"
#include "platform/rdp/rdpcontrol.h"
#include "tests/rdp/rdptestsupport.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/rdp/compat/freerdpcompat.h"

using krv::RdpClipboard;
using krv::RdpControl;
using krvtest::TestServer;
using krvtest::WaitUntil;

namespace {

class RdpClipboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("KRV_CAPTURE_DIR", dir.path().toLocal8Bit());
        ASSERT_TRUE(krvtest::MakeCertificate(dir.path(), QStringLiteral("s")));
        QGuiApplication::clipboard()->clear();
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, &watcher,
                         [this] { changes.push_back(QGuiApplication::clipboard()->text()); });
    }
    void TearDown() override { EXPECT_TRUE(RdpControl::WaitForEndedSessions(10000)); }

    QStringList serverArguments() {
        return {"--cert", dir.filePath(QStringLiteral("s.pem")), "--key",
                dir.filePath(QStringLiteral("s.key"))};
    }

    std::unique_ptr<RdpControl> makeControl(std::uint16_t port, bool redirectClipboard) {
        auto control = std::make_unique<RdpControl>();
        control->setCertificateStoreFile(dir.filePath(QStringLiteral("known")));
        control->setServer(QStringLiteral("127.0.0.1"));
        control->setUserName(QStringLiteral("T001"));
        control->AdvancedSettings()->setPluginDlls(QStringLiteral(KRV_CAPTURE_PLUGIN));
        auto* s = control->AdvancedSettings6();
        s->setRDPPort(port);
        s->setClearTextPassword(QStringLiteral("pw"));
        s->setEnableAutoReconnect(false);
        s->setRedirectClipboard(redirectClipboard);
        // Asked for, but these channels are not ours to load: only the clipboard comes along.
        s->setRedirectDrives(true);
        s->setAudioRedirectionMode(0);
        QObject::connect(control.get(), &RdpControl::OnDisconnected,
                         [this](int reason) { ended.push_back(reason); });
        QObject::connect(control.get(), &RdpControl::OnFatalError,
                         [this](int code) { ended.push_back(-code); });
        return control;
    }

    QString writeFile(const QString& name, const QByteArray& data) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return file.fileName();
    }

    static int countLines(TestServer& server, const QString& start) {
        int count = 0;
        for (const QString& line : server.Output().split(QLatin1Char('\n')))
            count += line.startsWith(start) ? 1 : 0;
        return count;
    }

    QTemporaryDir dir;
    QObject watcher;
    QStringList changes;
    std::vector<int> ended;
};

TEST_F(RdpClipboardTest, TextGoesBothWaysAndIsNotEchoed) {
    const QString remote = QStringLiteral("Bilet 42\r\nŞişli–Kadıköy 😀");
    TestServer server;
    ASSERT_TRUE(server.Start(serverArguments() +
                             QStringList{"--clipboard-text", remote, "--print-clipboard"}));
    auto control = makeControl(server.Port(), true);
    ASSERT_TRUE(control->Connect());

    // The server's copy shows up locally, with local line ends.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return !ended.empty() || QGuiApplication::clipboard()->text() ==
                                         QStringLiteral("Bilet 42\nŞişli–Kadıköy 😀");
        },
        10000))
        << server.Output().toStdString();
    EXPECT_TRUE(server.HasLine(QStringLiteral("channels cliprdr KRVRdp")))
        << server.Output().toStdString();
    EXPECT_EQ(server.Output().split(QLatin1Char('\n')).count(QStringLiteral("clipboard-formats")),
              1)
        << "the local clipboard was empty at the start";

    // A local copy is offered, and its text is what the server gets when it asks.
    QGuiApplication::clipboard()->setText(QStringLiteral("Yerel\nmetin ğü"));
    const QString expected =
        QStringLiteral("clipboard-data ") +
        QString::fromLatin1(
            krvtest::Utf16LE(QStringLiteral("Yerel\r\nmetin ğü") + QChar(0)).toHex());
    ASSERT_TRUE(server.WaitForLine(expected, 10000)) << server.Output().toStdString();
    // The server's own text never went back to it: the one offer it fetched was the local one.
    EXPECT_EQ(countLines(server, QStringLiteral("clipboard-data ")), 1);
    EXPECT_EQ(countLines(server, QStringLiteral("clipboard-formats 13")), 1);

    // A clipboard without text is offered as an empty list. FreeRDP 3's clipboard channel sends
    // only the first empty list of a session and drops the ones after it.
    auto* picture = new QMimeData();
    picture->setImageData(QImage(4, 4, QImage::Format_RGB32));
    QGuiApplication::clipboard()->setMimeData(picture);
    if (!krv::rdpcompat::kFreeRdp3) {
        EXPECT_TRUE(WaitUntil(
            [&] { return countLines(server, QStringLiteral("clipboard-formats")) == 3; }, 10000))
            << server.Output().toStdString();
    }

    control->Disconnect();
    ASSERT_TRUE(WaitUntil([&] { return !ended.empty(); }, 10000));
    EXPECT_EQ(ended, std::vector<int>{krv::kReasonLocal});
}

TEST_F(RdpClipboardTest, WhatAServerSendsWronglyIsTakenSafely) {
    // Offered one after the other; the last one shows that the channel still works.
    const QStringList offers = {
        "13:" + writeFile("odd", krvtest::Utf16LE(QStringLiteral("ab")) + 'x'),
        "13:" + writeFile("early", krvtest::Utf16LE(QStringLiteral("x") + QChar(0) +
                                                    QStringLiteral("junk"))),
        "13:" +
            writeFile("surrogate", krvtest::Utf16LE(QString(QChar(0xD800)) + QStringLiteral("z"))),
        "13:" + writeFile("huge", QByteArray(RdpClipboard::kMaxRemoteBytes + 1024, 'A')),
        "1:" + writeFile("ansi", QByteArray("Bilet\r\nTR\0junk", 14)),
        "13:" + writeFile("last", krvtest::Utf16LE(QStringLiteral("son") + QChar(0))),
    };
    QStringList arguments = serverArguments();
    for (const QString& offer : offers)
        arguments << "--clipboard-data" << offer;
    TestServer server;
    ASSERT_TRUE(server.Start(arguments));
    auto control = makeControl(server.Port(), true);
    ASSERT_TRUE(control->Connect());
    ASSERT_TRUE(
        WaitUntil([&] { return !ended.empty() || changes.contains(QStringLiteral("son")); }, 20000))
        << server.Output().toStdString();
    EXPECT_EQ(countLines(server, QStringLiteral("clipboard-sent ")), offers.size());
    // The oversized text was refused; the rest taken as far as it makes sense.
    EXPECT_EQ(changes, (QStringList{"ab", "x", QString(QChar::ReplacementCharacter) + "z",
                                    "Bilet\nTR", "son"}));
    EXPECT_EQ(control->Connected(), 1);
    control->Disconnect();
    ASSERT_TRUE(WaitUntil([&] { return !ended.empty(); }, 10000));
    EXPECT_EQ(ended, std::vector<int>{krv::kReasonLocal});
}

TEST_F(RdpClipboardTest, TheClipboardComesBackWithAReconnectedSession) {
    TestServer server;
    ASSERT_TRUE(
        server.Start(serverArguments() + QStringList{"--sessions", "2", "--end", "drop", "--after",
                                                     "500", "--clipboard-text", "bağlantı"}));
    auto control = makeControl(server.Port(), true);
    control->AdvancedSettings6()->setEnableAutoReconnect(true);
    control->AdvancedSettings6()->setMaxReconnectAttempts(1);
    ASSERT_TRUE(control->Connect());
    // Dropped twice: taken up again after the first; both sessions shared their clipboard.
    ASSERT_TRUE(WaitUntil([&] { return !ended.empty(); }, 20000)) << server.Output().toStdString();
    EXPECT_EQ(ended, std::vector<int>{krv::kReasonConnectionLost});
    EXPECT_EQ(countLines(server, QStringLiteral("clipboard-sent 13")), 2)
        << server.Output().toStdString();
    EXPECT_EQ(changes, (QStringList{"bağlantı", "bağlantı"}));
}

TEST_F(RdpClipboardTest, WithoutRedirectClipboardNoChannelIsOpened) {
    TestServer server;
    ASSERT_TRUE(server.Start(serverArguments() + QStringList{"--clipboard-text", "uzak"}));
    auto control = makeControl(server.Port(), false);
    ASSERT_TRUE(control->Connect());
    ASSERT_TRUE(server.WaitForLine(QStringLiteral("channels "), 10000))
        << server.Output().toStdString();
    EXPECT_TRUE(server.HasLine(QStringLiteral("channels KRVRdp"))) << server.Output().toStdString();
    // The server says so on the line after the channels, which may not have come yet.
    EXPECT_TRUE(server.WaitForLine(QStringLiteral("channel cliprdr not joined"), 10000))
        << server.Output().toStdString();
    QGuiApplication::clipboard()->setText(QStringLiteral("yerel"));
    QTest::qWait(300);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("yerel"));
    EXPECT_EQ(control->Connected(), 1);
    control->Disconnect();
    ASSERT_TRUE(WaitUntil([&] { return !ended.empty(); }, 10000));
    EXPECT_EQ(ended, std::vector<int>{krv::kReasonLocal});
}

} // namespace
