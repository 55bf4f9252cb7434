/*
 * Builds the main window's controls and runs its life from start-up to close. Construction wires
 * pictures, actions, tray menu, timers and the connectivity thread together and leaves connecting
 * disabled; the first show then queues the start-up checks, which end by reading the registered
 * firms. From there the state shared by the methods is the data module's firm list, the item data
 * of the firm box, which holds positions in that list, and the selected firm derived from both.
 * Changing the selection enables or disables the connect action, and running that action opens the
 * session window and sends this one to the tray. Saving the settings goes through the same reload,
 * so the list, box and selection must be refreshed together.
 */
#include "client/windows/umain.h"
#include "ui_umain.h"

#include "client/sessions/ulibrdp.h"
#include "client/sessions/urdp2.h"
#include "client/uclientdm.h"
#include "client/uupdate.h"
#include "client/windows/uabout.h"
#include "client/windows/usettings.h"
#include "platform/display/display.h"
#include "platform/richtext/richtext.h"
#include "shared/krvsettings.h"
#include "shared/uaccessible.h"
#include "shared/ufonts.h"
#include "shared/uformtools.h"
#include "texts/krverror.h"
#include "texts/uorvekinilang.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>
#include <exception>

namespace {

// The interval between flashes. One flash lasts 150 + 100 + 150 = 400 ms, so it has long ended
// when the next period is due.
constexpr int kBusPeriodMs = 10000;
// The bus flashes its lights twice: on, off, on, off, with these pauses between the steps.
constexpr int kBusBlinkPausesMs[] = {150, 100, 150};

// This colour is for the time before the first probe result; showConnectivity uses the two below
// for real results.
const QColor kNotConnectedAtStart(220, 46, 0);
const QColor kConnected(64, 128, 204);
const QColor kNotConnected(255, 64, 64);
// The connectivity line's face as designed, and the smallest it shrinks to for a long text.
constexpr int kInternetPixels = 15;
constexpr int kInternetSmallestPixels = 9;

// The connectivity line shows the catalogue's text in that colour, whole.
void showInternetLine(QLabel* label, const QString& key, const QColor& colour) {
    // The label's own palette is copied and put back, so the other colours stay as they were. The
    // text is set before the fit, because the fit is given just the label and has to find the
    // final text there.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setText(GetLangText(key));
    FitFontToText(label, kInternetPixels, kInternetSmallestPixels);
}

// Our artwork is drawn from SVG at the screen's scale, so it stays sharp on high-DPI screens.
QPixmap artwork(const QString& name, QSize size, qreal scale) {
    // The pixmap is made in device pixels and told its ratio at the end: 100 x 50 at a scale of
    // 1.5 is painted as 150 x 75 and still takes 100 x 50 in the layout. It is filled first
    // because a new pixmap's content is undefined.
    QPixmap pixmap(size * scale);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/krv/%1.svg").arg(name));
    QPainter painter(&pixmap);
    renderer.render(&painter);
    // The painter must let go of the pixmap before the pixmap is changed and returned.
    painter.end();
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
}

} // namespace

// The data module is kept by reference and must outlive the window; RunProgram declares it before
// the window for that reason. The accessible controls are installed before setupUi creates the
// first widget.
TfMain::TfMain(TClientDM& dataModule, QList<TProbeTarget> targets, QWidget* parent)
    : QWidget(parent), dm(dataModule), probeTargets(std::move(targets)) {
    InstallAccessibleControls();
    ui = std::make_unique<Ui::fMain>();
    ui->setupUi(this);
    FormCreate();
}

// The thread is moved out of the member first, so a show or hide event that comes while it is
// ending finds a null oCheckThread and leaves it alone. It is also gone before the members, among
// them the widgets its results are shown in, are destroyed.
TfMain::~TfMain() {
    std::unique_ptr<TCheckThread> thread = std::move(oCheckThread);
    thread.reset();
}

QString TfMain::VersionText(std::uint16_t major, std::uint16_t minor, std::uint16_t release,
                            std::uint16_t build) {
    // A build number of 0 means the version is not known, whatever the other three numbers say.
    // Otherwise 2, 1, 0 and 37 give "v2.1.0 b37 "; both forms end with a space.
    if (build == 0)
        return QStringLiteral("v? ");
    return QStringLiteral("v%1.%2.%3 b%4 ").arg(major).arg(minor).arg(release).arg(build);
}

// Runs once, from the constructor and before the window is shown, so a box opened by ScreenCheck
// appears ahead of the window. Checks that need the running event loop are left to appEventsIdle.
void TfMain::FormCreate() {
    setObjectName(QStringLiteral("fMain"));
    // The logo and the bus are buttons too: reached with Tab, pressed with Space or Return,
    // and read as buttons (before anything asks how they are read).
    for (QLabel* picture : {ui->imgHeader, ui->imgBusOff, ui->imgBusOn}) {
        picture->installEventFilter(this);
        picture->setFocusPolicy(Qt::StrongFocus);
        MakePictureButton(picture);
    }
    // CustomizeWindowHint drops the default title bar buttons, so the wanted ones are named.
    // Maximise is left out because the size is fixed.
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(380, 439);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Base, Qt::white);
    setPalette(white);
    setFont(WindowFont(11));
    setWindowIcon(QIcon(QStringLiteral(":/krv/krvclient.svg")));
    // Needs the fixed size set above. On an available area of 1920 x 1040 at the origin the
    // centres are (959, 519) and (189, 219), so the window goes to (770, 300). Without a primary
    // screen the placing is left to the window system.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    ui->lbVersion->setFont(WindowFont(9, false, true));
    ui->lbVersion->setAttribute(Qt::WA_TranslucentBackground);
    ui->lbVersion->raise();
    ui->richInfo->setFont(WindowFont(12));
    ui->richInfo->setFrameShape(QFrame::StyledPanel);
    ui->lbInternet->setFont(WindowFont(kInternetPixels, true));
    ui->bConnect->setFont(WindowFont(17, true));
    const qreal scale = devicePixelRatioF();
    ui->imgHeader->setPixmap(artwork(QStringLiteral("logo"), ui->imgHeader->size(), scale));
    ui->imgBusOff->setPixmap(artwork(QStringLiteral("busoff"), ui->imgBusOff->size(), scale));
    ui->imgBusOn->setPixmap(artwork(QStringLiteral("buson"), ui->imgBusOn->size(), scale));
    // setTabOrder links two widgets at a time, so each pair has to begin with the widget that
    // ended the pair before it.
    setTabOrder(ui->imgHeader, ui->imgBusOff);
    setTabOrder(ui->imgBusOff, ui->cmFirm);
    setTabOrder(ui->cmFirm, ui->bConnect);
    showInternetLine(ui->lbInternet, QStringLiteral("Client_Info_NetNotConnected"),
                     kNotConnectedAtStart);

    aAbout = new QAction(this);
    aAbout->setObjectName(QStringLiteral("aAbout"));
    connect(aAbout, &QAction::triggered, this, &TfMain::aAboutExecute);
    aSettings = new QAction(this);
    aSettings->setObjectName(QStringLiteral("aSettings"));
    connect(aSettings, &QAction::triggered, this, &TfMain::aSettingsExecute);
    aConnect = new QAction(this);
    aConnect->setObjectName(QStringLiteral("aConnect"));
    connect(aConnect, &QAction::triggered, this, &TfMain::aConnectExecute);
    // The button follows its action, as a button bound to an action does.
    connect(ui->bConnect, &QPushButton::clicked, aConnect, &QAction::trigger);
    // QAction::changed comes for a new text as well as for enabling and disabling, so later code
    // sets the state on aConnect and the button takes it over.
    connect(aConnect, &QAction::changed, this, [this] {
        ui->bConnect->setText(aConnect->text());
        ui->bConnect->setEnabled(aConnect->isEnabled());
    });
    connect(ui->cmFirm, &QComboBox::currentIndexChanged, this, &TfMain::cmFirmChange);

    popTray = new QMenu(this);
    popTray->setObjectName(QStringLiteral("popTray"));
    // The menu entries start without text; ApplyLanguage fills them in, as it does for the actions
    // above.
    popTrayToggle = popTray->addAction(QString());
    popTrayToggle->setObjectName(QStringLiteral("popTrayToggle"));
    popTrayExit = popTray->addAction(QString());
    popTrayExit->setObjectName(QStringLiteral("popTrayExit"));
    connect(popTrayExit, &QAction::triggered, this, &TfMain::popTrayExitClick);
    TrayIcon = new QSystemTrayIcon(windowIcon(), this);
    TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
    TrayIcon->setContextMenu(popTray);

    // Two timers share one slot: tmrBusOn repeats and begins a flash, busBlink is single-shot and
    // carries the flash from step to step. The slot tells them apart by sender().
    tmrBusOn = new QTimer(this);
    tmrBusOn->setObjectName(QStringLiteral("tmrBusOn"));
    tmrBusOn->setInterval(kBusPeriodMs);
    connect(tmrBusOn, &QTimer::timeout, this, &TfMain::tmrBusOnTimer);
    tmrBusOn->start();
    busBlink = new QTimer(this);
    busBlink->setSingleShot(true);
    connect(busBlink, &QTimer::timeout, this, &TfMain::tmrBusOnTimer);

    // Must come after the actions, the menu entries and the tray icon exist, since it writes to
    // them all.
    ApplyLanguage();
    setWindowTitle(QString::fromLatin1(ApplicationTitle));
    ui->PageControl->setCurrentWidget(ui->tbConnection);
    connect(TrayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
                    toggleTray(TrayIcon);
            });
    // The balloon shows while the window is in the tray: its click shows the window.
    connect(TrayIcon, &QSystemTrayIcon::messageClicked, this, &TfMain::showForm);
    connect(popTrayToggle, &QAction::triggered, this, [this] { toggleTray(popTrayToggle); });
    // Connecting waits until the first idle moment has set the window up.
    bFirstIdle = false;
    aConnect->setEnabled(false);
    ui->bConnect->setEnabled(false);

    ScreenCheck();

    // The monitor probes on its own thread and only posts its result here.
    oCheckThread = std::make_unique<TCheckThread>(probeTargets);
    // Connected before the thread starts, so that its first result already has a receiver.
    connect(oCheckThread.get(), &TCheckThread::Checked, this, &TfMain::showConnectivity);
    oCheckThread->start(QThread::LowPriority);
    ui->bConnect->setFocus();
}

// Offers to raise the screen mode when it is below 1024 x 768 at 32 bits. Nothing here stops the
// start: an unreadable mode or a failed change is reported, and a refusal is simply accepted.
void TfMain::ScreenCheck() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The mode of the first monitor as the X server runs it; where no X server answers (a
    // Wayland session, the offscreen platform) the primary screen as Qt sees it, in device
    // pixels, a 24-bit true-colour screen counting as the 32 bits per pixel it is stored in.
    krv::DisplayMode mode;
    if (!krv::ReadDisplayMode(0, &mode)) {
        if (!screen || screen->geometry().isEmpty()) {
            ErrorBox(GetLangText(QStringLiteral("Client_Error_ResCantCheck")));
            return;
        }
        // Qt's geometry is in logical pixels. A 1920 x 1080 screen scaled by 1.5 reports 1280 x
        // 720, which would fail the height test below if it were not multiplied back.
        mode.width = qRound(screen->geometry().width() * screen->devicePixelRatio());
        mode.height = qRound(screen->geometry().height() * screen->devicePixelRatio());
        mode.bitsPerPixel = screen->depth() == 24 ? 32 : screen->depth();
    }
    const int width = mode.width;
    const int height = mode.height;
    const int depth = mode.bitsPerPixel;
    if (width >= 1024 && height >= 768 && depth >= 32)
        return;
    if (!ConfirmBox(GetLangText(QStringLiteral("Client_Confirm_Resolution"))))
        return;
    // The screen under the window's centre is the one to change, or the primary screen if that
    // point lies on none. indexOf gives -1 for a screen not in the list, which the maximum turns
    // into monitor 0.
    const QScreen* nearest = QGuiApplication::screenAt(geometry().center());
    const int monitor = std::max<qsizetype>(
        0, QGuiApplication::screens().indexOf(const_cast<QScreen*>(nearest ? nearest : screen)));
    // Values that are already large enough are kept: 1280 x 720 at 32 bits asks for 1280 x 768 at
    // 32 bits.
    if (!SetDisplayMode(monitor, std::max(width, 1024), std::max(height, 768), std::max(depth, 32)))
        ErrorBox(GetLangText(QStringLiteral("Client_Error_ResCantChanged")));
}

// Until the first idle moment has come, every show queues the start-up checks again; appEventsIdle
// ignores the surplus calls through bFirstIdle.
void TfMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (oCheckThread)
        oCheckThread->setWindowVisible(true);
    // The start-up checks run once the window is up and the event loop is idle.
    if (!bFirstIdle)
        QTimer::singleShot(0, this, &TfMain::appEventsIdle);
}

void TfMain::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (oCheckThread)
        oCheckThread->setWindowVisible(false);
}

void TfMain::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Passing the window itself as sender makes toggleTray hide it and never show it. The two
    // flags keep out state changes that are not the user's: `hiding` covers the minimise done by
    // hideForm, `restoring` the time until a shown window is exposed.
    if (event->type() == QEvent::WindowStateChange && !hiding && !restoring && isMinimized())
        toggleTray(this);
}

// A key gets here when the focused child has not accepted it. The logo and the bus are labels, so
// the cast gives null for them; their keys are handled in eventFilter.
void TfMain::keyPressEvent(QKeyEvent* event) {
    auto* button = qobject_cast<QAbstractButton*>(focusWidget());
    if (button && button->isEnabled() &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        button->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfMain::closeEvent(QCloseEvent* event) {
    // The program's end ends its sessions: asked first, as the session window's own close asks.
    if (TfRdp2* sessions = TfRdp2::Find(); sessions && !sessions->FormCloseQuery()) {
        event->ignore();
        return;
    }
    // RunProgram ends the event loop on Closed. Quitting on the last closed window is switched off
    // there, so without this signal the program would run on with no window.
    QWidget::closeEvent(event);
    if (event->isAccepted())
        emit Closed();
}

// Serves two kinds of objects: the three pictures, which have no click signal of their own, and
// the native window, on which showForm installs this filter. Handled picture events return true
// and go no further.
bool TfMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress &&
        (watched == ui->imgHeader || watched == ui->imgBusOff || watched == ui->imgBusOn)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
            (watched == ui->imgHeader ? aAbout : aSettings)->trigger();
            return true;
        }
    }
    // The first exposure after showForm means the window has reached the screen, so minimising and
    // tray clicks count again. The event is not swallowed; the window still has to paint on it.
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed())
        restoring = false;
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == ui->imgHeader) {
            aAbout->trigger();
            return true;
        }
        if (watched == ui->imgBusOff || watched == ui->imgBusOn) {
            aSettings->trigger();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The start-up sequence: update, RDP component, firm list. An update that returns true or a
// missing component closes the window and skips the rest.
void TfMain::appEventsIdle() {
    if (bFirstIdle)
        return;
    // Set before the steps below, because their boxes and dialogs run event loops of their own, in
    // which another queued call could otherwise start the sequence a second time.
    bFirstIdle = true;
    ui->lbVersion->setText(VersionText(dm.Major, dm.Minor, dm.Release, dm.Build));
    if (RunClientUpdate(dm)) {
        close();
        return;
    }
    if (!checkRDP()) {
        close();
        return;
    }
    // The list is tested after RefreshSettings, which may itself have opened the settings. If an
    // entry could not be read, the warning about no firms is skipped, as an empty list then proves
    // nothing.
    if (RefreshSettings() && dm.oLocalFirmList.empty()) {
        WarningBox(GetLangText(QStringLiteral("Client_Warning_NoFirmRegistered")));
        aSettings->trigger();
    }
    // The connect button was the active control until it was disabled for the start-up; once
    // it can connect, it is again.
    if (ui->bConnect->isEnabled())
        ui->bConnect->setFocus();
    emit FirstIdleDone();
}

// Steps 0 to 3 go on, off, on, off. Steps 0, 1 and 2 start busBlink with 150, 100 and 150 ms; step
// 3 finds no pause left, so the lights stay off until tmrBusOn begins again at step 0. It relies
// on sender() and so has to be called through a timer's signal.
void TfMain::tmrBusOnTimer() {
    // Each step is its own timer tick, so the window keeps painting and answering meanwhile.
    if (sender() == tmrBusOn) {
        // A hidden window does not flash, and a flash still running is not set back to its first
        // step.
        if (!isVisible() || busBlink->isActive())
            return;
        busBlinkStep = 0;
    }
    const bool lightsOn = busBlinkStep % 2 == 0;
    ui->imgBusOn->setVisible(lightsOn);
    if (busBlinkStep < static_cast<int>(std::size(kBusBlinkPausesMs)))
        busBlink->start(kBusBlinkPausesMs[busBlinkStep]);
    ++busBlinkStep;
}

void TfMain::aAboutExecute() {
    TfAbout about(this);
    about.exec();
}

void TfMain::aSettingsExecute() {
    std::unique_ptr<TfSettings> settings;
    // Creating the dialog can throw on an unreadable firm entry. The user is then shown the entry,
    // and no settings dialog opens.
    try {
        settings = std::make_unique<TfSettings>(dm, this);
    } catch (const EConvertError& error) {
        showFirmEntryError(error);
        return;
    }
    if (settings->exec() != QDialog::Accepted)
        return;
    // The dialog is destroyed before the reload, because RefreshSettings may open a new settings
    // dialog when printers are still not chosen.
    settings.reset();
    if (!RefreshSettings())
        return;
    // The language is loaded first, since ApplyLanguage takes its texts from what is loaded. It is
    // skipped when the firm entries could not be read.
    dm.LoadLanguage();
    ApplyLanguage();
}

void TfMain::ApplyLanguage() {
    TrayIcon->setToolTip(GetLangText(QStringLiteral("Client_fMain_TTrayIcon_BalloonHint")));
    popTrayToggle->setText(GetLangText(QStringLiteral("Client_fMain_popTrayToggle_Caption")));
    popTrayExit->setText(GetLangText(QStringLiteral("Client_fMain_popTrayExit_Caption")));
    aAbout->setText(GetLangText(QStringLiteral("Client_fMain_aAbout_Caption")));
    aSettings->setText(GetLangText(QStringLiteral("Client_fMain_aSettings_Caption")));
    aConnect->setText(GetLangText(QStringLiteral("Client_fMain_aConnect_Caption")));
    const QString hint = GetLangText(QStringLiteral("Client_fMain_aSettings_Hint"));
    aSettings->setToolTip(hint);
    for (QLabel* bus : {ui->imgBusOn, ui->imgBusOff}) {
        bus->setToolTip(hint);
        bus->setAccessibleName(aSettings->text());
        bus->setAccessibleDescription(hint);
    }
    ui->imgHeader->setAccessibleName(aAbout->text());
    ui->imgHeader->setAccessibleDescription(
        GetLangText(QStringLiteral("Client_fMain_aAbout_Hint")));
    // A list box is read out by its value unless it has a name of its own.
    ui->cmFirm->setAccessibleName(
        PlainCaption(GetLangText(QStringLiteral("Client_fFirm_lblFirmName_Caption"))));
    ui->cmFirm->setAccessibleDescription(
        GetLangText(QStringLiteral("Client_Error_NoFirmSelected")));
    ui->bConnect->setText(aConnect->text());

    // Any language number outside 1 to 5, including 0, keeps sMainMessageTR. The pointer spares a
    // copy of the message.
    const QString* message = &dm.sMainMessageTR;
    switch (CurrentLanguage) {
    case 1:
        message = &dm.sMainMessageEN;
        break;
    case 2:
        message = &dm.sMainMessageMK;
        break;
    case 3:
        message = &dm.sMainMessageAL;
        break;
    case 4:
        message = &dm.sMainMessageBG;
        break;
    case 5:
        message = &dm.sMainMessageGR;
        break;
    default:
        break;
    }
    ui->richInfo->clear();
    krv::LoadRichText(*ui->richInfo->document(), *message);
}

// Rebuilds the firm list from the settings file, then the box and the selection from the list. A
// read error returns before the box is touched.
bool TfMain::RefreshSettings() {
    dm.oLocalFirmList.clear();
    try {
        ReadFirmEntries(dm.iniSettings, dm.oLocalFirmList);
    } catch (const EConvertError& error) {
        showFirmEntryError(error);
        return false;
    }
    // This is the selected item's position in oLocalFirmList, or an invalid value if nothing was
    // selected.
    const QVariant remembered = ui->cmFirm->currentData();
    {
        // Clearing and filling the box change its current index, and each change would run
        // cmFirmChange on a half-filled box. Signals are therefore blocked in this scope, and
        // cmFirmChange is called once after it.
        const QSignalBlocker quiet(ui->cmFirm);
        ui->cmFirm->clear();
        // Entries whose HostId matches no known firm are left out, so a row and its list position
        // can differ: with three entries and the second unknown, the two rows carry 0 and 2. Code
        // that needs the list entry must use the item data, not the current index.
        for (std::size_t i = 0; i < dm.oLocalFirmList.size(); ++i)
            if (const TFirmObject* firm = dm.firmFromId(dm.oLocalFirmList[i]->HostId))
                ui->cmFirm->addItem(firm->Name, static_cast<int>(i));
        const int kept = remembered.isValid() ? ui->cmFirm->findData(remembered) : -1;
        // Falls back to the first row when the earlier position is no longer offered, and to -1
        // when the box is empty.
        ui->cmFirm->setCurrentIndex(kept >= 0 ? kept : (ui->cmFirm->count() > 0 ? 0 : -1));
    }
    cmFirmChange();
    // Accepting the settings opened here runs RefreshSettings again from inside this call, so the
    // warning returns until printers are set or the dialog is cancelled. The result is still true,
    // as the firms were read.
    if (!CheckPrinterSettings()) {
        WarningBox(GetLangText(QStringLiteral("Client_Warning_SelectPrinters")));
        aSettings->trigger();
    }
    return true;
}

// Selection and action are reset first, so each early way out leaves connecting disabled.
void TfMain::cmFirmChange() {
    selectedFirm = nullptr;
    aConnect->setEnabled(false);
    // Without this test an empty selection would pass as the first firm, because toInt() on its
    // invalid data gives 0.
    if (ui->cmFirm->currentIndex() < 0)
        return;
    const int position = ui->cmFirm->currentData().toInt();
    if (position >= 0 && static_cast<std::size_t>(position) < dm.oLocalFirmList.size())
        selectedFirm = dm.firmFromId(dm.oLocalFirmList[position]->HostId);
    // A firm without a host can be selected but not connected to.
    aConnect->setEnabled(selectedFirm && !selectedFirm->Host.isEmpty());
}

bool TfMain::CheckPrinterSettings() {
    // The leading :: reaches the free function; the plain name would find this member, which takes
    // no argument.
    return ::CheckPrinterSettings(dm.iniSettings);
}

void TfMain::showFirmEntryError(const EConvertError& error) {
    // The file is left as it is; the entry is named so that it can be put right.
    krv::LogError(error);
    // The three values go in with one arg() call, so a "%1" inside the entry's own text is shown
    // as it stands and not replaced.
    ErrorBox(
        error.text() + u'\r' +
        QStringLiteral("%1 [firms] %2=%3").arg(dm.iniSettings, error.entryKey, error.entryValue));
}

// Returns true when the RDP control can be created, or when the setup run in its place ends with
// exit code 0. On false, appEventsIdle closes the window.
bool TfMain::checkRDP() {
    try {
        // The object is created just to see whether its constructor throws, and is destroyed on
        // return.
        TMsRdpClientClass probe(this);
        return true;
    } catch (const krv::Error& error) {
        krv::LogError(error);
    } catch (const std::exception&) {
    }
    bool result = false;
    ErrorBox(GetLangText(QStringLiteral("Client_Error_RDPNotFound")));
    // The component package is run only when the maker's signature over it verifies.
    const QString archive =
        dm.downloadPackage(GetLangText(QStringLiteral("Client_Info_DownRDP")), dm.rdpURL, 0);
    // An empty path and a path with no file behind it both end the attempt without a further
    // message from here.
    if (archive.isEmpty() || !QFileInfo::exists(archive))
        return result;
    const QString setup = dm.unzipFile(archive);
    if (setup.isEmpty() || !QFileInfo::exists(setup))
        return result;
    dm.ShowStatus(GetLangText(QStringLiteral("Client_Info_RDPInstalling")));
    // rpWait holds this call until the setup has ended, so its exit code can be tested. Both
    // outcomes go on to CloseStatus, which takes down the status shown above.
    if (RunProcess(setup, QString(), rpWait) == 0)
        result = true;
    else
        ErrorBox(GetLangText(QStringLiteral("Client_Error_UpdateFailure")));
    dm.CloseStatus();
    return result;
}

// The first two tests repeat what cmFirmChange expresses by disabling the action; they matter when
// this public method is called directly. The printers are tested again because they are not part
// of that enabling.
void TfMain::aConnectExecute() {
    if (ui->cmFirm->count() == 0) {
        WarningBox(GetLangText(QStringLiteral("Client_Warning_NoFirmRegistered")));
        aSettings->trigger();
        return;
    }
    if (!selectedFirm) {
        ErrorBox(GetLangText(QStringLiteral("Client_Error_NoFirmSelected")));
        ui->cmFirm->setFocus();
        return;
    }
    if (!CheckPrinterSettings()) {
        WarningBox(GetLangText(QStringLiteral("Client_Warning_SelectPrinters")));
        aSettings->trigger();
        return;
    }
    // An existing session window is reused and takes the new connection as well. The signal is
    // connected only when the window is created, so showForm is not connected twice.
    TfRdp2* fRdp2 = TfRdp2::Find();
    if (!fRdp2) {
        fRdp2 = new TfRdp2(dm);
        connect(fRdp2, &TfRdp2::ShowMainForm, this, &TfMain::showForm);
    }
    fRdp2->showMaximized();
    BringToForeground(fRdp2);
    // The main window is withdrawn before connecting. hideForm minimises modal dialogs open at
    // that moment, so the error box below, opened later, is not caught by it.
    hideForm();
    // The argument is the position in oLocalFirmList held by the item data, neither the row in the
    // box nor the HostId.
    if (!fRdp2->createConnection(static_cast<std::uint16_t>(ui->cmFirm->currentData().toInt())))
        ErrorBox(GetLangText(QStringLiteral("Client_Error_Connection")));
}

// Receives each result of the connectivity thread and replaces both the text and the colour, the
// start colour included.
void TfMain::showConnectivity(bool connected) {
    showInternetLine(ui->lbInternet,
                     connected ? QStringLiteral("Client_Info_NetConnected")
                               : QStringLiteral("Client_Info_NetNotConnected"),
                     connected ? kConnected : kNotConnected);
}
