// The channel lifecycle and reassembly, driven by a fake host in this process. The plug-in's
// message boxes are read through the message-box seam.
#include "krvmessage.h"
#include "ulib.h"
#include "ulibplugin.h"
#include "utexts.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

QStringList gMessages;

// One session of a host: its own init handle, open handle and event procedures.
struct FakeSession {
    bool markInitialized = true;
    UINT initResult = CHANNEL_RC_OK;
    UINT openResult = CHANNEL_RC_OK;
    // As FreeRDP after its automatic reconnect: a channel once opened stays open, and a
    // further open answers "already open" without a handle.
    bool keepsChannelOpen = false;
    bool freerdpMagic = false;
    DWORD openHandle = 0;
    int initHandle = 0;
    PCHANNEL_INIT_EVENT_FN initEvent = nullptr;
    PCHANNEL_OPEN_EVENT_FN openEvent = nullptr;
    CHANNEL_DEF* defs = nullptr;

    void init(UINT event) { initEvent(&initHandle, event, nullptr, 0); }
    void chunk(const QByteArray& data, UINT32 total, UINT32 flags, DWORD handle = 0) {
        openEvent(handle ? handle : openHandle, CHANNEL_EVENT_DATA_RECEIVED,
                  const_cast<char*>(data.constData()), static_cast<UINT32>(data.size()), total,
                  flags);
    }
    void send(const QByteArray& message, int chunkSize = 1600) {
        for (qsizetype offset = 0; offset < message.size(); offset += chunkSize) {
            UINT32 flags = offset == 0 ? CHANNEL_FLAG_FIRST : 0;
            if (offset + chunkSize >= message.size())
                flags |= CHANNEL_FLAG_LAST;
            chunk(message.mid(offset, chunkSize), static_cast<UINT32>(message.size()), flags);
        }
    }
};

FakeSession* gCurrent = nullptr;
DWORD gNextOpenHandle = 100;

UINT VCAPITYPE fakeInit(LPVOID* ppInitHandle, PCHANNEL_DEF pChannel, INT count, ULONG,
                        PCHANNEL_INIT_EVENT_FN proc) {
    EXPECT_EQ(count, 1);
    EXPECT_STREQ(pChannel[0].name, "KRVRdp");
    EXPECT_EQ(pChannel[0].options, 0u);
    *ppInitHandle = &gCurrent->initHandle;
    gCurrent->initEvent = proc;
    gCurrent->defs = pChannel;
    if (gCurrent->markInitialized)
        pChannel[0].options |= CHANNEL_OPTION_INITIALIZED;
    return gCurrent->initResult;
}

UINT VCAPITYPE fakeOpen(LPVOID pInitHandle, LPDWORD pOpenHandle, PCHAR name,
                        PCHANNEL_OPEN_EVENT_FN proc) {
    EXPECT_STREQ(name, "KRVRdp");
    auto* session = reinterpret_cast<FakeSession*>(static_cast<char*>(pInitHandle) -
                                                   offsetof(FakeSession, initHandle));
    if (session->keepsChannelOpen && session->openHandle != 0)
        return CHANNEL_RC_ALREADY_OPEN;
    session->openEvent = proc;
    if (session->openResult != CHANNEL_RC_OK)
        return session->openResult;
    session->openHandle = gNextOpenHandle++;
    *pOpenHandle = session->openHandle;
    return CHANNEL_RC_OK;
}

BOOL enter(FakeSession& session) {
    CHANNEL_ENTRY_POINTS_FREERDP points{};
    points.cbSize = session.freerdpMagic ? sizeof(points) : sizeof(CHANNEL_ENTRY_POINTS);
    points.protocolVersion = VIRTUAL_CHANNEL_VERSION_WIN2000;
    points.pVirtualChannelInit = fakeInit;
    points.pVirtualChannelOpen = fakeOpen;
    points.MagicNumber = session.freerdpMagic ? FREERDP_CHANNEL_MAGIC_NUMBER : 0;
    gCurrent = &session;
    return VirtualChannelEntry(reinterpret_cast<PCHANNEL_ENTRY_POINTS>(&points));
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
    void SetUp() override {
        gMessages.clear();
        SetMessageBoxHandler([](TMessageBoxKind, const QString& text) {
            gMessages << text;
            return true;
        });
    }
    void TearDown() override {
        SetMessageBoxHandler({});
        EXPECT_EQ(LiveSessionCount(), 0);
    }
    // A session that connected.
    static void connect(FakeSession& s) {
        ASSERT_TRUE(enter(s));
        s.init(CHANNEL_EVENT_INITIALIZED);
        s.init(CHANNEL_EVENT_CONNECTED);
    }
};

} // namespace

TEST_F(Channel, ReturnCodeTextsAreLoaded) {
    FakeSession s;
    connect(s);
    s.init(CHANNEL_EVENT_TERMINATED);
    EXPECT_EQ(ChannelReturnCodeTexts[0], QStringLiteral("Başarılı"));
    EXPECT_TRUE(ChannelReturnCodeTexts[3].isEmpty());
    EXPECT_EQ(ChannelReturnCodeTexts[17], QStringLiteral("Boş veri"));
}

TEST_F(Channel, HostThatDoesNotAcceptTheChannel) {
    FakeSession s;
    s.markInitialized = false;
    EXPECT_FALSE(enter(s));
    EXPECT_EQ(gMessages, QStringList{QStringLiteral("0  kanalı oluşturulamadı")});
    // Refused, the session leaves nothing behind.
    EXPECT_EQ(LiveSessionCount(), 0);
    s.init(CHANNEL_EVENT_TERMINATED);
}

TEST_F(Channel, FreeRdpAcceptsByReturnCode) {
    FakeSession s;
    s.markInitialized = false;
    s.freerdpMagic = true;
    EXPECT_TRUE(enter(s));
    s.init(CHANNEL_EVENT_TERMINATED);
    FakeSession refused;
    refused.markInitialized = false;
    refused.freerdpMagic = true;
    refused.initResult = CHANNEL_RC_TOO_MANY_CHANNELS;
    EXPECT_FALSE(enter(refused));
    refused.init(CHANNEL_EVENT_TERMINATED);
    EXPECT_EQ(gMessages, QStringList{QStringLiteral("0  kanalı oluşturulamadı")});
}

TEST_F(Channel, OpenFailuresShowTheCodeText) {
    const QList<std::pair<UINT, QString>> cases = {
        {14, QStringLiteral("Kanal açma başarısız.\rZaten açık")},
        {3, QStringLiteral("Kanal açma başarısız.\r")},
        {40, QStringLiteral("Kanal açma başarısız.")}};
    for (const auto& [code, text] : cases) {
        gMessages.clear();
        FakeSession s;
        s.openResult = code;
        connect(s);
        EXPECT_EQ(gMessages, QStringList{text}) << code;
        s.init(CHANNEL_EVENT_TERMINATED);
    }
}

TEST_F(Channel, InitAndOpenEvents) {
    FakeSession s;
    connect(s);
    for (UINT e : {0u, 2u, 3u, 10u, 11u, 12u, 0x100u})
        s.init(e);
    EXPECT_TRUE(gMessages.isEmpty());
    s.init(7);
    s.init(0x107);
    EXPECT_EQ(gMessages,
              (QStringList{"Bilinmeyen olay yordamı id = 7", "Bilinmeyen olay yordamı id = 263"}));
    gMessages.clear();
    for (UINT e : {0u, 4u, 11u, 12u})
        s.openEvent(s.openHandle, e, nullptr, 0, 0, 0);
    s.openEvent(s.openHandle, 13, nullptr, 0, 0, 0);
    s.openEvent(s.openHandle + 1000, CHANNEL_EVENT_DATA_RECEIVED, nullptr, 0, 0, 3);
    EXPECT_EQ(gMessages,
              (QStringList{"Bilinmeyen olay yordamı id = 13", "İç hata. Kanal kaydı bulunamadı."}));
    s.init(CHANNEL_EVENT_TERMINATED);
    // The session is gone: its open handle is no longer known.
    gMessages.clear();
    s.chunk("x", 1, 3);
    EXPECT_EQ(gMessages, QStringList{"İç hata. Kanal kaydı bulunamadı."});
}

TEST_F(Channel, Reassembly) {
    FakeSession s;
    connect(s);
    // One chunk with both flags, and many chunks.
    s.send(unknownKind(), 1 << 20);
    s.send(unknownKind(), 7);
    EXPECT_EQ(gMessages, (QStringList{kUnknown12, kUnknown12}));

    // Chunks without a first one after a completed message, told once up to their last; a zero
    // total length, with and without chunks after it.
    gMessages.clear();
    s.chunk("abc", 3, CHANNEL_FLAG_LAST);
    s.chunk("abc", 9, 0);
    s.chunk("abc", 9, 0);
    s.chunk("abc", 9, CHANNEL_FLAG_LAST);
    s.chunk("", 0, CHANNEL_FLAG_FIRST | CHANNEL_FLAG_LAST);
    s.chunk("", 0, CHANNEL_FLAG_FIRST);
    s.chunk("abc", 0, CHANNEL_FLAG_LAST);
    EXPECT_EQ(gMessages, (QStringList{kNoStart, kNoStart, kEmpty, kEmpty, kNoStart}));

    // A first chunk while a message is incomplete starts afresh, once the lost one is told.
    gMessages.clear();
    const QByteArray m = unknownKind();
    s.chunk(m.left(100), m.size() + 50, CHANNEL_FLAG_FIRST);
    s.send(m, 1000);
    EXPECT_EQ(gMessages, (QStringList{cutOff(m.size() + 50), kUnknown12}));
    s.init(CHANNEL_EVENT_TERMINATED);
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
        gMessages.clear();
        FakeSession s;
        connect(s);
        testing::internal::CaptureStderr();
        s.chunk(QByteArray(10, 'a'), 25, CHANNEL_FLAG_FIRST);
        s.chunk(QByteArray(10, 'a'), 25, 0);
        s.chunk(QByteArray(10, 'a'), 25, c.chunksAfter ? 0 : CHANNEL_FLAG_LAST);
        for (int i = 1; i <= c.chunksAfter; ++i)
            s.chunk(QByteArray(10, 'a'), 25, i == c.chunksAfter ? CHANNEL_FLAG_LAST : 0);
        const QString log = QString::fromStdString(testing::internal::GetCapturedStderr());
        EXPECT_EQ(gMessages, QStringList{kOverflow});
        EXPECT_EQ(log.count(u'\n'), 1) << log.toStdString();
        EXPECT_TRUE(log.startsWith(QStringLiteral("krvrdpplugin: a message announced as 25 "
                                                  "bytes ran past its size")))
            << log.toStdString();
        gMessages.clear();
        s.send(unknownKind());
        EXPECT_EQ(gMessages, QStringList{kUnknown12});
        // A refused message was told already: its end is not a second box.
        s.chunk(QByteArray(30, 'a'), 25, CHANNEL_FLAG_FIRST);
        s.init(CHANNEL_EVENT_DISCONNECTED);
        s.init(CHANNEL_EVENT_TERMINATED);
        EXPECT_EQ(gMessages, (QStringList{kUnknown12, kOverflow}));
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
        gMessages.clear();
        FakeSession s;
        s.keepsChannelOpen = true;
        connect(s);
        const QByteArray lost = unknownKind(c.name);
        s.chunk(lost.left(c.received), lost.size(), CHANNEL_FLAG_FIRST);
        const QString expected = c.received > 10 + c.name.toUtf8().size() && !c.name.isEmpty()
                                     ? cutOff(u'"' + c.name + u'"')
                                     : cutOff(lost.size());
        switch (c.cut) {
        case NextMessage:
            s.send(unknownKind());
            EXPECT_EQ(gMessages, (QStringList{expected, kUnknown12}));
            break;
        case Disconnect:
            s.init(CHANNEL_EVENT_DISCONNECTED);
            EXPECT_EQ(gMessages, QStringList{expected});
            break;
        case Reconnect:
            s.init(CHANNEL_EVENT_DISCONNECTED);
            s.init(CHANNEL_EVENT_CONNECTED);
            s.send(unknownKind());
            EXPECT_EQ(gMessages, (QStringList{expected, kUnknown12}));
            break;
        case Terminate:
            break;
        }
        s.init(CHANNEL_EVENT_TERMINATED);
        EXPECT_EQ(gMessages.count(expected), 1) << gMessages.join(u'|').toStdString();
    }
}

// FreeRDP reconnects a dropped connection by itself and keeps the channel open: the plug-in
// keeps the handle it holds, says nothing, and the documents of the new connection arrive.
TEST_F(Channel, ReconnectKeepsTheChannelTheHostKeptOpen) {
    FakeSession s;
    s.keepsChannelOpen = true;
    connect(s);
    const DWORD handle = s.openHandle;
    s.send(unknownKind());
    for (int reconnect = 0; reconnect < 2; ++reconnect) {
        s.init(CHANNEL_EVENT_DISCONNECTED);
        s.init(CHANNEL_EVENT_CONNECTED);
        s.send(unknownKind(), 7);
    }
    EXPECT_EQ(s.openHandle, handle);
    EXPECT_EQ(gMessages, (QStringList{kUnknown12, kUnknown12, kUnknown12}));
    s.init(CHANNEL_EVENT_TERMINATED);
}

TEST_F(Channel, OversizedAnnouncementIsRefusedOnce) {
    FakeSession s;
    connect(s);
    const UINT32 huge = kMaxMessageSize + 1;
    s.chunk(QByteArray(1600, 'a'), huge, CHANNEL_FLAG_FIRST);
    for (int i = 0; i < 100; ++i)
        s.chunk(QByteArray(1600, 'a'), huge, 0);
    s.chunk(QByteArray(1600, 'a'), huge, CHANNEL_FLAG_LAST);
    EXPECT_EQ(gMessages,
              QStringList{QStringLiteral("Gelen belge (%1) alınabilecek en büyük "
                                         "boyutu (%2) aşıyor; belge alınmadı.")
                              .arg(DocumentSizeText(huge), DocumentSizeText(kMaxMessageSize))});
    // The next message is received normally.
    gMessages.clear();
    s.send(unknownKind());
    EXPECT_EQ(gMessages, QStringList{kUnknown12});
    s.init(CHANNEL_EVENT_TERMINATED);
}

TEST_F(Channel, ReconnectDropsAHalfMessage) {
    FakeSession s;
    connect(s);
    const QByteArray m = unknownKind();
    const DWORD first = s.openHandle;
    s.chunk(m.left(1600), m.size(), CHANNEL_FLAG_FIRST);
    s.init(CHANNEL_EVENT_DISCONNECTED);
    s.init(CHANNEL_EVENT_CONNECTED);
    EXPECT_NE(s.openHandle, first);
    s.chunk(m.mid(1600), m.size(), CHANNEL_FLAG_LAST);
    EXPECT_EQ(gMessages, (QStringList{cutOff(m.size()), kNoStart}));
    s.init(CHANNEL_EVENT_TERMINATED);
}

TEST_F(Channel, SessionsKeepTheirOwnState) {
    FakeSession a, b;
    connect(a);
    connect(b);
    const QByteArray m = unknownKind();
    // Interleaved chunks of two messages on two sessions.
    for (qsizetype offset = 0; offset < m.size(); offset += 1000) {
        UINT32 flags = offset == 0 ? CHANNEL_FLAG_FIRST : 0;
        if (offset + 1000 >= m.size())
            flags |= CHANNEL_FLAG_LAST;
        a.chunk(m.mid(offset, 1000), m.size(), flags);
        b.chunk(m.mid(offset, 1000), m.size(), flags);
    }
    EXPECT_EQ(gMessages, (QStringList{kUnknown12, kUnknown12}));
    // One session's end leaves the other working, window included.
    gMessages.clear();
    a.init(CHANNEL_EVENT_TERMINATED);
    b.send(m);
    EXPECT_EQ(gMessages, QStringList{kUnknown12});
    int windows = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        windows += w->objectName() == QLatin1String("fStatus");
    EXPECT_EQ(windows, 1);
    b.init(CHANNEL_EVENT_TERMINATED);
}
