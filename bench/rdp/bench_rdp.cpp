// bench_rdp [ROUNDS]: how fast a 10 MB message crosses the road.
//   rdp:   krvtestserver writes it to channel "KRVRdp"; our control receives it over loopback
//          RDP and hands FreeRDP's chunks to the channel plug-in.
//   floor: the same bytes over a plain loopback TCP socket, read in the same 1600-byte chunks
//          and handed to the same plug-in through the same channel entry points.
// Both are timed by the plug-in itself, from its first chunk to its last. Also the connect
// time: Connect until the session is up.
#include "rdpcontrol.h"
#include "rdptestsupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <freerdp/svc.h>
#include <winpr/wtsapi.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kMessageSize = 10 * 1024 * 1024;
constexpr int kChunk = 1600;

// The plug-in's own timing of the last message in `events`: nanoseconds first to last chunk.
double lastMessageMs(const QString& events) {
    QFile file(events);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    double ms = -1;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() == 4 && words[0] == "message" && words[1].toInt() == kMessageSize)
            ms = (words[3].toLongLong() - words[2].toLongLong()) / 1e6;
    }
    return ms;
}

// ---- The floor: a minimal channel host fed from a TCP socket --------------------------------

PCHANNEL_INIT_EVENT_FN g_initEvent = nullptr;
PCHANNEL_OPEN_EVENT_FN g_openEvent = nullptr;
int g_initHandle = 0;

UINT VCAPITYPE hostInit(LPVOID* initHandle, PCHANNEL_DEF, INT, ULONG, PCHANNEL_INIT_EVENT_FN fn) {
    *initHandle = &g_initHandle;
    g_initEvent = fn;
    return CHANNEL_RC_OK;
}
UINT VCAPITYPE hostOpen(LPVOID, LPDWORD openHandle, PCHAR, PCHANNEL_OPEN_EVENT_FN fn) {
    *openHandle = 7;
    g_openEvent = fn;
    return CHANNEL_RC_OK;
}
UINT VCAPITYPE hostClose(DWORD) {
    return CHANNEL_RC_OK;
}
UINT VCAPITYPE hostWrite(DWORD, LPVOID, ULONG, LPVOID) {
    return CHANNEL_RC_OK;
}

double floorRound(const QString& plugin, const QByteArray& message, const QString& captureDir,
                  int round) {
    static PVIRTUALCHANNELENTRY entry = nullptr;
    if (!entry) {
        void* library = dlopen(QFile::encodeName(plugin).constData(), RTLD_NOW | RTLD_LOCAL);
        entry = library
                    ? reinterpret_cast<PVIRTUALCHANNELENTRY>(dlsym(library, "VirtualChannelEntry"))
                    : nullptr;
        if (!entry)
            return -1;
    }
    CHANNEL_ENTRY_POINTS points = {};
    points.cbSize = sizeof points;
    points.protocolVersion = VIRTUAL_CHANNEL_VERSION_WIN2000;
    points.pVirtualChannelInit = hostInit;
    points.pVirtualChannelOpen = hostOpen;
    points.pVirtualChannelClose = hostClose;
    points.pVirtualChannelWrite = hostWrite;
    if (!entry(&points) || !g_initEvent)
        return -1;
    g_initEvent(&g_initHandle, CHANNEL_EVENT_INITIALIZED, nullptr, 0);
    g_initEvent(&g_initHandle, CHANNEL_EVENT_CONNECTED, nullptr, 0);
    if (!g_openEvent)
        return -1;

    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::thread sender([&] {
        const int out = socket(AF_INET, SOCK_STREAM, 0);
        ::connect(out, reinterpret_cast<sockaddr*>(&address), sizeof address);
        for (qsizetype sent = 0; sent < message.size();) {
            const ssize_t n = ::send(out, message.constData() + sent, message.size() - sent, 0);
            if (n <= 0)
                break;
            sent += n;
        }
        close(out);
    });
    const int in = accept(listener, nullptr, nullptr);
    std::vector<char> chunk(kChunk);
    const UINT32 total = static_cast<UINT32>(message.size());
    for (UINT32 offset = 0; offset < total;) {
        const UINT32 want = std::min<UINT32>(kChunk, total - offset);
        UINT32 got = 0;
        while (got < want) {
            const ssize_t n = recv(in, chunk.data() + got, want - got, 0);
            if (n <= 0)
                break;
            got += static_cast<UINT32>(n);
        }
        UINT32 flags = 0;
        if (offset == 0)
            flags |= CHANNEL_FLAG_FIRST;
        if (offset + want == total)
            flags |= CHANNEL_FLAG_LAST;
        g_openEvent(7, CHANNEL_EVENT_DATA_RECEIVED, chunk.data(), want, total, flags);
        offset += want;
    }
    sender.join();
    close(in);
    close(listener);
    g_initEvent(&g_initHandle, CHANNEL_EVENT_DISCONNECTED, nullptr, 0);
    g_initEvent(&g_initHandle, CHANNEL_EVENT_TERMINATED, nullptr, 0);
    return lastMessageMs(QDir(captureDir).filePath(QStringLiteral("%1-events.txt").arg(round)));
}

// ---- The real road ---------------------------------------------------------------------------

struct RdpRound {
    double connectMs = -1;
    double transferMs = -1;
};

RdpRound rdpRound(const QString& plugin, const QString& messageFile, const QString& dir,
                  const QString& captureDir, int instance) {
    RdpRound result;
    krvtest::TestServer server;
    if (!server.Start({"--cert", QDir(dir).filePath("server.pem"), "--key",
                       QDir(dir).filePath("server.key"), "--end", "logoff", "--after", "200",
                       messageFile}))
        return result;
    krv::RdpControl control;
    control.setCertificateStoreFile(QDir(dir).filePath(QStringLiteral("known")));
    control.setServer(QStringLiteral("127.0.0.1"));
    control.setUserName(QStringLiteral("BENCH"));
    control.AdvancedSettings()->setPluginDlls(plugin);
    control.AdvancedSettings6()->setRDPPort(server.Port());
    control.AdvancedSettings6()->setClearTextPassword(QStringLiteral("bench"));
    bool connected = false;
    bool ended = false;
    QElapsedTimer timer;
    QObject::connect(&control, &krv::RdpControl::OnConnected, [&] {
        result.connectMs = timer.nsecsElapsed() / 1e6;
        connected = true;
    });
    QObject::connect(&control, &krv::RdpControl::OnDisconnected, [&](int) { ended = true; });
    QObject::connect(&control, &krv::RdpControl::OnFatalError, [&](int) { ended = true; });
    timer.start();
    control.Connect();
    krvtest::WaitUntil([&] { return ended; }, 60000);
    if (connected)
        result.transferMs =
            lastMessageMs(QDir(captureDir).filePath(QStringLiteral("%1-events.txt").arg(instance)));
    return result;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const QString plugin = QStringLiteral(KRV_CAPTURE_PLUGIN);
    QTemporaryDir dir;
    const QString captureDir = dir.filePath(QStringLiteral("capture"));
    QDir().mkpath(captureDir);
    qputenv("KRV_CAPTURE_DIR", QFile::encodeName(captureDir));
    if (!krvtest::MakeCertificate(dir.path(), QStringLiteral("server"))) {
        std::fprintf(stderr, "bench_rdp: openssl failed\n");
        return 1;
    }
    QByteArray message(kMessageSize, Qt::Uninitialized);
    for (char& c : message)
        c = static_cast<char>(QRandomGenerator::global()->bounded(256));
    const QString messageFile = dir.filePath(QStringLiteral("message.bin"));
    {
        QFile file(messageFile);
        file.open(QIODevice::WriteOnly);
        file.write(message);
    }

    // Plug-in instances are numbered in the order VirtualChannelEntry is called.
    int instance = 0;
    std::vector<double> connectMs, rdpMs, floorMs;
    for (int round = 0; round < rounds; ++round) {
        const RdpRound r = rdpRound(plugin, messageFile, dir.path(), captureDir, ++instance);
        if (r.connectMs >= 0)
            connectMs.push_back(r.connectMs);
        if (r.transferMs >= 0)
            rdpMs.push_back(r.transferMs);
        const double f = floorRound(plugin, message, captureDir, ++instance);
        if (f >= 0)
            floorMs.push_back(f);
    }
    krv::RdpControl::WaitForEndedSessions(10000);
    const double rdp = median(rdpMs);
    const double floor = median(floorMs);
    std::printf("message: %d bytes, %d rounds (medians)\n", kMessageSize, rounds);
    std::printf("rdp loopback:   %8.1f ms  (%.0f MB/s)\n", rdp, kMessageSize / 1e3 / rdp);
    std::printf("tcp floor:      %8.1f ms  (%.0f MB/s)\n", floor, kMessageSize / 1e3 / floor);
    std::printf("ratio rdp/floor: %.2f\n", rdp / floor);
    std::printf("connect time:   %8.1f ms\n", median(connectMs));
    return rdpMs.size() == static_cast<size_t>(rounds) &&
                   floorMs.size() == static_cast<size_t>(rounds)
               ? 0
               : 1;
}
