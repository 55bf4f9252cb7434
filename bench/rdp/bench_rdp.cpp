// bench_rdp [ROUNDS]: how fast 10 MB cross the channel road, and how fast a session comes up.
//   rdp:       krvtestserver writes the message to channel "KRVRdp" in chunks of 1600, 8000 or
//              16256 bytes; our control receives it over loopback RDP and hands FreeRDP's
//              chunks to a capture plug-in.
//   xfreerdp:  the same server and message received by stock xfreerdp, which loads the same
//              plug-in through our add-in (when xfreerdp and an X server can be had).
//   tls floor: the same bytes over a loopback TLS connection set up as FreeRDP sets up its own
//              (so with the cipher the RDP session negotiates), one record per chunk, handed to
//              the same plug-in through the same channel entry points.
//   tcp floor: the same bytes over a plain loopback TCP socket, handed on chunk by chunk.
// Each is timed by the plug-in itself, from a message's first chunk to its last: cold, one
// message on a fresh connection, and steady, ten messages back to back (the time per message).
// Connect: our control from Connect to its connected event; krvdiag connect and xfreerdp from
// their start to the plug-in's connected event. Rounds taken in turns, medians; the figures end
// as key=value lines.
#include "bench/rdp/channelfloor.h"
#include "bench/rdp/roadbench.h"
#include "bench/rdp/stockclient.h"
#include "bench/support/benchsupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

constexpr int kMessageSize = 10 * 1024 * 1024;
constexpr int kChunkSizes[] = {1600, 8000, 16256};
struct Mode {
    const char* name;
    int messages;
};
constexpr Mode kModes[] = {{"cold", 1}, {"steady", 10}};
constexpr int kRounds = 5;
constexpr int kSessionTimeoutMs = 60000;

// What the capture plug-in noted in the files of one folder: when the session came up, and
// each message's first and last chunk, on the monotonic clock.
struct Timeline {
    long long connectedNs = -1;
    std::vector<std::pair<long long, long long>> messages;

    // The time per message of `count` messages back to back, -1 unless exactly they came.
    double PerMessageMs(int count) const {
        if (count < 1 || static_cast<int>(messages.size()) != count)
            return -1;
        return (messages.back().second - messages.front().first) / 1e6 / count;
    }
};

// The capture plug-in's files of notes in `folder`, one for each session it served.
QStringList eventFiles(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*-events.txt")}, QDir::Files);
}

// The notes of the sessions in `folder` but those of the files in `earlier`.
Timeline readTimeline(const QString& folder, const QStringList& earlier = {}) {
    Timeline timeline;
    const QDir dir(folder);
    for (const QString& name : eventFiles(folder)) {
        if (earlier.contains(name))
            continue;
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QList<QByteArray> words = line.split(' ');
            if (words.size() == 2 && words[0] == "connected")
                timeline.connectedNs = words[1].toLongLong();
            else if (words.size() == 4 && words[0] == "message" && words[1].toInt() == kMessageSize)
                timeline.messages.emplace_back(words[2].toLongLong(), words[3].toLongLong());
        }
    }
    return timeline;
}

// A port no one listens on now. Every round's server listens on it, so that the control knows
// the server (its certificate is trusted) after the first round, as at a sales office.
int freePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
}

struct Setup {
    QString dir; // certificate, known hosts, message files
    int port = 0;
    QString plugin;
    QByteArray message;
    QString messageFile;
    QString captureDir;                     // where the plug-in in this process writes
    krvbench::StockClient* stock = nullptr; // null without xfreerdp
    int processes = 0;                      // capture folders of other processes so far

    // A capture folder of its own for another process.
    QString NextProcessCapture() {
        const QString folder = QDir(dir).filePath(QStringLiteral("capture-%1").arg(++processes));
        QDir().mkpath(folder);
        return folder;
    }
};

bool startServer(krvtest::TestServer& server, const Setup& setup, int chunk, int messages) {
    QStringList arguments{QStringLiteral("--port"),       QString::number(setup.port),
                          QStringLiteral("--chunk-size"), QString::number(chunk),
                          QStringLiteral("--end"),        QStringLiteral("logoff"),
                          QStringLiteral("--after"),      QStringLiteral("200")};
    for (int m = 1; m < messages; ++m)
        arguments << setup.messageFile;
    return krvbench::StartServer(server, setup.dir, arguments, setup.messageFile);
}

// ---- Our control -------------------------------------------------------------------------

struct ControlRound {
    double connectMs = -1;    // Connect to the control's connected event
    double firstChunkMs = -1; // the plug-in's connected event to the first chunk
    double perMessageMs = -1;
};

ControlRound controlRound(const Setup& setup, int chunk, int messages) {
    ControlRound result;
    krvtest::TestServer server;
    if (!startServer(server, setup, chunk, messages))
        return result;
    const QStringList earlier = eventFiles(setup.captureDir);
    krv::RdpControl control;
    krvbench::AimControl(control, setup.dir, setup.plugin, server.Port());
    bool ended = false;
    QElapsedTimer timer;
    QObject::connect(&control, &krv::RdpControl::OnConnected,
                     [&] { result.connectMs = timer.nsecsElapsed() / 1e6; });
    QObject::connect(&control, &krv::RdpControl::OnDisconnected, [&](int) { ended = true; });
    QObject::connect(&control, &krv::RdpControl::OnFatalError, [&](int) { ended = true; });
    timer.start();
    control.Connect();
    krvtest::WaitUntil([&] { return ended; }, kSessionTimeoutMs);
    const Timeline timeline = readTimeline(setup.captureDir, earlier);
    result.perMessageMs = timeline.PerMessageMs(messages);
    if (timeline.connectedNs >= 0 && !timeline.messages.empty())
        result.firstChunkMs = (timeline.messages.front().first - timeline.connectedNs) / 1e6;
    return result;
}

// ---- Stock xfreerdp and krvdiag connect: other processes -----------------------------------

struct ProcessRound {
    double connectMs = -1; // the process's start to the plug-in's connected event
    double perMessageMs = -1;
};

ProcessRound processRound(const QString& capture, long long startNs, bool ran, int messages) {
    ProcessRound result;
    const Timeline timeline = readTimeline(capture);
    if (ran && timeline.connectedNs >= 0)
        result.connectMs = (timeline.connectedNs - startNs) / 1e6;
    if (ran)
        result.perMessageMs = timeline.PerMessageMs(messages);
    return result;
}

ProcessRound stockRound(Setup& setup, int chunk, int messages) {
    krvtest::TestServer server;
    if (!setup.stock || !startServer(server, setup, chunk, messages))
        return {};
    const QString capture = setup.NextProcessCapture();
    long long startNs = 0;
    const bool ran = setup.stock->RunSession(server.Port(), capture, startNs);
    return processRound(capture, startNs, ran, messages);
}

// krvdiag connect with the capture plug-in, as a support person runs it.
ProcessRound krvdiagRound(Setup& setup) {
    const QString ticket = QDir(setup.dir).filePath(QStringLiteral("ticket.bin"));
    const QString passwordFile = QDir(setup.dir).filePath(QStringLiteral("password"));
    krvtest::TestServer server;
    if (!krvbench::WriteFile(ticket, "ticket") || !krvbench::WriteFile(passwordFile, "bench\n") ||
        !krvbench::StartServer(
            server, setup.dir,
            {"--port", QString::number(setup.port), "--end", "logoff", "--after", "100"}, ticket))
        return {};
    const QString capture = setup.NextProcessCapture();
    QProcess diag;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KRV_CAPTURE_DIR"), capture);
    diag.setProcessEnvironment(environment);
    diag.setProcessChannelMode(QProcess::MergedChannels);
    const long long startNs = krvbench::MonotonicNs();
    diag.start(QStringLiteral(KRV_STAGE_DIR "/krvdiag"),
               {QStringLiteral("connect"), QStringLiteral("--host"), QStringLiteral("127.0.0.1"),
                QStringLiteral("--port"), QString::number(server.Port()), QStringLiteral("--user"),
                QStringLiteral("BENCH"), QStringLiteral("--password-file"), passwordFile,
                QStringLiteral("--plugin"), setup.plugin, QStringLiteral("--known-hosts"),
                QDir(setup.dir).filePath(QStringLiteral("known"))});
    const bool ran =
        diag.waitForStarted(10000) && krvtest::WaitUntil(
                                          [&] {
                                              diag.readAll();
                                              return diag.state() == QProcess::NotRunning;
                                          },
                                          kSessionTimeoutMs);
    if (!ran)
        diag.kill();
    diag.waitForFinished(5000);
    return processRound(capture, startNs, ran, 0);
}

// ---- The floors ------------------------------------------------------------------------------

double floorRound(const Setup& setup, krvbench::FloorLink link, int chunk, int messages,
                  QString& tls) {
    static PVIRTUALCHANNELENTRY entry = krvbench::LoadEntry(setup.plugin);
    const QStringList earlier = eventFiles(setup.captureDir);
    krvhost::ChannelHost host;
    if (!entry || !host.Enter(entry) || !host.Registered())
        return -1;
    host.Connect();
    const krvbench::FloorRun run =
        host.Opened() ? krvbench::FeedFloor(host, link, setup.message, messages, chunk,
                                            QDir(setup.dir).filePath(QStringLiteral("server.pem")),
                                            QDir(setup.dir).filePath(QStringLiteral("server.key")))
                      : krvbench::FloorRun{};
    host.Event(CHANNEL_EVENT_DISCONNECTED);
    host.Terminate();
    if (!run.tls.isEmpty())
        tls = run.tls;
    return run.ok ? readTimeline(setup.captureDir, earlier).PerMessageMs(messages) : -1;
}

// ---- Figures -------------------------------------------------------------------------------

using krvbench::Series;

struct Transfer {
    int chunk;
    Mode mode;
    Series rdp, stock, tls, tcp;
};

std::string ratio(double a, double b) {
    return a > 0 && b > 0 ? QString::asprintf("%.2f", a / b).toStdString() : std::string("-");
}

void printTransfers(const std::vector<Transfer>& transfers, bool stock) {
    std::printf("%-16s %10s %10s %10s %10s %9s %9s %9s\n", "10 MB, ms", "rdp",
                stock ? "xfreerdp" : "-", "tls floor", "tcp floor", "rdp/tls", "rdp/tcp",
                "rdp/xfree");
    for (const Transfer& t : transfers)
        std::printf("chunk %5d %-6s %10.1f %10.1f %10.1f %10.1f %9s %9s %9s\n", t.chunk,
                    t.mode.name, t.rdp.Median(), t.stock.Median(), t.tls.Median(), t.tcp.Median(),
                    ratio(t.rdp.Median(), t.tls.Median()).c_str(),
                    ratio(t.rdp.Median(), t.tcp.Median()).c_str(),
                    ratio(t.rdp.Median(), t.stock.Median()).c_str());
    // On a shared machine the rounds spread widely: their range beside each median.
    std::printf("ranges, ms: rdp | xfreerdp | tls floor\n");
    for (const Transfer& t : transfers)
        std::printf("chunk %5d %-6s %s | %s | %s\n", t.chunk, t.mode.name, t.rdp.Range().c_str(),
                    t.stock.Range().c_str(), t.tls.Range().c_str());
}

void printFigureLines(const std::vector<Transfer>& transfers, bool stock) {
    for (const Transfer& t : transfers) {
        const double rdp = t.rdp.Median();
        std::printf("rdp_10mb_chunk%d_%s_ms=%.1f tls_floor_ms=%.1f tcp_floor_ms=%.1f "
                    "ratio_tls=%s ratio_tcp=%s",
                    t.chunk, t.mode.name, rdp, t.tls.Median(), t.tcp.Median(),
                    ratio(rdp, t.tls.Median()).c_str(), ratio(rdp, t.tcp.Median()).c_str());
        if (stock)
            std::printf(" xfreerdp_ms=%.1f ratio_xfreerdp=%s", t.stock.Median(),
                        ratio(rdp, t.stock.Median()).c_str());
        std::printf("\n");
    }
}

int run(int argc, char** argv, int rounds) {
    krvbench::PreferOffscreen();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!krvtest::MakeCertificate(dir.path(), QStringLiteral("server"))) {
        std::fprintf(stderr, "bench_rdp: openssl failed\n");
        return 1;
    }
    Setup setup;
    setup.dir = dir.path();
    setup.port = freePort();
    setup.plugin = QStringLiteral(KRV_CAPTURE_PLUGIN);
    setup.message = QByteArray(kMessageSize, Qt::Uninitialized);
    setup.messageFile = dir.filePath(QStringLiteral("message.bin"));
    setup.captureDir = dir.filePath(QStringLiteral("capture"));
    QDir().mkpath(setup.captureDir);
    qputenv("KRV_CAPTURE_DIR", QFile::encodeName(setup.captureDir));
    // The plug-in keeps only its timings: the next message does not wait for a file.
    qputenv("KRV_CAPTURE_TIMES_ONLY", "1");
    for (char& c : setup.message)
        c = static_cast<char>(QRandomGenerator::global()->bounded(256));
    krvbench::WriteFile(setup.messageFile, setup.message);

    krvbench::StockClient stock;
    QString why;
    if (stock.Prepare(dir.filePath(QStringLiteral("stock")), QStringLiteral(KRV_ADDIN),
                      setup.plugin, why))
        setup.stock = &stock;
    else
        std::printf("without stock xfreerdp: %s\n", why.toLocal8Bit().constData());

    std::vector<Transfer> transfers;
    for (const int chunk : kChunkSizes)
        for (const Mode& mode : kModes)
            transfers.push_back({chunk, mode, {}, {}, {}, {}});
    Series connect, firstChunk, diagConnect, stockConnect;
    QString tls;
    for (int round = 0; round < rounds; ++round) {
        for (Transfer& t : transfers) {
            const ControlRound ours = controlRound(setup, t.chunk, t.mode.messages);
            t.rdp.Add(ours.perMessageMs);
            connect.Add(ours.connectMs);
            if (t.mode.messages == 1)
                firstChunk.Add(ours.firstChunkMs);
            const ProcessRound theirs = stockRound(setup, t.chunk, t.mode.messages);
            t.stock.Add(theirs.perMessageMs);
            stockConnect.Add(theirs.connectMs);
            t.tls.Add(floorRound(setup, krvbench::FloorLink::Tls, t.chunk, t.mode.messages, tls));
            t.tcp.Add(floorRound(setup, krvbench::FloorLink::Tcp, t.chunk, t.mode.messages, tls));
        }
        diagConnect.Add(krvdiagRound(setup).connectMs);
    }
    krv::RdpControl::WaitForEndedSessions(10000);

    std::printf("message: %d bytes, %d rounds (medians); tls floor: %s\n", kMessageSize, rounds,
                tls.isEmpty() ? "none" : tls.toLocal8Bit().constData());
    printTransfers(transfers, setup.stock);
    std::printf("connect: control %.1f ms, krvdiag connect %.1f ms, xfreerdp %.1f ms (the last "
                "two from their start); connected to the first chunk %.1f ms\n",
                connect.Median(), diagConnect.Median(), stockConnect.Median(), firstChunk.Median());
    printFigureLines(transfers, setup.stock);
    std::printf("connect_ms=%.1f krvdiag_connect_ms=%.1f connected_to_first_chunk_ms=%.1f",
                connect.Median(), diagConnect.Median(), firstChunk.Median());
    if (setup.stock)
        std::printf(" xfreerdp_connect_ms=%.1f ratio_xfreerdp=%s", stockConnect.Median(),
                    ratio(diagConnect.Median(), stockConnect.Median()).c_str());
    std::printf("\n");

    // A figure that some rounds did not give is named, with how many gave it.
    bool complete = true;
    const auto check = [&](const Series& series, const std::string& what) {
        if (series.Complete(rounds))
            return;
        complete = false;
        std::printf("incomplete: %s in %zu of %d rounds\n", what.c_str(), series.values.size(),
                    rounds);
    };
    check(diagConnect, "krvdiag connect");
    for (const Transfer& t : transfers) {
        const std::string name =
            QStringLiteral("chunk %1 %2").arg(t.chunk).arg(t.mode.name).toStdString();
        check(t.rdp, "rdp " + name);
        check(t.tls, "tls floor " + name);
        check(t.tcp, "tcp floor " + name);
        if (setup.stock)
            check(t.stock, "xfreerdp " + name);
    }
    return complete ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    return krvbench::RoundsMain(
        argc, argv, QStringLiteral("bench_rdp"),
        QStringLiteral("How fast 10 MB cross the channel road at chunks of 1600, 8000 and 16256 "
                       "bytes, cold (one message) and steady (ten back to back): krvtestserver "
                       "writes them to the channel, our control and stock xfreerdp (through our "
                       "add-in) hand FreeRDP's chunks to a capturing plug-in; beside them the "
                       "same bytes over loopback TLS (FreeRDP's cipher, a record per chunk) and "
                       "plain TCP into the same plug-in; all timed by the plug-in, first chunk to "
                       "last. Also the connect time of the control, of krvdiag connect and of "
                       "xfreerdp."),
        kRounds, run);
}
