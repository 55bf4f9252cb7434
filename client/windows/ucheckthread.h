// The main window's connectivity monitor: a worker that tries a TCP connection to public DNS
// servers and posts whether one succeeded. Probes run on the worker, so the window never waits
// for the network; the window only paints the result.
#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>
#include <atomic>

struct TProbeTarget {
    QString host;
    quint16 port = 0;
};

// "host:port,host:port" as the build settings give them; entries that do not parse are left out.
QList<TProbeTarget> ParseProbeTargets(const QString& text);
QList<TProbeTarget> BuildProbeTargets();

class TCheckThread : public QThread {
    Q_OBJECT
public:
    static constexpr int PeriodMs = 5000;

    // A negative time-out takes the build's.
    explicit TCheckThread(QList<TProbeTarget> targets = BuildProbeTargets(), int timeoutMs = -1,
                          int periodMs = PeriodMs, QObject* parent = nullptr);
    // Stops the worker at once (a running probe ends within its time-out) and waits for it.
    ~TCheckThread() override;

    // Probes run only while the main window is visible; becoming visible probes without
    // waiting out the rest of the period.
    void setWindowVisible(bool visible);

    // The result of one probe: true when any target accepted a connection. Tried in order; the
    // first that answers ends the probe.
    static bool CheckConnection(const QList<TProbeTarget>& targets, int timeoutMs);

signals:
    // One finished probe (delivered to receivers on their own thread).
    void Checked(bool connected);

protected:
    void run() override;

private:
    const QList<TProbeTarget> targets_;
    const int timeoutMs_;
    const int periodMs_;
    QMutex mutex_;
    QWaitCondition wake_;
    bool stop_ = false;
    bool visible_ = false;
    bool firstDone_ = false;
};
