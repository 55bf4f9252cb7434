#include "platform/rdp/rdpsession.h"

#include "texts/logcategories.h"

#include "platform/channelbridge/classicbridge.h"
#include "platform/rdp/certstore.h"
#include "platform/rdp/compat/freerdpcompat.h"
#include "platform/rdp/rdpcallbacks.h"
#include "platform/rdp/rdpclipboard.h"
#include "platform/rdp/sessioncodecs.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTimer>

#include <freerdp/channels/channels.h>
#include <freerdp/client.h>
#include <freerdp/codec/color.h>
#include <freerdp/error.h>
#include <freerdp/freerdp.h>
#include <freerdp/gdi/gdi.h>
#include <freerdp/graphics.h>
#include <freerdp/input.h>
#include <freerdp/primitives.h>
#include <freerdp/settings.h>
#include <freerdp/svc.h>
#include <winpr/ssl.h>
#include <winpr/synch.h>

#include <dlfcn.h>
#include <malloc.h>
#include <mutex>

namespace krv {

namespace {

std::atomic<int>& retiredCount() {
    static std::atomic<int> count{0};
    return count;
}

} // namespace

RdpSession::RdpSession() {
    // Blocks of 128 KiB and more come from the system and go back to it when freed. glibc would
    // otherwise raise that bound to the largest block freed so far, and a session frees FreeRDP's
    // desktop-sized decoders right after connecting (KeepUsedCodecs): the next session's
    // buffers would then come from the heap and partly stay there (0.1 to 0.2 MB a session at
    // 1276 x 998, on top of what KeepUsedCodecs gives back).
    static std::once_flag threshold;
    std::call_once(threshold, [] { mallopt(M_MMAP_THRESHOLD, 128 * 1024); });
    // The first use of FreeRDP's primitives otherwise benchmarks the CPU for about 300 ms.
    primitives_set_hints(PRIMITIVES_ONLY_CPU);
    // Before the context: FreeRDP 3 checks what OpenSSL offers (MD4 for NTLM) as it makes one.
    winpr_InitializeSSL(WINPR_SSL_INIT_DEFAULT);
    RDP_CLIENT_ENTRY_POINTS entry = {};
    entry.Size = sizeof(entry);
    entry.Version = RDP_CLIENT_INTERFACE_VERSION;
    entry.ContextSize = sizeof(SessionContext);
    entry.ClientNew = SessionClientNew;
    context_ = freerdp_client_context_new(&entry);
    wakeEvent_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!context_ || !wakeEvent_) {
        if (context_)
            freerdp_client_context_free(context_);
        if (wakeEvent_)
            CloseHandle(wakeEvent_);
        throw RdpError("the remote-desktop engine cannot be initialised");
    }
    reinterpret_cast<SessionContext*>(context_)->session = this;
    // Channel data passes through the session on its way to the plug-ins (OnChannelData).
    engineReceive_ = context_->instance->ReceiveChannelData;
    if (engineReceive_)
        context_->instance->ReceiveChannelData = SessionReceiveChannelData;
}

RdpSession::~RdpSession() {
    if (thread_.joinable())
        thread_.join();
    clipboard_.reset();
    freerdp_client_context_free(context_);
    CloseHandle(wakeEvent_);
    bool retired;
    {
        std::lock_guard lock(lifeMutex_);
        retired = retired_;
    }
    if (retired)
        --retiredCount();
}

bool RdpSession::Start(const RdpSessionConfig& config) {
    std::lock_guard lock(lifeMutex_);
    if (started_)
        return false;
    started_ = true;
    config_ = config;
    // Only a session that asks for the clipboard gets the channel; no clipboard, no channel.
    if (config_.values.RedirectClipboard && RdpClipboard::Available())
        clipboard_ = std::make_unique<RdpClipboard>([this] { SetEvent(wakeEvent_); });
    state_ = Connecting;
    thread_ = std::thread([this] { run(); });
    return true;
}

void RdpSession::Stop() {
    stopRequested_ = true;
    SetEvent(wakeEvent_);
    transport_.Wake();
}

bool RdpSession::HasEnded() const {
    std::lock_guard lock(lifeMutex_);
    return !started_ || ended_;
}

bool RdpSession::HasStarted() const {
    std::lock_guard lock(lifeMutex_);
    return started_;
}

void RdpSession::Retire(RdpSession* session) {
    if (!session)
        return;
    session->Stop();
    {
        std::lock_guard lock(session->lifeMutex_);
        if (session->started_ && !session->ended_) {
            session->retired_ = true;
            ++retiredCount();
            return;
        }
    }
    delete session;
}

bool RdpSession::WaitForRetired(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    // Sleeps between events (a session's end posts one); the timer bounds each sleep.
    QTimer tick;
    tick.start(20);
    while (retiredCount() > 0 && !deadline.hasExpired()) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (retiredCount() > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return retiredCount() == 0;
}

void RdpSession::Send(const RdpInput& input) {
    if (state_ != Connected)
        return;
    {
        std::lock_guard lock(inputMutex_);
        input_.push_back(input);
    }
    SetEvent(wakeEvent_);
}

QImage RdpSession::Picture() const {
    const rdpcompat::UpdateLock lock(context_);
    return picture_.copy();
}

void RdpSession::DrawPicture(QPainter& painter, const QRectF& target, const QRect& source) const {
    const rdpcompat::UpdateLock lock(context_);
    painter.drawImage(target, picture_, source);
}

QSize RdpSession::PictureSize() const {
    const rdpcompat::UpdateLock lock(context_);
    return picture_.size();
}

bool RdpSession::replaceFrame(std::uint32_t width, std::uint32_t height,
                              const std::function<bool(std::uint8_t*, std::uint32_t)>& give) {
    const std::uint32_t stride = width * 4;
    std::unique_ptr<std::uint8_t, FreeFrame> frame(
        static_cast<std::uint8_t*>(std::calloc(static_cast<size_t>(stride) * height, 1)));
    if (!frame)
        return false;
    const rdpcompat::UpdateLock lock(context_);
    if (!give(frame.get(), stride))
        return false;
    picture_ = QImage(frame.get(), static_cast<int>(width), static_cast<int>(height),
                      static_cast<qsizetype>(stride), QImage::Format_RGB32);
    // The last buffer goes only now that neither GDI nor the picture refers to it.
    frame_ = std::move(frame);
    return true;
}

void RdpSession::finish(const RdpEnd& end) {
    state_ = Disconnected;
    reconnecting_ = false;
    // Ended before it is told: whoever hears of the end may connect again at once. A control
    // that deletes the session meanwhile waits for this thread in the destructor.
    bool retired;
    {
        std::lock_guard lock(lifeMutex_);
        ended_ = true;
        retired = retired_;
    }
    emit Ended(end.fatal, end.code, end.logonRefused,
               end.fatal && end.code == kFatalServerIdentityChanged ? refusedCertificate_
                                                                    : QByteArray());
    if (retired)
        deleteLater();
}

// The life of a session: the first connect, then the connection's events until it ends; a
// connection lost on the way is taken up again while the settings allow.
void RdpSession::run() {
    RdpEnd end;
    if (const std::optional<RdpEnd> failed = connect(false)) {
        end = *failed;
    } else {
        state_ = Connected;
        emit SessionConnected();
        int blankEnds = 0;
        for (;;) {
            runEventLoop();
            RdpEndFacts facts = engineFacts();
            facts.wasConnected = true;
            end = MapSessionEnd(facts);
            // Only a connection lost on the way is reconnected, never a session the server
            // ended.
            if (end.fatal || end.code != kReasonConnectionLost ||
                !config_.values.EnableAutoReconnect || countBlankEnd(blankEnds, end) ||
                !reconnect(end, blankEnds))
                break;
        }
        freerdp_disconnect(context_->instance);
    }
    transport_.Close();
    finish(end);
}

std::optional<RdpEnd> RdpSession::connect(bool again) {
    const auto deadline =
        RdpTransport::Clock::now() + std::chrono::seconds(config_.values.overallConnectionTimeout);
    RdpEndFacts facts;
    stallWatch_.Reset();
    accepted_ = false;
    drawn_ = false;
    switch (transport_.Open(config_.host, config_.values.RDPPort, config_.values.keepAliveInterval,
                            deadline, facts)) {
    case RdpTransport::Opened::Yes:
        accepted_ = true;
        break;
    case RdpTransport::Opened::NoSocket:
        return RdpEnd{true, kFatalSocket};
    case RdpTransport::Opened::Unreachable:
        facts.deadlineFired = transport_.DeadlineFired();
        facts.localRequest = stopRequested_;
        return MapSessionEnd(facts);
    }
    const bool configured =
        again ? freerdp_settings_set_uint32(context_->settings, FreeRDP_ServerPort,
                                            static_cast<UINT32>(transport_.Number()))
              : configureEngine(transport_.Number());
    if (!configured)
        return RdpEnd{true, kFatalInternal};
    freerdp* instance = context_->instance;
    SessionCodecs& codecs = reinterpret_cast<SessionContext*>(context_)->codecs;
    ForgetCodecs(codecs);
    const bool up = transport_.Connect(instance, [instance, again] {
        return again ? freerdp_reconnect(instance) : freerdp_connect(instance);
    });
    // Even "fired, but connected" is a time-out: the deadline cut the connection meanwhile.
    if (up && !transport_.DeadlineFired() && !stopRequested_) {
        KeepUsedCodecs(context_, codecs);
        return std::nullopt;
    }
    facts = engineFacts();
    facts.deadlineFired = transport_.DeadlineFired();
    facts.certificateChanged = certificateChanged_;
    facts.certificateUnreadable = certificateUnreadable_;
    facts.setupFailed = setupFailed_;
    // A failed reconnect leaves the engine to the next attempt or to the end of the session.
    if (!again)
        freerdp_disconnect(instance);
    return MapSessionEnd(facts);
}

bool RdpSession::configureEngine(int number) {
    rdpSettings* settings = context_->settings;
    const QByteArray host = config_.host.toUtf8();
    const QByteArray user = config_.user.toUtf8();
    const QByteArray domain = config_.domain.toUtf8();
    const QByteArray configPath = QFile::encodeName(config_.configPath);
    const UINT32 ackTimeout = std::max<UINT32>(
        9000, static_cast<UINT32>(config_.values.overallConnectionTimeout) * 1000 + 5000);
    return freerdp_settings_set_string(settings, FreeRDP_ServerHostname, "|ext") &&
           freerdp_settings_set_uint32(settings, FreeRDP_ServerPort, static_cast<UINT32>(number)) &&
           freerdp_settings_set_string(settings, FreeRDP_CertificateName, host.constData()) &&
           freerdp_settings_set_string(settings, FreeRDP_Username, user.constData()) &&
           freerdp_settings_set_string(settings, FreeRDP_Domain,
                                       domain.isEmpty() ? nullptr : domain.constData()) &&
           freerdp_settings_set_uint32(settings, FreeRDP_DesktopWidth,
                                       static_cast<UINT32>(config_.width)) &&
           freerdp_settings_set_uint32(settings, FreeRDP_DesktopHeight,
                                       static_cast<UINT32>(config_.height)) &&
           freerdp_settings_set_uint32(settings, FreeRDP_ColorDepth, 32) &&
           freerdp_settings_set_uint32(settings, FreeRDP_KeyboardLayout, config_.keyboardLayout) &&
           freerdp_settings_set_bool(settings, FreeRDP_SoftwareGdi, TRUE) &&
           freerdp_settings_set_bool(settings, FreeRDP_SurfaceCommandsEnabled, TRUE) &&
           freerdp_settings_set_bool(settings, FreeRDP_SupportGraphicsPipeline, FALSE) &&
           freerdp_settings_set_bool(settings, FreeRDP_NetworkAutoDetect, FALSE) &&
           freerdp_settings_set_bool(settings, FreeRDP_SupportHeartbeatPdu, FALSE) &&
           // The server's reason for ending a session comes in its error info, which FreeRDP 3
           // no longer asks for by default.
           freerdp_settings_set_bool(settings, FreeRDP_SupportErrorInfoPdu, TRUE) &&
           freerdp_settings_set_bool(settings, FreeRDP_ExternalCertificateManagement, TRUE) &&
           freerdp_settings_set_string(settings, FreeRDP_ConfigPath, configPath.constData()) &&
           freerdp_settings_set_uint32(settings, FreeRDP_TcpAckTimeout, ackTimeout) &&
           rdpcompat::StartNoCodecThreads(settings) && ApplyToFreeRdp(config_.values, settings);
}

RdpEndFacts RdpSession::engineFacts() const {
    RdpEndFacts facts;
    facts.lastError = freerdp_get_last_error(context_);
    facts.errorInfo = freerdp_error_info(context_->instance);
    facts.localRequest = stopRequested_;
    return facts;
}

void RdpSession::runEventLoop() {
    freerdp* instance = context_->instance;
    // What the connection's sequence drew.
    announcePicture();
    while (!rdpcompat::ShallDisconnect(instance->context) && !stopRequested_) {
        HANDLE handles[MAXIMUM_WAIT_OBJECTS];
        DWORD count = freerdp_get_event_handles(context_, handles, MAXIMUM_WAIT_OBJECTS - 1);
        if (count == 0)
            break;
        handles[count++] = wakeEvent_;
        // The control paints what has come once nothing more waits to be read: a server's frame
        // comes as many updates at once, and is painted once.
        if (WaitForMultipleObjects(count, handles, FALSE, 0) == WAIT_TIMEOUT)
            announcePicture();
        if (WaitForMultipleObjects(count, handles, FALSE, 250) == WAIT_FAILED)
            break;
        if (stallWatch_.Stalled(StallWatch::Clock::now())) {
            qCWarning(lcRdp,
                      "no data for %lld s in the middle of a channel message; "
                      "the connection is taken as lost",
                      static_cast<long long>(StallWatch::kStallLimit.count()));
            freerdp_set_last_error(context_, FREERDP_ERROR_CONNECT_TRANSPORT_FAILED);
            break;
        }
        ResetEvent(wakeEvent_);
        sendPendingInput();
        if (clipboard_)
            clipboard_->ProcessPending();
        if (stopRequested_)
            break;
        if (!freerdp_check_event_handles(context_)) {
            if (freerdp_get_last_error(context_) == FREERDP_ERROR_SUCCESS)
                freerdp_set_last_error(context_, FREERDP_ERROR_CONNECT_TRANSPORT_FAILED);
            break;
        }
        NoteDrawn();
        // Updates that keep coming are painted as often as a screen shows pictures.
        if (!changed_.isEmpty() && std::chrono::steady_clock::now() - changedSince_ >= kPaintEvery)
            announcePicture();
    }
}

// After a lost connection: new connections to the same server, a second apart, each attempt
// under the connect deadline, until one takes up the session again, the attempts are used up,
// or an attempt ends in a way that another cannot mend.
bool RdpSession::reconnect(RdpEnd& end, int& blankEnds) {
    reconnecting_ = true;
    state_ = Connecting;
    emit ReconnectStarted();
    if (clipboard_)
        clipboard_->ConnectionLost();
    for (int attempt = 0; attempt < config_.values.MaxReconnectAttempts; ++attempt) {
        state_ = Connecting;
        if (WaitForSingleObject(wakeEvent_, 1000) == WAIT_OBJECT_0)
            ResetEvent(wakeEvent_);
        if (stopRequested_)
            return false;
        const std::optional<RdpEnd> failed = connect(true);
        if (!failed) {
            state_ = Connected;
            reconnecting_ = false;
            emit ReconnectFinished();
            return true;
        }
        if (stopRequested_)
            return false;
        if (!AnotherAttemptMayHelp(*failed)) {
            end = *failed;
            return false;
        }
        // The server took the connection and ended it on the way, before any picture.
        if (accepted_ &&
            (failed->code == kReasonConnectionLost || failed->code == kReasonConnectFailed) &&
            countBlankEnd(blankEnds, end))
            return false;
    }
    // Without success the session ends, still drawn as reconnecting until then.
    return false;
}

bool RdpSession::countBlankEnd(int& blankEnds, RdpEnd& end) const {
    if (drawn_) {
        blankEnds = 0;
        return false;
    }
    if (++blankEnds < kBlankEndsOfARefusal)
        return false;
    qCWarning(lcRdp,
              "the server ended the connection %d times in a row before it "
              "showed anything; the logon is taken as refused",
              blankEnds);
    end = RdpEnd{false, kReasonLoginFailed, true};
    return true;
}

bool RdpSession::OnLoadChannels() {
    rdpSettings* settings = context_->settings;
    const QStringList plugins =
        config_.values.PluginDlls.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < plugins.size(); ++i) {
        // Plug-ins stay loaded for the life of the process: their code may still run on the
        // GUI thread after the session has gone.
        void* library =
            dlopen(QFile::encodeName(plugins[i].trimmed()).constData(), RTLD_NOW | RTLD_LOCAL);
        auto entry =
            library ? reinterpret_cast<PVIRTUALCHANNELENTRY>(dlsym(library, "VirtualChannelEntry"))
                    : nullptr;
        const PVIRTUALCHANNELENTRYEX bridge = ClassicEntryThroughData(static_cast<int>(i));
        if (!entry || !bridge ||
            rdpcompat::LoadClassicChannel(context_->channels, settings, entry, bridge) != 0) {
            setupFailed_ = true;
            return FALSE;
        }
    }
    if (clipboard_ && !clipboard_->Load(context_)) {
        setupFailed_ = true;
        return FALSE;
    }
    return TRUE;
}

bool RdpSession::OnPostConnect() {
    rdpSettings* settings = context_->settings;
    // GDI draws into our buffer and never frees it (no free function).
    if (!replaceFrame(freerdp_settings_get_uint32(settings, FreeRDP_DesktopWidth),
                      freerdp_settings_get_uint32(settings, FreeRDP_DesktopHeight),
                      [this](std::uint8_t* frame, std::uint32_t stride) {
                          return gdi_init_ex(context_->instance, PIXEL_FORMAT_BGRX32, stride, frame,
                                             nullptr) == TRUE;
                      }))
        return false;
    RegisterSessionDrawing(context_);
    RegisterBitmapDecoding(context_, reinterpret_cast<SessionContext*>(context_)->codecs);
    return true;
}

bool RdpSession::OnDesktopResize() {
    rdpSettings* settings = context_->settings;
    rdpGdi* gdi = context_->gdi;
    const std::uint32_t width = freerdp_settings_get_uint32(settings, FreeRDP_DesktopWidth);
    const std::uint32_t height = freerdp_settings_get_uint32(settings, FreeRDP_DesktopHeight);
    // A resize to the size it has keeps the picture.
    if (static_cast<std::uint32_t>(gdi->width) == width &&
        static_cast<std::uint32_t>(gdi->height) == height)
        return true;
    if (!replaceFrame(width, height,
                      [gdi, width, height](std::uint8_t* frame, std::uint32_t stride) {
                          return gdi_resize_ex(gdi, width, height, stride, PIXEL_FORMAT_BGRX32,
                                               frame, nullptr) == TRUE;
                      }))
        return false;
    emit PictureChanged(QRect(0, 0, static_cast<int>(width), static_cast<int>(height)));
    return true;
}

int RdpSession::OnVerifyCertificate(const QByteArray& pem) {
    // The connection is by descriptor, so FreeRDP's port is not the server's: key by our own.
    const CertificateStore store(config_.certificateStore);
    switch (store.Check(config_.host, static_cast<std::uint16_t>(config_.values.RDPPort), pem)) {
    case CertificateStore::Verdict::Trusted:
    case CertificateStore::Verdict::FirstUse:
        return 1;
    case CertificateStore::Verdict::Changed:
        certificateChanged_ = true;
        refusedCertificate_ = pem;
        return 0;
    case CertificateStore::Verdict::Unusable:
        certificateUnreadable_ = true;
        return 0;
    }
    return 0;
}

bool RdpSession::OnChannelData(std::uint16_t channelId, const std::uint8_t* data, size_t size,
                               std::uint32_t flags, size_t totalSize) {
    // A message this large in chunks this small arrives faster in merged segments.
    constexpr size_t kLargeMessage = 1024 * 1024;
    constexpr size_t kSmallChunk = 8192;
    constexpr std::chrono::milliseconds kPileUpLimit{3};
    stallWatch_.Took(channelId, flags, StallWatch::Clock::now());
    const bool delivered =
        engineReceive_(context_->instance, channelId, data, size, flags, totalSize);
    stallWatch_.Handed(StallWatch::Clock::now());
    if ((flags & CHANNEL_FLAG_FIRST) && totalSize >= kLargeMessage && size <= kSmallChunk)
        transport_.LetArrivalsPileUp(kPileUpLimit);
    return delivered;
}

void RdpSession::OnPointer(const QImage* shape, const QPoint& hotspot) {
    if (shape)
        emit PointerShape(*shape, hotspot);
    else
        emit PointerDefault();
}

void RdpSession::OnPointerHidden() {
    emit PointerHidden();
}

void RdpSession::NoteDrawn() {
    rdpGdi* gdi = context_->gdi;
    if (!gdi || !gdi->primary || !gdi->primary->hdc || !gdi->primary->hdc->hwnd)
        return;
    HGDI_WND window = gdi->primary->hdc->hwnd;
    if (!window->invalid || window->invalid->null)
        return;
    const QRect area =
        QRect(window->invalid->x, window->invalid->y, window->invalid->w, window->invalid->h) &
        QRect(0, 0, gdi->width, gdi->height);
    window->invalid->null = TRUE;
    window->ninvalid = 0;
    // The picture is the buffer GDI drew into: only the control hears what changed, once the
    // updates that have arrived are all drawn (announcePicture).
    if (area.isEmpty())
        return;
    drawn_ = true;
    if (changed_.isEmpty())
        changedSince_ = std::chrono::steady_clock::now();
    changed_ += area;
}

void RdpSession::announcePicture() {
    for (const QRect& area : changed_)
        emit PictureChanged(area);
    changed_ = QRegion();
}

void RdpSession::sendPendingInput() {
    std::deque<RdpInput> pending;
    {
        std::lock_guard lock(inputMutex_);
        pending.swap(input_);
    }
    rdpInput* input = context_->input;
    for (const RdpInput& event : pending) {
        switch (event.kind) {
        case RdpInput::Kind::Scancode:
            freerdp_input_send_keyboard_event(input, event.flags, event.code);
            break;
        case RdpInput::Kind::Unicode:
            freerdp_input_send_unicode_keyboard_event(input, event.flags, event.code);
            break;
        case RdpInput::Kind::Mouse:
            freerdp_input_send_mouse_event(input, event.flags, event.x, event.y);
            break;
        case RdpInput::Kind::ExtendedMouse:
            freerdp_input_send_extended_mouse_event(input, event.flags, event.x, event.y);
            break;
        }
    }
}

} // namespace krv
