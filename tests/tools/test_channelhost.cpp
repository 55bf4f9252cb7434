// The channel host against a stand-in plug-in that does what a plug-in may: registers channels,
// opens them, writes back, closes, and calls the host where it should not.
#include "tools/support/channelhost/channelhost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using krvhost::ChannelHost;

// What the stand-in plug-in saw and how it behaves; one session at a time.
struct StandIn {
    CHANNEL_ENTRY_POINTS points{};
    LPVOID initHandle = nullptr;
    DWORD openHandle = 0;
    UINT initResult = 0;
    UINT openResult = 0;
    std::vector<UINT> initEvents;
    std::vector<LPVOID> eventHandles; // the init handle of each init event
    struct Chunk {
        DWORD handle;
        std::string data;
        UINT32 total;
        UINT32 flags;
    };
    std::vector<Chunk> chunks;
};
StandIn* gPlugin = nullptr;

void VCAPITYPE initEvent(LPVOID initHandle, UINT event, LPVOID, UINT) {
    gPlugin->initEvents.push_back(event);
    gPlugin->eventHandles.push_back(initHandle);
    if (event == CHANNEL_EVENT_CONNECTED)
        gPlugin->openResult = gPlugin->points.pVirtualChannelOpen(
            initHandle, &gPlugin->openHandle, const_cast<char*>("TEST"),
            [](DWORD handle, UINT, LPVOID data, UINT32 length, UINT32 total, UINT32 flags) {
                gPlugin->chunks.push_back(
                    {handle, std::string(static_cast<char*>(data), length), total, flags});
            });
}

BOOL VCAPITYPE entry(PCHANNEL_ENTRY_POINTS points) {
    gPlugin->points = *points;
    CHANNEL_DEF defs[2] = {};
    std::strcpy(defs[0].name, "TEST");
    std::strcpy(defs[1].name, "SEVENCH");
    defs[1].options = CHANNEL_OPTION_COMPRESS;
    gPlugin->initResult = points->pVirtualChannelInit(&gPlugin->initHandle, defs, 2,
                                                      VIRTUAL_CHANNEL_VERSION_WIN2000, initEvent);
    return (defs[0].options & CHANNEL_OPTION_INITIALIZED) != 0;
}

class Host : public ::testing::Test {
protected:
    void SetUp() override { gPlugin = &plugin_; }
    void TearDown() override { gPlugin = nullptr; }
    StandIn plugin_;
};

} // namespace

TEST_F(Host, RegistersOpensAndTellsWhatThePluginAsked) {
    ChannelHost host;
    ASSERT_TRUE(host.Enter(entry));
    EXPECT_EQ(plugin_.points.cbSize, sizeof(CHANNEL_ENTRY_POINTS));
    EXPECT_EQ(host.Channels(), (std::vector<krvhost::ChannelRequest>{
                                   {"TEST", 0}, {"SEVENCH", CHANNEL_OPTION_COMPRESS}}));
    EXPECT_EQ(host.Version(), static_cast<ULONG>(VIRTUAL_CHANNEL_VERSION_WIN2000));
    EXPECT_TRUE(host.Registered());
    EXPECT_FALSE(host.Opened());
    host.Connect();
    ASSERT_TRUE(host.Opened());
    EXPECT_EQ(plugin_.openHandle, host.OpenHandle());
    EXPECT_EQ(host.OpenRequests(), std::vector<std::string>{"TEST"});

    // Writes and closes on the open handle are kept; on another handle they are refused.
    char reply[] = "OK";
    EXPECT_EQ(plugin_.points.pVirtualChannelWrite(host.OpenHandle(), reply, 2, nullptr),
              CHANNEL_RC_OK);
    EXPECT_EQ(plugin_.points.pVirtualChannelWrite(host.OpenHandle() + 1, reply, 2, nullptr),
              CHANNEL_RC_BAD_CHANNEL_HANDLE);
    EXPECT_EQ(plugin_.points.pVirtualChannelWrite(host.OpenHandle(), reply, 0, nullptr),
              CHANNEL_RC_ZERO_LENGTH);
    const std::vector<krvhost::ChannelWrite> writes = host.Writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].openHandle, host.OpenHandle());
    EXPECT_EQ(std::string(writes[0].data.begin(), writes[0].data.end()), "OK");
    EXPECT_EQ(plugin_.points.pVirtualChannelClose(host.OpenHandle()), CHANNEL_RC_OK);
    EXPECT_EQ(host.Closes(), 1);

    // Terminated once, by the host's end at the latest.
    host.Terminate();
    host.Terminate();
    EXPECT_EQ(plugin_.initEvents,
              (std::vector<UINT>{CHANNEL_EVENT_INITIALIZED, CHANNEL_EVENT_CONNECTED,
                                 CHANNEL_EVENT_TERMINATED}));
    EXPECT_EQ(plugin_.eventHandles, std::vector<LPVOID>(3, plugin_.initHandle));
}

TEST_F(Host, RefusesWhatAHostRefuses) {
    {
        ChannelHost host({.acceptChannels = false, .initResult = CHANNEL_RC_TOO_MANY_CHANNELS});
        EXPECT_FALSE(host.Enter(entry));
        EXPECT_EQ(plugin_.initResult, static_cast<UINT>(CHANNEL_RC_TOO_MANY_CHANNELS));
    }
    // A refused session is not terminated.
    EXPECT_TRUE(plugin_.initEvents.empty());

    // Outside VirtualChannelEntry there is nothing to register; an init handle of no session
    // opens nothing.
    EXPECT_EQ(plugin_.points.pVirtualChannelInit(&plugin_.initHandle, nullptr, 0, 1, initEvent),
              static_cast<UINT>(CHANNEL_RC_NOT_IN_VIRTUALCHANNELENTRY));
    DWORD handle = 0;
    EXPECT_EQ(
        plugin_.points.pVirtualChannelOpen(&handle, &handle, const_cast<char*>("TEST"), nullptr),
        static_cast<UINT>(CHANNEL_RC_BAD_INIT_HANDLE));

    ChannelHost failing({.openResult = CHANNEL_RC_NO_MEMORY});
    ASSERT_TRUE(failing.Enter(entry));
    failing.Connect();
    EXPECT_EQ(plugin_.openResult, static_cast<UINT>(CHANNEL_RC_NO_MEMORY));
    EXPECT_FALSE(failing.Opened());

    ChannelHost keeping({.keepChannelOpen = true});
    ASSERT_TRUE(keeping.Enter(entry));
    keeping.Connect();
    const DWORD first = keeping.OpenHandle();
    keeping.Event(CHANNEL_EVENT_CONNECTED);
    EXPECT_EQ(plugin_.openResult, static_cast<UINT>(CHANNEL_RC_ALREADY_OPEN));
    EXPECT_EQ(keeping.OpenHandle(), first);
}

TEST_F(Host, FreeRdpEntryPointsCarryTheMagicNumber) {
    ChannelHost host({.freerdpEntryPoints = true});
    ASSERT_TRUE(host.Enter([](PCHANNEL_ENTRY_POINTS points) -> BOOL {
        EXPECT_EQ(points->cbSize, sizeof(CHANNEL_ENTRY_POINTS_FREERDP));
        EXPECT_EQ(reinterpret_cast<PCHANNEL_ENTRY_POINTS_FREERDP>(points)->MagicNumber,
                  static_cast<UINT32>(FREERDP_CHANNEL_MAGIC_NUMBER));
        return TRUE;
    }));
}

TEST_F(Host, MessagesAreCutIntoFlaggedChunks) {
    const struct {
        std::size_t size;
        std::size_t chunk;
        std::vector<std::pair<std::size_t, UINT32>> chunks; // length and flags of each
    } cases[] = {
        {0, 1600, {{0, CHANNEL_FLAG_FIRST | CHANNEL_FLAG_LAST}}},
        {1600, 1600, {{1600, CHANNEL_FLAG_FIRST | CHANNEL_FLAG_LAST}}},
        {1601, 1600, {{1600, CHANNEL_FLAG_FIRST}, {1, CHANNEL_FLAG_LAST}}},
        {7, 3, {{3, CHANNEL_FLAG_FIRST}, {3, 0}, {1, CHANNEL_FLAG_LAST}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes in chunks of " << c.chunk);
        plugin_.chunks.clear();
        ChannelHost host;
        ASSERT_TRUE(host.Enter(entry));
        host.Connect();
        std::string message(c.size, '\0');
        for (std::size_t i = 0; i < c.size; ++i)
            message[i] = static_cast<char>('a' + i % 26);
        host.Send(message.data(), message.size(), c.chunk);
        ASSERT_EQ(plugin_.chunks.size(), c.chunks.size());
        std::string joined;
        for (std::size_t i = 0; i < c.chunks.size(); ++i) {
            EXPECT_EQ(plugin_.chunks[i].handle, host.OpenHandle());
            EXPECT_EQ(plugin_.chunks[i].data.size(), c.chunks[i].first);
            EXPECT_EQ(plugin_.chunks[i].flags, c.chunks[i].second);
            EXPECT_EQ(plugin_.chunks[i].total, c.size);
            joined += plugin_.chunks[i].data;
        }
        EXPECT_EQ(joined, message);
    }
}

// Each session has its own handles, and the plug-in's calls back find the right one.
TEST_F(Host, SessionsAreApart) {
    ChannelHost a, b;
    ASSERT_TRUE(a.Enter(entry));
    const LPVOID aInit = plugin_.initHandle;
    ASSERT_TRUE(b.Enter(entry));
    EXPECT_NE(plugin_.initHandle, aInit);
    b.Connect();
    a.Connect();
    EXPECT_EQ(plugin_.eventHandles,
              (std::vector<LPVOID>{plugin_.initHandle, plugin_.initHandle, aInit, aInit}));
    EXPECT_NE(a.OpenHandle(), b.OpenHandle());
    char reply[] = "x";
    plugin_.points.pVirtualChannelWrite(b.OpenHandle(), reply, 1, nullptr);
    EXPECT_TRUE(a.Writes().empty());
    EXPECT_EQ(b.Writes().size(), 1u);
}
