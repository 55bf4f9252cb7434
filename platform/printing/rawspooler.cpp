#include "platform/printing/rawspooler.h"

#include "platform/files/writtenfile.h"
#include "platform/printing/heldjob.h"

#include <cups/cups.h>
#include <poll.h>

namespace krv {

namespace {

// Writes reach the scheduler in blocks of this size: a document arrives line by line, and one
// request write per line would cost a system call each.
constexpr qsizetype kWriteBlock = 64 * 1024;

QStringList destinationNames(http_t* http) {
    QStringList names;
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(http, &dests);
    for (int i = 0; i < count; ++i)
        if (!dests[i].instance)
            names.append(QString::fromUtf8(dests[i].name));
    cupsFreeDests(count, dests);
    return names;
}

// An idle connection that has something to read was closed by the scheduler (or holds the rest
// of an answer nobody read): either way it cannot carry the next request.
bool idleAndOpen(http_t* http) {
    if (httpGetReady(http) > 0)
        return false;
    pollfd readable{httpGetFd(http), POLLIN, 0};
    return poll(&readable, 1, 0) == 0;
}

} // namespace

QStringList InstalledPrinters() {
    http_t* http = ConnectScheduler();
    if (!http)
        return {};
    const QStringList names = destinationNames(http);
    httpClose(http);
    return names;
}

std::optional<QString> FindInstalledPrinter(const QString& name) {
    SchedulerConnection connection;
    return connection.FindPrinter(name);
}

QString DefaultPrinter() {
    http_t* http = ConnectScheduler();
    if (!http)
        return {};
    QString name;
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(http, &dests);
    for (int i = 0; i < count; ++i)
        if (dests[i].is_default && !dests[i].instance)
            name = QString::fromUtf8(dests[i].name);
    cupsFreeDests(count, dests);
    httpClose(http);
    return name;
}

SchedulerConnection::~SchedulerConnection() {
    Drop();
}

http_t* SchedulerConnection::Get() {
    const QByteArray server = cupsServer();
    if (http_ && (server != server_ || !idleAndOpen(http_)))
        Drop();
    if (!http_) {
        http_ = ConnectScheduler();
        server_ = server;
    }
    return http_;
}

void SchedulerConnection::Drop() {
    if (http_)
        httpClose(http_);
    http_ = nullptr;
}

std::optional<QString> SchedulerConnection::FindQueue(const QString& name) {
    http_t* http = name.isEmpty() ? nullptr : Get();
    if (!http)
        return std::nullopt;
    const QByteArray uri = QueueUri(name.toUtf8());
    if (uri.isEmpty())
        return std::nullopt;
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "printer-name");
    ipp_t* response = cupsDoRequest(http, request, "/");
    std::optional<QString> found;
    if (response && ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE)
        if (ipp_attribute_t* attribute = ippFindAttribute(response, "printer-name", IPP_TAG_NAME))
            found = QString::fromUtf8(ippGetString(attribute, 0, nullptr));
    ippDelete(response);
    if (!response)
        Drop();
    return found;
}

std::optional<QString> SchedulerConnection::FindPrinter(const QString& name) {
    // A scheduler that cannot be reached is tried once.
    if (name.isEmpty() || !Get())
        return std::nullopt;
    if (std::optional<QString> queue = FindQueue(name))
        return queue;
    // Names that differ beyond ASCII letters in case, and destinations without a queue of their
    // own, are only in the list.
    http_t* http = Get();
    if (!http)
        return std::nullopt;
    for (const QString& installed : destinationNames(http))
        if (installed.compare(name, Qt::CaseInsensitive) == 0)
            return installed;
    return std::nullopt;
}

RawSpooler::RawSpooler(SchedulerConnection* shared)
    : own_(shared ? nullptr : std::make_unique<SchedulerConnection>()),
      connection_(shared ? shared : own_.get()) {}

RawSpooler::~RawSpooler() {
    if (jobStarted())
        Abort();
    Close();
}

bool RawSpooler::Open(const QString& printer) {
    if (!printer_.isEmpty())
        return true;
    error_.clear();
    const std::optional<QString> queue = connection_->FindQueue(printer);
    if (!queue) {
        error_ = connection_->Get() ? SchedulerWords()
                                    : QStringLiteral("The print system cannot be reached");
        if (own_)
            own_->Drop();
        return false;
    }
    printer_ = queue->toUtf8();
    return true;
}

bool RawSpooler::StartDocument(const QString& title, const QString& outputFile) {
    if (printer_.isEmpty() || jobStarted())
        return false;
    failed_ = false;
    pending_.clear();
    error_.clear();
    if (!outputFile.isEmpty()) {
        file_ = OpenStreamForWriting(outputFile);
        return file_ != nullptr;
    }
    if (!(http_ = connection_->Get())) {
        error_ = QStringLiteral("The print system cannot be reached");
        return false;
    }
    const int job = StartHeldJob(http_, printer_, title.toUtf8(), CUPS_FORMAT_RAW);
    if (job <= 0) {
        error_ = SchedulerWords();
        dropConnection();
        return false;
    }
    jobId_ = job;
    return true;
}

bool RawSpooler::flush() {
    if (pending_.isEmpty() || failed_)
        return !failed_;
    if (file_)
        failed_ = std::fwrite(pending_.constData(), 1, pending_.size(), file_) !=
                  static_cast<size_t>(pending_.size());
    else if (cupsWriteRequestData(http_, pending_.constData(), pending_.size()) !=
             HTTP_STATUS_CONTINUE) {
        failed_ = true;
        error_ =
            QStringLiteral("The scheduler stopped taking the document: %1").arg(SchedulerWords());
    }
    if (failed_ && error_.isEmpty())
        error_ = QStringLiteral("The output file cannot be written");
    pending_.clear();
    return !failed_;
}

qsizetype RawSpooler::Write(const char* data, qsizetype length) {
    if (!jobStarted() || failed_ || length <= 0)
        return 0;
    if (pending_.capacity() < kWriteBlock)
        pending_.reserve(kWriteBlock);
    if (pending_.size() + length > kWriteBlock && !flush())
        return 0;
    if (length >= kWriteBlock) {
        pending_ = QByteArray::fromRawData(data, length);
        const bool ok = flush();
        pending_ = QByteArray();
        return ok ? length : 0;
    }
    pending_.append(data, length);
    return length;
}

bool RawSpooler::EndDocument() {
    if (!jobStarted())
        return false;
    const bool sent = flush();
    if (file_) {
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        return sent && closed;
    }
    if (!sent)
        return false;
    // A job that is not released stays held and started, so that Abort cancels it; and a
    // refused document leaves the connection in no state to trust for the next one.
    if (!FinishHeldJob(http_, printer_, jobId_)) {
        error_ = SchedulerWords();
        dropConnection();
        return false;
    }
    jobId_ = 0;
    http_ = nullptr;
    return true;
}

bool RawSpooler::Abort() {
    pending_.clear();
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
        return true;
    }
    if (jobId_ <= 0)
        return true;
    const bool cancelled = CancelJob(printer_, jobId_);
    if (!cancelled)
        error_ = SchedulerWords();
    // The first connection is in the middle of a request that will never be finished.
    dropConnection();
    jobId_ = 0;
    return cancelled;
}

bool RawSpooler::Close() {
    if (jobStarted())
        return false;
    // A shared connection stays open for the next document.
    if (own_)
        own_->Drop();
    printer_.clear();
    return true;
}

void RawSpooler::dropConnection() {
    connection_->Drop();
    http_ = nullptr;
}

} // namespace krv
