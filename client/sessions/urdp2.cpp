/*
 * Runs the tabbed window of remote sessions. createConnection adds a page, configures its control
 * and starts it; the control's signals come back to the oRDP handlers, which tell the user where
 * needed and start a one-shot timer. The timer's pass deletes the pages whose control is
 * disconnected and closes the window once no tab is left. While iBusy is above zero the pass only
 * marks itself pending, and endBusy starts it again when the count returns to zero. Closing the
 * window deletes all pages directly, so code that shows a box or processes events holds its page
 * or control in a QPointer.
 */
#include "client/sessions/urdp2.h"
#include "ui_urdp2.h"

#include "client/sessions/ulibrdp.h"
#include "client/sessions/urdppage.h"
#include "client/uclientdm.h"
#include "platform/rdp/certstore.h"
#include "shared/ufonts.h"
#include "shared/ulib.h"
#include "texts/uorvekinilang.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEnterEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <exception>

namespace {

// The width and height of a window edge: the close button is rounded inside them.
constexpr int kEdge = 2;

// The name "settings" is looked up as :/krv/settings.svg in the program's resources; a name
// without a file gives an empty icon.
QIcon artworkIcon(const QString& name) {
    const QString file = QStringLiteral(":/krv/%1.svg").arg(name);
    return QFile::exists(file) ? QIcon(file) : QIcon();
}

// The text of a session's end: the catalogue's heading, then the code and its own text.
QString endText(const char* key, int code, const QString& codeText) {
    return GetLangText(QLatin1String(key)) + u'\r' +
           QStringLiteral("%1, %2").arg(QString::number(code), codeText);
}

// A certificate's fingerprint as people compare it: its SHA-256 in pairs of hexadecimal digits.
QString shownFingerprint(const QString& fingerprint) {
    // Only what follows the first colon is used, so "x:ab12cd" is shown as AB:12:CD, and a text
    // without a colon gives an empty string.
    const QString hex = fingerprint.section(u':', 1).toUpper();
    QStringList pairs;
    // The bound takes whole pairs only: of ABC, AB is kept and the single C is dropped.
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2)
        pairs << hex.mid(i, 2);
    return pairs.join(u':');
}

} // namespace

TfRdp2::TfRdp2(TClientDM& dataModule, QWidget* parent)
    : QWidget(parent, Qt::Window), dm(dataModule) {
    ui = std::make_unique<Ui::fRdp2>();
    ui->setupUi(this);
    FormCreate();
}

// Defined here, where ui_urdp2.h makes Ui::fRdp2 a complete type; the header only declares it, and
// the unique_ptr could not delete it there.
TfRdp2::~TfRdp2() = default;

// Goes by the object name that FormCreate sets and FormClose clears, so a window still waiting for
// its deferred deletion is passed over.
TfRdp2* TfRdp2::Find() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String(ComponentName))
            if (auto* window = qobject_cast<TfRdp2*>(widget))
                return window;
    return nullptr;
}

void TfRdp2::FormCreate() {
    setObjectName(QString::fromLatin1(ComponentName));
    // The program's end is the main window's to decide.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QString::fromLatin1(ApplicationTitle));
    setWindowState(Qt::WindowMaximized);
    setWindowIcon(QIcon(QStringLiteral(":/krv/krvclient.svg")));
    QFont font = WindowFont(12);
    // Segoe UI is tried first; where it is not installed, the family that WindowFont chose takes
    // over.
    font.setFamilies({QStringLiteral("Segoe UI"), font.family()});
    setFont(font);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ui->PC);
    // Without tracking, the tab bar gets mouse moves only while a button is held, and the close
    // button would not follow the pointer from tab to tab.
    ui->PC->tabBar()->setMouseTracking(true);
    ui->PC->tabBar()->installEventFilter(this);
    // Switching tabs thereby also hands the keyboard to the session that comes to the front.
    connect(ui->PC, &QTabWidget::currentChanged, this, &TfRdp2::FormActivate);

    // A layout gives the panel the size the tab widget places it by at the strip's right end.
    auto* buttons = new QHBoxLayout(ui->pnlButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    for (QToolButton* button : {ui->btnSettings, ui->btnMinimize}) {
        button->setFixedSize(22, 22);
        buttons->addWidget(button);
    }
    ui->pnlButtons->setAutoFillBackground(true);
    ui->pnlButtons->setBackgroundRole(QPalette::Window);
    ui->PC->setCornerWidget(ui->pnlButtons, Qt::TopRightCorner);
    ui->btnSettings->setIcon(artworkIcon(QStringLiteral("settings")));
    ui->btnMinimize->setIcon(artworkIcon(QStringLiteral("minimize")));
    const QString settingsHint = GetLangText(QStringLiteral("Client_fMain_aSettings_Hint"));
    const QString minimizeHint = GetLangText(QStringLiteral("Client_fRdp2_btnMinimize_Hint"));
    ui->btnSettings->setToolTip(settingsHint);
    ui->btnSettings->setAccessibleName(settingsHint);
    ui->btnMinimize->setToolTip(minimizeHint);
    ui->btnMinimize->setAccessibleName(minimizeHint);
    connect(ui->btnSettings, &QToolButton::clicked, this, &TfRdp2::btnSettingsClick);
    connect(ui->btnMinimize, &QToolButton::clicked, this, &TfRdp2::btnMinimizeClick);

    ui->btnClosePage->setFont(WindowFont(11, true));
    const QString closeHint = GetLangText(QStringLiteral("Client_fRdp2_btnClosePage_Hint"));
    ui->btnClosePage->setToolTip(closeHint);
    ui->btnClosePage->setAccessibleName(closeHint);
    // Tag is the index of the tab the button stands on, or -1 for none; placeClosePage sets it and
    // btnClosePageClick reads it.
    ui->btnClosePage->setProperty("Tag", -1);
    ui->btnClosePage->hide();
    {
        // The radii are larger than half the inner rectangle, and Qt caps them there, so the shape
        // becomes an ellipse: a 16 by 16 button has a 12 by 12 rectangle, whose radius of 7 is cut
        // to 6.
        const int w = ui->btnClosePage->width();
        const int h = ui->btnClosePage->height();
        QPainterPath shape;
        shape.addRoundedRect(QRectF(kEdge, kEdge, w - 2 * kEdge, h - 2 * kEdge), (w - kEdge) / 2.0,
                             (h - kEdge) / 2.0);
        ui->btnClosePage->setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }
    connect(ui->btnClosePage, &QPushButton::clicked, this, &TfRdp2::btnClosePageClick);

    tmrClosePage = new QTimer(this);
    tmrClosePage->setObjectName(QStringLiteral("tmrClosePage"));
    // Even this short delay matters: the pass runs from the event loop after the handler that
    // started it has returned, so no control is deleted inside its own signal. Being single-shot,
    // several starts before it fires give one pass.
    tmrClosePage->setInterval(1);
    tmrClosePage->setSingleShot(true);
    connect(tmrClosePage, &QTimer::timeout, this, &TfRdp2::tmrClosePageTimer);
}

// An index outside the tabs, such as a Tag of -1, gives null, because QTabWidget::widget returns
// null for it; callers rely on that.
TRdpPage* TfRdp2::pageAt(int index) const {
    return qobject_cast<TRdpPage*>(ui->PC->widget(index));
}

// Tabs are appended as sessions are opened, so a tab's position need not be its firm entry's
// position and the pages have to be searched.
TRdpPage* TfRdp2::pageOf(std::uint16_t firmIndex) const {
    for (int i = 0; i < ui->PC->count(); ++i)
        if (TRdpPage* page = pageAt(i); page && page->FirmIndex() == firmIndex)
            return page;
    return nullptr;
}

krv::RdpControl* TfRdp2::controlAt(int index) const {
    const TRdpPage* page = pageAt(index);
    return page ? page->Control() : nullptr;
}

bool TfRdp2::createConnection(std::uint16_t firmIndex) {
    if (firmIndex >= dm.oLocalFirmList.size())
        return false;
    const TLocalFirmObject& entry = *dm.oLocalFirmList[firmIndex];
    const TFirmObject* firm = dm.firmFromId(entry.HostId);
    if (!firm)
        return false;

    bool result = false;
    // An entry that already has a page is only brought forward; its control is not connected again
    // here, whatever its state.
    if (TRdpPage* existing = pageOf(firmIndex)) {
        ui->PC->setCurrentWidget(existing);
        result = true;
    } else {
        // Until Connect has run, the new page looks to the clean-up pass like an ended session.
        // The count keeps the pass from deleting it while events are processed below.
        ++iBusy;
        // Settles the window's frame and geometry before the page is measured for the remote
        // desktop's size.
        FormResize();
        auto* tab = new TRdpPage(firmIndex);
        // A single ampersand in a tab's text marks a shortcut key, so it is doubled: firm "A & B"
        // with terminal T1 becomes "A && B (T1)", shown with one ampersand.
        QString caption = firm->Name + QStringLiteral(" (") + entry.Terminal + u')';
        const int index = ui->PC->addTab(tab, caption.replace(u'&', QStringLiteral("&&")));
        // The tab keeps room at its right end for the close button that hovers there, so that
        // the button covers none of the caption.
        auto* room = new QWidget;
        room->setFixedSize(ui->btnClosePage->size());
        room->setAttribute(Qt::WA_TransparentForMouseEvents);
        ui->PC->tabBar()->setTabButton(index, QTabBar::RightSide, room);
        try {
            QPointer<TMsRdpClientClass> control = tab->CreateControl();
            // The tab widget lays out its current page only, so the page has to be in front before
            // its width and height mean anything.
            ui->PC->setCurrentWidget(tab);
            // The page takes its size from the tab widget's layout; settle it before it is read.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            control->setServer(firm->Host);
            control->setUserName(entry.Terminal);
            // In device pixels: the remote desktop is drawn onto the screen one to one.
            const qreal scale = tab->devicePixelRatioF();
            // A page 1280 wide at a scale of 1.5 asks for a desktop 1920 wide; rounding covers
            // scales that give fractions.
            control->setDesktopWidth(qRound(tab->width() * scale));
            control->setDesktopHeight(qRound(tab->height() * scale));
            control->setDomain(QString());
            control->setConnectingText(GetLangText(QStringLiteral("Client_Info_Connecting")));
            control->setReconnectingText(GetLangText(QStringLiteral("Client_Info_Reconnecting")));
            control->setCertificateStoreFile(dm.CertificateStoreFile());
            control->AdvancedSettings()->setPluginDlls(dm.pluginDll);
            ApplyConnectionSettings(*control, firm->Port, firm->Pass);
            // The handlers are attached before Connect, so an end reported while it is still
            // starting also reaches them.
            connect(control, &krv::RdpControl::OnFatalError, this, &TfRdp2::oRDPFatalError);
            connect(control, &krv::RdpControl::OnDisconnected, this, &TfRdp2::oRDPDisconnected);
            connect(control, &krv::RdpControl::OnLogonRefused, this, &TfRdp2::oRDPLogonRefused);
            QCoreApplication::processEvents();
            // Closing the window meanwhile has freed the tab with its control: nothing to start.
            if (control) {
                // A refused start is thrown to share the path of a failed setting: the catch below
                // shows it and asks the application to end.
                if (!control->Connect())
                    throw krv::RdpError(QStringLiteral("the control did not start connecting"));
                result = true;
            }
        } catch (const krv::Error& error) {
            krv::ShowError(error);
            TerminateApplication();
        } catch (const std::exception& error) {
            // Exceptions from outside the krv family are wrapped, so that the user sees them
            // through the same message function.
            krv::ShowError(krv::RdpError(QString::fromLocal8Bit(error.what())));
            TerminateApplication();
        }
        // Reached after success and after both catches, so the increment above is matched in
        // either case.
        endBusy();
    }
    FormActivate();
    return result;
}

// Keeps frame and geometry in step with the window state: maximised means frameless and covering
// the available area, normal means framed, and minimised changes nothing.
void TfRdp2::FormResize() {
    const Qt::WindowStates state = windowState();
    // A minimised window can carry the maximised flag as well, so this test comes first; the work
    // is done when the window is restored.
    if (state & Qt::WindowMinimized)
        return;
    const bool maximised = state & Qt::WindowMaximized;
    // The frame goes while the window fills the work area, and comes back with the normal size.
    if (windowFlags().testFlag(Qt::FramelessWindowHint) != maximised) {
        const bool visible = isVisible();
        setWindowFlag(Qt::FramelessWindowHint, maximised);
        // The platform window takes the new frame at once and lays itself out for its state
        // with it; the change of frame has hidden a shown window.
        if (QWindow* handle = windowHandle()) {
            handle->setFlags(windowFlags());
            // QWindow does not accept the active flag as a state to set and would print a warning,
            // so it is masked out.
            handle->setWindowStates(state & ~Qt::WindowActive);
        }
        if (visible)
            show();
    }
    // The available geometry leaves out what the desktop reserves, such as a taskbar. Nothing is
    // set when the window already fits it.
    if (maximised)
        if (const QScreen* where = screen())
            if (geometry() != where->availableGeometry())
                setGeometry(where->availableGeometry());
}

// Gives the keyboard to the current tab's control. It runs on a tab change, on window activation
// and at the end of createConnection, and leaves the focus alone when the control is hidden,
// disabled or takes none.
void TfRdp2::FormActivate() {
    // Removing the last tab also signals a change of the current one, with no page left to focus.
    if (ui->PC->count() == 0 || !ui->PC->currentWidget())
        return;
    krv::RdpControl* control = controlAt(ui->PC->currentIndex());
    if (control && control->isEnabled() && control->isVisible() &&
        control->focusPolicy() != Qt::NoFocus)
        control->setFocus(Qt::ActiveWindowFocusReason);
}

void TfRdp2::btnSettingsClick() {
    emit ShowMainForm();
}

void TfRdp2::btnMinimizeClick() {
    showMinimized();
}

bool TfRdp2::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return handled;
}

void TfRdp2::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    // A hidden window takes its frame at once; a shown one after the change is complete, since
    // changing the frame shows the window again.
    if (isVisible())
        QTimer::singleShot(0, this, &TfRdp2::FormResize);
    else
        FormResize();
}

// ---- The tab strip and its close button ---------------------------------------------------

bool TfRdp2::eventFilter(QObject* watched, QEvent* event) {
    // The strip reports positions in its own coordinates; they are mapped to those of the tab
    // widget, which the mouse handlers and tabAt expect.
    if (watched == ui->PC->tabBar()) {
        switch (event->type()) {
        case QEvent::Enter:
            PCMouseEnter(ui->PC->tabBar()->mapTo(
                ui->PC, static_cast<QEnterEvent*>(event)->position().toPoint()));
            break;
        case QEvent::MouseMove:
            PCMouseMove(ui->PC->tabBar()->mapTo(
                ui->PC, static_cast<QMouseEvent*>(event)->position().toPoint()));
            break;
        case QEvent::Leave:
            PCMouseLeave();
            break;
        default:
            break;
        }
    }
    // The events are only observed: the base class returns false, so the tab bar still handles
    // them itself.
    return QWidget::eventFilter(watched, event);
}

int TfRdp2::tabAt(const QPoint& position) const {
    return ui->PC->tabBar()->tabAt(ui->PC->tabBar()->mapFrom(ui->PC, position));
}

// Moves the close button to the tab under `position`, given in the tab widget's coordinates, and
// records that tab in Tag; over no tab it hides the button and resets Tag.
void TfRdp2::placeClosePage(const QPoint& position) {
    const int index = tabAt(position);
    if (index < 0) {
        ui->btnClosePage->setProperty("Tag", -1);
        ui->btnClosePage->hide();
        return;
    }
    const QRect tab =
        ui->PC->tabBar()->tabRect(index).translated(ui->PC->tabBar()->mapTo(ui->PC, QPoint()));
    // Right-aligned and vertically centred, in the coordinates of the tab widget's parent. With
    // the tab widget at 0,0, a tab at 100,0 of 120 by 24 puts a 16 by 16 button at 204,4.
    ui->btnClosePage->move(ui->PC->x() + tab.x() + tab.width() - ui->btnClosePage->width(),
                           ui->PC->y() + tab.y() + tab.height() / 2 -
                               ui->btnClosePage->height() / 2);
    ui->btnClosePage->setProperty("Tag", index);
    ui->btnClosePage->show();
    // Without this the tab widget could cover the button, which lies over it.
    ui->btnClosePage->raise();
}

void TfRdp2::PCMouseEnter(const QPoint& position) {
    placeClosePage(position);
}

// Places the button only when the pointer reaches a different tab. Leaving the tabs for the empty
// strip keeps the button but stores -1, so coming back to the same tab places it anew. The
// starting value -2 equals no result of tabAt.
void TfRdp2::PCMouseMove(const QPoint& position) {
    const int index = tabAt(position);
    if (index != -1 && index != iLastTab)
        placeClosePage(position);
    iLastTab = index;
}

void TfRdp2::PCMouseLeave() {
    // Moving onto the close button also leaves the strip; hiding it then would take it away just
    // before the click.
    if (QApplication::widgetAt(QCursor::pos()) == ui->btnClosePage)
        return;
    ui->btnClosePage->hide();
    ui->btnClosePage->setProperty("Tag", -1);
}

void TfRdp2::btnClosePageClick() {
    QPointer<TRdpPage> tab = pageAt(ui->btnClosePage->property("Tag").toInt());
    if (!tab)
        return;
    krv::RdpControl* control = tab->Control();
    // Only a connected session is closed this way. One still connecting stays, and one that has
    // ended is left to the clean-up pass.
    if (!control || control->Connected() != krv::kStateConnected)
        return;
    ++iBusy;
    const bool yes = ConfirmBox(GetLangText(QStringLiteral("Client_Confirm_Close")));
    // The page is tested again because it may have been freed while the box was open. Deleting it
    // takes its child control along, and the pass started next closes the window if this was the
    // last tab.
    if (yes && tab) {
        delete tab;
        tmrClosePage->start();
    }
    // The box took the pointer, so the strip never saw it leave: the button goes to the tab
    // now under the pointer, or away.
    placeClosePage(ui->PC->mapFromGlobal(QCursor::pos()));
    endBusy();
}

// ---- Ends of sessions ---------------------------------------------------------------------

void TfRdp2::oRDPDisconnected(int reason) {
    // Held while the box is open, so the pass cannot free the page whose control is still emitting
    // this signal.
    ++iBusy;
    // 1 to 3 are the ordinary ends of a session, on either side.
    if (reason > 3)
        ErrorBox(endText("Client_Warning_RDPDisconnect", reason,
                         DisconnectReasonText(static_cast<std::uint32_t>(reason))));
    // Every reason leads here: 2 goes straight to the clean-up, 4 shows its message first.
    tmrClosePage->start();
    endBusy();
}

void TfRdp2::oRDPFatalError(int errorCode) {
    ++iBusy;
    // A renewed certificate is the user's to accept; Evet connects the tab again, Hayır ends it.
    QPointer<krv::RdpControl> control = qobject_cast<krv::RdpControl*>(sender());
    // The question needs the refused certificate itself; an identity change that comes without one
    // is reported like any other fatal error.
    if (errorCode == krv::kFatalServerIdentityChanged && control &&
        !control->RefusedCertificate().isEmpty()) {
        // The middle test looks at the pointer again after the question, since the tab may have
        // gone while it was open. A refusal or a Connect that does not start falls through to the
        // clean-up.
        if (trustRenewedCertificate(*control) && control && control->Connect()) {
            // The tab is connecting again, so this path does not ask for a clean-up; endBusy still
            // starts one that was postponed earlier.
            endBusy();
            return;
        }
    } else {
        ErrorBox(endText("Client_Error_RDPFatalError", errorCode, FatalErrorText(errorCode)));
    }
    tmrClosePage->start();
    endBusy();
}

bool TfRdp2::trustRenewedCertificate(krv::RdpControl& control) {
    // Host, port, certificate and store are taken before the question, so nothing has to be read
    // from the control after it.
    const QString host = control.Server();
    const auto port = static_cast<std::uint16_t>(control.AdvancedSettings()->Values().RDPPort);
    const QByteArray certificate = control.RefusedCertificate();
    const krv::CertificateStore store(control.CertificateStoreFile());
    // The host stands in for the firm's name when the control has no session page as parent, or
    // its entry or firm is not found.
    QString firmName = host;
    if (const auto* tab = qobject_cast<const TRdpPage*>(control.parentWidget())) {
        const std::size_t position = tab->FirmIndex();
        if (position < dm.oLocalFirmList.size())
            if (const TFirmObject* firm = dm.firmFromId(dm.oLocalFirmList[position]->HostId))
                firmName = firm->Name;
    }
    const QString question =
        FormatLangText(QStringLiteral("Client_Confirm_CertificateChanged"),
                       {firmName, host + u':' + QString::number(port)}) +
        QStringLiteral("\r\r") +
        FormatLangText(QStringLiteral("Client_Confirm_CertificateChanged_New"),
                       {shownFingerprint(krv::CertificateStore::Fingerprint(certificate))}) +
        u'\r' +
        FormatLangText(QStringLiteral("Client_Confirm_CertificateChanged_Old"),
                       {shownFingerprint(store.Kept(host, port))});
    // If the control is freed while the question is open, even a yes is dropped and the store
    // stays unchanged.
    const QPointer<krv::RdpControl> guard(&control);
    if (!ConfirmBoxDefaultNo(question) || !guard)
        return false;
    // True is returned only after the store reports the replacement; otherwise the user sees the
    // identity error and the caller does not reconnect.
    if (store.Replace(host, port, certificate))
        return true;
    ErrorBox(endText("Client_Error_RDPFatalError", krv::kFatalServerIdentityChanged,
                     FatalErrorText(krv::kFatalServerIdentityChanged)));
    return false;
}

void TfRdp2::oRDPLogonRefused() {
    ++iBusy;
    // The user name is read before the box opens, so the control is not needed afterwards; without
    // a sender it is empty.
    const auto* control = qobject_cast<krv::RdpControl*>(sender());
    ErrorBox(FormatLangText(QStringLiteral("Client_Error_LogonRefused"),
                            {control ? control->UserName() : QString()}));
    tmrClosePage->start();
    endBusy();
}

// Counterpart of each ++iBusy. With two boxes open the first return takes the count from 2 to 1
// and does nothing; the second reaches 0 and starts the pass if one was postponed.
void TfRdp2::endBusy() {
    if (--iBusy == 0 && bCleanUpPending) {
        bCleanUpPending = false;
        tmrClosePage->start();
    }
}

void TfRdp2::tmrClosePageTimer() {
    tmrClosePage->stop();
    // FormClose deletes the pages itself, and a second close from here would serve nothing.
    if (bClosing)
        return;
    if (iBusy > 0) {
        bCleanUpPending = true;
        return;
    }
    if (ui->PC->count() > 0) {
        // Collected first: freeing a tab renumbers the others.
        QList<QPointer<TRdpPage>> pages;
        for (int i = 0; i < ui->PC->count(); ++i)
            pages.append(pageAt(i));
        for (const QPointer<TRdpPage>& page : pages) {
            if (!page)
                continue;
            const krv::RdpControl* control = page->Control();
            // A page without a control counts as ended. Connecting and connected sessions keep
            // their tabs.
            if (!control || control->Connected() == krv::kStateDisconnected)
                delete page;
        }
    }
    // This goes through closeEvent, which asks nothing here, since no connected session is left.
    if (ui->PC->count() == 0)
        close();
}

// ---- Closing ------------------------------------------------------------------------------

bool TfRdp2::FormCloseQuery() {
    for (int i = 0; i < ui->PC->count(); ++i) {
        const krv::RdpControl* control = controlAt(i);
        // The first connected session triggers one question for the whole window; sessions still
        // connecting do not cause one.
        if (control && control->Connected() == krv::kStateConnected) {
            ++iBusy;
            const bool yes = ConfirmBox(GetLangText(QStringLiteral("Client_Confirm_CloseAll")));
            endBusy();
            return yes;
        }
    }
    return true;
}

void TfRdp2::FormClose() {
    // Set before the pages are deleted, so that a clean-up pass does nothing from now on and a
    // further close event is accepted without a question.
    bClosing = true;
    hide();
    emit ShowMainForm();
    // The sessions end now; the window itself goes once its close has run.
    while (ui->PC->count() > 0)
        delete ui->PC->widget(0);
    setObjectName(QString());
    deleteLater();
}

void TfRdp2::closeEvent(QCloseEvent* event) {
    if (bClosing) {
        event->accept();
        return;
    }
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    FormClose();
}
