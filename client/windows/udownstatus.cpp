/*
 * Builds the download window and records a click on its cancel button. The window neither stops
 * the download nor closes itself on cancel; whoever runs the download has to ask for the flag.
 */
#include "client/windows/udownstatus.h"

#include "texts/uorvekinilang.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TfDownStatus::TfDownStatus(QWidget* parent)
    : TProgressDialog(ComponentName, QSize(360, 90), parent) {
    setWindowTitle(GetLangText(QStringLiteral("Client_fDownStatus_Caption")));
    lblStatus = new QLabel(GetLangText(QStringLiteral("Client_fDownStatus_lbStatus_Caption")));
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setAlignment(Qt::AlignCenter);
    lblStatus->setWordWrap(true);
    PB = new QProgressBar;
    PB->setObjectName(QStringLiteral("PB"));
    PB->setRange(0, 100);
    PB->setValue(0);
    btnCancel =
        new QPushButton(GetLangText(QStringLiteral("Client_fDownStatus_btnCancel_Caption")));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->hide();
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        bCancelled = true;
        // One click is enough: the flag is not reset in this class, so the button stays disabled.
        btnCancel->setEnabled(false);
    });
    auto* layout = new QVBoxLayout(this);
    // The widgets were created without a parent; adding them to the window's layout makes the
    // window their owner.
    layout->addWidget(lblStatus);
    layout->addWidget(PB);
    layout->addWidget(btnCancel, 0, Qt::AlignHCenter);
}

void TfDownStatus::SetCancellable(bool cancellable) {
    btnCancel->setVisible(cancellable);
    // The height grows from 90 to 124 to make room for the button's row.
    setFixedSize(360, cancellable ? 124 : 90);
}

TfDownStatus* TfDownStatus::Find() {
    return FindOpen<TfDownStatus>(ComponentName);
}
