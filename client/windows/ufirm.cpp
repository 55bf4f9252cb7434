#include "client/windows/ufirm.h"

#include "client/uclientdm.h"
#include "shared/uaccessible.h"
#include "shared/uformtools.h"
#include "shared/ulib.h"
#include "texts/uorvekinilang.h"

TfFirm::TfFirm(TClientDM& dataModule, QWidget* parent) : QDialog(parent), dm(dataModule) {
    InstallAccessibleControls();
    setupUi(this);
    SetDialogFrame(this, QSize(394, 117));
    connect(btnSave, &QPushButton::clicked, this, &TfFirm::btnSaveClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfFirm::btnCancelClick);
    FormCreate();
}

void TfFirm::FormCreate() {
    setWindowTitle(GetLangText(QStringLiteral("Client_fFirm_Caption")));
    SetCaption(lblFirmName, GetLangText(QStringLiteral("Client_fFirm_lblFirmName_Caption")));
    SetCaption(lblTerminal, GetLangText(QStringLiteral("Client_fFirm_lblTerminal_Caption")));
    SetCaption(btnSave, GetLangText(QStringLiteral("Client_fFirm_btnSave_Caption")));
    SetCaption(btnCancel, GetLangText(QStringLiteral("Client_fFirm_btnCancel_Caption")));
    FitTexts(this);
    for (const auto& firm : dm.oFirmList)
        cbxFirm->addItem(firm->Name, QVariant::fromValue(firm->Id));
    cbxFirm->setCurrentIndex(-1);
}

void TfFirm::SelectFirm(std::uint16_t wId) {
    cbxFirm->setCurrentIndex(cbxFirm->findData(QVariant::fromValue(wId)));
}

std::uint16_t TfFirm::SelectedFirmId() const {
    return cbxFirm->currentData().value<std::uint16_t>();
}

void TfFirm::btnSaveClick() {
    if (cbxFirm->currentIndex() < 0) {
        ErrorBox(GetLangText(QStringLiteral("Client_Warning_FirmEntFirm")));
        cbxFirm->setFocus();
        return;
    }
    // Taken as typed: a terminal code of blanks is a terminal code.
    if (eTerminal->text().isEmpty()) {
        ErrorBox(GetLangText(QStringLiteral("Client_Warning_FirmEntTerm")));
        eTerminal->setFocus();
        return;
    }
    accept();
}

void TfFirm::btnCancelClick() {
    reject();
}
