#include "ulib.h"

#include <QApplication>
#include <QMessageBox>

namespace {

MessageBoxHandler& handler() {
    static MessageBoxHandler h;
    return h;
}

bool showBox(TMessageBoxKind kind, const QString& text) {
    if (handler())
        return handler()(kind, text);
    QMessageBox box(kind == TMessageBoxKind::Confirm ? QMessageBox::Question
                    : kind == TMessageBoxKind::Error ? QMessageBox::Critical
                                                     : QMessageBox::Warning,
                    QString::fromLatin1(ApplicationTitle), text,
                    kind == TMessageBoxKind::Confirm ? QMessageBox::Yes | QMessageBox::No
                                                     : QMessageBox::Ok);
    box.setObjectName(QStringLiteral("krvMessageBox"));
    box.setAttribute(Qt::WA_QuitOnClose, false);
    return box.exec() == QMessageBox::Yes;
}

} // namespace

void SetMessageBoxHandler(MessageBoxHandler h) {
    handler() = std::move(h);
}

bool ConfirmBox(const QString& text) {
    return showBox(TMessageBoxKind::Confirm, text);
}

void ErrorBox(const QString& text) {
    showBox(TMessageBoxKind::Error, text);
}

void WarningBox(const QString& text) {
    showBox(TMessageBoxKind::Warning, text);
}
