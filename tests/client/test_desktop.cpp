// The client's windows on a clerk's desktop: a private X server with a window manager (openbox)
// and a notification area (trayer), message boxes shown for real and answered with the real
// pointer and keys. What is checked is what the clerk sees: a window mapped, normal, not hidden
// and active, as the window manager keeps it.
#include "client/sessions/urdp2.h"
#include "client/windows/udownstatus.h"
#include "client/windows/umain.h"
#include "client/windows/uprogresswindows.h"
#include "platform/rdp/rdpcontrol.h"
#include "shared/uqttranslations.h"
#include "tests/client/clientfixture.h"
#include "tests/rdp/rdptestsupport.h"
#include "tests/support/clerkdesktop.h"
#include "tests/support/formchild.h"
#include "tests/support/testfiles.h"
#include <QItemSelectionModel>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <optional>

namespace {

using krvtest::ClientFixture;
using krvtest::RemoteFirm;
using krvtest::TestServer;
using krvtest::WaitUntil;

krvtest::ClerkDesktop* desktop = nullptr;
QTemporaryDir* certificates = nullptr;

constexpr int kTimeoutMs = 10000;
// How long a window must stay as it is to count: the window manager's late answers to earlier
// requests come within this.
constexpr int kSettleMs = 400;

quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QPoint centre(const QWidget* widget) {
    return widget->mapToGlobal(widget->rect().center());
}

// Answers the program's boxes as the clerk does, with a click on the button `answer` once the
// window manager shows the box active. A box holds its own event loop until it is answered, so
// the answer comes from a timer of that loop.
class BoxAnswerer {
public:
    explicit BoxAnswerer(QMessageBox::StandardButton answer) : answer_(answer) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box == clicked_ || !box->isVisible() || !box->button(answer_))
                return;
            const krvtest::ClerkWindowState state = desktop->State(box->winId());
            if (!state.Seen() || !state.active)
                return;
            clicked_ = box;
            texts << box->text();
            buttons << box->button(answer_)->text();
            desktop->Click(centre(box->button(answer_)));
        });
        timer_.start(20);
    }
    // Waits until `count` boxes were answered and the last one has closed.
    bool Answered(int count = 1) {
        return WaitUntil([&] { return texts.size() >= count && !clicked_; }, kTimeoutMs);
    }
    QStringList texts;
    QStringList buttons; // the caption of the button clicked

private:
    QMessageBox::StandardButton answer_;
    QPointer<QMessageBox> clicked_;
    QTimer timer_;
};

// Opens a modal dialog with `open` and runs `body` once the dialog shows, from within the
// dialog's own event loop (its exec() returns only after `body` has closed it). False when no
// dialog came, or it was still open afterwards.
bool whileModal(const std::function<void()>& open, const std::function<void(QDialog&)>& body) {
    bool ran = false;
    bool forced = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (ran || !dialog || !dialog->isVisible() || !desktop->State(dialog->winId()).Seen())
            return;
        ran = true;
        watch.stop();
        body(*dialog);
        // A body that failed half way leaves the dialog open, and its exec() holds the test:
        // it is ended after a while, and the case fails instead of hanging.
        QTimer::singleShot(kTimeoutMs, dialog, [dialog, &forced] {
            forced = true;
            dialog->reject();
        });
    });
    watch.start(20);
    open();
    return WaitUntil([&] { return ran && !QApplication::activeModalWidget(); }, 2 * kTimeoutMs) &&
           !forced;
}

// The main window's icon in the notification area, where the clerk clicks it. The tray embeds
// a new icon when it gets to it, which on a busy machine takes a while.
std::optional<QRect> trayIcon() {
    std::optional<QRect> icon;
    WaitUntil(
        [&] {
            const QList<QRect> icons = desktop->TrayIcons();
            if (icons.size() == 1)
                icon = icons.first();
            return icon.has_value();
        },
        3 * kTimeoutMs);
    return icon;
}

class ClerkDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(client.ready());
        ASSERT_TRUE(QFile::copy(QStringLiteral(KRV_STAGE_DIR "/krvrdpplugin.so"),
                                client.path(QStringLiteral("krvrdpplugin.so"))));
        // The boxes show as the clerk meets them.
        SetMessageBoxHandler({});
    }
    void TearDown() override {
        delete TfRdp2::Find();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(krv::RdpControl::WaitForEndedSessions(10000));
    }

    // The main window with the firm entry 12|T01, through its first idle moment and seen.
    std::unique_ptr<TfMain> mainWindow(TClientDM& dm) {
        auto window = std::make_unique<TfMain>(
            dm, QList<TProbeTarget>{{QStringLiteral("127.0.0.1"), closedPort()}});
        QSignalSpy idle(window.get(), &TfMain::FirstIdleDone);
        window->show();
        EXPECT_TRUE(idle.wait(kTimeoutMs));
        EXPECT_TRUE(seenAndActive(*window));
        return window;
    }
    std::unique_ptr<TClientDM> dataModule() {
        client.publish({{12, QStringLiteral("Firma A"), QStringLiteral("127.0.0.1"), 1}});
        EXPECT_TRUE(
            client.writeSettings(QByteArray(krvtest::kAllPrinters) + "[firms]\nF0=12|T01\n"));
        return client.makeDataModule();
    }
    static bool startServer(TestServer& server, const QStringList& arguments = {}) {
        return server.Start(
            QStringList{QStringLiteral("--cert"), certificates->filePath(QStringLiteral("a.pem")),
                        QStringLiteral("--key"), certificates->filePath(QStringLiteral("a.key"))} +
            arguments);
    }

    // The window is on the screen, normal, and has the focus, and stays so.
    static bool seenAndActive(QWidget& window) {
        const auto good = [&] {
            const krvtest::ClerkWindowState state = desktop->State(window.winId());
            return state.Seen() && state.active;
        };
        if (!WaitUntil(good, kTimeoutMs))
            return false;
        WaitUntil([] { return false; }, kSettleMs);
        return good();
    }
    static bool gone(QWidget& window) {
        return WaitUntil([&] { return !desktop->State(window.winId()).Seen(); }, kTimeoutMs);
    }
    static QString stateOf(QWidget& window) { return desktop->State(window.winId()).Text(); }

    // Connects to firm entry 0 with the main window's button, as the clerk does: the session
    // window comes up maximised with the session, the main window goes to the tray.
    TfRdp2* connect(TfMain& window) {
        desktop->Click(centre(krvtest::FormChild<QPushButton>(&window, "bConnect")));
        TfRdp2* sessions = nullptr;
        EXPECT_TRUE(WaitUntil(
            [&] {
                sessions = TfRdp2::Find();
                const krv::RdpControl* control =
                    sessions ? sessions->findChild<krv::RdpControl*>(QStringLiteral("oRDP0"))
                             : nullptr;
                return control && control->Connected() == krv::kStateConnected;
            },
            kTimeoutMs));
        EXPECT_TRUE(sessions && seenAndActive(*sessions));
        EXPECT_TRUE(gone(window)) << stateOf(window).toStdString();
        return sessions;
    }

    // A session to `server`, which serves it until the test ends, opened from `window`.
    TfRdp2* connectTo(TestServer& server, TClientDM& dm, TfMain& window) {
        EXPECT_TRUE(startServer(server));
        dm.firmFromId(12)->Port = server.Port();
        TfRdp2* sessions = connect(window);
        EXPECT_NE(sessions, nullptr);
        return sessions;
    }

    ClientFixture client;
};

// Every way a session window closes gives the clerk the main window back, normal and active,
// time after time.
TEST_F(ClerkDesktopTest, TheMainWindowComesBackAfterEveryWayTheSessionWindowCloses) {
    auto dm = dataModule();
    auto window = mainWindow(*dm);
    // The server ends its session once this file exists.
    const QString endFile = client.path(QStringLiteral("end"));
    const QStringList endOn{QStringLiteral("--end-on"), endFile, QStringLiteral("--after"),
                            QStringLiteral("0")};
    const auto endSession = [&] { ASSERT_TRUE(krvtest::WriteFile(endFile, "now")); };
    struct Way {
        const char* name;
        QStringList server;
        std::function<void(TfRdp2&)> close;
    } ways[] = {
        {"the server logs the session off", QStringList{"--end", "logoff"} + endOn,
         [&](TfRdp2&) { endSession(); }},
        {"a disconnect told in a box, and its OK", QStringList{"--end", "error=0x5"} + endOn,
         [&](TfRdp2&) {
             BoxAnswerer ok(QMessageBox::Ok);
             endSession();
             EXPECT_TRUE(ok.Answered());
         }},
        {"the tab's close button and Evet",
         {},
         [](TfRdp2& sessions) {
             const QTabBar* bar = krvtest::FormChild<QTabWidget>(&sessions, "PC")->tabBar();
             desktop->MoveTo(bar->mapToGlobal(bar->tabRect(0).center()));
             ASSERT_TRUE(WaitUntil(
                 [&] {
                     return krvtest::FormChild<QPushButton>(&sessions, "btnClosePage")->isVisible();
                 },
                 kTimeoutMs));
             BoxAnswerer yes(QMessageBox::Yes);
             desktop->Click(centre(krvtest::FormChild<QPushButton>(&sessions, "btnClosePage")));
             EXPECT_TRUE(yes.Answered());
         }},
        {"the window manager's close and Evet",
         {},
         [](TfRdp2& sessions) {
             BoxAnswerer yes(QMessageBox::Yes);
             desktop->Close(sessions.winId());
             EXPECT_TRUE(yes.Answered());
         }},
        {"Alt+F4 and Evet",
         {},
         [](TfRdp2&) {
             BoxAnswerer yes(QMessageBox::Yes);
             desktop->Key(QStringLiteral("F4"), true);
             EXPECT_TRUE(yes.Answered());
         }},
    };
    for (int round = 0; round < 2; ++round)
        for (const Way& way : ways) {
            SCOPED_TRACE(way.name);
            SCOPED_TRACE(round);
            QFile::remove(endFile);
            TestServer server;
            ASSERT_TRUE(startServer(server, way.server));
            dm->firmFromId(12)->Port = server.Port();
            QPointer<TfRdp2> sessions = connect(*window);
            ASSERT_TRUE(sessions);
            way.close(*sessions);
            ASSERT_TRUE(WaitUntil([&] { return !sessions; }, kTimeoutMs));
            EXPECT_TRUE(seenAndActive(*window)) << stateOf(*window).toStdString();
        }
}

// The clerk minimises the main window while its about or settings dialog is open: both go, the
// tray icon brings both back with the dialog on top and active, so does a second start, and
// the dialog still takes the clerk's clicks.
TEST_F(ClerkDesktopTest, MinimisingWithADialogOpenKeepsTheTrayAndASecondStartWorking) {
    auto dm = dataModule();
    auto window = mainWindow(*dm);
    const struct {
        const char* name;
        QWidget* picture;
        const char* close;
    } dialogs[] = {{"about", krvtest::FormChild<QLabel>(window, "imgHeader"), "btnOk"},
                   {"settings", krvtest::FormChild<QLabel>(window, "imgBusOff"), "btnCancel"}};
    for (const auto& opened : dialogs) {
        SCOPED_TRACE(opened.name);
        const bool closed =
            whileModal([&] { desktop->Click(centre(opened.picture)); },
                       [&](QDialog& dialog) {
                           for (const bool fromTray : {true, false}) {
                               SCOPED_TRACE(fromTray ? "the tray icon" : "a second start");
                               desktop->Minimise(window->winId());
                               ASSERT_TRUE(gone(*window)) << stateOf(*window).toStdString();
                               ASSERT_TRUE(gone(dialog)) << stateOf(dialog).toStdString();
                               if (fromTray) {
                                   const std::optional<QRect> icon = trayIcon();
                                   ASSERT_TRUE(icon.has_value()) << "no icon in the tray";
                                   desktop->Click(icon->center());
                               } else {
                                   window->showForm();
                               }
                               EXPECT_TRUE(seenAndActive(dialog)) << stateOf(dialog).toStdString();
                               EXPECT_TRUE(desktop->State(window->winId()).Seen())
                                   << stateOf(*window).toStdString();
                           }
                           auto* button =
                               dialog.findChild<QPushButton*>(QLatin1String(opened.close));
                           ASSERT_NE(button, nullptr);
                           desktop->Click(centre(button));
                       });
        EXPECT_TRUE(closed) << "the dialog did not take the click";
        if (!closed)
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        EXPECT_TRUE(seenAndActive(*window)) << stateOf(*window).toStdString();
    }
}

// The clerk tries to close the download window with Alt+F4, the window manager's close and
// Escape: it stays while the download goes on, and goes once the download is over.
TEST_F(ClerkDesktopTest, TheDownloadWindowStaysUntilTheDownloadIsOver) {
    client.publish({});
    TWindowProgress progress;
    TClientDMOptions options = client.options();
    options.progress = &progress;
    TClientDM dm(options);
    krvtest::Response slow;
    slow.body = QByteArray(1 << 20, 'b');
    slow.pieceSize = 64 * 1024;
    slow.pauseMs = 150;
    client.server.setResponse(QStringLiteral("/pkg/slow.bin"), slow);

    QStringList tried;
    QTimer clerk;
    QObject::connect(&clerk, &QTimer::timeout, [&] {
        TfDownStatus* window = TfDownStatus::Find();
        if (!window || !tried.isEmpty() || !desktop->State(window->winId()).Seen())
            return;
        clerk.stop();
        const std::pair<const char*, std::function<void()>> attempts[] = {
            {"Alt+F4", [] { desktop->Key(QStringLiteral("F4"), true); }},
            {"the window manager's close", [window] { desktop->Close(window->winId()); }},
            {"Escape", [] { desktop->Key(QStringLiteral("Escape")); }},
        };
        QPointer<TfDownStatus> open(window);
        for (const auto& [name, attempt] : attempts) {
            attempt();
            WaitUntil([] { return false; }, kSettleMs);
            if (!open || !desktop->State(open->winId()).Seen())
                return;
            tried << QString::fromLatin1(name);
        }
    });
    clerk.start(20);
    const QString path =
        dm.downloadFile(QStringLiteral("Yazılım güncellemesi"),
                        client.server.baseUrl() + QStringLiteral("/pkg/slow.bin"), 0, 1 << 20);
    EXPECT_EQ(tried, QStringList({"Alt+F4", "the window manager's close", "Escape"}))
        << "the window went with the last one missing here";
    EXPECT_EQ(QFileInfo(path).size(), slow.body.size());
    EXPECT_TRUE(WaitUntil([] { return !TfDownStatus::Find(); }, kTimeoutMs));
    EXPECT_EQ(client.texts(), QStringList());
}

// The start-up's first boxes, before the language file is read, answer in the catalogue's
// language as the later ones do: "Tamam", not Qt's own "OK".
TEST_F(ClerkDesktopTest, TheFirstBoxesSpeakTheCataloguesLanguage) {
    LoadQtTranslations(1);
    TClientDMOptions options = client.options();
    options.baseUrl = QStringLiteral("https://127.0.0.1:%1").arg(closedPort());
    BoxAnswerer ok(QMessageBox::Ok);
    TClientDM dm(options);
    // The configuration and the language file cannot be downloaded, and there is no
    // configuration to go on with.
    ASSERT_TRUE(ok.Answered(3)) << ok.texts.join(u'|').toStdString();
    EXPECT_EQ(ok.buttons, QStringList(3, QStringLiteral("Tamam")));
}

// The session window's gear button brings the main window back at the first click, each time.
TEST_F(ClerkDesktopTest, TheGearButtonShowsTheMainWindowAtTheFirstClick) {
    auto dm = dataModule();
    auto window = mainWindow(*dm);
    TestServer server;
    QPointer<TfRdp2> sessions = connectTo(server, *dm, *window);
    ASSERT_TRUE(sessions);
    int missed = 0;
    for (int click = 0; click < 4; ++click) {
        // The clerk works in the session first: the remote desktop has the pointer and keys.
        const krv::RdpControl* desktopControl =
            sessions->findChild<krv::RdpControl*>(QStringLiteral("oRDP0"));
        desktop->Click(centre(desktopControl));
        WaitUntil([] { return false; }, 200);
        desktop->Click(centre(krvtest::FormChild<QToolButton>(sessions, "btnSettings")));
        if (!seenAndActive(*window))
            ++missed;
        window->hideForm();
        ASSERT_TRUE(gone(*window));
        BringToForeground(sessions);
        ASSERT_TRUE(seenAndActive(*sessions));
    }
    EXPECT_EQ(missed, 0) << "clicks the gear button ignored, of 4";
}

// The tab's hovering close button covers none of its caption, and is gone once the clerk has
// answered its question away from the tab strip.
TEST_F(ClerkDesktopTest, TheTabsCloseButtonLeavesTheCaptionWholeAndGoesAfterItsQuestion) {
    auto dm = dataModule();
    auto window = mainWindow(*dm);
    TestServer server;
    QPointer<TfRdp2> sessions = connectTo(server, *dm, *window);
    ASSERT_TRUE(sessions);
    QTabBar* bar = krvtest::FormChild<QTabWidget>(sessions, "PC")->tabBar();
    desktop->MoveTo(bar->mapToGlobal(bar->tabRect(0).center()));
    ASSERT_TRUE(WaitUntil(
        [&] { return krvtest::FormChild<QPushButton>(sessions, "btnClosePage")->isVisible(); },
        kTimeoutMs));
    // Where the caption is drawn: the tab less the room the style keeps for its right button.
    const QWidget* room = bar->tabButton(0, QTabBar::RightSide);
    ASSERT_NE(room, nullptr);
    const QRect tab = bar->tabRect(0);
    const int captionWidth = bar->fontMetrics().horizontalAdvance(bar->tabText(0));
    const QRect button(
        krvtest::FormChild<QPushButton>(sessions, "btnClosePage")->mapToGlobal(QPoint()),
        krvtest::FormChild<QPushButton>(sessions, "btnClosePage")->size());
    const int captionRight = bar->mapToGlobal(QPoint(room->x(), 0)).x();
    EXPECT_LE(captionRight, button.left() + 1) << "the button covers the caption";
    EXPECT_GE(tab.width(), captionWidth + button.width())
        << "no room for the caption and the button";

    BoxAnswerer no(QMessageBox::No);
    desktop->Click(button.center());
    ASSERT_TRUE(no.Answered());
    EXPECT_FALSE(krvtest::FormChild<QPushButton>(sessions, "btnClosePage")->isVisible())
        << "the button stays drawn after the box";
    EXPECT_EQ(krvtest::FormChild<QTabWidget>(sessions, "PC")->count(), 1);
}

// The balloon that tells the main window went to the tray shows beside the tray's icon.
TEST_F(ClerkDesktopTest, TheTrayBalloonShowsBesideTheIcon) {
    auto dm = dataModule();
    auto window = mainWindow(*dm);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        window->hideForm();
        QWidget* balloon = nullptr;
        ASSERT_TRUE(WaitUntil(
            [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->isVisible() &&
                        QLatin1String(w->metaObject()->className()) == "QBalloonTip")
                        balloon = w;
                return balloon;
            },
            kTimeoutMs));
        const std::optional<QRect> icon = trayIcon();
        ASSERT_TRUE(icon.has_value());
        const QRect near = icon->adjusted(-150, -150, 150, 150);
        EXPECT_TRUE(near.intersects(balloon->frameGeometry()))
            << "the balloon is at " << balloon->x() << "," << balloon->y() << ", the icon at "
            << icon->x() << "," << icon->y();
        window->showForm();
        ASSERT_TRUE(seenAndActive(*window));
    }
}

// The connect button has the focus at the start; the logo and the bus are reached from it with
// Shift+Tab and pressed with Space and Return: they open the about and the settings dialog.
TEST_F(ClerkDesktopTest, TheLogoAndTheBusArePressedFromTheKeyboard) {
    auto dm = dataModule();
    auto window = mainWindow(*dm);
    EXPECT_EQ(QApplication::focusWidget(), krvtest::FormChild<QPushButton>(window, "bConnect"));
    const struct {
        int back; // Shift+Tab presses
        const char* press;
        const char* dialog;
    } pictures[] = {{3, "space", "TfAbout"}, {2, "Return", "TfSettings"}};
    for (const auto& picture : pictures) {
        SCOPED_TRACE(picture.dialog);
        // The keys go to the active window: after a dialog the main window is active again
        // once the window manager has made it so.
        ASSERT_TRUE(seenAndActive(*window)) << stateOf(*window).toStdString();
        krvtest::FormChild<QPushButton>(window, "bConnect")->setFocus();
        for (int i = 0; i < picture.back; ++i)
            desktop->Key(QStringLiteral("Tab"), false, true);
        QString opened;
        EXPECT_TRUE(whileModal([&] { desktop->Key(QLatin1String(picture.press)); },
                               [&](QDialog& dialog) {
                                   opened = dialog.metaObject()->className();
                                   dialog.reject();
                               }));
        EXPECT_EQ(opened, QLatin1String(picture.dialog));
    }
}

} // namespace

int main(int argc, char** argv) {
    krv::QuietFreeRDPLog();
    krvtest::XServer display;
    krvtest::ClerkDesktop clerk;
    if (!krvtest::ClerkDesktop::Available() || !display.Start(QStringLiteral("1280x800x24")) ||
        !clerk.Start(display.Display())) {
        std::fprintf(stderr, "%s: no X server with openbox and trayer could be started\n", argv[0]);
        return 1;
    }
    desktop = &clerk;
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    if (!krvtest::MakeCertificate(folder.path(), QStringLiteral("a")))
        return 1;
    certificates = &folder;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
