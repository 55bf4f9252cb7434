#include "udownstatus.h"

#include "uorvekinilang.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TfDownStatus::TfDownStatus(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint) {
    setObjectName(QString::fromLatin1(ComponentName));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(GetLangText(QStringLiteral("Client_fDownStatus_Caption")));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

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
        btnCancel->setEnabled(false);
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblStatus);
    layout->addWidget(PB);
    layout->addWidget(btnCancel, 0, Qt::AlignHCenter);
    setFixedSize(360, 90);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfDownStatus::SetCancellable(bool cancellable) {
    btnCancel->setVisible(cancellable);
    setFixedSize(360, cancellable ? 124 : 90);
}

TfDownStatus* TfDownStatus::Find() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String(ComponentName) && widget->isVisible())
            return qobject_cast<TfDownStatus*>(widget);
    return nullptr;
}
