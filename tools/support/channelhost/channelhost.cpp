/*
 * Plays the host's side of the channel ABI: it hands a plug-in four entry points, records what the
 * plug-in does with them, and passes events and data to the callbacks it supplied. The entry
 * points are static functions, so each must find its session: init by the thread that is inside
 * Enter, open by the init handle, close and write by the open handle. A session runs from Enter
 * through Connect and the messages to Terminate, which the destructor calls too.
 */
#include "tools/support/channelhost/channelhost.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <dlfcn.h>

namespace krvhost {
namespace {

// The sessions alive, so that a handle the plug-in passes back finds its session and a handle of
// none is refused as a host refuses it.
std::mutex gSessionsMutex;
// Plain pointers that own nothing: the constructor adds a session and the destructor removes it,
// both under gSessionsMutex.
std::vector<ChannelHost*> gSessions;

// The session whose VirtualChannelEntry call runs on this thread: pVirtualChannelInit is valid
// only inside it.
thread_local ChannelHost* tEntering = nullptr;

// Open handles are never reused within the process, so a stale one is never taken for another.
std::atomic<DWORD> gLastOpenHandle{100};

// The session whose channel is open on `openHandle`; none for 0. The caller holds
// gSessionsMutex.
ChannelHost* sessionOpenOn(DWORD openHandle) {
    // A session without an open channel holds 0 as well, so a search for 0 would find it.
    if (openHandle == 0)
        return nullptr;
    for (ChannelHost* session : gSessions)
        if (session->OpenHandle() == openHandle)
            return session;
    return nullptr;
}

} // namespace

LoadedEntry LoadEntry(const std::string& path) {
    LoadedEntry loaded;
    // RTLD_NOW makes an unresolved function fail here and not at its first call. The library is
    // not closed again, so the entry found below stays callable.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // dlerror forgets its message once read, so it is called once and the result kept.
        const char* error = dlerror();
        loaded.error = error ? error : path + ": cannot be loaded";
        return loaded;
    }
    loaded.entry = reinterpret_cast<PVIRTUALCHANNELENTRY>(dlsym(library, CHANNEL_EXPORT_FUNC_NAME));
    if (!loaded.entry)
        loaded.error = "the plug-in has no " CHANNEL_EXPORT_FUNC_NAME;
    return loaded;
}

ChannelHost::ChannelHost(Behaviour behaviour) : behaviour_(behaviour) {
    const std::lock_guard lock(gSessionsMutex);
    gSessions.push_back(this);
}

ChannelHost::~ChannelHost() {
    // Before the lock: the plug-in may close or write during the event, and those calls take the
    // same mutex. The session is still listed, so they find it.
    Terminate();
    const std::lock_guard lock(gSessionsMutex);
    std::erase(gSessions, this);
}

bool ChannelHost::Enter(PVIRTUALCHANNELENTRY entry) {
    // The larger structure serves both: a plug-in reads past the classic part only when cbSize
    // and the magic number say that it is FreeRDP's.
    CHANNEL_ENTRY_POINTS_FREERDP points{};
    points.cbSize = behaviour_.freerdpEntryPoints ? sizeof(CHANNEL_ENTRY_POINTS_FREERDP)
                                                  : sizeof(CHANNEL_ENTRY_POINTS);
    points.protocolVersion = VIRTUAL_CHANNEL_VERSION_WIN2000;
    points.pVirtualChannelInit = &ChannelHost::init;
    points.pVirtualChannelOpen = &ChannelHost::open;
    points.pVirtualChannelClose = &ChannelHost::close;
    points.pVirtualChannelWrite = &ChannelHost::write;
    if (behaviour_.freerdpEntryPoints)
        points.MagicNumber = FREERDP_CHANNEL_MAGIC_NUMBER;
    // Kept and put back, so that an Enter made from inside another session's entry call leaves the
    // outer session current again.
    ChannelHost* const outer = tEntering;
    tEntering = this;
    // The structure is gone when Enter returns, so a plug-in must copy the entry points it wants
    // to keep.
    entered_ = entry(reinterpret_cast<PCHANNEL_ENTRY_POINTS>(&points));
    tEntering = outer;
    return entered_;
}

void ChannelHost::Event(UINT event) {
    if (!initEvent_)
        return;
    // Set before the call, so a Terminate made during the event sends no second one; it also
    // counts an event sent directly through Event.
    if (event == CHANNEL_EVENT_TERMINATED)
        terminated_ = true;
    initEvent_(&initHandle_, event, nullptr, 0);
}

void ChannelHost::Connect() {
    Event(CHANNEL_EVENT_INITIALIZED);
    Event(CHANNEL_EVENT_CONNECTED);
}

void ChannelHost::Terminate() {
    // When the entry answered false the plug-in gets no terminated event, even if it had
    // registered channels.
    if (entered_ && !terminated_)
        Event(CHANNEL_EVENT_TERMINATED);
}

void ChannelHost::OpenEvent(UINT event, const void* data, UINT32 length, UINT32 total,
                            UINT32 flags) {
    OpenEventOn(openHandle_, event, data, length, total, flags);
}

void ChannelHost::OpenEventOn(DWORD openHandle, UINT event, const void* data, UINT32 length,
                              UINT32 total, UINT32 flags) {
    // The ABI passes the data without const; a plug-in only reads it.
    if (openEvent_)
        openEvent_(openHandle, event, const_cast<void*>(data), length, total, flags);
}

void ChannelHost::Chunk(const void* data, UINT32 length, UINT32 total, UINT32 flags) {
    OpenEvent(CHANNEL_EVENT_DATA_RECEIVED, data, length, total, flags);
}

void ChannelHost::Send(const void* data, std::size_t size, std::size_t chunkSize) {
    const auto* bytes = static_cast<const char*>(data);
    std::size_t offset = 0;
    // 4000 bytes in chunks of 1600 go out as 1600, 1600 and 800, flagged first, neither and last,
    // each with the total 4000. The test at the end lets an empty message through once. chunkSize
    // must be above 0, or the offset would never advance.
    do {
        const std::size_t length = std::min(chunkSize, size - offset);
        Chunk(bytes + offset, static_cast<UINT32>(length), static_cast<UINT32>(size),
              ChunkFlags(offset, length, size));
        offset += length;
    } while (offset < size);
}

UINT32 ChannelHost::ChunkFlags(std::size_t offset, std::size_t length, std::size_t total) {
    return (offset == 0 ? CHANNEL_FLAG_FIRST : 0) |
           (offset + length >= total ? CHANNEL_FLAG_LAST : 0);
}

std::vector<ChannelWrite> ChannelHost::Writes() const {
    const std::lock_guard lock(writesMutex_);
    return writes_;
}

int ChannelHost::Closes() const {
    const std::lock_guard lock(writesMutex_);
    return closes_;
}

UINT VCAPITYPE ChannelHost::init(LPVOID* initHandle, PCHANNEL_DEF channels, INT count,
                                 ULONG version, PCHANNEL_INIT_EVENT_FN initEvent) {
    // Null on a thread that is not inside Enter, which is how a late or stray call is told apart.
    ChannelHost* const host = tEntering;
    if (!host)
        return CHANNEL_RC_NOT_IN_VIRTUALCHANNELENTRY;
    if (!initHandle || !channels || count <= 0)
        return CHANNEL_RC_BAD_CHANNEL;
    *initHandle = &host->initHandle_;
    host->version_ = version;
    host->initEvent_ = initEvent;
    for (INT i = 0; i < count; ++i) {
        // The name may fill its array without a closing zero, so its length is bounded by the
        // array. The options are copied before the mark below changes them.
        host->channels_.push_back(
            {std::string(channels[i].name, strnlen(channels[i].name, sizeof channels[i].name)),
             channels[i].options});
        if (host->behaviour_.acceptChannels)
            channels[i].options |= CHANNEL_OPTION_INITIALIZED;
    }
    // What was recorded above stays even when this answer is an error, so Registered() says that
    // init was called with usable arguments, not that it succeeded.
    return host->behaviour_.initResult;
}

UINT VCAPITYPE ChannelHost::open(LPVOID initHandle, LPDWORD openHandle, PCHAR name,
                                 PCHANNEL_OPEN_EVENT_FN openEvent) {
    ChannelHost* host = nullptr;
    {
        // The handle is only compared with each session's address and never read through, so a
        // wrong one is simply not found.
        const std::lock_guard lock(gSessionsMutex);
        for (ChannelHost* session : gSessions)
            if (&session->initHandle_ == initHandle)
                host = session;
    }
    if (!host)
        return CHANNEL_RC_BAD_INIT_HANDLE;
    if (!openHandle)
        return CHANNEL_RC_BAD_CHANNEL_HANDLE;
    // Noted before the checks below, so refused requests are listed too.
    host->openRequests_.emplace_back(name ? name : "");
    if (host->behaviour_.keepChannelOpen && host->openHandle_ != 0)
        return CHANNEL_RC_ALREADY_OPEN;
    // Set even when openResult then refuses the open; Opened() therefore asks for a handle as
    // well.
    host->openEvent_ = openEvent;
    if (host->behaviour_.openResult != CHANNEL_RC_OK)
        return host->behaviour_.openResult;
    // A further open replaces the handle, and close and write then refuse the earlier one.
    host->openHandle_ = ++gLastOpenHandle;
    *openHandle = host->openHandle_;
    return CHANNEL_RC_OK;
}

UINT VCAPITYPE ChannelHost::close(DWORD openHandle) {
    const std::lock_guard lock(gSessionsMutex);
    ChannelHost* const session = sessionOpenOn(openHandle);
    if (!session)
        return CHANNEL_RC_BAD_CHANNEL_HANDLE;
    // The sessions' mutex stays held, so the session cannot be destroyed meanwhile; write takes
    // the two locks in the same order, which rules out a deadlock between them.
    const std::lock_guard writesLock(session->writesMutex_);
    ++session->closes_;
    return CHANNEL_RC_OK;
}

UINT VCAPITYPE ChannelHost::write(DWORD openHandle, LPVOID data, ULONG length, LPVOID) {
    if (!data)
        return CHANNEL_RC_NULL_DATA;
    if (length == 0)
        return CHANNEL_RC_ZERO_LENGTH;
    const std::lock_guard lock(gSessionsMutex);
    ChannelHost* const session = sessionOpenOn(openHandle);
    if (!session)
        return CHANNEL_RC_BAD_CHANNEL_HANDLE;
    const auto* bytes = static_cast<const char*>(data);
    const std::lock_guard writesLock(session->writesMutex_);
    // The bytes are copied, so the plug-in may reuse its buffer at once. No write-complete event
    // follows by itself; whoever drives the session sends one with OpenEvent.
    session->writes_.push_back({openHandle, std::vector<char>(bytes, bytes + length)});
    return CHANNEL_RC_OK;
}

} // namespace krvhost
