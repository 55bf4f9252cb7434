#include "platform/printing/heldjob.h"

#include <cups/cups.h>

namespace krv {

namespace {

bool succeeded(ipp_t* response) {
    return response && ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

// A request on the job's queue, with the queue's address and the requesting user.
ipp_t* queueRequest(ipp_op_t operation, const QByteArray& uri) {
    ipp_t* request = ippNewRequest(operation);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    return request;
}

// Creates a job on a queue already looked up, without the destination and capability look-ups
// that cupsCreateJob makes before each job; the id, or 0.
int createJob(http_t* http, const QByteArray& queue, const QByteArray& title,
              const QList<JobOption>& options) {
    const QByteArray uri = QueueUri(queue);
    if (uri.isEmpty())
        return 0;
    ipp_t* request = queueRequest(IPP_OP_CREATE_JOB, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.constData());
    ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "job-hold-until", nullptr, "indefinite");
    if (!options.isEmpty()) {
        cups_option_t* encoded = nullptr;
        int count = 0;
        for (const JobOption& option : options)
            count =
                cupsAddOption(option.first.constData(), option.second.constData(), count, &encoded);
        cupsEncodeOptions2(request, count, encoded, IPP_TAG_OPERATION);
        cupsEncodeOptions2(request, count, encoded, IPP_TAG_JOB);
        cupsFreeOptions(count, encoded);
    }
    ipp_t* response = cupsDoRequest(http, request, "/");
    ipp_attribute_t* id =
        succeeded(response) ? ippFindAttribute(response, "job-id", IPP_TAG_INTEGER) : nullptr;
    const int job = id ? ippGetInteger(id, 0) : 0;
    ippDelete(response);
    return job;
}

// Reads the scheduler's answer to the document's upload: true only for an answer that took the
// document. (cupsFinishDocument reports the last status it kept when the connection broke
// before any answer came.)
bool finishDocument(http_t* http, const QByteArray& queue) {
    ipp_t* response = cupsGetResponse(http, ("/printers/" + queue).constData());
    const bool taken = succeeded(response);
    ippDelete(response);
    return taken;
}

// Lets a held job print; false when the scheduler did not.
bool releaseJob(http_t* http, const QByteArray& queue, int job) {
    const QByteArray uri = QueueUri(queue);
    if (uri.isEmpty())
        return false;
    ipp_t* request = queueRequest(IPP_OP_RELEASE_JOB, uri);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
    ipp_t* response = cupsDoRequest(http, request, "/");
    const bool released = succeeded(response);
    ippDelete(response);
    return released;
}

} // namespace

QString SchedulerWords() {
    return QStringLiteral("%1 (IPP status 0x%2)")
        .arg(QString::fromUtf8(cupsLastErrorString()))
        .arg(static_cast<int>(cupsLastError()), 4, 16, QLatin1Char('0'));
}

http_t* ConnectScheduler() {
    return httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000,
                        nullptr);
}

QByteArray QueueUri(const QByteArray& queue) {
    char uri[HTTP_MAX_URI];
    if (httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                         "/printers/%s", queue.constData()) < HTTP_URI_STATUS_OK)
        return {};
    return QByteArray(uri);
}

QByteArray JobTitle(const QByteArray& utf8) {
    if (utf8.size() <= kMaxJobTitleBytes)
        return utf8;
    qsizetype end = kMaxJobTitleBytes;
    // Back to the first byte of the character that would be cut.
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
        --end;
    return utf8.left(end);
}

int StartHeldJob(http_t* http, const QByteArray& queue, const QByteArray& fullTitle,
                 const char* format, const QList<JobOption>& options) {
    const QByteArray title = JobTitle(fullTitle);
    const int job = createJob(http, queue, title, options);
    if (job <= 0)
        return 0;
    if (cupsStartDocument(http, queue.constData(), job, title.constData(), format, 1) !=
        HTTP_STATUS_CONTINUE) {
        cupsCancelJob2(http, queue.constData(), job, 0);
        return 0;
    }
    return job;
}

bool FinishHeldJob(http_t* http, const QByteArray& queue, int job) {
    return finishDocument(http, queue) && releaseJob(http, queue, job);
}

bool CancelJob(const QByteArray& queue, int job) {
    http_t* second = ConnectScheduler();
    if (!second)
        return false;
    const bool cancelled = cupsCancelJob2(second, queue.constData(), job, 0) == IPP_STATUS_OK;
    httpClose(second);
    return cancelled;
}

} // namespace krv
