/*
 * Shows and removes the wait window, found by name on each call instead of being kept in a
 * variable. Both free functions run the event loop once before they return, because the caller's
 * long step may keep it from running; other pending events are handled then too.
 */
#include "client/windows/ustatus.h"

#include "texts/uorvekinilang.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

TfStatus::TfStatus(QWidget* parent) : TProgressDialog(ComponentName, QSize(360, 70), parent) {
    setWindowTitle(GetLangText(QStringLiteral("Client_fStatus_Caption")));
    lbStatus = new QLabel(GetLangText(QStringLiteral("Client_fStatus_lbStatus_Caption")));
    lbStatus->setObjectName(QStringLiteral("lbStatus"));
    lbStatus->setAlignment(Qt::AlignCenter);
    lbStatus->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbStatus);
}

TfStatus* TfStatus::Find() {
    return FindOpen<TfStatus>(ComponentName);
}

void ShowStatus(const QString& text) {
    TfStatus* window = TfStatus::Find();
    // Nobody owns this window; it frees itself when Finish closes it.
    if (!window)
        window = new TfStatus;
    window->lbStatus->setText(text);
    window->show();
    window->raise();
    QCoreApplication::processEvents();
}

void CloseStatus() {
    if (TfStatus* window = TfStatus::Find())
        window->Finish();
    QCoreApplication::processEvents();
}
