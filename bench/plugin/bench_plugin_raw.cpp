// The road of a 100 MB ticket message: delivered to the built plug-in in 1600-byte chunks by a
// host thread, printed raw to a capturing queue of a private CUPS scheduler. Beside it, in the
// same run, the floor of that road: zlib inflating the same data alone plus a plain libcups
// job writing the inflated bytes to the same queue.
//
//   bench_plugin_raw [MEGABYTES] [ROUNDS]      (as root: the scheduler runs its filters as lp)
#include "benchsupport.h"
#include "cupsfixture.h"
#include "krvmessage.h"
#include "tooloptions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cups/cups.h>
#include <fstream>
#include <string>
#include <zlib.h>

namespace {

// A realistic mix of dot-matrix ticket text: headers, passenger lines with Turkish letters in
// the 8-bit code page, printer control lines, blank lines and page breaks.
QByteArray ticketText(qsizetype size) {
    static const char* const cities[] = {"\xddSTANBUL",
                                         "ANKARA",
                                         "\xddZM\xddR",
                                         "BURSA",
                                         "ANTALYA",
                                         "KONYA",
                                         "\xde"
                                         "ANLIURFA",
                                         "ESK\xdd\xde"
                                         "EH\xddR",
                                         "MU\xd0LA",
                                         "\xc7"
                                         "ANAKKALE"};
    static const char* const names[] = {"AY\xde"
                                        "E YILMAZ",
                                        "MEHMET \xd6ZT\xdcRK",
                                        "FATMA \xc7"
                                        "EL\xddK",
                                        "AL\xdd DEM\xddR",
                                        "ZEYNEP KAYA",
                                        "MUSTAFA \xde"
                                        "AH\xddN"};
    QByteArray text;
    text.reserve(size + 512);
    quint32 seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    int ticket = 0;
    while (text.size() < size) {
        ++ticket;
        text += "#\x1b@\r\n#\x1b\x45\x01\r\n";
        text +=
            "        KARAYOLU YOLCU B\xddLET\xdd       NO: " + QByteArray::number(100000 + ticket) +
            "\r\n";
        text += "#\x1b\x45\x00\r\n   \r\n";
        text += QByteArray("KALKI\xde : ") + cities[next() % 10] +
                "  VARI\xde : " + cities[next() % 10] + "\r\n";
        text += "TAR\xddH  : " + QByteArray::number(1 + next() % 28) + ".0" +
                QByteArray::number(1 + next() % 9) +
                ".2026  SAAT: " + QByteArray::number(10 + next() % 13) + ":" +
                QByteArray::number(10 + next() % 50) + "\r\n";
        text += QByteArray("YOLCU  : ") + names[next() % 6] +
                "   KOLTUK: " + QByteArray::number(1 + next() % 46) + "\r\n";
        text += "FIYAT  : " + QByteArray::number(200 + next() % 900) + ",00 TL  KDV DAH\xddL\r\n";
        text += "\r\n  \r\n";
        if (ticket % 4 == 0)
            text += "#\x0c\r\n";
    }
    text.truncate(size);
    return text;
}

long statusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::string(field).size()));
    return -1;
}

// Starts a new peak for VmHWM.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// ---- The floor: inflate alone, then a plain libcups job --------------------------------------

bool floorRun(const QByteArray& message, qsizetype contentSize, const char* queue) {
    // The deflate data of an envelope without a name starts at offset 10.
    QByteArray content(contentSize, Qt::Uninitialized);
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(message.constData() + 10));
    z.avail_in = static_cast<uInt>(message.size() - 18);
    z.next_out = reinterpret_cast<Bytef*>(content.data());
    z.avail_out = static_cast<uInt>(content.size());
    const int rc = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    if (rc != Z_STREAM_END)
        return false;
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                30000, nullptr);
    const int job = cupsCreateJob(http, queue, "floor", 0, nullptr);
    if (job <= 0 ||
        cupsStartDocument(http, queue, job, "floor", CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE)
        return false;
    // The payload after the four-byte content header.
    for (qsizetype offset = 4; offset < content.size(); offset += 65536)
        cupsWriteRequestData(http, content.constData() + offset,
                             std::min<qsizetype>(65536, content.size() - offset));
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
            "ratio and the peak memory of both."),
        .operands = {{"MEGABYTES", "the ticket text's size, 1 to 400; default 100", true},
                     {"ROUNDS", "rounds of road and floor, 1 to 100; default 3", true}},
        .exitStatuses = {{0, "the figures were printed"},
                         {1, "the benchmark could not run or a job went wrong"}}};
}

int run(const krvtool::Arguments& arguments) {
    QCoreApplication::setApplicationName(QStringLiteral("bench_plugin_raw"));
    const qsizetype megabytes = arguments.OperandInteger(0, 1, 400, 100);
    const int rounds = static_cast<int>(arguments.OperandInteger(1, 1, 100, 3));

    CupsFixture cups;
    if (!cups.Start({QStringLiteral("BenchTicket")})) {
        std::fprintf(stderr, "bench: %s\n", cups.Error().toLocal8Bit().constData());
        return 1;
    }
    // The plug-in beside its settings, as installed.
    QTemporaryDir folder;
    const QString plugin = folder.filePath(QStringLiteral("krvrdpplugin.so"));
    QFile::copy(QStringLiteral(KRV_STAGE_DIR "/krvrdpplugin.so"), plugin);
    if (!krvtool::WriteFileAtomically(folder.filePath(QStringLiteral("krvclient.ini")),
                                      "[general]\nticketprinter=BenchTicket\n",
                                      krvtool::kPublicFile)) {
        std::fprintf(stderr, "bench: cannot write the settings\n");
        return 1;
    }

    QByteArray message;
    qsizetype contentSize = 0;
    QByteArray expected;
    {
        const QByteArray text = ticketText(megabytes * 1000 * 1000);
        const QByteArray content = krvmessage::Content(1, 1, 0, 1, text);
        contentSize = content.size();
        message = krvmessage::Envelope(content);
    }
    std::printf("message %.1f MB (content %.1f MB), %d rounds, chunks of 1600 bytes\n",
                message.size() / 1e6, contentSize / 1e6, rounds);

    if (!qputenv("QT_QPA_PLATFORM", "offscreen"))
        return 1;
    // The road: the plug-in in a host.
    const PVIRTUALCHANNELENTRY entry = krvbench::LoadEntry(plugin);
    CHANNEL_ENTRY_POINTS points = krvbench::host::EntryPoints();
    if (!entry || !entry(&points)) {
        std::fprintf(stderr, "bench: the plug-in did not start\n");
        return 1;
    }
    krvbench::host::Event(CHANNEL_EVENT_INITIALIZED);
    krvbench::host::Event(CHANNEL_EVENT_CONNECTED);

    std::vector<double> roadTimes, floorTimes;
    long roadPeakKb = 0, floorPeakKb = 0;
    const QString queue = QStringLiteral("BenchTicket");
    for (int round = 0; round < rounds; ++round) {
        // The floor.
        const long floorBase = statusKb("VmRSS:");
        resetPeak();
        QElapsedTimer timer;
        timer.start();
        if (!floorRun(message, contentSize, "BenchTicket")) {
            std::fprintf(stderr, "bench: the floor's job failed\n");
            return 1;
        }
        const auto floorJob = cups.WaitForJob(queue, 120000);
        floorTimes.push_back(timer.nsecsElapsed() / 1e9);
        floorPeakKb = std::max(floorPeakKb, statusKb("VmHWM:") - floorBase);
        if (!floorJob) {
            std::fprintf(stderr, "bench: the floor's job did not arrive\n");
            return 1;
        }
        QFile::remove(cups.JobFiles(queue).last());

        // The road.
        const long roadBase = statusKb("VmRSS:");
        resetPeak();
        timer.start();
        const auto total = static_cast<UINT32>(message.size());
        for (qsizetype offset = 0; offset < message.size(); offset += 1600) {
            const qsizetype length = std::min<qsizetype>(1600, message.size() - offset);
            krvbench::host::Data(message.constData() + offset, static_cast<UINT32>(length), total,
                                 krvbench::host::ChunkFlags(offset, length, message.size()));
        }
        const auto roadJob = cups.WaitForJob(queue, 120000);
        roadTimes.push_back(timer.nsecsElapsed() / 1e9);
        roadPeakKb = std::max(roadPeakKb, statusKb("VmHWM:") - roadBase);
        // Control lines lose their "#" and line end, blank lines their blanks: a little shorter.
        if (!roadJob || roadJob->size() < (contentSize - 4) * 9 / 10 || !roadJob->endsWith('\f')) {
            std::fprintf(stderr, "bench: the road's job is short: %lld bytes\n",
                         roadJob ? static_cast<long long>(roadJob->size()) : -1LL);
            return 1;
        }
        QFile::remove(cups.JobFiles(queue).last());
        std::printf("round %d: road %.3f s, floor %.3f s\n", round + 1, roadTimes.back(),
                    floorTimes.back());
        std::fflush(stdout);
    }
    krvbench::host::Event(CHANNEL_EVENT_DISCONNECTED);
    krvbench::host::Event(CHANNEL_EVENT_TERMINATED);

    const double road = krvbench::Median(roadTimes);
    const double floor = krvbench::Median(floorTimes);
    const double budgetMb = 1.5 * (message.size() + contentSize) / 1e6;
    std::printf("median: road %.3f s, floor %.3f s, ratio %.2f (goal <= 1.20)\n", road, floor,
                road / floor);
    std::printf("peak memory above the resident set before the first chunk: road %.1f MB, floor "
                "%.1f MB; 1.5 x (message + content) = %.1f MB\n",
                roadPeakKb * 1024 / 1e6, floorPeakKb * 1024 / 1e6, budgetMb);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return krvtool::Run(usage(), krvtool::CommandLineWords(argc, argv), run);
}
