// bench_rdp [ROUNDS]: how fast a 10 MB message crosses the road.
//   rdp:   krvtestserver writes it to channel "KRVRdp"; our control receives it over loopback
//          RDP and hands FreeRDP's chunks to the channel plug-in.
//   floor: the same bytes over a plain loopback TCP socket, read in the same 1600-byte chunks
//          and handed to the same plug-in through the same channel entry points.
// Both are timed by the plug-in itself, from its first chunk to its last. Also the connect
// time: Connect until the session is up.
#include "benchsupport.h"
#include "roadbench.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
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

double floorRound(const QString& plugin, const QByteArray& message, const QString& captureDir,
                  int round) {
    static PVIRTUALCHANNELENTRY entry = nullptr;
    if (!entry) {
        entry = krvbench::LoadEntry(plugin);
        if (!entry)
            return -1;
    }
    CHANNEL_ENTRY_POINTS points = krvbench::host::EntryPoints();
    if (!entry(&points) || !krvbench::host::Initialised())
        return -1;
    krvbench::host::Event(CHANNEL_EVENT_INITIALIZED);
    krvbench::host::Event(CHANNEL_EVENT_CONNECTED);
    if (!krvbench::host::Opened())
        return -1;
    krvbench::host::FeedOverLoopback(message, kChunk);
    krvbench::host::Event(CHANNEL_EVENT_DISCONNECTED);
    krvbench::host::Event(CHANNEL_EVENT_TERMINATED);
    return lastMessageMs(QDir(captureDir).filePath(QStringLiteral("%1-events.txt").arg(round)));
}

// ---- The real road ---------------------------------------------------------------------------

krvbench::RdpRound rdpRound(const QString& plugin, const QString& messageFile, const QString& dir,
                            const QString& captureDir, int instance) {
    krvbench::RdpRound result;
    krvtest::TestServer server;
    if (!krvbench::StartServer(server, dir, {"--end", "logoff", "--after", "200"}, messageFile))
        return result;
    krv::RdpControl control;
    krvbench::AimControl(control, dir, plugin, server.Port());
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
        result.rdpMs =
            lastMessageMs(QDir(captureDir).filePath(QStringLiteral("%1-events.txt").arg(instance)));
    return result;
}

constexpr int kRounds = 5;

int run(int argc, char** argv, int rounds) {
    krvbench::PreferOffscreen();
    QApplication app(argc, argv);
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
    krvbench::WriteFile(messageFile, message);

    // Plug-in instances are numbered in the order VirtualChannelEntry is called.
    int instance = 0;
    const krvbench::RoadFigures figures = krvbench::RunRounds(
        rounds, [&] { return rdpRound(plugin, messageFile, dir.path(), captureDir, ++instance); },
        [&] { return floorRound(plugin, message, captureDir, ++instance); });
    const double rdp = krvbench::Median(figures.rdpMs);
    const double floor = krvbench::Median(figures.floorMs);
    std::printf("message: %d bytes, %d rounds (medians)\n", kMessageSize, rounds);
    figures.Print(QString::asprintf("(%.0f MB/s)", kMessageSize / 1e3 / rdp).toStdString(),
                  QString::asprintf("(%.0f MB/s)", kMessageSize / 1e3 / floor).toStdString());
    return figures.Complete(rounds) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    return krvbench::RoundsMain(
        argc, argv, QStringLiteral("bench_rdp"),
        QStringLiteral("How fast a 10 MB message crosses the road: krvtestserver writes it to the "
                       "channel and our control hands FreeRDP's chunks to a capturing channel "
                       "plug-in, against the same bytes over a plain loopback TCP socket into the "
                       "same plug-in; both timed by the plug-in, first chunk to last. Also the "
                       "connect time."),
        kRounds, run);
}
