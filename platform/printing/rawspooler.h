// Raw print jobs on CUPS: the bytes of a document go to a queue unchanged, without a driver.
// One object serves one printer and one job at a time, on the thread that uses it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <memory>
#include <optional>

typedef struct _http_s http_t;

namespace krv {

// The names of the installed destinations, as the scheduler lists them.
QStringList InstalledPrinters();
// The installed name that equals `name` without regard to case, or nothing.
std::optional<QString> FindInstalledPrinter(const QString& name);
// The scheduler's default destination, or empty.
QString DefaultPrinter();

// A connection to the scheduler that a series of documents shares, so that each one spares the
// connect and a full listing of the destinations. It stays open between documents and is made
// anew when the scheduler closed it or CUPS_SERVER names another one. One thread at a time.
class SchedulerConnection {
public:
    SchedulerConnection() = default;
    SchedulerConnection(const SchedulerConnection&) = delete;
    SchedulerConnection& operator=(const SchedulerConnection&) = delete;
    ~SchedulerConnection();

    // The open connection, connected anew when needed; null when the scheduler is not there.
    http_t* Get();
    // Closes it, for instance when a request on it was left unfinished.
    void Drop();

    // The installed destination that equals `name` without regard to case: the queue of that
    // name asked for alone, else the whole list searched. Nothing when there is none.
    std::optional<QString> FindPrinter(const QString& name);
    // The queue of that name as the scheduler spells it, asked for alone.
    std::optional<QString> FindQueue(const QString& name);

private:
    http_t* http_ = nullptr;
    QByteArray server_;
};

class RawSpooler {
public:
    // Without a shared connection the spooler connects at Open and disconnects at Close.
    explicit RawSpooler(SchedulerConnection* shared = nullptr);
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
    // Sends what is left and finishes the job, which prints only from here on: it is held until
    // the scheduler has taken the whole document. False leaves it held and started, for Abort.
    bool EndDocument();
    // Cancels the started job (on a second connection, since the first one is streaming).
    bool Abort();
    bool Close();

    int JobId() const { return jobId_; }
    // What the scheduler said when a step above failed (its status text), empty when it did not.
    const QString& LastError() const { return error_; }

private:
    bool jobStarted() const { return jobId_ > 0 || file_ != nullptr; }
    bool flush();
    void dropConnection();

    std::unique_ptr<SchedulerConnection> own_;
    SchedulerConnection* connection_;
    http_t* http_ = nullptr; // the connection's, while a job streams on it
    QByteArray printer_;
    int jobId_ = 0;
    std::FILE* file_ = nullptr;
    bool failed_ = false;
    QByteArray pending_;
    QString error_;
};

} // namespace krv
