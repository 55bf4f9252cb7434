// The plug-in's host process while tickets arrive and its settings file is far larger than a
// settings file is (100 MB: the printers at the top, then comment lines): the peak resident set
// over the tickets, and what became of them. A file over 16 MB is no settings file; reading it
// whole for every document held it in memory each time.
//
//   bench_plugin_settings [--plugin FILE] [--megabytes M] [--documents N]
#include "bench/plugin/pluginbench.h"
#include "tools/krvsend/krvmessage.h"

#include <QElapsedTimer>
#include <QThread>
#include <cstdio>

namespace {

double mb(long kb) {
    return kb * 1024 / 1e6;
}

krvtool::Usage usage() {
    return krvtool::Usage{
        .program = QStringLiteral("bench_plugin_settings"),
        .description = QStringLiteral(
            "Sends tickets to the plug-in in a host without Qt while its settings file holds "
            "--megabytes of comment lines below the printers, and prints the host's peak "
            "resident memory over them and how many printed; then key=value lines."),
        .options = {krvbench::PluginOption(),
                    {"--megabytes", "M", "the settings file's size; default 100"},
                    {"--documents", "N", "the tickets sent; default 20"}}};
}

int run(const krvtool::Arguments& arguments) {
    const qint64 megabytes = arguments.Integer(QStringLiteral("--megabytes"), 1, 4096, 100);
    const int documents =
        static_cast<int>(arguments.Integer(QStringLiteral("--documents"), 1, 10000, 20));
    QByteArray settings = "[general]\nticketprinter=Ticket\n";
    const QByteArray comment = "; " + QByteArray(76, 'c') + '\n';
    settings.reserve(megabytes * 1024 * 1024 + comment.size());
    while (settings.size() < megabytes * 1024 * 1024)
        settings += comment;
    krvbench::PluginBench bench;
    const bool started = bench.Start(arguments, {QStringLiteral("Ticket")}, settings);
    settings = QByteArray();
    if (!started)
        return 1;
    const long idle = krvbench::ResidentKb();
    krvbench::ResetPeakResident();
    const QByteArray ticket =
        krvmessage::Envelope(krvmessage::Content(1, 1, 0, 1, "BILET\r\n"), "Bilet");
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < documents; ++i)
        bench.Send(ticket);
    const qint64 ms = clock.elapsed();
    const long peak = krvbench::PeakResidentKb();
    // The jobs land shortly after the last document's call returns.
    QElapsedTimer waited;
    waited.start();
    while (bench.Cups().JobCount(QStringLiteral("Ticket")) < documents && waited.elapsed() < 3000)
        QThread::msleep(20);
    const int printed = bench.Cups().JobCount(QStringLiteral("Ticket"));
    std::printf("settings file: %lld MB; %d tickets in %lld ms, %d printed\n",
                static_cast<long long>(megabytes), documents, static_cast<long long>(ms), printed);
    std::printf("host: resident %.1f MB before the tickets, peak %.1f MB over them\n", mb(idle),
                mb(peak));
    std::printf("settings_mb=%lld documents=%d printed=%d ms=%lld idle_mb=%.1f peak_mb=%.1f\n",
                static_cast<long long>(megabytes), documents, printed, static_cast<long long>(ms),
                mb(idle), mb(peak));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return krvtool::Run(usage(), krvtool::CommandLineWords(argc, argv), run);
}
