// The fiscal register bridge: a fiscal command record of content kind 9 becomes one command line
// of the register maker's program DaisyFX1200C.exe, which talks to the register on its serial
// port. Here are the record, the command lines, what is refused before anything starts, the
// receipt-cancel dialog that asks for a cancellation's data, and starting the program.
#pragma once

#include <QByteArrayView>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <utility>

class QLabel;
class QLineEdit;
class QPushButton;
class TContentOutputs;

// Which register a fiscal command is for; a command for any other is not acted on.
enum class TFiscalSelector : std::int32_t {
    DaisyFX1200C = 0,
};

// The fiscal command record of kind 9, 20 bytes little-endian.
struct TFiscalCommand {
    TFiscalSelector Selector = TFiscalSelector::DaisyFX1200C;
    std::int32_t QValue = 0;
    std::int64_t PValue = 0; // the amount times 10000
    std::uint8_t TValue = 0;
    std::uint8_t CancelFiche = 0;
    std::uint8_t XFlag = 0;
    std::uint8_t ZFlag = 0;
};

// A fiscal command's payload is held whole as it is inflated: its record needs 20 bytes, and a
// payload may not grow beyond this.
inline constexpr qsizetype kMaxFiscalPayloadSize = 4 * 1024;

// Reads the record from the start of `payload`; bytes after the 20th are ignored. Raises
// krv::Error with the read-error text when fewer than 20 bytes are there.
TFiscalCommand ReadFiscalCommand(QByteArrayView payload);

// The amount of PValue with two decimals and a comma, whatever the locale: 125000 -> "12,50".
QString FormatFiscalAmount(std::int64_t pValue);

// The program that talks to the fiscal register.
inline constexpr const char* FiscalProgramName = "DaisyFX1200C.exe";

// The highest tax group of the register's tax table; a sale in a group above it is refused.
inline constexpr int FiscalTaxGroupCount = 8;

// Why the register program would take the command for `port` other than as meant (a port that
// reads as an option, a negative quantity or price, a tax group outside the table), or an
// empty text when it would not. Only the sale command carries the quantity, price and group.
QString FiscalCommandRefusal(const QString& port, const TFiscalCommand& command);

// Why the register program would take a receipt number or fiscal memory serial typed in the
// receipt-cancel dialog other than as typed (one that reads as an option, or holds a line end, a
// tab or another control character), or an empty text when it would not.
QString FiscalCancelRefusal(const QString& receiptNo, const QString& fiscalSerial);

// An amount of PValue as it came, for the user: two decimals, or the four it has where the last
// two are not zero (-5 reads "-0,0005").
QString FiscalAmountAsItCame(std::int64_t pValue);

// The arguments of the fiscal program for a record (without the receipt-cancel case).
QStringList FiscalArguments(const QString& port, const TFiscalCommand& command);
QStringList FiscalCancelArguments(const QString& port, const QString& receiptNo,
                                  const QString& fiscalSerial);

// How the fiscal program's command line reads, as a user would type it.
QString FiscalCommandLine(const QStringList& arguments);

// A fiscal command of `payload` for the register on `port` (the settings file's
// "okcserialport"): told through `outputs` when there is no port or the command is refused,
// asked through the receipt-cancel dialog when it cancels a receipt, and started as its
// command line. `document` names the document in what the user is told.
void RunFiscalCommand(const QString& port, QByteArrayView payload, TContentOutputs& outputs,
                      const QString& document);

// Shows the receipt-cancel dialog modally, called on the GUI thread: the receipt number and the
// fiscal memory serial typed, or nothing when it was cancelled.
std::optional<std::pair<QString, QString>> AskFiscalReceiptCancel();

// Starts the fiscal program with `arguments`, with an argument vector and never through a
// shell, found in the host program's folder first and then on PATH; it is not waited for.
// Raises krv::Error (RDPPlugin_Error_OKCProgram) when it cannot be started at all.
void StartFiscalProgram(const QStringList& arguments);

// The receipt-cancel dialog of the fiscal register: asks for the receipt number and the fiscal
// memory serial number, and closes only through its two buttons.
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
