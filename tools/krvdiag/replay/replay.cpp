// krvdiag replay: a stand-in remote-desktop host. It checks captured channel messages, loads a
// channel plug-in, hands it its own entry points, connects, delivers the messages in chunks from
// a session thread, answers the plug-in's windows as a user would, and says of each document
// where it went.
#include "platform/printing/printjobs.h"
#include "plugin/uokcdaisyfx1200c.h"
#include "shared/krvsettings.h"
#include "shared/ufolders.h"
#include "tools/krvdiag/diagcommand.h"
#include "tools/krvdiag/modalanswerer.h"
#include "tools/krvdiag/replay/capture.h"
#include "tools/support/channelhost/channelhost.h"

#include <QApplication>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <atomic>
#include <cstdio>
#include <thread>

namespace {

constexpr int kAllOut = 0;
constexpr int kNotOut = 1;
constexpr int kCannotReplay = 3;

// How long a print job may take to show up at the scheduler after the plug-in returned.
constexpr int kJobWaitMs = 3000;

krvtool::Usage replayUsage() {
    return krvtool::Usage{
        .program = QStringLiteral("krvdiag replay"),
        .description = QStringLiteral(
            "Feeds captured channel messages to a channel plug-in as a remote-desktop client "
            "would, from a session thread and in chunks, answers the plug-in's windows as a user "
            "would, and prints one line per document: what it is, its size, and where it went (the "
            "print jobs it made, the preview it showed). Each message box is printed as a "
            "\"message: \" line, each preview as a \"preview: \" line. The captures are checked "
            "first: an unreadable, empty or cut-off one is refused and nothing is replayed."),
        .options =
            QList<krvtool::Option>{
                {"--chunk-size", "N",
                 "bytes per chunk, 1 to 1048576; default 1600 as FreeRDP sends"},
                {"--pieces", "N",
                 "deliver each capture as an xrdp server hands a program's write on: as separate "
                 "messages of at most N bytes each (xrdp's are 32768), each in chunks"}} +
            AnswerOptionList(),
        .operands = {{"PLUGIN",
                      "the plug-in library; a bare file name is looked for in the current folder, "
                      "then beside krvdiag; its settings are those beside it"},
                     {"MESSAGE_FILE", "a captured channel message, as the server wrote it", false,
                      true}},
        .exitStatuses = {{kAllOut, "every document came out"},
                         {kNotOut, "a document did not come out: the plug-in showed an error or a "
                                   "warning, or neither a print job nor a preview appeared"},
                         {kCannotReplay, "nothing was replayed: a capture is unreadable, empty or "
                                         "cut off, or the plug-in cannot be loaded or started"}}};
}

QString bytesText(qint64 count) {
    return count == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(count);
}

// What a capture holds, as the plug-in will take it.
QString contentText(const Capture& c) {
    if (!c.unsound.isEmpty())
        return bytesText(c.bytes.size()) + QStringLiteral(", ") + c.unsound;
    const QString key = SettingsKeyForKind(c.kind);
    QString what;
    if (c.kind == 9)
        what = QStringLiteral("kind 9 (okcserialport) fiscal command");
    else if (key.isEmpty())
        what = QStringLiteral("kind %1").arg(c.kind);
    else
        what = QStringLiteral("kind %1 (%2) %3")
                   .arg(c.kind)
                   .arg(key, c.raw == 1    ? QStringLiteral("text")
                             : c.kind == 8 ? QStringLiteral("PDF")
                                           : QStringLiteral("report"));
    return what + QStringLiteral(", ") + bytesText(c.payloadSize);
}

// Replays the captures on the calling thread, as a remote-desktop client's session thread.
class Session {
public:
    Session(QString plugin, qsizetype chunkSize, qsizetype pieceSize, ModalAnswerer& answerer)
        : settings_(SettingsFilePath(QFileInfo(plugin).absolutePath())), chunkSize_(chunkSize),
          pieceSize_(pieceSize), answerer_(answerer) {}

    int run(PVIRTUALCHANNELENTRY entry, const QList<Capture>& captures);

private:
    bool document(krvhost::ChannelHost& host, int number, const Capture& capture);
    // The jobs made since the last call, waiting a little for them when `wait` is set.
    std::optional<QList<krv::PrintJob>> newJobs(bool wait);

    QString settings_;
    qsizetype chunkSize_;
    qsizetype pieceSize_; // 0: each capture is one message
    ModalAnswerer& answerer_;
    bool jobsSeen_ = false;
    int lastJob_ = 0;
};

int Session::run(PVIRTUALCHANNELENTRY entry, const QList<Capture>& captures) {
    krvhost::ChannelHost host;
    if (!host.Enter(entry)) {
        std::fprintf(stderr, "krvdiag replay: the plug-in refused to start\n");
        return kCannotReplay;
    }
    if (!host.Registered()) {
        std::fprintf(stderr, "krvdiag replay: the plug-in registered no channel\n");
        return kCannotReplay;
    }
    if (const auto jobs = krv::OwnPrintJobs()) {
        jobsSeen_ = true;
        for (const krv::PrintJob& job : *jobs)
            lastJob_ = std::max(lastJob_, job.id);
    }
    host.Connect();
    if (!host.Opened()) {
        std::fprintf(stderr, "krvdiag replay: the plug-in opened no channel\n");
        host.Terminate();
        return kCannotReplay;
    }
    answerer_.TakeSeen();
    int out = 0;
    for (int i = 0; i < captures.size(); ++i)
        out += document(host, i + 1, captures[i]) ? 1 : 0;
    host.Event(CHANNEL_EVENT_DISCONNECTED);
    host.Terminate();
    answerer_.CloseLastingBoxes();
    const int late = answerer_.TakeSeen().problems;
    if (late > 0)
        PrintLine(QStringLiteral(
                      "after the last document: the plug-in showed %1 error or warning box(es)")
                      .arg(late));
    PrintLine(
        QStringLiteral("result: %1 of %2 document(s) came out").arg(out).arg(captures.size()));
    return out == captures.size() && late == 0 ? kAllOut : kNotOut;
}

std::optional<QList<krv::PrintJob>> Session::newJobs(bool wait) {
    if (!jobsSeen_)
        return std::nullopt;
    std::optional<QList<krv::PrintJob>> jobs = krv::OwnPrintJobs(lastJob_);
    for (int waited = 0; wait && jobs && jobs->isEmpty() && waited < kJobWaitMs; waited += 50) {
        QThread::msleep(50);
        jobs = krv::OwnPrintJobs(lastJob_);
    }
    if (jobs)
        for (const krv::PrintJob& job : *jobs)
            lastJob_ = std::max(lastJob_, job.id);
    return jobs;
}

// Delivers one capture and prints its line; true when the document came out.
bool Session::document(krvhost::ChannelHost& host, int number, const Capture& c) {
    const qsizetype piece = pieceSize_ > 0 ? pieceSize_ : c.bytes.size();
    for (qsizetype from = 0; from < c.bytes.size(); from += piece)
        host.Send(c.bytes.constData() + from,
                  static_cast<std::size_t>(std::min(piece, c.bytes.size() - from)),
                  static_cast<std::size_t>(chunkSize_));
    const SeenWindows seen = answerer_.TakeSeen();
    const bool printable = c.unsound.isEmpty() && c.kind >= 1 && c.kind <= 8;
    const auto jobs = newJobs(printable && seen.problems == 0 && seen.previews.isEmpty());

    QStringList where;
    if (jobs)
        for (const krv::PrintJob& job : *jobs)
            where << QStringLiteral("printed on %1 (job %2)").arg(job.printer).arg(job.id);
    for (const QString& preview : seen.previews)
        where << QStringLiteral("shown in %1").arg(preview);
    QString failure;
    if (seen.problems > 0) {
        failure =
            QStringLiteral("the plug-in showed %1 error or warning box(es)").arg(seen.problems);
    } else if (!c.unsound.isEmpty()) {
        failure = QStringLiteral("the plug-in said nothing of it");
    } else if (printable && where.isEmpty()) {
        if (jobs)
            failure = QStringLiteral("neither a print job nor a preview appeared");
        else
            where << QStringLiteral("sent to printer \"%1\" (the print system could not be "
                                    "asked for its jobs)")
                         .arg(ReadDocumentSetting(settings_, SettingsKeyForKind(c.kind)));
    } else if (c.kind == 9 && where.isEmpty()) {
        const qint32 selector =
            c.payloadStart.size() >= 4
                ? qFromLittleEndian<qint32>(reinterpret_cast<const uchar*>(c.payloadStart.data()))
                : 0;
        if (selector != 0)
            where << QStringLiteral("nothing to do (selector %1)").arg(selector);
        else if (seen.receiptCancelled)
            where << QStringLiteral("the receipt-cancel dialog was cancelled, nothing started");
        else
            where << QStringLiteral("handed to %1 for port \"%2\"")
                         .arg(QString::fromLatin1(FiscalProgramName),
                              ReadDocumentSetting(settings_, QLatin1String(FiscalPortKey)));
    } else if (c.kind == 0) {
        where << QStringLiteral("dropped, as kind 0 asks");
    }
    QString line = QStringLiteral("document %1 %2").arg(number).arg(QFileInfo(c.file).fileName());
    if (!c.name.isEmpty())
        line += QStringLiteral(" \"%1\"").arg(c.name);
    line += QStringLiteral(": ") + contentText(c);
    if (!where.isEmpty())
        line += QStringLiteral(": ") + where.join(QStringLiteral(", "));
    if (!failure.isEmpty())
        line += QStringLiteral("; FAILED: ") + failure;
    PrintLine(line);
    return failure.isEmpty();
}

int replay(const krvtool::Arguments& arguments) {
    const qsizetype chunkSize = arguments.Integer(QStringLiteral("--chunk-size"), 1, 1 << 20, 1600);
    const qsizetype pieceSize = arguments.Integer(QStringLiteral("--pieces"), 1, 1 << 30, 0);
    const AnswerOptions answers = ReadAnswerOptions(arguments);
    const QString given = arguments.Operands().first();
    const QString plugin = ResolvePlugin(given);

    // Every capture is checked before anything is replayed.
    QList<Capture> captures;
    bool usable = true;
    for (const QString& file : arguments.Operands().mid(1)) {
        captures.append(ReadCapture(file));
        if (!captures.last().unusable.isEmpty()) {
            std::fprintf(stderr, "krvdiag replay: %s %s\n", file.toLocal8Bit().constData(),
                         captures.last().unusable.toUtf8().constData());
            usable = false;
        }
    }
    if (!usable)
        return kCannotReplay;
    if (plugin.isEmpty()) {
        std::fprintf(stderr, "krvdiag replay: no plug-in at %s\n", given.toLocal8Bit().constData());
        return kCannotReplay;
    }
    const krvhost::LoadedEntry loaded = krvhost::LoadEntry(QFile::encodeName(plugin).toStdString());
    if (!loaded.entry) {
        std::fprintf(stderr, "krvdiag replay: %s\n", loaded.error.c_str());
        return kCannotReplay;
    }
    const PVIRTUALCHANNELENTRY entry = loaded.entry;

    ModalAnswerer answerer(answers);
    Session session(plugin, chunkSize, pieceSize, answerer);
    std::atomic<int> status{kAllOut};
    std::thread thread;
    QTimer::singleShot(0, [&] {
        thread = std::thread([&] {
            status = session.run(entry, captures);
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        });
    });
    qApp->setQuitOnLastWindowClosed(false);
    qApp->exec();
    thread.join();
    return status;
}

} // namespace

KRV_DIAG_COMMAND(replay, replayUsage, replay);
