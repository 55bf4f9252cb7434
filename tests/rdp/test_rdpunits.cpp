// The control's tables and stores without a server: how FreeRDP's errors become disconnect
// reasons, trust on first use, the checks of the settings writes, the clipboard's text
// conversions, a control whose engine cannot start, and the engine's waits ending when the
// server answers.
#include "platform/rdp/certstore.h"
#include "platform/rdp/compat/freerdpcompat.h"
#include "platform/rdp/rdpclipboard.h"
#include "platform/rdp/rdpcodes.h"
#include "platform/rdp/rdpcontrol.h"
#include "platform/rdp/rdpsettings.h"
#include "platform/rdp/rdptransport.h"
#include "platform/rdp/rdpwait.h"
#include "platform/rdp/stallwatch.h"
#include "tests/rdp/rdptestsupport.h"
#include "texts/uorvekinilang.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <freerdp/error.h>
#include <gtest/gtest.h>
#include <winpr/synch.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <future>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace krv;

namespace {

constexpr std::uint32_t connectError(std::uint32_t code) {
    return (FREERDP_ERROR_CONNECT_CLASS << 16) | code;
}
constexpr std::uint32_t errinfoError(std::uint32_t code) {
    return (FREERDP_ERROR_ERRINFO_CLASS << 16) | code;
}

TEST(RdpCodes, SessionEndsMapToTheControlsCodes) {
    struct Case {
        const char* what;
        RdpEndFacts facts;
        RdpEnd expected;
    };
    auto connected = [](std::uint32_t lastError, std::uint32_t errorInfo = 0) {
        RdpEndFacts f;
        f.lastError = lastError;
        f.errorInfo = errorInfo;
        f.wasConnected = true;
        return f;
    };
    auto connecting = [](std::uint32_t lastError) {
        RdpEndFacts f;
        f.lastError = lastError;
        return f;
    };
    RdpEndFacts local;
    local.localRequest = true;
    local.wasConnected = true;
    RdpEndFacts timedOut = connecting(connectError(ERRCONNECT_CONNECT_CANCELLED));
    timedOut.deadlineFired = true;
    RdpEndFacts timedOutButUp = connected(0);
    timedOutButUp.deadlineFired = true;
    RdpEndFacts changed = connecting(connectError(ERRCONNECT_TLS_CONNECT_FAILED));
    changed.certificateChanged = true;
    RdpEndFacts noPlugin = connecting(connectError(ERRCONNECT_PRE_CONNECT_FAILED));
    noPlugin.setupFailed = true;

    const Case cases[] = {
        {"local disconnect", local, {false, 1}},
        {"logoff by user",
         connected(errinfoError(ERRINFO_LOGOFF_BY_USER), ERRINFO_LOGOFF_BY_USER),
         {false, 2}},
        {"disconnect by user", connected(0, ERRINFO_RPC_INITIATED_DISCONNECT_BY_USER), {false, 2}},
        {"administrator disconnect", connected(0, ERRINFO_RPC_INITIATED_DISCONNECT), {false, 3}},
        {"idle time-out", connected(0, ERRINFO_IDLE_TIMEOUT), {false, 3}},
        {"taken by another connection",
         connected(0, ERRINFO_DISCONNECTED_BY_OTHER_CONNECTION),
         {false, 2824}},
        {"licensing", connected(0, ERRINFO_LICENSE_NO_LICENSE), {false, 2056}},
        {"protocol error", connected(0, ERRINFO_BAD_CAPABILITIES), {false, 1032}},
        {"decryption", connected(0, ERRINFO_DECRYPT_FAILED), {false, 3078}},
        {"error info only in the last error",
         connected(errinfoError(ERRINFO_IDLE_TIMEOUT)),
         {false, 3}},
        {"connection lost",
         connected(connectError(ERRCONNECT_CONNECT_TRANSPORT_FAILED)),
         {false, 2308}},
        {"closed without a word", connected(0), {false, 2308}},
        {"refused", connecting(connectError(ERRCONNECT_CONNECT_TRANSPORT_FAILED)), {false, 516}},
        {"no SYN answer", connecting(connectError(ERRCONNECT_CONNECT_FAILED)), {false, 516}},
        {"name not found", connecting(connectError(ERRCONNECT_DNS_NAME_NOT_FOUND)), {false, 260}},
        {"deadline", timedOut, {false, 264}},
        {"deadline, although connect returned", timedOutButUp, {false, 264}},
        {"wrong password", connecting(connectError(ERRCONNECT_LOGON_FAILURE)), {false, 2055}},
        {"password expired", connecting(connectError(ERRCONNECT_PASSWORD_EXPIRED)), {false, 3591}},
        {"account locked", connecting(connectError(ERRCONNECT_ACCOUNT_LOCKED_OUT)), {false, 3079}},
        {"TLS failed", connecting(connectError(ERRCONNECT_TLS_CONNECT_FAILED)), {false, 2310}},
        {"server identity changed", changed, {true, 200}},
        {"plug-in not loadable", noPlugin, {true, 1}},
        {"post-connect failed",
         connecting(connectError(ERRCONNECT_POST_CONNECT_FAILED)),
         {true, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RdpEnd end = MapSessionEnd(c.facts);
        EXPECT_EQ(end.fatal, c.expected.fatal);
        EXPECT_EQ(end.code, c.expected.code);
    }
}

// Which ends of an attempt to take up a lost connection leave room for another.
TEST(RdpCodes, OnlyTheNetworksFailuresAreTriedAgain) {
    const struct {
        RdpEnd end;
        bool again;
    } cases[] = {
        {{false, krv::kReasonConnectFailed}, true},
        {{false, krv::kReasonConnectionLost}, true},
        {{false, krv::kReasonTimedOut}, true},
        {{false, krv::kReasonDnsNotFound}, true},
        {{false, krv::kReasonSecurity}, true},
        {{false, krv::kReasonLoginFailed}, false},
        {{false, krv::kReasonAccountLockedOut}, false},
        {{false, krv::kReasonPasswordExpired}, false},
        {{false, krv::kReasonRemoteByServer}, false},
        {{false, krv::kReasonLoginFailed, true}, false},
        {{true, krv::kFatalServerIdentityChanged}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end.code);
        EXPECT_EQ(krv::AnotherAttemptMayHelp(c.end), c.again);
    }
}

QByteArray makeCertificate(const QString& dir, const QString& name) {
    QProcess openssl;
    const QString pem = QDir(dir).filePath(name + QStringLiteral(".pem"));
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                   "-subj", "/CN=localhost", "-days", "2", "-keyout",
                   QDir(dir).filePath(name + QStringLiteral(".key")), "-out", pem});
    openssl.waitForFinished(30000);
    QFile file(pem);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(CertificateStore, TrustsOnFirstUseAndRefusesAChange) {
    QTemporaryDir dir;
    const QByteArray a = makeCertificate(dir.path(), QStringLiteral("a"));
    const QByteArray b = makeCertificate(dir.path(), QStringLiteral("b"));
    ASSERT_FALSE(a.isEmpty());
    ASSERT_FALSE(b.isEmpty());
    const CertificateStore store(dir.filePath(QStringLiteral("known")));
    using V = CertificateStore::Verdict;
    EXPECT_EQ(store.Check(QStringLiteral("Firm.Example"), 3389, a), V::FirstUse);
    EXPECT_EQ(store.Check(QStringLiteral("firm.example"), 3389, a), V::Trusted);
    EXPECT_EQ(store.Check(QStringLiteral("firm.example"), 3389, b), V::Changed);
    // Another port of the same host is another endpoint.
    EXPECT_EQ(store.Check(QStringLiteral("firm.example"), 3390, b), V::FirstUse);
    EXPECT_EQ(store.Check(QStringLiteral("firm.example"), 3390, b), V::Trusted);
    // A changed certificate does not replace the one kept.
    EXPECT_EQ(store.Check(QStringLiteral("firm.example"), 3389, b), V::Changed);
    EXPECT_EQ(store.Check(QStringLiteral("firm.example"), 3389, a), V::Trusted);
    EXPECT_EQ(store.Check(QStringLiteral("firm.example"), 3389, QByteArray("junk")), V::Unusable);

    EXPECT_TRUE(CertificateStore::Fingerprint(a).startsWith(QLatin1String("sha256:")));
    EXPECT_EQ(CertificateStore::Fingerprint(a).size(), 7 + 64);

    // A renewed certificate the user accepted takes the old one's place, and only that one's.
    EXPECT_EQ(store.Kept(QStringLiteral("FIRM.example"), 3389), CertificateStore::Fingerprint(a));
    EXPECT_EQ(store.Kept(QStringLiteral("firm.example"), 3391), QString());
    EXPECT_FALSE(store.Replace(QStringLiteral("firm.example"), 3389, QByteArray("junk")));
    EXPECT_TRUE(store.Replace(QStringLiteral("firm.example"), 3389, b));
    EXPECT_EQ(store.Check(QStringLiteral("firm.example"), 3389, b), V::Trusted);
    EXPECT_EQ(store.Check(QStringLiteral("firm.example"), 3389, a), V::Changed);
    EXPECT_EQ(store.Check(QStringLiteral("firm.example"), 3390, b), V::Trusted);
    QFile file(store.File());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().count('\n'), 2) << "one line per endpoint";
}

// A link in the store's place is replaced by the store; what it led to is left as it was. So
// also when a renewed certificate replaces the one kept.
TEST(CertificateStore, ALinkInItsPlaceIsReplacedNotWrittenThrough) {
    QTemporaryDir dir;
    const QByteArray a = makeCertificate(dir.path(), QStringLiteral("a"));
    ASSERT_FALSE(a.isEmpty());
    const QString elsewhere = dir.filePath(QStringLiteral("passwd"));
    const QString known = dir.filePath(QStringLiteral("known"));
    {
        QFile file(elsewhere);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("root:x:0:0:root:/root:/bin/bash\n");
    }
    ASSERT_TRUE(QFile::link(elsewhere, known));
    EXPECT_EQ(CertificateStore(known).Check(QStringLiteral("127.0.0.1"), 58763, a),
              CertificateStore::Verdict::FirstUse);
    EXPECT_FALSE(QFileInfo(known).isSymLink());
    QFile store(known);
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    EXPECT_FALSE(store.readAll().contains("root:")) << "what the link led to is not copied either";
    QFile file(elsewhere);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "root:x:0:0:root:/root:/bin/bash\n");
    EXPECT_EQ(CertificateStore(known).Check(QStringLiteral("127.0.0.1"), 58763, a),
              CertificateStore::Verdict::Trusted);

    ASSERT_TRUE(QFile::remove(known));
    ASSERT_TRUE(QFile::link(elsewhere, known));
    EXPECT_TRUE(CertificateStore(known).Replace(QStringLiteral("127.0.0.1"), 58763, a));
    EXPECT_FALSE(QFileInfo(known).isSymLink());
    EXPECT_EQ(CertificateStore(known).Kept(QStringLiteral("127.0.0.1"), 58763),
              CertificateStore::Fingerprint(a));
    QFile target(elsewhere);
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), "root:x:0:0:root:/root:/bin/bash\n");
}

// Whatever the umask, no one but the owner can plant a certificate in the store, also when an
// earlier store was writable by everyone.
TEST(CertificateStore, OnlyItsOwnerMayWriteTheStore) {
    QTemporaryDir dir;
    const QByteArray a = makeCertificate(dir.path(), QStringLiteral("a"));
    const QString known = dir.filePath(QStringLiteral("known"));
    const CertificateStore store(known);
    const mode_t saved = umask(0);
    EXPECT_EQ(store.Check(QStringLiteral("h"), 1, a), CertificateStore::Verdict::FirstUse);
    struct stat status {};
    ASSERT_EQ(stat(QFile::encodeName(known).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u);
    ASSERT_EQ(chmod(QFile::encodeName(known).constData(), 0666), 0);
    EXPECT_EQ(store.Check(QStringLiteral("h"), 2, a), CertificateStore::Verdict::FirstUse);
    ASSERT_EQ(stat(QFile::encodeName(known).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u);
    umask(saved);
}

TEST(CertificateStore, UnwritableStoreRefuses) {
    QTemporaryDir dir;
    const QByteArray a = makeCertificate(dir.path(), QStringLiteral("a"));
    QFile plain(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // A path under a regular file cannot be written, not even by root.
    const CertificateStore store(dir.filePath(QStringLiteral("plain/known")));
    EXPECT_EQ(store.Check(QStringLiteral("h"), 1, a), CertificateStore::Verdict::Unusable);
}

TEST(RdpSettings, WritesCheckTheirValuesAndTheState) {
    bool writable = true;
    RdpAdvancedSettings settings([&] { return writable; });
    settings.setRDPPort(3390);
    settings.setkeepAliveInterval(60000);
    settings.setoverallConnectionTimeout(20);
    settings.setPerformanceFlags(0x6D);
    settings.setAudioRedirectionMode(2);
    settings.setAuthenticationLevel(0);
    settings.setMaxReconnectAttempts(10);
    EXPECT_EQ(settings.Values().RDPPort, 3390);
    EXPECT_EQ(settings.Values().keepAliveInterval, 60000);

    EXPECT_THROW(settings.setRDPPort(0), krv::Error);
    EXPECT_THROW(settings.setRDPPort(65536), krv::Error);
    EXPECT_THROW(settings.setkeepAliveInterval(5000), krv::Error);
    EXPECT_THROW(settings.setoverallConnectionTimeout(0), krv::Error);
    EXPECT_THROW(settings.setAudioRedirectionMode(3), krv::Error);
    EXPECT_THROW(settings.setAuthenticationLevel(3), krv::Error);
    EXPECT_THROW(settings.setCompress(2), krv::Error);
    EXPECT_EQ(settings.Values().RDPPort, 3390) << "a refused write changes nothing";
    // The user reads that the component cannot be used; the log names the property.
    try {
        settings.setRDPPort(0);
        ADD_FAILURE() << "no error";
    } catch (const krv::Error& e) {
        EXPECT_EQ(e.code(), krv::ErrorCode::RemoteDesktop);
        EXPECT_EQ(e.text(), GetLangText(QStringLiteral("Client_Error_RDPNotFound")));
        EXPECT_TRUE(e.detail().startsWith(QStringLiteral("RDPPort"))) << e.detail().toStdString();
    }

    writable = false;
    EXPECT_THROW(settings.setRedirectClipboard(true), krv::Error);
    EXPECT_THROW(settings.setClearTextPassword(QStringLiteral("x")), krv::Error);
}

} // namespace

#include "client/sessions/ulibrdp.h"

namespace {

TEST(SessionSettings, TheWindowsTableIsAccepted) {
    TMsRdpClientClass control;
    ApplyConnectionSettings(control, 3390, QStringLiteral("pw"));
    const RdpSettingValues& v = control.AdvancedSettings6()->Values();
    EXPECT_EQ(v.RDPPort, 3390);
    EXPECT_EQ(v.ClearTextPassword, QStringLiteral("pw"));
    EXPECT_EQ(v.overallConnectionTimeout, 20);
    EXPECT_EQ(v.keepAliveInterval, 60000);
    EXPECT_EQ(v.PerformanceFlags, 0x6D);
    EXPECT_EQ(v.MaxReconnectAttempts, 10);
    EXPECT_EQ(v.AudioRedirectionMode, 2);
    EXPECT_EQ(control.Connected(), 0);

    // A tiny or huge tab still gets a desktop a server accepts.
    control.setDesktopWidth(50);
    control.setDesktopHeight(20000);
    EXPECT_EQ(control.DesktopWidth(), 200);
    EXPECT_EQ(control.DesktopHeight(), 8192);
}

} // namespace

namespace {

// A loopback listener that takes connections into its queue and never answers them.
struct SilentListener {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int port = 0;
    SilentListener() {
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(fd, 4) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
    }
    ~SilentListener() { close(fd); }
};

bool isOpen(int fd) {
    return fcntl(fd, F_GETFD) != -1;
}

// What an attempt to reach a server gives: a connection under a number of its own from the
// reserved range, or why not; the number is closed with the connection while FreeRDP has not
// taken it, and a later attempt's connection replaces the earlier one.
TEST(RdpTransport, OpensWhatAnswersAndSaysWhyNot) {
    std::atomic<bool> stop{false};
    const auto soon = RdpTransport::Clock::now() + std::chrono::seconds(20);
    SilentListener listener;
    ASSERT_NE(listener.port, 0);
    int refusedPort = 0;
    {
        SilentListener closed; // bound, then closed: nobody listens on its port
        refusedPort = closed.port;
    }
    struct Case {
        const char* what;
        QString host;
        int port;
        RdpTransport::Opened opened;
        std::uint32_t lastError;
    };
    const Case cases[] = {
        {"a listening server", QStringLiteral("127.0.0.1"), listener.port,
         RdpTransport::Opened::Yes, 0},
        {"a refused port", QStringLiteral("127.0.0.1"), refusedPort,
         RdpTransport::Opened::Unreachable, connectError(ERRCONNECT_CONNECT_FAILED)},
        {"a name that does not resolve", QStringLiteral("no-such-host.invalid"), listener.port,
         RdpTransport::Opened::Unreachable, connectError(ERRCONNECT_DNS_NAME_NOT_FOUND)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RdpTransport transport(stop);
        RdpEndFacts facts;
        EXPECT_EQ(transport.Open(c.host, c.port, 0, soon, facts), c.opened);
        EXPECT_EQ(facts.lastError, c.lastError);
        EXPECT_FALSE(transport.DeadlineFired());
        if (c.opened != RdpTransport::Opened::Yes) {
            EXPECT_EQ(transport.Number(), -1);
            continue;
        }
        const int first = transport.Number();
        EXPECT_GE(first, 10000);
        EXPECT_TRUE(isOpen(first));
        ASSERT_EQ(transport.Open(c.host, c.port, 0, soon, facts), RdpTransport::Opened::Yes);
        const int second = transport.Number();
        EXPECT_NE(second, first);
        EXPECT_FALSE(isOpen(first)) << "the replaced connection's number stays open";
        transport.Close();
        EXPECT_FALSE(isOpen(second)) << "the closed connection's number stays open";
        EXPECT_EQ(transport.Number(), -1);
    }
}

// A connect sequence that waits for a server that never answers ends once the deadline has
// passed, and as soon as the session is asked to stop, which is no time-out.
TEST(RdpTransport, TheDeadlineOrAStopCutsASilentServersSequence) {
    SilentListener listener;
    ASSERT_NE(listener.port, 0);
    for (const bool stopping : {false, true}) {
        SCOPED_TRACE(stopping ? "stopped" : "deadline");
        std::atomic<bool> stop{false};
        RdpTransport transport(stop);
        RdpEndFacts facts;
        const auto deadline =
            RdpTransport::Clock::now() +
            (stopping ? std::chrono::minutes(10) : std::chrono::milliseconds(300));
        ASSERT_EQ(transport.Open(QStringLiteral("127.0.0.1"), listener.port, 0, deadline, facts),
                  RdpTransport::Opened::Yes);
        std::promise<bool> result;
        std::thread session([&] {
            // FreeRDP's read of the server's first answer, on the number handed to it.
            result.set_value(transport.Connect(nullptr, [&] {
                char byte;
                return recv(transport.Number(), &byte, 1, 0) > 0;
            }));
        });
        if (stopping) {
            stop = true;
            transport.Wake();
        }
        std::future<bool> ended = result.get_future();
        // Only a sequence that is never cut misses this.
        if (ended.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            session.detach();
            FAIL() << "the sequence was not cut";
        }
        session.join();
        EXPECT_FALSE(ended.get());
        EXPECT_EQ(transport.DeadlineFired(), !stopping);
        transport.Close();
    }
}

} // namespace

namespace {

// Only a message under way can stall: its chunks' silence counts from the last one taken or
// handed on, a finished message (on every channel) leaves nothing to wait for, and a new
// connection starts with none.
TEST(StallWatch, OnlyAMessageUnderWayStallsAfterItsLimit) {
    using namespace std::chrono_literals;
    const krv::StallWatch::Clock::time_point t0{};
    const auto limit = krv::StallWatch::kStallLimit;
    krv::StallWatch watch;
    EXPECT_FALSE(watch.Stalled(t0 + 1h)) << "a quiet session with nothing under way";
    watch.Took(1004, CHANNEL_FLAG_FIRST | CHANNEL_FLAG_LAST, t0);
    EXPECT_FALSE(watch.Stalled(t0 + 1h)) << "a whole message in one chunk";
    watch.Took(1004, CHANNEL_FLAG_FIRST, t0);
    EXPECT_FALSE(watch.Stalled(t0 + limit - 1ms));
    EXPECT_TRUE(watch.Stalled(t0 + limit));
    watch.Handed(t0 + 10s); // handing the chunk on took ten seconds: not silence
    EXPECT_FALSE(watch.Stalled(t0 + limit));
    watch.Took(1005, CHANNEL_FLAG_FIRST, t0 + 20s);
    watch.Took(1004, CHANNEL_FLAG_LAST, t0 + 20s);
    EXPECT_TRUE(watch.Stalled(t0 + 20s + limit)) << "another channel's message is still under way";
    watch.Reset();
    EXPECT_FALSE(watch.Stalled(t0 + 1h)) << "a new connection";
}

TEST(RdpClipboardText, ServerDataBecomesLocalText) {
    constexpr std::uint32_t unicode = RdpClipboard::kFormatUnicodeText;
    constexpr std::uint32_t ansi = RdpClipboard::kFormatText;
    const QString turkish = QStringLiteral("Şişli–Kadıköy 😀");
    struct Case {
        const char* what;
        std::uint32_t format;
        QByteArray data;
        std::optional<QString> expected;
    } cases[] = {
        {"terminated", unicode, krvtest::Utf16LE(turkish + QChar(0)), turkish},
        {"line ends", unicode, krvtest::Utf16LE(QStringLiteral("a\r\nb\r\n")),
         QStringLiteral("a\nb\n")},
        {"no terminator", unicode, krvtest::Utf16LE(QStringLiteral("abc")), QStringLiteral("abc")},
        {"stray last byte", unicode, krvtest::Utf16LE(QStringLiteral("ab")) + 'x',
         QStringLiteral("ab")},
        {"early terminator", unicode,
         krvtest::Utf16LE(QStringLiteral("x") + QChar(0) + QStringLiteral("y")),
         QStringLiteral("x")},
        {"lone surrogates", unicode,
         krvtest::Utf16LE(QString(QChar(0xD800)) + QStringLiteral("z") + QChar(0xDC00)),
         QString(QChar::ReplacementCharacter) + QStringLiteral("z") +
             QChar(QChar::ReplacementCharacter)},
        {"empty", unicode, QByteArray(), QString()},
        {"one byte", unicode, QByteArray("a"), QString()},
        {"CF_TEXT in UTF-8", ansi, turkish.toUtf8() + QByteArray("\r\n\0junk", 7),
         turkish + QStringLiteral("\n")},
        {"CF_TEXT in Latin-1", ansi, QByteArray("\xDEi\xFEli"), QStringLiteral("Þiþli")},
        {"not a text format", 49000, QByteArray("<b>x</b>"), std::nullopt},
        {"over the cap", unicode, QByteArray(RdpClipboard::kMaxRemoteBytes + 2, 'a'), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RdpClipboard::DecodeRemoteText(c.format, c.data), c.expected);
    }
    // Exactly at the cap is still taken.
    const QByteArray full(RdpClipboard::kMaxRemoteBytes, 'a');
    EXPECT_EQ(RdpClipboard::DecodeRemoteText(unicode, full)->size(), full.size() / 2);
}

TEST(RdpClipboardText, LocalTextGoesAsTerminatedUtf16WithWindowsLineEnds) {
    const QString turkish = QStringLiteral("Şişli 😀");
    EXPECT_EQ(RdpClipboard::EncodeUnicodeText(turkish), krvtest::Utf16LE(turkish + QChar(0)));
    EXPECT_EQ(RdpClipboard::EncodeUnicodeText(QStringLiteral("a\nb\r\nc")),
              krvtest::Utf16LE(QStringLiteral("a\r\nb\r\nc") + QChar(0)));
    EXPECT_EQ(RdpClipboard::EncodeUnicodeText(QString()), QByteArray(2, '\0'));
    // What goes out comes back as it was.
    EXPECT_EQ(RdpClipboard::DecodeRemoteText(RdpClipboard::kFormatUnicodeText,
                                             RdpClipboard::EncodeUnicodeText(turkish)),
              turkish);
}

// FreeRDP cannot make its settings without a home folder: the engine cannot start then, and
// creating the control says so.
TEST(RdpControlEngine, ControlRaisesWhenTheEngineCannotStart) {
    const QByteArray home = qgetenv("HOME");
    qunsetenv("HOME");
    EXPECT_THROW(RdpControl control, krv::Error);
    qputenv("HOME", home);
    EXPECT_NO_THROW(RdpControl control);
}

// The program's table of descriptors holds the numbers sessions hand to FreeRDP before any
// session starts: grown later, once threads run, it would hold up the first connect.
TEST(RdpWait, DescriptorTableIsReadyBeforeTheFirstSession) {
    QFile status(QStringLiteral("/proc/self/status"));
    ASSERT_TRUE(status.open(QIODevice::ReadOnly));
    int size = 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("FDSize:"))
            size = line.mid(7).trimmed().toInt();
    EXPECT_GE(size, 11000);
}

// The engine's waits reach our Sleep: the name as the dynamic linker finds it for FreeRDP's
// libraries is ours, and on a thread that named its session socket a wait of ten minutes ends
// as soon as bytes are there; a socket that closes ends it too. Another thread's socket is not
// this thread's.
TEST(RdpWait, EngineSleepEndsWhenTheSessionSocketHasData) {
    if (krv::rdpcompat::kFreeRdp3)
        GTEST_SKIP() << "FreeRDP 3 waits for its transport: the program keeps WinPR's Sleep";
    using SleepFunction = VOID (*)(DWORD);
    const auto engineSleep = reinterpret_cast<SleepFunction>(dlsym(RTLD_DEFAULT, "Sleep"));
    ASSERT_EQ(engineSleep, &Sleep) << "the program does not give the engine its Sleep";
    enum class Then { Data, Closed };
    for (const Then then : {Then::Data, Then::Closed}) {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        SetSessionSocket(pair[0]);
        std::promise<int> named;
        std::thread sleeper([&, fd = pair[0]] {
            const int before = SessionSocket();
            SetSessionSocket(fd);
            engineSleep(600u * 1000);
            named.set_value(before);
        });
        if (then == Then::Data)
            ASSERT_EQ(write(pair[1], "x", 1), 1);
        else
            close(pair[1]);
        std::future<int> woke = named.get_future();
        // Only a wait that does not end at all misses this: the thread would sleep ten minutes.
        if (woke.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            sleeper.detach();
            FAIL() << "the engine's sleep did not end when the socket "
                   << (then == Then::Data ? "had data" : "closed");
        }
        EXPECT_EQ(woke.get(), -1) << "a new thread names no socket of its own";
        sleeper.join();
        SetSessionSocket(-1);
        close(pair[0]);
        if (then == Then::Data)
            close(pair[1]);
    }
}

} // namespace
