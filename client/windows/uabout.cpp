#include "client/windows/uabout.h"
#include "ui_uabout.h"

#include "generated/buildconfig.h"
#include "shared/uaccessible.h"
#include "shared/ufonts.h"
#include "shared/uformtools.h"
#include "shared/ulib.h"
#include "texts/uorvekinilang.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>

namespace {

QString Build(const char* text) {
    return QString::fromUtf8(text);
}

// A label that shows one link; the text is the maker's, so it is escaped, never interpreted.
void SetLink(QLabel* label, const QString& target, const QString& text) {
    MakeLink(label, target);
    label->setText(
        QStringLiteral("<a href=\"%1\">%2</a>").arg(target.toHtmlEscaped(), text.toHtmlEscaped()));
    label->setAccessibleName(text);
    label->setOpenExternalLinks(false);
}

} // namespace

TfAbout::TfAbout(QWidget* parent) : QDialog(parent) {
    InstallAccessibleControls();
    ui = std::make_unique<Ui::fAbout>();
    ui->setupUi(this);
    SetDialogFrame(this, QSize(338, 211));
    ui->lblCompany->setFont(WindowFont(11, true));
    // The accents of capitals (Ö, İ) rise above the window font's ascent: the address block,
    // drawn from its top, keeps room for them.
    ui->lblAddress->setContentsMargins(0, 3, 0, 0);
    for (QLabel* link : {ui->lblWeb, ui->lblEmail}) {
        connect(link, &QLabel::linkActivated, this, &TfAbout::LinkClick);
        link->installEventFilter(this);
    }
    connect(ui->btnOk, &QPushButton::clicked, this, &QDialog::accept);
    FormCreate();
    ui->btnOk->setFocus();
}

QString TfAbout::WebTarget() {
    return Build(krv::build::AboutWeb);
}

QString TfAbout::MailTarget() {
    return QStringLiteral("mailto:") + Build(krv::build::AboutEmail);
}

void TfAbout::FormCreate() {
    setWindowTitle(GetLangText(QStringLiteral("Client_fAbout_Caption")));
    SetCaption(ui->lblSupport, GetLangText(QStringLiteral("Client_fAbout_lblSupport_Caption")));
    SetCaption(ui->btnOk, GetLangText(QStringLiteral("Client_fAbout_btnOk_Caption")));
    // The maker's texts stand as they are: an "&" in them is no mnemonic.
    for (auto [label, text] : {std::pair{ui->lblCompany, Build(krv::build::AboutCompany)},
                               std::pair{ui->lblPhone, Build(krv::build::AboutPhone)},
                               std::pair{ui->lblAddress, Build(krv::build::AboutAddress)}}) {
        label->setText(text);
        label->setAccessibleName(text);
    }
    SetLink(ui->lblWeb, WebTarget(), WebTarget());
    SetLink(ui->lblEmail, MailTarget(), Build(krv::build::AboutEmail));
    FitTexts(this);
}

void TfAbout::LinkClick(const QString& target) {
    // Whether the desktop could open it is not reported.
    ShellOpen(target);
}

bool TfAbout::eventFilter(QObject* watched, QEvent* event) {
    // A label reached with Tab has the focus but not yet its link, and Return would press the
    // OK button: the link is taken at once, shown selected, and Return opens it. (Within the
    // label, Tab moves on to its next link, and it has one.)
    if (event->type() == QEvent::FocusIn && (watched == ui->lblWeb || watched == ui->lblEmail)) {
        auto* link = static_cast<QLabel*>(watched);
        QTimer::singleShot(0, link, [link] {
            if (!link->hasFocus() || !link->selectedText().isEmpty())
                return;
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QCoreApplication::sendEvent(link, &tab);
        });
    }
    return QDialog::eventFilter(watched, event);
}

void TfAbout::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        ui->btnOk->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

TfAbout::~TfAbout() = default;
