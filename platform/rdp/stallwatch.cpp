/*
 * Judges unfinished messages by one shared time, which a chunk on any channel renews.
 */
#include "platform/rdp/stallwatch.h"

#include <freerdp/svc.h>

namespace krv {

void StallWatch::Took(std::uint16_t channel, std::uint32_t flags, Clock::time_point now) {
    last_ = now;
    // Tested first, so a one-chunk message carrying both flags is not left under way.
    if (flags & CHANNEL_FLAG_LAST)
        underWay_.erase(channel);
    else if (flags & CHANNEL_FLAG_FIRST)
        underWay_.insert(channel);
}

bool StallWatch::Stalled(Clock::time_point now) const {
    return !underWay_.empty() && now - last_ >= kStallLimit;
}

} // namespace krv
