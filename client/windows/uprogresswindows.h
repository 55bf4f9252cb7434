// The data module's progress shown in the client's windows: the download window for downloads,
// the wait window for long steps such as an installer the client waits for.
#pragma once

#include "client/uprogress.h"

class TWindowProgress : public TClientProgress {
public:
    void DownloadOpen(const QString& caption, bool cancellable) override;
    bool DownloadCancelled() override;
    void DownloadWorkBegin(qint64 expected) override;
    void DownloadWork(qint64 received) override;
    void DownloadClose() override;
    void ShowStatus(const QString& text) override;
    void CloseStatus() override;
};
