#include "uokcdaisyfx1200c.h"

#include "ulib.h"
#include "uorvekinilang.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TOKCDaisyFX1200CF::TOKCDaisyFX1200CF(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowMinMaxButtonsHint) {
    setObjectName(QStringLiteral("OKCDaisyFX1200CF"));
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(327, 120);
    lblFicheNo = new QLabel(this);
    lblFicheNo->setObjectName(QStringLiteral("lblFicheNo"));
    lblFicheNo->setGeometry(12, 16, 130, 16);
    eReceiptNo = new QLineEdit(this);
    eReceiptNo->setObjectName(QStringLiteral("eReceiptNo"));
    eReceiptNo->setGeometry(150, 12, 165, 22);
    lblFiscalSerial = new QLabel(this);
    lblFiscalSerial->setObjectName(QStringLiteral("lblFiscalSerial"));
    lblFiscalSerial->setGeometry(12, 48, 138, 16);
    eFiscalSerial = new QLineEdit(this);
    eFiscalSerial->setObjectName(QStringLiteral("eFiscalSerial"));
    eFiscalSerial->setGeometry(150, 44, 165, 22);
    lblFicheNo->setBuddy(eReceiptNo);
    lblFiscalSerial->setBuddy(eFiscalSerial);
    btnSave = new QPushButton(this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setGeometry(150, 82, 80, 26);
    btnSave->setDefault(true);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(235, 82, 80, 26);
    btnCancel->setAutoDefault(false);
    connect(btnSave, &QPushButton::clicked, this, &TOKCDaisyFX1200CF::btnSaveClick);
    connect(btnCancel, &QPushButton::clicked, this, &TOKCDaisyFX1200CF::btnCancelClick);
    FormCreate();
}

void TOKCDaisyFX1200CF::FormCreate() {
    setWindowTitle(GetLangText(QStringLiteral("RDPPlugin_OKCDaisyFX1200CF_Caption")));
    lblFicheNo->setText(
        GetLangText(QStringLiteral("RDPPlugin_OKCDaisyFX1200CF_lblFicheNo_Caption")));
    lblFiscalSerial->setText(
        GetLangText(QStringLiteral("RDPPlugin_OKCDaisyFX1200CF_lblFiscalSerial_Caption")));
    btnSave->setText(GetLangText(QStringLiteral("RDPPlugin_OKCDaisyFX1200CF_btnSave_Caption")));
    btnCancel->setText(GetLangText(QStringLiteral("RDPPlugin_OKCDaisyFX1200CF_btnCancel_Caption")));
    FAllowClose = false;
}

void TOKCDaisyFX1200CF::btnCancelClick() {
    if (!ConfirmBox(GetLangText(QStringLiteral("RDPPlugin_fOKCDaisyFX1200C_Confirm_Cancel"))))
        return;
    FAllowClose = true;
    done(QDialog::Rejected);
}

void TOKCDaisyFX1200CF::btnSaveClick() {
    if (eReceiptNo->text().trimmed().isEmpty()) {
        WarningBox(GetLangText(QStringLiteral("RDPPlugin_fOKCDaisyFX1200C_Validation_FicheNo")));
        eReceiptNo->setFocus();
        return;
    }
    if (eFiscalSerial->text().trimmed().isEmpty()) {
        WarningBox(GetLangText(QStringLiteral("RDPPlugin_fOKCDaisyFX1200C_Validation_FiscalNo")));
        eFiscalSerial->setFocus();
        return;
    }
    FAllowClose = true;
    done(QDialog::Accepted);
}

void TOKCDaisyFX1200CF::closeEvent(QCloseEvent* event) {
    if (FAllowClose)
        event->accept();
    else
        event->ignore();
}

void TOKCDaisyFX1200CF::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        btnCancelClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Esc and the window manager's close both come here: only the buttons may end the dialog.
void TOKCDaisyFX1200CF::reject() {
    if (FAllowClose)
        QDialog::reject();
}
