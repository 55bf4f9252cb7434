#include "ustatus.h"

#include "uorvekinilang.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

TfStatus::TfStatus(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint) {
    setObjectName(QString::fromLatin1(ComponentName));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(GetLangText(QStringLiteral("Client_fStatus_Caption")));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    lbStatus = new QLabel(GetLangText(QStringLiteral("Client_fStatus_lbStatus_Caption")));
    lbStatus->setObjectName(QStringLiteral("lbStatus"));
    lbStatus->setAlignment(Qt::AlignCenter);
    lbStatus->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbStatus);
    setFixedSize(360, 70);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TfStatus* TfStatus::Find() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String(ComponentName) && widget->isVisible())
            return qobject_cast<TfStatus*>(widget);
    return nullptr;
}

void ShowStatus(const QString& text) {
    TfStatus* window = TfStatus::Find();
    if (!window)
        window = new TfStatus;
    window->lbStatus->setText(text);
    window->show();
    window->raise();
    QCoreApplication::processEvents();
}

void CloseStatus() {
    if (TfStatus* window = TfStatus::Find())
        window->close();
    QCoreApplication::processEvents();
}
