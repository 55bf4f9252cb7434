/*
 * Lets the user pair a firm from the data module's list with a terminal code. The dialog stores
 * nothing itself: a caller may preset both values, runs it, and reads them back after it was
 * accepted. Saving is the one place where they are checked.
 */
#include "client/windows/ufirm.h"
#include "ui_ufirm.h"

#include "client/uclientdm.h"
#include "shared/uaccessible.h"
#include "shared/uformtools.h"
#include "shared/ulib.h"
#include "texts/uorvekinilang.h"

// The data module is kept by reference and must outlive the dialog.
TfFirm::TfFirm(TClientDM& dataModule, QWidget* parent) : QDialog(parent), dm(dataModule) {
    InstallAccessibleControls();
    ui = std::make_unique<Ui::fFirm>();
    ui->setupUi(this);
    SetDialogFrame(this, QSize(394, 117));
    connect(ui->btnSave, &QPushButton::clicked, this, &TfFirm::btnSaveClick);
    connect(ui->btnCancel, &QPushButton::clicked, this, &TfFirm::btnCancelClick);
    FormCreate();
}

void TfFirm::FormCreate() {
    setWindowTitle(GetLangText(QStringLiteral("Client_fFirm_Caption")));
    SetCaption(ui->lblFirmName, GetLangText(QStringLiteral("Client_fFirm_lblFirmName_Caption")));
    SetCaption(ui->lblTerminal, GetLangText(QStringLiteral("Client_fFirm_lblTerminal_Caption")));
    SetCaption(ui->btnSave, GetLangText(QStringLiteral("Client_fFirm_btnSave_Caption")));
    SetCaption(ui->btnCancel, GetLangText(QStringLiteral("Client_fFirm_btnCancel_Caption")));
    FitTexts(this);
    // Each line carries its firm's id as item data, so selecting and reading back go by id and not
    // by position or name.
    for (const auto& firm : dm.oFirmList)
        ui->cbxFirm->addItem(firm->Name, QVariant::fromValue(firm->Id));
    // Adding the first item to an empty combo box selects it; clearing that makes the user choose,
    // which the check on saving relies on.
    ui->cbxFirm->setCurrentIndex(-1);
}

void TfFirm::SelectFirm(std::uint16_t wId) {
    // An unknown id gives index -1 from findData, which clears the selection.
    ui->cbxFirm->setCurrentIndex(ui->cbxFirm->findData(QVariant::fromValue(wId)));
}

std::uint16_t TfFirm::SelectedFirmId() const {
    // With no line selected the data is an invalid variant and the result is 0.
    return ui->cbxFirm->currentData().value<std::uint16_t>();
}

void TfFirm::btnSaveClick() {
    // An error leaves the dialog open with the focus on the field to correct; the firm is checked
    // before the terminal code.
    if (ui->cbxFirm->currentIndex() < 0) {
        ErrorBox(GetLangText(QStringLiteral("Client_Warning_FirmEntFirm")));
        ui->cbxFirm->setFocus();
        return;
    }
    // Taken as typed: a terminal code of blanks is a terminal code.
    if (ui->eTerminal->text().isEmpty()) {
        ErrorBox(GetLangText(QStringLiteral("Client_Warning_FirmEntTerm")));
        ui->eTerminal->setFocus();
        return;
    }
    accept();
}

void TfFirm::btnCancelClick() {
    reject();
}

// Defined here because the form's class is only declared in the header, and deleting it through
// the unique pointer needs the full type.
TfFirm::~TfFirm() = default;

QString TfFirm::Terminal() const {
    return ui->eTerminal->text();
}

void TfFirm::SetTerminal(const QString& terminal) {
    ui->eTerminal->setText(terminal);
}
