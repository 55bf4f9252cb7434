// The control against krvtestserver on loopback: connecting, the channel plug-in, the picture,
// every way a session ends, the connect deadline and trust on first use.
#include "platform/rdp/rdpcodes.h"
#include "platform/rdp/rdpcontrol.h"
#include "tests/rdp/rdpcontroltest.h"
#include "tests/rdp/rdptestsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <freerdp/version.h>
#include <gtest/gtest.h>
#include <map>

using krv::RdpControl;
using krvtest::TestServer;
using krvtest::WaitUntil;

namespace {

using krvtest::RdpControlTest;

// Every byte value from 0 to 255 can turn up, zero included, so nothing may treat the result as
// text. The array starts uninitialized and the loop writes each byte of it. Contents differ from
// run to run, so a test keeps the returned array to compare with.
QByteArray randomBytes(int size) {
    QByteArray data(size, Qt::Uninitialized);
    for (char& c : data)
        c = static_cast<char>(QRandomGenerator::global()->bounded(256));
    return data;
}

TEST_F(RdpControlTest, DeliversMessagesShowsTheDesktopAndReportsTheLogoff) {
    // The length is given because of the zero byte inside: ESC, @, the six letters, NUL and form
    // feed make 10. Without it the array would end before the NUL, with 8 bytes.
    const QByteArray small("\x1b@ticket\x00\x0c", 10);
    const QByteArray large = randomBytes(50000);
    TestServer server;
    // The session has to last a little before the logoff, or the check for the connected state
    // below could come too late.
    ASSERT_TRUE(
        server.Start({"--cert", certFile("a"), "--key", keyFile("a"), "--end", "logoff", "--after",
                      "500", writeMessage("m1", small), writeMessage("m2", large)}));
    auto control = makeControl(server.Port());
    control->resize(800, 600);
    control->show();
    ASSERT_TRUE(control->Connect());
    // Connect() only starts the attempt. No event loop has run since, so the state must still be
    // 2, connecting; it is 1 once the session is up and 0 after its end.
    EXPECT_EQ(control->Connected(), 2);
    EXPECT_FALSE(control->Connect()) << "a second Connect while connecting starts nothing";
    // The port cannot be changed under a running attempt; the setter throws instead of ignoring
    // the call.
    EXPECT_THROW(control->AdvancedSettings6()->setRDPPort(3390), krv::Error);

    ASSERT_TRUE(WaitUntil([&] { return connectedEvents == 1; }, 10000))
        << server.Output().toStdString();
    EXPECT_EQ(control->Connected(), 1);
    ASSERT_TRUE(waitForEnd()) << server.Output().toStdString();
    EXPECT_EQ(disconnected, std::vector<int>{krv::kReasonRemoteByUser});
    EXPECT_TRUE(fatal.empty());
    EXPECT_EQ(control->Connected(), 0);
    // The outer list holds one entry for each group of captured messages, the inner one its
    // messages in the order they came. One session with two messages therefore gives a single
    // entry of two.
    EXPECT_EQ(captured(), (std::vector<std::vector<QByteArray>>{{small, large}}));

    // The desktop's plain colour, drawn by the server, reached the picture.
    const QImage picture = control->Picture();
    // This has to stop the test on a mismatch, because the pixel reads below are only valid inside
    // an 800x600 image.
    ASSERT_EQ(picture.size(), QSize(800, 600));
    // The two points lie near opposite corners, bottom left and top right, so a picture drawn only
    // in part does not pass.
    EXPECT_EQ(QColor(picture.pixel(5, 590)), QColor(0x1F, 0x6F, 0x8B));
    EXPECT_EQ(QColor(picture.pixel(795, 5)), QColor(0x1F, 0x6F, 0x8B));

    // The fingerprint is kept in the given store, keyed by the real host and port.
    QFile known(dir.filePath(QStringLiteral("known")));
    ASSERT_TRUE(known.open(QIODevice::ReadOnly));
    EXPECT_TRUE(known.readAll().startsWith(
        QStringLiteral("127.0.0.1 %1 sha256:").arg(server.Port()).toLatin1()));
}

TEST_F(RdpControlTest, ServerEndsMapToTheirReasons) {
    // `end` goes to the server as its --end argument; `reason` is the one value that must then
    // stand in `disconnected`.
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
        // The fixture lives through all the cases. A reason left from the case before would make
        // the one-element comparison below fail.
        disconnected.clear();
        TestServer server;
        ASSERT_TRUE(server.Start(
            {"--cert", certFile("a"), "--key", keyFile("a"), "--end", c.end, "--after", "100"}));
        // Declared after the server, so it is destroyed first in each round, while the server
        // object still exists.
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
        // Static so that the control survives the loop body: round 0 creates it and round 1
        // connects the very same object to another server.
        static std::unique_ptr<RdpControl> control;
        // The second server has its own port, so the control is pointed at it. The setter accepts
        // this because the first session has ended; during a connection it throws.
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
        // A static would otherwise live until the process exits, long after the fixture this
        // control was made in.
        if (round == 1)
            control.reset();
    }
}

TEST_F(RdpControlTest, FailuresBeforeTheSessionIsUp) {
    // A port nobody listens on.
    QTcpServer probe;
    // Listening without a port number lets the system pick a free one; closing the socket then
    // leaves that port with no listener.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const std::uint16_t closedPort = probe.serverPort();
    probe.close();
    {
        auto control = makeControl(closedPort);
        // True only means that the attempt has started. The refused connection is reported later,
        // through the event loop, as a disconnect reason.
        ASSERT_TRUE(control->Connect());
        ASSERT_TRUE(waitForEnd(5000));
        EXPECT_EQ(disconnected, std::vector<int>{krv::kReasonConnectFailed});
    }
    disconnected.clear();
    {
        // The port plays no part here: names under .invalid are reserved and never resolve, so the
        // attempt ends at the name lookup. The wait is longer than for the closed port because a
        // resolver may take its time to answer.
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
        // Replaces the plug-in path with a file that does not exist in the test's directory.
        // Connect() still returns true, and the failure arrives as a fatal error, not as a
        // disconnect reason.
        control->AdvancedSettings()->setPluginDlls(dir.filePath(QStringLiteral("missing.so")));
        ASSERT_TRUE(control->Connect());
        ASSERT_TRUE(waitForEnd());
        EXPECT_EQ(fatal, std::vector<int>{krv::kFatalInternal});
    }
}

TEST_F(RdpControlTest, SilentServerEndsAtTheDeadline) {
    TestServer server;
    ASSERT_TRUE(server.Start({"--silent"}));
    // The 2 is the connect deadline in seconds, which the bounds on the elapsed time below depend
    // on.
    auto control = makeControl(server.Port(), 2);
    // Started before Connect() so that the measured time covers the whole attempt.
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(control->Connect());
    ASSERT_TRUE(waitForEnd(10000));
    const qint64 elapsed = timer.elapsed();
    EXPECT_EQ(disconnected, std::vector<int>{krv::kReasonTimedOut});
    // The lower bound leaves 100 ms for timers that fire slightly early, the upper one 2 s for a
    // busy machine. Ending too soon is as wrong as hanging.
    EXPECT_GE(elapsed, 1900);
    EXPECT_LT(elapsed, 4000);
}

TEST_F(RdpControlTest, ChangedCertificateIsRefused) {
    // The port is carried from the first server to the second. Fingerprints are stored by host and
    // port, so on another port certificate b would count as a first contact and be accepted.
    std::uint16_t port = 0;
    {
        // The block ends the first control and server before the second server starts, since both
        // need the same port.
        TestServer first;
        ASSERT_TRUE(first.Start(
            {"--cert", certFile("a"), "--key", keyFile("a"), "--end", "logoff", "--after", "100"}));
        port = first.Port();
        auto control = makeControl(port);
        ASSERT_TRUE(control->Connect());
        ASSERT_TRUE(waitForEnd());
        EXPECT_EQ(disconnected, std::vector<int>{krv::kReasonRemoteByUser});
    }
    // Drops the first session's reason, so that the check for an empty list below speaks of the
    // second connection alone.
    disconnected.clear();
    TestServer impostor;
    // The explicit port replaces the default 0, with which the server would choose one itself.
    ASSERT_TRUE(impostor.Start({"--cert", certFile("b"), "--key", keyFile("b")}, port));
    auto control = makeControl(port);
    ASSERT_TRUE(control->Connect());
    ASSERT_TRUE(waitForEnd());
    // A changed identity is told as a fatal error only; no disconnect reason comes with it.
    EXPECT_TRUE(disconnected.empty());
    EXPECT_EQ(fatal, std::vector<int>{krv::kFatalServerIdentityChanged});
    EXPECT_EQ(connectedEvents, 1) << "only the first server's session came up";
}

TEST_F(RdpControlTest, TwoControlsReceiveAtTheSameTime) {
    // Megabytes on both sides keep the two transfers going long enough to overlap. At 1600 bytes a
    // chunk, the second message alone takes 1563 chunks.
    const QByteArray first = randomBytes(3000000);
    const QByteArray second = randomBytes(2500000);
    TestServer serverA;
    TestServer serverB;
    // The short tail after the large message shows that the order is kept and that the end of one
    // message does not run into the next.
    ASSERT_TRUE(serverA.Start({"--cert", certFile("a"), "--key", keyFile("a"), "--end", "logoff",
                               "--after", "300", writeMessage("a1", first),
                               writeMessage("a2", QByteArray("A-tail"))}));
    // The second server writes in small chunks, which the session lets pile up at the start of
    // a large message.
    ASSERT_TRUE(serverB.Start(
        {"--cert", certFile("b"), "--key", keyFile("b"), "--chunk-size", "1600", "--end", "logoff",
         "--after", "300", writeMessage("b1", second), writeMessage("b2", QByteArray("B-tail"))}));
    auto a = makeControl(serverA.Port());
    auto b = makeControl(serverB.Port());
    ASSERT_TRUE(a->Connect());
    ASSERT_TRUE(b->Connect());
    // Both sessions must have ended, so this counts two reasons. A fatal error does not add to the
    // list, and the wait would then run to its limit.
    ASSERT_TRUE(WaitUntil([&] { return disconnected.size() == 2; }, 20000))
        << serverA.Output().toStdString() << serverB.Output().toStdString();
    // 2 is the reason for a logoff, the same as kReasonRemoteByUser in the first test.
    EXPECT_EQ(disconnected, (std::vector<int>{2, 2}));
    EXPECT_TRUE(fatal.empty());
    // Each session had a plug-in instance of its own.
    std::vector<std::vector<QByteArray>> got = captured();
    // Which session's messages are listed first is not fixed, so the groups are ordered by their
    // second message, "A-tail" before "B-tail". Comparing the 3 MB random messages instead would
    // give an order that changes with each run.
    std::sort(got.begin(), got.end(), [](const auto& x, const auto& y) { return x[1] < y[1]; });
    EXPECT_EQ(got, (std::vector<std::vector<QByteArray>>{{first, QByteArray("A-tail")},
                                                         {second, QByteArray("B-tail")}}));
}

TEST_F(RdpControlTest, LostConnectionIsTakenUpAgain) {
    const QByteArray ticket("reconnected ticket");
    const QColor desktop(0x1F, 0x6F, 0x8B);
    TestServer server;
    ASSERT_TRUE(
        server.Start(serverIdentity() + QStringList{"--sessions", "2", "--end", "drop", "--after",
                                                    "1000", writeMessage("m", ticket)}));
    auto control = makeControl(server.Port());
    control->AdvancedSettings6()->setEnableAutoReconnect(true);
    control->AdvancedSettings6()->setMaxReconnectAttempts(2);
    control->setReconnectingText(QStringLiteral("Bağlantı yeniden kuruluyor..."));
    control->resize(800, 600);
    control->show();
    // While reconnecting the control says 2 and shows the last picture with the text over it.
    QImage whileReconnecting;
    bool upAgain = false;
    ASSERT_TRUE(control->Connect());
    // The condition also does the observing: it runs at every wake-up of the event loop, which is
    // how the short time between the two sessions is noticed.
    ASSERT_TRUE(WaitUntil(
        [&] {
            // State 2 alone would also match the first connect. Together with a connected event
            // already seen it can only mean reconnecting. The null check keeps the first picture
            // and grabs no more after it.
            if (connectedEvents == 1 && control->Connected() == 2 && whileReconnecting.isNull())
                whileReconnecting = control->grab().toImage();
            // Stays true once set. It asks for the reconnecting picture first, because the state
            // is 1 during the first session too.
            upAgain = upAgain || (!whileReconnecting.isNull() && control->Connected() == 1);
            return !disconnected.empty() || !fatal.empty();
        },
        30000))
        << server.Output().toStdString();
    // Dropped twice: taken up again after the first, then the server was gone for both attempts.
    EXPECT_EQ(disconnected, std::vector<int>{krv::kReasonConnectionLost});
    // A session taken up again raises no second connected event, so listeners see one session from
    // start to end.
    EXPECT_EQ(connectedEvents, 1);
    EXPECT_TRUE(upAgain);
    // Both connections deliver into the same group, whereas two separate controls give two groups.
    EXPECT_EQ(captured(), (std::vector<std::vector<QByteArray>>{{ticket, ticket}}));
    EXPECT_TRUE(server.WaitForExit(5000));
    // Guards the pixel reads below, which need a real image.
    ASSERT_FALSE(whileReconnecting.isNull()) << "never seen reconnecting";
    EXPECT_EQ(QColor(whileReconnecting.pixel(5, 590)), desktop) << "the picture stays";
    EXPECT_EQ(QColor(whileReconnecting.pixel(795, 300)), desktop);
    // (400, 300) is the middle of the 800x600 control, where the text stands; the two points
    // before it lie near the edges, clear of it.
    EXPECT_NE(QColor(whileReconnecting.pixel(400, 300)), desktop) << "the text is over it";
}

// Sends one wheel event straight to the widget and returns when it has been handled. `at` is in
// the widget's own coordinates, and 120 in `angleDelta` is one notch of a usual wheel.
void turnWheel(QWidget* widget, QPoint at, QPoint angleDelta) {
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), angleDelta, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget, &event);
}

// Events without a native position, as QTest makes them: text as Unicode, other keys and
// shortcuts by their usual places.
TEST_F(RdpControlTest, KeyboardAndMouseReachTheServer) {
    TestServer server;
    ASSERT_TRUE(server.Start(serverIdentity()));
    auto control = connectShown(server);
    ASSERT_TRUE(control);
    QTest::keyClick(control.get(), Qt::Key_A);                      // text: as Unicode
    QTest::keyClick(control.get(), Qt::Key_F5);                     // by position
    QTest::keyClick(control.get(), Qt::Key_C, Qt::ControlModifier); // a shortcut: by position
    QTest::keyClick(control.get(), Qt::Key_Left);                   // an extended key
    // This combination stands for Ctrl+Alt+Del on the server, so End must arrive as Delete, with
    // 0x53 in place of 0x4F.
    QTest::keyClick(control.get(), Qt::Key_End, Qt::ControlModifier | Qt::AltModifier);
    QTest::mouseClick(control.get(), Qt::RightButton, Qt::NoModifier, QPoint(200, 100));
    QTest::mouseClick(control.get(), Qt::MiddleButton, Qt::NoModifier, QPoint(201, 101));
    QTest::mouseClick(control.get(), Qt::BackButton, Qt::NoModifier, QPoint(202, 102));
    QTest::mouseClick(control.get(), Qt::ForwardButton, Qt::NoModifier, QPoint(203, 103));
    turnWheel(control.get(), QPoint(300, 200), QPoint(0, 120));
    turnWheel(control.get(), QPoint(300, 200), QPoint(0, -120));
    turnWheel(control.get(), QPoint(300, 200), QPoint(120, 0));
    // Comes last as a marker. Input reaches the server in order, so once the release of this click
    // is printed, the lines for everything before it are there as well.
    QTest::mouseClick(control.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 50));
    EXPECT_TRUE(server.WaitForLine("mouse 0x1000 100 50", 10000)) << server.Output().toStdString();
    // The wheel lines carry the turn in their low nine bits: 120 is 0x78, giving 0x0278, and -120
    // is 0x200 - 0x78 = 0x188, giving 0x0388. A positive horizontal turn in Qt goes to the left
    // and is sent as -120, hence 0x0588.
    const QString expected[] = {
        "unicode 0x4000 0x0061", "unicode 0x8000 0x0061", // a
        "key 0x4000 0x3F",       "key 0x8000 0x3F",       // F5
        "key 0x4000 0x1D",       "key 0x4000 0x2E",       // Ctrl+C
        "key 0x8000 0x2E",       "key 0x8000 0x1D",       //
        "key 0x4100 0x4B",       "key 0x8100 0x4B",       // left arrow
        "key 0x4000 0x38",                                // Ctrl+Alt+End is Ctrl+Alt+Del
        "key 0x4100 0x53",       "key 0x8100 0x53",       //
        "mouse 0xA000 200 100",  "mouse 0x2000 200 100",  // right button
        "mouse 0xC000 201 101",  "mouse 0x4000 201 101",  // middle button
        "xmouse 0x8001 202 102", "xmouse 0x0001 202 102", // back
        "xmouse 0x8002 203 103", "xmouse 0x0002 203 103", // forward
        "mouse 0x0278 300 200",  "mouse 0x0388 300 200",  // wheel up, down
        "mouse 0x0588 300 200",                           // wheel to the left
        "mouse 0x9000 100 50",                            // left button down
    };
    // HasLine looks for a line that begins with the text, so this proves that each event arrived,
    // but not their order or number.
    for (const QString& line : expected)
        EXPECT_TRUE(server.HasLine(line)) << line.toStdString() << "\n"
                                          << server.Output().toStdString();
    EXPECT_FALSE(server.HasLine("key 0x4100 0x4F")) << "End did not go as itself";
    control->Disconnect();
    ASSERT_TRUE(waitForEnd());
}

// A control in a tab that is not shown takes no input, and a key held when it was hidden goes
// up on the server.
TEST_F(RdpControlTest, NoInputReachesAHiddenControl) {
    TestServer server;
    ASSERT_TRUE(server.Start(serverIdentity()));
    auto control = connectShown(server);
    ASSERT_TRUE(control);
    // Pressed and not released, so that hiding the control has a held key to let go.
    QTest::keyPress(control.get(), Qt::Key_Shift);
    // The press must have arrived before the control is hidden; otherwise the release would prove
    // nothing.
    ASSERT_TRUE(server.WaitForLine("key 0x4000 0x2A", 10000)) << server.Output().toStdString();
    control->hide();
    EXPECT_TRUE(server.WaitForLine("key 0x8000 0x2A", 10000)) << server.Output().toStdString();
    // The events go directly to the hidden widget, so it is the control itself that has to drop
    // them.
    QTest::keyClick(control.get(), Qt::Key_F5);
    QTest::keyClick(control.get(), Qt::Key_X);
    QTest::mouseClick(control.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseMove(control.get(), QPoint(20, 20));
    turnWheel(control.get(), QPoint(30, 30), QPoint(0, 120));
    control->show();
    // A different key from the F5 above, so that a leaked F5 would stand out in the list of key
    // lines. Its release also marks the point by which earlier input would have arrived.
    QTest::keyClick(control.get(), Qt::Key_F6);
    ASSERT_TRUE(server.WaitForLine("key 0x8000 0x40", 10000)) << server.Output().toStdString();
    // The whole list is compared, in order: Shift down and up, then F6 down and up. One extra key
    // line makes it fail.
    EXPECT_EQ(server.Lines("key "), (QStringList{"key 0x4000 0x2A", "key 0x8000 0x2A",
                                                 "key 0x4000 0x40", "key 0x8000 0x40"}));
    // The X would have come as text, which the key lines do not show.
    EXPECT_TRUE(server.Lines("unicode ").isEmpty());
    EXPECT_TRUE(server.Lines("mouse ").isEmpty()) << server.Output().toStdString();
    control->Disconnect();
    ASSERT_TRUE(waitForEnd());
}

// The server's pointer shapes become the control's cursor, one after the other as the server
// sends them at each key.
TEST_F(RdpControlTest, ShowsTheServersPointer) {
    TestServer server;
    ASSERT_TRUE(server.Start(serverIdentity() + QStringList{"--pointers"}));
    auto control = makeControl(server.Port());
    control->resize(800, 600);
    control->show();
    EXPECT_EQ(control->cursor().shape(), Qt::ArrowCursor);
    ASSERT_TRUE(control->Connect());
    // Pointer changes arrive through the event loop, so the shape is waited for, not read once.
    auto shapeIs = [&](Qt::CursorShape shape) {
        return WaitUntil([&] { return control->cursor().shape() == shape; }, 10000);
    };
    // Checks hot spot, size and colours of the server's own shape. It runs twice, as the shape
    // must be the same when it is shown again later.
    auto expectTheServersShape = [&] {
        const QCursor cursor = control->cursor();
        EXPECT_EQ(cursor.hotSpot(), QPoint(3, 5));
        const QImage shape = cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(shape.size(), QSize(32, 32));
        // Pixels are 0xAARRGGBB, so this is opaque red. Row 2 is near the top and row 30 lies in
        // the lowest quarter, rows 24 to 31; an image turned upside down would fail at both.
        EXPECT_EQ(shape.pixel(2, 2), 0xFFFF0000u) << "left half red, the right way up";
        EXPECT_EQ(shape.pixel(20, 2), 0xFF0000FFu) << "right half blue";
        EXPECT_EQ(qAlpha(shape.pixel(2, 30)), 0) << "lowest quarter transparent";
    };
    ASSERT_TRUE(shapeIs(Qt::BitmapCursor)) << server.Output().toStdString();
    expectTheServersShape();
    // Each F1 moves the server on by one pointer. The shape is awaited before the next key, or a
    // pointer could be replaced before it was seen.
    QTest::keyClick(control.get(), Qt::Key_F1);
    EXPECT_TRUE(shapeIs(Qt::BlankCursor)) << server.Output().toStdString();
    QTest::keyClick(control.get(), Qt::Key_F1);
    EXPECT_TRUE(shapeIs(Qt::ArrowCursor)) << server.Output().toStdString();
    QTest::keyClick(control.get(), Qt::Key_F1); // the shape again, from the cache
    ASSERT_TRUE(shapeIs(Qt::BitmapCursor)) << server.Output().toStdString();
    expectTheServersShape();
    control->Disconnect();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(control->cursor().shape(), Qt::ArrowCursor) << "the session's pointer went with it";
}

// Without surface commands servers send the desktop as planar bitmaps, in tiles of the size they
// choose: each size shows as the server drew it, also after a lost connection is taken up again
// (the session's decoders are made afresh at every connect). The ticket sent after the second
// connection's picture arrives only when that picture was decoded.
TEST_F(RdpControlTest, ShowsPlanarBitmapsOfAnyTileSize) {
#if FREERDP_VERSION_MAJOR == 3 && FREERDP_VERSION_MINOR > 10
    // FreeRDP 3.15's client draws none of the test server's planar tiles, whether or not the
    // session trims its decoders: the engine's planar round trip, not the session, is what
    // fails there; checked on FreeRDP 2.11 and 3.10.
    GTEST_SKIP() << "the test server's planar tiles are not drawn by this FreeRDP";
#endif
    // 200 divides 800x600 evenly into 4 by 3 tiles, while 64 leaves a rest of 32 by 24 and 512 one
    // of 288 by 88. Both whole tiles and remainders at the edges are thus covered.
    struct Case {
        int tile;
        bool dropped;
    } cases[] = {{64, false}, {200, false}, {512, false}, {200, true}};
    const QByteArray ticket("after the picture");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tile " << c.tile << (c.dropped ? ", dropped" : ""));
        disconnected.clear();
        fatal.clear();
        const QString pictureFile = dir.filePath(QStringLiteral("tiles.png"));
        // All cases use the same file name, so a picture left from the case before could be taken
        // for this one's.
        QFile::remove(pictureFile);
        QStringList arguments =
            serverIdentity() + QStringList{"--label",        "Tiles",
                                           "--planar-tiles", QString::number(c.tile),
                                           "--picture-file", pictureFile};
        if (c.dropped)
            arguments << "--sessions"
                      << "2"
                      << "--end"
                      << "drop"
                      << "--after"
                      << "500" << writeMessage(QStringLiteral("m%1").arg(c.tile), ticket);
        TestServer server;
        ASSERT_TRUE(server.Start(arguments));
        auto control = makeControl(server.Port());
        // Only the dropped case may reconnect. With a single attempt allowed, the second drop
        // leads to the end soon after.
        control->AdvancedSettings6()->setEnableAutoReconnect(c.dropped);
        control->AdvancedSettings6()->setMaxReconnectAttempts(1);
        control->resize(800, 600);
        control->show();
        ASSERT_TRUE(control->Connect());
        // The picture file is read only after this line has come; reading earlier could find no
        // file or half of one.
        ASSERT_TRUE(server.WaitForLine(QStringLiteral("desktop "), 10000))
            << server.Output().toStdString();
        // Comparing two QImages also compares their formats, so the loaded file is brought to
        // RGB32 before it is held against Picture().
        const QImage drawn = QImage(pictureFile).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(drawn.size(), QSize(800, 600));
        // Every pixel has to match. The wait is needed because the tiles may still be on their way
        // when the server has printed its line.
        EXPECT_TRUE(WaitUntil([&] { return control->Picture() == drawn; }, 10000));
        if (c.dropped) {
            ASSERT_TRUE(waitForEnd(20000)) << server.Output().toStdString();
            // One line for each connection, which shows that the second session drew its desktop
            // too.
            EXPECT_EQ(server.Lines(QStringLiteral("desktop ")).size(), 2);
            EXPECT_EQ(captured(), (std::vector<std::vector<QByteArray>>{{ticket, ticket}}));
            // The last picture stays available after the session has ended.
            EXPECT_EQ(control->Picture(), drawn);
        } else {
            control->Disconnect();
            ASSERT_TRUE(waitForEnd());
        }
        EXPECT_TRUE(fatal.empty());
    }
}

TEST_F(RdpControlTest, ShowsTheConnectingTextWhileConnecting) {
    TestServer server;
    ASSERT_TRUE(server.Start({"--silent"}));
    // The 5 second deadline leaves time for the grabs below, so the attempt is still running when
    // Disconnect() is called.
    auto control = makeControl(server.Port(), 5);
    control->resize(400, 300);
    const QImage idle = control->grab().toImage();
    ASSERT_TRUE(control->Connect());
    // No event loop runs between Connect() and this grab, so the text must be in place as soon as
    // Connect() returns.
    const QImage connecting = control->grab().toImage();
    EXPECT_NE(idle, connecting) << "the text is drawn";
    control->setConnectingText(QString());
    // With an empty text the control looks just as it did before connecting, so the text was the
    // only difference.
    EXPECT_EQ(control->grab().toImage(), idle);
    control->Disconnect();
    ASSERT_TRUE(waitForEnd());
    // Giving up an attempt that never became a session is reported as a local end, not as a
    // timeout or a failed connect.
    EXPECT_EQ(disconnected, std::vector<int>{krv::kReasonLocal});
}

} // namespace
