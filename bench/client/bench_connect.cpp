// Connecting as a user meets it, and what a remote frame costs the client, on a private X
// server against krvtestserver on loopback.
//   connect: from the click on the main window's connect button (sent through XTest) to the
//            server's first picture showing in the session tab (watched on the X screen),
//            beside the control's own connect to the same picture: the control alone in a bare
//            window of the tab's size (controlwindow), from its Connect to the picture on the
//            screen, watched the same way. Also `krvdiag connect` to the same server: from its
//            start to its "connected" line, less its start-up (its start to its answer from a
//            closed port), which stops before any picture. Rounds taken in turns, medians.
//   frames:  the client's CPU time per remote frame while the server sends full-screen
//            pictures for 10 s, beside stock xfreerdp at the same desktop size against the same
//            server (the build's FreeRDP's stock client, installed with apt-get when missing);
//            and the resident memory of each, and of Remmina (installed likewise) at that
//            size, as the last frame has come, the session still connected.
//   sessions side by side: the control's window (controlwindow) with four sessions kept up at
//            once, each to a server of its own, at 1276 × 998 (a 1280 × 1024 screen's session
//            window): its resident memory after each first picture, and what each session after
//            the first adds.
//
//   bench_connect [ROUNDS]        (10 by default; apt-get needs root)
#include "bench/support/benchsupport.h"
#include "tests/client/clientfixture.h"
#include "tests/e2e/desktopuser.h"
#include "tests/e2e/installedclient.h"
#include "tests/rdp/rdptestsupport.h"
#include "tools/support/tooloptions.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTcpServer>
#include <QThread>
#include <cstdio>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

using krvtest::Accessible;
using krvtest::DesktopUser;
using krvtest::InstalledClient;
using krvtest::TestServer;
using krvtest::WaitUntil;

constexpr int kTimeoutMs = 30000;
constexpr int kFramesSeconds = 10;
constexpr int kFramesPerSecond = 30;
// Sessions side by side for the memory of each further one, at the desktop of a 1280 × 1024
// screen's session window.
constexpr int kSideBySide = 4;
const QSize kSideBySideDesktop(1276, 998);
constexpr int kSettleMs = 500;
const QString kTitle = QString::fromLatin1(ApplicationTitle);

int fail(const char* what) {
    std::fprintf(stderr, "bench_connect: %s\n", what);
    return 1;
}

// User and system CPU time of a process so far, in milliseconds; -1 when it cannot be read.
double cpuMs(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // After "pid (name) ": state is field 3, utime 14 and stime 15.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return (fields[11].toLongLong() + fields[12].toLongLong()) * 1000.0 / sysconf(_SC_CLK_TCK);
}

// The corner mark of the server's picture, and where it shows on the screen.
struct Mark {
    QImage image;
    QPoint at;

    // What the screen shows where the mark goes.
    QImage Shown() const {
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, at.x(), at.y(), image.width(), image.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    bool Showing() const { return DesktopUser::FindPicture(Shown(), image) == QPoint(0, 0); }
};

// Where things are, found once with the accessibility bus: the rounds then run without it.
struct Places {
    QPoint connectButton;
    Mark mark;
};

class Bench {
public:
    explicit Bench(krvtest::PrivateDesktop& desktop) : desktop_(desktop), user_(desktop) {}

    bool Prepare() {
        if (!workstation_.ready() ||
            !InstalledClient::Install(workstation_.folder.path(),
                                      QStringLiteral(KRV_LOOPBACK_CLIENT),
                                      QStringLiteral(KRV_PLUGIN)) ||
            !krvtest::MakeCertificate(workstation_.folder.path(), QStringLiteral("server")))
            return false;
        QFile password(path("password"));
        return password.open(QIODevice::WriteOnly) && password.write("secret\n") == 7;
    }

    bool StartServer(TestServer& server, const QString& label, const QStringList& more) {
        return server.Start(QStringList{"--cert", path("server.pem"), "--key", path("server.key"),
                                        "--label", label, "--picture-file", path(label + ".png")} +
                            more);
    }

    // The client with one firm entry, whose firm's server is on `port`.
    bool StartClient(InstalledClient& client, std::uint16_t port, bool accessible) {
        workstation_.publish({{12, QStringLiteral("Anadolu Turizm"), QStringLiteral("127.0.0.1"),
                               port, QStringLiteral("secret")}});
        return workstation_.writeSettings(QByteArray(krvtest::kAllPrinters) +
                                          "[firms]\nF0=12|T01\n") &&
               client.Start(workstation_.folder.path(), workstation_.server.baseUrl(),
                            krvtest::TestCertificates::Get().caFile, desktop_, kTimeoutMs,
                            accessible);
    }

    // The connect button and the picture's place, from one connect with the accessibility bus.
    std::optional<Places> FindPlaces(TestServer& server, const QString& label) {
        InstalledClient client;
        if (!StartClient(client, server.Port(), true))
            return std::nullopt;
        krvtest::AccessibilityBus& bus = desktop_.Bus();
        const QString caption = GetLangText(QStringLiteral("Client_fMain_aConnect_Caption"));
        const auto isButton = [&](const Accessible& o) {
            return bus.Role(o) == QLatin1String("push button") && bus.Name(o) == caption;
        };
        const std::optional<Accessible> window =
            user_.WaitForWindow(InstalledClient::Name(), kTitle, isButton, kTimeoutMs);
        if (!window)
            return std::nullopt;
        Places places;
        places.connectButton = bus.Extents(*bus.Find(*window, isButton)).center();
        if (!user_.Click(places.connectButton))
            return std::nullopt;
        QImage picture;
        WaitUntil([&] { return picture.load(path(label + ".png")); }, kTimeoutMs);
        const std::optional<QPoint> at = DesktopUser::WaitForPicture(picture, kTimeoutMs);
        if (!at)
            return std::nullopt;
        places.mark = {picture.copy(0, 0, 32, 32).convertToFormat(QImage::Format_RGB32), *at};
        if (!WaitUntil([&] { return !places.mark.Showing(); }, kTimeoutMs))
            return std::nullopt;
        return places;
    }

    // One click on connect until the picture shows: when the session window came (what the
    // screen shows at the mark's place changed) and when the picture did; the session then ends
    // by itself (the server logs off) and the session window goes. Negative when the picture
    // never came or stayed.
    struct Round {
        double windowMs = -1;
        double pictureMs = -1;
    };
    Round ClientRound(const Places& places) {
        Round round;
        if (!WaitUntil([&] { return !places.mark.Showing(); }, kTimeoutMs) ||
            !user_.MoveTo(places.connectButton))
            return round;
        // The main window is shown again as the session window goes; let it settle.
        QThread::msleep(300);
        const QImage before = places.mark.Shown();
        if (!user_.ClickHere())
            return round;
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            const QImage shown = places.mark.Shown();
            if (round.windowMs < 0 && shown != before)
                round.windowMs = clock.nsecsElapsed() / 1e6;
            if (DesktopUser::FindPicture(shown, places.mark.image) == QPoint(0, 0))
                break;
            if (clock.elapsed() > kTimeoutMs)
                return {};
            QThread::usleep(500);
        }
        round.pictureMs = clock.nsecsElapsed() / 1e6;
        // The server serves one session at a time: the next round waits for this one's end.
        if (!WaitUntil([&] { return !places.mark.Showing(); }, kTimeoutMs))
            return {};
        return round;
    }

    // The resident memory of the control's window with one session after another kept up side
    // by side, each to a server of its own, at the desktop `size`: in MB, once each session's
    // first picture has come; empty when one did not come.
    std::vector<double> SessionsSideBySide(int sessions, const QSize& size) {
        std::vector<std::unique_ptr<TestServer>> servers;
        for (int s = 0; s < sessions; ++s) {
            servers.push_back(std::make_unique<TestServer>());
            if (!StartServer(*servers.back(), QStringLiteral("Session%1").arg(s + 1), {}))
                return {};
        }
        QProcess window;
        if (!StartControl(window, servers.front()->Port(), size))
            return {};
        std::vector<double> residentMb;
        for (const auto& server : servers) {
            window.write("open " + QByteArray::number(server->Port()) + '\n');
            window.waitForBytesWritten(kTimeoutMs);
            if (!WaitUntil([&] { return !server->Lines(QStringLiteral("desktop ")).isEmpty(); },
                           kTimeoutMs))
                return {};
            // The picture sent is decoded and painted meanwhile.
            WaitUntil([] { return false; }, kSettleMs);
            residentMb.push_back(krvbench::ResidentKb(window.processId()) / 1024.0);
        }
        window.closeWriteChannel();
        if (!window.waitForFinished(kTimeoutMs))
            window.kill();
        return residentMb;
    }

    // The control alone, in a window of `size` at the screen's top-left corner.
    bool StartControl(QProcess& window, std::uint16_t port, const QSize& size) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        desktop_.AddTo(environment);
        environment.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
        window.setProcessEnvironment(environment);
        window.setStandardErrorFile(QProcess::nullDevice());
        window.start(QStringLiteral(KRV_CONTROL_WINDOW),
                     {QString::number(port), QString::number(size.width()),
                      QString::number(size.height()), path("password"), path("krvrdpplugin.so"),
                      path("control.knownhosts")});
        return waitForLine(window, "ready");
    }

    // Where the server's picture shows in the control's window, from one connect.
    std::optional<Mark> FindControlMark(QProcess& window, const Mark& mark) {
        window.write("connect\n");
        window.waitForBytesWritten(kTimeoutMs);
        const std::optional<QPoint> at = DesktopUser::WaitForPicture(mark.image, kTimeoutMs);
        if (!at || !waitForLine(window, "ended"))
            return std::nullopt;
        return Mark{mark.image, *at};
    }

    // One Connect of the control until the picture shows at `mark`, then the session's end;
    // negative when the picture never came.
    double ControlRound(QProcess& window, const Mark& mark) {
        window.write("connect\n");
        // QProcess writes from its event loop, which the watch below does not run.
        window.waitForBytesWritten(kTimeoutMs);
        QElapsedTimer clock;
        clock.start();
        while (!mark.Showing()) {
            if (clock.elapsed() > kTimeoutMs)
                return -1;
            QThread::usleep(500);
        }
        const double ms = clock.nsecsElapsed() / 1e6;
        return waitForLine(window, "ended") ? ms : -1;
    }

    // krvdiag connect from its start to its first line: "connected" from a server (it ends
    // with the session), "disconnected" at once from a closed port (its own start-up).
    double DiagRound(std::uint16_t port) {
        QProcess diag;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        diag.setProcessEnvironment(environment);
        QElapsedTimer clock;
        clock.start();
        diag.start(QStringLiteral(KRV_STAGE_DIR "/krvdiag"),
                   {"connect", "--host", "127.0.0.1", "--port", QString::number(port), "--user",
                    "T01", "--password-file", path("password"), "--plugin", path("krvrdpplugin.so"),
                    "--known-hosts", path("krvdiag.knownhosts")});
        double ms = -1;
        QByteArray output;
        while (ms < 0 && clock.elapsed() < kTimeoutMs && diag.state() != QProcess::NotRunning) {
            diag.waitForReadyRead(1);
            output += diag.readAllStandardOutput();
            if (output.contains("connected"))
                ms = clock.nsecsElapsed() / 1e6;
        }
        if (!diag.waitForFinished(kTimeoutMs))
            diag.kill();
        diag.waitForFinished(5000);
        return ms;
    }

    // What the process `pid` spent while the server sent its frames to its session number
    // `session` (from 1): CPU milliseconds per frame, and its resident memory as the last
    // frame has come; -1 when they did not come.
    struct FrameRun {
        double cpuMs = -1;
        double residentMb = -1;
    };
    static FrameRun Frames(TestServer& server, int session, qint64 pid) {
        if (!WaitUntil(
                [&] { return server.Lines(QStringLiteral("frames-start")).size() >= session; },
                kTimeoutMs))
            return {};
        const double before = cpuMs(pid);
        QStringList done;
        if (!WaitUntil(
                [&] {
                    done = server.Lines(QStringLiteral("frames "));
                    return done.size() >= session;
                },
                kTimeoutMs + kFramesSeconds * 1000))
            return {};
        const double after = cpuMs(pid);
        const long residentKb = krvbench::ResidentKb(pid);
        const int frames = done.at(session - 1).section(u' ', 1).toInt();
        if (frames <= 0 || before < 0 || after < 0 || residentKb < 0)
            return {};
        return {(after - before) / frames, residentKb / 1024.0};
    }

    DesktopUser& User() { return user_; }
    QString path(const QString& name) const { return workstation_.path(name); }

private:
    static bool waitForLine(QProcess& process, const QByteArray& line) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < kTimeoutMs && process.state() != QProcess::NotRunning) {
            if (process.canReadLine() || process.waitForReadyRead(100))
                while (process.canReadLine())
                    if (process.readLine().trimmed() == line)
                        return true;
        }
        return false;
    }

    krvtest::PrivateDesktop& desktop_;
    DesktopUser user_;
    krvtest::ClientFixture workstation_;
};

krvtool::Usage usage() {
    return krvtool::Usage{
        .program = QStringLiteral("bench_connect"),
        .description = QStringLiteral(
            "Connecting as a user meets it, and what a remote frame costs the client, on a "
            "private X server against krvtestserver on loopback. Connect: from the click on the "
            "main window's connect button (sent through XTest) to the server's first picture "
            "showing in the session tab, beside the control's own connect to the same picture "
            "(the control alone in a bare window of the tab's size, from its Connect to the "
            "picture on the screen) and krvdiag connect to the same server (its run to "
            "\"connected\" less its start-up), rounds in turns. Frames: the client's CPU time "
            "per remote frame while the server sends full-screen pictures for 10 s, beside stock "
            "xfreerdp at the same desktop size (the stock client of the build's FreeRDP, installed "
            "with apt-get as root when missing), and the resident memory of each connected "
            "session beside Remmina's at that size (installed likewise). Sessions side by side: "
            "what each further session adds to the resident memory of one process, four at "
            "1276x998. Prints each round and "
            "the medians, a key=value line per figure."),
        .operands = {{"ROUNDS", "connect rounds of each, 1 to 1000; default 10", true}},
        .exitStatuses = {{0, "the figures were printed"},
                         {1, "the benchmark could not run, or a round or the frames did not come "
                             "through"}}};
}

int run(const krvtool::Arguments& arguments, char** argv) {
    const int rounds = static_cast<int>(arguments.OperandInteger(0, 1, 1000, 10));
    // A bare X server: its figures stay those of the client alone, without a window manager.
    krvtest::PrivateDesktop desktop;
    if (!desktop.Start(QSize(1280, 800), false))
        return fail("no private desktop (Xvfb and its buses) could be started");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    Bench bench(desktop);
    if (!bench.Prepare())
        return fail("the workstation could not be prepared");

    // ---- Connect: the client and krvdiag in turns, against one server --------------------
    TestServer connectServer;
    if (!bench.StartServer(
            connectServer, QStringLiteral("Connect"),
            {"--end", "logoff", "--after", "800", "--sessions", QString::number(3 * rounds + 2)}))
        return fail("krvtestserver did not start");
    const std::optional<Places> places = bench.FindPlaces(connectServer, QStringLiteral("Connect"));
    if (!places)
        return fail("the connect button or the server's picture was not found");
    const QStringList connectDesktops = connectServer.Lines(QStringLiteral("desktop "));
    if (connectDesktops.isEmpty())
        return fail("the server did not say the client's desktop size");
    const QStringList tabSize = connectDesktops.first().section(u' ', 1).split(u'x');
    QProcess controlWindow;
    if (tabSize.size() != 2 || !bench.StartControl(controlWindow, connectServer.Port(),
                                                   QSize(tabSize[0].toInt(), tabSize[1].toInt())))
        return fail("the control's window did not start");
    const std::optional<Mark> controlMark = bench.FindControlMark(controlWindow, places->mark);
    if (!controlMark)
        return fail("the server's picture was not found in the control's window");
    std::vector<double> clientMs;
    std::vector<double> controlMs;
    std::vector<double> windowMs;
    std::vector<double> diagMs;
    std::vector<double> diagStartMs;
    const std::uint16_t closedPort = [] {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        return probe.serverPort();
    }();
    {
        InstalledClient client;
        if (!bench.StartClient(client, connectServer.Port(), false))
            return fail("the client did not start");
        for (int round = 1; round <= rounds; ++round) {
            const Bench::Round connect = bench.ClientRound(*places);
            const double control = bench.ControlRound(controlWindow, *controlMark);
            const double diag = bench.DiagRound(connectServer.Port());
            const double diagStart = bench.DiagRound(closedPort);
            if (connect.pictureMs < 0 || control < 0 || diag < 0 || diagStart < 0)
                return fail("a connect round did not come through");
            clientMs.push_back(connect.pictureMs);
            controlMs.push_back(control);
            windowMs.push_back(connect.windowMs);
            diagMs.push_back(diag);
            diagStartMs.push_back(diagStart);
            std::printf("round %2d: client %6.1f ms (its window after %5.1f ms), the control "
                        "alone %6.1f ms, krvdiag connect %6.1f ms, of which its start %5.1f ms\n",
                        round, connect.pictureMs, connect.windowMs, control, diag, diagStart);
        }
        client.Process().terminate();
        client.Process().waitForFinished(10000);
    }
    controlWindow.closeWriteChannel();
    if (!controlWindow.waitForFinished(10000))
        controlWindow.kill();
    const double client = krvbench::Median(clientMs);
    const double control = krvbench::Median(controlMs);
    const double window = krvbench::Median(windowMs);
    const double diag = krvbench::Median(diagMs);
    const double diagStart = krvbench::Median(diagStartMs);
    // The control's own connect to the same picture on the same screen.
    const double connectRatio = client / control;
    // krvdiag's own connect: its run to "connected" less its start-up; no picture in it.
    const double diagConnect = diag - diagStart;
    std::printf("connect to the first picture in the tab: median %.1f ms of %d (the session "
                "window after %.1f ms); the control alone to the same picture %.1f ms, ratio "
                "%.2f (target <= 1.2); krvdiag connect %.1f ms, of which its start %.1f ms "
                "(ratio to its connect without a picture %.2f)\n",
                client, rounds, window, control, connectRatio, diag, diagStart,
                client / diagConnect);

    // ---- Frames: the client, then xfreerdp, against one server -----------------------------
    TestServer framesServer;
    if (!bench.StartServer(framesServer, QStringLiteral("Frames"),
                           {"--frames", QString::number(kFramesSeconds), "--fps",
                            QString::number(kFramesPerSecond), "--end", "logoff", "--after", "500",
                            "--sessions", "3"}))
        return fail("krvtestserver did not start");
    Bench::FrameRun clientFrame;
    QString size;
    {
        InstalledClient frameClient;
        if (!bench.StartClient(frameClient, framesServer.Port(), false) ||
            !bench.User().Click(places->connectButton))
            return fail("the client did not start or connect");
        clientFrame = Bench::Frames(framesServer, 1, frameClient.Process().processId());
        const QStringList desktops = framesServer.Lines(QStringLiteral("desktop "));
        if (clientFrame.cpuMs < 0 || desktops.isEmpty())
            return fail("the client's frames did not come through");
        size = desktops.first().section(u' ', 1);
        WaitUntil([&] { return !places->mark.Showing(); }, kTimeoutMs);
        frameClient.Process().terminate();
        frameClient.Process().waitForFinished(10000);
    }
    const QString xfreerdp = krvbench::StockRdpClient("bench_connect");
    if (xfreerdp.isEmpty())
        return fail("the stock FreeRDP client is not available (its apt-get install failed)");
    QProcess stock;
    // Its log of the server's logoff is of no interest here.
    stock.setStandardOutputFile(QProcess::nullDevice());
    stock.setStandardErrorFile(QProcess::nullDevice());
    stock.start(xfreerdp, {QStringLiteral("/v:127.0.0.1:%1").arg(framesServer.Port()), "/u:T01",
                           "/p:secret", "/cert:ignore", "/sec:tls", "/bpp:32",
                           QStringLiteral("/size:") + size, "/log-level:WARN"});
    const Bench::FrameRun stockFrame = Bench::Frames(framesServer, 2, stock.processId());
    if (!stock.waitForFinished(kTimeoutMs))
        stock.kill();
    stock.waitForFinished(5000);
    if (stockFrame.cpuMs < 0)
        return fail("xfreerdp's frames did not come through");
    std::printf("CPU per remote frame (%s, %d per second for %d s): client %.2f ms, xfreerdp "
                "%.2f ms; ratio %.2f (target <= 1)\n",
                size.toLatin1().constData(), kFramesPerSecond, kFramesSeconds, clientFrame.cpuMs,
                stockFrame.cpuMs, clientFrame.cpuMs / stockFrame.cpuMs);

    // ---- Remmina, at the same desktop size against the same server -------------------------
    const QString remmina = krvbench::Remmina("bench_connect");
    if (remmina.isEmpty())
        return fail("Remmina is not available (its apt-get install failed)");
    const QString profile = bench.path(QStringLiteral("bench.remmina"));
    if (!krvbench::WriteRemminaProfile(
            profile, QStringLiteral("127.0.0.1:%1").arg(framesServer.Port()), size))
        return fail("the Remmina profile could not be written");
    QProcess peer;
    QProcessEnvironment peerEnvironment = QProcessEnvironment::systemEnvironment();
    desktop.AddTo(peerEnvironment);
    krvbench::PrepareRemminaHome(bench.path(QStringLiteral("remmina-home")), peerEnvironment);
    peer.setProcessEnvironment(peerEnvironment);
    peer.setStandardOutputFile(QProcess::nullDevice());
    peer.setStandardErrorFile(QProcess::nullDevice());
    peer.start(remmina, {QStringLiteral("-c"), profile});
    const Bench::FrameRun peerFrame = Bench::Frames(framesServer, 3, peer.processId());
    peer.terminate();
    if (!peer.waitForFinished(10000))
        peer.kill();
    peer.waitForFinished(5000);
    if (peerFrame.cpuMs < 0)
        return fail("Remmina's frames did not come through");
    std::printf("a connected session's resident memory (%s): client %.1f MB, Remmina %.1f MB "
                "(ratio %.2f, target <= 1), xfreerdp %.1f MB; Remmina's CPU per frame %.2f ms\n",
                size.toLatin1().constData(), clientFrame.residentMb, peerFrame.residentMb,
                clientFrame.residentMb / peerFrame.residentMb, stockFrame.residentMb,
                peerFrame.cpuMs);

    // ---- Sessions side by side: what each further one costs ------------------------------
    const std::vector<double> sideBySide =
        bench.SessionsSideBySide(kSideBySide, kSideBySideDesktop);
    if (sideBySide.size() != static_cast<size_t>(kSideBySide))
        return fail("a session side by side did not come up");
    const double extraSessionMb = (sideBySide.back() - sideBySide.front()) / (kSideBySide - 1);
    std::printf("sessions side by side in one process (%dx%d):", kSideBySideDesktop.width(),
                kSideBySideDesktop.height());
    for (const double mb : sideBySide)
        std::printf(" %.1f MB", mb);
    std::printf("; each further session %.1f MB (target <= 8)\n", extraSessionMb);

    krvbench::PrintFreeRdpEngine();
    std::printf("client_connect_ms=%.1f\n", client);
    std::printf("client_window_ms=%.1f\n", window);
    std::printf("control_picture_ms=%.1f\n", control);
    std::printf("krvdiag_connect_ms=%.1f\n", diag);
    std::printf("krvdiag_start_ms=%.1f\n", diagStart);
    std::printf("connect_ratio=%.2f\n", connectRatio);
    std::printf("connect_ratio_to_run=%.2f\n", client / diag);
    std::printf("connect_ratio_to_diag_connected=%.2f\n", client / diagConnect);
    std::printf("client_cpu_per_frame_ms=%.2f\n", clientFrame.cpuMs);
    std::printf("xfreerdp_cpu_per_frame_ms=%.2f\n", stockFrame.cpuMs);
    std::printf("remmina_cpu_per_frame_ms=%.2f\n", peerFrame.cpuMs);
    std::printf("cpu_per_frame_ratio=%.2f\n", clientFrame.cpuMs / stockFrame.cpuMs);
    std::printf("session_desktop=%s\n", size.toLatin1().constData());
    std::printf("client_session_rss_mb=%.1f\n", clientFrame.residentMb);
    std::printf("remmina_session_rss_mb=%.1f\n", peerFrame.residentMb);
    std::printf("xfreerdp_session_rss_mb=%.1f\n", stockFrame.residentMb);
    std::printf("session_rss_ratio=%.2f\n", clientFrame.residentMb / peerFrame.residentMb);
    std::printf("control_extra_session_mb=%.1f\n", extraSessionMb);
    std::printf("extra_session_desktop=%dx%d\n", kSideBySideDesktop.width(),
                kSideBySideDesktop.height());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return krvtool::Run(usage(), krvtool::CommandLineWords(argc, argv),
                        [&](const krvtool::Arguments& arguments) { return run(arguments, argv); });
}
