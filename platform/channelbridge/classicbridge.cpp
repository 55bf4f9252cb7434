#include "platform/channelbridge/classicbridge.h"

#include <algorithm>
#include <cstring>
#include <freerdp/channels/channels.h>
#include <map>
#include <mutex>
#include <vector>

namespace krv {

namespace {

// One session: the host's extended entry points and init handle, and the plug-in's classic
// callbacks. The plug-in knows the record's address as its init handle.
struct BridgeSession {
    CHANNEL_ENTRY_POINTS_FREERDP_EX Host{};
    LPVOID HostInitHandle = nullptr;
    PCHANNEL_INIT_EVENT_FN PluginInitEvent = nullptr;
    std::map<DWORD, PCHANNEL_OPEN_EVENT_FN> PluginOpenEvents; // by open handle
    // The plug-in turned the session down after the host had taken the channel: the host may
    // still call, but nothing reaches the plug-in any more.
    bool Refused = false;
};

// Sessions live on different threads; the registry is the only thing they share.
std::mutex& registryMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::vector<BridgeSession*>& registry() {
    static auto* sessions = new std::vector<BridgeSession*>;
    return *sessions;
}

BridgeSession* sessionOfHandle(LPVOID handle) {
    std::lock_guard lock(registryMutex());
    for (BridgeSession* s : registry())
        if (s == handle)
            return s;
    return nullptr;
}

BridgeSession* sessionOfOpenHandle(DWORD openHandle) {
    std::lock_guard lock(registryMutex());
    for (BridgeSession* s : registry())
        if (s->PluginOpenEvents.count(openHandle))
            return s;
    return nullptr;
}

void forget(BridgeSession* session) {
    {
        std::lock_guard lock(registryMutex());
        auto& sessions = registry();
        sessions.erase(std::remove(sessions.begin(), sessions.end(), session), sessions.end());
    }
    delete session;
}

// VirtualChannelInit is only valid inside VirtualChannelEntry, which runs on the session's
// own thread: the session being entered is found there.
thread_local BridgeSession* tEntering = nullptr;

// ---- What the host calls: its extended events, handed to the plug-in ----------------------

VOID VCAPITYPE InitEventEx(LPVOID lpUserParam, LPVOID, UINT event, LPVOID pData, UINT dataLength) {
    BridgeSession* session = sessionOfHandle(lpUserParam);
    if (!session)
        return;
    if (!session->Refused && session->PluginInitEvent)
        session->PluginInitEvent(session, event, pData, dataLength);
    if ((event & 0xFF) == CHANNEL_EVENT_TERMINATED)
        forget(session);
}

VOID VCAPITYPE OpenEventEx(LPVOID lpUserParam, DWORD openHandle, UINT event, LPVOID pData,
                           UINT32 dataLength, UINT32 totalLength, UINT32 dataFlags) {
    BridgeSession* session = sessionOfHandle(lpUserParam);
    if (!session || session->Refused)
        return;
    PCHANNEL_OPEN_EVENT_FN proc = nullptr;
    {
        std::lock_guard lock(registryMutex());
        const auto found = session->PluginOpenEvents.find(openHandle);
        if (found != session->PluginOpenEvents.end())
            proc = found->second;
    }
    if (proc)
        proc(openHandle, event, pData, dataLength, totalLength, dataFlags);
}

// ---- What the plug-in calls: the classic entry points, passed on to the host --------------

UINT VCAPITYPE ChannelInit(LPVOID* ppInitHandle, PCHANNEL_DEF pChannel, INT channelCount,
                           ULONG versionRequested, PCHANNEL_INIT_EVENT_FN pChannelInitEventProc) {
    BridgeSession* session = tEntering;
    if (!session)
        return CHANNEL_RC_NOT_IN_VIRTUALCHANNELENTRY;
    if (session->PluginInitEvent)
        return CHANNEL_RC_ALREADY_INITIALIZED;
    if (!ppInitHandle || !pChannelInitEventProc)
        return CHANNEL_RC_INITIALIZATION_ERROR;
    if (!session->Host.pVirtualChannelInitEx)
        return CHANNEL_RC_BAD_PROC;
    const UINT rc =
        session->Host.pVirtualChannelInitEx(session, nullptr, session->HostInitHandle, pChannel,
                                            channelCount, versionRequested, InitEventEx);
    if (rc != CHANNEL_RC_OK)
        return rc;
    session->PluginInitEvent = pChannelInitEventProc;
    *ppInitHandle = session;
    // As the classic host does, each accepted definition is marked. Only now: the host has
    // already taken the options it announces to the server.
    for (INT i = 0; i < channelCount; ++i)
        pChannel[i].options |= CHANNEL_OPTION_INITIALIZED;
    return CHANNEL_RC_OK;
}

UINT VCAPITYPE ChannelOpen(LPVOID pInitHandle, LPDWORD pOpenHandle, PCHAR pChannelName,
                           PCHANNEL_OPEN_EVENT_FN pChannelOpenEventProc) {
    BridgeSession* session = sessionOfHandle(pInitHandle);
    if (!session)
        return CHANNEL_RC_BAD_INIT_HANDLE;
    if (!pOpenHandle || !pChannelOpenEventProc)
        return CHANNEL_RC_BAD_PROC;
    if (!session->Host.pVirtualChannelOpenEx)
        return CHANNEL_RC_BAD_PROC;
    const UINT rc = session->Host.pVirtualChannelOpenEx(session->HostInitHandle, pOpenHandle,
                                                        pChannelName, OpenEventEx);
    if (rc == CHANNEL_RC_OK) {
        std::lock_guard lock(registryMutex());
        session->PluginOpenEvents[*pOpenHandle] = pChannelOpenEventProc;
    }
    return rc;
}

UINT VCAPITYPE ChannelClose(DWORD openHandle) {
    BridgeSession* session = sessionOfOpenHandle(openHandle);
    if (!session)
        return CHANNEL_RC_BAD_CHANNEL_HANDLE;
    if (!session->Host.pVirtualChannelCloseEx)
        return CHANNEL_RC_BAD_PROC;
    const UINT rc = session->Host.pVirtualChannelCloseEx(session->HostInitHandle, openHandle);
    if (rc == CHANNEL_RC_OK) {
        std::lock_guard lock(registryMutex());
        session->PluginOpenEvents.erase(openHandle);
    }
    return rc;
}

UINT VCAPITYPE ChannelWrite(DWORD openHandle, LPVOID pData, ULONG dataLength, LPVOID pUserData) {
    BridgeSession* session = sessionOfOpenHandle(openHandle);
    if (!session)
        return CHANNEL_RC_BAD_CHANNEL_HANDLE;
    if (!session->Host.pVirtualChannelWriteEx)
        return CHANNEL_RC_BAD_PROC;
    return session->Host.pVirtualChannelWriteEx(session->HostInitHandle, openHandle, pData,
                                                dataLength, pUserData);
}

} // namespace

BOOL EnterClassicPlugin(PVIRTUALCHANNELENTRY plugin, PCHANNEL_ENTRY_POINTS_EX host,
                        PVOID hostInitHandle) {
    if (!plugin || !host || host->cbSize < sizeof(CHANNEL_ENTRY_POINTS_EX))
        return FALSE;
    auto* session = new BridgeSession;
    std::memcpy(&session->Host, host, std::min<std::size_t>(host->cbSize, sizeof(session->Host)));
    session->HostInitHandle = hostInitHandle;
    {
        std::lock_guard lock(registryMutex());
        registry().push_back(session);
    }

    CHANNEL_ENTRY_POINTS classic{};
    classic.cbSize = sizeof(classic);
    classic.protocolVersion = host->protocolVersion;
    classic.pVirtualChannelInit = ChannelInit;
    classic.pVirtualChannelOpen = ChannelOpen;
    classic.pVirtualChannelClose = ChannelClose;
    classic.pVirtualChannelWrite = ChannelWrite;
    tEntering = session;
    const BOOL accepted = plugin(&classic);
    tEntering = nullptr;

    if (!session->PluginInitEvent) {
        // The host never heard of this session: nothing will call back.
        forget(session);
    } else if (!accepted) {
        // The host took the channel and will end it with its terminate event.
        session->Refused = true;
    }
    return accepted;
}

namespace {

template <int Index> BOOL VCAPITYPE entryThroughData(PCHANNEL_ENTRY_POINTS_EX host, PVOID init) {
    if (!host || host->cbSize < sizeof(CHANNEL_ENTRY_POINTS_FREERDP_EX))
        return FALSE;
    auto* freerdpHost = reinterpret_cast<PCHANNEL_ENTRY_POINTS_FREERDP_EX>(host);
    return EnterClassicPlugin(reinterpret_cast<PVIRTUALCHANNELENTRY>(freerdpHost->pExtendedData),
                              host, init);
}

} // namespace

PVIRTUALCHANNELENTRYEX ClassicEntryThroughData(int index) {
    static constexpr PVIRTUALCHANNELENTRYEX all[kClassicEntries] = {
        entryThroughData<0>, entryThroughData<1>, entryThroughData<2>, entryThroughData<3>};
    return index >= 0 && index < kClassicEntries ? all[index] : nullptr;
}

} // namespace krv
