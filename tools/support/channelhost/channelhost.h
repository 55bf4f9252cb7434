// A host of the classic virtual-channel ABI for a channel plug-in, as a remote-desktop client is
// one: the entry points it hands to VirtualChannelEntry, the init and open events it gives, a
// message cut into chunks as FreeRDP cuts what the server wrote, and what the plug-in asked of
// it on the way (the channels it registered and opened, what it wrote back or closed). krvdiag
// replay, the tests and the benchmarks run the plug-in through it, from its library file or
// linked into the program. It uses nothing of Qt, so that a host without Qt is built on it too
// (channelhost_c.h is its C face).
#pragma once

#include <freerdp/svc.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace krvhost {

// A plug-in's VirtualChannelEntry, found in its library file.
struct LoadedEntry {
    PVIRTUALCHANNELENTRY entry = nullptr;
    // Why there is none: the loader's own words, or that the library lacks the export.
    std::string error;
};

// Loads the library at `path` for the rest of the process, as a remote-desktop client loads a
// plug-in, and finds its VirtualChannelEntry.
LoadedEntry LoadEntry(const std::string& path);

// How the host answers the plug-in's calls. The default accepts the channel and opens it.
struct Behaviour {
    // Marks each channel definition CHANNEL_OPTION_INITIALIZED: the host accepts it.
    bool acceptChannels = true;
    // What pVirtualChannelInit and a pVirtualChannelOpen that opens no channel answer.
    UINT initResult = CHANNEL_RC_OK;
    UINT openResult = CHANNEL_RC_OK;
    // As FreeRDP after its automatic reconnect: a channel once opened stays open, and a further
    // open answers CHANNEL_RC_ALREADY_OPEN without a handle.
    bool keepChannelOpen = false;
    // FreeRDP's larger entry-points structure with its magic number, as FreeRDP hands it.
    bool freerdpEntryPoints = false;
};

// A channel definition as the plug-in handed it to pVirtualChannelInit, before the host marked it.
struct ChannelRequest {
    std::string name;
    ULONG options = 0;
    bool operator==(const ChannelRequest&) const = default;
};

// What the plug-in wrote to a channel with pVirtualChannelWrite.
struct ChannelWrite {
    DWORD openHandle = 0;
    std::vector<char> data;
};

// One session of the host: one VirtualChannelEntry call and the events that follow. Sessions
// are independent of each other (each has its own init and open handles); several may live at
// once, on any threads, each driven by one thread at a time.
class ChannelHost {
public:
    // FreeRDP's chunk size unless a client is told otherwise.
    static constexpr std::size_t kDefaultChunk = 1600;

    explicit ChannelHost(Behaviour behaviour = {});
    // A session the plug-in took is terminated, unless it was already.
    ~ChannelHost();
    ChannelHost(const ChannelHost&) = delete;
    ChannelHost& operator=(const ChannelHost&) = delete;

    // Calls `entry` with this session's entry points and returns its answer.
    bool Enter(PVIRTUALCHANNELENTRY entry);

    // The plug-in registered its channels (pVirtualChannelInit), and it has a channel open.
    bool Registered() const { return initEvent_ != nullptr; }
    bool Opened() const { return openEvent_ != nullptr && openHandle_ != 0; }

    // An init event (CHANNEL_EVENT_*) with the init handle the plug-in was given; nothing when
    // the plug-in registered nothing.
    void Event(UINT event);
    // CHANNEL_EVENT_INITIALIZED, then CHANNEL_EVENT_CONNECTED.
    void Connect();
    // CHANNEL_EVENT_TERMINATED once, for a session the plug-in took.
    void Terminate();

    // An open event on the open channel's handle, or on `openHandle`; nothing when the plug-in
    // never asked to open a channel.
    void OpenEvent(UINT event, const void* data, UINT32 length, UINT32 total, UINT32 flags);
    void OpenEventOn(DWORD openHandle, UINT event, const void* data, UINT32 length, UINT32 total,
                     UINT32 flags);
    // One chunk of a `total`-byte message, with its CHANNEL_FLAG_ flags.
    void Chunk(const void* data, UINT32 length, UINT32 total, UINT32 flags);
    // A whole message in chunks of `chunkSize` bytes, the first and the last flagged as such (a
    // message of no bytes is one empty chunk with both flags).
    void Send(const void* data, std::size_t size, std::size_t chunkSize = kDefaultChunk);
    // The first and last flags of the chunk at `offset` of `length` bytes in a `total`-byte
    // message.
    static UINT32 ChunkFlags(std::size_t offset, std::size_t length, std::size_t total);

    // The handle of the open channel (0 while none is open).
    DWORD OpenHandle() const { return openHandle_; }
    // What the plug-in asked: the channel definitions and version of its pVirtualChannelInit,
    // the names of each pVirtualChannelOpen.
    const std::vector<ChannelRequest>& Channels() const { return channels_; }
    ULONG Version() const { return version_; }
    const std::vector<std::string>& OpenRequests() const { return openRequests_; }
    // What it wrote back, and how often it closed a channel; from any thread.
    std::vector<ChannelWrite> Writes() const;
    int Closes() const;

private:
    static UINT VCAPITYPE init(LPVOID* initHandle, PCHANNEL_DEF channels, INT count, ULONG version,
                               PCHANNEL_INIT_EVENT_FN initEvent);
    static UINT VCAPITYPE open(LPVOID initHandle, LPDWORD openHandle, PCHAR name,
                               PCHANNEL_OPEN_EVENT_FN openEvent);
    static UINT VCAPITYPE close(DWORD openHandle);
    static UINT VCAPITYPE write(DWORD openHandle, LPVOID data, ULONG length, LPVOID userData);

    Behaviour behaviour_;
    // Its address is the init handle the plug-in is given.
    char initHandle_ = 0;
    PCHANNEL_INIT_EVENT_FN initEvent_ = nullptr;
    PCHANNEL_OPEN_EVENT_FN openEvent_ = nullptr;
    // Read by the plug-in's calls back on whatever thread makes them.
    std::atomic<DWORD> openHandle_ = 0;
    bool entered_ = false;
    bool terminated_ = false;
    std::vector<ChannelRequest> channels_;
    ULONG version_ = 0;
    std::vector<std::string> openRequests_;
    mutable std::mutex writesMutex_;
    std::vector<ChannelWrite> writes_;
    int closes_ = 0;
};

} // namespace krvhost
