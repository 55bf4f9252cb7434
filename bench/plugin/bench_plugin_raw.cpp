// The road of a 100 MB ticket message: delivered to the built plug-in in 1600-byte chunks by a
// host thread, printed raw to a capturing queue of a private CUPS scheduler. Beside it, in the
// same run, the floor of that road: zlib inflating the same data alone plus a plain libcups
// job writing the inflated bytes to the same queue. The peak memory of each is taken when the
// job was accepted, before the bench reads the job back.
//
//   bench_plugin_raw [MEGABYTES] [ROUNDS]      (as root: the scheduler runs its filters as lp)
#include "bench/plugin/pluginbench.h"
#include "tests/support/rawdocuments.h"
#include "tools/krvsend/krvmessage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cups/cups.h>
#include <zlib.h>

namespace {

// ---- The floor: inflate alone, then a plain libcups job --------------------------------------

bool floorRun(const QByteArray& message, qsizetype contentSize, const char* queue) {
    // The deflate data of an envelope without a name starts at offset 10.
    QByteArray content(contentSize, Qt::Uninitialized);
    // Zero-initialising the stream leaves its allocator fields null, which makes zlib use its own
    // default allocators.
    z_stream z{};
    // Negative window bits select raw deflate: zlib expects no header or checksum around the data,
    // which is why the input below is cut to the deflate bytes alone.
    inflateInit2(&z, -15);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(message.constData() + 10));
    // The 18 bytes left out are the 10 before the deflate data and 8 after it. The cast to zlib's
    // 32-bit count holds because the operand limits the text to 400 MB.
    z.avail_in = static_cast<uInt>(message.size() - 18);
    z.next_out = reinterpret_cast<Bytef*>(content.data());
    z.avail_out = static_cast<uInt>(content.size());
    // Z_FINISH inflates everything in one call, so the output buffer must hold the whole content.
    // If contentSize were too small, or the data cut short, the result would not be Z_STREAM_END
    // and the run would fail.
    const int rc = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    if (rc != Z_STREAM_END)
        return false;
    // A connection of its own for each floor run, blocking, with 30000 ms to connect; the cost of
    // connecting is therefore part of the floor's time.
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                30000, nullptr);
    const int job = cupsCreateJob(http, queue, "floor", 0, nullptr);
    // cupsCreateJob gives 0 on failure. The raw format asks the scheduler to pass the bytes on
    // unconverted, and the 1 marks this as the job's last document.
    if (job <= 0 ||
        cupsStartDocument(http, queue, job, "floor", CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE)
        return false;
    // The payload after the four-byte content header.
    for (qsizetype offset = 4; offset < content.size(); offset += 65536)
        cupsWriteRequestData(http, content.constData() + offset,
                             std::min<qsizetype>(65536, content.size() - offset));
    // The scheduler's verdict on the document comes only here, so this status decides whether the
    // job counts as accepted.
    const bool ok = cupsFinishDocument(http, queue) == IPP_STATUS_OK;
    httpClose(http);
    return ok;
}

krvtool::Usage usage() {
    return krvtool::Usage{
        .program = QStringLiteral("bench_plugin_raw"),
        .description = QStringLiteral(
            "The road of a large ticket message through the built plug-in to a capture queue of a "
            "private CUPS scheduler (as root), against its floor in the same run: zlib inflating "
            "the same data alone plus a plain libcups job. Prints each round, the medians, their "
            "ratio and the peak memory of both, the last line as key=value."),
        .options = {krvbench::PluginOption()},
        .operands = {{"MEGABYTES", "the ticket text's size, 1 to 400; default 100", true},
                     {"ROUNDS", "rounds of road and floor, 1 to 100; default 3", true}},
        .exitStatuses = {{0, "the figures were printed"},
                         {1, "the benchmark could not run or a job went wrong"}}};
}

// Builds one message, then in each round sends it first by the floor and then through the plug-in
// to the same queue. Both happen in this process, so their peaks are read the same way. The first
// failure or wrong job ends the run with 1; missing the printed goal does not change the exit
// status.
int run(const krvtool::Arguments& arguments) {
    QCoreApplication::setApplicationName(QStringLiteral("bench_plugin_raw"));
    const qsizetype megabytes = arguments.OperandInteger(0, 1, 400, 100);
    const int rounds = static_cast<int>(arguments.OperandInteger(1, 1, 100, 3));

    krvbench::PluginBench bench;
    if (!bench.Start(arguments, {QStringLiteral("BenchTicket")},
                     "[general]\nticketprinter=BenchTicket\n"))
        return 1;
    CupsFixture& cups = bench.Cups();

    QByteArray message;
    qsizetype contentSize = 0;
    QByteArray expected;
    {
        // The generator's text and the uncompressed content live only in this scope, so they are
        // released before the first resident set is read; message and expected stay for the whole
        // run.
        rawdocs::DocumentGenerator generator;
        rawdocs::RawText text;
        text.text.reserve(megabytes * 1000 * 1000 + 1000);
        // Whole tickets are added until the size is reached, so 100 gives at least 100,000,000 and
        // overshoots by less than one ticket. The reserve above leaves 1000 to spare for that.
        while (text.text.size() < megabytes * 1000 * 1000)
            generator.Ticket(text);
        const QByteArray content = krvmessage::Content(1, 1, 0, 1, text.text);
        // This size includes the four-byte header, because floorRun inflates the whole content and
        // skips the header only when it writes.
        contentSize = content.size();
        message = krvmessage::Envelope(content);
        // The printer gets one form feed after the entire text, not one for each ticket.
        expected = text.printed + '\f';
    }
    std::printf("message %.1f MB (content %.1f MB), %d rounds, chunks of 1600 bytes\n",
                message.size() / 1e6, contentSize / 1e6, rounds);

    std::vector<double> roadTimes, floorTimes;
    // Peaks keep the worst round, while the times are reduced to medians at the end.
    long roadPeakKb = 0, floorPeakKb = 0;
    // The same name is spelled out in the settings and in the call to floorRun; all must change
    // together.
    const QString queue = QStringLiteral("BenchTicket");
    for (int round = 0; round < rounds; ++round) {
        // The floor.
        const long floorBase = krvbench::ResidentKb();
        // The base is read before floorRun allocates its inflate buffer, so that buffer counts
        // towards the floor's peak.
        krvbench::ResetPeakResident();
        QElapsedTimer timer;
        timer.start();
        if (!floorRun(message, contentSize, "BenchTicket")) {
            std::fprintf(stderr, "bench: the floor's job failed\n");
            return 1;
        }
        floorPeakKb = std::max(floorPeakKb, krvbench::PeakResidentKb() - floorBase);
        // Reading the job back falls inside the timed span, here and on the road below, so both
        // times carry the same extra work.
        const auto floorJob = cups.WaitForJob(queue, 120000);
        floorTimes.push_back(timer.nsecsElapsed() / 1e9);
        if (!floorJob) {
            std::fprintf(stderr, "bench: the floor's job did not arrive\n");
            return 1;
        }
        // Captured jobs are about as large as the text; removing each one keeps them from piling
        // up on disk over the rounds.
        QFile::remove(cups.JobFiles(queue).last());

        // The road.
        const long roadBase = krvbench::ResidentKb();
        krvbench::ResetPeakResident();
        timer.start();
        // Send reports nothing, so a failure in the plug-in shows only when the captured job is
        // compared.
        bench.Send(message);
        roadPeakKb = std::max(roadPeakKb, krvbench::PeakResidentKb() - roadBase);
        const auto roadJob = cups.WaitForJob(queue, 120000);
        roadTimes.push_back(timer.nsecsElapsed() / 1e9);
        // A job that never arrived also differs from expected; the message then gives its size as
        // -1.
        if (roadJob != expected) {
            std::fprintf(stderr,
                         "bench: the road's job is not what the printer should get: %lld "
                         "bytes of %lld\n",
                         roadJob ? static_cast<long long>(roadJob->size()) : -1LL,
                         static_cast<long long>(expected.size()));
            return 1;
        }
        QFile::remove(cups.JobFiles(queue).last());
        std::printf("round %d: road %.3f s, floor %.3f s\n", round + 1, roadTimes.back(),
                    floorTimes.back());
        // Shows each round as it ends even when standard output is a pipe and therefore buffered.
        std::fflush(stdout);
    }
    const double road = krvbench::Median(roadTimes);
    const double floor = krvbench::Median(floorTimes);
    // Printed for comparison only, not enforced. A 20 MB message with 100 MB of content gives 1.5
    // x 120 = 180 MB.
    const double budgetMb = 1.5 * (message.size() + contentSize) / 1e6;
    std::printf("median: road %.3f s, floor %.3f s, ratio %.2f (goal <= 1.20)\n", road, floor,
                road / floor);
    std::printf("peak memory above the resident set before the first chunk: road %.1f MB, floor "
                "%.1f MB; 1.5 x (message + content) = %.1f MB\n",
                roadPeakKb * 1024 / 1e6, floorPeakKb * 1024 / 1e6, budgetMb);
    std::printf("raw_%lldmb_road_s=%.3f raw_floor_s=%.3f ratio=%.2f road_peak_mb=%.1f "
                "floor_peak_mb=%.1f\n",
                static_cast<long long>(megabytes), road, floor, road / floor,
                roadPeakKb * 1024 / 1e6, floorPeakKb * 1024 / 1e6);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return krvtool::Run(usage(), krvtool::CommandLineWords(argc, argv), run);
}
