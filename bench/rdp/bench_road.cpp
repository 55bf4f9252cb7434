// bench_road [ROUNDS]: the same 10 MB, as a dot-matrix document, through the real plug-in into
// a private CUPS queue (as root, like the tests).
//   rdp:   krvtestserver writes the message; our control receives it over loopback RDP and the
//          plug-in prints it. Timed from the session coming up to the job being complete.
//   floor: the same message over a plain loopback TCP socket, handed in 1600-byte chunks to the
//          same plug-in from a session thread. Timed from the first byte sent to the job being
//          complete.
// The envelope is stored, not compressed, so that all 10 MB cross the channel.
#include "cupsfixture.h"
#include "krvmessage.h"
#include "rdpcontrol.h"
#include "rdptestsupport.h"

#include <QApplication>
#include <QElapsedTimer>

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

constexpr int kDocumentSize = 10 * 1024 * 1024;
constexpr int kChunk = 1600;

PCHANNEL_INIT_EVENT_FN g_initEvent = nullptr;
PCHANNEL_OPEN_EVENT_FN g_openEvent = nullptr;
int g_initHandle = 0;

UINT VCAPITYPE hostInit(LPVOID* initHandle, PCHANNEL_DEF channels, INT count, ULONG,
                        PCHANNEL_INIT_EVENT_FN fn) {
    *initHandle = &g_initHandle;
    for (INT i = 0; i < count; ++i)
        channels[i].options |= CHANNEL_OPTION_INITIALIZED;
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
    return CHANNEL_RC_NOT_OPEN;
}

bool waitForJobs(CupsFixture& cups, int count, int timeoutMs) {
    return krvtest::WaitUntil([&] { return cups.JobCount(QStringLiteral("Ticket")) >= count; },
                              timeoutMs);
}

double floorRound(PVIRTUALCHANNELENTRY entry, const QByteArray& message, CupsFixture& cups,
                  int jobs) {
    CHANNEL_ENTRY_POINTS points = {};
    points.cbSize = sizeof points;
    points.protocolVersion = VIRTUAL_CHANNEL_VERSION_WIN2000;
    points.pVirtualChannelInit = hostInit;
    points.pVirtualChannelOpen = hostOpen;
    points.pVirtualChannelClose = hostClose;
    points.pVirtualChannelWrite = hostWrite;
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);

    QElapsedTimer timer;
    std::atomic<bool> fed{false};
    // The plug-in's calls come from a session thread, as from a remote-desktop client.
    std::thread session([&] {
        if (!entry(&points) || !g_initEvent)
            return;
        g_initEvent(&g_initHandle, CHANNEL_EVENT_INITIALIZED, nullptr, 0);
        g_initEvent(&g_initHandle, CHANNEL_EVENT_CONNECTED, nullptr, 0);
        std::thread sender([&] {
            const int out = socket(AF_INET, SOCK_STREAM, 0);
            ::connect(out, reinterpret_cast<sockaddr*>(&address), sizeof address);
            timer.start();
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
        for (UINT32 offset = 0; offset < total && g_openEvent;) {
            const UINT32 want = std::min<UINT32>(kChunk, total - offset);
            UINT32 got = 0;
            while (got < want) {
                const ssize_t n = recv(in, chunk.data() + got, want - got, 0);
                if (n <= 0)
                    break;
                got += static_cast<UINT32>(n);
            }
            UINT32 flags = (offset == 0 ? CHANNEL_FLAG_FIRST : 0) |
                           (offset + want == total ? CHANNEL_FLAG_LAST : 0);
            g_openEvent(7, CHANNEL_EVENT_DATA_RECEIVED, chunk.data(), want, total, flags);
            offset += want;
        }
        sender.join();
        close(in);
        g_initEvent(&g_initHandle, CHANNEL_EVENT_DISCONNECTED, nullptr, 0);
        g_initEvent(&g_initHandle, CHANNEL_EVENT_TERMINATED, nullptr, 0);
        fed = true;
    });
    const bool printed = waitForJobs(cups, jobs, 60000);
    const double ms = timer.nsecsElapsed() / 1e6;
    krvtest::WaitUntil([&] { return fed.load(); }, 60000);
    session.join();
    close(listener);
    return printed ? ms : -1;
}

struct RdpRound {
    double connectMs = -1;
    double printMs = -1;
};

RdpRound rdpRound(const QString& plugin, const QString& messageFile, const QString& dir,
                  CupsFixture& cups, int jobs) {
    RdpRound result;
    krvtest::TestServer server;
    if (!server.Start({"--cert", QDir(dir).filePath("server.pem"), "--key",
                       QDir(dir).filePath("server.key"), messageFile}))
        return result;
    krv::RdpControl control;
    control.setCertificateStoreFile(QDir(dir).filePath(QStringLiteral("known")));
    control.setServer(QStringLiteral("127.0.0.1"));
    control.setUserName(QStringLiteral("BENCH"));
    control.AdvancedSettings()->setPluginDlls(plugin);
    control.AdvancedSettings6()->setRDPPort(server.Port());
    control.AdvancedSettings6()->setClearTextPassword(QStringLiteral("bench"));
    QElapsedTimer timer;
    QElapsedTimer sinceUp;
    QObject::connect(&control, &krv::RdpControl::OnConnected, [&] {
        result.connectMs = timer.nsecsElapsed() / 1e6;
        sinceUp.start();
    });
    timer.start();
    control.Connect();
    if (waitForJobs(cups, jobs, 60000) && sinceUp.isValid())
        result.printMs = sinceUp.nsecsElapsed() / 1e6;
    control.Disconnect();
    krvtest::WaitUntil([&] { return control.Connected() == 0; }, 10000);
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
    app.setQuitOnLastWindowClosed(false);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    CupsFixture cups;
    if (!cups.Start({QStringLiteral("Ticket")})) {
        std::fprintf(stderr, "bench_road: %s\n", cups.Error().toLocal8Bit().constData());
        return 1;
    }
    QTemporaryDir dir;
    if (!krvtest::MakeCertificate(dir.path(), QStringLiteral("server")))
        return 1;
    // An installation folder: the plug-in reads krvclient.ini beside itself.
    const QString plugin = dir.filePath(QStringLiteral("krvrdpplugin.so"));
    QFile::copy(QStringLiteral(KRV_PLUGIN), plugin);
    {
        QFile ini(dir.filePath(QStringLiteral("krvclient.ini")));
        ini.open(QIODevice::WriteOnly);
        ini.write("[general]\nticketprinter=Ticket\n");
    }
    QByteArray document;
    document.reserve(kDocumentSize + 100);
    for (int line = 0; document.size() < kDocumentSize; ++line)
        document += "BENCH satir " + QByteArray::number(line).rightJustified(8, '0') +
                    " ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789\r\n";
    const QByteArray message =
        krvmessage::Envelope(krvmessage::Content(1, 1, 1, 1, document), QString(), 0);
    const QString messageFile = dir.filePath(QStringLiteral("message.bin"));
    {
        QFile file(messageFile);
        file.open(QIODevice::WriteOnly);
        file.write(message);
    }
    void* library = dlopen(QFile::encodeName(plugin).constData(), RTLD_NOW | RTLD_LOCAL);
    auto entry = library
                     ? reinterpret_cast<PVIRTUALCHANNELENTRY>(dlsym(library, "VirtualChannelEntry"))
                     : nullptr;
    if (!entry)
        return 1;

    int jobs = 0;
    std::vector<double> connectMs, rdpMs, floorMs;
    for (int round = 0; round < rounds; ++round) {
        const RdpRound r = rdpRound(plugin, messageFile, dir.path(), cups, ++jobs);
        if (r.connectMs >= 0)
            connectMs.push_back(r.connectMs);
        if (r.printMs >= 0)
            rdpMs.push_back(r.printMs);
        const double f = floorRound(entry, message, cups, ++jobs);
        if (f >= 0)
            floorMs.push_back(f);
    }
    krv::RdpControl::WaitForEndedSessions(10000);
    const double rdp = median(rdpMs);
    const double floor = median(floorMs);
    std::printf("message: %lld bytes on the channel, %d rounds (medians), printed to CUPS\n",
                static_cast<long long>(message.size()), rounds);
    std::printf("rdp loopback:   %8.1f ms  (session up to job complete)\n", rdp);
    std::printf("tcp floor:      %8.1f ms  (first byte to job complete)\n", floor);
    std::printf("ratio rdp/floor: %.2f\n", rdp / floor);
    std::printf("connect time:   %8.1f ms\n", median(connectMs));
    return rdpMs.size() == static_cast<size_t>(rounds) &&
                   floorMs.size() == static_cast<size_t>(rounds)
               ? 0
               : 1;
}
