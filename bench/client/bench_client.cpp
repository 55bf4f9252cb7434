// The client's start-up as a user meets it, beside Remmina's in the same run: from the process
// starting to its first window mapped, to its main window (with its news) mapped, and to the
// first-idle sequence done (configuration, news and language file fetched from an HTTPS server
// on loopback); Remmina from its start to its first window mapped. Medians of several starts,
// taken in turns, and the client's resident memory once it is idle. The windows are drawn by a
// private desktop (an X server with its session bus).
//
//   bench_client [STARTS]        (Remmina is installed with apt-get when missing: root)
#include "bench/support/benchsupport.h"
#include "bench/support/windowmaps.h"
#include "shared/ulib.h"
#include "tests/client/clientfixture.h"
#include "tests/e2e/desktopuser.h"
#include "tools/support/tooloptions.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <optional>

namespace {

constexpr int kStartTimeoutMs = 20000;
constexpr int kIdleSettleMs = 2000;

// Keeps this process's events flowing (the configuration server lives here) until `done` or
// the time-out; true when `done` came.
bool serveUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QEventLoop().processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

struct Start {
    double ms = -1;
    double firstWindowMs = -1;
    double mainWindowMs = -1;
    double idleMb = -1;
};

// One start of the client in `folder`: the times to its first window, to its main window and to
// its first idle, then its memory after it has settled; ended as a desktop logout ends it.
Start startOnce(const krvtest::ClientFixture& fixture, const krvtest::PrivateDesktop& desktop,
                krvbench::WindowMaps& maps) {
    QProcess client;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KRV_CLIENT_BASE_URL"), fixture.server.baseUrl());
    environment.insert(QStringLiteral("KRV_CLIENT_CA_FILE"),
                       krvtest::TestCertificates::Get().caFile);
    desktop.AddTo(environment);
    // No screen reader: the windows do not join the accessibility bus.
    environment.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
    client.setProcessEnvironment(environment);
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QByteArray output;
    QObject::connect(&client, &QProcess::readyReadStandardOutput,
                     [&] { output += client.readAllStandardOutput(); });

    Start start;
    maps.Clear();
    const auto began = krvbench::WindowMaps::Clock::now();
    client.start(fixture.path(QStringLiteral("krvclient")), {});
    if (serveUntil(
            [&] {
                return output.contains("first idle done") || client.state() == QProcess::NotRunning;
            },
            kStartTimeoutMs) &&
        output.contains("first idle done"))
        start.ms =
            std::chrono::duration<double, std::milli>(krvbench::WindowMaps::Clock::now() - began)
                .count();
    // Under the desktop's window manager the main window may show after the first idle.
    const QString title = QString::fromLatin1(ApplicationTitle);
    const auto isMain = [&](const QString& shown) { return shown == title; };
    std::optional<double> mainWindow;
    if (start.ms >= 0)
        serveUntil(
            [&] {
                mainWindow = maps.MsToFirst(began, isMain);
                return mainWindow.has_value();
            },
            kStartTimeoutMs);
    start.firstWindowMs = maps.MsToFirst(began).value_or(-1);
    start.mainWindowMs = mainWindow.value_or(-1);
    serveUntil([] { return false; }, kIdleSettleMs);
    const long idleKb = krvbench::ResidentKb(client.processId());
    start.idleMb = idleKb < 0 ? -1 : idleKb / 1024.0;
    client.terminate();
    if (!client.waitForFinished(10000))
        client.kill();
    return start;
}

// One start of Remmina (as a user starts it, without arguments): the time to its first window.
double remminaOnce(const QString& remmina, const QProcessEnvironment& environment,
                   krvbench::WindowMaps& maps) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    maps.Clear();
    const auto began = krvbench::WindowMaps::Clock::now();
    process.start(remmina, {});
    std::optional<double> ms;
    serveUntil(
        [&] {
            ms = maps.MsToFirst(began);
            return ms || process.state() == QProcess::NotRunning;
        },
        kStartTimeoutMs);
    process.terminate();
    if (!process.waitForFinished(10000))
        process.kill();
    process.waitForFinished(5000);
    return ms.value_or(-1);
}

krvtool::Usage usage() {
    return krvtool::Usage{
        .program = QStringLiteral("bench_client"),
        .description = QStringLiteral(
            "The client's start-up as a user meets it, beside Remmina's, their windows on a "
            "private desktop (Xvfb with its session bus): from the process's start to its first "
            "window mapped, to its main window with its news mapped, and to the first-idle "
            "sequence done (configuration, news and language file fetched from an HTTPS server "
            "on loopback); Remmina's start to its first window (installed with apt-get as root "
            "when missing). Medians of several starts in turns, and the client's resident memory "
            "once it is idle. Prints each start and the medians, a key=value line per figure."),
        .operands = {{"STARTS", "starts of the client, 1 to 1000; default 10", true}},
        .exitStatuses = {{0, "the figures were printed"},
                         {1, "the benchmark could not run, or a start did not reach its first "
                             "idle or showed no window"}}};
}

int run(const krvtool::Arguments& arguments, char** argv) {
    const int starts = static_cast<int>(arguments.OperandInteger(0, 1, 1000, 10));
    krvtest::PrivateDesktop desktop;
    if (!desktop.Start(QSize(1920, 1080))) {
        std::fputs("bench_client: no private desktop (Xvfb and its buses) could be started\n",
                   stderr);
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    krvbench::WindowMaps maps(desktop.Display());
    const QString remmina = krvbench::Remmina("bench_client");
    if (!maps.ok() || remmina.isEmpty()) {
        std::fputs("bench_client: the X server cannot be watched, or Remmina is not available "
                   "(its apt-get install failed)\n",
                   stderr);
        return 1;
    }

    krvtest::ClientFixture fixture;
    if (!fixture.ready()) {
        std::fputs("bench_client: the configuration server could not start\n", stderr);
        return 1;
    }
    fixture.publish({{12, QStringLiteral("Anadolu Turizm")}, {13, QStringLiteral("Ege Seyahat")}},
                    QStringLiteral("{\\rtf1\\ansi{\\b Yeni sefer saatleri}\\par Ankara - "
                                   "\\'dcstanbul her saat.}"),
                    QStringLiteral("New timetable"));
    QFile language(QStringLiteral(KRV_SOURCE_DIR "/data/krvclient.lang.ini"));
    if (language.open(QIODevice::ReadOnly))
        fixture.publishLanguageFile(language.readAll());
    fixture.writeSettings(QByteArray(krvtest::kAllPrinters) + "[firms]\nF0=12|T01\nF1=13|T02\n");
    QFile::copy(QStringLiteral(KRV_LOOPBACK_CLIENT), fixture.path(QStringLiteral("krvclient")));
    QProcessEnvironment remminaEnvironment = QProcessEnvironment::systemEnvironment();
    desktop.AddTo(remminaEnvironment);
    krvbench::PrepareRemminaHome(fixture.path(QStringLiteral("remmina-home")), remminaEnvironment);

    std::vector<double> times;
    std::vector<double> firstWindows;
    std::vector<double> mainWindows;
    std::vector<double> remminaWindows;
    std::vector<double> memory;
    for (int i = 0; i < starts; ++i) {
        const Start start = startOnce(fixture, desktop, maps);
        const double remminaMs = remminaOnce(remmina, remminaEnvironment, maps);
        if (start.ms < 0) {
            std::fprintf(stderr, "bench_client: start %d did not reach its first idle\n", i + 1);
            return 1;
        }
        if (start.firstWindowMs < 0 || start.mainWindowMs < 0) {
            std::fprintf(stderr, "bench_client: start %d: no window was seen mapped\n", i + 1);
            return 1;
        }
        if (remminaMs < 0) {
            std::fprintf(stderr, "bench_client: Remmina's start %d showed no window\n", i + 1);
            return 1;
        }
        times.push_back(start.ms);
        firstWindows.push_back(start.firstWindowMs);
        mainWindows.push_back(start.mainWindowMs);
        remminaWindows.push_back(remminaMs);
        memory.push_back(start.idleMb);
        std::printf("start %2d: first window %6.1f ms, main window %6.1f ms, first idle %7.1f ms, "
                    "idle %6.1f MB; Remmina's first window %6.1f ms\n",
                    i + 1, start.firstWindowMs, start.mainWindowMs, start.ms, start.idleMb,
                    remminaMs);
    }
    const double startMs = krvbench::Median(times);
    const double firstWindowMs = krvbench::Median(firstWindows);
    const double mainWindowMs = krvbench::Median(mainWindows);
    const double remminaMs = krvbench::Median(remminaWindows);
    const double idleMb = krvbench::Median(memory);
    std::printf("medians of %d: first window %.1f ms beside Remmina's %.1f ms (ratio %.2f, target "
                "<= 1); main window with its news %.1f ms (ratio %.2f to Remmina's first window, "
                "target <= 1.2); first idle %.1f ms (target <= 1000 ms); idle resident memory "
                "%.1f MB (target <= 120 MB)\n",
                starts, firstWindowMs, remminaMs, firstWindowMs / remminaMs, mainWindowMs,
                mainWindowMs / remminaMs, startMs, idleMb);
    krvbench::PrintFreeRdpEngine();
    std::printf("client_first_window_ms=%.1f\n", firstWindowMs);
    std::printf("remmina_first_window_ms=%.1f\n", remminaMs);
    std::printf("first_window_ratio=%.2f\n", firstWindowMs / remminaMs);
    std::printf("client_news_ms=%.1f\n", mainWindowMs);
    std::printf("news_ratio=%.2f\n", mainWindowMs / remminaMs);
    std::printf("client_start_ms=%.1f client_idle_rss_mb=%.1f starts=%d\n", startMs, idleMb,
                starts);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return krvtool::Run(usage(), krvtool::CommandLineWords(argc, argv),
                        [&](const krvtool::Arguments& arguments) { return run(arguments, argv); });
}
