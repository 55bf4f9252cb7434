// One session of the plug-in run by the test itself, as a host would run it: the entry points
// the plug-in calls back, the channel connected, chunks delivered, and the session's end.
#pragma once

#include "plugin/ulibplugin.h"
#include "plugin/ustatus.h"
#include "tools/support/channelhost/channelhostqt.h"

#include <QApplication>

namespace krvtest {

class TestSession {
public:
    // VirtualChannelEntry, then CHANNEL_EVENT_CONNECTED.
    TestSession() {
        if (host_.Enter(&VirtualChannelEntry))
            host_.Event(CHANNEL_EVENT_CONNECTED);
    }
    TestSession(const TestSession&) = delete;
    TestSession& operator=(const TestSession&) = delete;

    // The plug-in took the channel and its session has a progress window.
    bool Ok() const { return host_.Opened() && Status(); }

    // The progress window of the session (the plug-in's only one while the test runs one).
    static TfStatus* Status() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* s = qobject_cast<TfStatus*>(w))
                return s;
        return nullptr;
    }

    // One chunk on the channel, from whatever thread calls.
    void Chunk(const void* data, UINT32 length, UINT32 total, UINT32 flags) {
        host_.Chunk(data, length, total, flags);
    }

    // One chunk delivered on a thread of the host's, as FreeRDP delivers them, while this
    // (the GUI) thread goes on handling events, so that the windows the chunk brings can be
    // looked at and answered; returns when the plug-in's call has returned.
    void ChunkFromHostThread(const void* data, UINT32 length, UINT32 total, UINT32 flags) {
        krvhost::CallFromHostThread([&] { Chunk(data, length, total, flags); });
    }

    // CHANNEL_EVENT_TERMINATED: the session and its windows go.
    void End() { host_.Terminate(); }

private:
    krvhost::ChannelHost host_;
};

} // namespace krvtest
