#include "platform/rdp/rdptransport.h"

#include "platform/rdp/compat/freerdpcompat.h"
#include "platform/rdp/rdpwait.h"

#include <freerdp/error.h>
#include <freerdp/freerdp.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace krv {

namespace {

using Clock = RdpTransport::Clock;

// How often waits look at the stop request and the clock.
constexpr std::chrono::milliseconds kWatchPeriod{100};

std::uint32_t connectError(std::uint32_t code) {
    return (FREERDP_ERROR_CONNECT_CLASS << 16) | code;
}

// FreeRDP takes over our socket by number ("|ext") and closes that number itself; a later
// reconnect inside FreeRDP would use the same number again, so each connection gets a number of
// its own from a reserved range high above the ones the process opens.
constexpr int kReservedBase = 10000;
constexpr int kReservedRange = 1000;

// Lets the process open descriptors up to the top of the reserved range, and grows its table of
// descriptors to hold them. Growing the table of a process that runs threads waits for a kernel
// grace period (20 to 30 ms here), which would fall into the first connect; done as the program
// starts, before it has threads, it costs nothing.
bool prepareReservedRange() {
    rlimit limit{};
    const int top = kReservedBase + kReservedRange - 1;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur <= rlim_t(top)) {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, top + 1);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (fcntl(top, F_GETFD) != -1 || errno != EBADF)
        return true; // in use: the table holds it already
    const int any = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (any < 0)
        return false;
    const bool grown = dup3(any, top, O_CLOEXEC) == top;
    if (grown)
        close(top);
    close(any);
    return grown;
}

const bool gReservedRangeReady = prepareReservedRange();

int reserveDescriptorNumber(int fd) {
    static std::atomic<unsigned> next{0};
    if (!gReservedRangeReady)
        prepareReservedRange();
    for (int tries = 0; tries < kReservedRange; ++tries) {
        const int number = kReservedBase + static_cast<int>(next++ % kReservedRange);
        if (fcntl(number, F_GETFD) != -1 || errno != EBADF)
            continue; // in use
        if (dup3(fd, number, O_CLOEXEC) == number)
            return number;
        if (errno == EBADF || errno == EMFILE)
            break;
    }
    return -1;
}

// A name lookup that the deadline and a stop need not wait for: it runs on a thread of its own,
// which may outlive the attempt; the result is shared until both are done with it.
struct NameLookup {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    int status = 0;
    addrinfo* result = nullptr;
    ~NameLookup() {
        if (result)
            freeaddrinfo(result);
    }
};

std::shared_ptr<NameLookup> startLookup(const QString& host, int port) {
    auto lookup = std::make_shared<NameLookup>();
    std::thread([lookup, name = host.toUtf8(), service = QByteArray::number(port)] {
        addrinfo hints = {};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_ADDRCONFIG;
        addrinfo* result = nullptr;
        const int status = getaddrinfo(name.constData(), service.constData(), &hints, &result);
        std::lock_guard lock(lookup->mutex);
        lookup->status = status;
        lookup->result = result;
        lookup->finished = true;
        lookup->done.notify_all();
    }).detach();
    return lookup;
}

// What the client sends and the server does not acknowledge for this long ends the connection:
// a link that drops every packet is noticed at the client's next input or keep-alive probe,
// instead of after the system's retransmissions (a quarter of an hour).
constexpr int kUnacknowledgedLimitMs = 60000;

// FreeRDP sets none of these on a socket it did not open itself.
void prepareForFreeRdp(int fd, int keepAliveMs) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &kUnacknowledgedLimitMs,
               sizeof kUnacknowledgedLimitMs);
    if (keepAliveMs > 0) {
        const int seconds = std::max(1, keepAliveMs / 1000);
        const int probes = 3;
        setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &seconds, sizeof seconds);
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &seconds, sizeof seconds);
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
    }
}

} // namespace

RdpTransport::RdpTransport(const std::atomic<bool>& stopRequested)
    : stopRequested_(stopRequested) {}

RdpTransport::~RdpTransport() {
    closeConnection(-1);
}

RdpTransport::Opened RdpTransport::Open(const QString& host, int port, int keepAliveMs,
                                        Clock::time_point deadline, RdpEndFacts& facts) {
    {
        std::lock_guard lock(mutex_);
        deadline_ = deadline;
        sequenceDone_ = false;
        deadlineFired_ = false;
    }
    const auto timedOut = [this] {
        if (!stopRequested_) {
            std::lock_guard lock(mutex_);
            deadlineFired_ = true;
        }
    };

    const std::shared_ptr<NameLookup> lookup = startLookup(host, port);
    {
        std::unique_lock lock(lookup->mutex);
        while (!lookup->finished && !stopRequested_ && Clock::now() < deadline)
            lookup->done.wait_for(lock, kWatchPeriod);
        if (!lookup->finished) {
            facts.lastError = connectError(ERRCONNECT_DNS_ERROR);
            lock.unlock();
            timedOut();
            return Opened::Unreachable;
        }
    }
    if (lookup->status != 0 || !lookup->result) {
        facts.lastError = connectError(ERRCONNECT_DNS_NAME_NOT_FOUND);
        return Opened::Unreachable;
    }

    int connected = -1;
    facts.lastError = connectError(ERRCONNECT_CONNECT_FAILED);
    for (addrinfo* ai = lookup->result; ai && connected < 0; ai = ai->ai_next) {
        const int fd = socket(ai->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return Opened::NoSocket;
        int status = ::connect(fd, ai->ai_addr, ai->ai_addrlen) == 0 ? 0 : errno;
        while (status == EINPROGRESS) {
            if (stopRequested_ || Clock::now() >= deadline)
                break;
            pollfd pfd = {fd, POLLOUT, 0};
            if (poll(&pfd, 1, static_cast<int>(kWatchPeriod.count())) > 0) {
                socklen_t length = sizeof status;
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &status, &length);
            }
        }
        if (status == 0) {
            connected = fd;
        } else {
            close(fd);
            if (status == EINPROGRESS) {
                timedOut();
                break;
            }
        }
    }
    if (connected < 0)
        return Opened::Unreachable;
    prepareForFreeRdp(connected, keepAliveMs);

    const int number = reserveDescriptorNumber(connected);
    if (number < 0) {
        close(connected);
        return Opened::NoSocket;
    }
    facts.lastError = 0;
    // The new connection replaces the one before (whose number FreeRDP has closed).
    std::lock_guard lock(mutex_);
    closeConnection(connected);
    socket_ = connected;
    number_ = number;
    numberHandedOver_ = false;
    return Opened::Yes;
}

bool RdpTransport::Connect(rdp_freerdp* instance, const std::function<bool()>& sequence) {
    numberHandedOver_ = true;
    SetSessionSocket(socket_);
    std::thread watcher([this, instance] { watch(instance); });
    const bool result = sequence();
    {
        std::lock_guard lock(mutex_);
        sequenceDone_ = true;
        wake_.notify_all();
    }
    watcher.join();
    return result;
}

void RdpTransport::LetArrivalsPileUp(std::chrono::microseconds limit) {
    // How long the server's writes must have been held up by a full window for a merged
    // segment's worth of them to wait at its end, and how often the queue is looked at.
    constexpr std::chrono::microseconds kHeldUp{1000};
    constexpr std::chrono::microseconds kStep{200};
    const Clock::time_point end = Clock::now() + limit;
    Clock::time_point grew = Clock::now();
    int queued = -1;
    for (Clock::time_point now = grew; now < end && now - grew < kHeldUp; now = Clock::now()) {
        int waiting = 0;
        if (ioctl(socket_, FIONREAD, &waiting) != 0)
            return;
        if (waiting != queued || waiting == 0)
            grew = now;
        queued = waiting;
        std::this_thread::sleep_for(kStep);
    }
}

bool RdpTransport::DeadlineFired() const {
    std::lock_guard lock(mutex_);
    return deadlineFired_;
}

void RdpTransport::Wake() {
    std::lock_guard lock(mutex_);
    wake_.notify_all();
}

void RdpTransport::Close() {
    std::lock_guard lock(mutex_);
    closeConnection(-1);
}

void RdpTransport::closeConnection(int successor) {
    if (number_ >= 0 && !numberHandedOver_)
        close(number_);
    number_ = -1;
    if (socket_ >= 0) {
        if (SessionSocket() == socket_)
            SetSessionSocket(successor);
        close(socket_);
    }
    socket_ = -1;
}

void RdpTransport::watch(rdp_freerdp* instance) {
    std::unique_lock lock(mutex_);
    while (!sequenceDone_ && !stopRequested_ && Clock::now() < deadline_)
        wake_.wait_until(lock, std::min(deadline_, Clock::now() + kWatchPeriod));
    if (sequenceDone_)
        return;
    if (!stopRequested_)
        deadlineFired_ = true;
    // Abort first: a cut transport otherwise makes freerdp_connect try to reconnect.
    while (!sequenceDone_) {
        if (instance)
            rdpcompat::AbortConnect(instance->context);
        shutdown(socket_, SHUT_RDWR);
        wake_.wait_for(lock, kWatchPeriod);
    }
}

} // namespace krv
