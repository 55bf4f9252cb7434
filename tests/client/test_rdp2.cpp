// The session window with real controls against krvtestserver on loopback: its frame, one tab
// per firm entry found again by position, the connection set-up, how sessions end and what the
// user is told, the clean-up pass, the hovering close button and the closing of the window.
// Runs at a screen scale of 2, so that sizes in device pixels differ from the window's.
#include "client/sessions/urdp2.h"
#include "platform/rdp/certstore.h"
#include "tests/client/clientfixture.h"
#include "tests/rdp/rdptestsupport.h"
#include "tests/support/formchild.h"
#include "texts/uorvekinilang.h"
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>

#include <QCursor>
#include <QPointer>
#include <QScreen>
#include <QTabBar>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

using krvtest::ClientFixture;
using krvtest::RemoteFirm;
using krvtest::TestServer;
using krvtest::WaitUntil;

const QString kConfirmClose =
    QString::fromUtf8("Bağlantınızı sonlandırmak istediğinizden emin misiniz?");
const QString kConfirmCloseAll = QString::fromUtf8(
    "Bu işlem tüm bağlantılarınızı sonlandıracaktır. Yinede devam etmek istiyor musunuz?");

QTemporaryDir* certificates = nullptr;

quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

class SessionWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        certificates = new QTemporaryDir();
        ASSERT_TRUE(krvtest::MakeCertificate(certificates->path(), QStringLiteral("a")));
        ASSERT_TRUE(krvtest::MakeCertificate(certificates->path(), QStringLiteral("b")));
    }
    static void TearDownTestSuite() {
        EXPECT_TRUE(krv::RdpControl::WaitForEndedSessions(10000));
        delete certificates;
    }

    void SetUp() override {
        ASSERT_TRUE(client.ready());
        ASSERT_TRUE(QFile::copy(QStringLiteral(KRV_STAGE_DIR "/krvrdpplugin.so"),
                                client.path(QStringLiteral("krvrdpplugin.so"))));
    }
    void TearDown() override {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<TfRdp2*>(widget))
                delete widget;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Serves sessions until the test ends, unless `arguments` say otherwise; with certificate
    // `identity` ("a" or "b"), on `port` (0: a free one).
    static bool start(TestServer& server, const QStringList& arguments = {},
                      const QString& identity = QStringLiteral("a"), std::uint16_t port = 0) {
        return server.Start(
            QStringList{QStringLiteral("--cert"), certificates->filePath(identity + ".pem"),
                        QStringLiteral("--key"), certificates->filePath(identity + ".key")} +
                arguments,
            port);
    }

    // Two servers that keep their sessions up and one that never answers: firms 12, 13, 14.
    struct Servers {
        TestServer up1;
        TestServer up2;
        TestServer silent;

        bool start() {
            return SessionWindow::start(up1) && SessionWindow::start(up2) &&
                   silent.Start({QStringLiteral("--silent")});
        }
        QList<RemoteFirm> firms() const {
            const QString host = QStringLiteral("127.0.0.1");
            return {{12, "Firma A", host, up1.Port()},
                    {13, "Firma B", host, up2.Port()},
                    {14, "Firma C", host, silent.Port()}};
        }
    };

    // The data module with the published firms and these firm entries (firm id, terminal).
    std::unique_ptr<TClientDM> dataModule(const QList<RemoteFirm>& firms,
                                          const QList<std::pair<int, QString>>& entries) {
        client.publish(firms);
        EXPECT_TRUE(client.writeSettings(krvtest::kAllPrinters));
        auto dm = client.makeDataModule();
        for (const auto& [id, terminal] : entries)
            dm->oLocalFirmList.push_back(
                std::make_unique<TLocalFirmObject>(static_cast<std::uint16_t>(id), terminal));
        return dm;
    }

    // The window as the connect action shows it.
    TfRdp2* open(TClientDM& dm) {
        auto* window = new TfRdp2(dm);
        QObject::connect(window, &TfRdp2::ShowMainForm, [this] { ++mainFormShown; });
        window->showMaximized();
        EXPECT_TRUE(WaitUntil([&] { return window->isVisible(); }, 5000));
        return window;
    }

    static krv::RdpControl* control(TfRdp2* window, int position) {
        return window->findChild<krv::RdpControl*>(QStringLiteral("oRDP%1").arg(position));
    }
    static bool connected(TfRdp2* window, int position) {
        return WaitUntil(
            [&] {
                const krv::RdpControl* c = control(window, position);
                return c && c->Connected() == 1;
            },
            10000);
    }
    // True once the window has closed and gone.
    static bool closed(const QPointer<TfRdp2>& window) {
        return WaitUntil([&] { return !window && !TfRdp2::Find(); }, 15000);
    }

    // Moves the mouse, as the user does, to a point of a widget.
    static void moveTo(const QWidget* widget, const QPoint& point) {
        QCursor::setPos(widget->mapToGlobal(point));
        QCoreApplication::processEvents();
    }
    static void moveToTab(TfRdp2* window, int index) {
        moveTo(krvtest::FormChild<QTabWidget>(window, "PC")->tabBar(),
               krvtest::FormChild<QTabWidget>(window, "PC")->tabBar()->tabRect(index).center());
    }
    // Where the close button belongs on a tab: at its right end, centred.
    static QPoint closeButtonPlace(TfRdp2* window, int index) {
        const QTabBar* bar = krvtest::FormChild<QTabWidget>(window, "PC")->tabBar();
        const QRect tab = bar->tabRect(index).translated(
            bar->mapTo(krvtest::FormChild<QTabWidget>(window, "PC"), QPoint()));
        return {krvtest::FormChild<QTabWidget>(window, "PC")->x() + tab.x() + tab.width() - 20,
                krvtest::FormChild<QTabWidget>(window, "PC")->y() + tab.y() + tab.height() / 2 -
                    10};
    }
    static int closeButtonTag(TfRdp2* window) {
        return krvtest::FormChild<QPushButton>(window, "btnClosePage")->property("Tag").toInt();
    }

    ClientFixture client;
    int mainFormShown = 0;
};

TEST_F(SessionWindow, IsAWindowOfItsOwnFramelessWhileMaximised) {
    auto dm = dataModule({}, {});
    TfRdp2* window = open(*dm);
    EXPECT_EQ(TfRdp2::Find(), window);
    EXPECT_EQ(window->objectName(), "fRdp2");
    EXPECT_EQ(window->windowTitle(), "Tarvena");
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->parentWidget(), nullptr);
    EXPECT_EQ(window->windowHandle()->transientParent(), nullptr);
    ASSERT_TRUE(WaitUntil(
        [&] {
            return window->isMaximized() &&
                   window->windowFlags().testFlag(Qt::FramelessWindowHint) &&
                   window->geometry() == window->screen()->availableGeometry();
        },
        5000))
        << window->geometry().width() << "x" << window->geometry().height() << " max "
        << window->isMaximized() << " frameless "
        << window->windowFlags().testFlag(Qt::FramelessWindowHint);

    window->showNormal();
    EXPECT_TRUE(WaitUntil(
        [&] {
            return window->isVisible() && !window->isMaximized() &&
                   !window->windowFlags().testFlag(Qt::FramelessWindowHint);
        },
        5000));

    // The two small buttons sit at the right end of the tab strip.
    EXPECT_EQ(krvtest::FormChild<QTabWidget>(window, "PC")->cornerWidget(Qt::TopRightCorner),
              krvtest::FormChild<QWidget>(window, "pnlButtons"));
    EXPECT_EQ(krvtest::FormChild<QWidget>(window, "pnlButtons")->size(), QSize(44, 22));
    const QRect panel(krvtest::FormChild<QWidget>(window, "pnlButtons")->mapTo(window, QPoint()),
                      krvtest::FormChild<QWidget>(window, "pnlButtons")->size());
    EXPECT_TRUE(window->rect().contains(panel)) << "the buttons are within the window's reach";
    EXPECT_EQ(panel.right(), krvtest::FormChild<QTabWidget>(window, "PC")->geometry().right());
    EXPECT_EQ(krvtest::FormChild<QToolButton>(window, "btnSettings")->size(), QSize(22, 22));
    EXPECT_EQ(krvtest::FormChild<QToolButton>(window, "btnMinimize")->size(), QSize(22, 22));
    EXPECT_EQ(krvtest::FormChild<QToolButton>(window, "btnSettings")->accessibleName(),
              QString::fromUtf8("Seçenekler için tıklayınız..."));
    EXPECT_EQ(krvtest::FormChild<QToolButton>(window, "btnMinimize")->accessibleName(),
              QString::fromUtf8("Simge durumuna küçültmek için tıklayınız"));
    EXPECT_EQ(krvtest::FormChild<QToolButton>(window, "btnMinimize")->toolTip(),
              krvtest::FormChild<QToolButton>(window, "btnMinimize")->accessibleName());
    EXPECT_FALSE(krvtest::FormChild<QPushButton>(window, "btnClosePage")->isVisible());
    EXPECT_EQ(krvtest::FormChild<QPushButton>(window, "btnClosePage")->size(), QSize(20, 20));
    EXPECT_EQ(krvtest::FormChild<QPushButton>(window, "btnClosePage")->text(), "X");
    EXPECT_TRUE(krvtest::FormChild<QPushButton>(window, "btnClosePage")->font().bold());
    EXPECT_EQ(closeButtonTag(window), -1);
    EXPECT_FALSE(
        krvtest::FormChild<QPushButton>(window, "btnClosePage")->mask().contains(QPoint(0, 0)))
        << "rounded";
    EXPECT_FALSE(window->tmrClosePage->isActive());
    EXPECT_EQ(window->tmrClosePage->interval(), 1);

    // Settings shows the main window and leaves this one as it is; minimise minimises.
    krvtest::FormChild<QToolButton>(window, "btnSettings")->click();
    EXPECT_EQ(mainFormShown, 1);
    EXPECT_TRUE(window->isVisible());
    krvtest::FormChild<QToolButton>(window, "btnMinimize")->click();
    EXPECT_TRUE(WaitUntil([&] { return window->isMinimized(); }, 5000));

    // Without sessions it closes without asking, and the main window comes back.
    QPointer<TfRdp2> gone(window);
    window->close();
    EXPECT_TRUE(closed(gone));
    EXPECT_EQ(mainFormShown, 2);
    EXPECT_EQ(client.texts(), QStringList());
}

TEST_F(SessionWindow, OneTabPerEntryFoundAgainByItsPosition) {
    TestServer server;
    ASSERT_TRUE(start(server));
    auto dm = dataModule({{12, QStringLiteral("Firma A"), QStringLiteral("127.0.0.1"),
                           server.Port(), QStringLiteral("s3cret")}},
                         {{12, QStringLiteral("T01")}, {12, QStringLiteral("T02")}});
    TfRdp2* window = open(*dm);

    ASSERT_TRUE(window->createConnection(0));
    ASSERT_EQ(krvtest::FormChild<QTabWidget>(window, "PC")->count(), 1);
    QWidget* tab = krvtest::FormChild<QTabWidget>(window, "PC")->widget(0);
    EXPECT_EQ(tab->objectName(), "RDP0");
    EXPECT_EQ(tab->property("Tag").toInt(), 0);
    EXPECT_EQ(krvtest::FormChild<QTabWidget>(window, "PC")->tabText(0), "Firma A (T01)");
    krv::RdpControl* first = control(window, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->parentWidget(), tab);
    EXPECT_EQ(first->geometry(), tab->rect());
    EXPECT_EQ(first->Server(), "127.0.0.1");
    EXPECT_EQ(first->UserName(), "T01");
    EXPECT_EQ(first->Domain(), "");
    EXPECT_EQ(first->ConnectingText(),
              QString::fromUtf8("Bağlantı kurulurken lütfen bekleyiniz..."));
    EXPECT_EQ(first->ReconnectingText(),
              QString::fromUtf8("Bağlantı koptu, yeniden bağlanılıyor..."));
    const krv::RdpSettingValues& values = first->AdvancedSettings6()->Values();
    EXPECT_EQ(values.PluginDlls, client.path(QStringLiteral("krvrdpplugin.so")));
    EXPECT_EQ(values.RDPPort, server.Port());
    EXPECT_EQ(values.ClearTextPassword, "s3cret");
    EXPECT_EQ(values.MaxReconnectAttempts, 10);
    EXPECT_FALSE(values.RedirectPrinters);
    // The desktop is the tab's size in device pixels, taken once.
    ASSERT_EQ(tab->devicePixelRatioF(), 2.0);
    EXPECT_EQ(first->DesktopWidth(), tab->width() * 2);
    EXPECT_EQ(first->DesktopHeight(), tab->height() * 2);
    EXPECT_EQ(window->focusWidget(), first) << "typing goes to the remote desktop";
    ASSERT_TRUE(connected(window, 0)) << server.Output().toStdString();

    // The same position again: the tab comes forward, nothing is connected anew.
    ASSERT_TRUE(window->createConnection(1));
    ASSERT_EQ(krvtest::FormChild<QTabWidget>(window, "PC")->count(), 2);
    EXPECT_EQ(krvtest::FormChild<QTabWidget>(window, "PC")->currentWidget()->objectName(), "RDP1");
    EXPECT_EQ(krvtest::FormChild<QTabWidget>(window, "PC")->tabText(1), "Firma A (T02)");
    krv::RdpControl* second = control(window, 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->UserName(), "T02");
    EXPECT_NE(second->Connected(), 0) << "a session of its own";
    EXPECT_EQ(window->focusWidget(), second);
    ASSERT_TRUE(window->createConnection(0));
    EXPECT_EQ(krvtest::FormChild<QTabWidget>(window, "PC")->count(), 2);
    EXPECT_EQ(krvtest::FormChild<QTabWidget>(window, "PC")->currentIndex(), 0);
    EXPECT_EQ(control(window, 0), first);
    EXPECT_EQ(first->Connected(), 1);
    EXPECT_EQ(window->focusWidget(), first);

    // A later size of the window leaves the desktop as it was.
    const QSize desktop(first->DesktopWidth(), first->DesktopHeight());
    window->showNormal();
    window->resize(300, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(QSize(first->DesktopWidth(), first->DesktopHeight()), desktop);
    EXPECT_EQ(client.texts(), QStringList());
}

// On a screen scaled by 2 the remote desktop has the tab's device pixels: its picture is drawn
// pixel for pixel, and a point of the control is the same point of the remote desktop.
TEST_F(SessionWindow, TheDesktopIsDrawnPixelForPixel) {
    TestServer server;
    ASSERT_TRUE(start(server));
    auto dm = dataModule({{12, QStringLiteral("Firma A"), QStringLiteral("127.0.0.1"),
                           server.Port(), QStringLiteral("s3cret")}},
                         {{12, QStringLiteral("T01")}});
    TfRdp2* window = open(*dm);
    ASSERT_TRUE(window->createConnection(0));
    ASSERT_TRUE(connected(window, 0)) << server.Output().toStdString();
    krv::RdpControl* desktop = control(window, 0);
    // Once the server has drawn its desktop (its band along the top), what the control shows
    // is the picture itself.
    const auto picture = [&] { return desktop->Picture().convertToFormat(QImage::Format_RGB32); };
    ASSERT_TRUE(WaitUntil([&] { return picture().pixel(5, 5) != qRgb(0, 0, 0); }, 5000));
    // The server may still be drawing: compare a grab taken between two equal pictures.
    QImage before;
    QImage shown;
    for (int attempt = 0; attempt < 50; ++attempt) {
        QCoreApplication::processEvents();
        before = picture();
        shown = desktop->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (picture() == before)
            break;
        QTest::qWait(50);
    }
    ASSERT_EQ(shown.size(), before.size());
    EXPECT_TRUE(shown == before) << "the picture is scaled on its way to the screen";

    QTest::mouseClick(desktop, Qt::LeftButton, {}, QPoint(100, 50));
    EXPECT_TRUE(server.WaitForLine(QStringLiteral("mouse 0x9000 200 100"), 5000))
        << server.Output().toStdString();
}

TEST_F(SessionWindow, PositionsWithoutAKnownFirmOpenNothing) {
    auto dm = dataModule({{12, QStringLiteral("Firma A")}}, {{99, QStringLiteral("T01")}});
    TfRdp2* window = open(*dm);
    EXPECT_FALSE(window->createConnection(0)) << "the entry's firm is not in the list";
    EXPECT_FALSE(window->createConnection(1)) << "no entry at that position";
    EXPECT_EQ(krvtest::FormChild<QTabWidget>(window, "PC")->count(), 0);
    EXPECT_EQ(client.texts(), QStringList());
    EXPECT_FALSE(ApplicationTerminated());
}

TEST_F(SessionWindow, OrdinaryEndsAreSilentOthersShowTheirText) {
    struct Case {
        const char* end;
        QString shown; // empty: nothing
    } cases[] = {
        {"logoff", QString()},
        {"error=0x1", QString()},
        {"error=0x5", QString::fromUtf8("Bağlantı kesildi!\r2824, ") + DisconnectReasonText(2824)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        client.boxes.clear();
        mainFormShown = 0;
        TestServer server;
        ASSERT_TRUE(start(server, {"--end", c.end, "--after", "300"}));
        auto dm = dataModule(
            {{12, QStringLiteral("Firma A"), QStringLiteral("127.0.0.1"), server.Port()}},
            {{12, QStringLiteral("T01")}});
        QPointer<TfRdp2> window = open(*dm);
        ASSERT_TRUE(window->createConnection(0));
        // The ended session's tab was the last one: the window closes.
        ASSERT_TRUE(closed(window)) << server.Output().toStdString();
        EXPECT_EQ(client.texts(), c.shown.isEmpty() ? QStringList() : QStringList{c.shown});
        EXPECT_EQ(mainFormShown, 1);
    }
}

// A server that takes the connection and refuses the logon without a word: the clerk is told
// once, with the terminal, and the attempts end there.
TEST_F(SessionWindow, ARefusedLogonIsToldOnceAndEndsTheAttempts) {
    TestServer server;
    ASSERT_TRUE(start(server, {"--refuse-logon", "--sessions", "10"}));
    auto dm =
        dataModule({{12, QStringLiteral("Firma A"), QStringLiteral("127.0.0.1"), server.Port()}},
                   {{12, QStringLiteral("T01")}});
    QPointer<TfRdp2> window = open(*dm);
    ASSERT_TRUE(window->createConnection(0));
    ASSERT_TRUE(closed(window)) << server.Output().toStdString();
    EXPECT_EQ(client.texts(),
              QStringList{FormatLangText(QStringLiteral("Client_Error_LogonRefused"), {"T01"})});
    ASSERT_EQ(client.boxes.size(), 1);
    EXPECT_EQ(client.boxes[0].kind, TMessageBoxKind::Error);
    EXPECT_EQ(mainFormShown, 1);
    QTest::qWait(1500);
    EXPECT_EQ(server.Lines(QStringLiteral("refusing logon")).size(), 2);
}

// The firm's server comes back with a renewed certificate: the clerk is asked, with the firm, the
// server and both fingerprints. Hayır ends the attempt and keeps the old certificate; Evet keeps
// the new one and the tab connects.
TEST_F(SessionWindow, ARenewedCertificateIsAQuestion) {
    const QString host = QStringLiteral("127.0.0.1");
    std::uint16_t port = 0;
    std::unique_ptr<TClientDM> dm;
    {
        TestServer first;
        ASSERT_TRUE(start(first, {"--end", "logoff", "--after", "300"}));
        port = first.Port();
        dm = dataModule({{12, QStringLiteral("Firma A"), host, port}},
                        {{12, QStringLiteral("T01")}});
        QPointer<TfRdp2> window = open(*dm);
        ASSERT_TRUE(window->createConnection(0));
        ASSERT_TRUE(closed(window));
        EXPECT_TRUE(client.boxes.isEmpty()) << "the first use is silent";
    }
    const krv::CertificateStore store(dm->CertificateStoreFile());
    const QString oldPrint = store.Kept(host, port);
    ASSERT_FALSE(oldPrint.isEmpty());
    auto pairs = [](const QString& print) {
        QStringList hex;
        for (qsizetype i = 7; i < print.size(); i += 2)
            hex << print.mid(i, 2).toUpper();
        return hex.join(u':');
    };
    TestServer renewed;
    ASSERT_TRUE(start(renewed, {"--sessions", "5"}, QStringLiteral("b"), port));
    QFile pem(certificates->filePath(QStringLiteral("b.pem")));
    ASSERT_TRUE(pem.open(QIODevice::ReadOnly));
    const QString newPrint = krv::CertificateStore::Fingerprint(pem.readAll());

    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Evet" : "Hayır");
        client.boxes.clear();
        client.confirmAnswer = yes;
        mainFormShown = 0;
        QPointer<TfRdp2> window = open(*dm);
        ASSERT_TRUE(window->createConnection(0));
        ASSERT_TRUE(WaitUntil([&] { return !client.boxes.isEmpty(); }, 15000));
        ASSERT_EQ(client.boxes.size(), 1);
        EXPECT_EQ(client.boxes[0].kind, TMessageBoxKind::Confirm);
        const QString question = client.boxes[0].text;
        EXPECT_TRUE(question.startsWith(
            FormatLangText(QStringLiteral("Client_Confirm_CertificateChanged"),
                           {QStringLiteral("Firma A"), host + u':' + QString::number(port)})))
            << question.toStdString();
        EXPECT_TRUE(question.contains(pairs(newPrint))) << question.toStdString();
        EXPECT_TRUE(question.contains(pairs(oldPrint))) << question.toStdString();
        EXPECT_LT(question.indexOf(pairs(newPrint)), question.indexOf(pairs(oldPrint)));
        if (!yes) {
            ASSERT_TRUE(closed(window));
            EXPECT_EQ(client.boxes.size(), 1) << "nothing more is told";
            EXPECT_EQ(store.Kept(host, port), oldPrint);
            EXPECT_EQ(mainFormShown, 1);
            continue;
        }
        ASSERT_TRUE(connected(window, 0)) << renewed.Output().toStdString();
        EXPECT_EQ(store.Kept(host, port), newPrint);
        EXPECT_EQ(client.boxes.size(), 1);
        EXPECT_TRUE(renewed.WaitForLine(QStringLiteral("active"), 5000));
    }
}

TEST_F(SessionWindow, AFatalErrorIsShownWhileTheEndedTabStillStands) {
    TestServer server;
    ASSERT_TRUE(start(server));
    auto dm =
        dataModule({{12, QStringLiteral("Firma A"), QStringLiteral("127.0.0.1"), server.Port()}},
                   {{12, QStringLiteral("T01")}});
    // Without its plug-in the control refuses to connect.
    dm->pluginDll = client.path(QStringLiteral("missing.so"));
    QPointer<TfRdp2> window = open(*dm);

    // While the box is up the clean-up waits: connecting again to the ended tab's position only
    // brings that tab forward.
    int tabsMeanwhile = -1;
    int stateAfterConnectingAgain = -1;
    SetMessageBoxHandler([&](TMessageBoxKind kind, const QString& text) {
        client.boxes.append({kind, text});
        QCoreApplication::processEvents();
        tabsMeanwhile = krvtest::FormChild<QTabWidget>(window, "PC")->count();
        EXPECT_TRUE(window->createConnection(0));
        stateAfterConnectingAgain = control(window, 0)->Connected();
        return false;
    });
    ASSERT_TRUE(window->createConnection(0));
    ASSERT_TRUE(closed(window));
    EXPECT_EQ(client.texts(),
              QStringList{QString::fromUtf8("Protokol hatası!\r1, ") + FatalErrorText(1)});
    EXPECT_EQ(tabsMeanwhile, 1);
    EXPECT_EQ(stateAfterConnectingAgain, 0);
    EXPECT_EQ(mainFormShown, 1);
}

TEST_F(SessionWindow, TheCleanUpWaitsUntilEveryEndHasBeenTold) {
    TestServer taken1;
    TestServer taken2;
    ASSERT_TRUE(start(taken1, {"--end", "error=0x5", "--after", "500"}));
    ASSERT_TRUE(start(taken2, {"--end", "error=0x5", "--after", "500"}));
    const QString host = QStringLiteral("127.0.0.1");
    auto dm =
        dataModule({{12, "Firma A", host, taken1.Port()}, {13, "Firma B", host, taken2.Port()}},
                   {{12, "T01"}, {13, "T02"}});
    QPointer<TfRdp2> window = open(*dm);
    // The first end's box stays up, as a modal box does, while the second session ends and
    // its clean-up comes due: no tab may go while the first handler still runs.
    int tabsWhileTheFirstBoxWasUp = -1;
    SetMessageBoxHandler([&](TMessageBoxKind kind, const QString& text) {
        client.boxes.append({kind, text});
        if (client.boxes.size() == 1) {
            EXPECT_TRUE(WaitUntil([&] { return client.boxes.size() == 2; }, 10000));
            EXPECT_TRUE(WaitUntil([&] { return !window->tmrClosePage->isActive(); }, 5000));
            QCoreApplication::processEvents();
            tabsWhileTheFirstBoxWasUp = krvtest::FormChild<QTabWidget>(window, "PC")->count();
        }
        return false;
    });
    ASSERT_TRUE(window->createConnection(0));
    ASSERT_TRUE(window->createConnection(1));
    ASSERT_TRUE(closed(window));
    EXPECT_EQ(tabsWhileTheFirstBoxWasUp, 2);
    EXPECT_EQ(client.boxes.size(), 2);
    EXPECT_EQ(mainFormShown, 1);
}

TEST_F(SessionWindow, CleanUpKeepsLiveTabsAndClosingAsksOnce) {
    Servers servers;
    ASSERT_TRUE(servers.start());
    QList<RemoteFirm> firms = servers.firms();
    firms.append({15, "Firma D", QStringLiteral("127.0.0.1"), closedPort()});
    auto dm = dataModule(firms, {{12, "T01"}, {13, "T02"}, {14, "T03"}, {15, "T04"}});
    QPointer<TfRdp2> window = open(*dm);
    for (std::uint16_t position = 0; position < 4; ++position)
        ASSERT_TRUE(window->createConnection(position));
    ASSERT_TRUE(connected(window, 0));
    ASSERT_TRUE(connected(window, 1));
    // The refused one is told and its tab removed; the connected and the connecting stay.
    ASSERT_TRUE(WaitUntil(
        [&] { return krvtest::FormChild<QTabWidget>(window, "PC")->count() == 3; }, 10000));
    EXPECT_EQ(client.texts(), QStringList{QString::fromUtf8("Bağlantı kesildi!\r516, ") +
                                          DisconnectReasonText(516)});
    EXPECT_EQ(control(window, 2)->Connected(), 2);
    window->tmrClosePageTimer();
    EXPECT_EQ(krvtest::FormChild<QTabWidget>(window, "PC")->count(), 3);
    EXPECT_TRUE(window->isVisible());

    // Two connected sessions, one question; No keeps everything.
    client.boxes.clear();
    EXPECT_FALSE(window->close());
    EXPECT_EQ(client.texts(), QStringList{kConfirmCloseAll});
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(krvtest::FormChild<QTabWidget>(window, "PC")->count(), 3);
    EXPECT_EQ(mainFormShown, 0);

    // Yes ends every session and brings the main window back.
    client.confirmAnswer = true;
    client.boxes.clear();
    EXPECT_TRUE(window->close());
    EXPECT_EQ(client.texts(), QStringList{kConfirmCloseAll});
    EXPECT_TRUE(closed(window));
    EXPECT_EQ(mainFormShown, 1);
    EXPECT_TRUE(servers.up1.WaitForLine(QStringLiteral("ended"), 10000));
    EXPECT_TRUE(servers.up2.WaitForLine(QStringLiteral("ended"), 10000));

    // With no session connected, only connecting, it closes without asking.
    client.boxes.clear();
    window = open(*dm);
    ASSERT_TRUE(window->createConnection(2));
    EXPECT_EQ(control(window, 2)->Connected(), 2);
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(closed(window));
    EXPECT_EQ(client.texts(), QStringList());
    EXPECT_EQ(mainFormShown, 2);
}

TEST_F(SessionWindow, TheCloseButtonHoversOverTheTabAndAsksForAConnectedSession) {
    Servers servers;
    ASSERT_TRUE(servers.start());
    auto dm = dataModule(servers.firms(), {{12, "T01"}, {13, "T02"}, {14, "T03"}});
    QPointer<TfRdp2> window = open(*dm);
    for (std::uint16_t position = 0; position < 3; ++position)
        ASSERT_TRUE(window->createConnection(position));
    ASSERT_TRUE(connected(window, 0));
    ASSERT_TRUE(connected(window, 1));
    QPushButton* button = krvtest::FormChild<QPushButton>(window, "btnClosePage");
    const krv::RdpControl* desktop = control(window, 0);

    // It follows the mouse from tab to tab, at the right end of the tab under it.
    moveTo(desktop, desktop->rect().center());
    moveToTab(window, 0);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(closeButtonTag(window), 0);
    EXPECT_EQ(button->pos(), closeButtonPlace(window, 0));
    moveToTab(window, 1);
    EXPECT_EQ(closeButtonTag(window), 1);
    EXPECT_EQ(button->pos(), closeButtonPlace(window, 1));
    // Onto the button itself: it stays.
    moveTo(button, button->rect().center());
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(closeButtonTag(window), 1);
    // Off the strip onto the desktop: it goes.
    moveToTab(window, 1);
    moveTo(desktop, desktop->rect().center());
    EXPECT_FALSE(button->isVisible());
    EXPECT_EQ(closeButtonTag(window), -1);

    // A session still connecting is not closed from here.
    moveToTab(window, 2);
    ASSERT_EQ(closeButtonTag(window), 2);
    button->click();
    EXPECT_EQ(client.texts(), QStringList());
    EXPECT_EQ(krvtest::FormChild<QTabWidget>(window, "PC")->count(), 3);

    // A connected one asks first; No keeps it.
    moveToTab(window, 0);
    moveTo(button, button->rect().center());
    button->click();
    EXPECT_EQ(client.texts(), QStringList{kConfirmClose});
    EXPECT_EQ(krvtest::FormChild<QTabWidget>(window, "PC")->count(), 3);

    // Yes ends it, and the button goes to whatever tab is now under the mouse.
    client.confirmAnswer = true;
    button->click();
    EXPECT_EQ(krvtest::FormChild<QTabWidget>(window, "PC")->count(), 2);
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("RDP0")), nullptr);
    const QTabBar* bar = krvtest::FormChild<QTabWidget>(window, "PC")->tabBar();
    const int under = bar->tabAt(bar->mapFromGlobal(QCursor::pos()));
    EXPECT_EQ(closeButtonTag(window), under);
    EXPECT_EQ(button->isVisible(), under >= 0);
    EXPECT_TRUE(servers.up1.WaitForLine(QStringLiteral("ended"), 10000));

    // The connecting session ends; then closing the last tab closes the window.
    control(window, 2)->Disconnect();
    ASSERT_TRUE(WaitUntil(
        [&] { return krvtest::FormChild<QTabWidget>(window, "PC")->count() == 1; }, 10000));
    EXPECT_EQ(mainFormShown, 0);
    desktop = control(window, 1);
    moveTo(desktop, desktop->rect().center());
    moveToTab(window, 0);
    ASSERT_EQ(closeButtonTag(window), 0);
    client.boxes.clear();
    button->click();
    EXPECT_EQ(client.texts(), QStringList{kConfirmClose});
    EXPECT_TRUE(closed(window));
    EXPECT_EQ(mainFormShown, 1);
}

// Last: the failure asks the application to end, which stays asked for this process.
TEST_F(SessionWindow, ASettingRefusedKeepsTheTabAndEndsTheApplication) {
    auto dm = dataModule({{12, QStringLiteral("Firma A")}}, {{12, QStringLiteral("T01")}});
    dm->firmFromId(12)->Port = 0;
    TfRdp2* window = open(*dm);
    EXPECT_FALSE(window->createConnection(0));
    EXPECT_EQ(client.texts(),
              QStringList{QString::fromUtf8("Hata! Sunucu bağlantı nesnesi oluşturulamadığından "
                                            "işleme devam edilemiyor. İşletim sisteminiz "
                                            "güncellenirken lütfen bekleyiniz.")});
    EXPECT_TRUE(ApplicationTerminated());
    ASSERT_EQ(krvtest::FormChild<QTabWidget>(window, "PC")->count(), 1);
    EXPECT_EQ(krvtest::FormChild<QTabWidget>(window, "PC")->widget(0)->objectName(), "RDP0");
    ASSERT_NE(control(window, 0), nullptr);
    EXPECT_EQ(control(window, 0)->Connected(), 0);
}

} // namespace
