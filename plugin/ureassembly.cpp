#include "plugin/ureassembly.h"

#include "plugin/ucontent.h"
#include "plugin/ulibgzip.h"
#include "plugin/umessages.h"
#include "texts/uorvekinilang.h"

#include <freerdp/svc.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/mman.h>

// Follows an envelope's compressed stream across the pieces that carry it, inflating into
// scratch memory only to learn where the stream ends: content dispatch inflates the whole
// document again and makes every check of its own.
class TEnvelopeStream {
public:
    enum class State { Goes, Ended, Damaged, TooLarge };

    TEnvelopeStream() { ready_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK; }
    ~TEnvelopeStream() {
        if (ready_)
            inflateEnd(&stream_);
    }
    TEnvelopeStream(const TEnvelopeStream&) = delete;
    TEnvelopeStream& operator=(const TEnvelopeStream&) = delete;

    // The next bytes of the envelope after its header: the compressed stream, then its
    // eight-byte trailer. The envelope has ended once the stream has and its trailer follows.
    State Feed(const char* data, std::uint32_t size) {
        if (!ready_)
            state_ = State::Damaged;
        if (state_ == State::Damaged || state_ == State::TooLarge)
            return state_;
        if (streamEnded_) {
            after_ += size;
        } else {
            stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
            stream_.avail_in = size;
            while (stream_.avail_in > 0) {
                unsigned char scratch[16384];
                stream_.next_out = scratch;
                stream_.avail_out = sizeof scratch;
                const int result = inflate(&stream_, Z_NO_FLUSH);
                produced_ += sizeof scratch - stream_.avail_out;
                if (produced_ > std::uint64_t(kMaxInflatedSize))
                    return state_ = State::TooLarge;
                if (result == Z_STREAM_END) {
                    streamEnded_ = true;
                    after_ = stream_.avail_in;
                    break;
                }
                if (result != Z_OK)
                    return state_ = State::Damaged;
            }
        }
        return state_ = streamEnded_ && after_ >= 8 ? State::Ended : State::Goes;
    }

private:
    z_stream stream_{};
    bool ready_ = false;
    bool streamEnded_ = false;
    State state_ = State::Goes;
    std::uint64_t after_ = 0; // bytes after the stream's end
    std::uint64_t produced_ = 0;
};

namespace {

// A large message's buffer asks for huge pages: its first touch then costs a few page faults
// instead of one for every 4 KiB, which on a fast link is most of what receiving a large
// document costs the session's thread. Freed with std::free like any other.
char* allocateMessage(std::uint32_t length) {
    constexpr std::size_t hugePage = std::size_t(2) << 20;
    if (length < 2 * hugePage)
        return static_cast<char*>(std::malloc(length));
    void* memory = nullptr;
    if (posix_memalign(&memory, hugePage, length) != 0)
        return nullptr;
    madvise(memory, length, MADV_HUGEPAGE);
    return static_cast<char*>(memory);
}

} // namespace

TChannelBuffer::TChannelBuffer(TTransferView& view, TContentOutputs& outputs)
    : view_(view), outputs_(outputs) {}

TChannelBuffer::~TChannelBuffer() {
    release();
}

void TChannelBuffer::release() {
    std::free(Buffer);
    Buffer = nullptr;
    Capacity = 0;
    Joined = 0;
    Stream.reset();
}

QString TChannelBuffer::cutOffText() const {
    const QString name = EnvelopeDocumentName(Buffer, Joined + Received);
    const QString document = name.isEmpty() ? DocumentSizeText(std::uint64_t(Joined) + TotalLength)
                                            : u'"' + ShownDocumentName(name) + u'"';
    return FormatLangText("RDPPlugin_Error_DocumentCutOff", {document});
}

void TChannelBuffer::Abandon() {
    const bool inProgress = (Buffer || Refused) && !DroppedPiece;
    Refused = false;
    DroppingPieces = false;
    DroppedPiece = false;
    // A document whose next piece the stall watch gave up on was told then.
    const bool told = Awaiting && !claimContinuation();
    Awaiting = false;
    if (!Buffer || told) {
        release();
        if (inProgress && !told)
            view_.EndStream();
        return;
    }
    const QString text = cutOffText();
    release();
    view_.EndStream();
    view_.ShowMessage(text);
}

void TChannelBuffer::awaitContinuation() {
    Awaiting = true;
    const std::uint64_t token = ++AwaitToken;
    Awaited->store(token);
    view_.ContinueStream(Joined);
    view_.AwaitContinuation(
        kContinuationStallTime,
        [awaited = Awaited, token] {
            std::uint64_t expected = token;
            return awaited->compare_exchange_strong(expected, 0);
        },
        cutOffText());
}

bool TChannelBuffer::claimContinuation() {
    std::uint64_t expected = AwaitToken;
    return Awaited->compare_exchange_strong(expected, 0);
}

void TChannelBuffer::dropFollowingPieces() {
    if (!DroppingPieces)
        PluginLog(
            QStringLiteral("the further pieces of a document that was not received are dropped"));
    DroppingPieces = true;
}

// The message is a piece of a refused document: dropped like the rest of a refused message.
void TChannelBuffer::dropPieces(std::uint32_t totalLength) {
    dropFollowingPieces();
    TotalLength = totalLength;
    Received = 0;
    Refused = true;
    DropLogged = true;
    DroppedPiece = true;
}

bool TChannelBuffer::continueDocument(const char* data, std::uint32_t dataLength,
                                      std::uint32_t totalLength) {
    // What may be a piece: a message no larger than xrdp makes that begins no envelope.
    const bool piece =
        totalLength > 0 && totalLength <= kXrdpPieceSize && !BeginsEnvelope(data, dataLength);
    if (DroppingPieces) {
        if (piece) {
            dropPieces(totalLength);
            return true;
        }
        DroppingPieces = false;
        return false;
    }
    // Any other message is a document of its own: the one awaiting its next piece is cut off
    // (told when the new one starts).
    if (!Awaiting || !piece)
        return false;
    Awaiting = false;
    if (!claimContinuation()) {
        // Given up by the stall watch and told cut off then: its late pieces are dropped.
        release();
        dropPieces(totalLength);
        return true;
    }
    const std::uint64_t size = std::uint64_t(Joined) + totalLength;
    char* grown = nullptr;
    if (size <= kMaxMessageSize) {
        const std::uint32_t capacity = static_cast<std::uint32_t>(
            std::clamp<std::uint64_t>(std::uint64_t(Capacity) * 2, size, kMaxMessageSize));
        grown = size <= Capacity ? Buffer : static_cast<char*>(std::realloc(Buffer, capacity));
        if (grown && grown != Buffer) {
            Buffer = grown;
            Capacity = capacity;
        }
    }
    if (!grown) {
        // The document so far is refused, and so are its pieces still to come.
        release();
        view_.EndStream();
        view_.ShowMessage(
            size > kMaxMessageSize
                ? FormatLangText("RDPPlugin_Error_DocumentTooLarge",
                                 {DocumentSizeText(size), DocumentSizeText(kMaxMessageSize)})
                : GetLangText("RDPPlugin_Error_ChannelMemory"));
        dropPieces(totalLength);
        return true;
    }
    TotalLength = totalLength;
    Received = 0;
    Refused = false;
    DropLogged = false;
    return true;
}

bool TChannelBuffer::followDocument() {
    const bool whole = Received == TotalLength;
    TEnvelopeStream::State state;
    if (!Stream) {
        if (TotalLength > kXrdpPieceSize || !whole)
            return false;
        const qsizetype offset = EnvelopeDataOffset(Buffer, TotalLength);
        if (offset < 0)
            return false;
        Stream = std::make_unique<TEnvelopeStream>();
        state = Stream->Feed(Buffer + offset, TotalLength - static_cast<std::uint32_t>(offset));
    } else {
        state = Stream->Feed(Buffer + Joined, Received);
    }
    switch (state) {
    case TEnvelopeStream::State::Ended:
        return false;
    case TEnvelopeStream::State::Damaged:
        // Dispatched, and told damaged there; the pieces of it still to come are dropped.
        if (Joined > 0)
            dropFollowingPieces();
        return false;
    case TEnvelopeStream::State::TooLarge: {
        const QString text =
            GetLangText(QStringLiteral("RDPPlugin_Error_DataReceiving")) + u'\r' +
            FormatLangText("RDPPlugin_Error_ContentTooLarge",
                           {DocumentSizeText(static_cast<std::uint64_t>(kMaxInflatedSize))});
        release();
        dropFollowingPieces();
        view_.EndStream();
        view_.ShowMessage(text);
        return true;
    }
    case TEnvelopeStream::State::Goes:
        break;
    }
    // A piece that lost bytes on the way is dispatched, and told damaged there.
    if (!whole)
        return false;
    Joined += TotalLength;
    TotalLength = 0;
    Received = 0;
    awaitContinuation();
    return true;
}

void TChannelBuffer::start(std::uint32_t totalLength) {
    Abandon();
    Received = 0;
    TotalLength = totalLength;
    Percent = 0;
    DropLogged = false;
    const bool tooLarge = totalLength > kMaxMessageSize;
    // Not zeroed: the chunks fill it, and a message that ends short is padded at its end.
    if (totalLength > 0 && !tooLarge) {
        Buffer = allocateMessage(totalLength);
        Capacity = Buffer ? totalLength : 0;
    }
    view_.StartStream(totalLength);
    // A message announcing nothing has no chunks to drop, and its window stays up until the
    // next message ends.
    if (totalLength == 0) {
        view_.ShowMessage(GetLangText("RDPPlugin_Error_DocumentEmpty"));
        return;
    }
    if (!Buffer) {
        Refused = true;
        view_.ShowMessage(tooLarge ? FormatLangText("RDPPlugin_Error_DocumentTooLarge",
                                                    {DocumentSizeText(totalLength),
                                                     DocumentSizeText(kMaxMessageSize)})
                                   : GetLangText("RDPPlugin_Error_ChannelMemory"));
    }
}

// Refuses the message in progress at a chunk that runs past its announced size: its bytes
// cannot be trusted, so nothing of it is dispatched and its remaining chunks are dropped.
void TChannelBuffer::refuseOverflow(std::uint32_t dataLength) {
    PluginLog(QStringLiteral("a message announced as %1 bytes ran past its size (a chunk of %2 "
                             "bytes after %3 received); its remaining chunks are dropped")
                  .arg(TotalLength)
                  .arg(dataLength)
                  .arg(Received));
    const bool joined = Joined > 0;
    release();
    Refused = true;
    DropLogged = true;
    // A piece of a joined document: the document's pieces still to come are dropped too.
    if (joined)
        dropFollowingPieces();
    view_.ShowMessage(GetLangText("RDPPlugin_Error_ChannelOverflow"));
}

void TChannelBuffer::Receive(const char* data, std::uint32_t dataLength, std::uint32_t totalLength,
                             std::uint32_t dataFlags) {
    if (dataFlags & CHANNEL_FLAG_FIRST) {
        if (!continueDocument(data, dataLength, totalLength)) {
            start(totalLength);
            if (totalLength == 0)
                return;
        }
    } else {
        // A chunk that starts no message cannot continue a document awaiting its next piece.
        if (Awaiting)
            Abandon();
        if (!Buffer && !Refused) {
            // The start of this message never reached this connection: told once, and the
            // rest of it dropped like a refused message.
            Refused = true;
            DropLogged = true;
            view_.ShowMessage(GetLangText("RDPPlugin_Error_DocumentNoStart"));
        } else if (!Buffer && !DropLogged) {
            // The user was told of the refusal at its first chunk; the log says that the rest
            // of the message, which the host still delivers, is dropped.
            DropLogged = true;
            PluginLog(QStringLiteral("a message announced as %1 bytes was refused at its first "
                                     "chunk; its remaining chunks are dropped")
                          .arg(TotalLength));
        }
    }
    if (Buffer && std::uint64_t(Received) + dataLength > TotalLength)
        refuseOverflow(dataLength);
    if (!Buffer) {
        // A refused message was told already; its end only hides the window.
        if (dataFlags & CHANNEL_FLAG_LAST) {
            Refused = false;
            // A dropped piece never showed the window.
            if (!std::exchange(DroppedPiece, false))
                view_.EndStream();
        }
        return;
    }
    if (dataLength > 0 && !data) {
        view_.ShowMessage(GetLangText("RDPPlugin_Error_ChannelOverflow"));
    } else {
        std::memcpy(Buffer + Joined + Received, data, dataLength);
        Received += dataLength;
        const std::uint32_t total = totalLength ? totalLength : TotalLength;
        const int percent =
            static_cast<int>(std::min<std::uint64_t>(100, std::uint64_t(Received) * 100 / total));
        // A document's later pieces have no size to measure against: the window stays busy.
        if (Joined == 0 && percent != Percent) {
            Percent = percent;
            view_.SetProgress(percent);
        }
    }
    if (dataFlags & CHANNEL_FLAG_LAST) {
        if (followDocument())
            return;
        view_.EndStream();
        std::memset(Buffer + Joined + Received, 0, TotalLength - Received);
        const std::uint32_t size = Joined + TotalLength;
        const std::unique_ptr<char, decltype(&std::free)> message(std::exchange(Buffer, nullptr),
                                                                  &std::free);
        release();
        ProcessContent(message.get(), size, outputs_);
    }
}
