/*
 * Fills the settings dialog from the settings file and the data module, and gathers its widgets
 * again when the user saves. FormCreate sets the texts, reads the firm entries into aFirmList and
 * then fills the lists. The add, edit and delete actions change aFirmList and rebuild the visible
 * list through FillFirms, where each line carries its position in aFirmList. btnSaveClick hands
 * that list and the widgets' choices to SaveSettings and accepts the dialog only when no
 * krv::Error came back.
 */
#include "client/windows/usettings.h"
#include "ui_usettings.h"

#include "client/uclientdm.h"
#include "client/windows/ufirm.h"
#include "platform/printing/rawspooler.h"
#include "shared/krvsettings.h"
#include "shared/uaccessible.h"
#include "shared/uformtools.h"
#include "texts/krverror.h"
#include "texts/uorvekinilang.h"

#include <QAction>
#include <QIcon>
#include <QSerialPortInfo>
#include <algorithm>

namespace {

// A key's place in this table is the language number kept as item data and saved, so a new
// language goes at the end and reordering would change what stored numbers mean.
constexpr const char* kLanguageKeys[] = {"Enum_Language_Turkish",    "Enum_Language_English",
                                         "Enum_Language_Macedonian", "Enum_Language_Albanian",
                                         "Enum_Language_Bulgarian",  "Enum_Language_Greek"};

// The printer title's orange-red.
const QColor kPrinterTitleColour(220, 46, 0);

QString Text(const char* key) {
    return GetLangText(QLatin1String(key));
}

// Alphabetical regardless of letter case; names that differ only in case keep a fixed order.
bool PrinterNameBefore(const QString& a, const QString& b) {
    const int byLetters = a.compare(b, Qt::CaseInsensitive);
    // The second, case-sensitive comparison only breaks ties: "HP" and "hp" are equal by letters,
    // and then "HP" comes first.
    return byLetters != 0 ? byLetters < 0 : a < b;
}

} // namespace

TfSettings::TfSettings(TClientDM& dataModule, QWidget* parent) : QDialog(parent), dm(dataModule) {
    InstallAccessibleControls();
    ui = std::make_unique<Ui::fSettings>();
    ui->setupUi(this);
    SetDialogFrame(this, QSize(686, 301));
    QPalette titleColour = ui->lblPrinterTitle->palette();
    titleColour.setColor(QPalette::WindowText, kPrinterTitleColour);
    ui->lblPrinterTitle->setPalette(titleColour);

    // The actions start without text; SetTexts, run from FormCreate below, gives them their
    // captions and hints, so they must exist before that call.
    aEkle = new QAction(QIcon(QStringLiteral(":/krv/firmadd.svg")), QString(), this);
    aEkle->setObjectName(QStringLiteral("aEkle"));
    aDuzenle = new QAction(QIcon(QStringLiteral(":/krv/firmedit.svg")), QString(), this);
    aDuzenle->setObjectName(QStringLiteral("aDuzenle"));
    aSil = new QAction(QIcon(QStringLiteral(":/krv/firmdelete.svg")), QString(), this);
    aSil->setObjectName(QStringLiteral("aSil"));
    ui->tbEkle->setDefaultAction(aEkle);
    ui->tbDuzenle->setDefaultAction(aDuzenle);
    ui->tbSil->setDefaultAction(aSil);
    ui->lbFirms->addActions({aEkle, aDuzenle, aSil});

    connect(aEkle, &QAction::triggered, this, &TfSettings::aEkleExecute);
    connect(aDuzenle, &QAction::triggered, this, &TfSettings::aDuzenleExecute);
    connect(aSil, &QAction::triggered, this, &TfSettings::aSilExecute);
    // A double click triggers the edit action itself, so it takes the same path as the button.
    connect(ui->lbFirms, &QListWidget::itemDoubleClicked, aDuzenle, &QAction::trigger);
    connect(ui->chOKC, &QCheckBox::toggled, this, &TfSettings::chOKCClick);
    connect(ui->btnSave, &QPushButton::clicked, this, &TfSettings::btnSaveClick);
    connect(ui->btnCancel, &QPushButton::clicked, this, &TfSettings::btnCancelClick);
    FormCreate();
}

// The order is a contract: index i here goes with PrinterKeys[i] when reading and with
// settings.printers[i] when saving. Moving one list alone would swap two documents' printers.
std::array<QComboBox*, 7> TfSettings::PrinterLists() const {
    return {ui->cbxTicket,   ui->cbxInvoice, ui->cbxBill,  ui->cbxPassengerList,
            ui->cbxCashbook, ui->cbxBaggage, ui->cbxReport};
}

void TfSettings::FormCreate() {
    SetTexts();
    // Must come before FillFirms, which shows what aFirmList holds.
    ReadFirmEntries(dm.iniSettings, aFirmList);
    FillLanguages();
    FillPrinters();
    FillSerialPorts();
    FillFirms();
}

void TfSettings::SetTexts() {
    setWindowTitle(Text("Client_fSettings_Caption"));
    SetCaption(ui->lblLanguage, Text("Client_fSettings_lblLanguage_Caption"));
    SetCaption(ui->lblFirmList, Text("Client_fSettings_lblFirmList_Caption"));
    SetCaption(aEkle, Text("Client_fSettings_aEkle_Caption"), Text("Client_fSettings_aEkle_Hint"));
    SetCaption(aDuzenle, Text("Client_fSettings_aDuzenle_Caption"),
               Text("Client_fSettings_aDuzenle_Hint"));
    SetCaption(aSil, Text("Client_fSettings_aSil_Caption"), Text("Client_fSettings_aSil_Hint"));
    // The buttons have no caption of their own here; their accessible names come from the actions,
    // so this has to follow the action captions above.
    for (QToolButton* button : {ui->tbEkle, ui->tbDuzenle, ui->tbSil})
        button->setAccessibleName(PlainCaption(button->defaultAction()->text()));
    SetCaption(ui->lblPrinterTitle, Text("Client_fSettings_lblPrinterTitle_Caption"));
    SetCaption(ui->lblPrinterTicket, Text("Client_fSettings_lblPrinterTicket_Caption"));
    SetCaption(ui->lblPrinterInvoice, Text("Client_fSettings_lblPrinterInvoice_Caption"));
    SetCaption(ui->lblPrinterBill, Text("Client_fSettings_lblPrinterBill_Caption"));
    SetCaption(ui->lblPrinterWaybill, Text("Client_fSettings_lblPrinterWaybill_Caption"));
    SetCaption(ui->lblPrinterCashbook, Text("Client_fSettings_lblPrinterCashbook_Caption"));
    SetCaption(ui->lblPrinterBaggage, Text("Client_fSettings_lblPrinterBaggage_Caption"));
    SetCaption(ui->lblPrinterReport, Text("Client_fSettings_lblPrinterReport_Caption"));
    SetCaption(ui->chOKC, Text("Client_fSettings_chOKC_Caption"));
    // The tick box is the port list's label.
    ui->cbxOKCSerial->setAccessibleName(ui->chOKC->accessibleName());
    SetCaption(ui->btnSave, Text("Client_fSettings_btnSave_Caption"));
    SetCaption(ui->btnCancel, Text("Client_fSettings_btnCancel_Caption"));
    FitTexts(this);
}

void TfSettings::FillLanguages() {
    for (int language = 0; language < static_cast<int>(std::size(kLanguageKeys)); ++language)
        ui->cbxLanguage->addItem(Text(kLanguageKeys[language]), language);
    // A stored language that is not in the list gives -1 from findData, which leaves no line
    // selected.
    ui->cbxLanguage->setCurrentIndex(
        ui->cbxLanguage->findData(int(ReadLanguageSetting(dm.iniSettings))));
}

void TfSettings::FillPrinters() {
    QStringList printers = krv::InstalledPrinters();
    std::sort(printers.begin(), printers.end(), PrinterNameBefore);
    const std::array<QComboBox*, 7> lists = PrinterLists();
    for (std::size_t i = 0; i < lists.size(); ++i) {
        // The name is added both as text and as item data. Saving reads the data, so the text can
        // carry a mark without the mark reaching the settings file.
        for (const QString& printer : printers)
            lists[i]->addItem(printer, printer);
        const QString stored = ReadDocumentSetting(dm.iniSettings, QLatin1String(PrinterKeys[i]));
        if (stored.isEmpty()) {
            // A combo box selects its first item by itself when items are added, so "no printer"
            // has to be set explicitly. Saved in that state, the list gives an empty name.
            lists[i]->setCurrentIndex(-1);
            continue;
        }
        // findData compares whole names and respects letter case.
        int found = lists[i]->findData(stored);
        // A printer the system does not list (the printing system is down, the printer was
        // removed) stays chosen, marked as not found, and Save keeps it.
        if (found < 0) {
            lists[i]->insertItem(
                0, FormatLangText(QStringLiteral("Client_fSettings_PrinterNotFound"), {stored}),
                stored);
            found = 0;
        }
        lists[i]->setCurrentIndex(found);
    }
}

void TfSettings::FillSerialPorts() {
    // The ports as the system lists them, by their device paths.
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts())
        ui->cbxOKCSerial->addItem(port.systemLocation());
    const QString stored = ReadDocumentSetting(dm.iniSettings, QLatin1String(FiscalPortKey));
    // An empty setting or a port that the system does not list now selects nothing, and the tick
    // box below follows that selection.
    ui->cbxOKCSerial->setCurrentIndex(stored.isEmpty() ? -1 : ui->cbxOKCSerial->findText(stored));
    ui->chOKC->setChecked(ui->cbxOKCSerial->currentIndex() >= 0);
    // setChecked emits toggled only when the state changes. When the box stays unticked nothing
    // has disabled the port list yet, so the slot is called directly.
    chOKCClick();
}

void TfSettings::FillFirms() {
    ui->lbFirms->clear();
    for (std::size_t position = 0; position < aFirmList.size(); ++position) {
        const TLocalFirmObject& entry = *aFirmList[position];
        // An entry whose firm is not found gets no line but stays in aFirmList, so a line's row
        // can differ from its position. With three entries of which the second is unknown, rows 0
        // and 1 carry positions 0 and 2.
        if (const TFirmObject* firm = dm.firmFromId(entry.HostId)) {
            auto* line = new QListWidgetItem(firm->Name + QStringLiteral(" - ") + entry.Terminal);
            line->setData(Qt::UserRole, static_cast<int>(position));
            ui->lbFirms->addItem(line);
        }
    }
}

int TfSettings::SelectedEntry() {
    const QList<QListWidgetItem*> selected = ui->lbFirms->selectedItems();
    if (selected.isEmpty()) {
        // The warning is shown here, so callers just return on -1.
        WarningBox(Text("Client_Warning_RecordSelect"));
        return -1;
    }
    return selected.front()->data(Qt::UserRole).toInt();
}

void TfSettings::aEkleExecute() {
    TfFirm editor(dm, this);
    if (editor.exec() != QDialog::Accepted)
        return;
    // Appending leaves the positions of the existing entries unchanged.
    aFirmList.push_back(
        std::make_unique<TLocalFirmObject>(editor.SelectedFirmId(), editor.Terminal()));
    FillFirms();
}

void TfSettings::aDuzenleExecute() {
    const int position = SelectedEntry();
    if (position < 0)
        return;
    // The entry keeps its old values until the editor is accepted, so cancelling the editor
    // changes nothing.
    TLocalFirmObject& entry = *aFirmList[position];
    TfFirm editor(dm, this);
    editor.SelectFirm(entry.HostId);
    editor.SetTerminal(entry.Terminal);
    if (editor.exec() != QDialog::Accepted)
        return;
    entry.HostId = editor.SelectedFirmId();
    entry.Terminal = editor.Terminal();
    FillFirms();
}

void TfSettings::aSilExecute() {
    const int position = SelectedEntry();
    // The position is tested first, so the question is not asked when no line is selected.
    if (position < 0 || !ConfirmBox(Text("Client_Confirm_FirmDelete")))
        return;
    // Later entries move down by one: after position 1 is erased, the entry from position 2 is at
    // 1. The lines still carry the old positions until FillFirms rebuilds them.
    aFirmList.erase(aFirmList.begin() + position);
    FillFirms();
}

void TfSettings::chOKCClick() {
    ui->cbxOKCSerial->setEnabled(ui->chOKC->isChecked());
}

void TfSettings::btnSaveClick() {
    TSettingsToSave settings;
    // A pointer to the dialog's own list, not a copy; it is used while the dialog is still alive.
    settings.firms = &aFirmList;
    // With a stored language outside the six no line is selected; Turkish, whose texts are
    // then on screen, is stored.
    settings.language =
        ui->cbxLanguage->currentIndex() >= 0 ? ui->cbxLanguage->currentData().toInt() : 0;
    const std::array<QComboBox*, 7> lists = PrinterLists();
    for (std::size_t i = 0; i < lists.size(); ++i)
        settings.printers[i] = lists[i]->currentData().toString();
    // Both the tick and a selected port are needed; otherwise okcSerialPort keeps the value it was
    // constructed with.
    if (ui->chOKC->isChecked() && ui->cbxOKCSerial->currentIndex() >= 0)
        settings.okcSerialPort = ui->cbxOKCSerial->currentText();
    try {
        // Only a krv::Error is handled here. The return in the handler skips accept(), which would
        // close the dialog and lose the edits.
        SaveSettings(dm.iniSettings, settings);
    } catch (const krv::Error& error) {
        krv::ShowError(error);
        return;
    }
    accept();
}

void TfSettings::btnCancelClick() {
    reject();
}

// Defined here because destroying the unique_ptr needs the complete Ui::fSettings, which the
// header only declares.
TfSettings::~TfSettings() = default;
