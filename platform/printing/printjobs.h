// The print jobs the scheduler holds for the running user, so a program can see which jobs a
// step of its own made (a support tool checking that a document reached a queue).
#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace krv {

struct PrintJob {
    int id = 0;
    QString printer;
    QString title;
    qint64 kilobytes = 0; // the size the scheduler states, in whole kilobytes
};

// The user's jobs in every state, oldest first, with an id above `afterId`; nothing when the
// scheduler cannot be asked.
std::optional<QList<PrintJob>> OwnPrintJobs(int afterId = 0);

} // namespace krv
