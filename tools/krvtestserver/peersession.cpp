#include "tools/krvtestserver/peersession.h"

#include "platform/rdp/compat/freerdpcompat.h"
#include "tools/krvtestserver/channelsender.h"
#include "tools/krvtestserver/clipboardside.h"
#include "tools/krvtestserver/pointershapes.h"
#include "tools/krvtestserver/serverlog.h"
#include "tools/krvtestserver/testdesktop.h"
#include "tools/krvtestserver/ticketingscreen.h"

#include <QStringList>

#include <freerdp/channels/wtsvc.h>
#include <freerdp/freerdp.h>
#include <freerdp/input.h>
#include <freerdp/peer.h>
#include <freerdp/settings.h>
#include <winpr/synch.h>
#include <winpr/wtsapi.h>

#include <chrono>

namespace rdpcompat = krv::rdpcompat;

namespace {

struct PeerContext {
    rdpContext base;
    bool activated = false;
    bool refuseLogon = false; // --refuse-logon: the connection ends where the logon is checked
    int keysPressed = 0;      // key presses the client sent, scancode or Unicode
    TicketingScreen* screen = nullptr;
};

PeerContext* contextOf(rdpContext* context) {
    return reinterpret_cast<PeerContext*>(context);
}

// Where a server that checks the user's password itself (against PAM, say) refuses the logon:
// the connection has been accepted, and ends now without a reason given and before any picture.
BOOL onPostConnect(freerdp_peer* client) {
    if (!contextOf(client->context)->refuseLogon)
        return TRUE;
    Say("refusing logon");
    return FALSE;
}

BOOL onActivate(freerdp_peer* client) {
    contextOf(client->context)->activated = true;
    return TRUE;
}

BOOL onLogon(freerdp_peer*, rdpcompat::LogonIdentity*, BOOL) {
    return TRUE;
}

void countPress(rdpInput* input, UINT16 flags) {
    if (!(flags & KBD_FLAGS_RELEASE))
        ++contextOf(input->context)->keysPressed;
}

// A key event's flags as FreeRDP 2.11's server hands them on: a press (no release flag) also
// carries the down flag. FreeRDP 3 passes the flags as they came.
UINT16 withDownFlag(UINT16 flags) {
    return (flags & KBD_FLAGS_RELEASE) ? flags : static_cast<UINT16>(flags | KBD_FLAGS_DOWN);
}

// The client's input, one line each, so that a test can see what reached the server.
BOOL onKeyboard(rdpInput* input, UINT16 flags, rdpcompat::KeyboardCode code) {
    flags = withDownFlag(flags);
    Say("key 0x%04X 0x%02X", flags, code);
    countPress(input, flags);
    return TRUE;
}
BOOL onUnicode(rdpInput* input, UINT16 flags, UINT16 code) {
    flags = withDownFlag(flags);
    Say("unicode 0x%04X 0x%04X", flags, code);
    countPress(input, flags);
    return TRUE;
}
BOOL onMouse(rdpInput* input, UINT16 flags, UINT16 x, UINT16 y) {
    if (flags != PTR_FLAGS_MOVE)
        Say("mouse 0x%04X %u %u", flags, x, y);
    TicketingScreen* screen = contextOf(input->context)->screen;
    if (screen && (flags & PTR_FLAGS_DOWN) && (flags & PTR_FLAGS_BUTTON1))
        screen->Press(QPoint(x, y));
    return TRUE;
}
BOOL onExtendedMouse(rdpInput*, UINT16 flags, UINT16 x, UINT16 y) {
    Say("xmouse 0x%04X %u %u", flags, x, y);
    return TRUE;
}

void configure(const TestServerOptions& options, freerdp_peer* client) {
    rdpSettings* settings = client->context->settings;
    if (!rdpcompat::SetServerCertificate(settings,
                                         options.certificateFile.toLocal8Bit().constData(),
                                         options.keyFile.toLocal8Bit().constData()))
        Say("certificate or key unreadable: %s %s", qPrintable(options.certificateFile),
            qPrintable(options.keyFile));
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
    freerdp_settings_set_uint32(settings, rdpcompat::kChannelChunkSize, options.chunkSize);
    client->context->input->KeyboardEvent = onKeyboard;
    client->context->input->UnicodeKeyboardEvent = onUnicode;
    client->context->input->MouseEvent = onMouse;
    client->context->input->ExtendedMouseEvent = onExtendedMouse;
    client->PostConnect = onPostConnect;
    contextOf(client->context)->refuseLogon = options.refuseLogon;
    client->Activate = onActivate;
    client->Logon = onLogon;
}

// The static channels the client joined, among the ones a client may ask for.
void sayJoinedChannels(HANDLE vcm) {
    QStringList joined;
    for (const char* name : {"cliprdr", "rdpdr", "rdpsnd", "drdynvc", "rail", "encomsp", "remdesk",
                             ChannelSender::kName})
        if (WTSVirtualChannelManagerIsChannelJoined(vcm, name))
            joined << QLatin1String(name);
    Say("channels %s", joined.join(QLatin1Char(' ')).toLatin1().constData());
}

// The session on the channel manager `vcm` from the client's connect to its end.
class Session {
public:
    Session(const TestServerOptions& options, freerdp_peer* client, HANDLE vcm)
        : options_(options), client_(client), vcm_(vcm), context_(contextOf(client->context)),
          channel_(vcm), clipboard_(options.clipboard), screen_(options.ticketing),
          desktopOptions_(desktopOptions()), desktop_(client, desktopOptions_) {}

    // Runs the session's events until it ends; the exit status.
    int Run() {
        for (;;) {
            HANDLE handles[MAXIMUM_WAIT_OBJECTS];
            DWORD count = client_->GetEventHandles(client_, handles, MAXIMUM_WAIT_OBJECTS - 1);
            if (count == 0)
                break;
            handles[count++] = WTSVirtualChannelManagerGetEventHandle(vcm_);
            WaitForMultipleObjects(count, handles, FALSE, 20);
            if (!client_->CheckFileDescriptor(client_) ||
                !WTSVirtualChannelManagerCheckFileDescriptor(vcm_))
                break;
            if (context_->activated && !started_)
                start();
            if (options_.pointers && started_)
                pointers_.Follow(client_->context->update, context_->keysPressed);
            if (started_)
                desktop_.Tick();
            sendPressed();
            if (started_ && !ended_ && options_.end != TestServerOptions::End::None &&
                std::chrono::steady_clock::now() >= endAt_ && desktop_.MayEnd() && end())
                break;
        }
        Say("ended");
        return status_;
    }

private:
    DesktopOptions desktopOptions() {
        DesktopOptions desktop = options_.desktop;
        if (screen_.Active()) {
            desktop.draw = [this](QSize size) { return screen_.Picture(size); };
            context_->screen = &screen_;
        }
        return desktop;
    }

    // The security layer the negotiation chose: "security nla", "security tls" or "security rdp".
    void saySecurity() const {
        // The selected protocol's flags, as the connection request defines them.
        constexpr UINT32 kProtocolTls = 0x1;
        constexpr UINT32 kProtocolNla = 0x2 | 0x8; // CredSSP, also with its early user check
        const UINT32 selected =
            freerdp_settings_get_uint32(client_->context->settings, FreeRDP_SelectedProtocol);
        Say("security %s", (selected & kProtocolNla)   ? "nla"
                           : (selected & kProtocolTls) ? "tls"
                                                       : "rdp");
    }

    // The session is active: the picture, what the client announced, the clipboard and the
    // messages.
    void start() {
        desktop_.Show();
        Say("active");
        saySecurity();
        // What the client announced in its core data.
        Say("keyboard-layout 0x%08X",
            freerdp_settings_get_uint32(client_->context->settings, FreeRDP_KeyboardLayout));
        sayJoinedChannels(vcm_);
        if (options_.clipboard.Wanted()) {
            if (!WTSVirtualChannelManagerIsChannelJoined(vcm_, CLIPRDR_SVC_CHANNEL_NAME))
                Say("channel %s not joined", CLIPRDR_SVC_CHANNEL_NAME);
            else if (!clipboard_.Start(vcm_, client_->context))
                Say("clipboard cannot start");
        }
        if (!options_.messages.empty() || screen_.Active())
            channel_.Open();
        for (const QByteArray& message : options_.messages) {
            if (!channel_.Write(message)) {
                status_ = 1;
                break;
            }
        }
        started_ = true;
        endAt_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.afterMs);
    }

    // Each document a button asked for, then the screen that tells it went.
    void sendPressed() {
        const std::vector<QByteArray> pressed = screen_.TakePressed();
        if (pressed.empty())
            return;
        for (const QByteArray& message : pressed)
            if (!channel_.Write(message))
                Say("channel write failed");
        desktop_.Redraw();
    }

    // Ends the session as asked; true when the connection is gone at once.
    bool end() {
        ended_ = true;
        if (options_.end == TestServerOptions::End::Drop) {
            Say("dropping");
            client_->Disconnect(client_);
            return true;
        }
        const UINT32 code = options_.end == TestServerOptions::End::Logoff ? ERRINFO_LOGOFF_BY_USER
                                                                           : options_.errorInfo;
        Say("ending 0x%X", code);
        freerdp_set_error_info(client_->context->rdp, code);
        client_->Close(client_);
        return false;
    }

    const TestServerOptions& options_;
    freerdp_peer* client_;
    HANDLE vcm_;
    PeerContext* context_;
    ChannelSender channel_;
    ClipboardSide clipboard_;
    TicketingScreen screen_;
    DesktopOptions desktopOptions_; // the desktop draws the screen when it has buttons
    DesktopSender desktop_;
    PointerShapes pointers_;
    bool started_ = false;
    bool ended_ = false;
    std::chrono::steady_clock::time_point endAt_;
    int status_ = 0;
};

} // namespace

int ServePeer(const TestServerOptions& options, freerdp_peer* client) {
    client->ContextSize = sizeof(PeerContext);
    if (!freerdp_peer_context_new(client))
        return 1;
    configure(options, client);
    if (!client->Initialize(client))
        return 1;
    Say("connected");
    HANDLE vcm = WTSOpenServerA(reinterpret_cast<LPSTR>(client->context));
    int status = 0;
    {
        Session session(options, client, vcm);
        status = session.Run();
    }
    WTSCloseServer(vcm);
    client->Disconnect(client);
    freerdp_peer_context_free(client);
    freerdp_peer_free(client);
    return status;
}
