// The client's memory while it downloads an update package: a package of the largest size the
// client takes (256 MB), served over HTTPS by krvconfigserver in a process of its own and signed
// with krvpublish, fetched by the data module as the update step fetches it. Prints the
// resident set before, its peak during the download and how much of that peak was the
// process's own (anonymous) memory rather than the package's file; then key=value lines.
// The package is signed in the digest form, checked by reading the file a piece at a time, or
// with --whole-file in the form of earlier builds, checked over a mapping of the whole file.
//
//   bench_package [--whole-file] [MEGABYTES]
#include "bench/support/benchsupport.h"
#include "client/uclientdm.h"
#include "shared/ulib.h"
#include "tests/fixtures/https/httpsserver.h"
#include "tools/support/tooloptions.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// The largest resident set and anonymous part of it seen while it runs, every 2 ms.
class Sampler {
public:
    Sampler()
        : thread_([this] {
              while (!done_) {
                  peakResident_ = std::max(peakResident_.load(), krvbench::ResidentKb());
                  peakAnonymous_ = std::max(peakAnonymous_.load(), krvbench::AnonymousResidentKb());
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          }) {}
    ~Sampler() { Stop(); }
    void Stop() {
        done_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    long PeakResident() const { return peakResident_; }
    long PeakAnonymous() const { return peakAnonymous_; }

private:
    std::atomic<bool> done_{false};
    std::atomic<long> peakResident_{0};
    std::atomic<long> peakAnonymous_{0};
    std::thread thread_;
};

bool run(const QString& program, const QStringList& arguments, QByteArray* out = nullptr) {
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(300000) || tool.exitCode() != 0) {
        std::fprintf(stderr, "bench: %s failed: %s\n", qPrintable(program),
                     tool.readAllStandardError().constData());
        return false;
    }
    if (out)
        *out = tool.readAllStandardOutput();
    return true;
}

double mb(long kb) {
    return kb * 1024 / 1e6;
}

int bench(const krvtool::Arguments& arguments) {
    const qint64 megabytes =
        arguments.Operands().isEmpty() ? 256 : arguments.Operands().at(0).toLongLong();
    const qint64 size = std::min<qint64>(megabytes * 1024 * 1024, PackageMaxBytes);
    const krvtest::TestCertificates& certs = krvtest::TestCertificates::Get();
    QTemporaryDir served;
    QTemporaryDir client;
    if (!certs.ok || !served.isValid() || !client.isValid()) {
        std::fprintf(stderr, "bench: no certificates or folders: %s\n", qPrintable(certs.error));
        return 1;
    }
    // The package: bytes that do not repeat, as an archive's do not.
    const QString package = served.filePath(QStringLiteral("pkg/update.zip"));
    QDir().mkpath(QFileInfo(package).path());
    {
        QFile file(package);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        QByteArray block = QCryptographicHash::hash("krv", QCryptographicHash::Sha512);
        for (qint64 written = 0; written < size; written += block.size()) {
            block = QCryptographicHash::hash(block, QCryptographicHash::Sha512).repeated(1024);
            file.write(block.left(std::min<qint64>(block.size(), size - written)));
        }
    }
    const QString publisher = QStringLiteral(KRV_STAGE_DIR "/krvpublish");
    const QString key = client.filePath(QStringLiteral("maker.pem"));
    const QString pub = client.filePath(QStringLiteral("maker.pub"));
    const bool wholeFile = arguments.Has(QStringLiteral("--whole-file"));
    const QStringList sign = wholeFile ? QStringList{"sign", "--whole-file", key, package}
                                       : QStringList{"sign", key, package};
    if (!run(publisher, {"keygen", key, pub}) || !run(publisher, sign))
        return 1;

    QProcess server;
    server.start(QStringLiteral(KRV_STAGE_DIR "/krvconfigserver"),
                 {"--cert", certs.serverCert, "--key", certs.serverKey, served.path()});
    QByteArray said;
    while (!said.contains("listening ") && server.waitForReadyRead(120000))
        said += server.readAllStandardOutput();
    const int at = said.indexOf("listening ");
    if (at < 0) {
        std::fprintf(stderr, "bench: krvconfigserver did not start\n");
        return 1;
    }
    const QString base = QStringLiteral("https://127.0.0.1:%1")
                             .arg(QString::fromLatin1(said.mid(at + 10)).trimmed());

    QFile publicKey(pub);
    publicKey.open(QIODevice::ReadOnly);
    TClientDMOptions options;
    options.baseUrl = base;
    options.programPath = client.filePath(QStringLiteral("krvclient"));
    options.caFile = certs.caFile;
    options.publicKey = QString::fromLatin1(publicKey.readAll().trimmed());
    // The start-up finds no configuration there; only the package matters here.
    QStringList boxes;
    SetMessageBoxHandler([&boxes](TMessageBoxKind, const QString& text) {
        boxes << text;
        return false;
    });
    TClientDM dm(options);
    boxes.clear();
    QCoreApplication::processEvents();
    const long idle = krvbench::ResidentKb();
    Sampler sampler;
    const QString stored = dm.downloadPackage(QStringLiteral("x"), base + "/pkg/update.zip", 0);
    sampler.Stop();
    server.kill();
    server.waitForFinished();
    const bool storedWhole = !stored.isEmpty() && QFileInfo(stored).size() == size;
    std::printf("package: %.1f MB, signed %s, %s\n", size / 1e6,
                wholeFile ? "whole (checked over a mapping of the file)"
                          : "by its digest (checked reading the file a piece at a time)",
                storedWhole ? "stored whole after its signature verified"
                            : qPrintable(QStringLiteral("NOT stored: ") + boxes.join(u' ')));
    std::printf("resident: idle %.1f MB, peak during the download %.1f MB (+%.1f MB)\n", mb(idle),
                mb(sampler.PeakResident()), mb(sampler.PeakResident() - idle));
    std::printf("anonymous memory at its peak: %.1f MB (the rest is mapped files: the program's "
                "libraries and, signed whole, the package's file while it is checked)\n",
                mb(sampler.PeakAnonymous()));
    std::printf("signature=%s package_mb=%.1f idle_mb=%.1f peak_mb=%.1f growth_mb=%.1f "
                "peak_anon_mb=%.1f stored=%d\n",
                wholeFile ? "whole-file" : "digest", size / 1e6, mb(idle),
                mb(sampler.PeakResident()), mb(sampler.PeakResident() - idle),
                mb(sampler.PeakAnonymous()), storedWhole ? 1 : 0);
    return storedWhole ? 0 : 1;
}

krvtool::Usage usage() {
    return krvtool::Usage{
        .program = QStringLiteral("bench_package"),
        .description = QStringLiteral(
            "Downloads a signed update package of MEGABYTES (default 256, the largest the client "
            "takes) from krvconfigserver on loopback with the client's data module and prints the "
            "resident memory before and at its peak during the download."),
        .options = {{"--whole-file", "",
                     "sign the package whole, in the form of earlier builds, instead of by its "
                     "digest"}},
        .operands = {{"MEGABYTES", "the package's size; default 256", true}}};
}

} // namespace

int main(int argc, char** argv) {
    const QStringList words = krvtool::CommandLineWords(argc, argv);
    QCoreApplication app(argc, argv);
    return krvtool::Run(usage(), words, bench);
}
