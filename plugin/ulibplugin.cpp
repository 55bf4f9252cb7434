#include "plugin/ulibplugin.h"

#include "plugin/uguithread.h"
#include "plugin/umessages.h"
#include "plugin/uoutputs.h"
#include "plugin/ureassembly.h"
#include "plugin/ustatus.h"
#include "shared/krvsettings.h"
#include "shared/ufolders.h"
#include "shared/uqttranslations.h"
#include "texts/uorvekinilang.h"

#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <vector>

std::array<QString, 18> ChannelReturnCodeTexts;

namespace {

// The plug-in's channels: "KRVRdp" alone.
constexpr int kChannelCount = 1;

// One channel of a session: its open handle and the message being assembled on it.
struct TChannel {
    DWORD OpenHandle = 0;
    bool Opened = false;
    TChannelBuffer Buffer;
};

// The state of one session: what one VirtualChannelEntry call set up. Its callbacks arrive on
// that session's thread; only the registry below is shared between sessions. A message goes
// from the channel to its buffer, which hands it complete to content dispatch, which hands the
// document to the session's outputs.
struct TSession {
    explicit TSession(QPointer<TfStatus> status)
        : fStatus(status), Progress(status),
          Outputs(status, PluginSettingsFile()), Channels{{0, false,
                                                           TChannelBuffer(Progress, Outputs)}} {}

    CHANNEL_ENTRY_POINTS ChannelEntryPoints{};
    LPVOID InitHandle = nullptr;
    CHANNEL_DEF ChannelDefs[kChannelCount]{};
    QPointer<TfStatus> fStatus; // lives on the GUI thread
    TSessionProgress Progress;
    TSessionOutputs Outputs;
    TChannel Channels[kChannelCount];
};

std::mutex& registryMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::vector<TSession*>& registry() {
    static auto* sessions = new std::vector<TSession*>;
    return *sessions;
}

TSession* sessionOfInitHandle(LPVOID handle) {
    std::lock_guard lock(registryMutex());
    for (TSession* s : registry())
        if (s->InitHandle == handle)
            return s;
    return nullptr;
}

TChannel* channelOfOpenHandle(DWORD handle) {
    std::lock_guard lock(registryMutex());
    for (TSession* s : registry())
        for (TChannel& channel : s->Channels)
            if (channel.Opened && channel.OpenHandle == handle)
                return &channel;
    return nullptr;
}

void OpenChannels(TSession& session, LPVOID pInitHandle) {
    for (int i = 0; i < kChannelCount; ++i) {
        TChannel& channel = session.Channels[i];
        channel.Buffer.Abandon();
        DWORD handle = 0;
        const UINT rc =
            session.ChannelEntryPoints.pVirtualChannelOpen
                ? session.ChannelEntryPoints.pVirtualChannelOpen(
                      pInitHandle, &handle, session.ChannelDefs[i].name, ChannelOpenEvent)
                : CHANNEL_RC_BAD_PROC;
        // FreeRDP's automatic reconnect keeps the channel open across the new connection and
        // answers a further open with "already open" without a handle: the one held stays
        // valid, and the data of the new connection arrives on it.
        if (rc == CHANNEL_RC_ALREADY_OPEN && channel.Opened)
            continue;
        {
            std::lock_guard lock(registryMutex());
            channel.OpenHandle = handle;
            channel.Opened = rc == CHANNEL_RC_OK;
        }
        if (rc != CHANNEL_RC_OK) {
            QString message = GetLangText("RDPPlugin_Error_ChannelFail");
            if (rc < ChannelReturnCodeTexts.size())
                message += u'\r' + ChannelReturnCodeTexts[rc];
            ShowPluginMessage(message);
        }
    }
}

void DestroySession(TSession* session) {
    for (TChannel& channel : session->Channels)
        channel.Buffer.Abandon();
    {
        std::lock_guard lock(registryMutex());
        auto& sessions = registry();
        sessions.erase(std::remove(sessions.begin(), sessions.end(), session), sessions.end());
    }
    QPointer<TfStatus> status = session->fStatus;
    plugin_gui::Run([status] { delete status.data(); });
    delete session;
}

} // namespace

QString PluginFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&InitializePlugin), &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    return QString();
}

QString PluginSettingsFile() {
    return SettingsFilePath(PluginFolder());
}

void InitializePlugin() {
    CurrentLanguage = ReadLanguageSetting(PluginSettingsFile());
    LoadLangFile(PluginLangFilePath(PluginFolder()));
    // Qt's own texts (message box buttons, file and print dialogs) in the same language. A Qt
    // host has set up its own application; the plug-in's own one is set up here.
    if (plugin_gui::OwnApplication())
        LoadQtTranslations();
    static const char* const keys[18] = {"Enum_TChannelReturnCodes_Ok",
                                         "Enum_TChannelReturnCodes_AlreadyInitialized",
                                         "Enum_TChannelReturnCodes_NotInitialized",
                                         nullptr,
                                         "Enum_TChannelReturnCodes_NotConnected",
                                         "Enum_TChannelReturnCodes_TooManyChannels",
                                         "Enum_TChannelReturnCodes_BadChannel",
                                         "Enum_TChannelReturnCodes_BadChannelHandle",
                                         "Enum_TChannelReturnCodes_NoBuffer",
                                         "Enum_TChannelReturnCodes_BadInitHandle",
                                         "Enum_TChannelReturnCodes_NotOpen",
                                         "Enum_TChannelReturnCodes_BadProc",
                                         "Enum_TChannelReturnCodes_NoMemory",
                                         "Enum_TChannelReturnCodes_UnknownChannelName",
                                         "Enum_TChannelReturnCodes_AlreadyOpen",
                                         "Enum_TChannelReturnCodes_NotInVirtualChannelEntry",
                                         "Enum_TChannelReturnCodes_NullData",
                                         "Enum_TChannelReturnCodes_ZeroLength"};
    for (std::size_t i = 0; i < ChannelReturnCodeTexts.size(); ++i)
        ChannelReturnCodeTexts[i] = keys[i] ? GetLangText(keys[i]) : QString();
}

namespace {
// Runs before the host's first use of the library. Not from a load-time constructor: the
// shared library's own globals are not yet initialised then. The text table is cleared at
// unload by its own destructor.
void initializeOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The language also sets the default locale, which the GUI thread reads meanwhile.
        try {
            if (plugin_gui::Run(InitializePlugin))
                return;
        } catch (...) {
        }
        InitializePlugin();
    });
}
} // namespace

extern "C" BOOL VCAPITYPE VirtualChannelEntry(PCHANNEL_ENTRY_POINTS pEntryPoints) {
    if (!pEntryPoints)
        return FALSE;
    initializeOnce();
    QPointer<TfStatus> status;
    try {
        plugin_gui::Run([&status] { status = new TfStatus; });
    } catch (...) {
    }
    auto* session = new TSession(status);
    std::memcpy(&session->ChannelEntryPoints, pEntryPoints, sizeof(CHANNEL_ENTRY_POINTS));
    std::strncpy(session->ChannelDefs[0].name, ChannelName, sizeof(session->ChannelDefs[0].name));
    session->ChannelDefs[0].options = 0;
    UINT rc = CHANNEL_RC_BAD_PROC;
    if (session->ChannelEntryPoints.pVirtualChannelInit)
        rc = session->ChannelEntryPoints.pVirtualChannelInit(
            &session->InitHandle, session->ChannelDefs, kChannelCount,
            VIRTUAL_CHANNEL_VERSION_WIN2000, ChannelInitEvent);
    {
        std::lock_guard lock(registryMutex());
        registry().push_back(session);
    }
    // FreeRDP reports acceptance by its return code and never marks the definition; other
    // hosts mark each accepted definition.
    const bool freerdpHost =
        pEntryPoints->cbSize >= sizeof(CHANNEL_ENTRY_POINTS_FREERDP) &&
        reinterpret_cast<PCHANNEL_ENTRY_POINTS_FREERDP>(pEntryPoints)->MagicNumber ==
            FREERDP_CHANNEL_MAGIC_NUMBER;
    bool result = true;
    for (int i = 0; i < kChannelCount; ++i) {
        const bool accepted = (session->ChannelDefs[i].options & CHANNEL_OPTION_INITIALIZED) ||
                              (freerdpHost && rc == CHANNEL_RC_OK);
        if (!accepted) {
            ShowPluginMessage(QString::number(i) + u' ' +
                              GetLangText("RDPPlugin_Error_ChannelCantCreate"));
            result = false;
        }
    }
    // A host that refused the channel never calls again: nothing of this session may stay.
    if (!result)
        DestroySession(session);
    return result ? TRUE : FALSE;
}

namespace {

void handleInitEvent(LPVOID pInitHandle, UINT event) {
    TSession* session = sessionOfInitHandle(pInitHandle);
    switch (event & 0xFF) {
    case CHANNEL_EVENT_CONNECTED:
        if (session)
            OpenChannels(*session, pInitHandle);
        break;
    case CHANNEL_EVENT_DISCONNECTED:
        // The rest of a message in progress cannot come: the server's side of the channel
        // went with the connection, even when the host keeps the channel open for the next.
        if (session)
            for (TChannel& channel : session->Channels)
                channel.Buffer.Abandon();
        break;
    case CHANNEL_EVENT_TERMINATED:
        if (session)
            DestroySession(session);
        break;
    case CHANNEL_EVENT_INITIALIZED:
    case CHANNEL_EVENT_V1_CONNECTED:
    case CHANNEL_EVENT_DATA_RECEIVED:
    case CHANNEL_EVENT_WRITE_COMPLETE:
    case CHANNEL_EVENT_WRITE_CANCELLED:
        break;
    default:
        ShowPluginMessage(GetLangText("RDPPlugin_Error_ChannelUnknown") +
                          QStringLiteral(" id = %1").arg(static_cast<int>(event)));
    }
}

} // namespace

void VCAPITYPE ChannelInitEvent(LPVOID pInitHandle, UINT event, LPVOID, UINT) {
    try {
        handleInitEvent(pInitHandle, event);
    } catch (...) {
        // Nothing may escape into the host.
    }
}

void VCAPITYPE ChannelOpenEvent(DWORD openHandle, UINT event, LPVOID pData, UINT32 dataLength,
                                UINT32 totalLength, UINT32 dataFlags) {
    TChannel* channel = channelOfOpenHandle(openHandle);
    if (!channel) {
        ShowPluginMessage(GetLangText("RDPPlugin_Error_Channel"));
        return;
    }
    const UINT kind = event & 0xFF;
    // The init events (INITIALIZED to TERMINATED) and the write events need nothing here.
    if (kind <= CHANNEL_EVENT_TERMINATED || kind == CHANNEL_EVENT_WRITE_COMPLETE ||
        kind == CHANNEL_EVENT_WRITE_CANCELLED)
        return;
    if (kind != CHANNEL_EVENT_DATA_RECEIVED) {
        ShowPluginMessage(GetLangText("RDPPlugin_Error_ChannelUnknown") +
                          QStringLiteral(" id = %1").arg(static_cast<int>(event)));
        return;
    }
    try {
        channel->Buffer.Receive(static_cast<const char*>(pData), dataLength, totalLength,
                                dataFlags);
    } catch (...) {
        // Nothing may escape into the host; ProcessContent reports its own failures.
    }
}

int LiveSessionCount() {
    std::lock_guard lock(registryMutex());
    return static_cast<int>(registry().size());
}
