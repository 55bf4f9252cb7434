// The memory the plug-in takes for small messages made to take much: each case is one message
// of about a megabyte or less, replayed by krvdiag replay in a process of its own, whose peak
// resident set is the case's figure, beside what the plug-in told the user. The cases: a fiscal
// command padded to 900 MB, a prepared report inflating to 900 MB, a PDF document inflating to
// 1.1 GB, a prepared report nested 9.5 million levels deep (compressed by the report itself, as
// the server's engine may send it), and one of 3.75 million empty bands.
#include "bench/support/benchsupport.h"
#include "tests/support/rawdocuments.h"
#include "tools/krvsend/krvmessage.h"
#include "tools/support/tooloptions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <malloc.h>
#include <optional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <zlib.h>

extern char** environ;

namespace {

constexpr qint64 kMB = 1000 * 1000;

struct Case {
    const char* key;
    const char* what;
    QByteArray message;
    qint64 contentSize = 0;
};

// A content of `header` followed by `fill` repeated up to `size` bytes, as a message, without
// holding the content.
Case repeated(const char* key, const char* what, const QByteArray& header, char fill, qint64 size) {
    rawdocs::EnvelopeWriter envelope(9);
    envelope.Add(header);
    const QByteArray block(kMB, fill);
    while (envelope.ContentSize() + block.size() <= size)
        envelope.Add(block);
    envelope.Add(block.left(size - envelope.ContentSize()));
    return {key, what, envelope.Finish(), envelope.ContentSize()};
}

QByteArray zlibCompressed(const QByteArray& text) {
    QByteArray out(qsizetype(compressBound(uLong(text.size()))), '\0');
    uLongf length = uLongf(out.size());
    compress2(reinterpret_cast<Bytef*>(out.data()), &length,
              reinterpret_cast<const Bytef*>(text.constData()), uLong(text.size()), 9);
    out.resize(qsizetype(length));
    return out;
}

// The cases, each made only when it is asked for (by its position), so that the bench holds one
// message at a time; none after the last.
std::optional<Case> makeCase(int index) {
    krvmessage::FiscalRecord sale;
    sale.q = 2;
    sale.p = 125000;
    sale.t = 1;
    if (index == 0)
        return repeated("fiscal_padded", "a fiscal sale padded to 900 MB",
                        krvmessage::Content(9, 1, 0, 0, krvmessage::FiscalPayload(sale)), '\0',
                        900 * kMB);
    if (index == 1)
        return repeated("report_bomb", "a prepared report inflating to 900 MB",
                        krvmessage::Content(7, 1, 0, 0, "<preparedreport>"), ' ', 900 * kMB);
    if (index == 2)
        return repeated("pdf_bomb", "a PDF document inflating to 1.1 GB",
                        krvmessage::Content(8, 1, 0, 0, "%PDF-1.4\n"), '\0', 1100 * kMB);
    if (index == 3) {
        const QByteArray deep =
            krvmessage::Content(7, 1, 1, 0,
                                zlibCompressed("<preparedreport><previewpages><page0>" +
                                               QByteArray("<a>").repeated(9500000)));
        return Case{"report_deep", "a prepared report nested 9.5 million levels deep",
                    krvmessage::Envelope(deep), deep.size()};
    }
    if (index != 4)
        return std::nullopt;
    // 16 bytes a band.
    rawdocs::EnvelopeWriter bands(9);
    bands.Add(krvmessage::Content(7, 1, 1, 0, "<preparedreport><previewpages><page0>"));
    const QByteArray block = QByteArray("<b n=\"x\" t=\"1\"/>").repeated(62500);
    for (int i = 0; i < 60; ++i)
        bands.Add(block);
    const qint64 bandsSize = bands.ContentSize();
    return Case{"report_elements", "a prepared report of 3.75 million empty bands", bands.Finish(),
                bandsSize};
}

struct Replayed {
    long peakKb = -1;
    QStringList told;
    bool fiscalStarted = false;
};

// Runs krvdiag replay on `file` in a process of its own; its peak resident set comes from the
// kernel's account of the ended child, which starts from this process's peak: that is reset
// first, with this process holding no message.
Replayed replay(const QString& krvdiag, const QString& plugin, const QString& file,
                const QString& output, const QString& fiscalLog) {
    QFile::remove(fiscalLog);
    const QByteArray program = krvdiag.toLocal8Bit();
    const QByteArray pluginPath = plugin.toLocal8Bit();
    const QByteArray filePath = file.toLocal8Bit();
    const QByteArray outputPath = output.toLocal8Bit();
    char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>("replay"),
                    const_cast<char*>(pluginPath.constData()),
                    const_cast<char*>(filePath.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    malloc_trim(0);
    krvbench::ResetPeakResident();
    pid_t pid = 0;
    Replayed r;
    const int spawned = posix_spawn(&pid, program.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return r;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) == pid)
        r.peakKb = usage.ru_maxrss;
    QFile out(output);
    if (out.open(QIODevice::ReadOnly))
        for (const QString& line : QString::fromUtf8(out.readAll()).split(u'\n'))
            if (line.startsWith(QLatin1String("message: ")))
                r.told << line.mid(9);
    r.fiscalStarted = QFile::exists(fiscalLog);
    return r;
}

krvtool::Usage usage() {
    return krvtool::Usage{
        .program = QStringLiteral("bench_plugin_hostile"),
        .description = QStringLiteral(
            "The peak resident set of the built plug-in's replay host (krvdiag replay, a process "
            "per case) for small messages made to take much memory: a fiscal command padded to "
            "900 MB, a prepared report inflating to 900 MB, a PDF document inflating to 1.1 GB, "
            "a report nested 9.5 million levels deep and one of 3.75 million empty bands; with "
            "what the plug-in told the user of each. Ends with the figures as key=value lines."),
        .options = {{"--plugin", "FILE", "the plug-in library to measure; default the built one"},
                    {"--check", "",
                     "exit with status 1 when a case's peak resident set is above 200 MB or "
                     "the fiscal program was started"}},
        .exitStatuses = {{0, "the figures were printed (and the goals met, with --check)"},
                         {1, "the benchmark could not run, or a goal was missed"}}};
}

int run(const krvtool::Arguments& arguments) {
    QTemporaryDir dir;
    const QString plugin = dir.filePath(QStringLiteral("krvrdpplugin.so"));
    if (!QFile::copy(arguments.Value(QStringLiteral("--plugin"),
                                     QStringLiteral(KRV_STAGE_DIR "/krvrdpplugin.so")),
                     plugin)) {
        std::fprintf(stderr, "bench: the plug-in cannot be copied\n");
        return 1;
    }
    // A fiscal port, no printers: a report or PDF that is read would be previewed.
    QFile settings(dir.filePath(QStringLiteral("krvclient.ini")));
    if (!settings.open(QIODevice::WriteOnly))
        return 1;
    settings.write("[general]\nokcserialport=COM3\n");
    settings.close();
    // The stand-in fiscal program tells that it was started.
    const QString fiscalLog = dir.filePath(QStringLiteral("fiscal.log"));
    QDir(dir.path()).mkdir(QStringLiteral("bin"));
    QFile fiscal(dir.filePath(QStringLiteral("bin/DaisyFX1200C.exe")));
    if (!fiscal.open(QIODevice::WriteOnly))
        return 1;
    fiscal.write("#!/bin/sh\necho \"$@\" > '" + fiscalLog.toLocal8Bit() + "'\n");
    fiscal.close();
    fiscal.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", dir.filePath(QStringLiteral("bin")).toLocal8Bit() + ':' + qgetenv("PATH"));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("DISPLAY");

    bool goals = true;
    QStringList figures;
    for (int index = 0;; ++index) {
        std::optional<Case> made = makeCase(index);
        if (!made)
            break;
        const Case c{made->key, made->what, {}, made->contentSize};
        const QString file = dir.filePath(QString::fromLatin1(c.key) + QStringLiteral(".bin"));
        QFile out(file);
        const qint64 messageSize = made->message.size();
        if (!out.open(QIODevice::WriteOnly) || out.write(made->message) != messageSize)
            return 1;
        out.close();
        made.reset();
        const Replayed r = replay(QStringLiteral(KRV_STAGE_DIR "/krvdiag"), plugin, file,
                                  dir.filePath(QStringLiteral("replay.out")), fiscalLog);
        if (r.peakKb < 0) {
            std::fprintf(stderr, "bench: krvdiag replay did not run\n");
            return 1;
        }
        const double peakMb = r.peakKb * 1024 / 1e6;
        std::printf("%s: message %.2f MB, content %.1f MB: peak resident %.1f MB%s\n", c.what,
                    messageSize / 1e6, c.contentSize / 1e6, peakMb,
                    r.fiscalStarted ? "; the fiscal program was started" : "");
        for (const QString& told : r.told)
            std::printf("  told: %s\n", told.toLocal8Bit().constData());
        std::fflush(stdout);
        figures
            << QStringLiteral("%1_peak_rss_mb=%2").arg(QLatin1String(c.key)).arg(peakMb, 0, 'f', 1);
        goals = goals && peakMb <= 200 && !r.fiscalStarted;
    }
    std::printf("%s\n", figures.join(u' ').toLocal8Bit().constData());
    return arguments.Has(QStringLiteral("--check")) && !goals ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    return krvtool::Run(usage(), krvtool::CommandLineWords(argc, argv), run);
}
