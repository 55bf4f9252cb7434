// Reassembly of the channel's inbound messages: the chunks of one write put back together into
// one buffer of the announced length, the transfer shown as it goes, and each complete message
// handed to content dispatch. A document that an xrdp server handed on in pieces (messages of at
// most kXrdpPieceSize bytes, the first ending before its envelope's compressed stream does) is
// read on across the messages that follow until its stream ends, and dispatched whole. It knows
// nothing of the host, the channel's handles or windows: what the user sees goes through
// TTransferView, the documents through TContentOutputs.
#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

class TContentOutputs;
class TEnvelopeStream;

// An announced message above this size is refused instead of being allocated; a document
// joined from pieces may not grow beyond it either.
inline constexpr std::uint32_t kMaxMessageSize = 512u * 1024 * 1024;

// xrdp's channel server hands a program's write on as separate channel messages of at most this
// many bytes each (as much as the program's socket holds when it reads, so fewer under load): a
// message no larger may be a piece of a larger document.
inline constexpr std::uint32_t kXrdpPieceSize = 32768;

// How long a document whose piece came waits for the next one before it is told cut off: as
// long as our client lets a connection go without data in the middle of a message.
inline constexpr std::chrono::seconds kContinuationStallTime{30};

// What a transfer shows: the session's progress window and its boxes.
class TTransferView {
public:
    virtual ~TTransferView() = default;
    // The progress window, shown for a transfer of `total` bytes; its bar from 0 to 100; hidden.
    virtual void StartStream(std::uint32_t total) = 0;
    virtual void SetProgress(int percent) = 0;
    virtual void EndStream() = 0;
    // A plain box with one OK button; the caller goes on once it is closed.
    virtual void ShowMessage(const QString& text) = 0;
    // The document goes on past its message in further ones whose size nobody announced: the
    // window stays up, busy, and shows the `received` bytes so far.
    virtual void ContinueStream(std::uint32_t received) = 0;
    // Waits `stall` for the document's next piece away from the session's thread; then, unless
    // `claim` returns false because the piece came (or the document ended otherwise), hides the
    // window and shows `cutOff`. `claim` may be called from any thread.
    virtual void AwaitContinuation(std::chrono::milliseconds stall, std::function<bool()> claim,
                                   const QString& cutOff) = 0;
};

// One message being assembled on one channel. The buffer is the plug-in's; a message ends in
// content dispatch, in a refusal, or abandoned.
class TChannelBuffer {
public:
    TChannelBuffer(TTransferView& view, TContentOutputs& outputs);
    ~TChannelBuffer();
    TChannelBuffer(const TChannelBuffer&) = delete;
    TChannelBuffer& operator=(const TChannelBuffer&) = delete;

    // One chunk with the channel's framing (CHANNEL_FLAG_FIRST and CHANNEL_FLAG_LAST). A first
    // chunk ends a message in progress; the last hands the message to content dispatch and
    // returns once its document is done with.
    void Receive(const char* data, std::uint32_t dataLength, std::uint32_t totalLength,
                 std::uint32_t dataFlags);

    // Ends the message in progress because the connection under it went or a new message
    // began. A document half received is lost: the user is told once, by the envelope's name
    // when the bytes so far hold it, else by its announced size, so it can be sent again.
    void Abandon();

private:
    void start(std::uint32_t totalLength);
    // Takes a first chunk as the next piece of the document that awaits one; false when the
    // message is not that (it is handled as a message of its own).
    bool continueDocument(const char* data, std::uint32_t dataLength, std::uint32_t totalLength);
    // At the end of a message: true when its document goes on in the next message, or when
    // the document was refused here; false when it is to be dispatched.
    bool followDocument();
    void awaitContinuation();
    bool claimContinuation();
    // The message of `totalLength` bytes is dropped as a piece of a refused document;
    // dropFollowingPieces drops those that follow the current message.
    void dropPieces(std::uint32_t totalLength);
    void dropFollowingPieces();
    QString cutOffText() const;
    void refuseOverflow(std::uint32_t dataLength);
    void release();

    TTransferView& view_;
    TContentOutputs& outputs_;
    char* Buffer = nullptr;
    // The bytes of a document's earlier pieces, at the start of the buffer before the current
    // message's; 0 for a message of its own.
    std::uint32_t Joined = 0;
    std::uint32_t Capacity = 0;
    std::uint32_t TotalLength = 0;
    std::uint32_t Received = 0;
    // The envelope's compressed stream as far as the pieces so far carry it; kept from a
    // document's first piece to its end.
    std::unique_ptr<TEnvelopeStream> Stream;
    // A document's piece came and its next one is awaited (between messages).
    bool Awaiting = false;
    // The wait for the next piece that the stall watch or the next message ends, whichever
    // claims it first: the token of the wait, 0 once claimed.
    std::shared_ptr<std::atomic<std::uint64_t>> Awaited =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    std::uint64_t AwaitToken = 0;
    // A joined document was refused: the pieces that follow are dropped until a message
    // begins an envelope again.
    bool DroppingPieces = false;
    // The current message is such a piece, dropped without showing the window.
    bool DroppedPiece = false;
    // The current message was refused (too large or no memory at its first chunk, or it ran
    // past its announced size): its further chunks are dropped without a box of their own.
    bool Refused = false;
    // The log has said that the refused message's further chunks are dropped.
    bool DropLogged = false;
    int Percent = -1;
};
