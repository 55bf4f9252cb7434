// The shared clipboard of a session: text copied on either side can be pasted on the other, over
// FreeRDP's cliprdr channel. The channel's callbacks run on the session thread and QClipboard is
// only touched on the GUI thread; the two meet through queued calls and a little state under a
// mutex, and neither ever waits for the other.
//
// Local copy: the GUI thread sees the clipboard change and asks the session thread to offer the
// format list (CF_UNICODETEXT when there is text, nothing otherwise). The text itself is read
// only when the server asks for it (delayed rendering): the request goes to the GUI thread,
// the answer comes back to the session thread.
// Server copy: its format list is answered, its text (CF_UNICODETEXT, or CF_TEXT when that is
// all it offers) is requested at once and, when it arrives, put on the local clipboard.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

struct rdp_context;

namespace krv {

class RdpClipboard : public QObject {
    Q_OBJECT
public:
    // Text from the server beyond this size is refused.
    static constexpr qsizetype kMaxRemoteBytes = 16 * 1024 * 1024;
    static constexpr std::uint32_t kFormatText = 1;         // CF_TEXT
    static constexpr std::uint32_t kFormatUnicodeText = 13; // CF_UNICODETEXT

    // GUI thread. `wake` makes the session thread call ProcessPending soon.
    explicit RdpClipboard(std::function<void()> wake);
    ~RdpClipboard() override;

    // True when there is a clipboard to share (a QGuiApplication exists).
    static bool Available();

    // Session thread, before connecting: loads FreeRDP's cliprdr channel into the context and
    // takes its callbacks. False when the channel cannot be loaded.
    bool Load(rdp_context* context);
    // Session thread: sends what the GUI thread has left for the server.
    void ProcessPending();
    // Session thread: the connection is gone; the channel starts again with the next one.
    void ConnectionLost();

    // The text as the server's clipboard data of `format`; nothing when it cannot be taken
    // (too large, not a text format). Lenient about the rest: an odd byte, a missing or early
    // terminator, broken UTF-16. Line ends become "\n".
    static std::optional<QString> DecodeRemoteText(std::uint32_t format, QByteArrayView data);
    // Local text as CF_UNICODETEXT: UTF-16LE with "\r\n" line ends and a terminator.
    static QByteArray EncodeUnicodeText(const QString& text);

    // FreeRDP's callbacks (session thread).
    // `cliprdr` is the channel's interface as its connection event hands it: FreeRDP's
    // CliprdrClientContext, whose struct tag differs between FreeRDP versions.
    void OnChannelConnected(void* cliprdr);
    void OnChannelDisconnected();
    unsigned OnMonitorReady();
    unsigned OnServerFormatList(const std::uint32_t* formats, std::uint32_t count);
    unsigned OnServerFormatDataRequest(std::uint32_t format);
    unsigned OnServerFormatDataResponse(bool ok, QByteArrayView data);

private:
    // GUI thread.
    void localChanged();
    void announceLocal();
    void renderLocal(std::uint32_t format);
    void showRemote(const QString& text);

    // Session thread.
    void sendFormatList(bool hasText);
    void sendDataResponse(const std::optional<QByteArray>& data);

    std::function<void()> wake_;
    const QByteArray marker_; // tells our own clipboard contents from anybody else's

    rdp_context* context_ = nullptr; // the session's, while loaded

    // Session thread only.
    void* cliprdr_ = nullptr;       // the CliprdrClientContext, while the channel is connected
    bool ready_ = false;            // the server's monitor is ready for format lists
    std::uint32_t requested_ = 0;   // the format asked of the server, 0 when none
    std::uint32_t serverAsked_ = 0; // the format the server asked of us, 0 when none

    // Left by the GUI thread for the session thread.
    std::mutex mutex_;
    std::optional<bool> pendingList_;                 // offer: has text or not
    std::optional<std::optional<QByteArray>> answer_; // data for the server's request
};

} // namespace krv
