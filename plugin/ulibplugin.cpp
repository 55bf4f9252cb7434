#include "ulibplugin.h"

#include "RAWPrinter.h"
#include "krvsettings.h"
#include "process.h"
#include "ucontent.h"
#include "ufolders.h"
#include "uguithread.h"
#include "ulibgzip.h"
#include "uokcdaisyfx1200c.h"
#include "uorvekinilang.h"
#include "uoutputs.h"
#include "uqttranslations.h"
#include "ustatus.h"
#include "utexts.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <vector>

std::array<QString, 18> ChannelReturnCodeTexts;

namespace {

// One message being assembled on one channel.
struct TChannelBuffer {
    DWORD OpenHandle = 0;
    bool Opened = false;
    char* Buffer = nullptr;
    std::uint32_t TotalLength = 0;
    std::uint32_t Received = 0;
    // The current message was refused (too large or no memory at its first chunk, or it ran
    // past its announced size): its further chunks are dropped without a message of their own.
    bool Refused = false;
    int Percent = -1;

    void Release() {
        std::free(Buffer);
        Buffer = nullptr;
    }
};

// The state of one session: what one VirtualChannelEntry call set up. Its callbacks arrive on
// that session's thread; only the registry below is shared between sessions.
struct TSession {
    CHANNEL_ENTRY_POINTS ChannelEntryPoints{};
    LPVOID InitHandle = nullptr;
    CHANNEL_DEF ChannelDefs[1]{};
    TChannelBuffer ChannelBuffers[1];
    QPointer<TfStatus> fStatus; // lives on the GUI thread
    // The session's documents share one connection to the print scheduler.
    krv::SchedulerConnection Printing;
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

std::pair<TSession*, int> channelOfOpenHandle(DWORD handle) {
    std::lock_guard lock(registryMutex());
    for (TSession* s : registry())
        for (int i = 0; i < 1; ++i)
            if (s->ChannelBuffers[i].Opened && s->ChannelBuffers[i].OpenHandle == handle)
                return {s, i};
    return {nullptr, -1};
}

QString text(const char* key) {
    return GetLangText(QLatin1String(key));
}

// A modal box with one OK button, shown on the GUI thread; the caller continues after it is
// closed. Without a window system the text goes to standard error, so nothing is lost silently.
void ShowMessage(const QString& message) {
    try {
        if (plugin_gui::Run([&] { ErrorBox(message); }))
            return;
    } catch (...) {
    }
    std::fprintf(stderr, "krvrdpplugin: %s\n", message.toLocal8Bit().constData());
}

QString hostProgramFolder() {
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

// Where the documents of one session go.
class TSessionOutputs : public TContentOutputs {
public:
    explicit TSessionOutputs(TSession& session) : session_(session) {}

    void ShowError(const QString& message) override { ShowMessage(message); }

    QString ReadSetting(const QString& key) override {
        return ReadDocumentSetting(PluginSettingsFile(), key);
    }

    std::optional<QString> FindPrinter(const QString& name) override {
        return session_.Printing.FindPrinter(name);
    }

    void PrintRaw(const QString& printer, const QString& title,
                  const TPayloadPieces& payload) override {
        PrintDotMatrixDocument(printer, title, payload, &session_.Printing);
    }

    void OutputReport(QByteArrayView payload, const QString& printer, bool found, int copies,
                      bool autoPrint) override {
        const QByteArray data = QByteArray::fromRawData(payload.data(), payload.size());
        requireGui([&] {
            if (!session_.fStatus)
                throw EPluginError(text("RDPPlugin_Error_NoWindow"),
                                   QStringLiteral("the session's progress window is gone"));
            OutputPreparedReport(*session_.fStatus, data, printer, found, copies, autoPrint);
        });
    }

    void OutputPdf(QByteArrayView payload, const QString& printer, int copies,
                   bool autoPrint) override {
        const QByteArray data = QByteArray::fromRawData(payload.data(), payload.size());
        requireGui([&] { ::OutputPdf(data, printer, copies, autoPrint); });
    }

    std::optional<std::pair<QString, QString>> AskReceiptCancel() override {
        std::optional<std::pair<QString, QString>> typed;
        requireGui([&] {
            TOKCDaisyFX1200CF dialog;
            if (dialog.exec() == QDialog::Accepted)
                typed.emplace(dialog.eReceiptNo->text(), dialog.eFiscalSerial->text());
        });
        return typed;
    }

    void StartFiscalProgram(const QStringList& arguments) override {
        // Started with an argument vector, never through a shell; the host program's folder
        // is searched first, then PATH. It is not waited for, but a command that could not be
        // started at all is reported rather than lost.
        const QString name = QString::fromLatin1(FiscalProgramName);
        const QString program = krv::FindProgram(name, {hostProgramFolder()});
        if (program.isEmpty() || !krv::SpawnDetached(program, arguments))
            throw EPluginError(FormatLangText("RDPPlugin_Error_OKCProgram", {name}),
                               program.isEmpty() ? QStringLiteral("not found beside the host "
                                                                  "program nor on PATH")
                                                 : QStringLiteral("cannot start ") + program);
    }

private:
    static void requireGui(const std::function<void()>& work) {
        if (!plugin_gui::Run(work))
            throw EPluginError(text("RDPPlugin_Error_NoWindow"),
                               QStringLiteral("no window system is available"));
    }

    TSession& session_;
};

void postToStatus(TSession& session, std::function<void(TfStatus&)> work) {
    QPointer<TfStatus> status = session.fStatus;
    if (!status)
        return;
    plugin_gui::Post([status, work = std::move(work)] {
        if (status)
            work(*status);
    });
}

// Ends the message in progress on `buffer` because the connection under it went or a new
// message began. A document half received is lost: the user is told once, by the envelope's
// name when the bytes so far hold it, else by its announced size, so it can be sent again.
void AbandonMessage(TSession& session, TChannelBuffer& buffer) {
    const bool inProgress = buffer.Buffer || buffer.Refused;
    buffer.Refused = false;
    if (!buffer.Buffer) {
        if (inProgress)
            postToStatus(session, [](TfStatus& s) { s.EndStream(); });
        return;
    }
    const QString name = EnvelopeDocumentName(buffer.Buffer, buffer.Received);
    const QString document =
        name.isEmpty() ? DocumentSizeText(buffer.TotalLength) : u'"' + name + u'"';
    buffer.Release();
    postToStatus(session, [](TfStatus& s) { s.EndStream(); });
    ShowMessage(FormatLangText("RDPPlugin_Error_DocumentCutOff", {document}));
}

void OpenChannels(TSession& session, LPVOID pInitHandle) {
    for (int i = 0; i < 1; ++i) {
        TChannelBuffer& buffer = session.ChannelBuffers[i];
        AbandonMessage(session, buffer);
        DWORD handle = 0;
        const UINT rc =
            session.ChannelEntryPoints.pVirtualChannelOpen
                ? session.ChannelEntryPoints.pVirtualChannelOpen(
                      pInitHandle, &handle, session.ChannelDefs[i].name, ChannelOpenEvent)
                : CHANNEL_RC_BAD_PROC;
        // FreeRDP's automatic reconnect keeps the channel open across the new connection and
        // answers a further open with "already open" without a handle: the one held stays
        // valid, and the data of the new connection arrives on it.
        if (rc == CHANNEL_RC_ALREADY_OPEN && buffer.Opened)
            continue;
        {
            std::lock_guard lock(registryMutex());
            buffer.OpenHandle = handle;
            buffer.Opened = rc == CHANNEL_RC_OK;
        }
        if (rc != CHANNEL_RC_OK) {
            QString message = text("RDPPlugin_Error_ChannelFail");
            if (rc < ChannelReturnCodeTexts.size())
                message += u'\r' + ChannelReturnCodeTexts[rc];
            ShowMessage(message);
        }
    }
}

void DestroySession(TSession* session) {
    for (TChannelBuffer& buffer : session->ChannelBuffers)
        AbandonMessage(*session, buffer);
    {
        std::lock_guard lock(registryMutex());
        auto& sessions = registry();
        sessions.erase(std::remove(sessions.begin(), sessions.end(), session), sessions.end());
    }
    QPointer<TfStatus> status = session->fStatus;
    session->fStatus = nullptr;
    plugin_gui::Run([status] { delete status.data(); });
    delete session;
}

// Refuses the message in progress at a chunk that runs past its announced size: its bytes
// cannot be trusted, so nothing of it is dispatched and its remaining chunks are dropped.
void RefuseOverflow(TChannelBuffer& buffer, std::uint32_t dataLength) {
    std::fprintf(stderr,
                 "krvrdpplugin: a message announced as %u bytes ran past its size (a chunk of %u "
                 "bytes after %u received); its remaining chunks are dropped\n",
                 static_cast<unsigned>(buffer.TotalLength), static_cast<unsigned>(dataLength),
                 static_cast<unsigned>(buffer.Received));
    buffer.Release();
    buffer.Refused = true;
    ShowMessage(text("RDPPlugin_Error_ChannelOverflow"));
}

void ReceiveChunk(TSession& session, TChannelBuffer& buffer, const char* data,
                  std::uint32_t dataLength, std::uint32_t totalLength, std::uint32_t dataFlags) {
    if (dataFlags & CHANNEL_FLAG_FIRST) {
        AbandonMessage(session, buffer);
        buffer.Received = 0;
        buffer.TotalLength = totalLength;
        buffer.Percent = 0;
        const bool tooLarge = totalLength > kMaxMessageSize;
        // Not zeroed: the chunks fill it, and a message that ends short is padded at its end.
        if (totalLength > 0 && !tooLarge)
            buffer.Buffer = static_cast<char*>(std::malloc(totalLength));
        postToStatus(session, [totalLength](TfStatus& s) { s.StartStream(totalLength); });
        // A message announcing nothing has no chunks to drop, and its window stays up until
        // the next message ends.
        if (totalLength == 0) {
            ShowMessage(text("RDPPlugin_Error_DocumentEmpty"));
            return;
        }
        if (!buffer.Buffer) {
            buffer.Refused = true;
            ShowMessage(tooLarge ? FormatLangText("RDPPlugin_Error_DocumentTooLarge",
                                                  {DocumentSizeText(totalLength),
                                                   DocumentSizeText(kMaxMessageSize)})
                                 : text("RDPPlugin_Error_ChannelMemory"));
        }
    } else if (!buffer.Buffer && !buffer.Refused) {
        // The start of this message never reached this connection: told once, and the rest of
        // it dropped like a refused message.
        buffer.Refused = true;
        ShowMessage(text("RDPPlugin_Error_DocumentNoStart"));
    }
    if (buffer.Buffer && std::uint64_t(buffer.Received) + dataLength > buffer.TotalLength)
        RefuseOverflow(buffer, dataLength);
    if (!buffer.Buffer) {
        // A refused message was told already; its end only hides the window.
        if (dataFlags & CHANNEL_FLAG_LAST) {
            buffer.Refused = false;
            postToStatus(session, [](TfStatus& s) { s.EndStream(); });
        }
        return;
    }
    if (dataLength > 0 && !data) {
        ShowMessage(text("RDPPlugin_Error_ChannelOverflow"));
    } else {
        std::memcpy(buffer.Buffer + buffer.Received, data, dataLength);
        buffer.Received += dataLength;
        const std::uint32_t total = totalLength ? totalLength : buffer.TotalLength;
        const int percent = static_cast<int>(
            std::min<std::uint64_t>(100, std::uint64_t(buffer.Received) * 100 / total));
        if (percent != buffer.Percent) {
            buffer.Percent = percent;
            postToStatus(session, [percent](TfStatus& s) { s.SetProgress(percent); });
        }
    }
    if (dataFlags & CHANNEL_FLAG_LAST) {
        postToStatus(session, [](TfStatus& s) { s.EndStream(); });
        char* message = buffer.Buffer;
        const std::uint32_t length = buffer.TotalLength;
        buffer.Buffer = nullptr;
        std::memset(message + buffer.Received, 0, length - buffer.Received);
        TSessionOutputs outputs(session);
        ProcessContent(message, length, outputs);
        std::free(message);
    }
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
        ChannelReturnCodeTexts[i] = keys[i] ? text(keys[i]) : QString();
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
    auto* session = new TSession;
    std::memcpy(&session->ChannelEntryPoints, pEntryPoints, sizeof(CHANNEL_ENTRY_POINTS));
    std::strncpy(session->ChannelDefs[0].name, ChannelName, sizeof(session->ChannelDefs[0].name));
    session->ChannelDefs[0].options = 0;
    try {
        plugin_gui::Run([session] { session->fStatus = new TfStatus; });
    } catch (...) {
    }
    UINT rc = CHANNEL_RC_BAD_PROC;
    if (session->ChannelEntryPoints.pVirtualChannelInit)
        rc = session->ChannelEntryPoints.pVirtualChannelInit(
            &session->InitHandle, session->ChannelDefs, 1, VIRTUAL_CHANNEL_VERSION_WIN2000,
            ChannelInitEvent);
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
    for (int i = 0; i < 1; ++i) {
        const bool accepted = (session->ChannelDefs[i].options & CHANNEL_OPTION_INITIALIZED) ||
                              (freerdpHost && rc == CHANNEL_RC_OK);
        if (!accepted) {
            ShowMessage(QString::number(i) + u' ' + text("RDPPlugin_Error_ChannelCantCreate"));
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
            for (TChannelBuffer& buffer : session->ChannelBuffers)
                AbandonMessage(*session, buffer);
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
        ShowMessage(text("RDPPlugin_Error_ChannelUnknown") +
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
    const auto [session, index] = channelOfOpenHandle(openHandle);
    if (!session) {
        ShowMessage(text("RDPPlugin_Error_Channel"));
        return;
    }
    const UINT kind = event & 0xFF;
    if (kind < 5 || kind == CHANNEL_EVENT_WRITE_COMPLETE || kind == CHANNEL_EVENT_WRITE_CANCELLED)
        return;
    if (kind != CHANNEL_EVENT_DATA_RECEIVED) {
        ShowMessage(text("RDPPlugin_Error_ChannelUnknown") +
                    QStringLiteral(" id = %1").arg(static_cast<int>(event)));
        return;
    }
    try {
        ReceiveChunk(*session, session->ChannelBuffers[index], static_cast<const char*>(pData),
                     dataLength, totalLength, dataFlags);
    } catch (...) {
        // Nothing may escape into the host; ProcessContent reports its own failures.
    }
}

int LiveSessionCount() {
    std::lock_guard lock(registryMutex());
    return static_cast<int>(registry().size());
}
