/*
 * Carries text between the local clipboard and the server's over the clipboard channel, in both
 * directions. The channel's callbacks run on the session's side, while QClipboard is used on the
 * GUI thread, so each side hands work to the other. Server events reach the GUI as queued calls;
 * the GUI leaves its results in pendingList_ and answer_ under mutex_ and calls wake_, and
 * ProcessPending sends them. The other connection state (cliprdr_, ready_, requested_,
 * serverAsked_) is used on the session's side only and has no lock. Load must succeed before any
 * channel event can arrive.
 */
#include "platform/rdp/rdpclipboard.h"

#include "texts/logcategories.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringDecoder>
#include <QtEndian>
#include <atomic>
#include <cstring>
#include <map>

#include <freerdp/channels/channels.h>
#include <freerdp/client/channels.h>
#include <freerdp/client/cliprdr.h>
#include <freerdp/event.h>
#include <freerdp/freerdp.h>
#include <freerdp/svc.h>

#include "platform/rdp/compat/freerdpcompat.h"

namespace krv {

namespace {

// The mime type that marks what a session put on the local clipboard, with the session's id.
constexpr char kMarkerType[] = "application/x-krv-remote-clipboard";

// The process id tells programs apart and the counter tells sessions within one apart: the second
// clipboard of process 4711 gets "4711-2".
QByteArray nextMarker() {
    static std::atomic<unsigned> next{0};
    return QByteArray::number(QCoreApplication::applicationPid()) + '-' +
           QByteArray::number(++next);
}

// Channel events name the session's context only: which clipboard belongs to which context.
std::mutex registryMutex;
// Guarded by registryMutex and owning nothing: Load enters a clipboard and its destructor takes it
// out.
std::map<const void*, RdpClipboard*> registry;

// The lock covers the lookup only, so a clipboard has to outlive the event being delivered to it.
RdpClipboard* clipboardOf(const void* context) {
    std::lock_guard lock(registryMutex);
    const auto found = registry.find(context);
    return found == registry.end() ? nullptr : found->second;
}

void channelConnected(void* context, rdpcompat::ChannelConnectedArgs* e) {
    // These events come for each channel that connects, so the others are passed over by name.
    if (std::strcmp(e->name, CLIPRDR_SVC_CHANNEL_NAME) != 0)
        return;
    if (RdpClipboard* clipboard = clipboardOf(context))
        clipboard->OnChannelConnected(e->pInterface);
}

void channelDisconnected(void* context, rdpcompat::ChannelDisconnectedArgs* e) {
    if (std::strcmp(e->name, CLIPRDR_SVC_CHANNEL_NAME) != 0)
        return;
    if (RdpClipboard* clipboard = clipboardOf(context))
        clipboard->OnChannelDisconnected();
}

CliprdrClientContext* channelOf(void* cliprdr) {
    return static_cast<CliprdrClientContext*>(cliprdr);
}

// Hands `message` to the channel's client call `call`.
template <class Call, class Message> UINT sendTo(void* channel, Call call, Message* message) {
    CliprdrClientContext* cliprdr = channelOf(channel);
    return (cliprdr->*call)(cliprdr, message);
}

// Valid because OnChannelConnected stores the clipboard in `custom` before it installs the
// callbacks.
RdpClipboard* owner(CliprdrClientContext* context) {
    return static_cast<RdpClipboard*>(context->custom);
}

// The server's capabilities change nothing here, as only plain text is exchanged.
UINT serverCapabilities(CliprdrClientContext*, const CLIPRDR_CAPABILITIES*) {
    return CHANNEL_RC_OK;
}
UINT monitorReady(CliprdrClientContext* context, const CLIPRDR_MONITOR_READY*) {
    return owner(context)->OnMonitorReady();
}
UINT serverFormatList(CliprdrClientContext* context, const CLIPRDR_FORMAT_LIST* list) {
    // Only the format ids are passed on, since text is recognised by its standard id and not by a
    // name. A list without formats becomes a count of 0.
    std::vector<std::uint32_t> formats;
    for (UINT32 i = 0; list->formats && i < list->numFormats; ++i)
        formats.push_back(list->formats[i].formatId);
    return owner(context)->OnServerFormatList(formats.data(),
                                              static_cast<std::uint32_t>(formats.size()));
}
UINT serverFormatListResponse(CliprdrClientContext*, const CLIPRDR_FORMAT_LIST_RESPONSE*) {
    return CHANNEL_RC_OK;
}
UINT serverFormatDataRequest(CliprdrClientContext* context,
                             const CLIPRDR_FORMAT_DATA_REQUEST* request) {
    return owner(context)->OnServerFormatDataRequest(request->requestedFormatId);
}
UINT serverFormatDataResponse(CliprdrClientContext* context,
                              const CLIPRDR_FORMAT_DATA_RESPONSE* response) {
    const auto& header = rdpcompat::ClipboardHeader(*response);
    // Success needs the OK flag and no FAIL flag; a message with neither counts as failed.
    const bool ok = (header.msgFlags & CB_RESPONSE_OK) && !(header.msgFlags & CB_RESPONSE_FAIL);
    // Without data the length is taken as 0, whatever the header says, so the view never spans a
    // null pointer.
    const qsizetype length = response->requestedFormatData ? header.dataLen : 0;
    // The view refers to the channel's buffer and is good only during this call; the text is
    // decoded before anything is queued.
    return owner(context)->OnServerFormatDataResponse(
        ok, QByteArrayView(response->requestedFormatData, length));
}

} // namespace

RdpClipboard::RdpClipboard(std::function<void()> wake)
    : wake_(std::move(wake)), marker_(nextMarker()) {
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, &RdpClipboard::localChanged);
}

// Without a successful Load there is nothing to undo. Otherwise the context is still used here, so
// it must outlive the clipboard.
RdpClipboard::~RdpClipboard() {
    if (!context_)
        return;
    PubSub_UnsubscribeChannelConnected(context_->pubSub, channelConnected);
    PubSub_UnsubscribeChannelDisconnected(context_->pubSub, channelDisconnected);
    std::lock_guard lock(registryMutex);
    registry.erase(context_);
}

// False for a program with a plain QCoreApplication, or none at all, where there is no clipboard
// to work with.
bool RdpClipboard::Available() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

bool RdpClipboard::Load(rdpContext* context) {
    // Straight from FreeRDP's built-in channels: freerdp_client_load_addins would add others.
    // Asked for with ENTRYEX, the entry returned under the plain type is the extended one.
    auto entry = reinterpret_cast<PVIRTUALCHANNELENTRYEX>(
        reinterpret_cast<void (*)()>(freerdp_channels_load_static_addin_entry(
            CLIPRDR_SVC_CHANNEL_NAME, nullptr, nullptr,
            FREERDP_ADDIN_CHANNEL_STATIC | FREERDP_ADDIN_CHANNEL_ENTRYEX)));
    // Failure returns before anything is registered, so context_ stays null and the destructor has
    // nothing to do.
    if (!entry ||
        freerdp_channels_client_load_ex(context->channels, context->settings, entry, nullptr) != 0)
        return false;
    {
        // Entered before subscribing, so that an event finds its clipboard from the first one on.
        std::lock_guard lock(registryMutex);
        registry[context] = this;
    }
    context_ = context;
    // The channel's interface comes with its connection, as an event.
    PubSub_SubscribeChannelConnected(context->pubSub, channelConnected);
    PubSub_SubscribeChannelDisconnected(context->pubSub, channelDisconnected);
    return true;
}

void RdpClipboard::OnChannelConnected(void* channel) {
    CliprdrClientContext* cliprdr = channelOf(channel);
    if (!cliprdr)
        return;
    // Set ahead of the callbacks, which reach this object through it.
    cliprdr->custom = this;
    cliprdr->ServerCapabilities = serverCapabilities;
    cliprdr->MonitorReady = monitorReady;
    cliprdr->ServerFormatList = serverFormatList;
    cliprdr->ServerFormatListResponse = serverFormatListResponse;
    cliprdr->ServerFormatDataRequest = serverFormatDataRequest;
    cliprdr->ServerFormatDataResponse = serverFormatDataResponse;
    cliprdr_ = cliprdr;
}

// With cliprdr_ null the handlers and ProcessPending return early, so nothing is sent on a closed
// channel.
void RdpClipboard::OnChannelDisconnected() {
    ConnectionLost();
    cliprdr_ = nullptr;
}

// Forgets what was under way, as a new connection starts the exchange from the beginning. The lock
// is needed only for the two members the GUI thread writes.
void RdpClipboard::ConnectionLost() {
    ready_ = false;
    requested_ = 0;
    serverAsked_ = 0;
    std::lock_guard lock(mutex_);
    pendingList_.reset();
    answer_.reset();
}

// ---- session thread -------------------------------------------------------------------------

unsigned RdpClipboard::OnMonitorReady() {
    // The channel's start, in the order the protocol wants: the client's capabilities go out
    // first, and ready_ then lets ProcessPending send the first format list.
    if (!cliprdr_)
        return CHANNEL_RC_OK;
    CLIPRDR_GENERAL_CAPABILITY_SET general = {};
    general.capabilitySetType = CB_CAPSTYPE_GENERAL;
    general.capabilitySetLength = CB_CAPSTYPE_GENERAL_LEN;
    general.version = CB_CAPS_VERSION_2;
    general.generalFlags = CB_USE_LONG_FORMAT_NAMES;
    CLIPRDR_CAPABILITIES capabilities = {};
    auto& header = rdpcompat::ClipboardHeader(capabilities);
    header.msgType = CB_CLIP_CAPS;
    capabilities.cCapabilitiesSets = 1;
    // The single set is passed as its general base type; its own type and length fields say what
    // it is.
    capabilities.capabilitySets = reinterpret_cast<CLIPRDR_CAPABILITY_SET*>(&general);
    const UINT status = sendTo(cliprdr_, &CliprdrClientContext::ClientCapabilities, &capabilities);
    if (status != CHANNEL_RC_OK)
        return status;
    // Set only after the capabilities were sent. A list that the GUI left earlier has been waiting
    // in pendingList_ until now.
    ready_ = true;
    requested_ = 0;
    serverAsked_ = 0;
    // The initial format list tells the server what the local clipboard holds now.
    QMetaObject::invokeMethod(this, &RdpClipboard::announceLocal, Qt::QueuedConnection);
    return CHANNEL_RC_OK;
}

// Confirms the server's list and at once asks for its text, so remote text reaches the local
// clipboard when it is copied there, not when it is pasted here.
unsigned RdpClipboard::OnServerFormatList(const std::uint32_t* formats, std::uint32_t count) {
    if (!cliprdr_)
        return CHANNEL_RC_OK;
    CLIPRDR_FORMAT_LIST_RESPONSE response = {};
    auto& header = rdpcompat::ClipboardHeader(response);
    header.msgType = CB_FORMAT_LIST_RESPONSE;
    // The list is accepted even when it holds nothing usable.
    header.msgFlags = CB_RESPONSE_OK;
    const UINT status =
        sendTo(cliprdr_, &CliprdrClientContext::ClientFormatListResponse, &response);
    if (status != CHANNEL_RC_OK)
        return status;
    // Unicode text wins in either order: after kFormatText it replaces the choice, and before it
    // `wanted` is no longer 0, so kFormatText is passed over.
    std::uint32_t wanted = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (formats[i] == kFormatUnicodeText)
            wanted = kFormatUnicodeText;
        else if (formats[i] == kFormatText && wanted == 0)
            wanted = kFormatText;
    }
    // Recorded before the request is sent, so the response finds it. A list without text sets 0,
    // and a response still on its way is then ignored.
    requested_ = wanted;
    if (wanted == 0)
        return CHANNEL_RC_OK; // nothing that is text
    CLIPRDR_FORMAT_DATA_REQUEST request = {};
    auto& requestHeader = rdpcompat::ClipboardHeader(request);
    requestHeader.msgType = CB_FORMAT_DATA_REQUEST;
    // The body is just the 32-bit format id.
    requestHeader.dataLen = 4;
    request.requestedFormatId = wanted;
    return sendTo(cliprdr_, &CliprdrClientContext::ClientFormatDataRequest, &request);
}

unsigned RdpClipboard::OnServerFormatDataResponse(bool ok, QByteArrayView data) {
    // Taken and cleared at once, so each request accepts one response and a second one is ignored.
    const std::uint32_t format = requested_;
    requested_ = 0;
    if (format == 0 || !ok)
        return CHANNEL_RC_OK; // nothing asked, or the server could not give it
    // requested_ holds only the two text formats, so no result here means that the data was too
    // large.
    std::optional<QString> text = DecodeRemoteText(format, data);
    if (!text) {
        qCWarning(lcRdp, "clipboard: %lld bytes of text refused (more than %lld)",
                  static_cast<long long>(data.size()), static_cast<long long>(kMaxRemoteBytes));
        return CHANNEL_RC_OK;
    }
    // Queued to this object's thread, since this handler must not touch QClipboard. Qt drops the
    // call if the object is gone by then.
    QMetaObject::invokeMethod(
        this, [this, text = std::move(*text)] { showRemote(text); }, Qt::QueuedConnection);
    return CHANNEL_RC_OK;
}

unsigned RdpClipboard::OnServerFormatDataRequest(std::uint32_t format) {
    if (!cliprdr_)
        return CHANNEL_RC_OK;
    // sendFormatList offers Unicode text alone. Any other format is refused at once, so that the
    // server does not wait for an answer.
    if (format != kFormatUnicodeText) {
        sendDataResponse(std::nullopt); // never offered
        return CHANNEL_RC_OK;
    }
    // Marks the request as open until ProcessPending answers it; the text itself has to be fetched
    // on the GUI thread.
    serverAsked_ = format;
    QMetaObject::invokeMethod(
        this, [this, format] { renderLocal(format); }, Qt::QueuedConnection);
    return CHANNEL_RC_OK;
}

// Before the channel is ready this returns without taking anything, so what the GUI left waits for
// a later call.
void RdpClipboard::ProcessPending() {
    if (!cliprdr_ || !ready_)
        return;
    std::optional<bool> list;
    // The outer optional says whether the GUI has answered, the inner one whether it had text to
    // give.
    std::optional<std::optional<QByteArray>> answer;
    {
        // Both are moved out under the lock and sent after it is released, so the GUI thread never
        // waits for the channel.
        std::lock_guard lock(mutex_);
        list.swap(pendingList_);
        answer.swap(answer_);
    }
    // An answer with no open request belongs to a connection that was lost meanwhile and is
    // dropped.
    if (answer && serverAsked_ != 0) {
        serverAsked_ = 0;
        sendDataResponse(*answer);
    }
    // pendingList_ holds one value, so several quick changes of the local clipboard lead to one
    // list with the latest state.
    if (list)
        sendFormatList(*list);
}

// A list of no formats is sent too: it tells the server that the text offered before is gone.
void RdpClipboard::sendFormatList(bool hasText) {
    CLIPRDR_FORMAT format = {};
    format.formatId = kFormatUnicodeText;
    CLIPRDR_FORMAT_LIST list = {};
    auto& header = rdpcompat::ClipboardHeader(list);
    header.msgType = CB_FORMAT_LIST;
    list.numFormats = hasText ? 1 : 0;
    list.formats = hasText ? &format : nullptr;
    sendTo(cliprdr_, &CliprdrClientContext::ClientFormatList, &list);
}

// No data becomes a failure response. Empty text is still a success, as EncodeUnicodeText gives
// its two terminating bytes.
void RdpClipboard::sendDataResponse(const std::optional<QByteArray>& data) {
    CLIPRDR_FORMAT_DATA_RESPONSE response = {};
    auto& header = rdpcompat::ClipboardHeader(response);
    header.msgType = CB_FORMAT_DATA_RESPONSE;
    header.msgFlags = data ? CB_RESPONSE_OK : CB_RESPONSE_FAIL;
    header.dataLen = data ? static_cast<UINT32>(data->size()) : 0;
    response.requestedFormatData =
        data ? reinterpret_cast<const BYTE*>(data->constData()) : nullptr;
    sendTo(cliprdr_, &CliprdrClientContext::ClientFormatDataResponse, &response);
}

// ---- GUI thread -----------------------------------------------------------------------------

void RdpClipboard::localChanged() {
    // showRemote changes the clipboard and so brings this slot up itself. Without the marker test
    // the server's text would be offered back to it and replace the original there. Text from
    // another session has a different marker and is announced.
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (mime && mime->data(QLatin1String(kMarkerType)) == marker_)
        return; // what this session itself brought from the server
    announceLocal();
}

// OnMonitorReady queues this directly, past the marker test: a newly connected server is told of
// the clipboard whatever its text came from.
void RdpClipboard::announceLocal() {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    {
        std::lock_guard lock(mutex_);
        pendingList_ = mime && mime->hasText();
    }
    // Called after the lock is released, so the woken thread does not run into it.
    wake_();
}

// Reads the clipboard as it is when the server asks, which may differ from what was announced. If
// the text is gone, answer_ still gets a value, an empty inner one, and the server receives a
// refusal.
void RdpClipboard::renderLocal(std::uint32_t) {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    std::optional<QByteArray> data;
    if (mime && mime->hasText())
        data = EncodeUnicodeText(mime->text());
    {
        std::lock_guard lock(mutex_);
        answer_ = std::move(data);
    }
    wake_();
}

// The marker travels with the text, so localChanged can recognise it. The clipboard takes
// ownership of the mime data.
void RdpClipboard::showRemote(const QString& text) {
    auto* mime = new QMimeData();
    mime->setText(text);
    mime->setData(QLatin1String(kMarkerType), marker_);
    QGuiApplication::clipboard()->setMimeData(mime);
}

// ---- conversions ----------------------------------------------------------------------------

std::optional<QString> RdpClipboard::DecodeRemoteText(std::uint32_t format, QByteArrayView data) {
    // Checked before any conversion, so oversized data costs no further memory.
    if (data.size() > kMaxRemoteBytes)
        return std::nullopt;
    QString text;
    if (format == kFormatUnicodeText) {
        qsizetype units = data.size() / 2; // a stray last byte is no character
        // The text ends at the first zero unit, and what follows is left out. Bytes 41 00 42 00 00
        // 00 43 00 are four units with the zero at index 2, which gives "AB". Both bytes must be
        // zero, as one alone occurs in ordinary characters.
        for (qsizetype i = 0; i < units; ++i) {
            if (data[2 * i] == 0 && data[2 * i + 1] == 0) {
                units = i;
                break;
            }
        }
        text.resize(units);
        // Read as little-endian whatever the machine's order, and without asking for the buffer to
        // be aligned.
        for (qsizetype i = 0; i < units; ++i)
            text[i] = QChar(qFromLittleEndian<char16_t>(data.data() + 2 * i));
        // A surrogate without its other half stands for no character.
        for (qsizetype i = 0; i < units; ++i) {
            // A complete pair is stepped over as a whole. D83D DE00 stays as it is, while D83D
            // 0041 becomes the replacement character and "A".
            if (text[i].isHighSurrogate() && i + 1 < units && text[i + 1].isLowSurrogate())
                ++i;
            else if (text[i].isSurrogate())
                text[i] = QChar::ReplacementCharacter;
        }
    } else if (format == kFormatText) {
        // The terminator is optional: without one all the bytes are text.
        const qsizetype end = data.indexOf('\0');
        const QByteArrayView bytes = end >= 0 ? data.first(end) : data;
        // Servers that offer nothing but CF_TEXT mostly write UTF-8; anything else is read as
        // Latin-1 rather than lost.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The assignment does the decoding, so hasError can be asked only after it. A lone byte E9
        // is not valid UTF-8 and is then read as "é".
        text = utf8(bytes);
        if (utf8.hasError())
            text = QString::fromLatin1(bytes);
    } else {
        return std::nullopt;
    }
    // Local text uses "\n" alone. A "\r" without "\n" stays.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

QByteArray RdpClipboard::EncodeUnicodeText(const QString& text) {
    QString windows = text;
    // Brought to "\n" first, so that a line end that is already "\r\n" does not become "\r\r\n".
    windows.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    windows.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    // One unit more than the text, left zero as the terminator: "a\nb" grows to four characters
    // and takes (4 + 1) * 2 = 10 bytes.
    QByteArray data(static_cast<qsizetype>(windows.size() + 1) * 2, '\0');
    qToLittleEndian<char16_t>(windows.utf16(), windows.size(), data.data());
    return data;
}

} // namespace krv
