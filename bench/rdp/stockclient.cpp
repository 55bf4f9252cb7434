#include "bench/rdp/stockclient.h"

#include "bench/support/benchsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <ctime>

namespace krvbench {

namespace {

constexpr int kSessionTimeoutMs = 60000;

} // namespace

long long MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

bool StockClient::Prepare(const QString& workDir, const QString& addin, const QString& plugin,
                          QString& why) {
    program_ = StockRdpClient("bench_rdp");
    if (program_.isEmpty()) {
        why = QStringLiteral(
            "the stock FreeRDP client is not installed (its apt-get install failed)");
        return false;
    }
    workDir_ = workDir;
    addinDir_ = QDir(workDir).filePath(QStringLiteral("addin"));
    if (!QDir().mkpath(addinDir_) ||
        !QFile::link(addin, QDir(addinDir_).filePath(QStringLiteral("libKRVRdp-client.so"))) ||
        !QFile::link(plugin, QDir(addinDir_).filePath(QStringLiteral("krvrdpplugin.so")))) {
        why = QStringLiteral("the add-in's folder cannot be made in ") + workDir;
        return false;
    }
    if (!display_.Start()) {
        why = QStringLiteral("Xvfb does not start");
        return false;
    }
    return true;
}

bool StockClient::RunSession(int port, const QString& captureDir, long long& startNs) {
    QProcess client;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KRV_CAPTURE_DIR"), captureDir);
    environment.insert(QStringLiteral("KRV_BENCH_ADDIN_DIR"), addinDir_);
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KRV_ADDIN_REDIRECT));
    environment.insert(QStringLiteral("HOME"), workDir_); // its configuration folder
    client.setProcessEnvironment(environment);
    client.setProcessChannelMode(QProcess::MergedChannels);
    startNs = MonotonicNs();
    client.start(program_, {QStringLiteral("/v:127.0.0.1:%1").arg(port), "/u:BENCH", "/p:bench",
                            "/cert:ignore", "/vc:KRVRdp", "/log-level:ERROR"});
    if (!client.waitForStarted(10000))
        return false;
    const bool ended = krvtest::WaitUntil(
        [&] {
            client.readAll(); // its pipe never fills
            return client.state() == QProcess::NotRunning;
        },
        kSessionTimeoutMs);
    if (!ended) {
        client.kill();
        client.waitForFinished(5000);
    }
    return ended;
}

} // namespace krvbench
