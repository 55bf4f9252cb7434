// The client's start-up as a user meets it: from the process starting to its main window shown
// with the first-idle sequence done (configuration, news and language file fetched from an HTTPS
// server on loopback), the median of several starts, and the resident memory once it is idle.
// The windows are drawn by a private X server.
//
//   bench_client [STARTS]
#include "benchsupport.h"
#include "clientfixture.h"
#include "tooloptions.h"
#include "xserver.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <cstdio>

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
    double idleMb = -1;
};

// One start of the client in `folder`: the time to its first idle, then its memory after it
// has settled; ended as a desktop logout ends it.
Start startOnce(const krvtest::ClientFixture& fixture, const QString& display) {
    QProcess client;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KRV_CLIENT_BASE_URL"), fixture.server.baseUrl());
    environment.insert(QStringLiteral("KRV_CLIENT_CA_FILE"),
                       krvtest::TestCertificates::Get().caFile);
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    client.setProcessEnvironment(environment);
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QByteArray output;
    QObject::connect(&client, &QProcess::readyReadStandardOutput,
                     [&] { output += client.readAllStandardOutput(); });

    Start start;
    QElapsedTimer clock;
    clock.start();
    client.start(fixture.path(QStringLiteral("krvclient")), {});
    if (serveUntil(
            [&] {
                return output.contains("first idle done") || client.state() == QProcess::NotRunning;
            },
            kStartTimeoutMs) &&
        output.contains("first idle done"))
        start.ms = clock.nsecsElapsed() / 1e6;
    serveUntil([] { return false; }, kIdleSettleMs);
    const long idleKb = krvbench::ResidentKb(client.processId());
    start.idleMb = idleKb < 0 ? -1 : idleKb / 1024.0;
    client.terminate();
    if (!client.waitForFinished(10000))
        client.kill();
    return start;
}

krvtool::Usage usage() {
    return krvtool::Usage{
        .program = QStringLiteral("bench_client"),
        .description = QStringLiteral(
            "The client's start-up as a user meets it, its windows on a private X server (Xvfb): "
            "from the process's start to its main window shown with the first-idle sequence "
            "done (configuration, news and language file fetched from an HTTPS server on "
            "loopback), the median of several starts, and the resident memory once it is idle. "
            "Prints each start and the medians, the last line as key=value."),
        .operands = {{"STARTS", "starts of the client, 1 to 1000; default 10", true}},
        .exitStatuses = {{0, "the figures were printed"},
                         {1, "the benchmark could not run, or a start did not reach its first "
                             "idle"}}};
}

int run(const krvtool::Arguments& arguments, char** argv) {
    const int starts = static_cast<int>(arguments.OperandInteger(0, 1, 1000, 10));
    krvtest::XServer display;
    if (!display.Start(QSize(1920, 1080))) {
        std::fputs("bench_client: no X server (Xvfb) could be started\n", stderr);
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);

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

    std::vector<double> times;
    std::vector<double> memory;
    for (int i = 0; i < starts; ++i) {
        const Start start = startOnce(fixture, display.Display());
        if (start.ms < 0) {
            std::fprintf(stderr, "bench_client: start %d did not reach its first idle\n", i + 1);
            return 1;
        }
        times.push_back(start.ms);
        memory.push_back(start.idleMb);
        std::printf("start %2d: %7.1f ms, idle %6.1f MB\n", i + 1, start.ms, start.idleMb);
    }
    const double startMs = krvbench::Median(times);
    const double idleMb = krvbench::Median(memory);
    std::printf("start to first idle: median %.1f ms of %d (target <= 1000 ms); idle resident "
                "memory %.1f MB (target <= 120 MB)\n",
                startMs, starts, idleMb);
    std::printf("client_start_ms=%.1f client_idle_rss_mb=%.1f starts=%d\n", startMs, idleMb,
                starts);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return krvtool::Run(usage(), krvtool::CommandLineWords(argc, argv),
                        [&](const krvtool::Arguments& arguments) { return run(arguments, argv); });
}
