#include "ureassembly.h"

#include "ucontent.h"
#include "ulibgzip.h"
#include "umessages.h"
#include "uorvekinilang.h"
#include "utexts.h"

#include <freerdp/svc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/mman.h>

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

TChannelBuffer::~TChannelBuffer() {
    release();
}

void TChannelBuffer::release() {
    std::free(Buffer);
    Buffer = nullptr;
}

void TChannelBuffer::Abandon() {
    const bool inProgress = Buffer || Refused;
    Refused = false;
    if (!Buffer) {
        if (inProgress)
            view_.EndStream();
        return;
    }
    const QString name = EnvelopeDocumentName(Buffer, Received);
    const QString document =
        name.isEmpty() ? DocumentSizeText(TotalLength) : u'"' + ShownDocumentName(name) + u'"';
    release();
    view_.EndStream();
    view_.ShowMessage(FormatLangText("RDPPlugin_Error_DocumentCutOff", {document}));
}

void TChannelBuffer::start(std::uint32_t totalLength) {
    Abandon();
    Received = 0;
    TotalLength = totalLength;
    Percent = 0;
    DropLogged = false;
    const bool tooLarge = totalLength > kMaxMessageSize;
    // Not zeroed: the chunks fill it, and a message that ends short is padded at its end.
    if (totalLength > 0 && !tooLarge)
        Buffer = allocateMessage(totalLength);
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
    release();
    Refused = true;
    DropLogged = true;
    view_.ShowMessage(GetLangText("RDPPlugin_Error_ChannelOverflow"));
}

void TChannelBuffer::Receive(const char* data, std::uint32_t dataLength, std::uint32_t totalLength,
                             std::uint32_t dataFlags) {
    if (dataFlags & CHANNEL_FLAG_FIRST) {
        start(totalLength);
        if (totalLength == 0)
            return;
    } else if (!Buffer && !Refused) {
        // The start of this message never reached this connection: told once, and the rest of
        // it dropped like a refused message.
        Refused = true;
        DropLogged = true;
        view_.ShowMessage(GetLangText("RDPPlugin_Error_DocumentNoStart"));
    } else if (!Buffer && !DropLogged) {
        // The user was told of the refusal at its first chunk; the log says that the rest of
        // the message, which the host still delivers, is dropped.
        DropLogged = true;
        PluginLog(QStringLiteral("a message announced as %1 bytes was refused at its first "
                                 "chunk; its remaining chunks are dropped")
                      .arg(TotalLength));
    }
    if (Buffer && std::uint64_t(Received) + dataLength > TotalLength)
        refuseOverflow(dataLength);
    if (!Buffer) {
        // A refused message was told already; its end only hides the window.
        if (dataFlags & CHANNEL_FLAG_LAST) {
            Refused = false;
            view_.EndStream();
        }
        return;
    }
    if (dataLength > 0 && !data) {
        view_.ShowMessage(GetLangText("RDPPlugin_Error_ChannelOverflow"));
    } else {
        std::memcpy(Buffer + Received, data, dataLength);
        Received += dataLength;
        const std::uint32_t total = totalLength ? totalLength : TotalLength;
        const int percent =
            static_cast<int>(std::min<std::uint64_t>(100, std::uint64_t(Received) * 100 / total));
        if (percent != Percent) {
            Percent = percent;
            view_.SetProgress(percent);
        }
    }
    if (dataFlags & CHANNEL_FLAG_LAST) {
        view_.EndStream();
        const std::unique_ptr<char, decltype(&std::free)> message(std::exchange(Buffer, nullptr),
                                                                  &std::free);
        std::memset(message.get() + Received, 0, TotalLength - Received);
        ProcessContent(message.get(), TotalLength, outputs_);
    }
}
