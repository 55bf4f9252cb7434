// One session of the plug-in run by the test itself, as a host would run it: the entry points
// the plug-in calls back, the channel connected, chunks delivered, and the session's end.
#pragma once

#include "ulibplugin.h"
#include "ustatus.h"

#include <QApplication>
#include <atomic>
#include <thread>

namespace krvtest {

class TestSession {
public:
    // VirtualChannelEntry, then CHANNEL_EVENT_CONNECTED.
    TestSession() {
        CHANNEL_ENTRY_POINTS points{};
        points.cbSize = sizeof(points);
        points.pVirtualChannelInit = &TestSession::hostInit;
        points.pVirtualChannelOpen = &TestSession::hostOpen;
        entered_ = VirtualChannelEntry(&points);
        if (entered_)
            init_(&initHandle_, CHANNEL_EVENT_CONNECTED, nullptr, 0);
    }
    ~TestSession() { End(); }
    TestSession(const TestSession&) = delete;
    TestSession& operator=(const TestSession&) = delete;

    // The plug-in took the channel and its session has a progress window.
    bool Ok() const { return entered_ && Status(); }

    // The progress window of the session (the plug-in's only one while the test runs one).
    static TfStatus* Status() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* s = qobject_cast<TfStatus*>(w))
                return s;
        return nullptr;
    }

    // One chunk on the channel, from whatever thread calls.
    void Chunk(const void* data, UINT32 length, UINT32 total, UINT32 flags) {
        open_(kOpenHandle, CHANNEL_EVENT_DATA_RECEIVED, const_cast<void*>(data), length, total,
              flags);
    }

    // One chunk delivered on a thread of the host's, as FreeRDP delivers them, while this
    // (the GUI) thread goes on handling events, so that the windows the chunk brings can be
    // looked at and answered; returns when the plug-in's call has returned.
    void ChunkFromHostThread(const void* data, UINT32 length, UINT32 total, UINT32 flags) {
        std::atomic<bool> done = false;
        std::thread host([&] {
            Chunk(data, length, total, flags);
            done = true;
        });
        while (!done)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        host.join();
    }

    // CHANNEL_EVENT_TERMINATED: the session and its windows go.
    void End() {
        if (entered_)
            init_(&initHandle_, CHANNEL_EVENT_TERMINATED, nullptr, 0);
        entered_ = false;
    }

private:
    static constexpr DWORD kOpenHandle = 5;

    static UINT VCAPITYPE hostInit(LPVOID* handle, PCHANNEL_DEF defs, INT, ULONG,
                                   PCHANNEL_INIT_EVENT_FN proc) {
        *handle = &initHandle_;
        defs[0].options |= CHANNEL_OPTION_INITIALIZED;
        init_ = proc;
        return CHANNEL_RC_OK;
    }
    static UINT VCAPITYPE hostOpen(LPVOID, LPDWORD handle, PCHAR, PCHANNEL_OPEN_EVENT_FN proc) {
        *handle = kOpenHandle;
        open_ = proc;
        return CHANNEL_RC_OK;
    }

    static inline int initHandle_ = 0;
    static inline PCHANNEL_INIT_EVENT_FN init_ = nullptr;
    static inline PCHANNEL_OPEN_EVENT_FN open_ = nullptr;
    bool entered_ = false;
};

} // namespace krvtest
