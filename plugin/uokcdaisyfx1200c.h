// The receipt-cancel dialog of the fiscal register: asks for the receipt number and the fiscal
// memory serial number, and closes only through its two buttons.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TOKCDaisyFX1200CF : public QDialog {
    Q_OBJECT
public:
    explicit TOKCDaisyFX1200CF(QWidget* owner = nullptr);

    QLabel* lblFicheNo = nullptr;
    QLabel* lblFiscalSerial = nullptr;
    QLineEdit* eReceiptNo = nullptr;
    QLineEdit* eFiscalSerial = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;

    void btnSaveClick();
    void btnCancelClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    void FormCreate();
    // Places the controls for their texts: the design's 327 x 120, wider only where a text
    // needs more room.
    void LayOut();
    bool FAllowClose = false;
};
