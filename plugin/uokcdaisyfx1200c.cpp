/*
 * Turns a received fiscal record into arguments for the register program and starts it.
 * RunFiscalCommand drives the path: it decodes the record, asks the refusal functions, then starts
 * the program with the arguments of a report, a sale or a cancellation, the last after asking the
 * dialog for two fields. Refusals come back as text, empty meaning none, and go to the outputs,
 * while a short record or a failed start raises krv::Error. The dialog's handlers share
 * FAllowClose, which stays false until Save or a confirmed Cancel sets it just before ending the
 * dialog.
 */
#include "plugin/uokcdaisyfx1200c.h"

#include "platform/process/process.h"
#include "plugin/ucontent.h"
#include "shared/ufonts.h"
#include "shared/uformtools.h"
#include "shared/ulib.h"
#include "texts/krverror.h"
#include "texts/uorvekinilang.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QtEndian>
#include <algorithm>

// Offsets are fixed: selector at 0, quantity at 4, price at 8, then four single bytes from 16 to
// 19. Price bytes 48 E8 01 00 00 00 00 00 read as 125000, which is 12,50. The size check must come
// first, since the reads below go up to byte 19 unchecked. The buffer needs no alignment, because
// qFromLittleEndian reads from raw bytes.
TFiscalCommand ReadFiscalCommand(QByteArrayView payload) {
    if (payload.size() < 20)
        throw krv::Error(krv::ErrorCode::Content, QStringLiteral("RDPPlugin_Error_ContentShort"));
    const auto* p = reinterpret_cast<const uchar*>(payload.data());
    TFiscalCommand command;
    // The cast accepts whatever 32-bit value came, so Selector may hold one the enum does not
    // name; RunFiscalCommand compares it before acting.
    command.Selector = static_cast<TFiscalSelector>(qFromLittleEndian<qint32>(p));
    command.QValue = qFromLittleEndian<qint32>(p + 4);
    command.PValue = qFromLittleEndian<qint64>(p + 8);
    command.TValue = p[16];
    command.CancelFiche = p[17];
    command.XFlag = p[18];
    command.ZFlag = p[19];
    return command;
}

QString FormatFiscalAmount(std::int64_t pValue) {
    // Rounded half away from zero to hundredths, in whole numbers so that no amount loses
    // precision.
    const bool negative = pValue < 0;
    // The magnitude is taken in unsigned arithmetic because the lowest 64-bit value has no
    // positive counterpart and negating it as signed would overflow.
    const std::uint64_t magnitude =
        negative ? std::uint64_t(0) - static_cast<std::uint64_t>(pValue) : std::uint64_t(pValue);
    // 12350 gives 123 with remainder 50, so it rounds up to 124 cents and reads "1,24"; 12349
    // stays at 123.
    const std::uint64_t cents = magnitude / 100 + (magnitude % 100 >= 50 ? 1 : 0);
    const QString fraction = QString::number(cents % 100).rightJustified(2, u'0');
    // The sign depends on the rounded cents: -5 rounds to 0 and reads "0,00", not "-0,00".
    return (negative && cents ? QStringLiteral("-") : QString()) + QString::number(cents / 100) +
           u',' + fraction;
}

// Unlike FormatFiscalAmount this does not round, so a refusal shows the value that caused it.
// Zeros are dropped from the end down to two decimals: 125000 reads "12,50", 12340 reads "1,234"
// and 12345 reads "1,2345".
QString FiscalAmountAsItCame(std::int64_t pValue) {
    const bool negative = pValue < 0;
    const std::uint64_t magnitude =
        negative ? std::uint64_t(0) - static_cast<std::uint64_t>(pValue) : std::uint64_t(pValue);
    QString fraction = QString::number(magnitude % 10000).rightJustified(4, u'0');
    while (fraction.size() > 2 && fraction.endsWith(u'0'))
        fraction.chop(1);
    return (negative ? QStringLiteral("-") : QString()) + QString::number(magnitude / 10000) +
           u',' + fraction;
}

namespace {

// A typed field that reaches the register program's command line as it is typed.
bool usableOnTheCommandLine(const QString& field) {
    // A leading minus would make the value read as an option. A minus further in, as in "12-3", a
    // space and an empty field all pass; the dialog checks for emptiness itself.
    if (field.startsWith(u'-'))
        return false;
    for (const QChar c : field)
        if (c.category() == QChar::Other_Control)
            return false;
    return true;
}

} // namespace

// The receipt number is tested first, so its reason is the one given when both fields are
// unusable. An empty field is not refused, and btnSaveClick relies on that to find out which field
// failed.
QString FiscalCancelRefusal(const QString& receiptNo, const QString& fiscalSerial) {
    if (!usableOnTheCommandLine(receiptNo))
        return FormatLangText("RDPPlugin_Error_OKCReceiptNo", {receiptNo});
    if (!usableOnTheCommandLine(fiscalSerial))
        return FormatLangText("RDPPlugin_Error_OKCFiscalSerial", {fiscalSerial});
    return QString();
}

// The X flag outranks the Z flag, and either one leaves out the quantity, price and group. A sale
// of quantity 2, price 125000 and group 1 ends in "-q 2 -p 12,50 -t 1". A cancellation must be
// sorted out beforehand, as RunFiscalCommand does, since CancelFiche is not looked at here and the
// record would go out as a sale.
QStringList FiscalArguments(const QString& port, const TFiscalCommand& command) {
    if (command.XFlag)
        return {QStringLiteral("-c"), port, QStringLiteral("-x")};
    if (command.ZFlag)
        return {QStringLiteral("-c"), port, QStringLiteral("-z")};
    return {QStringLiteral("-c"), port,
            QStringLiteral("-q"), QString::number(command.QValue),
            QStringLiteral("-p"), FormatFiscalAmount(command.PValue),
            QStringLiteral("-t"), QString::number(command.TValue)};
}

// The port is tested for every kind of command, because each one passes it after "-c". An empty
// port passes here; RunFiscalCommand reports it earlier.
QString FiscalCommandRefusal(const QString& port, const TFiscalCommand& command) {
    if (port.startsWith(u'-'))
        return FormatLangText("RDPPlugin_Error_OKCPort", {port});
    // Reports and cancellations do not send the quantity, price or group, so odd values there must
    // not block them.
    if (command.XFlag || command.ZFlag || command.CancelFiche)
        return QString();
    if (command.QValue < 0)
        return FormatLangText("RDPPlugin_Error_OKCQuantity", {QString::number(command.QValue)});
    if (command.PValue < 0)
        return FormatLangText("RDPPlugin_Error_OKCPrice", {FiscalAmountAsItCame(command.PValue)});
    // TValue is unsigned, so only the upper end needs a test: 0 to 8 pass and 9 is refused.
    if (command.TValue > FiscalTaxGroupCount)
        return FormatLangText(
            "RDPPlugin_Error_OKCTaxGroup",
            {QString::number(command.TValue), QString::number(FiscalTaxGroupCount)});
    return QString();
}

// Each typed field is an argument of its own, so a space inside it needs no quoting. Both are
// plain strings, and swapping them would compile unnoticed.
QStringList FiscalCancelArguments(const QString& port, const QString& receiptNo,
                                  const QString& fiscalSerial) {
    return {QStringLiteral("-c"), port,      QStringLiteral("-r"),
            QStringLiteral("-n"), receiptNo, QStringLiteral("-m"),
            fiscalSerial};
}

// Nothing is quoted, so the result is for reading: an argument with a space in it looks like two.
// StartFiscalProgram takes the list itself.
QString FiscalCommandLine(const QStringList& arguments) {
    return (QStringList{QString::fromLatin1(FiscalProgramName)} + arguments).join(u' ');
}

// A missing port is reported before the payload is read, so a short record raises its error only
// when a port is set. A record for another register ends here without a message.
void RunFiscalCommand(const QString& port, QByteArrayView payload, TContentOutputs& outputs,
                      const QString& document) {
    if (port.isEmpty()) {
        outputs.ShowFailure(GetLangText(QStringLiteral("RDPPlugin_Error_OKCConnection")), document);
        return;
    }
    const TFiscalCommand command = ReadFiscalCommand(payload);
    if (command.Selector != TFiscalSelector::DaisyFX1200C)
        return;
    // Refused before the receipt-cancel dialog or the program is started.
    if (const QString refusal = FiscalCommandRefusal(port, command); !refusal.isEmpty()) {
        outputs.ShowFailure(refusal, document);
        return;
    }
    // Same precedence as in FiscalArguments: with X or Z set, CancelFiche is ignored and the
    // report is started.
    if (!command.XFlag && !command.ZFlag && command.CancelFiche) {
        const auto typed = outputs.AskReceiptCancel();
        // Nothing typed means the user cancelled the dialog, which is no failure: nothing is
        // started and nothing is told.
        if (!typed)
            return;
        // The dialog refuses such fields already; what reaches the program is checked here.
        if (const QString refusal = FiscalCancelRefusal(typed->first, typed->second);
            !refusal.isEmpty()) {
            outputs.ShowFailure(refusal, document);
            return;
        }
        outputs.StartFiscalProgram(FiscalCancelArguments(port, typed->first, typed->second));
        return;
    }
    outputs.StartFiscalProgram(FiscalArguments(port, command));
}

// The texts are copied out while the dialog still exists, receipt number first and fiscal serial
// second, the order in which RunFiscalCommand unpacks them. They are returned untrimmed.
std::optional<std::pair<QString, QString>> AskFiscalReceiptCancel() {
    TOKCDaisyFX1200CF dialog;
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return std::make_pair(dialog.eReceiptNo->text(), dialog.eFiscalSerial->text());
}

namespace {

// The plug-in runs inside the host's process, so the link /proc/self/exe leads to the host's
// executable, and absolutePath drops the file name from it.
QString hostProgramFolder() {
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

} // namespace

void StartFiscalProgram(const QStringList& arguments) {
    // It is not waited for, but a command that could not be started at all is reported rather
    // than lost.
    const QString name = QString::fromLatin1(FiscalProgramName);
    const QString program = krv::FindProgram(name, {hostProgramFolder()});
    // An empty path means the program was not found, otherwise starting it failed. Both give the
    // user the same text with the program's name; the detail tells them apart.
    if (program.isEmpty() || !krv::SpawnDetached(program, arguments))
        throw krv::Error(
            krv::ErrorCode::FiscalRegister, QStringLiteral("RDPPlugin_Error_OKCProgram"), {name},
            program.isEmpty() ? QStringLiteral("not found beside the host program nor on PATH")
                              : QStringLiteral("cannot start ") + program);
}

namespace {

// The dialog as designed; it grows only where a text of the language file needs more room.
constexpr int kWidth = 327, kHeight = 120;
constexpr int kMargin = 12;       // to the window's edges
constexpr int kEditLeft = 150;    // where the edits start when the labels leave them room
constexpr int kEditMinimum = 120; // what is left to type in
constexpr int kButtonWidth = 80, kButtonGap = 5;

} // namespace

// CustomizeWindowHint drops the default title bar buttons, and the close button is not asked for
// again. The child widgets belong to the dialog and are deleted with it. The font is set before
// FormCreate, because LayOut measures the captions with it.
TOKCDaisyFX1200CF::TOKCDaisyFX1200CF(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowMinMaxButtonsHint) {
    setObjectName(QStringLiteral("OKCDaisyFX1200CF"));
    // Closing this dialog as the last open window must not end the host application.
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
    // Enter in an edit presses Save; Cancel has autoDefault off so that it does not take over that
    // role when it gets the focus.
    btnSave->setDefault(true);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    connect(btnSave, &QPushButton::clicked, this, &TOKCDaisyFX1200CF::btnSaveClick);
    connect(btnCancel, &QPushButton::clicked, this, &TOKCDaisyFX1200CF::btnCancelClick);
    FormCreate();
}

// The captions must be in place before LayOut, which takes its widths from the size hints and the
// window title.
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
    // Labels up to 130 wide keep the edits at 150, as 12 + 130 + 8 = 150; labels 200 wide move
    // them to 220.
    const int editLeft = std::max(kEditLeft, kMargin + labels + 8);
    const int button =
        std::max({kButtonWidth, btnSave->sizeHint().width(), btnCancel->sizeHint().width()});
    // The caption is shown whole: its text in a title face (taken as the window's, bold) beside
    // the title bar's icon and its two buttons.
    QFont title = font();
    title.setBold(true);
    const int caption = QFontMetrics(title).horizontalAdvance(windowTitle()) +
                        3 * style()->pixelMetric(QStyle::PM_TitleBarHeight) + 2 * kMargin;
    // The widest need wins. With the edits at 150 they need 150 + 120 + 12 = 282, so 327 stands;
    // with the edits at 220 they need 352 and the window grows.
    const int width = std::max({kWidth, editLeft + kEditMinimum + kMargin,
                                2 * kMargin + 2 * button + kButtonGap, caption});
    lblFicheNo->setGeometry(kMargin, 16, editLeft - 8 - kMargin, 16);
    eReceiptNo->setGeometry(editLeft, 12, width - kMargin - editLeft, 22);
    lblFiscalSerial->setGeometry(kMargin, 48, editLeft - 8 - kMargin, 16);
    eFiscalSerial->setGeometry(editLeft, 44, width - kMargin - editLeft, 22);
    // The buttons are placed from the right edge, Cancel first because Save takes its position
    // from it. At 327 wide with buttons of 80, Cancel starts at 235 and Save at 150.
    btnCancel->setGeometry(width - kMargin - button, 82, button, 26);
    btnSave->setGeometry(btnCancel->x() - kButtonGap - button, 82, button, 26);
    setFixedSize(width, kHeight);
}

// Also reached by Esc through keyPressEvent. If the user does not confirm, the dialog stays open
// with its fields untouched.
void TOKCDaisyFX1200CF::btnCancelClick() {
    if (!ConfirmBox(GetLangText(QStringLiteral("RDPPlugin_fOKCDaisyFX1200C_Confirm_Cancel"))))
        return;
    // Set before done(), so that a close event that follows is not turned away by closeEvent.
    FAllowClose = true;
    done(QDialog::Rejected);
}

// Trimming serves only the test for emptiness; the fields keep their spaces, and
// AskFiscalReceiptCancel returns them as typed.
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
        // An empty serial is never refused, so asking again with one tests the receipt number
        // alone: no refusal now means the serial was at fault and gets the focus.
        WarningBox(refusal);
        (FiscalCancelRefusal(eReceiptNo->text(), QString()).isEmpty() ? eFiscalSerial : eReceiptNo)
            ->setFocus();
        return;
    }
    FAllowClose = true;
    done(QDialog::Accepted);
}

// An ignored close event leaves the window open, so a close request from the window manager has no
// effect until a button handler has set FAllowClose.
void TOKCDaisyFX1200CF::closeEvent(QCloseEvent* event) {
    if (FAllowClose)
        event->accept();
    else
        event->ignore();
}

// QDialog would answer Esc with reject(), which does nothing while FAllowClose is false. Esc is
// therefore treated as a click on Cancel, with its question; other keys keep QDialog's handling.
void TOKCDaisyFX1200CF::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        btnCancelClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Esc and the window manager's close both come here: only the buttons may end the dialog.
void TOKCDaisyFX1200CF::reject() {
    // Until a button handler has set the flag, nothing happens here and exec() in
    // AskFiscalReceiptCancel keeps running.
    if (FAllowClose)
        QDialog::reject();
}
