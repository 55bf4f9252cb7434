// What the data module shows while it works: the download window with its progress and the
// wait window of a long step. The client's windows implement it; a program without windows
// (a support tool, a test of the data module alone) passes none and nothing is shown.
#pragma once

#include <QString>
#include <QtGlobal>

class TClientProgress {
public:
    virtual ~TClientProgress() = default;

    // Opens the download window with `caption`, unless one is already open; a `cancellable`
    // one (a package's) offers the user a cancel.
    virtual void DownloadOpen(const QString& caption, bool cancellable) = 0;
    // True once the user cancelled the open download window.
    virtual bool DownloadCancelled() { return false; }
    // The size the running download announced; 0 while unknown.
    virtual void DownloadWorkBegin(qint64 expected) = 0;
    virtual void DownloadWork(qint64 received) = 0;
    // Closes the download window, if one is open.
    virtual void DownloadClose() = 0;

    virtual void ShowStatus(const QString& text) = 0;
    virtual void CloseStatus() = 0;
};
