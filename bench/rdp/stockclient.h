// Stock xfreerdp (the build's FreeRDP's: xfreerdp or xfreerdp3) as the second client of bench_rdp's
// rounds, on a private X server: it loads our add-in libKRVRdp-client.so for channel "KRVRdp"
// (/vc:KRVRdp) as it would from an installation, and the add-in loads the capture plug-in as the
// plug-in beside it, so the stock client's figures come from the same plug-in as our control's.
#pragma once

#include "tests/rdp/rdptestsupport.h"

#include <QString>

namespace krvbench {

class StockClient {
public:
    // Makes the add-in's folder in `workDir` (the add-in `addin`, the plug-in `plugin` beside
    // it) and starts the X server. False, with `why`, when xfreerdp cannot be had (it is
    // installed with apt-get when missing, which needs root) or the X server does not start.
    bool Prepare(const QString& workDir, const QString& addin, const QString& plugin, QString& why);

    // One session to the server on loopback `port`, until the server ends it, with the
    // plug-in's notes in `captureDir`. `startNs` is when xfreerdp was started, on the monotonic
    // clock. False when it did not start or end.
    bool RunSession(int port, const QString& captureDir, long long& startNs);

private:
    krvtest::XServer display_;
    QString program_;
    QString workDir_;
    QString addinDir_;
};

// The monotonic clock, in nanoseconds, as the capture plug-in notes its events.
long long MonotonicNs();

} // namespace krvbench
