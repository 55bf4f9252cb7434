// The settings dialog, the firm editor and the about dialog against a real configuration
// server and a private CUPS scheduler: what Save writes (read back from the file), entries
// kept that the dialog does not show, Cancel and refused writes, the printer and port lists,
// the firm editor's checks, the links of the about dialog, and the texts in both languages.
#include "client/windows/uabout.h"
#include "client/windows/ufirm.h"
#include "client/windows/usettings.h"
#include "platform/profile/profilefile.h"
#include "shared/krvsettings.h"
#include "tests/client/clientfixture.h"
#include "tests/fixtures/cups/cupsfixture.h"
#include "tests/support/formchild.h"
#include "tests/support/qtprint.h"
#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

#include <QAccessible>
#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QSerialPortInfo>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using krvtest::ClientFixture;
using krvtest::ModalAnswerer;

// The installed printers, in the order the scheduler adds them; the lists show them sorted.
const QStringList kQueues = {QStringLiteral("Rapor"), QStringLiteral("bilet"),
                             QStringLiteral("Fatura")};
// The order ignores case: "bilet" comes before "Fatura" although a plain byte comparison would put
// the capital letters first. Tests that choose a printer by line number rely on it: 0 is bilet, 1
// Fatura, 2 Rapor.
const QStringList kSorted = {QStringLiteral("bilet"), QStringLiteral("Fatura"),
                             QStringLiteral("Rapor")};

// The expected texts are spelled out here rather than taken from the program, so a changed wording
// fails the tests that compare the boxes shown.
const QString kRecordSelect =
    QString::fromUtf8("Düzenleme veya silme işlemleri için bir kayıt seçmelisiniz.");
const QString kFirmDelete = QString::fromUtf8("Seçilen firma silinecek. Onaylıyor musunuz?");
const QString kFirmMissing = QString::fromUtf8("Lütfen bir \"Firma\" seçiniz!");
const QString kTerminalMissing = QString::fromUtf8("Lütfen bir \"Terminal Kodu\" belirtiniz!");

// Set only between the environment's SetUp and TearDown, thus valid inside the tests but not
// during static initialisation.
CupsFixture* gCups = nullptr;

// Starts one scheduler for the whole run instead of one for each test. The tests therefore share
// its queues, and a test that changes them has to put them back.
class Scheduler : public ::testing::Environment {
public:
    void SetUp() override {
        gCups = new CupsFixture;
        // A fatal failure in a global environment's SetUp makes GoogleTest skip the tests, so none
        // of them runs against a scheduler that did not start.
        ASSERT_TRUE(gCups->Start(kQueues)) << gCups->Error().toStdString();
    }
    void TearDown() override {
        delete gCups;
        gCups = nullptr;
    }
};
// GoogleTest takes ownership of the environment and deletes it itself. The variable exists only so
// that the registration happens during static initialisation, before the tests are run.
[[maybe_unused]] const auto* const gScheduler = ::testing::AddGlobalTestEnvironment(new Scheduler);

// Returns the lines in display order, so a comparison checks the sorting and the number of entries
// along with the texts.
QStringList items(const QComboBox* list) {
    QStringList all;
    for (int i = 0; i < list->count(); ++i)
        all << list->itemText(i);
    return all;
}

QStringList lines(const QListWidget* list) {
    QStringList all;
    for (int i = 0; i < list->count(); ++i)
        all << list->item(i)->text();
    return all;
}

// Reads the number kept under Qt::UserRole in each line: the entry's position in the dialog's
// aFirmList. It differs from the line number as soon as a hidden entry comes earlier; entries 0
// and 2 shown with 1 hidden give {0, 2}.
QList<int> positions(const QListWidget* list) {
    QList<int> all;
    for (int i = 0; i < list->count(); ++i)
        all << list->item(i)->data(Qt::UserRole).toInt();
    return all;
}

// Answers the firm editor as a user would: picks the firm line, types the terminal code, saves.
ModalAnswerer FillFirmEditor(int firmLine, const QString& terminal) {
    // Line and text are captured by value because the handler runs later, when the editor opens,
    // after this function has returned. Callers keep the returned object in a variable around
    // aEkleExecute(), which is what opens the editor.
    return ModalAnswerer([firmLine, terminal](QDialog& dialog) {
        // The cast to a reference throws std::bad_cast if some other dialog turns up, so a wrong
        // dialog cannot pass for the editor.
        auto& editor = dynamic_cast<TfFirm&>(dialog);
        krvtest::FormChild<QComboBox>(&editor, "cbxFirm")->setCurrentIndex(firmLine);
        krvtest::FormChild<QLineEdit>(&editor, "eTerminal")->setText(terminal);
        krvtest::FormChild<QPushButton>(&editor, "btnSave")->click();
    });
}

// Fixture with a configuration server that lists three firms, 12, 13 and 14. A test first writes
// the settings file, then calls dataModule(), then builds the dialog; whatever is published has to
// be in place before dataModule(). Results are checked in the file itself and not only in the
// dialog.
class SettingsDialog : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so settings, recorded boxes and the
    // preset answer do not carry over from one test to the next.
    ClientFixture client;

    void SetUp() override {
        // A fatal failure here keeps the test body from running.
        ASSERT_TRUE(client.ready());
        client.publish({{12, QStringLiteral("Firma A")},
                        {13, QStringLiteral("Firma B")},
                        {14, QStringLiteral("Firma C")}});
    }

    std::unique_ptr<TClientDM> dataModule() {
        auto dm = client.makeDataModule();
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void.
        EXPECT_FALSE(dm->TerminationRequested());
        return dm;
    }

    // The settings file as the plug-in and the main window read it.
    QString stored(const QString& key) const {
        return ReadDocumentSetting(client.settingsFile(), key);
    }
    // Returns the stored entries as pairs of firm id and terminal code, including firms the
    // configuration does not list. Only the first bar separates the two: "13|T|02" gives 13 and
    // "T|02".
    QList<std::pair<int, QString>> storedFirms() const {
        TLocalFirmList list;
        ReadFirmEntries(client.settingsFile(), list);
        QList<std::pair<int, QString>> all;
        for (const auto& entry : list)
            all.append({entry->HostId, entry->Terminal});
        return all;
    }
    // Returns the bare key names of the section. storedFirms() shows the entries but not their
    // numbering, so a gap such as F0, F5 would only be noticed here.
    QStringList firmKeys() const {
        QStringList keys;
        for (const auto& [key, value] :
             krv::ProfileFile(client.settingsFile()).readSectionValues(QStringLiteral("firms")))
            keys << key;
        return keys;
    }

    static void select(QListWidget* list, int line) {
        // Makes the line both current and the only selected one, so the dialog's edit and delete
        // actions find it whichever of the two they look at.
        list->setCurrentRow(line, QItemSelectionModel::ClearAndSelect);
    }
};

// The stored values cover one case each: an exact printer name, one that differs only in case, one
// that is not installed, a key left out, a firm that is no longer listed (99), and a terminal code
// that itself contains a bar.
TEST_F(SettingsDialog, OpensWithTheStoredSettings) {
    // On a machine without serial ports value(0) gives an empty port info and so an empty path.
    // The port checks further down are skipped then, and the key is stored empty.
    const QString port = QSerialPortInfo::availablePorts().value(0).systemLocation();
    ASSERT_TRUE(client.writeSettings("[general]\nlanguage=3\nticketprinter=Fatura\n"
                                     "invoiceprinter=fatura\nbillprinter=Gone\n"
                                     "reportprinter=Rapor\nokcserialport=" +
                                     port.toUtf8() +
                                     "\n[firms]\nF0=12|T01\nF1=99|GONE\nF2=13|A|B\n"));
    auto dm = dataModule();
    TfSettings dialog(*dm, nullptr);

    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Seçenekler"));
    EXPECT_EQ(dialog.size(), QSize(686, 301));
    EXPECT_EQ(krvtest::FormChild<QLabel>(&dialog, "lblPrinterTitle")
                  ->palette()
                  .color(QPalette::WindowText),
              QColor(220, 46, 0));
    EXPECT_TRUE(krvtest::FormChild<QPushButton>(&dialog, "btnSave")->isDefault());

    EXPECT_EQ(
        items(krvtest::FormChild<QComboBox>(&dialog, "cbxLanguage")),
        QString::fromUtf8("TÜRKÇE|İNGİLİZCE|MAKEDONCA|ARNAVUTÇA|BULGARCA|YUNANCA").split('|'));
    // The item's data carries the number that is stored: language=3 is the fourth line, ARNAVUTÇA,
    // counted from 0.
    EXPECT_EQ(krvtest::FormChild<QComboBox>(&dialog, "cbxLanguage")->currentData().toInt(), 3);

    // The same sorted list in each; an exact name is selected, and a stored name the system
    // does not list stays chosen in a line of its own, marked as not found.
    for (QComboBox* list : dialog.PrinterLists()) {
        // A fresh copy for each list, since the extra line for a printer that was not found
        // belongs to one list only.
        QStringList expected = kSorted;
        // The stored "fatura" does not match the installed "Fatura", because names are compared
        // with their case. It gets its own line above the sorted ones, which is why index 0 is
        // expected for this list below.
        if (list == krvtest::FormChild<QComboBox>(&dialog, "cbxInvoice"))
            expected.prepend(QString::fromUtf8("fatura (bulunamadı)"));
        if (list == krvtest::FormChild<QComboBox>(&dialog, "cbxBill"))
            expected.prepend(QString::fromUtf8("Gone (bulunamadı)"));
        EXPECT_EQ(items(list), expected) << list->objectName().toStdString();
        EXPECT_EQ(list->maxVisibleItems(), 16);
        EXPECT_EQ(list->width(), 170);
    }
    EXPECT_EQ(krvtest::FormChild<QComboBox>(&dialog, "cbxTicket")->currentText(), "Fatura");
    EXPECT_EQ(krvtest::FormChild<QComboBox>(&dialog, "cbxInvoice")->currentIndex(), 0);
    EXPECT_EQ(krvtest::FormChild<QComboBox>(&dialog, "cbxBill")->currentIndex(), 0);
    // No passengerlistprinter is stored, and the list then opens with nothing chosen instead of
    // falling back to the first printer.
    EXPECT_EQ(krvtest::FormChild<QComboBox>(&dialog, "cbxPassengerList")->currentIndex(), -1);
    EXPECT_EQ(krvtest::FormChild<QComboBox>(&dialog, "cbxReport")->currentText(), "Rapor");

    // The entry of a firm the configuration no longer lists is not shown; the others carry their
    // positions in the working list.
    EXPECT_EQ(lines(krvtest::FormChild<QListWidget>(&dialog, "lbFirms")),
              QStringList({"Firma A - T01", "Firma B - A|B"}));
    // F0, F1 and F2 take positions 0, 1 and 2 in the working list. F1 names firm 99, which is not
    // published, so only 0 and 2 are shown.
    EXPECT_EQ(positions(krvtest::FormChild<QListWidget>(&dialog, "lbFirms")), QList<int>({0, 2}));
    // The hidden entry still counts here; Save writes from this list, and dropping the entry while
    // loading would delete it from the file.
    EXPECT_EQ(dialog.aFirmList.size(), 3u);

    if (!port.isEmpty()) {
        EXPECT_EQ(krvtest::FormChild<QComboBox>(&dialog, "cbxOKCSerial")->currentText(), port);
        EXPECT_TRUE(krvtest::FormChild<QCheckBox>(&dialog, "chOKC")->isChecked());
        EXPECT_TRUE(krvtest::FormChild<QComboBox>(&dialog, "cbxOKCSerial")->isEnabled());
    }
    // The port list is expected in the order in which the system reports the ports, without
    // sorting and without an extra line.
    QStringList ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports << info.systemLocation();
    EXPECT_EQ(items(krvtest::FormChild<QComboBox>(&dialog, "cbxOKCSerial")), ports);
}

TEST_F(SettingsDialog, TurkishTextsAndAccessibleNames) {
    auto dm = dataModule();
    TfSettings dialog(*dm, nullptr);
    // The tick box and the port list share one name, since both belong to the same setting. The
    // names contain no ampersand even where the label has one to mark its shortcut letter.
    const std::pair<QWidget*, const char*> named[] = {
        {krvtest::FormChild<QComboBox>(&dialog, "cbxLanguage"), "Arayüz dili"},
        {krvtest::FormChild<QListWidget>(&dialog, "lbFirms"), "Kayıtlı firmalar"},
        {krvtest::FormChild<QComboBox>(&dialog, "cbxTicket"), "Bilet yazıcısı"},
        {krvtest::FormChild<QComboBox>(&dialog, "cbxInvoice"), "Fatura yazıcısı"},
        {krvtest::FormChild<QComboBox>(&dialog, "cbxBill"), "Hesap Pusulası yazıcısı"},
        {krvtest::FormChild<QComboBox>(&dialog, "cbxPassengerList"), "Yol Listesi yazıcısı"},
        {krvtest::FormChild<QComboBox>(&dialog, "cbxCashbook"), "Kasa İcmali yazıcısı"},
        {krvtest::FormChild<QComboBox>(&dialog, "cbxBaggage"), "Bagaj Fişi yazıcısı"},
        {krvtest::FormChild<QComboBox>(&dialog, "cbxReport"), "Rapor yazıcısı"},
        {krvtest::FormChild<QCheckBox>(&dialog, "chOKC"), "Yazarkasa portu"},
        {krvtest::FormChild<QComboBox>(&dialog, "cbxOKCSerial"), "Yazarkasa portu"},
        {krvtest::FormChild<QToolButton>(&dialog, "tbEkle"), "Ekle"},
        {krvtest::FormChild<QToolButton>(&dialog, "tbDuzenle"), "Düzenle"},
        {krvtest::FormChild<QToolButton>(&dialog, "tbSil"), "Sil"},
        {krvtest::FormChild<QPushButton>(&dialog, "btnSave"), "Kaydet"},
        {krvtest::FormChild<QPushButton>(&dialog, "btnCancel"), "Vazgeç"},
    };
    // As a screen reader reads them: the lists too by their labels, not by their choice.
    for (auto [widget, name] : named)
        EXPECT_EQ(QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name),
                  QString::fromUtf8(name))
            << widget->objectName().toStdString();
    EXPECT_EQ(krvtest::FormChild<QLabel>(&dialog, "lblPrinterBaggage")->text(),
              QString::fromUtf8("Ba&gaj Fişi yazıcısı"));
    EXPECT_EQ(krvtest::FormChild<QLabel>(&dialog, "lblPrinterTitle")->text(),
              QString::fromUtf8("Lütfen (kullanmasanız dahi) tüm yazıcıları seçiniz."));
    EXPECT_EQ(krvtest::FormChild<QToolButton>(&dialog, "tbSil")->toolTip(),
              QString::fromUtf8("Seçtiğiniz firma kaydını silmek için tıklayınız"));
    // Compares pointers: the list must carry the dialog's own three action objects, in this order,
    // not copies with the same texts.
    EXPECT_EQ(krvtest::FormChild<QListWidget>(&dialog, "lbFirms")->actions(),
              QList<QAction*>({dialog.aEkle, dialog.aDuzenle, dialog.aSil}));
}

// Section [1] of the language file has to match language=1 in the settings, and both must exist
// before dataModule() is called. The file is left incomplete on purpose, so that the fallback to
// the default text is tested too.
TEST_F(SettingsDialog, EnglishTextsFromTheLanguageFile) {
    client.publishLanguageFile("[1]\nClient_fSettings_Caption=Options\n"
                               "Client_fSettings_lblPrinterTicket_Caption=&Ticket printer\n"
                               "Client_fSettings_aEkle_Caption=Add\n"
                               "Client_fSettings_btnCancel_Caption=Cancel\n"
                               "Enum_Language_English=ENGLISH\n"
                               "Client_fFirm_Caption=Firm details\n"
                               "Client_fFirm_lblTerminal_Caption=&Terminal code\n"
                               "Client_fAbout_Caption=About us\n"
                               "Client_fAbout_btnOk_Caption=OK\n");
    ASSERT_TRUE(client.writeSettings("[general]\nlanguage=1\n"));
    auto dm = dataModule();
    TfSettings settings(*dm, nullptr);
    EXPECT_EQ(settings.windowTitle(), "Options");
    EXPECT_EQ(krvtest::FormChild<QLabel>(&settings, "lblPrinterTicket")->text(), "&Ticket printer");
    // The label reads "&Ticket printer"; the accessible name is derived from it with the shortcut
    // mark removed.
    EXPECT_EQ(krvtest::FormChild<QComboBox>(&settings, "cbxTicket")->accessibleName(),
              "Ticket printer");
    EXPECT_EQ(krvtest::FormChild<QToolButton>(&settings, "tbEkle")->text(), "Add");
    EXPECT_EQ(krvtest::FormChild<QPushButton>(&settings, "btnCancel")->accessibleName(), "Cancel");
    EXPECT_EQ(krvtest::FormChild<QComboBox>(&settings, "cbxLanguage")->currentText(), "ENGLISH");
    // A text the language file lacks keeps its default.
    EXPECT_EQ(krvtest::FormChild<QPushButton>(&settings, "btnSave")->text(), "Kaydet");

    TfFirm editor(*dm, &settings);
    EXPECT_EQ(editor.windowTitle(), "Firm details");
    EXPECT_EQ(krvtest::FormChild<QLineEdit>(&editor, "eTerminal")->accessibleName(),
              "Terminal code");
    // This dialog is given no data module, so its English texts must come from the translations
    // already loaded for the whole program by dataModule() above.
    TfAbout about(nullptr);
    EXPECT_EQ(about.windowTitle(), "About us");
    EXPECT_EQ(krvtest::FormChild<QPushButton>(&about, "btnOk")->text(), "OK");
}

// No settings file is written beforehand, so the bytes compared at the end come from this one Save
// alone.
TEST_F(SettingsDialog, FirstSaveCreatesTheFileInSaveOrder) {
    auto dm = dataModule();
    TfSettings dialog(*dm, nullptr);
    // Shown first, because the later check that Save has hidden the dialog would otherwise hold
    // without any Save.
    dialog.show();
    {
        auto editor = FillFirmEditor(1, QStringLiteral("T|02"));
        dialog.aEkleExecute();
    }
    EXPECT_EQ(lines(krvtest::FormChild<QListWidget>(&dialog, "lbFirms")),
              QStringList({"Firma B - T|02"}));
    krvtest::FormChild<QComboBox>(&dialog, "cbxLanguage")->setCurrentIndex(4);
    const std::array<QComboBox*, 7> printers = dialog.PrinterLists();
    // The remainder cycles through the three sorted printers: lists 0 to 6 get bilet, Fatura,
    // Rapor, bilet, Fatura, Rapor, bilet. Neighbouring keys thus differ, and two that were swapped
    // when saving would show up.
    for (std::size_t i = 0; i < printers.size(); ++i)
        printers[i]->setCurrentIndex(static_cast<int>(i % 3));
    krvtest::FormChild<QPushButton>(&dialog, "btnSave")->click();

    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    // The whole file is compared, so the order of sections and keys is fixed as well. The port was
    // not ticked, yet its key is written with an empty value.
    EXPECT_EQ(client.readSettings(),
              "[firms]\nF0=13|T|02\n"
              "[general]\nlanguage=4\nticketprinter=bilet\ninvoiceprinter=Fatura\n"
              "billprinter=Rapor\npassengerlistprinter=bilet\ncashbookprinter=Fatura\n"
              "baggageprinter=Rapor\nreportprinter=bilet\nokcserialport=\n");
    EXPECT_TRUE(CheckPrinterSettings(client.settingsFile()));
    EXPECT_EQ(storedFirms(), (QList<std::pair<int, QString>>{{13, "T|02"}}));
    // A successful Save shows no message box.
    EXPECT_EQ(client.texts(), QStringList());
}

// Firm 99 is hidden and the key numbers have gaps. Deleting a shown entry must remove exactly that
// one and leave the hidden one where it stood.
TEST_F(SettingsDialog, SaveKeepsHiddenEntriesAndRenumbers) {
    ASSERT_TRUE(client.writeSettings("[firms]\nF0=12|T01\nF1=99|GONE\nF5=13|T02\nF9=14|T03\n"));
    auto dm = dataModule();
    TfSettings dialog(*dm, nullptr);
    dialog.show();
    ASSERT_EQ(lines(krvtest::FormChild<QListWidget>(&dialog, "lbFirms")),
              QStringList({"Firma A - T01", "Firma B - T02", "Firma C - T03"}));

    // The preset answer to the next question: true stands for Yes.
    client.confirmAnswer = true;
    select(krvtest::FormChild<QListWidget>(&dialog, "lbFirms"), 1);
    dialog.aSilExecute();
    EXPECT_EQ(client.texts(), QStringList({kFirmDelete}));
    EXPECT_EQ(lines(krvtest::FormChild<QListWidget>(&dialog, "lbFirms")),
              QStringList({"Firma A - T01", "Firma C - T03"}));
    // With position 2 deleted, Firma C moves from 3 to 2. The positions kept in the lines must
    // follow, or the next edit or delete would hit the wrong entry.
    EXPECT_EQ(positions(krvtest::FormChild<QListWidget>(&dialog, "lbFirms")), QList<int>({0, 2}));
    krvtest::FormChild<QPushButton>(&dialog, "btnSave")->click();

    // F0, F1, F5 and F9 minus one entry become F0, F1 and F2: Save numbers the remaining entries
    // from 0 without gaps.
    EXPECT_EQ(firmKeys(), QStringList({"F0", "F1", "F2"}));
    EXPECT_EQ(storedFirms(),
              (QList<std::pair<int, QString>>{{12, "T01"}, {99, "GONE"}, {14, "T03"}}));
}

TEST_F(SettingsDialog, DeletingTheLastShownEntryLeavesNoFirmsSection) {
    ASSERT_TRUE(client.writeSettings("[firms]\nF0=12|T01\n[general]\nlanguage=0\n"));
    auto dm = dataModule();
    TfSettings dialog(*dm, nullptr);
    dialog.show();

    // Without a selection both actions only warn; a No keeps the entry.
    dialog.aSilExecute();
    // Editing is refused before any editor opens: no answerer is waiting here, and a modal editor
    // would hold the test.
    dialog.aDuzenleExecute();
    select(krvtest::FormChild<QListWidget>(&dialog, "lbFirms"), 0);
    // The question is asked, but the answer No must leave the entry in the list.
    client.confirmAnswer = false;
    dialog.aSilExecute();
    // Three boxes in order: the warning from delete, the warning from edit, then the delete
    // question that was answered with No.
    EXPECT_EQ(client.texts(), QStringList({kRecordSelect, kRecordSelect, kFirmDelete}));
    EXPECT_EQ(krvtest::FormChild<QListWidget>(&dialog, "lbFirms")->count(), 1);

    client.confirmAnswer = true;
    select(krvtest::FormChild<QListWidget>(&dialog, "lbFirms"), 0);
    dialog.aSilExecute();
    EXPECT_EQ(krvtest::FormChild<QListWidget>(&dialog, "lbFirms")->count(), 0);
    krvtest::FormChild<QPushButton>(&dialog, "btnSave")->click();
    // With no entries left the heading must go too, not only the keys under it.
    EXPECT_FALSE(client.readSettings().contains("[firms]"));
    EXPECT_TRUE(client.readSettings().startsWith("[general]\nlanguage=0\n"));
}

TEST_F(SettingsDialog, EditingAnEntryShowsItInTheEditor) {
    ASSERT_TRUE(client.writeSettings("[firms]\nF0=99|GONE\nF1=13|T02\n"));
    auto dm = dataModule();
    TfSettings dialog(*dm, nullptr);
    dialog.show();
    QString shownFirm;
    QString shownTerminal;
    {
        // Captures by reference, so that what the editor showed on opening can be checked after it
        // has closed. The handler reads both fields first and only then overwrites them.
        ModalAnswerer editor([&](QDialog& d) {
            auto& firm = dynamic_cast<TfFirm&>(d);
            shownFirm = krvtest::FormChild<QComboBox>(&firm, "cbxFirm")->currentText();
            shownTerminal = krvtest::FormChild<QLineEdit>(&firm, "eTerminal")->text();
            krvtest::FormChild<QComboBox>(&firm, "cbxFirm")->setCurrentIndex(2);
            // The leading and the inner blank must survive editing, display and storing; the code
            // is not trimmed.
            krvtest::FormChild<QLineEdit>(&firm, "eTerminal")->setText(QStringLiteral(" T 9"));
            krvtest::FormChild<QPushButton>(&firm, "btnSave")->click();
        });
        select(krvtest::FormChild<QListWidget>(&dialog, "lbFirms"), 0);
        // Emits the signal a double click would cause, without needing the line's place on the
        // screen. The editor it opens is modal, so the emit returns only after the handler has
        // saved and closed it.
        emit krvtest::FormChild<QListWidget>(&dialog, "lbFirms")
            ->itemDoubleClicked(krvtest::FormChild<QListWidget>(&dialog, "lbFirms")->item(0));
    }
    EXPECT_EQ(shownFirm, "Firma B");
    EXPECT_EQ(shownTerminal, "T02");
    // Two blanks after the dash: one belongs to the " - " between firm and terminal, the other to
    // the terminal code " T 9".
    EXPECT_EQ(lines(krvtest::FormChild<QListWidget>(&dialog, "lbFirms")),
              QStringList({"Firma C -  T 9"}));
    krvtest::FormChild<QPushButton>(&dialog, "btnSave")->click();
    EXPECT_EQ(storedFirms(), (QList<std::pair<int, QString>>{{99, "GONE"}, {14, " T 9"}}));
}

TEST_F(SettingsDialog, CancelLeavesTheFileByteIdentical) {
    // Comment line, capital letters and CRLF line ends would probably not survive a rewrite
    // unchanged, so equal bytes at the end show that Cancel wrote nothing.
    const QByteArray settings = "; kept as written\r\n[General]\r\nLanguage=1\r\n"
                                "ticketprinter=bilet\r\n[firms]\r\nF0=12|T01\r\nF1=13|T02\r\n";
    ASSERT_TRUE(client.writeSettings(settings));
    auto dm = dataModule();
    // Return and Escape reach the dialog's buttons from any control.
    for (const auto key : {Qt::Key_Escape, Qt::Key_Return}) {
        // A new dialog for each key. Escape has to come first: it leaves the file as it was, so
        // the Return round starts from the same two entries.
        TfSettings dialog(*dm, nullptr);
        client.confirmAnswer = true;
        select(krvtest::FormChild<QListWidget>(&dialog, "lbFirms"), 0);
        dialog.aSilExecute();
        {
            auto editor = FillFirmEditor(0, QStringLiteral("NEW"));
            dialog.aEkleExecute();
        }
        krvtest::FormChild<QComboBox>(&dialog, "cbxLanguage")->setCurrentIndex(0);
        krvtest::FormChild<QCheckBox>(&dialog, "chOKC")->setChecked(true);
        // exec() blocks, so the key press is queued beforehand and delivered once the dialog's own
        // event loop runs.
        QTimer::singleShot(0, &dialog, [&dialog, key] {
            // The key goes to the language list, not to a button, to show that the dialog handles
            // it from a control that has another purpose.
            QTest::keyClick(krvtest::FormChild<QComboBox>(&dialog, "cbxLanguage"), key);
        });
        const int result = dialog.exec();
        if (key == Qt::Key_Escape) {
            EXPECT_EQ(result, QDialog::Rejected);
            EXPECT_EQ(client.readSettings(), settings);
        } else {
            EXPECT_EQ(result, QDialog::Accepted);
            // Return acts as Save, so the deletion and the new entry from this round are both in
            // the file.
            EXPECT_EQ(storedFirms(), (QList<std::pair<int, QString>>{{13, "T02"}, {12, "NEW"}}));
        }
    }
    // The Cancel button is checked separately, since the loop above reaches the dialog's end only
    // through the keyboard.
    TfSettings cancelled(*dm, nullptr);
    cancelled.show();
    krvtest::FormChild<QPushButton>(&cancelled, "btnCancel")->click();
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);
}

TEST_F(SettingsDialog, ARefusedWriteKeepsTheDialogOpenWithTheEdits) {
    ASSERT_TRUE(client.writeSettings("[general]\nticketprinter=bilet\n[firms]\nF0=12|T01\n"));
    auto dm = dataModule();
    TfSettings dialog(*dm, nullptr);
    dialog.show();
    {
        auto editor = FillFirmEditor(2, QStringLiteral("T03"));
        dialog.aEkleExecute();
    }
    krvtest::FormChild<QComboBox>(&dialog, "cbxReport")->setCurrentIndex(2);

    // The settings file is replaced by a folder: no write can replace it, also for root.
    ASSERT_TRUE(QFile::remove(client.settingsFile()));
    ASSERT_TRUE(QDir().mkdir(client.settingsFile()));
    krvtest::FormChild<QPushButton>(&dialog, "btnSave")->click();
    // Exactly one message, which names the path that could not be written.
    EXPECT_EQ(client.texts(), QStringList({"Unable to write to " + client.settingsFile()}));
    EXPECT_TRUE(dialog.isVisible());
    // A failed Save must not set the result to Accepted either, because a caller would take the
    // settings as stored.
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(lines(krvtest::FormChild<QListWidget>(&dialog, "lbFirms")),
              QStringList({"Firma A - T01", "Firma C - T03"}));

    // Once the folder is gone the same Save writes everything the dialog holds.
    ASSERT_TRUE(QDir().rmdir(client.settingsFile()));
    // No file exists any more at this point, so what is written now comes from the dialog alone.
    krvtest::FormChild<QPushButton>(&dialog, "btnSave")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(storedFirms(), (QList<std::pair<int, QString>>{{12, "T01"}, {14, "T03"}}));
    // This value was only in the file that was removed. That it is back shows that Save writes the
    // untouched settings too, not just the changed ones.
    EXPECT_EQ(stored("ticketprinter"), "bilet");
    EXPECT_EQ(stored("reportprinter"), "Rapor");
}

// The id "x7" is no number. The constructor must throw rather than skip the entry, because a later
// Save would then drop it from the file.
TEST_F(SettingsDialog, ABadFirmEntryStopsTheOpening) {
    const QByteArray settings = "[firms]\nF0=12|T01\nF1=x7|T02\n";
    ASSERT_TRUE(client.writeSettings(settings));
    auto dm = dataModule();
    try {
        TfSettings dialog(*dm, nullptr);
        // Reached only if the constructor did not throw. An exception of another type is not
        // caught here and fails the test as well.
        FAIL() << "the dialog opened";
    } catch (const EConvertError& error) {
        // The exception carries the key and the raw value of the bad entry, F1, and not those of
        // the good F0 before it.
        EXPECT_EQ(error.entryKey, "F1");
        EXPECT_EQ(error.entryValue, "x7|T02");
    }
    EXPECT_EQ(client.readSettings(), settings);
}

TEST_F(SettingsDialog, LanguageLinesAndWhatSaveStores) {
    // The stored number, the line selected (-1: none) and what Save stores unchanged.
    const struct {
        const char* stored;
        int line;
        int saved;
    } cases[] = {{"", 0, 0}, {"5", 5, 5}, {"256", 0, 0}, {"7", -1, 0}, {"-1", -1, 0}};
    auto dm = dataModule();
    for (const auto& c : cases) {
        // The data module is shared by all cases while the file changes, so each new dialog has to
        // read the language from the file again.
        ASSERT_TRUE(client.writeSettings(QByteArray("[general]\nlanguage=") + c.stored + "\n"));
        TfSettings dialog(*dm, nullptr);
        EXPECT_EQ(krvtest::FormChild<QComboBox>(&dialog, "cbxLanguage")->currentIndex(), c.line)
            << c.stored;
        dialog.show();
        krvtest::FormChild<QPushButton>(&dialog, "btnSave")->click();
        EXPECT_EQ(stored("language"), QString::number(c.saved)) << c.stored;
    }
}

// "Bilet" differs in case from the installed "bilet" and "Gone" is not installed. Saving without
// touching anything must give back both names exactly, without the "(bulunamadı)" that the lists
// show after them.
TEST_F(SettingsDialog, PrintersTheSystemDoesNotListAreKept) {
    ASSERT_TRUE(client.writeSettings("[general]\nticketprinter=Bilet\ninvoiceprinter=Fatura\n"
                                     "billprinter=Fatura\npassengerlistprinter=Gone\n"
                                     "cashbookprinter=Rapor\nbaggageprinter=bilet\n"
                                     "reportprinter=Rapor\n"));
    auto dm = dataModule();
    TfSettings dialog(*dm, nullptr);
    dialog.show();
    krvtest::FormChild<QPushButton>(&dialog, "btnSave")->click();
    // In the order of PrinterKeys, one value for each key; the loop below pairs them by index, so
    // a new key needs an entry here too.
    const std::array<const char*, 7> expected = {"Bilet", "Fatura", "Fatura", "Gone",
                                                 "Rapor", "bilet",  "Rapor"};
    for (std::size_t i = 0; i < PrinterKeys.size(); ++i)
        EXPECT_EQ(stored(QLatin1String(PrinterKeys[i])), QLatin1String(expected[i]))
            << PrinterKeys[i];
    EXPECT_TRUE(CheckPrinterSettings(client.settingsFile()));
}

TEST_F(SettingsDialog, WithNoPrinterListedOnlyTheStoredOnesShowAndAreKept) {
    // The queues are taken off the scheduler for this test and put back after it.
    struct QueuesAway {
        // Stays true only if each queue was removed; the test stops at the check below otherwise,
        // as installed printers would spoil the result.
        bool away = true;
        QueuesAway() {
            for (const QString& queue : kQueues) {
                QProcess lpadmin;
                lpadmin.start(QStringLiteral("lpadmin"), {QStringLiteral("-x"), queue});
                // `away` stands last so that the wait and the exit code are evaluated for each
                // queue even after one has failed, while an earlier failure still keeps the result
                // false.
                away = lpadmin.waitForFinished(30000) && lpadmin.exitCode() == 0 && away;
            }
        }
        // The scheduler is shared with the other tests, so the queues are put back in a
        // destructor: it also runs when an ASSERT leaves the test early.
        ~QueuesAway() { gCups->AddQueues(kQueues); }
    } queuesAway;
    ASSERT_TRUE(queuesAway.away);
    ASSERT_TRUE(client.writeSettings("[general]\nticketprinter=Rapor\nreportprinter=bilet\n"));
    auto dm = dataModule();
    TfSettings dialog(*dm, nullptr);
    // Only the stored printers, each in its own list, marked as not found; Save forgets none.
    for (QComboBox* list : dialog.PrinterLists()) {
        // Only two keys are stored, so only these two lists have a line to show; the other five
        // are expected to be empty.
        const QString kept =
            list == krvtest::FormChild<QComboBox>(&dialog, "cbxTicket")   ? QStringLiteral("Rapor")
            : list == krvtest::FormChild<QComboBox>(&dialog, "cbxReport") ? QStringLiteral("bilet")
                                                                          : QString();
        EXPECT_EQ(items(list), kept.isEmpty()
                                   ? QStringList()
                                   : QStringList{kept + QString::fromUtf8(" (bulunamadı)")})
            << list->objectName().toStdString();
    }
    dialog.show();
    krvtest::FormChild<QPushButton>(&dialog, "btnSave")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The section is read as key and value pairs, because a key that is missing and one stored
    // empty have to be told apart: the five printers that were not chosen must still be written,
    // with an empty value.
    const auto general =
        krv::ProfileFile(client.settingsFile()).readSectionValues(QStringLiteral("general"));
    for (const char* key : PrinterKeys) {
        const QString kept = key == QLatin1String("ticketprinter")   ? QStringLiteral("Rapor")
                             : key == QLatin1String("reportprinter") ? QStringLiteral("bilet")
                                                                     : QString();
        EXPECT_TRUE(general.contains({QLatin1String(key), kept})) << key;
    }
}

TEST_F(SettingsDialog, TheFiscalPortFollowsItsTickBox) {
    // Taken once at the start; the part that needs a real port is skipped when the machine has
    // none, while the first block runs on any machine.
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    // A stored port the system no longer has: unticked, disabled, stored empty.
    ASSERT_TRUE(client.writeSettings("[general]\nokcserialport=/dev/ttyKRV99\n"));
    auto dm = dataModule();
    {
        TfSettings dialog(*dm, nullptr);
        EXPECT_FALSE(krvtest::FormChild<QCheckBox>(&dialog, "chOKC")->isChecked());
        EXPECT_FALSE(krvtest::FormChild<QComboBox>(&dialog, "cbxOKCSerial")->isEnabled());
        // Unlike a missing printer, a missing port gets no line of its own, and the stored path is
        // given up with the next Save.
        EXPECT_EQ(krvtest::FormChild<QComboBox>(&dialog, "cbxOKCSerial")->currentIndex(), -1);
        // Ticked without a port chosen, nothing is stored either.
        krvtest::FormChild<QCheckBox>(&dialog, "chOKC")->click();
        EXPECT_TRUE(krvtest::FormChild<QComboBox>(&dialog, "cbxOKCSerial")->isEnabled());
        dialog.show();
        krvtest::FormChild<QPushButton>(&dialog, "btnSave")->click();
        // The tick box alone is not enough: with no line selected there is no path to store.
        EXPECT_EQ(stored("okcserialport"), "");
    }
    if (ports.isEmpty())
        GTEST_SKIP() << "this machine has no serial port";
    const QString port = ports.last().systemLocation();
    // Opened after the Save above, so the box starts unticked and the click ticks it.
    TfSettings dialog(*dm, nullptr);
    dialog.show();
    krvtest::FormChild<QCheckBox>(&dialog, "chOKC")->click();
    krvtest::FormChild<QComboBox>(&dialog, "cbxOKCSerial")
        ->setCurrentIndex(krvtest::FormChild<QComboBox>(&dialog, "cbxOKCSerial")->findText(port));
    krvtest::FormChild<QPushButton>(&dialog, "btnSave")->click();
    EXPECT_EQ(stored("okcserialport"), port);

    // Unticked, the port stays selected in the disabled list but is not stored.
    TfSettings again(*dm, nullptr);
    // Nothing stores the tick itself: it is derived from a stored port that the system lists.
    EXPECT_TRUE(krvtest::FormChild<QCheckBox>(&again, "chOKC")->isChecked());
    EXPECT_EQ(krvtest::FormChild<QComboBox>(&again, "cbxOKCSerial")->currentText(), port);
    krvtest::FormChild<QCheckBox>(&again, "chOKC")->click();
    EXPECT_FALSE(krvtest::FormChild<QComboBox>(&again, "cbxOKCSerial")->isEnabled());
    EXPECT_EQ(krvtest::FormChild<QComboBox>(&again, "cbxOKCSerial")->currentText(), port);
    again.show();
    krvtest::FormChild<QPushButton>(&again, "btnSave")->click();
    // The selection still names the port, so Save must look at the tick box and not only at the
    // list.
    EXPECT_EQ(stored("okcserialport"), "");
}

// Adds nothing to the fixture; it only gives the editor's tests a suite name of their own.
class FirmEditor : public SettingsDialog {};

TEST_F(FirmEditor, ListsTheRemoteFirmsAndChecksBothFields) {
    auto dm = dataModule();
    TfFirm editor(*dm, nullptr);
    editor.show();
    EXPECT_EQ(editor.windowTitle(), "Firma Bilgileri");
    EXPECT_EQ(editor.size(), QSize(394, 117));
    EXPECT_EQ(items(krvtest::FormChild<QComboBox>(&editor, "cbxFirm")),
              QStringList({"Firma A", "Firma B", "Firma C"}));
    // No firm is preselected, so saving without a choice is caught by the first check instead of
    // silently taking Firma A.
    EXPECT_EQ(krvtest::FormChild<QComboBox>(&editor, "cbxFirm")->currentIndex(), -1);
    EXPECT_EQ(krvtest::FormChild<QComboBox>(&editor, "cbxFirm")->accessibleName(),
              QString::fromUtf8("Firma adı"));
    EXPECT_EQ(krvtest::FormChild<QLineEdit>(&editor, "eTerminal")->accessibleName(),
              "Terminal Kodu");
    EXPECT_EQ(krvtest::FormChild<QComboBox>(&editor, "cbxFirm")->width(), 262);
    EXPECT_EQ(krvtest::FormChild<QLineEdit>(&editor, "eTerminal")->width(), 184);
    EXPECT_TRUE(krvtest::FormChild<QPushButton>(&editor, "btnSave")->isDefault());

    // Nothing filled in: only the firm message, and the focus on the firm list.
    krvtest::FormChild<QLineEdit>(&editor, "eTerminal")->setFocus();
    editor.btnSaveClick();
    // Both fields are empty, yet only one box appears: the firm is checked first and a failure
    // ends the checks.
    EXPECT_EQ(client.texts(), QStringList({kFirmMissing}));
    EXPECT_EQ(client.boxes.front().kind, TMessageBoxKind::Error);
    // Asks the editor for its focus widget, not the application, so the result does not depend on
    // the window being active.
    EXPECT_EQ(editor.focusWidget(), krvtest::FormChild<QComboBox>(&editor, "cbxFirm"));
    EXPECT_TRUE(editor.isVisible());

    // A firm without a terminal code: the terminal message, the focus on the terminal box.
    client.boxes.clear();
    // The boxes recorded so far were cleared, so the next comparison sees only what this second
    // attempt shows.
    krvtest::FormChild<QComboBox>(&editor, "cbxFirm")->setCurrentIndex(1);
    editor.btnSaveClick();
    EXPECT_EQ(client.texts(), QStringList({kTerminalMissing}));
    EXPECT_EQ(editor.focusWidget(), krvtest::FormChild<QLineEdit>(&editor, "eTerminal"));
    EXPECT_TRUE(editor.isVisible());
    EXPECT_NE(editor.result(), QDialog::Accepted);
    EXPECT_EQ(client.boxes.front().kind, TMessageBoxKind::Error);

    // A terminal code of blanks is taken as typed.
    client.boxes.clear();
    // Only an empty code is refused. Two blanks pass the check and stay in the field untrimmed.
    krvtest::FormChild<QLineEdit>(&editor, "eTerminal")->setText(QStringLiteral("  "));
    krvtest::FormChild<QPushButton>(&editor, "btnSave")->click();
    EXPECT_EQ(client.texts(), QStringList());
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    EXPECT_EQ(editor.SelectedFirmId(), 13);
    EXPECT_EQ(krvtest::FormChild<QLineEdit>(&editor, "eTerminal")->text(), "  ");
}

TEST_F(FirmEditor, WithoutRemoteFirmsOnlyCancelLeaves) {
    // Replaces the three firms published by SetUp; it must come before dataModule(), which fetches
    // the configuration.
    client.publish({});
    auto dm = dataModule();
    TfFirm editor(*dm, nullptr);
    EXPECT_EQ(krvtest::FormChild<QComboBox>(&editor, "cbxFirm")->count(), 0);
    // Selecting an id that is not in the list leaves nothing selected and does not fail.
    editor.SelectFirm(12);
    EXPECT_EQ(krvtest::FormChild<QComboBox>(&editor, "cbxFirm")->currentIndex(), -1);
    // The terminal code is filled in, so the missing firm is the only thing that can hold the
    // editor back.
    krvtest::FormChild<QLineEdit>(&editor, "eTerminal")->setText(QStringLiteral("T01"));
    // Save is refused and the editor stays open; the Escape after it is what ends exec(), which
    // would otherwise not return.
    QTimer::singleShot(0, &editor, [&editor] {
        krvtest::FormChild<QPushButton>(&editor, "btnSave")->click();
        QTest::keyClick(&editor, Qt::Key_Escape);
    });
    EXPECT_EQ(editor.exec(), QDialog::Rejected);
    EXPECT_EQ(client.texts(), QStringList({kFirmMissing}));
}

// Records the links the desktop is asked to open.
class LinkRecorder : public QObject {
    Q_OBJECT
public:
    // Kept in the order of the calls, so the tests can check which link was opened first.
    QList<QUrl> opened;
public slots:
    // QDesktopServices finds this slot by its name, "open", through the meta-object system;
    // renaming it would compile but no link would be recorded.
    void open(const QUrl& url) { opened << url; }
};

TEST(AboutDialog, ShowsTheMakerAndOpensItsLinks) {
    ClientFixture client;
    TfAbout about(nullptr);
    EXPECT_EQ(about.windowTitle(), QString::fromUtf8("Hakkımızda"));
    EXPECT_EQ(about.size(), QSize(338, 211));
    EXPECT_EQ(krvtest::FormChild<QLabel>(&about, "lblSupport")->text(), "Teknik Destek");
    EXPECT_EQ(krvtest::FormChild<QPushButton>(&about, "btnOk")->text(), "Tamam");
    EXPECT_EQ(krvtest::FormChild<QPushButton>(&about, "btnOk")->accessibleName(), "Tamam");
    EXPECT_TRUE(krvtest::FormChild<QPushButton>(&about, "btnOk")->isDefault());
    // Company, phone, address and e-mail are compared with the build constants, so a build with
    // other values needs no change here.
    EXPECT_EQ(krvtest::FormChild<QLabel>(&about, "lblCompany")->text(),
              QString::fromUtf8(krv::build::AboutCompany));
    EXPECT_TRUE(krvtest::FormChild<QLabel>(&about, "lblCompany")->font().bold());
    EXPECT_EQ(krvtest::FormChild<QLabel>(&about, "lblPhone")->text(),
              QString::fromUtf8(krv::build::AboutPhone));
    EXPECT_EQ(krvtest::FormChild<QLabel>(&about, "lblAddress")->text(),
              QString::fromUtf8(krv::build::AboutAddress));
    EXPECT_TRUE(krvtest::FormChild<QLabel>(&about, "lblAddress")->wordWrap());
    EXPECT_EQ(krvtest::FormChild<QLabel>(&about, "lblEmail")->accessibleName(),
              QString::fromUtf8(krv::build::AboutEmail));

    // Declared before the handlers are set, and the handlers are taken off again at the end of the
    // test, because they apply to the whole process while this object is local.
    LinkRecorder recorder;
    for (const char* scheme : {"http", "https", "mailto"})
        QDesktopServices::setUrlHandler(QLatin1String(scheme), &recorder, "open");
    about.show();
    const QUrl web(QString::fromUtf8(krv::build::AboutWeb));
    // The label shows the bare address, while the link opened has the mailto: scheme in front of
    // it.
    const QUrl mail(QStringLiteral("mailto:") + QString::fromUtf8(krv::build::AboutEmail));
    // The click goes 4 pixels in from the left edge, at half height, where the text begins. The
    // middle of a label wider than its text could miss the link.
    for (QLabel* link : {krvtest::FormChild<QLabel>(&about, "lblWeb"),
                         krvtest::FormChild<QLabel>(&about, "lblEmail")})
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(4, link->height() / 2));
    EXPECT_EQ(recorder.opened, QList<QUrl>({web, mail}));

    // The links are links to a screen reader, opened by their press action, and reached with
    // Tab from the OK button and opened with Return.
    const struct {
        QLabel* link;
        QString name;
        QUrl target;
        // Tab presses needed from the OK button: one to the web link, two to the e-mail link. This
        // fixes the tab order as well.
        int tabs;
    } links[] = {{krvtest::FormChild<QLabel>(&about, "lblWeb"), web.toString(), web, 1},
                 {krvtest::FormChild<QLabel>(&about, "lblEmail"),
                  QString::fromUtf8(krv::build::AboutEmail), mail, 2}};
    for (const auto& link : links) {
        SCOPED_TRACE(link.link->objectName().toStdString());
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(link.link);
        EXPECT_EQ(read->role(), QAccessible::Link);
        EXPECT_EQ(read->text(QAccessible::Name), link.name);
        recorder.opened.clear();
        // Triggers the link as a screen reader would, without mouse or focus. The link may be
        // opened from a later event, so the result is polled for instead of compared at once.
        read->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(recorder.opened, QList<QUrl>{link.target});
        recorder.opened.clear();
        // Without an active window the application has no focus widget to send the Tab presses to.
        about.activateWindow();
        krvtest::FormChild<QPushButton>(&about, "btnOk")->setFocus();
        for (int i = 0; i < link.tabs; ++i) {
            // The focus widget is asked for anew on each pass, since the Tab before has moved it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(QApplication::focusWidget(), link.link);
        // A label selects its link's text when the link gets the focus, and Return opens the link
        // selected that way, so the key waits for the selection.
        QTRY_VERIFY(!link.link->selectedText().isEmpty());
        QTest::keyClick(link.link, Qt::Key_Return);
        EXPECT_EQ(recorder.opened, QList<QUrl>{link.target});
        // The OK button is the default button, so a Return that the link did not take would close
        // the dialog.
        EXPECT_TRUE(about.isVisible());
    }
    for (const char* scheme : {"http", "https", "mailto"})
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));

    // Escape and Return both end it with OK.
    for (const auto key : {Qt::Key_Escape, Qt::Key_Return}) {
        // Queued before exec(), which blocks; the key arrives in the dialog's own event loop.
        QTimer::singleShot(0, &about, [&about, key] { QTest::keyClick(&about, key); });
        // A plain QDialog answers Escape with Rejected; this one has only an OK to give, so both
        // keys count as Accepted.
        EXPECT_EQ(about.exec(), QDialog::Accepted);
    }
}

} // namespace

#include "test_dialogs.moc"
