#include "bench/rdp/channelfloor.h"

#include "bench/support/benchsupport.h"

#include <QFile>

#include <openssl/ssl.h>

#include <algorithm>
#include <arpa/inet.h>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace krvbench {

namespace {

// How much the receiving end asks for at a time, and the TLS read buffer behind it.
constexpr size_t kReadSize = 256 * 1024;

// Two ends of a loopback TCP connection, without Nagle's delay as FreeRDP's sockets are.
struct Connection {
    int sending = -1;
    int receiving = -1;

    Connection() {
        const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(listener, 1) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            if (listener >= 0)
                close(listener);
            return;
        }
        // On loopback the connection is complete once the listener's queue holds it.
        sending = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (sending >= 0 && ::connect(sending, reinterpret_cast<sockaddr*>(&address), length) == 0)
            receiving = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        close(listener);
        const int one = 1;
        for (const int fd : {sending, receiving})
            if (fd >= 0)
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~Connection() {
        for (const int fd : {sending, receiving})
            if (fd >= 0)
                close(fd);
    }
    bool Ready() const { return sending >= 0 && receiving >= 0; }
    // Ends the connection, so that a sender still waiting to write (the receiving end gave
    // up) gives up too.
    void Cut() const {
        shutdown(sending, SHUT_RDWR);
        shutdown(receiving, SHUT_RDWR);
    }
};

// Reads what has arrived, at least one byte and at most `length`; 0 at the end of the link.
using Reader = std::function<int(char* data, int length)>;

// Hands `count` messages of `total` bytes to the plug-in in chunks of `chunk` bytes, as they
// arrive; false when the link ended early. It reads as much as has arrived at a time, as
// FreeRDP's buffered transport does, so the floor pays for no read the road does not make.
bool receiveMessages(krvhost::ChannelHost& host, const Reader& read, int count, UINT32 total,
                     int chunk) {
    std::vector<char> buffer(std::max<size_t>(kReadSize, static_cast<size_t>(chunk)));
    size_t filled = 0;
    size_t used = 0;
    for (int m = 0; m < count; ++m) {
        for (UINT32 offset = 0; offset < total;) {
            const UINT32 want = std::min<UINT32>(static_cast<UINT32>(chunk), total - offset);
            if (filled - used < want) {
                // Keeps the part of a chunk already there and reads on behind it.
                std::copy(buffer.begin() + static_cast<long>(used),
                          buffer.begin() + static_cast<long>(filled), buffer.begin());
                filled -= used;
                used = 0;
                while (filled < want) {
                    const int n =
                        read(buffer.data() + filled, static_cast<int>(buffer.size() - filled));
                    if (n <= 0)
                        return false;
                    filled += static_cast<size_t>(n);
                }
            }
            if (!host.Opened())
                return false;
            host.Chunk(buffer.data() + used, want, total,
                       krvhost::ChannelHost::ChunkFlags(offset, want, total));
            used += want;
            offset += want;
        }
    }
    return true;
}

bool feedTcp(krvhost::ChannelHost& host, const QByteArray& message, int count, int chunk) {
    Connection connection;
    if (!connection.Ready())
        return false;
    std::thread sender([&] {
        for (int m = 0; m < count; ++m)
            for (qsizetype sent = 0; sent < message.size();) {
                const ssize_t n = ::send(connection.sending, message.constData() + sent,
                                         static_cast<size_t>(message.size() - sent), MSG_NOSIGNAL);
                if (n <= 0)
                    return;
                sent += n;
            }
    });
    const bool received = receiveMessages(
        host,
        [&](char* data, int length) {
            return static_cast<int>(
                recv(connection.receiving, data, static_cast<size_t>(length), 0));
        },
        count, static_cast<UINT32>(message.size()), chunk);
    connection.Cut();
    sender.join();
    return received;
}

using Context = std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)>;
using Tls = std::unique_ptr<SSL, decltype(&SSL_free)>;

// A context as FreeRDP 2.11 prepares its own for either end: TLS 1.0 and up to the newest,
// no compression, read-ahead, partial writes, security level 1, OpenSSL's default ciphers.
Context freeRdpContext(bool server) {
    Context context(SSL_CTX_new(server ? TLS_server_method() : TLS_client_method()), SSL_CTX_free);
    if (!context)
        return context;
    SSL_CTX_set_mode(context.get(),
                     SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_ENABLE_PARTIAL_WRITE);
    SSL_CTX_set_options(context.get(), SSL_OP_NO_COMPRESSION | SSL_OP_TLS_BLOCK_PADDING_BUG |
                                           SSL_OP_DONT_INSERT_EMPTY_FRAGMENTS);
    SSL_CTX_set_read_ahead(context.get(), 1);
    SSL_CTX_set_default_read_buffer_len(context.get(), kReadSize);
    if (!SSL_CTX_set_min_proto_version(context.get(), TLS1_VERSION) ||
        !SSL_CTX_set_max_proto_version(context.get(), 0))
        context.reset();
    else
        SSL_CTX_set_security_level(context.get(), 1);
    return context;
}

bool writeAll(SSL* tls, const char* data, int length) {
    for (int written = 0; written < length;) {
        const int n = SSL_write(tls, data + written, length - written);
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

bool feedTls(krvhost::ChannelHost& host, const QByteArray& message, int count, int chunk,
             const QString& certificateFile, const QString& keyFile, QString& negotiated) {
    Context serverContext = freeRdpContext(true);
    Context clientContext = freeRdpContext(false);
    if (!serverContext || !clientContext ||
        SSL_CTX_use_certificate_file(serverContext.get(),
                                     QFile::encodeName(certificateFile).constData(),
                                     SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(serverContext.get(), QFile::encodeName(keyFile).constData(),
                                    SSL_FILETYPE_PEM) != 1)
        return false;
    Connection connection;
    if (!connection.Ready())
        return false;
    Tls serverTls(SSL_new(serverContext.get()), SSL_free);
    Tls clientTls(SSL_new(clientContext.get()), SSL_free);
    if (!serverTls || !clientTls || !SSL_set_fd(serverTls.get(), connection.sending) ||
        !SSL_set_fd(clientTls.get(), connection.receiving))
        return false;
    // The sending end is the server, as in an RDP session.
    std::thread sender([&] {
        if (SSL_accept(serverTls.get()) != 1)
            return;
        for (int m = 0; m < count; ++m)
            for (qsizetype offset = 0; offset < message.size(); offset += chunk)
                if (!writeAll(
                        serverTls.get(), message.constData() + offset,
                        static_cast<int>(std::min<qsizetype>(chunk, message.size() - offset))))
                    return;
    });
    bool received = false;
    if (SSL_connect(clientTls.get()) == 1) {
        negotiated = QString::fromLatin1(SSL_get_version(clientTls.get())) + u' ' +
                     QString::fromLatin1(SSL_get_cipher_name(clientTls.get()));
        received = receiveMessages(
            host, [&](char* data, int length) { return SSL_read(clientTls.get(), data, length); },
            count, static_cast<UINT32>(message.size()), chunk);
    }
    connection.Cut();
    sender.join();
    return received;
}

} // namespace

FloorRun FeedFloor(krvhost::ChannelHost& host, FloorLink link, const QByteArray& message, int count,
                   int chunk, const QString& certificateFile, const QString& keyFile) {
    FloorRun run;
    run.ok = link == FloorLink::Tcp
                 ? feedTcp(host, message, count, chunk)
                 : feedTls(host, message, count, chunk, certificateFile, keyFile, run.tls);
    return run;
}

} // namespace krvbench
