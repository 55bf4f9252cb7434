// The memory of the plug-in's host process while it prints, in a host without Qt as a stock
// remote-desktop client is. First one raw document far larger than the memory it should take
// (300 MB of cash-book listing, compressed to well under 2 MB): its peak resident set, and that
// it printed byte for byte. Then a session of many documents (tickets, invoices and, now and
// then, a long raw listing or a prepared report of many pages printed directly): the resident
// set and the heap in use after each one, which should stay flat once the session is warm.
// Every job is checked against what the printer should receive.
#include "bench/plugin/pluginbench.h"
#include "tests/support/rawdocuments.h"
#include "tools/krvsend/krvmessage.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {

const QStringList kQueues = {QStringLiteral("Ticket"), QStringLiteral("Invoice"),
                             QStringLiteral("CashBook"), QStringLiteral("Report")};

double mb(long kb) {
    return kb * 1024 / 1e6;
}

// Ends the process when a document takes longer than a document can: a message box the
// plug-in showed would wait for a user for ever.
class Watchdog {
public:
    Watchdog()
        : thread_([this] {
              while (!done_) {
                  std::this_thread::sleep_for(std::chrono::seconds(1));
                  if (++idle_ > 300) {
                      std::fprintf(stderr, "bench: no document finished for 300 s (did the "
                                           "plug-in show a message?)\n");
                      _exit(1);
                  }
              }
          }) {}
    ~Watchdog() {
        done_ = true;
        thread_.join();
    }
    void Progress() { idle_ = 0; }

private:
    std::atomic<bool> done_{false};
    std::atomic<int> idle_{0};
    std::thread thread_;
};

struct Job {
    QByteArray sha256;
    qint64 size = 0;
    QByteArray head;
};

// The next job of `queue`, read in pieces (a job may be far larger than the bench should hold)
// and removed. Nothing when none arrived within two minutes.
std::optional<Job> takeJob(CupsFixture& cups, const QString& queue) {
    QElapsedTimer waited;
    waited.start();
    while (cups.JobFiles(queue).isEmpty()) {
        if (waited.hasExpired(120000))
            return std::nullopt;
        QThread::msleep(2);
    }
    const QString path = cups.JobFiles(queue).first();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Job job;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    job.head = file.peek(8);
    while (!file.atEnd()) {
        const QByteArray piece = file.read(1 << 20);
        hash.addData(piece);
        job.size += piece.size();
    }
    job.sha256 = hash.result();
    file.remove();
    return job;
}

// A prepared report of `pages` pages, on the report fixture's page layout.
QByteArray preparedReport(int pages, int number) {
    QFile fixture(QStringLiteral(KRV_SOURCE_DIR "/tests/report/fixtures/ticket.fp3"));
    if (!fixture.open(QIODevice::ReadOnly))
        return QByteArray();
    return krvbench::TicketReport(fixture.readAll(), pages,
                                  "KASA RAPORU " + QByteArray::number(number));
}

Job expectedJob(const QByteArray& printed) {
    return {QCryptographicHash::hash(printed, QCryptographicHash::Sha256), printed.size(), {}};
}

// ---- One very large raw document -------------------------------------------------------------

bool largeDocument(krvbench::PluginBench& bench, qint64 megabytes, Watchdog& watchdog) {
    CupsFixture& cups = bench.Cups();
    // A listing whose rows repeat from page to page, as a cash book's do, under page headers
    // that do not: it compresses as such a report does.
    rawdocs::RawText rows;
    for (int i = 0; i < 60; ++i)
        rows.Line("  " + QByteArray::number(100000 + i) + "  PERON " + QByteArray::number(i % 9) +
                  "  TAHS\xddLAT   " + QByteArray::number(1000 + i * 37) + ",00 TL");
    rows.Control("\x0c");
    rawdocs::EnvelopeWriter envelope(9);
    QCryptographicHash printed(QCryptographicHash::Sha256);
    qint64 printedSize = 0;
    envelope.Add(QByteArray("\x04\x01\x00\x01", 4)); // cash book, raw
    rawdocs::RawText page;
    for (qint64 number = 1; envelope.ContentSize() < megabytes * 1000 * 1000; ++number) {
        page.Clear();
        page.Line("KASA DEFTER\xdd   SAYFA " + QByteArray::number(number));
        page.Blank(4);
        envelope.Add(page.text);
        envelope.Add(rows.text);
        printed.addData(page.printed);
        printed.addData(rows.printed);
        printedSize += page.printed.size() + rows.printed.size();
    }
    printed.addData("\f");
    ++printedSize;
    const qint64 contentSize = envelope.ContentSize();
    const QByteArray message = envelope.Finish(QStringLiteral("Kasa defteri"));

    const long before = krvbench::ResidentKb();
    krvbench::ResetPeakResident();
    QElapsedTimer timer;
    timer.start();
    bench.Send(message);
    const double seconds = timer.nsecsElapsed() / 1e9;
    const long peak = krvbench::PeakResidentKb();
    const std::optional<Job> job = takeJob(cups, QStringLiteral("CashBook"));
    watchdog.Progress();
    const bool exact = job && job->size == printedSize && job->sha256 == printed.result();
    std::printf("large raw document: content %.1f MB, message %.2f MB, printed %.1f MB in %.2f s "
                "(to the job accepted); resident before %.1f MB, peak %.1f MB; %s\n",
                contentSize / 1e6, message.size() / 1e6, printedSize / 1e6, seconds, mb(before),
                mb(peak), exact ? "printed byte for byte" : "THE JOB DIFFERS");
    std::printf("raw_large_content_mb=%.1f raw_large_message_mb=%.2f raw_large_peak_rss_mb=%.1f "
                "raw_large_rss_before_mb=%.1f raw_large_byte_exact=%d\n",
                contentSize / 1e6, message.size() / 1e6, mb(peak), mb(before), exact ? 1 : 0);
    return exact;
}

// ---- A session of many documents -------------------------------------------------------------

struct SessionFigures {
    long warmRss = 0, endRss = 0, maxRss = 0;
    long warmHeap = 0, endHeap = 0;
    bool exact = true;
};

SessionFigures session(krvbench::PluginBench& bench, int documents, Watchdog& watchdog) {
    CupsFixture& cups = bench.Cups();
    rawdocs::DocumentGenerator generator;
    SessionFigures f;
    // The session is warm after its first hundred documents, or its first third when shorter.
    const int warm = std::min(100, std::max(1, documents / 3));
    std::printf("session of %d documents; resident set and heap in use after each:\n", documents);
    // The long listing and the prepared report are made once, before the session, so that the
    // bench's own large buffers come and go before the figures are taken.
    rawdocs::RawText listingText;
    while (listingText.text.size() < 8 * 1000 * 1000)
        generator.ReportPage(listingText, 60);
    const QByteArray listing = krvmessage::Envelope(
        krvmessage::Content(4, 1, 0, 1, listingText.text), QStringLiteral("Kasa defteri"));
    const Job listingJob = expectedJob(listingText.printed + '\f');
    listingText.Clear();
    const QByteArray report =
        krvmessage::Envelope(krvmessage::Content(7, 1, 1, 0, preparedReport(40, 1)));
    // Prints document i and checks its job.
    const auto document = [&](int i) {
        QString queue;
        std::optional<Job> expected;
        if (i % 100 == 50) {
            // Now and then a long listing: about 8 MB of cash book.
            bench.Send(listing);
            queue = QStringLiteral("CashBook");
            expected = listingJob;
        } else if (i % 100 == 10) {
            bench.Send(report);
            queue = QStringLiteral("Report");
        } else {
            rawdocs::RawText text;
            int kind = 1;
            if (i % 4 == 0) {
                generator.Invoice(text);
                kind = 2;
                queue = QStringLiteral("Invoice");
            } else {
                for (int t = 0; t < 1 + i % 3; ++t)
                    generator.Ticket(text);
                queue = QStringLiteral("Ticket");
            }
            bench.Send(krvmessage::Envelope(krvmessage::Content(kind, 1, 0, 1, text.text),
                                            QStringLiteral("%1 %2").arg(queue).arg(i)));
            expected = expectedJob(text.printed + '\f');
        }
        const std::optional<Job> job = takeJob(cups, queue);
        watchdog.Progress();
        const bool exact =
            !expected ? job && job->head.startsWith("%PDF-")
                      : job && job->size == expected->size && job->sha256 == expected->sha256;
        if (!exact)
            std::fprintf(stderr, "bench: document %d (%s) %s\n", i, qPrintable(queue),
                         job ? "printed other bytes" : "did not print");
        return exact;
    };
    for (int i = 1; i <= documents; ++i) {
        f.exact = document(i) && f.exact;
        const long rss = krvbench::ResidentKb();
        const long heap = krvbench::HeapInUseKb();
        if (i == warm) {
            f.warmRss = rss;
            f.warmHeap = heap;
        }
        if (i >= warm)
            f.maxRss = std::max(f.maxRss, rss);
        f.endRss = rss;
        f.endHeap = heap;
        if (i % 50 == 0 || i == documents || i == warm)
            std::printf("  after %4d: resident %.1f MB, heap in use %.1f MB\n", i, mb(rss),
                        mb(heap));
        std::fflush(stdout);
    }
    std::printf("after the first %d documents: resident %+.1f MB (highest %+.1f MB), heap in use "
                "%+.1f MB\n",
                warm, mb(f.endRss - f.warmRss), mb(f.maxRss - f.warmRss),
                mb(f.endHeap - f.warmHeap));
    std::printf("session_documents=%d session_warm_after=%d session_rss_warm_mb=%.1f "
                "session_rss_end_mb=%.1f session_rss_growth_mb=%.1f session_rss_max_growth_mb=%.1f "
                "session_heap_growth_mb=%.2f session_all_exact=%d\n",
                documents, warm, mb(f.warmRss), mb(f.endRss), mb(f.endRss - f.warmRss),
                mb(f.maxRss - f.warmRss), mb(f.endHeap - f.warmHeap), f.exact ? 1 : 0);
    return f;
}

krvtool::Usage usage() {
    return krvtool::Usage{
        .program = QStringLiteral("bench_plugin_memory"),
        .description = QStringLiteral(
            "The memory of the built plug-in's host process (a host without Qt) while it prints "
            "to capture queues of a private CUPS scheduler (as root): one very large raw "
            "document, its peak resident set and whether it printed byte for byte; then a "
            "session of mixed documents with the resident set and the heap in use after each. "
            "Ends with the figures as key=value lines."),
        .options = {{"--large-mb", "N",
                     "the large document's content in MB, 0 to 2000 (0: none); default 300"},
                    {"--documents", "N", "documents in the session, 0 to 100000; default 1000"},
                    krvbench::PluginOption(),
                    {"--check", "",
                     "exit with status 1 when a goal is missed: the large document's peak "
                     "resident set above 100 MB, the session's growth after it is warm above "
                     "5 MB resident or 1 MB of heap"}},
        .exitStatuses = {{0, "the figures were printed (and the goals met, with --check)"},
                         {1, "a job went wrong, the benchmark could not run, or a goal was "
                             "missed"}}};
}

int run(const krvtool::Arguments& arguments) {
    const qint64 largeMb = arguments.Integer(QStringLiteral("--large-mb"), 0, 2000, 300);
    const int documents =
        static_cast<int>(arguments.Integer(QStringLiteral("--documents"), 0, 100000, 1000));
    krvbench::PluginBench bench;
    if (!bench.Start(arguments, kQueues,
                     "[general]\nticketprinter=Ticket\ninvoiceprinter=Invoice\n"
                     "cashbookprinter=CashBook\nreportprinter=Report\n"))
        return 1;
    std::printf("host process at the start: resident %.1f MB\n", mb(krvbench::ResidentKb()));

    Watchdog watchdog;
    bool ok = true;
    bool goals = true;
    if (largeMb > 0) {
        ok = largeDocument(bench, largeMb, watchdog) && ok;
        goals = krvbench::PeakResidentKb() * 1024 <= 100 * 1000 * 1000;
    }
    if (documents > 0) {
        const SessionFigures f = session(bench, documents, watchdog);
        ok = f.exact && ok;
        goals = goals && (f.endRss - f.warmRss) * 1024 <= 5 * 1000 * 1000 &&
                (f.endHeap - f.warmHeap) * 1024 <= 1000 * 1000;
    }
    if (!ok)
        return 1;
    return arguments.Has(QStringLiteral("--check")) && !goals ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    return krvtool::Run(usage(), krvtool::CommandLineWords(argc, argv), run);
}
