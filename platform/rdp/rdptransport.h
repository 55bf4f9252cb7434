// The connection under a session: a socket of ours to the server, handed to FreeRDP by a
// descriptor number reserved for it, and the connect deadline. The name lookup and the TCP
// connect wait for the deadline themselves; FreeRDP's connection sequence runs under a
// watchdog that, once the deadline passes, aborts it and cuts the socket, since a silent server
// would otherwise keep FreeRDP waiting for ever. A stop request ends every wait early.
#pragma once

#include "platform/rdp/rdpcodes.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

struct rdp_freerdp;

namespace krv {

class RdpTransport {
public:
    using Clock = std::chrono::steady_clock;

    enum class Opened {
        Yes,
        Unreachable, // no answer, refused, no such host or no time left: the facts say which
        NoSocket,    // the process has no socket or descriptor number to give
    };

    // `stopRequested` is the session's: once it is set, waits end and nothing counts as a
    // time-out.
    explicit RdpTransport(const std::atomic<bool>& stopRequested);
    ~RdpTransport();
    RdpTransport(const RdpTransport&) = delete;
    RdpTransport& operator=(const RdpTransport&) = delete;

    // A new connection attempt with `deadline`: connects to `host`:`port` and reserves the
    // number FreeRDP is to take it over by. The socket of an earlier attempt stays until a new
    // one replaces it. On failure `facts.lastError` says why.
    Opened Open(const QString& host, int port, int keepAliveMs, Clock::time_point deadline,
                RdpEndFacts& facts);

    // The number FreeRDP takes the connection over by ("|ext" and this number as the port);
    // -1 before Open.
    int Number() const { return number_; }

    // Runs FreeRDP's connection sequence `sequence` (a connect or a reconnect of `instance`,
    // on the calling thread; a null `instance` only has its socket cut) under the deadline of the
    // last Open. FreeRDP owns the number from here on and closes it itself; waits on this thread
    // end when the server's next bytes arrive. Returns what `sequence` returned.
    bool Connect(rdp_freerdp* instance, const std::function<bool()>& sequence);

    // Leaves what the server sends unread for a moment, at most `limit`, until the socket's
    // queue stops growing (the server's window is full) (session thread). A server that writes
    // a large message in small chunks as fast as a client reads them sends each chunk as a TCP
    // segment of its own, and both ends then pay for every segment; once the first part of the
    // message has piled up, the server's writes are sent merged for the rest of the message.
    void LetArrivalsPileUp(std::chrono::microseconds limit);

    // The deadline cut the last attempt (not a stop request).
    bool DeadlineFired() const;

    // Makes waits look at the stop request now (any thread).
    void Wake();

    // Closes the connection (session thread, after FreeRDP let go of its number).
    void Close();

private:
    void watch(rdp_freerdp* instance);
    // Closes the connection's number (unless FreeRDP has it) and socket; a wait of this thread
    // on the socket goes on with `successor` (-1: none).
    void closeConnection(int successor);

    const std::atomic<bool>& stopRequested_;
    Clock::time_point deadline_;
    int socket_ = -1; // ours: the watchdog's shutdown and the session thread's waits
    int number_ = -1; // FreeRDP's, once handed over
    bool numberHandedOver_ = false;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool sequenceDone_ = false;
    bool deadlineFired_ = false;
};

} // namespace krv
