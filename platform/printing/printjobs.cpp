/*
 * Fetches the user's jobs from all queues over a connection opened for this one call, and copies
 * those above the given id into a list sorted by id.
 */
#include "platform/printing/printjobs.h"

#include "platform/printing/heldjob.h"

#include <cups/cups.h>

#include <algorithm>

namespace krv {

std::optional<QList<PrintJob>> OwnPrintJobs(int afterId) {
    http_t* http = ConnectScheduler();
    if (!http)
        return std::nullopt;
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(http, &jobs, nullptr, 1, CUPS_WHICHJOBS_ALL);
    // Tells a failed query, which returns nullopt, from a user without matching jobs, who gets an
    // empty list; a count of -1 also keeps the loop from running.
    const bool asked = count >= 0 && cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE;
    QList<PrintJob> found;
    for (int i = 0; i < count; ++i)
        if (jobs[i].id > afterId)
            found.append({jobs[i].id, QString::fromUtf8(jobs[i].dest),
                          QString::fromUtf8(jobs[i].title), jobs[i].size});
    cupsFreeJobs(count, jobs);
    httpClose(http);
    if (!asked)
        return std::nullopt;
    std::sort(found.begin(), found.end(),
              [](const PrintJob& a, const PrintJob& b) { return a.id < b.id; });
    return found;
}

} // namespace krv
