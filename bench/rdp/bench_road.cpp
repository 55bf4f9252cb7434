// bench_road [ROUNDS]: the same 10 MB, as a dot-matrix document, through the real plug-in into
// a private CUPS queue (as root, like the tests).
//   rdp:   krvtestserver writes the message; our control receives it over loopback RDP and the
//          plug-in prints it. Timed from the session coming up to the job being complete.
//   floor: the same message over a plain loopback TCP socket, handed in 1600-byte chunks to the
//          same plug-in from a session thread. Timed from the first byte sent to the job being
//          complete.
// The envelope is stored, not compressed, so that all 10 MB cross the channel.
#include "bench/rdp/roadbench.h"
#include "bench/support/benchsupport.h"
#include "tests/fixtures/cups/cupsfixture.h"
#include "tools/krvsend/krvmessage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

constexpr int kDocumentSize = 10 * 1024 * 1024;
constexpr int kChunk = 1600;

bool waitForJobs(CupsFixture& cups, int count, int timeoutMs) {
    return krvtest::WaitUntil([&] { return cups.JobCount(QStringLiteral("Ticket")) >= count; },
                              timeoutMs);
}

double floorRound(PVIRTUALCHANNELENTRY entry, const QByteArray& message, CupsFixture& cups,
                  int jobs) {
    QElapsedTimer timer;
    std::atomic<bool> fed{false};
    // The plug-in's calls come from a session thread, as from a remote-desktop client.
    std::thread session([&] {
        krvhost::ChannelHost host;
        if (!host.Enter(entry) || !host.Registered())
            return;
        host.Connect();
        krvbench::FeedOverLoopback(host, message, kChunk, [&] { timer.start(); });
        host.Event(CHANNEL_EVENT_DISCONNECTED);
        host.Terminate();
        fed = true;
    });
    const bool printed = waitForJobs(cups, jobs, 60000);
    const double ms = timer.nsecsElapsed() / 1e6;
    krvtest::WaitUntil([&] { return fed.load(); }, 60000);
    session.join();
    return printed ? ms : -1;
}

krvbench::RdpRound rdpRound(const QString& plugin, const QString& messageFile, const QString& dir,
                            CupsFixture& cups, int jobs) {
    krvbench::RdpRound result;
    krvtest::TestServer server;
    if (!krvbench::StartServer(server, dir, {}, messageFile))
        return result;
    krv::RdpControl control;
    krvbench::AimControl(control, dir, plugin, server.Port());
    QElapsedTimer timer;
    QElapsedTimer sinceUp;
    QObject::connect(&control, &krv::RdpControl::OnConnected, [&] {
        result.connectMs = timer.nsecsElapsed() / 1e6;
        sinceUp.start();
    });
    timer.start();
    control.Connect();
    if (waitForJobs(cups, jobs, 60000) && sinceUp.isValid())
        result.rdpMs = sinceUp.nsecsElapsed() / 1e6;
    control.Disconnect();
    krvtest::WaitUntil([&] { return control.Connected() == 0; }, 10000);
    return result;
}

constexpr int kRounds = 3;

int run(int argc, char** argv, int rounds) {
    krvbench::PreferOffscreen();
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    CupsFixture cups;
    if (!cups.Start({QStringLiteral("Ticket")})) {
        std::fprintf(stderr, "bench_road: %s\n", cups.Error().toLocal8Bit().constData());
        return 1;
    }
    QTemporaryDir dir;
    if (!krvtest::MakeCertificate(dir.path(), QStringLiteral("server")))
        return 1;
    // An installation folder: the plug-in reads krvclient.ini beside itself.
    const QString plugin = krvbench::InstallPlugin(QStringLiteral(KRV_PLUGIN), dir.path(),
                                                   "[general]\nticketprinter=Ticket\n");
    if (plugin.isEmpty())
        return 1;
    QByteArray document;
    document.reserve(kDocumentSize + 100);
    for (int line = 0; document.size() < kDocumentSize; ++line)
        document += "BENCH satir " + QByteArray::number(line).rightJustified(8, '0') +
                    " ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789\r\n";
    const QByteArray message =
        krvmessage::Envelope(krvmessage::Content(1, 1, 1, 1, document), QString(), 0);
    const QString messageFile = dir.filePath(QStringLiteral("message.bin"));
    krvbench::WriteFile(messageFile, message);
    const PVIRTUALCHANNELENTRY entry = krvbench::LoadEntry(plugin);
    if (!entry)
        return 1;

    int jobs = 0;
    const krvbench::RoadFigures figures = krvbench::RunRounds(
        rounds, [&] { return rdpRound(plugin, messageFile, dir.path(), cups, ++jobs); },
        [&] { return floorRound(entry, message, cups, ++jobs); });
    std::printf("message: %lld bytes on the channel, %d rounds (medians), printed to CUPS\n",
                static_cast<long long>(message.size()), rounds);
    figures.Print("(session up to job complete)", "(first byte to job complete)");
    return figures.Complete(rounds) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    return krvbench::RoundsMain(
        argc, argv, QStringLiteral("bench_road"),
        QStringLiteral("The same 10 MB as a dot-matrix document through the real plug-in into a "
                       "private CUPS queue (as root): over loopback RDP from krvtestserver, timed "
                       "from the session coming up to the job complete, against a plain loopback "
                       "TCP socket into the same plug-in, timed from the first byte sent. Also "
                       "the connect time."),
        kRounds, run);
}
