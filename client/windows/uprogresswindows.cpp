/*
 * Passes progress calls on to the download and wait windows without keeping a pointer to either.
 * The download calls look the window up through Find each time, so with none open they do nothing,
 * except DownloadOpen, which creates one.
 */
#include "client/windows/uprogresswindows.h"

#include "client/windows/udownstatus.h"
#include "client/windows/ustatus.h"

#include <QLabel>
#include <QProgressBar>

void TWindowProgress::DownloadOpen(const QString& caption, bool cancellable) {
    if (TfDownStatus::Find())
        return;
    auto* window = new TfDownStatus;
    window->lblStatus->setText(caption);
    window->SetCancellable(cancellable);
    window->show();
}

bool TWindowProgress::DownloadCancelled() {
    const TfDownStatus* window = TfDownStatus::Find();
    return window && window->Cancelled();
}

void TWindowProgress::DownloadWorkBegin(qint64 expected) {
    if (TfDownStatus* window = TfDownStatus::Find())
        window->MaxPos = expected;
}

void TWindowProgress::DownloadWork(qint64 received) {
    TfDownStatus* window = TfDownStatus::Find();
    // Without a known positive size there is no percentage to show, and the division below would
    // fail on zero.
    if (!window || window->MaxPos <= 0)
        return;
    // Whole per cent rounded down: 50 of 200 bytes give 25.
    window->PB->setValue(static_cast<int>(qMin<qint64>(received * 100 / window->MaxPos, 100)));
    if (received == window->MaxPos)
        window->Finish();
}

void TWindowProgress::DownloadClose() {
    if (TfDownStatus* window = TfDownStatus::Find())
        window->Finish();
}

void TWindowProgress::ShowStatus(const QString& text) {
    ::ShowStatus(text);
}

void TWindowProgress::CloseStatus() {
    ::CloseStatus();
}
