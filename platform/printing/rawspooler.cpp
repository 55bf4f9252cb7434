#include "rawspooler.h"

#include <cups/cups.h>

namespace krv {

namespace {

// Writes reach the scheduler in blocks of this size: a document arrives line by line, and one
// request write per line would cost a system call each.
constexpr qsizetype kWriteBlock = 64 * 1024;

http_t* connectScheduler() {
    return httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000,
                        nullptr);
}

} // namespace

QStringList InstalledPrinters() {
    QStringList names;
    http_t* http = connectScheduler();
    if (!http)
        return names;
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(http, &dests);
    for (int i = 0; i < count; ++i)
        if (!dests[i].instance)
            names.append(QString::fromUtf8(dests[i].name));
    cupsFreeDests(count, dests);
    httpClose(http);
    return names;
}

std::optional<QString> FindInstalledPrinter(const QString& name) {
    if (name.isEmpty())
        return std::nullopt;
    for (const QString& installed : InstalledPrinters())
        if (installed.compare(name, Qt::CaseInsensitive) == 0)
            return installed;
    return std::nullopt;
}

QString DefaultPrinter() {
    http_t* http = connectScheduler();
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

RawSpooler::~RawSpooler() {
    if (jobStarted())
        Abort();
    Close();
}

bool RawSpooler::Open(const QString& printer) {
    if (http_)
        return true;
    http_ = connectScheduler();
    if (!http_)
        return false;
    const QByteArray name = printer.toUtf8();
    cups_dest_t* dest = cupsGetNamedDest(http_, name.constData(), nullptr);
    if (!dest) {
        dropConnection();
        return false;
    }
    printer_ = dest->name;
    cupsFreeDests(1, dest);
    return true;
}

bool RawSpooler::StartDocument(const QString& title, const QString& outputFile) {
    if (printer_.isEmpty() || jobStarted())
        return false;
    failed_ = false;
    pending_.clear();
    if (!outputFile.isEmpty()) {
        file_ = std::fopen(outputFile.toLocal8Bit().constData(), "wb");
        return file_ != nullptr;
    }
    if (!http_ && !(http_ = connectScheduler()))
        return false;
    const QByteArray jobTitle = title.toUtf8();
    const int job = cupsCreateJob(http_, printer_.constData(), jobTitle.constData(), 0, nullptr);
    if (job <= 0)
        return false;
    if (cupsStartDocument(http_, printer_.constData(), job, jobTitle.constData(), CUPS_FORMAT_RAW,
                          1) != HTTP_STATUS_CONTINUE) {
        cupsCancelJob2(http_, printer_.constData(), job, 0);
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
    else
        failed_ = cupsWriteRequestData(http_, pending_.constData(), pending_.size()) !=
                  HTTP_STATUS_CONTINUE;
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
    const ipp_status_t status = cupsFinishDocument(http_, printer_.constData());
    jobId_ = 0;
    return status == IPP_STATUS_OK;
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
    bool cancelled = false;
    if (http_t* second = connectScheduler()) {
        cancelled = cupsCancelJob2(second, printer_.constData(), jobId_, 0) == IPP_STATUS_OK;
        httpClose(second);
    }
    // The first connection is in the middle of a request that will never be finished.
    dropConnection();
    jobId_ = 0;
    return cancelled;
}

bool RawSpooler::Close() {
    if (jobStarted())
        return false;
    dropConnection();
    printer_.clear();
    return true;
}

void RawSpooler::dropConnection() {
    if (http_)
        httpClose(http_);
    http_ = nullptr;
}

} // namespace krv
