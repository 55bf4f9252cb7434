/*
 * Polls for the active modal widget every 50 ms and deals with one per tick. A message box is
 * printed and answered by a click on its button; any other window is announced by title and
 * rejected or closed. The timer starts in the constructor, so an object works as soon as an event
 * loop runs.
 */
#include "modalanswerer.h"

#include "diagcommand.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <cstdio>

ModalAnswerer::ModalAnswerer(bool yes, QObject* parent) : QObject(parent), yes_(yes) {
    connect(&timer_, &QTimer::timeout, this, &ModalAnswerer::look);
    timer_.start(50);
}

void ModalAnswerer::look() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        PrintMessageLine(box->text());
        // A question gets the configured answer; a box without that button gets OK, and one with
        // neither is rejected.
        QAbstractButton* button = box->button(yes_ ? QMessageBox::Yes : QMessageBox::No);
        if (!button)
            button = box->button(QMessageBox::Ok);
        if (button)
            button->click();
        else
            box->reject();
        return;
    }
    std::printf("window: %s\n", modal->windowTitle().toUtf8().constData());
    std::fflush(stdout);
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
}
