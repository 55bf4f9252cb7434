// Reassembly of the channel's inbound messages: the chunks of one write put back together into
// one buffer of the announced length, the transfer shown as it goes, and each complete message
// handed to content dispatch. It knows nothing of the host, the channel's handles or windows:
// what the user sees goes through TTransferView, the documents through TContentOutputs.
#pragma once

#include <QString>
#include <cstdint>

class TContentOutputs;

// An announced message above this size is refused instead of being allocated.
inline constexpr std::uint32_t kMaxMessageSize = 512u * 1024 * 1024;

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
};

// One message being assembled on one channel. The buffer is the plug-in's; a message ends in
// content dispatch, in a refusal, or abandoned.
class TChannelBuffer {
public:
    TChannelBuffer(TTransferView& view, TContentOutputs& outputs)
        : view_(view), outputs_(outputs) {}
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
    void refuseOverflow(std::uint32_t dataLength);
    void release();

    TTransferView& view_;
    TContentOutputs& outputs_;
    char* Buffer = nullptr;
    std::uint32_t TotalLength = 0;
    std::uint32_t Received = 0;
    // The current message was refused (too large or no memory at its first chunk, or it ran
    // past its announced size): its further chunks are dropped without a box of their own.
    bool Refused = false;
    // The log has said that the refused message's further chunks are dropped.
    bool DropLogged = false;
    int Percent = -1;
};
