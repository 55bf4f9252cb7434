// The wait window shown while a long step runs without its own progress, such as an
// installer the client waits for.
#pragma once

#include "client/windows/uprogressdialog.h"

class QLabel;

class TfStatus : public TProgressDialog {
    Q_OBJECT
public:
    static constexpr const char* ComponentName = "fStatus";

    explicit TfStatus(QWidget* parent = nullptr);

    // The open wait window of this process, or none.
    static TfStatus* Find();

    QLabel* lbStatus;
};

// Shows the wait window with `text` (creating it when none is open) and lets it paint.
void ShowStatus(const QString& text);
// Removes the wait window, if one is open.
void CloseStatus();
