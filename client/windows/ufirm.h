// The firm editor: one firm entry of this workstation, a firm of the maker's list and the
// terminal code under which the workstation works for it. The settings dialog adds and edits
// its entries with it.
#pragma once

#include <QDialog>
#include <cstdint>
#include <memory>

class TClientDM;

namespace Ui {
class fFirm;
}

class TfFirm : public QDialog {
    Q_OBJECT
public:
    // Lists the firms of the data module's remote firm list, none of them selected.
    TfFirm(TClientDM& dm, QWidget* parent);
    ~TfFirm() override;
    // The terminal code typed in the editor.
    QString Terminal() const;
    void SetTerminal(const QString& terminal);

    // Selects the line of the firm with that id; no line when the list has no such firm.
    void SelectFirm(std::uint16_t wId);
    // The id of the selected firm; valid once the dialog ended with OK.
    std::uint16_t SelectedFirmId() const;

    void btnSaveClick();
    void btnCancelClick();

private:
    void FormCreate();

    TClientDM& dm;

    // The form's widgets, the window's own.
    std::unique_ptr<Ui::fFirm> ui;
};
