/*
 * Keeps a small white window on screen until Finish is called: closeEvent ignores every close
 * request while finishing_ is false, and keyPressEvent swallows Escape before QDialog can act on
 * it.
 */
#include "client/windows/uprogressdialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QScreen>

TProgressDialog::TProgressDialog(const char* componentName, QSize size, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint) {
    setObjectName(QString::fromLatin1(componentName));
    setAttribute(Qt::WA_DeleteOnClose);
    // Closing this window must not end the application, even when no other window is visible at
    // that moment.
    setAttribute(Qt::WA_QuitOnClose, false);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setFixedSize(size);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TProgressDialog::Finish() {
    // Set first, because close() runs closeEvent at once and that reads the flag.
    finishing_ = true;
    close();
}

void TProgressDialog::closeEvent(QCloseEvent* event) {
    if (finishing_)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

void TProgressDialog::keyPressEvent(QKeyEvent* event) {
    // Escape would reject the dialog, which hides it.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
