// One remote-desktop session: FreeRDP's context and its event loop on a thread of its own. The
// session connects over a socket of ours (so a deadline can cut a silent server), checks the
// server's certificate against the trust-on-first-use store, loads the channel plug-ins (and
// lets the start of a large message in small chunks pile up, so that it arrives merged), owns
// the one frame buffer FreeRDP's software GDI draws into and the control paints from, hands on
// the server's pointer shapes, takes a lost connection up again (also one that stopped carrying
// data in the middle of a message) unless the server keeps ending it before it shows anything,
// and reports its end once, through Ended.
#pragma once

#include "platform/rdp/rdpcodes.h"
#include "platform/rdp/rdpinput.h"
#include "platform/rdp/rdpsettings.h"
#include "platform/rdp/rdptransport.h"
#include "platform/rdp/stallwatch.h"

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

struct rdp_context;

class QPainter;

namespace krv {

class RdpClipboard;

struct RdpSessionConfig {
    QString host;
    QString user;
    QString domain;
    int width = 1024;
    int height = 768;
    RdpSettingValues values;
    QString certificateStore; // file of trusted fingerprints
    QString configPath;       // FreeRDP's own folder (nothing is written to the user's home)
    std::uint32_t keyboardLayout = 0x0409; // Windows layout id announced to the server
};

class RdpSession : public QObject {
    Q_OBJECT
public:
    enum State : int {
        Disconnected = kStateDisconnected,
        Connected = kStateConnected,
        Connecting = kStateConnecting,
    };

    // Raises RdpError when FreeRDP cannot create a client context. The first one fixes the
    // process's allocator to give blocks of 128 KiB and more back to the system when freed.
    RdpSession();
    // Only once the thread has ended (see Retire).
    ~RdpSession() override;

    // Starts connecting on the session thread and returns at once. False when already started.
    bool Start(const RdpSessionConfig& config);
    // Asks the session to end; returns at once. Ended follows.
    void Stop();
    // Deletes the session now when its thread has ended, otherwise as soon as it has.
    static void Retire(RdpSession* session);
    // Waits, keeping the event loop running, until every retired session has gone.
    static bool WaitForRetired(int timeoutMs);

    State CurrentState() const { return state_.load(); }
    // Connecting again after the connection was lost (the state is Connecting meanwhile).
    bool IsReconnecting() const { return reconnecting_.load(); }
    bool HasEnded() const;
    // Start has been called: the session has served its one connection or is serving it.
    bool HasStarted() const;

    // The current picture (a copy of it). It stays while a lost connection is taken up again and
    // after the session's end.
    QImage Picture() const;
    // Draws the part `source` of the current picture (in its pixels) into `target` straight
    // from the frame buffer, holding off FreeRDP's drawing meanwhile: what a paint of a changed
    // part needs.
    void DrawPicture(QPainter& painter, const QRectF& target, const QRect& source) const;
    QSize PictureSize() const;
    void Send(const RdpInput& input);

    // Callbacks from FreeRDP (session thread).
    bool OnLoadChannels(); // the plug-ins and the clipboard, once per session
    bool OnPostConnect();
    int OnVerifyCertificate(const QByteArray& pem);
    bool OnDesktopResize();
    // Keeps what GDI drew in the last update for announcePicture.
    void NoteDrawn();
    bool OnChannelData(std::uint16_t channelId, const std::uint8_t* data, size_t size,
                       std::uint32_t flags, size_t totalSize);
    void OnPointer(const QImage* shape, const QPoint& hotspot);
    void OnPointerHidden();

signals:
    void SessionConnected();
    // `logonRefused`: see RdpEnd. `refusedCertificate`: the certificate the server presented, with
    // kFatalServerIdentityChanged.
    void Ended(bool fatal, int code, bool logonRefused, const QByteArray& refusedCertificate);
    void PictureChanged(const QRect& area);
    // The server's pointer: a shape with its hot spot, none at all, or the usual arrow.
    void PointerShape(const QImage& shape, const QPoint& hotspot);
    void PointerHidden();
    void PointerDefault();
    // A lost connection is being taken up again; it has been (without success, Ended follows).
    void ReconnectStarted();
    void ReconnectFinished();

private:
    void run();
    // One connect of the session, the first or (`again`) one that takes up a lost connection:
    // a new connection under the connect deadline, then FreeRDP's sequence on it. Nothing when
    // the session is up, otherwise how the attempt ended.
    std::optional<RdpEnd> connect(bool again);
    // The settings of the first connect, with the connection handed over as `number`.
    bool configureEngine(int number);
    // What FreeRDP and the control say about an end.
    RdpEndFacts engineFacts() const;
    void runEventLoop();
    // Takes up a lost connection; false when it could not, `end` then saying why when an attempt
    // ended in a way that makes further attempts pointless.
    bool reconnect(RdpEnd& end, int& blankEnds);
    // Counts a connection that the server ended before it drew anything (`blankEnds` in a row);
    // true, with `end` set, once that makes a refused logon.
    bool countBlankEnd(int& blankEnds, RdpEnd& end) const;
    void sendPendingInput();
    void finish(const RdpEnd& end);
    // Tells the control what GDI has drawn since the last time (PictureChanged).
    void announcePicture();
    // A fresh frame buffer of `width` × `height` handed to FreeRDP's GDI through `give` (which
    // receives the buffer and its stride) and painted from from then on, in place of the last.
    bool replaceFrame(std::uint32_t width, std::uint32_t height,
                      const std::function<bool(std::uint8_t*, std::uint32_t)>& give);

    rdp_context* context_ = nullptr;
    RdpSessionConfig config_;
    // The shared clipboard, when the settings ask for it (made on the GUI thread by Start).
    std::unique_ptr<RdpClipboard> clipboard_;
    std::thread thread_;
    std::atomic<State> state_{Disconnected};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> reconnecting_{false};
    void* wakeEvent_ = nullptr;
    RdpTransport transport_{stopRequested_};
    // FreeRDP's own delivery of channel data, which ours wraps.
    int (*engineReceive_)(rdp_freerdp*, std::uint16_t, const std::uint8_t*, size_t, std::uint32_t,
                          size_t) = nullptr;

    // Session thread: the channel messages under way, and whether their data still comes.
    StallWatch stallWatch_;

    // Session thread: the current connection's server accepted it (TCP), and has drawn since.
    bool accepted_ = false;
    bool drawn_ = false;
    static constexpr int kBlankEndsOfARefusal = 2;

    bool certificateChanged_ = false;
    QByteArray refusedCertificate_;
    bool certificateUnreadable_ = false;
    bool setupFailed_ = false;

    // The frame buffer: ours, so that it outlives the GDI of a connection. Fresh memory from the
    // system is zero pages, which nothing fills: what the server has not drawn yet is black.
    struct FreeFrame {
        void operator()(std::uint8_t* frame) const { std::free(frame); }
    };
    std::unique_ptr<std::uint8_t, FreeFrame> frame_;
    // A read-only image over frame_; it and frame_ change only under FreeRDP's update lock.
    QImage picture_;
    // What GDI has drawn and the control has not heard of yet, since when (session thread).
    QRegion changed_;
    std::chrono::steady_clock::time_point changedSince_;
    static constexpr std::chrono::milliseconds kPaintEvery{16};

    std::mutex inputMutex_;
    std::deque<RdpInput> input_;

    mutable std::mutex lifeMutex_;
    bool started_ = false;
    bool ended_ = false;
    bool retired_ = false;
};

} // namespace krv
