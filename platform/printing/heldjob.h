// Print jobs on CUPS that print only once the scheduler holds their whole document. A document
// goes up in chunks, and a scheduler that stops in the middle of an upload takes what it got up
// to the cut for a whole document and prints it: a job is therefore created held and released
// only when the scheduler has answered that it took all of its document, and one that is not
// released stays held until it is cancelled, so that nothing of it prints.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

typedef struct _http_s http_t;

namespace krv {

// A job attribute by the name and in the form the print system's tools take it ("copies", "3").
using JobOption = std::pair<QByteArray, QByteArray>;

// The scheduler's own words on the last request of this thread that it refused or that failed,
// with the IPP status: "Printer \"Bilet\" is not accepting jobs. (IPP status 0x0506)".
QString SchedulerWords();

// A new connection to the scheduler that CUPS_SERVER names, or null.
http_t* ConnectScheduler();

// The IPP address of a queue on the scheduler, or empty.
QByteArray QueueUri(const QByteArray& queue);

// IPP's limit on a name (a job's and its document's): 255 bytes of UTF-8. A longer title is cut
// there, at a whole character, so that no scheduler refuses the job for its name.
inline constexpr qsizetype kMaxJobTitleBytes = 255;
QByteArray JobTitle(const QByteArray& utf8);

// Creates a held job on the queue (looked up before) and starts its one document, of the MIME
// type `format`, on `http`: the job's id, or 0 when the scheduler refused either step, with no
// job left behind. The title is cut to what the scheduler takes (JobTitle).
int StartHeldJob(http_t* http, const QByteArray& queue, const QByteArray& title, const char* format,
                 const QList<JobOption>& options = {});

// Ends the started document's upload and lets the job print: true only when the scheduler has
// answered that it took the whole document and has released the job. On false the job stays
// held for CancelJob, and the connection is in no state for another request.
bool FinishHeldJob(http_t* http, const QByteArray& queue, int job);

// Cancels the job on a connection of its own, since the job's may be in the middle of a request
// that will never be finished; false when the scheduler did not.
bool CancelJob(const QByteArray& queue, int job);

} // namespace krv
