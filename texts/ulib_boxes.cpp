#include "texts/ulib_boxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>

namespace {

MessageBoxHandler& handler() {
    static MessageBoxHandler h;
    return h;
}

// A window of the program that stays above the others (the plug-in's progress window of a
// session), the one showing if any.
QWidget* stayingOnTop() {
    QWidget* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if ((w->windowFlags() & Qt::WindowStaysOnTopHint) && (!found || w->isVisible()))
            found = w;
    return found;
}

QMessageBox::Icon iconOf(TMessageBoxKind kind) {
    switch (kind) {
    case TMessageBoxKind::Confirm:
        return QMessageBox::Question;
    case TMessageBoxKind::Error:
        return QMessageBox::Critical;
    case TMessageBoxKind::Warning:
        return QMessageBox::Warning;
    case TMessageBoxKind::Info:
        break;
    }
    return QMessageBox::Information;
}

// A box is read and answered before anything else: above every window of the program, one
// that stays on top included (also one that shows while the box is open), and with the
// keyboard focus.
void putOnTop(QMessageBox& box) {
    box.setAttribute(Qt::WA_QuitOnClose, false);
    if (QWidget* top = stayingOnTop()) {
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        box.winId();
        if (top->isVisible() && top->windowHandle())
            box.windowHandle()->setTransientParent(top->windowHandle());
    }
    QTimer::singleShot(0, &box, [&box] {
        box.raise();
        box.activateWindow();
    });
}

bool showBox(TMessageBoxKind kind, const QString& text, bool defaultNo = false) {
    if (handler())
        return handler()(kind, text);
    QMessageBox box(iconOf(kind), QString::fromLatin1(ApplicationTitle), text,
                    kind == TMessageBoxKind::Confirm ? QMessageBox::Yes | QMessageBox::No
                                                     : QMessageBox::Ok);
    box.setObjectName(QStringLiteral("krvMessageBox"));
    if (defaultNo) {
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
    }
    putOnTop(box);
    return box.exec() == QMessageBox::Yes;
}

} // namespace

void SetMessageBoxHandler(MessageBoxHandler h) {
    handler() = std::move(h);
}

bool ConfirmBox(const QString& text) {
    return showBox(TMessageBoxKind::Confirm, text);
}

bool ConfirmBoxDefaultNo(const QString& text) {
    return showBox(TMessageBoxKind::Confirm, text, true);
}

void ErrorBox(const QString& text) {
    showBox(TMessageBoxKind::Error, text);
}

void WarningBox(const QString& text) {
    showBox(TMessageBoxKind::Warning, text);
}

void InfoBox(const QString& text) {
    showBox(TMessageBoxKind::Info, text);
}

QMessageBox* OpenLastingInfoBox(const QString& text) {
    if (handler()) {
        handler()(TMessageBoxKind::Info, text);
        return nullptr;
    }
    auto* box = new QMessageBox(iconOf(TMessageBoxKind::Info),
                                QString::fromLatin1(ApplicationTitle), text, QMessageBox::Ok);
    box->setObjectName(QStringLiteral("krvLastingBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    putOnTop(*box);
    box->show();
    return box;
}
