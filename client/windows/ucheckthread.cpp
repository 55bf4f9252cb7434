/*
 * Probes a list of targets on a worker thread and signals each result until the object is
 * destroyed. The mutex guards the stop, visibility and first-probe flags, and the wait condition
 * lets the other threads cut the worker's sleep short.
 */
#include "client/windows/ucheckthread.h"

#include "generated/buildconfig.h"

#include <QDeadlineTimer>
#include <QTcpSocket>

QList<TProbeTarget> ParseProbeTargets(const QString& text) {
    QList<TProbeTarget> targets;
    for (const QString& entry : text.split(u',', Qt::SkipEmptyParts)) {
        // Splits at the last colon and needs a host before it: "a:53" is kept, while ":53", "a",
        // "a:0" and "a:70000" are dropped.
        const qsizetype colon = entry.lastIndexOf(u':');
        bool ok = false;
        const uint port = colon > 0 ? entry.mid(colon + 1).trimmed().toUInt(&ok) : 0;
        if (ok && port > 0 && port <= 65535)
            targets.append({entry.left(colon).trimmed(), static_cast<quint16>(port)});
    }
    return targets;
}

QList<TProbeTarget> BuildProbeTargets() {
    return ParseProbeTargets(QString::fromUtf8(krv::build::ProbeTargets));
}

TCheckThread::TCheckThread(QList<TProbeTarget> targets, int timeoutMs, int periodMs,
                           QObject* parent)
    : QThread(parent), targets_(std::move(targets)),
      timeoutMs_(timeoutMs >= 0 ? timeoutMs : krv::build::ProbeTimeoutMs), periodMs_(periodMs) {}

// The flag is set under the mutex so that the worker cannot miss the wake between its test and its
// wait. The inner scope releases the mutex before joining, since the worker must retake it to
// finish.
TCheckThread::~TCheckThread() {
    {
        QMutexLocker lock(&mutex_);
        stop_ = true;
        wake_.wakeAll();
    }
    wait();
}

void TCheckThread::setWindowVisible(bool visible) {
    QMutexLocker lock(&mutex_);
    // Only the change from hidden to visible wakes the worker; repeated calls with true do not add
    // probes.
    if (visible && !visible_)
        wake_.wakeAll();
    visible_ = visible;
}

bool TCheckThread::CheckConnection(const QList<TProbeTarget>& targets, int timeoutMs) {
    for (const TProbeTarget& target : targets) {
        // A completed connect counts; no answer from the server is needed.
        QTcpSocket socket;
        socket.connectToHost(target.host, target.port);
        // The time-out applies to each target, so two silent ones can take twice as long.
        const bool connected = socket.waitForConnected(timeoutMs);
        socket.abort();
        if (connected)
            return true;
    }
    return false;
}

void TCheckThread::run() {
    QMutexLocker lock(&mutex_);
    while (!stop_) {
        // The first probe runs at once, so the label is right as soon as possible; later ones
        // only while the window can be seen.
        if (visible_ || !firstDone_) {
            firstDone_ = true;
            // Released while probing, so that a visibility change or the destructor does not block
            // on the network.
            lock.unlock();
            const bool connected = CheckConnection(targets_, timeoutMs_);
            lock.relock();
            if (stop_)
                break;
            // Sent with the mutex held: a slot run directly on this thread must not call
            // setWindowVisible, which would deadlock.
            emit Checked(connected);
            wake_.wait(&mutex_, QDeadlineTimer(periodMs_));
        } else {
            // No deadline here: a hidden window sleeps until it is shown or the worker is stopped.
            wake_.wait(&mutex_);
        }
    }
}
