// The main window against a real configuration server: start-up texts in both languages, the
// firm selector, the start-up warnings, a bad firm entry, the connectivity label and monitor,
// the connect flow's checks, the bus lights, and one client per desktop with real processes.
#include "client/sessions/urdp2.h"
#include "client/windows/ucheckthread.h"
#include "client/windows/uinstance.h"
#include "client/windows/umain.h"
#include "platform/rdp/rdpcontrol.h"
#include "tests/client/clientfixture.h"
#include "tests/support/formchild.h"
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>

#include <QAbstractItemView>
#include <QAccessible>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QProcess>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

namespace {

using krvtest::ClientFixture;
using krvtest::ModalAnswerer;
using krvtest::RemoteFirm;

// MainWindow::texts() removes this by comparing the whole string, so it has to match the program's
// wording exactly. If the two drift apart, the question stays in the list and the exact
// comparisons below fail on a small screen.
const QString kResolution = QString::fromUtf8(
    "Ekran çözünürlüğünüz çok düşük, 1024x768 olarak değiştirmek istiyor musunuz?");
const QString kSelectPrinters = QString::fromUtf8(
    "Lütfen yazıcı tanımlamalarınızı kontrol ederek tüm yazıcıları seçtiğinizden emin olunuz.");
const QString kNoFirm =
    QString::fromUtf8("Kayıtlı bir firma bulunamadı. Firma kayıt ekranına yönlendiriliyorsunuz.");

// A port on 127.0.0.1 where nothing listens.
quint16 closedPort() {
    // Port 0 lets the system pick a free port. The number is read while the probe still listens;
    // its destructor then closes the port, so a later connection to that number is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Gives the window a single target that refuses, so the probe reports no connection without
// needing a network or waiting for a distant host.
QList<TProbeTarget> offline() {
    return {{QStringLiteral("127.0.0.1"), closedPort()}};
}

// The tests publish the server's data and write the settings file before they build the data
// module, then build the window on it. The window is declared after the module and after any
// ModalAnswerer, so it is destroyed before both.
class MainWindow : public ::testing::Test {
protected:
    ClientFixture client;

    // A fatal failure in SetUp makes googletest skip the test body, so no test runs on a fixture
    // that is not ready.
    void SetUp() override { ASSERT_TRUE(client.ready()); }

    // Shows the window and waits for its first-idle sequence.
    static void startUp(TfMain& window) {
        // The spy is connected before show(), but wait() only counts a signal that arrives while
        // it runs its event loop. The first-idle sequence therefore has to run from the event
        // loop, not inside show(). A failed ASSERT leaves only this helper; the calling test goes
        // on.
        QSignalSpy idle(&window, &TfMain::FirstIdleDone);
        window.show();
        ASSERT_TRUE(idle.wait(10000));
    }
    // Boxes apart from the low-resolution question that the small offscreen screen raises.
    QStringList texts() const {
        // Filters a copy, so client.boxes keeps the question and a test that wants a fresh list
        // has to clear client.boxes itself.
        QStringList all = client.texts();
        all.removeAll(kResolution);
        return all;
    }
};

TEST_F(MainWindow, StartsInTurkishWithNewsVersionAndTheRegisteredFirms) {
    // The news holds a line break and a tag so that the check on richInfo can tell plain text from
    // interpreted HTML.
    client.publish({{12, QStringLiteral("Firma A")}, {13, QStringLiteral("Firma B")}},
                   QStringLiteral("Duyuru\n<b>ikinci</b> satır"));
    // The first entry names a firm the configuration does not list: it gets no item.
    ASSERT_TRUE(client.writeSettings(QByteArray(krvtest::kAllPrinters) +
                                     "[firms]\nF0=99|X\nF1=12|T01\nF2=13|T02\n"));
    // With true, this test sees a Build above 0 and a full version label. FollowsTheLanguageFile
    // leaves the argument out and gets the "v? " label instead.
    auto dm = client.makeDataModule(true);
    TfMain window(*dm, offline());
    startUp(window);

    EXPECT_EQ(window.windowTitle(), "Tarvena");
    EXPECT_EQ(window.size(), QSize(380, 439));
    EXPECT_EQ(krvtest::FormChild<QPushButton>(&window, "bConnect")->text(),
              QString::fromUtf8("BAĞLAN"));
    EXPECT_EQ(krvtest::FormChild<QLabel>(&window, "imgBusOff")->toolTip(),
              QString::fromUtf8("Seçenekler için tıklayınız..."));
    EXPECT_EQ(krvtest::FormChild<QLabel>(&window, "lbInternet")->text(),
              QString::fromUtf8("İnternete bağlı değilsiniz =("));
    // toPlainText() would drop the tags if the news had been set as HTML. Finding them literally
    // shows that server text is displayed as it stands.
    EXPECT_EQ(krvtest::FormChild<QTextEdit>(&window, "richInfo")->toPlainText(),
              QString::fromUtf8("Duyuru\n<b>ikinci</b> satır"));
    EXPECT_EQ(krvtest::FormChild<QLabel>(&window, "lbVersion")->text(),
              TfMain::VersionText(dm->Major, dm->Minor, dm->Release, dm->Build));
    EXPECT_GT(dm->Build, 0);

    ASSERT_EQ(krvtest::FormChild<QComboBox>(&window, "cmFirm")->count(), 2);
    EXPECT_EQ(krvtest::FormChild<QComboBox>(&window, "cmFirm")->itemText(0), "Firma A");
    // The item data is the entry's position in the [firms] list, not the firm's number. F0=99 is
    // position 0 and gets no item, so "Firma A" is item 0 with data 1 and "Firma B" is item 1 with
    // data 2.
    EXPECT_EQ(krvtest::FormChild<QComboBox>(&window, "cmFirm")->itemData(0).toInt(), 1);
    EXPECT_EQ(krvtest::FormChild<QComboBox>(&window, "cmFirm")->itemData(1).toInt(), 2);
    EXPECT_EQ(krvtest::FormChild<QComboBox>(&window, "cmFirm")->currentIndex(), 0);
    ASSERT_NE(window.selectedFirm, nullptr);
    // selectedFirm follows the selector: item 0 leads through position 1 to the entry F1=12, hence
    // the Id 12.
    EXPECT_EQ(window.selectedFirm->Id, 12);
    EXPECT_TRUE(krvtest::FormChild<QPushButton>(&window, "bConnect")->isEnabled());
    EXPECT_EQ(texts(), QStringList());

    // The chosen entry stays chosen across a rebuild while its position exists.
    krvtest::FormChild<QComboBox>(&window, "cmFirm")->setCurrentIndex(1);
    EXPECT_EQ(window.selectedFirm->Id, 13);
    ASSERT_TRUE(window.RefreshSettings());
    EXPECT_EQ(krvtest::FormChild<QComboBox>(&window, "cmFirm")->currentData().toInt(), 2);
    // The choice was position 2, but the new list has only position 0. The rebuild cannot keep it
    // and falls back to the first item.
    ASSERT_TRUE(client.writeSettings(QByteArray(krvtest::kAllPrinters) + "[firms]\nF0=12|T01\n"));
    ASSERT_TRUE(window.RefreshSettings());
    EXPECT_EQ(krvtest::FormChild<QComboBox>(&window, "cmFirm")->count(), 1);
    EXPECT_EQ(krvtest::FormChild<QComboBox>(&window, "cmFirm")->currentData().toInt(), 0);
}

// A screen reader reads each control by its catalogue text in its role, the firm selector with
// the chosen firm as its value, and presses the logo and the bus through their press action.
TEST_F(MainWindow, ScreenReadersReadEveryControlByItsName) {
    client.publish({{12, QStringLiteral("Firma A")}});
    ASSERT_TRUE(client.writeSettings(QByteArray(krvtest::kAllPrinters) + "[firms]\nF0=12|T01\n"));
    auto dm = client.makeDataModule(true);
    TfMain window(*dm, offline());
    startUp(window);
    const struct {
        QWidget* control;
        QAccessible::Role role;
        const char* name;
        const char* opens; // by the press action
    } controls[] = {
        {krvtest::FormChild<QLabel>(&window, "imgHeader"), QAccessible::Button, "Hakkımızda",
         "TfAbout"},
        {krvtest::FormChild<QLabel>(&window, "imgBusOff"), QAccessible::Button, "Seçenekler",
         "TfSettings"},
        {krvtest::FormChild<QLabel>(&window, "imgBusOn"), QAccessible::Button, "Seçenekler",
         nullptr},
        {krvtest::FormChild<QComboBox>(&window, "cmFirm"), QAccessible::ComboBox, "Firma adı",
         nullptr},
        {krvtest::FormChild<QPushButton>(&window, "bConnect"), QAccessible::Button, "BAĞLAN",
         nullptr},
    };
    // The hidden bus light is checked for role and name like the others. Only rows with a dialog
    // class in opens go on to the press action.
    for (const auto& control : controls) {
        SCOPED_TRACE(control.control->objectName().toStdString());
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(control.control);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->role(), control.role);
        EXPECT_EQ(read->text(QAccessible::Name), QString::fromUtf8(control.name));
        if (!control.opens)
            continue;
        ASSERT_NE(read->actionInterface(), nullptr);
        EXPECT_TRUE(read->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));
        // A new answerer for each control starts with an empty list, so seen holds only the dialog
        // of this press. It has to exist before doAction, because the modal dialog may open inside
        // that call.
        ModalAnswerer dialogs;
        read->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // Polls instead of comparing at once, since the dialog may also open only after doAction
        // has returned.
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.seen, QStringList{QLatin1String(control.opens)}, 5000);
    }
    QAccessibleInterface* firms =
        QAccessible::queryAccessibleInterface(krvtest::FormChild<QComboBox>(&window, "cmFirm"));
    EXPECT_EQ(firms->text(QAccessible::Value), "Firma A");
    // The selector has to expose its list view as its one child, which lets a reader step from the
    // box to the firms.
    ASSERT_EQ(firms->childCount(), 1);
    EXPECT_EQ(firms->child(0)->object(),
              static_cast<QObject*>(krvtest::FormChild<QComboBox>(&window, "cmFirm")->view()));
}

TEST_F(MainWindow, FollowsTheLanguageFile) {
    // Both news texts are published, and language=1 in the settings has to choose the second. The
    // same number names the section [1] of the language file below.
    client.publish({{12, QStringLiteral("Firma A")}}, QStringLiteral("Duyuru"),
                   QStringLiteral("Fresh news"));
    client.publishLanguageFile("[1]\nClient_fMain_aConnect_Caption=CONNECT\n"
                               "Client_fMain_aSettings_Hint=Click for options...\n"
                               "Client_Info_NetNotConnected=You are not online =(\n");
    ASSERT_TRUE(client.writeSettings(QByteArray(krvtest::kAllPrinters) +
                                     "language=1\n[firms]\nF0=12|T01\n"));
    auto dm = client.makeDataModule();
    TfMain window(*dm, offline());
    startUp(window);

    EXPECT_EQ(krvtest::FormChild<QPushButton>(&window, "bConnect")->text(), "CONNECT");
    EXPECT_EQ(krvtest::FormChild<QLabel>(&window, "imgBusOn")->toolTip(), "Click for options...");
    EXPECT_EQ(krvtest::FormChild<QTextEdit>(&window, "richInfo")->toPlainText(), "Fresh news");
    EXPECT_EQ(krvtest::FormChild<QLabel>(&window, "lbVersion")->text(), "v? ");
    // The label reads the same before and after the first probe; its colour tells them apart.
    QTRY_COMPARE_WITH_TIMEOUT(
        krvtest::FormChild<QLabel>(&window, "lbInternet")->palette().color(QPalette::WindowText),
        QColor(255, 64, 64), 5000);
    EXPECT_EQ(krvtest::FormChild<QLabel>(&window, "lbInternet")->text(),
              QStringLiteral("You are not online =("));
}

// A build number of 0 hides the whole version: 2, 0, 1, 0 gives "v? ", while 2, 0, 1, 37 gives
// "v2.0.1 b37 ". The trailing space belongs to the text in both forms.
TEST(MainWindowVersion, LabelText) {
    EXPECT_EQ(TfMain::VersionText(2, 0, 1, 0), "v? ");
    EXPECT_EQ(TfMain::VersionText(2, 0, 1, 37), "v2.0.1 b37 ");
    EXPECT_EQ(TfMain::VersionText(1, 2, 3, 45), "v1.2.3 b45 ");
}

// Two start-up checks fail here, and neither stops the other: only one printer key is set, and
// there is no [firms] section.
TEST_F(MainWindow, MissingPrintersAndNoFirmLeadToTheSettingsDialog) {
    client.publish({{12, QStringLiteral("Firma A")}});
    ASSERT_TRUE(client.writeSettings("[general]\nticketprinter=Bilet\n"));
    auto dm = client.makeDataModule();
    // Has to stand before the window starts up, because the settings dialogs open modally during
    // startUp, which would otherwise wait for a user.
    ModalAnswerer dialogs;
    TfMain window(*dm, offline());
    startUp(window);
    // The order counts: the printer warning comes first, then the missing firm, and each is
    // followed by its own settings dialog.
    EXPECT_EQ(texts(), QStringList({kSelectPrinters, kNoFirm}));
    EXPECT_EQ(dialogs.seen, QStringList({"TfSettings", "TfSettings"}));
    EXPECT_FALSE(krvtest::FormChild<QPushButton>(&window, "bConnect")->isEnabled());
}

TEST_F(MainWindow, ABadFirmEntryIsNamedAndNothingIsLost) {
    client.publish({{12, QStringLiteral("Firma A")}});
    // F1 has a firm number that is not numeric and stands between two good entries, so the test
    // can see where reading stops.
    const QByteArray settings =
        QByteArray(krvtest::kAllPrinters) + "[firms]\nF0=12|T01\nF1=x7|T02\nF2=12|T03\n";
    ASSERT_TRUE(client.writeSettings(settings));
    auto dm = client.makeDataModule();
    ModalAnswerer dialogs;
    TfMain window(*dm, offline());
    startUp(window);

    // An ASSERT, because the next lines index element 0.
    ASSERT_EQ(texts().size(), 1);
    EXPECT_TRUE(texts()[0].contains("F1=x7|T02")) << texts()[0].toStdString();
    EXPECT_TRUE(texts()[0].contains(client.settingsFile()));
    // The entries before the bad one are read; the selector is not rebuilt; no dialog follows.
    EXPECT_EQ(dm->oLocalFirmList.size(), 1u);
    // Reading stops at F1, so F2 is not reached and the local list holds only F0. The selector is
    // empty even though F0 is valid, since the failed read skips its rebuild.
    EXPECT_EQ(krvtest::FormChild<QComboBox>(&window, "cmFirm")->count(), 0);
    EXPECT_EQ(dialogs.seen, QStringList());
    // The file is compared byte for byte. A start-up that saved its shortened list would lose F1
    // and F2 here.
    EXPECT_EQ(client.readSettings(), settings);
}

TEST_F(MainWindow, ConnectFlowChecksInOrder) {
    // The firm's own server address is a closed local port, so the session opened at the end of
    // the test is refused and reaches no real host.
    client.publish({{12, QStringLiteral("Firma A"), QStringLiteral("127.0.0.1"), closedPort()}});
    ASSERT_TRUE(client.writeSettings(QByteArray(krvtest::kAllPrinters)));
    auto dm = client.makeDataModule();
    ModalAnswerer dialogs;
    TfMain window(*dm, offline());
    startUp(window);
    // The settings have no firm, so start-up has already raised its warning and dialog. Both
    // records are emptied so that the checks below see only what the connect flow adds.
    client.boxes.clear();
    dialogs.seen.clear();

    // No firm in the selector: the warning, then the settings dialog.
    window.aConnectExecute();
    EXPECT_EQ(texts(), QStringList({kNoFirm}));
    EXPECT_EQ(dialogs.seen, QStringList({"TfSettings"}));

    // A firm, but none chosen.
    ASSERT_TRUE(client.writeSettings(QByteArray(krvtest::kAllPrinters) + "[firms]\nF0=12|T01\n"));
    ASSERT_TRUE(window.RefreshSettings());
    // The rebuild selects an entry by itself, so the choice has to be removed explicitly to reach
    // the "none chosen" case.
    krvtest::FormChild<QComboBox>(&window, "cmFirm")->setCurrentIndex(-1);
    client.boxes.clear();
    window.aConnectExecute();
    EXPECT_EQ(texts(),
              QStringList({QString::fromUtf8("Lütfen bağlanmak istediğiniz firmayı seçiniz")}));
    // Focus can only be checked in an active window. The last alternative lets the check pass
    // where the platform does not activate the window.
    EXPECT_TRUE(krvtest::FormChild<QComboBox>(&window, "cmFirm")->hasFocus() ||
                QApplication::focusWidget() == krvtest::FormChild<QComboBox>(&window, "cmFirm") ||
                !window.isActiveWindow());

    // One printer key empty: the warning and the settings dialog, no session window.
    krvtest::FormChild<QComboBox>(&window, "cmFirm")->setCurrentIndex(0);
    // RefreshSettings is not called after this write, yet the warning is expected, so the connect
    // flow has to notice the changed file itself. The replacement relies on kAllPrinters
    // containing "reportprinter=Rapor"; otherwise it changes nothing and the warning does not
    // come.
    ASSERT_TRUE(client.writeSettings(
        QByteArray(krvtest::kAllPrinters).replace("reportprinter=Rapor", "reportprinter=") +
        "[firms]\nF0=12|T01\n"));
    client.boxes.clear();
    dialogs.seen.clear();
    window.aConnectExecute();
    EXPECT_EQ(texts(), QStringList({kSelectPrinters}));
    EXPECT_EQ(dialogs.seen, QStringList({"TfSettings"}));
    EXPECT_EQ(TfRdp2::Find(), nullptr);

    // Everything in place, and Return pressed on the button: the session window opens with the
    // entry's tab, the main window hides.
    ASSERT_TRUE(client.writeSettings(QByteArray(krvtest::kAllPrinters) + "[firms]\nF0=12|T01\n"));
    client.boxes.clear();
    krvtest::FormChild<QPushButton>(&window, "bConnect")->setFocus();
    // Goes through the button and not through aConnectExecute, so the key handling and the
    // button's connection to the flow are covered as well.
    QTest::keyClick(krvtest::FormChild<QPushButton>(&window, "bConnect"), Qt::Key_Return);
    TfRdp2* sessions = TfRdp2::Find();
    ASSERT_NE(sessions, nullptr);
    EXPECT_TRUE(sessions->isVisible());
    EXPECT_NE(sessions->findChild<QWidget*>("RDP0"), nullptr);
    EXPECT_TRUE(window.isMinimized() || !window.isVisible());
    // The test deletes the session window itself. Only then does it wait for the ended sessions,
    // so that they are finished before the main window and the data module go out of scope.
    delete sessions;
    krv::RdpControl::WaitForEndedSessions(10000);
}

TEST_F(MainWindow, TheConnectivityLabelShowsTheProbe) {
    // Listening is enough for the probe: a TCP connection succeeds without the test ever taking it
    // from the queue.
    QTcpServer open;
    ASSERT_TRUE(open.listen(QHostAddress::LocalHost, 0));
    client.publish({});
    auto dm = client.makeDataModule();
    // No firm is published or registered, so start-up leads to the settings dialog, and the
    // answerer keeps it from blocking the wait for the label.
    ModalAnswerer dialogs;
    // Only the second target answers: connected.
    TfMain window(*dm, {{QStringLiteral("127.0.0.1"), closedPort()},
                        {QStringLiteral("127.0.0.1"), open.serverPort()}});
    window.show();
    QTRY_COMPARE_WITH_TIMEOUT(krvtest::FormChild<QLabel>(&window, "lbInternet")->text(),
                              QString::fromUtf8("İnternet bağlantınız mevcut =)"), 5000);
    EXPECT_EQ(
        krvtest::FormChild<QLabel>(&window, "lbInternet")->palette().color(QPalette::WindowText),
        QColor(64, 128, 204));
}

TEST(ConnectivityMonitor, ProbesOnlyWhileTheWindowIsVisibleAndStopsAtOnce) {
    QTcpServer target;
    ASSERT_TRUE(target.listen(QHostAddress::LocalHost, 0));
    int probes = 0;
    // Takes every pending connection off the queue and releases it, so that the server keeps
    // accepting, and counts one probe for each signal.
    QObject::connect(&target, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = target.nextPendingConnection())
            s->deleteLater();
        ++probes;
    });
    auto thread = std::make_unique<TCheckThread>(
        QList<TProbeTarget>{{QStringLiteral("127.0.0.1"), target.serverPort()}}, 2000, 100);
    QList<bool> results;
    QObject::connect(thread.get(), &TCheckThread::Checked, [&](bool ok) { results << ok; });
    thread->start();
    // The first probe runs before the window is first shown.
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 5000);
    // The period is 100 ms, so 400 ms would hold about four more probes if the thread did not wait
    // for the window to be shown.
    QTest::qWait(400);
    EXPECT_EQ(probes, 1);
    thread->setWindowVisible(true);
    // Four results are the first probe plus at least three periodic ones, which proves that
    // probing repeats and does not just run once on showing.
    QTRY_VERIFY_WITH_TIMEOUT(results.size() >= 4, 5000);
    thread->setWindowVisible(false);
    // A probe may be under way when the window is hidden. The pause lets it arrive before the
    // count is taken; the 500 ms after that span five periods.
    QTest::qWait(150);
    const int whileHidden = probes;
    QTest::qWait(500);
    EXPECT_EQ(probes, whileHidden);
    EXPECT_TRUE(std::all_of(results.begin(), results.end(), [](bool ok) { return ok; }));

    // Destroying it does not wait out a long period.
    auto slow = std::make_unique<TCheckThread>(offline(), 2000, 60000);
    slow->start();
    // Gives the thread time to finish its refused first probe and enter the 60-second wait that
    // the destruction has to interrupt.
    QTest::qWait(100);
    QElapsedTimer clock;
    clock.start();
    slow.reset();
    EXPECT_LT(clock.elapsed(), 3000);
}

// Of five entries three survive. The blank before the second is trimmed, "bad" has no port and
// "host:0" has port 0, so both are dropped. "::1:53" is split at its last colon, which leaves the
// host "::1".
TEST(ConnectivityMonitor, TargetsFromTheBuildSetting) {
    const QList<TProbeTarget> targets =
        ParseProbeTargets(QStringLiteral("8.8.8.8:53, 208.67.220.220:53,bad,host:0,::1:53"));
    ASSERT_EQ(targets.size(), 3);
    EXPECT_EQ(targets[0].host, "8.8.8.8");
    EXPECT_EQ(targets[1].host, "208.67.220.220");
    EXPECT_EQ(targets[1].port, 53);
    EXPECT_EQ(targets[2].host, "::1");
}

TEST_F(MainWindow, TheBusFlashesItsLightsTwice) {
    client.publish({});
    auto dm = client.makeDataModule();
    ModalAnswerer dialogs;
    TfMain window(*dm, offline());
    startUp(window);
    // Starts with the present state, so seen.last() is valid in the sampler and only changes are
    // added.
    QList<bool> seen{krvtest::FormChild<QLabel>(&window, "imgBusOn")->isVisible()};
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (krvtest::FormChild<QLabel>(&window, "imgBusOn")->isVisible() != seen.last())
            seen << krvtest::FormChild<QLabel>(&window, "imgBusOn")->isVisible();
    });
    sampler.start(5);
    // Emits the timer's signal directly, so the test need not wait for its interval.
    QMetaObject::invokeMethod(window.tmrBusOn, "timeout", Qt::DirectConnection);
    QTest::qWait(700);
    // Read as hidden, on, off, on, off: two flashes that end dark. The 5 ms sampling has to be
    // shorter than each phase, or a change would be missed.
    EXPECT_EQ(seen, QList<bool>({false, true, false, true, false}));
}

TEST_F(MainWindow, WithoutANotificationAreaMinimisingKeepsTheWindowReachable) {
    client.publish({});
    auto dm = client.makeDataModule();
    ModalAnswerer dialogs;
    TfMain window(*dm, offline());
    startUp(window);
    if (QSystemTrayIcon::isSystemTrayAvailable())
        GTEST_SKIP() << "this desktop has a notification area";
    window.hideForm();
    // Qt counts a minimised window as visible. Both checks together show that hideForm minimised
    // the window and did not hide it, which would leave no way back to it.
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isMinimized());
    window.showForm();
    EXPECT_FALSE(window.isMinimized());
}

// One instance per desktop: the running one is asked to show itself, the later start ends at
// once with 0; a socket left behind by a crash does not stop a start.
TEST(SingleInstance, ASecondStartAsksTheFirstAndEnds) {
    // Uses the guard's default name, which has to be the one the real program takes, or the second
    // process would not find this instance.
    TInstanceGuard first;
    ASSERT_TRUE(first.Acquire());
    QSignalSpy asked(&first, &TInstanceGuard::ShowInstanceRequested);

    QProcess second;
    second.setProgram(QStringLiteral(KRV_STAGE_DIR "/krvclient"));
    second.start();
    ASSERT_TRUE(second.waitForStarted());
    // Polls with a running event loop, because the request from the second process is handled in
    // this thread. waitForFinished would block that loop.
    QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 10000);
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(asked.size(), 1);
}

// A desktop logout while the start-up still waits on a message box (the configuration server
// cannot be reached) ends the program at once, with nothing of it shown afterwards.
TEST(TerminationRequest, DuringStartUpEndsTheProgram) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString program = folder.filePath(QStringLiteral("krvclient"));
    // The program runs from a copy in an otherwise empty folder, so nothing lying beside the built
    // one can influence it. QFile::copy also carries over the permissions, which keeps the copy
    // executable.
    ASSERT_TRUE(QFile::copy(QStringLiteral(KRV_LOOPBACK_CLIENT), program));
    QProcess client;
    // setProcessEnvironment replaces the whole environment, so the system's variables are taken
    // over first and only the server address is added.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KRV_CLIENT_BASE_URL"),
                       QStringLiteral("https://127.0.0.1:%1").arg(closedPort()));
    client.setProcessEnvironment(environment);
    client.start(program, {});
    ASSERT_TRUE(client.waitForStarted());
    // Allows time for the refused connection to lead to the message box. The check that follows
    // rules out a program that has already ended by itself.
    QTest::qWait(1500);
    ASSERT_EQ(client.state(), QProcess::Running) << "the start-up waits for the user";
    client.terminate();
    ASSERT_TRUE(client.waitForFinished(10000));
    // terminate() sends SIGTERM, and a process killed by that signal counts as CrashExit.
    // NormalExit with code 0 therefore shows that the program handled the request and left in an
    // orderly way.
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client.exitCode(), 0);
    EXPECT_FALSE(client.readAllStandardOutput().contains("first idle done"));
}

TEST(SingleInstance, ASocketLeftByACrashDoesNotBlock) {
    // The process number keeps the name apart from a running client and from other test runs on
    // the same machine.
    const QString name =
        QStringLiteral("krvclient-test-%1").arg(QCoreApplication::applicationPid());
    // A socket file bound by a process that is gone: nobody accepts on it.
    const QString file = QDir::temp().filePath(name);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // qstrncpy cuts a path that is too long and still ends it with a zero. The existence check
    // below would then fail, since the file was bound under a shorter name.
    qstrncpy(address.sun_path, QFile::encodeName(file).constData(), sizeof address.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    // Closing a Unix socket does not remove its file, and this leaves the state that a crash
    // produces. The name is taken, but connections to it are refused.
    ASSERT_TRUE(QFile::exists(file));

    TInstanceGuard guard(name);
    // The existing file alone must not count as a running instance: to succeed, the guard has to
    // take over the name.
    EXPECT_TRUE(guard.Acquire());
}

} // namespace
