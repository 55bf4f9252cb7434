// The channel sender: writes channel messages to a session's static channel "KRVRdp" whole, one
// after the other, as the firm's application writes its documents; FreeRDP cuts each into
// chunks of the session's chunk size. Prints "sent BYTES" for each message written.
#pragma once

#include <QByteArray>

#include <winpr/wtypes.h>

class ChannelSender {
public:
    static constexpr const char* kName = "KRVRdp";

    // On the session's channel manager `vcm`.
    explicit ChannelSender(HANDLE vcm) : vcm_(vcm) {}
    ChannelSender(const ChannelSender&) = delete;
    ChannelSender& operator=(const ChannelSender&) = delete;
    ~ChannelSender();

    // Opens the channel, once the session is active; false, with "channel KRVRdp not joined",
    // when the client did not join it.
    bool Open();

    // Writes one message and sends what FreeRDP queued before the next one is queued; false
    // when the channel is not open or refuses the message.
    bool Write(const QByteArray& message);

private:
    HANDLE vcm_;
    HANDLE channel_ = nullptr;
};
