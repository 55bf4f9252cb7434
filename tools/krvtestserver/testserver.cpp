#include "testserver.h"

#include "testdesktop.h"

#include <QFile>
#include <QImage>
#include <QStringList>
#include <QTemporaryFile>
#include <QtEndian>

#include <freerdp/channels/channels.h>
#include <freerdp/channels/wtsvc.h>
#include <freerdp/codec/color.h>
#include <freerdp/freerdp.h>
#include <freerdp/input.h>
#include <freerdp/listener.h>
#include <freerdp/peer.h>
#include <freerdp/server/cliprdr.h>
#include <freerdp/settings.h>
#include <freerdp/update.h>
#include <winpr/ntlm.h>
#include <winpr/ssl.h>
#include <winpr/synch.h>
#include <winpr/wtsapi.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char* kChannelName = "KRVRdp";

std::mutex sayMutex; // the clipboard has a thread of its own

// One progress line on standard output, flushed at once (tests read it as it comes).
#define say(...)                                                                                   \
    do {                                                                                           \
        std::lock_guard sayLock(sayMutex);                                                         \
        std::printf(__VA_ARGS__);                                                                  \
        std::printf("\n");                                                                         \
        std::fflush(stdout);                                                                       \
    } while (false)

struct PeerContext {
    rdpContext base;
    bool activated = false;
    int keysPressed = 0; // key presses the client sent, scancode or Unicode
    TicketingScreen* screen = nullptr;
};

BOOL onPostConnect(freerdp_peer*) {
    return TRUE;
}

BOOL onActivate(freerdp_peer* client) {
    reinterpret_cast<PeerContext*>(client->context)->activated = true;
    return TRUE;
}

BOOL onLogon(freerdp_peer*, SEC_WINNT_AUTH_IDENTITY*, BOOL) {
    return TRUE;
}

void countPress(rdpInput* input, UINT16 flags) {
    if (!(flags & KBD_FLAGS_RELEASE))
        ++reinterpret_cast<PeerContext*>(input->context)->keysPressed;
}

// The client's input, one line each, so that a test can see what reached the server.
BOOL onKeyboard(rdpInput* input, UINT16 flags, UINT16 code) {
    say("key 0x%04X 0x%02X", flags, code);
    countPress(input, flags);
    return TRUE;
}
BOOL onUnicode(rdpInput* input, UINT16 flags, UINT16 code) {
    say("unicode 0x%04X 0x%04X", flags, code);
    countPress(input, flags);
    return TRUE;
}
BOOL onMouse(rdpInput* input, UINT16 flags, UINT16 x, UINT16 y) {
    if (flags != PTR_FLAGS_MOVE)
        say("mouse 0x%04X %u %u", flags, x, y);
    TicketingScreen* screen = reinterpret_cast<PeerContext*>(input->context)->screen;
    if (screen && (flags & PTR_FLAGS_DOWN) && (flags & PTR_FLAGS_BUTTON1))
        screen->Press(QPoint(x, y));
    return TRUE;
}
BOOL onExtendedMouse(rdpInput*, UINT16 flags, UINT16 x, UINT16 y) {
    say("xmouse 0x%04X %u %u", flags, x, y);
    return TRUE;
}

// Pointers the server shows one after the other: a shape of its own when the session is up,
// then, at each key the client presses, no pointer, the usual arrow, and the shape again from
// the client's cache.
enum class PointerStep { Shape, Hidden, Default, Cached, Done };

constexpr UINT16 kPointerSide = 32;
constexpr UINT16 kPointerHotX = 3;
constexpr UINT16 kPointerHotY = 5;

// The shape: its left half red, its right half blue, its lowest quarter transparent.
void sendPointerShape(rdpUpdate* update) {
    QImage shape(kPointerSide, kPointerSide, QImage::Format_ARGB32);
    for (int y = 0; y < kPointerSide; ++y)
        for (int x = 0; x < kPointerSide; ++x)
            shape.setPixel(x, y,
                           y >= kPointerSide * 3 / 4 ? 0x00000000
                           : x < kPointerSide / 2    ? 0xFFFF0000
                                                     : 0xFF0000FF);
    // 32-bit colour rows go bottom-up; the mask is all clear, the colours carry their alpha.
    QByteArray colours;
    for (int y = kPointerSide - 1; y >= 0; --y)
        colours.append(reinterpret_cast<const char*>(shape.constScanLine(y)), kPointerSide * 4);
    QByteArray mask(kPointerSide / 8 * kPointerSide, '\0');
    POINTER_NEW_UPDATE pointer = {};
    pointer.xorBpp = 32;
    pointer.colorPtrAttr.cacheIndex = 0;
    pointer.colorPtrAttr.xPos = kPointerHotX;
    pointer.colorPtrAttr.yPos = kPointerHotY;
    pointer.colorPtrAttr.width = kPointerSide;
    pointer.colorPtrAttr.height = kPointerSide;
    pointer.colorPtrAttr.lengthXorMask = static_cast<UINT32>(colours.size());
    pointer.colorPtrAttr.xorMaskData = reinterpret_cast<BYTE*>(colours.data());
    pointer.colorPtrAttr.lengthAndMask = static_cast<UINT32>(mask.size());
    pointer.colorPtrAttr.andMaskData = reinterpret_cast<BYTE*>(mask.data());
    update->pointer->PointerNew(update->context, &pointer);
}

void sendPointerStep(rdpUpdate* update, PointerStep step) {
    POINTER_SYSTEM_UPDATE system = {};
    POINTER_CACHED_UPDATE cached = {};
    switch (step) {
    case PointerStep::Shape:
        sendPointerShape(update);
        say("pointer shape");
        break;
    case PointerStep::Hidden:
        system.type = SYSPTR_NULL;
        update->pointer->PointerSystem(update->context, &system);
        say("pointer hidden");
        break;
    case PointerStep::Default:
        system.type = SYSPTR_DEFAULT;
        update->pointer->PointerSystem(update->context, &system);
        say("pointer default");
        break;
    case PointerStep::Cached:
        cached.cacheIndex = 0;
        update->pointer->PointerCached(update->context, &cached);
        say("pointer cached");
        break;
    case PointerStep::Done:
        break;
    }
}

// The clipboard's server side. Its callbacks run on the cliprdr thread FreeRDP starts; the state
// here is only touched there.
struct ClipboardServer {
    const TestServerOptions& options;
    CliprdrServerContext* context = nullptr;
    std::size_t next = 0;     // the next offer
    bool offering = false;    // an offer is out and not fetched yet
    bool initialised = false; // the client's first format list has come
};

ClipboardServer* clipboardOf(CliprdrServerContext* context) {
    return static_cast<ClipboardServer*>(context->custom);
}

UINT offerNext(ClipboardServer* server) {
    if (server->next >= server->options.clipboardOffers.size())
        return CHANNEL_RC_OK;
    CLIPRDR_FORMAT format = {};
    format.formatId = server->options.clipboardOffers[server->next].first;
    CLIPRDR_FORMAT_LIST list = {};
    list.msgType = CB_FORMAT_LIST;
    list.numFormats = 1;
    list.formats = &format;
    server->offering = true;
    return server->context->ServerFormatList(server->context, &list);
}

UINT onClientCapabilities(CliprdrServerContext*, const CLIPRDR_CAPABILITIES*) {
    return CHANNEL_RC_OK;
}

UINT onClientFormatList(CliprdrServerContext* context, const CLIPRDR_FORMAT_LIST* list) {
    ClipboardServer* server = clipboardOf(context);
    QStringList ids;
    bool text = false;
    for (UINT32 i = 0; list->formats && i < list->numFormats; ++i) {
        ids << QString::number(list->formats[i].formatId);
        text = text || list->formats[i].formatId == CF_UNICODETEXT;
    }
    say("clipboard-formats%s%s", ids.isEmpty() ? "" : " ",
        ids.join(QLatin1Char(' ')).toLatin1().constData());
    CLIPRDR_FORMAT_LIST_RESPONSE response = {};
    response.msgType = CB_FORMAT_LIST_RESPONSE;
    response.msgFlags = CB_RESPONSE_OK;
    UINT status = context->ServerFormatListResponse(context, &response);
    if (status == CHANNEL_RC_OK && server->options.printClipboard && text) {
        CLIPRDR_FORMAT_DATA_REQUEST request = {};
        request.msgType = CB_FORMAT_DATA_REQUEST;
        request.dataLen = 4;
        request.requestedFormatId = CF_UNICODETEXT;
        status = context->ServerFormatDataRequest(context, &request);
    }
    if (status == CHANNEL_RC_OK && !server->initialised) {
        server->initialised = true;
        status = offerNext(server);
    }
    return status;
}

UINT onClientFormatListResponse(CliprdrServerContext*, const CLIPRDR_FORMAT_LIST_RESPONSE*) {
    return CHANNEL_RC_OK;
}

UINT onClientFormatDataRequest(CliprdrServerContext* context,
                               const CLIPRDR_FORMAT_DATA_REQUEST* request) {
    ClipboardServer* server = clipboardOf(context);
    const auto& offers = server->options.clipboardOffers;
    CLIPRDR_FORMAT_DATA_RESPONSE response = {};
    response.msgType = CB_FORMAT_DATA_RESPONSE;
    if (!server->offering || server->next >= offers.size() ||
        offers[server->next].first != request->requestedFormatId) {
        say("clipboard-request %u refused", request->requestedFormatId);
        response.msgFlags = CB_RESPONSE_FAIL;
        return context->ServerFormatDataResponse(context, &response);
    }
    const QByteArray& data = offers[server->next].second;
    response.msgFlags = CB_RESPONSE_OK;
    response.dataLen = static_cast<UINT32>(data.size());
    response.requestedFormatData = reinterpret_cast<const BYTE*>(data.constData());
    const UINT status = context->ServerFormatDataResponse(context, &response);
    say("clipboard-sent %u %lld", request->requestedFormatId, static_cast<long long>(data.size()));
    server->offering = false;
    ++server->next;
    return status == CHANNEL_RC_OK ? offerNext(server) : status;
}

UINT onClientFormatDataResponse(CliprdrServerContext*, const CLIPRDR_FORMAT_DATA_RESPONSE* r) {
    if (!(r->msgFlags & CB_RESPONSE_OK)) {
        say("clipboard-data fail");
        return CHANNEL_RC_OK;
    }
    const QByteArray data(reinterpret_cast<const char*>(r->requestedFormatData),
                          r->requestedFormatData ? static_cast<qsizetype>(r->dataLen) : 0);
    say("clipboard-data %s", data.toHex().constData());
    return CHANNEL_RC_OK;
}

bool startClipboard(HANDLE vcm, freerdp_peer* client, ClipboardServer& server) {
    CliprdrServerContext* context = cliprdr_server_context_new(vcm);
    if (!context)
        return false;
    context->custom = &server;
    context->rdpcontext = client->context;
    context->useLongFormatNames = TRUE;
    context->autoInitializationSequence = TRUE; // capabilities and monitor ready on Start
    context->ClientCapabilities = onClientCapabilities;
    context->ClientFormatList = onClientFormatList;
    context->ClientFormatListResponse = onClientFormatListResponse;
    context->ClientFormatDataRequest = onClientFormatDataRequest;
    context->ClientFormatDataResponse = onClientFormatDataResponse;
    server.context = context;
    if (context->Start(context) != CHANNEL_RC_OK) {
        cliprdr_server_context_free(context);
        server.context = nullptr;
        return false;
    }
    return true;
}

// The static channels the client joined, among the ones a client may ask for.
void sayJoinedChannels(HANDLE vcm) {
    QStringList joined;
    for (const char* name :
         {"cliprdr", "rdpdr", "rdpsnd", "drdynvc", "rail", "encomsp", "remdesk", kChannelName})
        if (WTSVirtualChannelManagerIsChannelJoined(vcm, name))
            joined << QLatin1String(name);
    say("channels %s", joined.join(QLatin1Char(' ')).toLatin1().constData());
}

// Accepts TCP connections and never answers: a server whose RDP side hangs.
int runSilent(int listenFd) {
    std::vector<int> accepted;
    for (;;) {
        const int fd = accept(listenFd, nullptr, nullptr);
        if (fd < 0)
            return 1;
        accepted.push_back(fd);
        say("connected");
    }
}

int openListeningSocket(const TestServerOptions& options, std::uint16_t& port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(options.port);
    if (inet_pton(AF_INET, options.host.toLatin1().constData(), &address.sin_addr) != 1 ||
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 4) != 0) {
        close(fd);
        return -1;
    }
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

struct Server {
    const TestServerOptions& options;
    freerdp_peer* peer = nullptr;
};

BOOL onPeerAccepted(freerdp_listener* listener, freerdp_peer* client) {
    auto* server = static_cast<Server*>(listener->info);
    if (server->peer) {
        freerdp_peer_free(client);
        return FALSE;
    }
    server->peer = client;
    return TRUE;
}

int servePeer(const TestServerOptions& options, freerdp_peer* client) {
    client->ContextSize = sizeof(PeerContext);
    if (!freerdp_peer_context_new(client))
        return 1;
    rdpSettings* settings = client->context->settings;
    freerdp_settings_set_string(settings, FreeRDP_CertificateFile,
                                options.certificateFile.toLocal8Bit().constData());
    freerdp_settings_set_string(settings, FreeRDP_PrivateKeyFile,
                                options.keyFile.toLocal8Bit().constData());
    freerdp_settings_set_bool(settings, FreeRDP_RdpSecurity, FALSE);
    freerdp_settings_set_bool(settings, FreeRDP_TlsSecurity, TRUE);
    freerdp_settings_set_bool(settings, FreeRDP_NlaSecurity, !options.nlaSamFile.isEmpty());
    if (!options.nlaSamFile.isEmpty())
        freerdp_settings_set_string(settings, FreeRDP_NtlmSamFile,
                                    options.nlaSamFile.toLocal8Bit().constData());
    freerdp_settings_set_uint32(settings, FreeRDP_ColorDepth, 32);
    freerdp_settings_set_bool(settings, FreeRDP_SurfaceCommandsEnabled, TRUE);
    freerdp_settings_set_bool(settings, FreeRDP_UnicodeInput, TRUE);
    freerdp_settings_set_bool(settings, FreeRDP_HasHorizontalWheel, TRUE);
    freerdp_settings_set_bool(settings, FreeRDP_HasExtendedMouseEvent, TRUE);
    freerdp_settings_set_uint32(settings, FreeRDP_VirtualChannelChunkSize, options.chunkSize);
    client->context->input->KeyboardEvent = onKeyboard;
    client->context->input->UnicodeKeyboardEvent = onUnicode;
    client->context->input->MouseEvent = onMouse;
    client->context->input->ExtendedMouseEvent = onExtendedMouse;
    client->PostConnect = onPostConnect;
    client->Activate = onActivate;
    client->Logon = onLogon;
    if (!client->Initialize(client))
        return 1;
    say("connected");

    HANDLE vcm = WTSOpenServerA(reinterpret_cast<LPSTR>(client->context));
    auto* context = reinterpret_cast<PeerContext*>(client->context);
    HANDLE channel = nullptr;
    ClipboardServer clipboard{options};
    TicketingScreen screen(options.ticketing);
    DesktopOptions desktopOptions = options.desktop;
    if (screen.Active()) {
        desktopOptions.draw = [&screen](QSize size) { return screen.Picture(size); };
        context->screen = &screen;
    }
    DesktopSender desktop(client, desktopOptions);
    bool sent = false;
    bool ended = false;
    int pointerStep = 0;
    std::chrono::steady_clock::time_point endAt;
    int status = 0;
    auto write = [&](const QByteArray& message) {
        ULONG written = 0;
        if (!channel || !WTSVirtualChannelWrite(channel, const_cast<char*>(message.constData()),
                                                static_cast<ULONG>(message.size()), &written))
            return false;
        // Queued data goes out here, before the next message is queued.
        WTSVirtualChannelManagerCheckFileDescriptor(vcm);
        say("sent %lu", static_cast<unsigned long>(written));
        return true;
    };
    for (;;) {
        HANDLE handles[MAXIMUM_WAIT_OBJECTS];
        DWORD count = client->GetEventHandles(client, handles, MAXIMUM_WAIT_OBJECTS - 1);
        if (count == 0)
            break;
        handles[count++] = WTSVirtualChannelManagerGetEventHandle(vcm);
        WaitForMultipleObjects(count, handles, FALSE, 20);
        if (!client->CheckFileDescriptor(client))
            break;
        if (!WTSVirtualChannelManagerCheckFileDescriptor(vcm))
            break;
        if (context->activated && !sent) {
            desktop.Show();
            say("active");
            // What the client announced in its core data.
            say("keyboard-layout 0x%08X",
                freerdp_settings_get_uint32(client->context->settings, FreeRDP_KeyboardLayout));
            sayJoinedChannels(vcm);
            if (!options.clipboardOffers.empty() || options.printClipboard) {
                if (!WTSVirtualChannelManagerIsChannelJoined(vcm, CLIPRDR_SVC_CHANNEL_NAME))
                    say("channel %s not joined", CLIPRDR_SVC_CHANNEL_NAME);
                else if (!startClipboard(vcm, client, clipboard))
                    say("clipboard cannot start");
            }
            const bool sends = !options.messages.empty() || screen.Active();
            if (sends && WTSVirtualChannelManagerIsChannelJoined(vcm, kChannelName))
                channel = WTSVirtualChannelOpen(vcm, WTS_CURRENT_SESSION,
                                                const_cast<LPSTR>(kChannelName));
            if (sends && !channel)
                say("channel %s not joined", kChannelName);
            for (const QByteArray& message : options.messages) {
                if (!write(message)) {
                    status = 1;
                    break;
                }
            }
            sent = true;
            endAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.afterMs);
        }
        while (options.pointers && sent && pointerStep <= context->keysPressed &&
               pointerStep < static_cast<int>(PointerStep::Done))
            sendPointerStep(client->context->update, static_cast<PointerStep>(pointerStep++));
        if (sent)
            desktop.Tick();
        // Each document a button asked for, then the screen that tells it went.
        if (const std::vector<QByteArray> pressed = screen.TakePressed(); !pressed.empty()) {
            for (const QByteArray& message : pressed)
                if (!write(message))
                    say("channel write failed");
            desktop.Redraw();
        }
        if (sent && !ended && options.end != TestServerOptions::End::None &&
            std::chrono::steady_clock::now() >= endAt && desktop.MayEnd()) {
            ended = true;
            if (options.end == TestServerOptions::End::Drop) {
                say("dropping");
                client->Disconnect(client);
                break;
            }
            const UINT32 code = options.end == TestServerOptions::End::Logoff
                                    ? ERRINFO_LOGOFF_BY_USER
                                    : options.errorInfo;
            say("ending 0x%X", code);
            freerdp_set_error_info(client->context->rdp, code);
            client->Close(client);
        }
    }
    say("ended");
    if (clipboard.context) {
        clipboard.context->Stop(clipboard.context);
        cliprdr_server_context_free(clipboard.context);
    }
    if (channel)
        WTSVirtualChannelClose(channel);
    WTSCloseServer(vcm);
    client->Disconnect(client);
    freerdp_peer_context_free(client);
    freerdp_peer_free(client);
    return status;
}

} // namespace

bool ParseTestServerArguments(const QStringList& arguments, TestServerOptions& options,
                              QString& error) {
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& word = arguments[i];
        auto value = [&](QString& out) {
            if (i + 1 >= arguments.size()) {
                error = word + QStringLiteral(" needs a value");
                return false;
            }
            out = arguments[++i];
            return true;
        };
        QString text;
        bool ok = true;
        if (word == QLatin1String("--port")) {
            if (!value(text))
                return false;
            const uint port = text.toUInt(&ok);
            ok = ok && port <= 65535;
            options.port = static_cast<std::uint16_t>(port);
        } else if (word == QLatin1String("--host")) {
            ok = value(options.host);
        } else if (word == QLatin1String("--cert")) {
            ok = value(options.certificateFile);
        } else if (word == QLatin1String("--key")) {
            ok = value(options.keyFile);
        } else if (word == QLatin1String("--chunk-size")) {
            if (!value(text))
                return false;
            options.chunkSize = text.toUInt(&ok);
            ok = ok && options.chunkSize >= 8 &&
                 options.chunkSize <= TestServerOptions::kLargestChunkSize;
        } else if (word == QLatin1String("--after")) {
            if (!value(text))
                return false;
            options.afterMs = text.toInt(&ok);
            ok = ok && options.afterMs >= 0;
        } else if (word == QLatin1String("--sessions")) {
            if (!value(text))
                return false;
            options.sessions = text.toInt(&ok);
            ok = ok && options.sessions >= 1;
        } else if (word == QLatin1String("--nla")) {
            // USER:PASSWORD: network level authentication against that one account.
            if (!value(text))
                return false;
            ok = text.contains(QLatin1Char(':'));
            options.nlaAccount = text;
        } else if (word == QLatin1String("--clipboard-text")) {
            // Offered as CF_UNICODETEXT: UTF-16LE with its terminator.
            if (!value(text))
                return false;
            QByteArray data((text.size() + 1) * 2, '\0');
            qToLittleEndian<char16_t>(text.utf16(), text.size(), data.data());
            options.clipboardOffers.emplace_back(CF_UNICODETEXT, data);
        } else if (word == QLatin1String("--clipboard-data")) {
            // FORMAT:FILE: the file's bytes as they are, offered as that format.
            if (!value(text))
                return false;
            const std::uint32_t format = text.section(QLatin1Char(':'), 0, 0).toUInt(&ok, 0);
            QFile file(text.section(QLatin1Char(':'), 1));
            if (ok && !file.open(QIODevice::ReadOnly)) {
                error = QStringLiteral("cannot read ") + file.fileName();
                return false;
            }
            if (ok)
                options.clipboardOffers.emplace_back(format, file.readAll());
        } else if (word == QLatin1String("--print-clipboard")) {
            options.printClipboard = true;
        } else if (word == QLatin1String("--pointers")) {
            options.pointers = true;
        } else if (word == QLatin1String("--silent")) {
            options.silent = true;
        } else if (word == QLatin1String("--end")) {
            if (!value(text))
                return false;
            if (text == QLatin1String("logoff")) {
                options.end = TestServerOptions::End::Logoff;
            } else if (text == QLatin1String("drop")) {
                options.end = TestServerOptions::End::Drop;
            } else if (text.startsWith(QLatin1String("error="))) {
                options.end = TestServerOptions::End::Error;
                options.errorInfo = text.mid(6).toUInt(&ok, 0);
            } else {
                ok = false;
            }
        } else if (const int taken = ParseDesktopOption(arguments, i, options.desktop, error)) {
            if (taken < 0)
                return false;
        } else if (const int taken = ParseTicketingOption(arguments, i, options.ticketing, error)) {
            if (taken < 0)
                return false;
        } else if (word.startsWith(QLatin1String("--"))) {
            error = QStringLiteral("unknown option ") + word;
            return false;
        } else {
            QFile file(word);
            if (!file.open(QIODevice::ReadOnly)) {
                error = QStringLiteral("cannot read ") + word;
                return false;
            }
            options.messages.push_back(file.readAll());
        }
        if (!ok) {
            error = QStringLiteral("bad value for ") + word;
            return false;
        }
    }
    if (!options.silent && (options.certificateFile.isEmpty() || options.keyFile.isEmpty())) {
        error = QStringLiteral("--cert and --key are required");
        return false;
    }
    return true;
}

namespace {

// The account file NTLM checks a network level logon against: "USER:::NTHASH:::".
bool writeSamFile(const QString& account, QTemporaryFile& file) {
    const QString user = account.section(QLatin1Char(':'), 0, 0);
    QByteArray password = account.section(QLatin1Char(':'), 1).toUtf8();
    BYTE hash[16] = {};
    if (!NTOWFv1A(password.data(), static_cast<UINT32>(password.size()), hash) || !file.open())
        return false;
    file.write(user.toUtf8() + ":::" +
               QByteArray(reinterpret_cast<const char*>(hash), sizeof hash).toHex() + ":::\n");
    file.flush();
    return true;
}

} // namespace

int RunTestServer(const TestServerOptions& givenOptions) {
    TestServerOptions options = givenOptions;
    // Also makes OpenSSL's MD4 available, which the account file's hash needs.
    winpr_InitializeSSL(WINPR_SSL_INIT_DEFAULT);
    QTemporaryFile samFile;
    if (!options.nlaAccount.isEmpty()) {
        if (!writeSamFile(options.nlaAccount, samFile)) {
            std::fprintf(stderr, "krvtestserver: cannot write the account file\n");
            return 1;
        }
        options.nlaSamFile = samFile.fileName();
    }
    std::uint16_t port = 0;
    const int listenFd = openListeningSocket(options, port);
    if (listenFd < 0) {
        std::fprintf(stderr, "krvtestserver: cannot listen on %s:%u\n",
                     options.host.toLatin1().constData(), options.port);
        return 1;
    }
    say("listening %u", port);
    if (options.silent)
        return runSilent(listenFd);

    WTSRegisterWtsApiFunctionTable(FreeRDP_InitWtsApi());
    Server server{options};
    freerdp_listener* listener = freerdp_listener_new();
    listener->info = &server;
    listener->PeerAccepted = onPeerAccepted;
    if (!listener->OpenFromSocket(listener, listenFd)) {
        std::fprintf(stderr, "krvtestserver: the listener refused the socket\n");
        freerdp_listener_free(listener);
        return 1;
    }
    // Sessions one after the other (a reconnecting client comes back as the next one).
    int status = 0;
    for (int session = 0; session < options.sessions; ++session) {
        while (!server.peer) {
            HANDLE handles[MAXIMUM_WAIT_OBJECTS];
            const DWORD count = listener->GetEventHandles(listener, handles, MAXIMUM_WAIT_OBJECTS);
            if (count == 0 ||
                WaitForMultipleObjects(count, handles, FALSE, INFINITE) == WAIT_FAILED ||
                !listener->CheckFileDescriptor(listener))
                break;
        }
        if (!server.peer) {
            status = 1;
            break;
        }
        status |= servePeer(options, server.peer);
        server.peer = nullptr;
    }
    listener->Close(listener);
    freerdp_listener_free(listener);
    return status;
}
