// Raw print jobs on CUPS: the bytes of a document go to a queue unchanged, without a driver.
// One object serves one printer and one job at a time, on the thread that uses it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <optional>

typedef struct _http_s http_t;

namespace krv {

// The names of the installed destinations, as the scheduler lists them.
QStringList InstalledPrinters();
// The installed name that equals `name` without regard to case, or nothing.
std::optional<QString> FindInstalledPrinter(const QString& name);
// The scheduler's default destination, or empty.
QString DefaultPrinter();

class RawSpooler {
public:
    RawSpooler() = default;
    RawSpooler(const RawSpooler&) = delete;
    RawSpooler& operator=(const RawSpooler&) = delete;
    ~RawSpooler();

    // Connects to the scheduler; true when the destination exists.
    bool Open(const QString& printer);
    // Starts a raw job titled `title`; with `outputFile` not empty the job's bytes go to that
    // file instead.
    bool StartDocument(const QString& title, const QString& outputFile);
    // Pages have no counterpart in a raw job: both succeed inside a started document.
    bool StartPage() const { return jobStarted(); }
    bool EndPage() const { return jobStarted(); }
    // Accepts the bytes for the job; the count taken, 0 when the job refuses them.
    qsizetype Write(const char* data, qsizetype length);
    // Sends what is left and finishes the job.
    bool EndDocument();
    // Cancels the started job (on a second connection, since the first one is streaming).
    bool Abort();
    bool Close();

    int JobId() const { return jobId_; }

private:
    bool jobStarted() const { return jobId_ > 0 || file_ != nullptr; }
    bool flush();
    void dropConnection();

    http_t* http_ = nullptr;
    QByteArray printer_;
    int jobId_ = 0;
    std::FILE* file_ = nullptr;
    bool failed_ = false;
    QByteArray pending_;
};

} // namespace krv
