// The download window: a small always-on-top box with a text above a progress bar, shown for
// one download and freed when it closes.
#pragma once

#include "client/windows/uprogressdialog.h"

#include <QtGlobal>

class QLabel;
class QProgressBar;
class QPushButton;

class TfDownStatus : public TProgressDialog {
    Q_OBJECT
public:
    static constexpr const char* ComponentName = "fDownStatus";

    explicit TfDownStatus(QWidget* parent = nullptr);

    // The open download window of this process, or none.
    static TfDownStatus* Find();

    // Offers the cancel of a download that may be left off (a package's), shown only then.
    void SetCancellable(bool cancellable);
    bool Cancelled() const { return bCancelled; }

    QLabel* lblStatus;
    QProgressBar* PB;
    QPushButton* btnCancel;
    qint64 MaxPos = 0; // expected size of the running download; 0 while unknown

private:
    bool bCancelled = false;
};
