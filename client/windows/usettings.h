// The settings dialog, the client's only editor of the settings file: the interface language,
// the firm entries of this workstation (edited through the firm editor), a printer for each
// kind of document and, where a fiscal register is used, its serial port. Edits stay in the
// dialog until Save writes them; Cancel drops them.
#pragma once

#include "shared/ulib.h"

#include <QDialog>
#include <array>
#include <memory>

class QAction;
class QComboBox;
class TClientDM;

namespace Ui {
class fSettings;
}

class TfSettings : public QDialog {
    Q_OBJECT
public:
    // Reads the settings file into the dialog. A firm entry that cannot be read raises
    // EConvertError, and there is no dialog.
    TfSettings(TClientDM& dm, QWidget* parent);
    ~TfSettings() override;

    QAction* aEkle;
    QAction* aDuzenle;
    QAction* aSil;
    // The working list of firm entries, also those whose firm the remote list lacks.
    TLocalFirmList aFirmList;

    void aEkleExecute();
    void aDuzenleExecute();
    void aSilExecute();
    void chOKCClick();
    // Writes the settings file and ends the dialog with OK; a refused write is shown and the
    // dialog stays open with the user's edits.
    void btnSaveClick();
    void btnCancelClick();

    // The seven printer lists, in the order of PrinterKeys.
    std::array<QComboBox*, 7> PrinterLists() const;

private:
    void FormCreate();
    void SetTexts();
    void FillLanguages();
    void FillPrinters();
    void FillSerialPorts();
    void FillFirms();
    // The position in aFirmList that the selected line carries; -1, after the warning, when no
    // line is selected.
    int SelectedEntry();

    TClientDM& dm;

    // The form's widgets, the window's own.
    std::unique_ptr<Ui::fSettings> ui;
};
