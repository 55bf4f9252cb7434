// The channel lifecycle and reassembly, driven by the channel host in this process. The plug-in's
// message boxes are read through the message-box seam.
#include "plugin/ulibplugin.h"
#include "plugin/umessages.h"
#include "shared/ulib.h"
#include "tools/krvsend/krvmessage.h"
#include "tools/support/channelhost/channelhostqt.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

using krvhost::ChannelHost;
using krvhost::Chunk;
using krvhost::Send;

// The plug-in's message boxes while a test runs.
krvhost::MessageBoxes* gBoxes = nullptr;

// The plug-in asks for its one channel only: "KRVRdp", no options, and opens nothing else.
void expectOnlyItsChannel(const ChannelHost& s) {
    EXPECT_EQ(s.Channels(), (std::vector<krvhost::ChannelRequest>{{"KRVRdp", 0}}));
    for (const std::string& name : s.OpenRequests())
        EXPECT_EQ(name, "KRVRdp");
    // Receive-only: nothing goes back to the server, and the channel is left to the host.
    EXPECT_TRUE(s.Writes().empty());
    EXPECT_EQ(s.Closes(), 0);
}

bool enter(ChannelHost& s) {
    const bool entered = s.Enter(&VirtualChannelEntry);
    expectOnlyItsChannel(s);
    return entered;
}

QStringList messages() {
    return gBoxes->Texts();
}

const QString kReceiving = QStringLiteral("Sunucudan veri alınması esnasında bir hata oluştu.");
const QString kUnknown12 = kReceiving + QStringLiteral("\rBilinmeyen içerik: 12");
const QString kEmpty =
    QStringLiteral("Sunucu boyutu 0 olan bir belge bildirdi; alınacak veri yok.");
const QString kNoStart = QStringLiteral("Başlangıcı alınmamış bir belgenin verisi geldi; belge "
                                        "alınamadı. Lütfen belgeyi yeniden gönderiniz.");
const QString kOverflow = QStringLiteral("Alınan veri tampon hafıza boyutunu aşıyor.");

QByteArray unknownKind(const QString& name = QString()) {
    return krvmessage::Envelope(krvmessage::Content(12, 1, 0, 0, QByteArray(5000, 'x')), name);
}

// The box of a document lost half received, named by the envelope or by its size.
QString cutOff(const QString& document) {
    return QStringLiteral("Aktarımı yarıda kalan belge alınamadı: %1. Lütfen belgeyi yeniden "
                          "gönderiniz.")
        .arg(document);
}
QString cutOff(qsizetype size) {
    return cutOff(DocumentSizeText(static_cast<std::uint64_t>(size)));
}

class Channel : public ::testing::Test {
protected:
    void SetUp() override { gBoxes = new krvhost::MessageBoxes; }
    void TearDown() override {
        delete gBoxes;
        gBoxes = nullptr;
        EXPECT_EQ(LiveSessionCount(), 0);
    }
    // A session that connected.
    static void connect(ChannelHost& s) {
        ASSERT_TRUE(enter(s));
        s.Connect();
        expectOnlyItsChannel(s);
    }
};

} // namespace

TEST_F(Channel, ReturnCodeTextsAreLoaded) {
    ChannelHost s;
    connect(s);
    s.Event(CHANNEL_EVENT_TERMINATED);
    EXPECT_EQ(ChannelReturnCodeTexts[0], QStringLiteral("Başarılı"));
    EXPECT_TRUE(ChannelReturnCodeTexts[3].isEmpty());
    EXPECT_EQ(ChannelReturnCodeTexts[17], QStringLiteral("Boş veri"));
}

TEST_F(Channel, HostThatDoesNotAcceptTheChannel) {
    ChannelHost s({.acceptChannels = false});
    EXPECT_FALSE(enter(s));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("0  kanalı oluşturulamadı")});
    // Refused, the session leaves nothing behind.
    EXPECT_EQ(LiveSessionCount(), 0);
    s.Event(CHANNEL_EVENT_TERMINATED);
}

TEST_F(Channel, FreeRdpAcceptsByReturnCode) {
    ChannelHost s({.acceptChannels = false, .freerdpEntryPoints = true});
    EXPECT_TRUE(enter(s));
    s.Event(CHANNEL_EVENT_TERMINATED);
    ChannelHost refused({.acceptChannels = false,
                         .initResult = CHANNEL_RC_TOO_MANY_CHANNELS,
                         .freerdpEntryPoints = true});
    EXPECT_FALSE(enter(refused));
    refused.Event(CHANNEL_EVENT_TERMINATED);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("0  kanalı oluşturulamadı")});
}

TEST_F(Channel, OpenFailuresShowTheCodeText) {
    const QList<std::pair<UINT, QString>> cases = {
        {14, QStringLiteral("Kanal açma başarısız.\rZaten açık")},
        {3, QStringLiteral("Kanal açma başarısız.\r")},
        {40, QStringLiteral("Kanal açma başarısız.")}};
    for (const auto& [code, text] : cases) {
        gBoxes->Clear();
        ChannelHost s({.openResult = code});
        connect(s);
        EXPECT_EQ(messages(), QStringList{text}) << code;
        s.Event(CHANNEL_EVENT_TERMINATED);
    }
}

TEST_F(Channel, InitAndOpenEvents) {
    ChannelHost s;
    connect(s);
    for (UINT e : {0u, 2u, 3u, 10u, 11u, 12u, 0x100u})
        s.Event(e);
    EXPECT_TRUE(messages().isEmpty());
    s.Event(7);
    s.Event(0x107);
    EXPECT_EQ(messages(),
              (QStringList{"Bilinmeyen olay yordamı id = 7", "Bilinmeyen olay yordamı id = 263"}));
    gBoxes->Clear();
    for (UINT e : {0u, 4u, 11u, 12u})
        s.OpenEvent(e, nullptr, 0, 0, 0);
    s.OpenEvent(13, nullptr, 0, 0, 0);
    s.OpenEventOn(s.OpenHandle() + 1000, CHANNEL_EVENT_DATA_RECEIVED, nullptr, 0, 0, 3);
    EXPECT_EQ(messages(),
              (QStringList{"Bilinmeyen olay yordamı id = 13", "İç hata. Kanal kaydı bulunamadı."}));
    s.Event(CHANNEL_EVENT_TERMINATED);
    // The session is gone: its open handle is no longer known.
    gBoxes->Clear();
    Chunk(s, "x", 1, 3);
    EXPECT_EQ(messages(), QStringList{"İç hata. Kanal kaydı bulunamadı."});
}

TEST_F(Channel, Reassembly) {
    ChannelHost s;
    connect(s);
    // One chunk with both flags, and many chunks.
    Send(s, unknownKind(), 1 << 20);
    Send(s, unknownKind(), 7);
    EXPECT_EQ(messages(), (QStringList{kUnknown12, kUnknown12}));

    // Chunks without a first one after a completed message, told once up to their last; a zero
    // total length, with and without chunks after it.
    gBoxes->Clear();
    Chunk(s, "abc", 3, CHANNEL_FLAG_LAST);
    Chunk(s, "abc", 9, 0);
    Chunk(s, "abc", 9, 0);
    Chunk(s, "abc", 9, CHANNEL_FLAG_LAST);
    Chunk(s, "", 0, CHANNEL_FLAG_FIRST | CHANNEL_FLAG_LAST);
    Chunk(s, "", 0, CHANNEL_FLAG_FIRST);
    Chunk(s, "abc", 0, CHANNEL_FLAG_LAST);
    EXPECT_EQ(messages(), (QStringList{kNoStart, kNoStart, kEmpty, kEmpty, kNoStart}));

    // A first chunk while a message is incomplete starts afresh, once the lost one is told.
    gBoxes->Clear();
    const QByteArray m = unknownKind();
    Chunk(s, m.left(100), m.size() + 50, CHANNEL_FLAG_FIRST);
    Send(s, m, 1000);
    EXPECT_EQ(messages(), (QStringList{cutOff(m.size() + 50), kUnknown12}));
    s.Event(CHANNEL_EVENT_TERMINATED);
}

// A message that runs past its announced size is refused at the first chunk that does: one
// box and one log line however many chunks follow, nothing dispatched, and the next message
// is received normally.
TEST_F(Channel, OverflowRefusesTheMessageOnce) {
    const struct {
        const char* what;
        int chunksAfter; // chunks of 10 after the overflowing one, the last with the last flag
    } cases[] = {{"the overflowing chunk is the last", 0}, {"many chunks follow", 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gBoxes->Clear();
        ChannelHost s;
        connect(s);
        testing::internal::CaptureStderr();
        Chunk(s, QByteArray(10, 'a'), 25, CHANNEL_FLAG_FIRST);
        Chunk(s, QByteArray(10, 'a'), 25, 0);
        Chunk(s, QByteArray(10, 'a'), 25, c.chunksAfter ? 0 : CHANNEL_FLAG_LAST);
        for (int i = 1; i <= c.chunksAfter; ++i)
            Chunk(s, QByteArray(10, 'a'), 25, i == c.chunksAfter ? CHANNEL_FLAG_LAST : 0);
        const QString log = QString::fromStdString(testing::internal::GetCapturedStderr());
        EXPECT_EQ(messages(), QStringList{kOverflow});
        EXPECT_EQ(log.count(u'\n'), 1) << log.toStdString();
        EXPECT_TRUE(log.startsWith(QStringLiteral("krvrdpplugin: a message announced as 25 "
                                                  "bytes ran past its size")))
            << log.toStdString();
        gBoxes->Clear();
        Send(s, unknownKind());
        EXPECT_EQ(messages(), QStringList{kUnknown12});
        // A refused message was told already: its end is not a second box.
        Chunk(s, QByteArray(30, 'a'), 25, CHANNEL_FLAG_FIRST);
        s.Event(CHANNEL_EVENT_DISCONNECTED);
        s.Event(CHANNEL_EVENT_TERMINATED);
        EXPECT_EQ(messages(), (QStringList{kUnknown12, kOverflow}));
    }
}

// A document half received when the next message begins or the session goes is lost: the user
// is told once, by the envelope's name when the chunks so far hold it, else by its size.
TEST_F(Channel, CutOffDocumentIsToldOnce) {
    enum Cut { NextMessage, Disconnect, Reconnect, Terminate };
    const struct {
        const char* what;
        Cut cut;
        QString name;
        int received; // bytes of the lost message that arrived
    } cases[] = {
        {"next message, named", NextMessage, QStringLiteral("Bilet 7"), 1600},
        {"disconnect, named", Disconnect, QStringLiteral("Fatura Şubat"), 1600},
        {"reconnect, unnamed", Reconnect, QString(), 3200},
        {"terminate, named", Terminate, QStringLiteral("Bilet 8"), 1600},
        {"name not yet complete", Disconnect, QStringLiteral("Bilet 9"), 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gBoxes->Clear();
        ChannelHost s({.keepChannelOpen = true});
        connect(s);
        const QByteArray lost = unknownKind(c.name);
        Chunk(s, lost.left(c.received), lost.size(), CHANNEL_FLAG_FIRST);
        const QString expected = c.received > 10 + c.name.toUtf8().size() && !c.name.isEmpty()
                                     ? cutOff(u'"' + c.name + u'"')
                                     : cutOff(lost.size());
        switch (c.cut) {
        case NextMessage:
            Send(s, unknownKind());
            EXPECT_EQ(messages(), (QStringList{expected, kUnknown12}));
            break;
        case Disconnect:
            s.Event(CHANNEL_EVENT_DISCONNECTED);
            EXPECT_EQ(messages(), QStringList{expected});
            break;
        case Reconnect:
            s.Event(CHANNEL_EVENT_DISCONNECTED);
            s.Event(CHANNEL_EVENT_CONNECTED);
            Send(s, unknownKind());
            EXPECT_EQ(messages(), (QStringList{expected, kUnknown12}));
            break;
        case Terminate:
            break;
        }
        s.Event(CHANNEL_EVENT_TERMINATED);
        EXPECT_EQ(messages().count(expected), 1) << messages().join(u'|').toStdString();
    }
}

// FreeRDP reconnects a dropped connection by itself and keeps the channel open: the plug-in
// keeps the handle it holds, says nothing, and the documents of the new connection arrive.
TEST_F(Channel, ReconnectKeepsTheChannelTheHostKeptOpen) {
    ChannelHost s({.keepChannelOpen = true});
    connect(s);
    const DWORD handle = s.OpenHandle();
    Send(s, unknownKind());
    for (int reconnect = 0; reconnect < 2; ++reconnect) {
        s.Event(CHANNEL_EVENT_DISCONNECTED);
        s.Event(CHANNEL_EVENT_CONNECTED);
        Send(s, unknownKind(), 7);
    }
    EXPECT_EQ(s.OpenHandle(), handle);
    EXPECT_EQ(messages(), (QStringList{kUnknown12, kUnknown12, kUnknown12}));
    s.Event(CHANNEL_EVENT_TERMINATED);
}

TEST_F(Channel, OversizedAnnouncementIsRefusedOnce) {
    ChannelHost s;
    connect(s);
    const UINT32 huge = kMaxMessageSize + 1;
    Chunk(s, QByteArray(1600, 'a'), huge, CHANNEL_FLAG_FIRST);
    for (int i = 0; i < 100; ++i)
        Chunk(s, QByteArray(1600, 'a'), huge, 0);
    Chunk(s, QByteArray(1600, 'a'), huge, CHANNEL_FLAG_LAST);
    EXPECT_EQ(messages(),
              QStringList{QStringLiteral("Gelen belge (%1) alınabilecek en büyük "
                                         "boyutu (%2) aşıyor; belge alınmadı.")
                              .arg(DocumentSizeText(huge), DocumentSizeText(kMaxMessageSize))});
    // The next message is received normally.
    gBoxes->Clear();
    Send(s, unknownKind());
    EXPECT_EQ(messages(), QStringList{kUnknown12});
    s.Event(CHANNEL_EVENT_TERMINATED);
}

TEST_F(Channel, ReconnectDropsAHalfMessage) {
    ChannelHost s;
    connect(s);
    const QByteArray m = unknownKind();
    const DWORD first = s.OpenHandle();
    Chunk(s, m.left(1600), m.size(), CHANNEL_FLAG_FIRST);
    s.Event(CHANNEL_EVENT_DISCONNECTED);
    s.Event(CHANNEL_EVENT_CONNECTED);
    EXPECT_NE(s.OpenHandle(), first);
    Chunk(s, m.mid(1600), m.size(), CHANNEL_FLAG_LAST);
    EXPECT_EQ(messages(), (QStringList{cutOff(m.size()), kNoStart}));
    s.Event(CHANNEL_EVENT_TERMINATED);
}

TEST_F(Channel, SessionsKeepTheirOwnState) {
    ChannelHost a, b;
    connect(a);
    connect(b);
    const QByteArray m = unknownKind();
    // Interleaved chunks of two messages on two sessions.
    for (qsizetype offset = 0; offset < m.size(); offset += 1000) {
        UINT32 flags = offset == 0 ? CHANNEL_FLAG_FIRST : 0;
        if (offset + 1000 >= m.size())
            flags |= CHANNEL_FLAG_LAST;
        Chunk(a, m.mid(offset, 1000), m.size(), flags);
        Chunk(b, m.mid(offset, 1000), m.size(), flags);
    }
    EXPECT_EQ(messages(), (QStringList{kUnknown12, kUnknown12}));
    // One session's end leaves the other working, window included.
    gBoxes->Clear();
    a.Event(CHANNEL_EVENT_TERMINATED);
    Send(b, m);
    EXPECT_EQ(messages(), QStringList{kUnknown12});
    int windows = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        windows += w->objectName() == QLatin1String("fStatus");
    EXPECT_EQ(windows, 1);
    b.Event(CHANNEL_EVENT_TERMINATED);
}
