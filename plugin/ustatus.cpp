#include "ustatus.h"

#include "uorvekinilang.h"
#include "utexts.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QScreen>

TfStatus::TfStatus(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("fStatus"));
    setAttribute(Qt::WA_QuitOnClose, false);
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    setFixedSize(362, 66);
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(11);
    setFont(tahoma);
    setWindowTitle(QStringLiteral("Veri aktarımı"));
    lblStatus = new QLabel(QStringLiteral("İlerleme durumu"), this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->move(16, 13);
    lblStatus->resize(329, 16);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(16, 32, 329, 17);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    FormCreate();
}

void TfStatus::FormCreate() {
    setWindowTitle(GetLangText(QStringLiteral("RDPPlugin_fStatus_Caption")));
}

QString TfStatus::StreamCaption(std::uint32_t lwLength, const QLocale& regional) {
    return GetLangText(QStringLiteral("RDPPlugin_fStatus_String_Process")) +
           QStringLiteral(" (%1)").arg(DocumentSizeText(lwLength, regional));
}

void TfStatus::StartStream(std::uint32_t lwLength) {
    lblStatus->setText(StreamCaption(lwLength));
    SetProgress(0);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    show();
}

void TfStatus::SetProgress(int i) {
    ProgressBar1->setValue(i);
}

void TfStatus::EndStream() {
    lblStatus->setText(GetLangText(QStringLiteral("RDPPlugin_fStatus_String_Process")));
    SetProgress(0);
    hide();
}

void TfStatus::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    raise();
}
