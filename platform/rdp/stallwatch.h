// A connection that stops carrying data in the middle of a channel message: nothing closes, the
// socket stays open, and without a watch the session would wait for the rest for ever (a relay
// that hangs, a link that drops every packet). The watch keeps which channels have a message
// under way and when the last chunk was taken; a session whose message has had no new chunk for
// the stall limit treats its connection as lost, so that the cut-off document is told and the
// connection taken up again. A session with no message under way is never stalled, however long
// it is quiet.
#pragma once

#include <chrono>
#include <cstdint>
#include <set>

namespace krv {

class StallWatch {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kStallLimit{30};

    // A chunk of `channel`'s message with the channel flags it came with (first, last), taken
    // at `now`; also when its delivery ends, so that time spent handing it on is not silence.
    void Took(std::uint16_t channel, std::uint32_t flags, Clock::time_point now);
    void Handed(Clock::time_point now) { last_ = now; }
    // A message has been under way without a new chunk for the stall limit.
    bool Stalled(Clock::time_point now) const;
    // A new connection: nothing is under way.
    void Reset() { underWay_.clear(); }

private:
    std::set<std::uint16_t> underWay_;
    Clock::time_point last_{};
};

} // namespace krv
