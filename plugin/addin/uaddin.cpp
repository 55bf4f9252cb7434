#include "uaddin.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kPluginFileName = "krvrdpplugin.so";

// One session: the host's extended entry points and init handle, and the plug-in's classic
// callbacks. The plug-in knows the record's address as its init handle.
struct TAddinSession {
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
std::vector<TAddinSession*>& registry() {
    static auto* sessions = new std::vector<TAddinSession*>;
    return *sessions;
}

TAddinSession* sessionOfHandle(LPVOID handle) {
    std::lock_guard lock(registryMutex());
    for (TAddinSession* s : registry())
        if (s == handle)
            return s;
    return nullptr;
}

TAddinSession* sessionOfOpenHandle(DWORD openHandle) {
    std::lock_guard lock(registryMutex());
    for (TAddinSession* s : registry())
        if (s->PluginOpenEvents.count(openHandle))
            return s;
    return nullptr;
}

void forget(TAddinSession* session) {
    {
        std::lock_guard lock(registryMutex());
        auto& sessions = registry();
        sessions.erase(std::remove(sessions.begin(), sessions.end(), session), sessions.end());
    }
    delete session;
}

// VirtualChannelInit is only valid inside VirtualChannelEntry, which runs on the session's
// own thread: the session being entered is found there.
thread_local TAddinSession* tEntering = nullptr;

// ---- What the host calls: its extended events, handed to the plug-in ----------------------

VOID VCAPITYPE InitEventEx(LPVOID lpUserParam, LPVOID, UINT event, LPVOID pData, UINT dataLength) {
    TAddinSession* session = sessionOfHandle(lpUserParam);
    if (!session)
        return;
    if (!session->Refused && session->PluginInitEvent)
        session->PluginInitEvent(session, event, pData, dataLength);
    if ((event & 0xFF) == CHANNEL_EVENT_TERMINATED)
        forget(session);
}

VOID VCAPITYPE OpenEventEx(LPVOID lpUserParam, DWORD openHandle, UINT event, LPVOID pData,
                           UINT32 dataLength, UINT32 totalLength, UINT32 dataFlags) {
    TAddinSession* session = sessionOfHandle(lpUserParam);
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
    TAddinSession* session = tEntering;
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
    TAddinSession* session = sessionOfHandle(pInitHandle);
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
    TAddinSession* session = sessionOfOpenHandle(openHandle);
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
    TAddinSession* session = sessionOfOpenHandle(openHandle);
    if (!session)
        return CHANNEL_RC_BAD_CHANNEL_HANDLE;
    if (!session->Host.pVirtualChannelWriteEx)
        return CHANNEL_RC_BAD_PROC;
    return session->Host.pVirtualChannelWriteEx(session->HostInitHandle, openHandle, pData,
                                                dataLength, pUserData);
}

// ---- The plug-in library ------------------------------------------------------------------

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Loaded once for the life of the process, like the plug-in's own GUI thread.
PVIRTUALCHANNELENTRY pluginEntry() {
    static PVIRTUALCHANNELENTRY entry = [] {
        const char* path = AddinPluginPath();
        void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            std::fprintf(stderr, "libKRVRdp-client: cannot load %s: %s\n", path, dlerror());
            return PVIRTUALCHANNELENTRY(nullptr);
        }
        auto found =
            reinterpret_cast<PVIRTUALCHANNELENTRY>(dlsym(library, CHANNEL_EXPORT_FUNC_NAME));
        if (!found)
            std::fprintf(stderr, "libKRVRdp-client: %s has no %s\n", path,
                         CHANNEL_EXPORT_FUNC_NAME);
        return found;
    }();
    return entry;
}

} // namespace

const char* AddinPluginPath() {
    static const std::string path = [] {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&AddinPluginPath), &info) && info.dli_fname) {
            const std::string beside = folderOf(info.dli_fname) + '/' + kPluginFileName;
            if (access(beside.c_str(), R_OK) == 0)
                return beside;
        }
        return std::string(KRV_INSTALL_DIR) + '/' + kPluginFileName;
    }();
    return path.c_str();
}

extern "C" BOOL VCAPITYPE VirtualChannelEntryEx(PCHANNEL_ENTRY_POINTS_EX pEntryPointsEx,
                                                PVOID pInitHandle) {
    if (!pEntryPointsEx || pEntryPointsEx->cbSize < sizeof(CHANNEL_ENTRY_POINTS_EX))
        return FALSE;
    const PVIRTUALCHANNELENTRY entry = pluginEntry();
    if (!entry)
        return FALSE;

    auto* session = new TAddinSession;
    std::memcpy(&session->Host, pEntryPointsEx,
                std::min<std::size_t>(pEntryPointsEx->cbSize, sizeof(session->Host)));
    session->HostInitHandle = pInitHandle;
    {
        std::lock_guard lock(registryMutex());
        registry().push_back(session);
    }

    CHANNEL_ENTRY_POINTS classic{};
    classic.cbSize = sizeof(classic);
    classic.protocolVersion = pEntryPointsEx->protocolVersion;
    classic.pVirtualChannelInit = ChannelInit;
    classic.pVirtualChannelOpen = ChannelOpen;
    classic.pVirtualChannelClose = ChannelClose;
    classic.pVirtualChannelWrite = ChannelWrite;
    tEntering = session;
    const BOOL accepted = entry(&classic);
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
