#include "tools/krvtestserver/channelsender.h"

#include "tools/krvtestserver/serverlog.h"

#include <winpr/wtsapi.h>

#include <freerdp/channels/wtsvc.h>

ChannelSender::~ChannelSender() {
    if (channel_)
        WTSVirtualChannelClose(channel_);
}

bool ChannelSender::Open() {
    if (!channel_ && WTSVirtualChannelManagerIsChannelJoined(vcm_, kName))
        channel_ = WTSVirtualChannelOpen(vcm_, WTS_CURRENT_SESSION, const_cast<LPSTR>(kName));
    if (!channel_)
        Say("channel %s not joined", kName);
    return channel_ != nullptr;
}

bool ChannelSender::Write(const QByteArray& message) {
    ULONG written = 0;
    if (!channel_ || !WTSVirtualChannelWrite(channel_, const_cast<char*>(message.constData()),
                                             static_cast<ULONG>(message.size()), &written))
        return false;
    // Queued data goes out here, before the next message is queued.
    WTSVirtualChannelManagerCheckFileDescriptor(vcm_);
    Say("sent %lu", static_cast<unsigned long>(written));
    return true;
}
