#include "uokcdaisyfx1200c.h"

#include "ucontent.h"
#include "ufonts.h"
#include "uformtools.h"
#include "ulib.h"
#include "uorvekinilang.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <algorithm>

namespace {

// The dialog as designed; it grows only where a text of the language file needs more room.
constexpr int kWidth = 327, kHeight = 120;
constexpr int kMargin = 12;       // to the window's edges
constexpr int kEditLeft = 150;    // where the edits start when the labels leave them room
constexpr int kEditMinimum = 120; // what is left to type in
constexpr int kButtonWidth = 80, kButtonGap = 5;

} // namespace

TOKCDaisyFX1200CF::TOKCDaisyFX1200CF(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowMinMaxButtonsHint) {
    setObjectName(QStringLiteral("OKCDaisyFX1200CF"));
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(WindowFont(11));
    lblFicheNo = new QLabel(this);
    lblFicheNo->setObjectName(QStringLiteral("lblFicheNo"));
    eReceiptNo = new QLineEdit(this);
    eReceiptNo->setObjectName(QStringLiteral("eReceiptNo"));
    lblFiscalSerial = new QLabel(this);
    lblFiscalSerial->setObjectName(QStringLiteral("lblFiscalSerial"));
    eFiscalSerial = new QLineEdit(this);
    eFiscalSerial->setObjectName(QStringLiteral("eFiscalSerial"));
    lblFicheNo->setBuddy(eReceiptNo);
    lblFiscalSerial->setBuddy(eFiscalSerial);
    btnSave = new QPushButton(this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setDefault(true);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    connect(btnSave, &QPushButton::clicked, this, &TOKCDaisyFX1200CF::btnSaveClick);
    connect(btnCancel, &QPushButton::clicked, this, &TOKCDaisyFX1200CF::btnCancelClick);
    FormCreate();
}

void TOKCDaisyFX1200CF::FormCreate() {
    setWindowTitle(GetLangText(QStringLiteral("RDPPlugin_OKCDaisyFX1200CF_Caption")));
    SetCaption(lblFicheNo,
               GetLangText(QStringLiteral("RDPPlugin_OKCDaisyFX1200CF_lblFicheNo_Caption")));
    SetCaption(lblFiscalSerial,
               GetLangText(QStringLiteral("RDPPlugin_OKCDaisyFX1200CF_lblFiscalSerial_Caption")));
    SetCaption(btnSave, GetLangText(QStringLiteral("RDPPlugin_OKCDaisyFX1200CF_btnSave_Caption")));
    SetCaption(btnCancel,
               GetLangText(QStringLiteral("RDPPlugin_OKCDaisyFX1200CF_btnCancel_Caption")));
    LayOut();
    FAllowClose = false;
}

void TOKCDaisyFX1200CF::LayOut() {
    // The labels' column is as wide as the wider caption; the edits take the rest.
    const int labels =
        std::max(lblFicheNo->sizeHint().width(), lblFiscalSerial->sizeHint().width());
    const int editLeft = std::max(kEditLeft, kMargin + labels + 8);
    const int button =
        std::max({kButtonWidth, btnSave->sizeHint().width(), btnCancel->sizeHint().width()});
    // The caption is shown whole: its text in a title face (taken as the window's, bold) beside
    // the title bar's icon and its two buttons.
    QFont title = font();
    title.setBold(true);
    const int caption = QFontMetrics(title).horizontalAdvance(windowTitle()) +
                        3 * style()->pixelMetric(QStyle::PM_TitleBarHeight) + 2 * kMargin;
    const int width = std::max({kWidth, editLeft + kEditMinimum + kMargin,
                                2 * kMargin + 2 * button + kButtonGap, caption});
    lblFicheNo->setGeometry(kMargin, 16, editLeft - 8 - kMargin, 16);
    eReceiptNo->setGeometry(editLeft, 12, width - kMargin - editLeft, 22);
    lblFiscalSerial->setGeometry(kMargin, 48, editLeft - 8 - kMargin, 16);
    eFiscalSerial->setGeometry(editLeft, 44, width - kMargin - editLeft, 22);
    btnCancel->setGeometry(width - kMargin - button, 82, button, 26);
    btnSave->setGeometry(btnCancel->x() - kButtonGap - button, 82, button, 26);
    setFixedSize(width, kHeight);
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
    // What would reach the register program other than as typed is refused with its reason.
    const QString refusal = FiscalCancelRefusal(eReceiptNo->text(), eFiscalSerial->text());
    if (!refusal.isEmpty()) {
        WarningBox(refusal);
        (FiscalCancelRefusal(eReceiptNo->text(), QString()).isEmpty() ? eFiscalSerial : eReceiptNo)
            ->setFocus();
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
