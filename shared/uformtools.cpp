#include "uformtools.h"

#include "ufonts.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

void SetDialogFrame(QDialog* dialog, QSize clientSize) {
    dialog->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint);
    dialog->setFixedSize(clientSize);
    dialog->setFont(WindowFont(11));
    dialog->setAutoFillBackground(true);
    QPalette white = dialog->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Base, Qt::white);
    dialog->setPalette(white);
    const QWidget* owner = dialog->parentWidget();
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen)
        dialog->move(screen->availableGeometry().center() - dialog->rect().center());
}

QString PlainCaption(const QString& caption) {
    QString plain;
    plain.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && i + 1 < caption.size())
            ++i;
        plain += caption[i];
    }
    return plain;
}

void SetCaption(QAbstractButton* button, const QString& caption) {
    button->setText(caption);
    button->setAccessibleName(PlainCaption(caption));
}

void SetCaption(QLabel* label, const QString& caption) {
    label->setText(caption);
    label->setAccessibleName(PlainCaption(caption));
    if (QWidget* buddy = label->buddy())
        buddy->setAccessibleName(PlainCaption(caption));
}

void SetCaption(QAction* action, const QString& caption, const QString& hint) {
    action->setText(caption);
    action->setToolTip(hint);
    action->setStatusTip(hint);
}
