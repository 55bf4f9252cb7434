#include "tools/krvtestserver/testserver.h"

#include "tools/krvtestserver/peersession.h"
#include "tools/krvtestserver/servercertificate.h"
#include "tools/krvtestserver/serverlog.h"

#include <QTemporaryFile>

#include <freerdp/channels/channels.h>
#include <freerdp/listener.h>
#include <freerdp/peer.h>
#include <winpr/ntlm.h>
#include <winpr/ssl.h>
#include <winpr/synch.h>
#include <winpr/wtsapi.h>

#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// The account file NTLM checks a network level logon against: "USER:::NTHASH:::".
bool writeSamFile(const QString& account, QTemporaryFile& file) {
    const QString user = account.section(QLatin1Char(':'), 0, 0);
    QByteArray password = account.section(QLatin1Char(':'), 1).toUtf8();
    BYTE hash[16] = {};
    if (!NTOWFv1A(password.data(), static_cast<UINT32>(password.size()), hash) || !file.open())
        return false;
    file.write(user.toUtf8() + ":::" +
               QByteArray(reinterpret_cast<const char*>(hash), sizeof hash).toHex() + ":::\n");
    file.flush();
    return true;
}

// Accepts TCP connections and never answers: a server whose RDP side hangs.
int runSilent(int listenFd) {
    std::vector<int> accepted;
    for (;;) {
        const int fd = accept(listenFd, nullptr, nullptr);
        if (fd < 0)
            return 1;
        accepted.push_back(fd);
        Say("connected");
    }
}

int openListeningSocket(const TestServerOptions& options, std::uint16_t& port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(options.port);
    if (inet_pton(AF_INET, options.host.toLatin1().constData(), &address.sin_addr) != 1 ||
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 4) != 0) {
        close(fd);
        return -1;
    }
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

// The client being accepted; one at a time.
struct Server {
    freerdp_peer* peer = nullptr;
};

BOOL onPeerAccepted(freerdp_listener* listener, freerdp_peer* client) {
    auto* server = static_cast<Server*>(listener->info);
    if (server->peer) {
        freerdp_peer_free(client);
        return FALSE;
    }
    server->peer = client;
    return TRUE;
}

// Sessions one after the other on the listening socket (a reconnecting client comes back as
// the next one).
int serveSessions(const TestServerOptions& options, int listenFd) {
    WTSRegisterWtsApiFunctionTable(FreeRDP_InitWtsApi());
    Server server;
    freerdp_listener* listener = freerdp_listener_new();
    listener->info = &server;
    listener->PeerAccepted = onPeerAccepted;
    if (!listener->OpenFromSocket(listener, listenFd)) {
        std::fprintf(stderr, "krvtestserver: the listener refused the socket\n");
        freerdp_listener_free(listener);
        return 1;
    }
    int status = 0;
    for (int session = 0; session < options.sessions; ++session) {
        while (!server.peer) {
            HANDLE handles[MAXIMUM_WAIT_OBJECTS];
            const DWORD count = listener->GetEventHandles(listener, handles, MAXIMUM_WAIT_OBJECTS);
            if (count == 0 ||
                WaitForMultipleObjects(count, handles, FALSE, INFINITE) == WAIT_FAILED ||
                !listener->CheckFileDescriptor(listener))
                break;
        }
        if (!server.peer) {
            status = 1;
            break;
        }
        status |= ServePeer(options, server.peer);
        server.peer = nullptr;
    }
    listener->Close(listener);
    freerdp_listener_free(listener);
    return status;
}

} // namespace

int RunTestServer(const TestServerOptions& givenOptions) {
    TestServerOptions options = givenOptions;
    // A pair FreeRDP cannot use would only fail each client's connect, after "listening".
    if (!options.silent) {
        const QString problem = CertificateProblem(options.certificateFile, options.keyFile);
        if (!problem.isEmpty()) {
            std::fprintf(stderr, "krvtestserver: %s\n", problem.toLocal8Bit().constData());
            return 1;
        }
    }
    // Also makes OpenSSL's MD4 available, which the account file's hash needs.
    winpr_InitializeSSL(WINPR_SSL_INIT_DEFAULT);
    QTemporaryFile samFile;
    if (!options.nlaAccount.isEmpty()) {
        if (!writeSamFile(options.nlaAccount, samFile)) {
            std::fprintf(stderr, "krvtestserver: cannot write the account file\n");
            return 1;
        }
        options.nlaSamFile = samFile.fileName();
    }
    std::uint16_t port = 0;
    const int listenFd = openListeningSocket(options, port);
    if (listenFd < 0) {
        std::fprintf(stderr, "krvtestserver: cannot listen on %s:%u\n",
                     options.host.toLatin1().constData(), options.port);
        return 1;
    }
    Say("listening %u", port);
    if (options.silent)
        return runSilent(listenFd);
    return serveSessions(options, listenFd);
}
