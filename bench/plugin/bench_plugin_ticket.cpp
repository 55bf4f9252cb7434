// One 1 kB ticket at a time, as a sales clerk prints them: the time from the last chunk of the
// message to the job accepted by the scheduler, through the built plug-in in a host, beside the
// floor measured in the same run: the same printed bytes to the same queue with libcups directly
// (cupsCreateJob ... cupsFinishDocument on the library's kept connection) and with `lp -o raw`.
// Samples of the three alternate; each waits for the job before it to be written out.
#include "bench/plugin/pluginbench.h"
#include "tests/support/rawdocuments.h"
#include "tools/krvsend/krvmessage.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <cups/cups.h>
#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves this declaration to the program. lpJob passes it on so that lp runs with this
// process's environment.
extern char** environ;

namespace {

// libcupsJob, lpJob and the settings in run spell this name out themselves; a new name must go
// into each of them, or the jobs land in a queue that is not being watched.
const QString kQueue = QStringLiteral("BenchTicket");

// Returns once the scheduler has answered for the finished document, not once the job is written
// out; the caller waits for that after stopping its clock.
bool libcupsJob(const QByteArray& printed) {
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, "BenchTicket", "floor", 0, nullptr);
    if (job <= 0 || cupsStartDocument(CUPS_HTTP_DEFAULT, "BenchTicket", job, "floor",
                                      CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE)
        return false;
    // The whole ticket goes in one write, as it is only about 1 kB.
    cupsWriteRequestData(CUPS_HTTP_DEFAULT, printed.constData(), printed.size());
    return cupsFinishDocument(CUPS_HTTP_DEFAULT, "BenchTicket") == IPP_STATUS_OK;
}

bool lpJob(const QByteArray& file) {
    // With -s, lp does not print its request id, which would otherwise mix with the figures. The
    // array must end in a null pointer.
    const char* argv[] = {"lp", "-s", "-d", "BenchTicket", "-o", "raw", file.constData(), nullptr};
    pid_t child = 0;
    // posix_spawnp searches PATH and returns an error number directly, so anything but 0 means
    // that no child was started.
    if (posix_spawnp(&child, "lp", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return false;
    int status = 0;
    // Waiting for the exit puts lp's whole life, start-up included, into the sample; death by a
    // signal counts as failure, like a non-zero status.
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Keeps fractions of a millisecond: 1,250,000 ns gives 1.25.
double milliseconds(const QElapsedTimer& timer) {
    return timer.nsecsElapsed() / 1e6;
}

krvtool::Usage usage() {
    return krvtool::Usage{
        .program = QStringLiteral("bench_plugin_ticket"),
        .description = QStringLiteral(
            "One 1 kB ticket at a time through the built plug-in in a host without Qt to a "
            "capture queue of a private CUPS scheduler (as root): the time from the message's "
            "last chunk to the job accepted, beside the same printed bytes sent with libcups "
            "directly (cupsCreateJob ... cupsFinishDocument) and with lp -o raw, in the same run. "
            "Prints the medians and their ratios, the last line as key=value."),
        .options = {krvbench::PluginOption()},
        .operands = {{"COUNT", "samples of each, 1 to 10000; default 200", true}},
        .exitStatuses = {{0, "the figures were printed"},
                         {1, "the benchmark could not run or a job went wrong"}}};
}

int run(const krvtool::Arguments& arguments) {
    const int count = static_cast<int>(arguments.OperandInteger(0, 1, 10000, 200));
    krvbench::PluginBench bench;
    if (!bench.Start(arguments, {kQueue}, "[general]\nticketprinter=BenchTicket\n"))
        return 1;
    CupsFixture& cups = bench.Cups();
    // Holds the file that lp reads, so it has to outlive the sampling loop; the folder is removed
    // when run returns.
    QTemporaryDir folder;

    // A ticket of about 1 kB and what the printer receives for it.
    rawdocs::DocumentGenerator generator;
    rawdocs::RawText ticket;
    // Tickets are added until the text reaches 1000, and text and printed grow together, so
    // printed is what the printer should get for exactly this text.
    while (ticket.text.size() < 1000)
        generator.Ticket(ticket);
    const QByteArray printed = ticket.printed + '\f';
    const QByteArray message =
        krvmessage::Envelope(krvmessage::Content(1, 1, 0, 1, ticket.text), QStringLiteral("Bilet"));
    const QString printedFile = folder.filePath(QStringLiteral("ticket.prn"));
    krvbench::WriteFile(printedFile, printed);
    std::printf("ticket %lld bytes, printed %lld bytes, message %lld bytes (one chunk), %d "
                "samples each\n",
                static_cast<long long>(ticket.text.size()), static_cast<long long>(printed.size()),
                static_cast<long long>(message.size()), count);

    std::vector<double> road, floor, lp;
    // Passed below both as the chunk's length and as the message's total length; together with the
    // first and last flags this makes the message a single chunk.
    const auto total = static_cast<UINT32>(message.size());
    // Runs after the clock has stopped, so the wait for the output is not in any sample. It also
    // keeps samples apart: the next starts only when this job has been captured and matches byte
    // for byte.
    const auto expect = [&](const char* what) {
        const auto job = cups.WaitForJob(kQueue, 30000);
        if (job == printed)
            return true;
        std::fprintf(stderr, "bench: the %s job %s\n", what, job ? "differs" : "did not arrive");
        return false;
    };
    QElapsedTimer timer;
    for (int i = 0; i < count; ++i) {
        timer.start();
        // Chunk's result is not examined here; whether the plug-in really printed is settled by
        // expect below.
        bench.Host().Chunk(message.constData(), total, total,
                           CHANNEL_FLAG_FIRST | CHANNEL_FLAG_LAST);
        road.push_back(milliseconds(timer));
        if (!expect("plug-in's"))
            return 1;

        timer.start();
        const bool floorDone = libcupsJob(printed);
        floor.push_back(milliseconds(timer));
        // When the job was refused, the short circuit skips the wait of up to 30 seconds for
        // output that cannot come.
        if (!floorDone || !expect("libcups"))
            return 1;

        timer.start();
        // lp takes the path as bytes, so the name is converted to the encoding the file system
        // uses.
        const bool lpDone = lpJob(QFile::encodeName(printedFile));
        lp.push_back(milliseconds(timer));
        if (!lpDone || !expect("lp"))
            return 1;
    }
    const double roadMs = krvbench::Median(road);
    const double floorMs = krvbench::Median(floor);
    const double lpMs = krvbench::Median(lp);
    // The ratio divides medians, not single samples: 6 ms against 5 ms prints 1.20. The goal is
    // only shown; a slower plug-in still ends with 0.
    std::printf("median of %d: plug-in %.2f ms, libcups %.2f ms, lp -o raw %.2f ms; ratio to "
                "libcups %.2f (goal <= 1.20)\n",
                count, roadMs, floorMs, lpMs, roadMs / floorMs);
    std::printf("ticket_1kb_ms=%.2f libcups_floor_ms=%.2f lp_raw_ms=%.2f ratio_libcups=%.2f "
                "ratio_lp=%.2f\n",
                roadMs, floorMs, lpMs, roadMs / floorMs, roadMs / lpMs);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return krvtool::Run(usage(), krvtool::CommandLineWords(argc, argv), run);
}
