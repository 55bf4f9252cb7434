// The progress window of one session: shown while a message arrives, hidden when it is
// complete. Lives on the GUI thread, from VirtualChannelEntry to CHANNEL_EVENT_TERMINATED.
#pragma once

#include "platform/report/reportengine.h"
#include "plugin/ureassembly.h"

#include <QLocale>
#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>

class QLabel;
class QProgressBar;

class TfStatus : public QWidget {
    Q_OBJECT
public:
    explicit TfStatus(QWidget* parent = nullptr);

    // Prepares and shows the window, without making it modal, for a transfer of lwLength bytes.
    void StartStream(std::uint32_t lwLength);
    void SetProgress(int i);
    // The transfer goes on past what was announced: the bar turns busy, the caption shows the
    // `received` bytes so far.
    void ContinueStream(std::uint32_t received);
    // Resets and hides the window.
    void EndStream();
    // Shows the window with `text` and a bar that tells of work under way, for work whose end
    // cannot be foretold (a long report being read); EndStream hides it again.
    void ShowWork(const QString& text);

    // "İlerleme durumu (1.234,50KB)": the size in KiB with the user's regional settings (the
    // system locale, not the interface language the language file chose).
    static QString StreamCaption(std::uint32_t lwLength,
                                 const QLocale& regional = QLocale::system());

    QLabel* lblStatus = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    // The report engine that prints and previews the session's prepared reports.
    krv::report::ReportEngine oReport;

protected:
    void showEvent(QShowEvent* event) override;
    // A close (a close box the window system adds, Alt+F4) is refused: the window shows a
    // transfer and is hidden when the transfer ends.
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    // Centres the window on the screen by its frame.
    void Centre();
    QMargins centredFrame_; // the frame the window was last centred with
};

// The progress window as the session's thread shows a transfer in it: the window's work is
// queued for the GUI thread in order, the boxes wait there until they are closed. A window that
// is gone shows nothing.
class TSessionProgress : public TTransferView {
public:
    explicit TSessionProgress(QPointer<TfStatus> status) : status_(std::move(status)) {}
    void StartStream(std::uint32_t total) override;
    void SetProgress(int percent) override;
    void EndStream() override;
    void ShowMessage(const QString& text) override;
    void ContinueStream(std::uint32_t received) override;
    void AwaitContinuation(std::chrono::milliseconds stall, std::function<bool()> claim,
                           const QString& cutOff) override;

private:
    void post(std::function<void(TfStatus&)> work);
    QPointer<TfStatus> status_;
};
