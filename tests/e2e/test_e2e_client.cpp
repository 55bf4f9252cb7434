// The client as a user meets it, on a private X server: the installed program (started as its
// own process against a configuration server on loopback) is found by its window title and
// driven with the real pointer and keyboard; its sessions reach krvtestserver, whose picture
// must show in the tab exactly as the server drew it, and whose ticket must reach the private
// CUPS queue byte for byte. Then the ways a session ends: the user closes its tab, the server
// ends it quietly or with a reason the user is told, and a desktop logout ends the program.
#include "generated/buildconfig.h"
#include "platform/rdp/rdpcodes.h"
#include "shared/uformtools.h"
#include "shared/ulib.h"
#include "tests/client/clientfixture.h"
#include "tests/e2e/desktopuser.h"
#include "tests/e2e/installedclient.h"
#include "tests/e2e/xrdpserver.h"
#include "tests/fixtures/cups/cupsfixture.h"
#include "tests/rdp/rdptestsupport.h"
#include "tests/support/testfiles.h"
#include "texts/uorvekinilang.h"
#include "tools/krvsend/krvmessage.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>
#include <list>

using krvtest::Accessible;
using krvtest::ClientFixture;
using krvtest::DesktopUser;
using krvtest::RemoteFirm;
using krvtest::TestServer;
using krvtest::WaitUntil;

namespace {

const QString kProgram = krvtest::InstalledClient::Name();
const QString kTitle = QString::fromLatin1(ApplicationTitle);
constexpr int kWindowTimeoutMs = 20000;

krvtest::PrivateDesktop* desktop = nullptr;
krvtest::AccessibilityBus* accessibility = nullptr;
CupsFixture* cups = nullptr;
ClientFixture* workstation = nullptr; // the install folder and the configuration server

QString installed(const QString& name) {
    return workstation->path(name);
}

// A ticket as the ticketing application writes it, and what the dot-matrix printer gets.
const QByteArray kTicket("#\x1b@\r\nKRV TUR  Bilet No: 7\r\n   \r\nKoltuk 21\r\n");
const QByteArray kPrintedTicket("\x1b@KRV TUR  Bilet No: 7\r\n\r\nKoltuk 21\r\n\x0c");

// The processes below `pid`, by their numbers.
QList<qint64> descendants(qint64 pid) {
    QList<qint64> found;
    for (const QFileInfo& entry : QDir(QStringLiteral("/proc")).entryInfoList(QDir::Dirs)) {
        bool number = false;
        const qint64 child = entry.fileName().toLongLong(&number);
        QFile stat(entry.filePath() + QStringLiteral("/stat"));
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces, so read after its ')'.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == pid)
            found << child << descendants(child);
    }
    return found;
}

bool running(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) != "Z";
}

class ClientEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        cups = new CupsFixture();
        ASSERT_TRUE(cups->Start(
            {QStringLiteral("Bilet"), QStringLiteral("Fatura"), QStringLiteral("Rapor")}))
            << cups->Error().toStdString();
        workstation = new ClientFixture();
        ASSERT_TRUE(workstation->ready());
        ASSERT_TRUE(krvtest::InstalledClient::Install(workstation->folder.path(),
                                                      QStringLiteral(KRV_LOOPBACK_CLIENT),
                                                      QStringLiteral(KRV_PLUGIN)));
        ASSERT_TRUE(krvtest::MakeCertificate(workstation->folder.path(), QStringLiteral("server")));
    }
    static void TearDownTestSuite() {
        delete workstation;
        workstation = nullptr;
        delete cups;
        cups = nullptr;
    }

    void TearDown() override {
        if (HasFailure())
            std::fprintf(stderr, "krvclient said:\n%s\n", client.Output().constData());
    }

    // A firm's server showing a picture labelled `label`, with these further options.
    TestServer& startServer(const QString& label, const QStringList& more) {
        // Nothing of an earlier server with that label may be taken for this one's.
        QFile::remove(picturePath(label));
        QFile::remove(endPath(label));
        TestServer& server = servers.emplace_back();
        const QStringList arguments{"--cert",         installed("server.pem"),
                                    "--key",          installed("server.key"),
                                    "--label",        label,
                                    "--picture-file", picturePath(label)};
        EXPECT_TRUE(server.Start(arguments + more));
        return server;
    }
    static QString picturePath(const QString& label) {
        return installed(QStringLiteral("picture-%1.png").arg(label));
    }
    // What the server drew for its client, once it has.
    static QImage serverPicture(const QString& label) {
        QImage picture;
        WaitUntil([&] { return picture.load(picturePath(label)); }, kWindowTimeoutMs);
        return picture;
    }

    QString message(const QString& name, const QByteArray& content) {
        const QString path = installed(name);
        EXPECT_TRUE(krvtest::WriteFile(path, krvmessage::Envelope(content, name)));
        return path;
    }

    // The workstation with these firm entries (firm id, terminal code) of the published firms,
    // every printer set, and the program started and through its first idle moment.
    void startProgram(const QList<RemoteFirm>& firms, const QList<QPair<int, QString>>& entries) {
        workstation->publish(firms);
        QByteArray settings = QByteArray(krvtest::kAllPrinters) + "[firms]\n";
        for (int i = 0; i < entries.size(); ++i)
            settings += "F" + QByteArray::number(i) + "=" + QByteArray::number(entries[i].first) +
                        "|" + entries[i].second.toUtf8() + "\n";
        ASSERT_TRUE(workstation->writeSettings(settings));

        ASSERT_TRUE(client.Start(workstation->folder.path(), workstation->server.baseUrl(),
                                 krvtest::TestCertificates::Get().caFile, *desktop,
                                 kWindowTimeoutMs));
    }

    // The main window: the one with the connect button.
    std::optional<Accessible> mainWindow() {
        return user.WaitForWindow(
            kProgram, kTitle,
            [&](const Accessible& o) {
                return accessibility->Role(o) == QLatin1String("push button") &&
                       accessibility->Name(o) == connectCaption();
            },
            kWindowTimeoutMs);
    }
    // The session window: the one with the tab strip.
    std::optional<Accessible> sessionWindow() {
        return user.WaitForWindow(
            kProgram, kTitle,
            [&](const Accessible& o) {
                return accessibility->Role(o) == QLatin1String("page tab");
            },
            kWindowTimeoutMs);
    }
    QStringList tabs(const Accessible& window) {
        return user.Names(window, QStringLiteral("page tab"));
    }
    // A message box of the program: its window and its text.
    std::optional<QPair<Accessible, QString>> messageBox(int timeoutMs = kWindowTimeoutMs) {
        std::optional<QPair<Accessible, QString>> box;
        WaitUntil(
            [&] {
                for (const Accessible& window : accessibility->Windows(kProgram, kTitle)) {
                    if (!accessibility->Role(window).contains(QLatin1String("alert")))
                        continue;
                    const QStringList labels = user.Names(window, QStringLiteral("label"));
                    for (const QString& text : labels)
                        if (!text.isEmpty()) {
                            box.emplace(window, text);
                            return true;
                        }
                }
                return false;
            },
            timeoutMs);
        return box;
    }
    static QString connectCaption() {
        return GetLangText(QStringLiteral("Client_fMain_aConnect_Caption"));
    }

    // The program with one firm entry, Anadolu Turizm at `server`, connected to it.
    void connectTo(TestServer& server) {
        ASSERT_NO_FATAL_FAILURE(startProgram(
            {{12, QStringLiteral("Anadolu Turizm"), QStringLiteral("127.0.0.1"), server.Port()}},
            {{12, QStringLiteral("T01")}}));
        ASSERT_NO_FATAL_FAILURE(pressConnect());
        ASSERT_TRUE(expectPicture(QStringLiteral("Anadolu")).has_value());
    }

    // Presses the main window's connect button with the pointer.
    void pressConnect() {
        const std::optional<Accessible> window = mainWindow();
        ASSERT_TRUE(window.has_value()) << "no main window titled " << kTitle.toStdString();
        const std::optional<Accessible> button =
            user.Control(*window, QStringLiteral("push button"), connectCaption());
        ASSERT_TRUE(button.has_value());
        ASSERT_TRUE(user.Click(*button));
    }

    // Waits until the server's picture shows, unchanged, and returns where.
    std::optional<QPoint> expectPicture(const QString& label) {
        const QImage picture = serverPicture(label);
        EXPECT_FALSE(picture.isNull()) << "the server drew no picture";
        const std::optional<QPoint> where = DesktopUser::WaitForPicture(picture, kWindowTimeoutMs);
        if (!where)
            keep(QStringLiteral("missing-%1").arg(label));
        EXPECT_TRUE(where.has_value()) << label.toStdString() << " does not show as it was drawn";
        return where;
    }

    // The screen as it shows now, kept in the artefacts to be looked at.
    static void keep(const QString& name) {
        QDir().mkpath(QStringLiteral(KRV_ARTIFACTS_DIR));
        DesktopUser::Screen().save(QStringLiteral(KRV_ARTIFACTS_DIR "/%1.png").arg(name));
    }

    // The server labelled `label` ends its session (as its --end says) once this file exists.
    static QString endPath(const QString& label) {
        return installed(QStringLiteral("end-%1").arg(label));
    }
    static QStringList endOn(const QString& label) {
        return {QStringLiteral("--end-on"), endPath(label), QStringLiteral("--after"),
                QStringLiteral("0")};
    }
    static void endSession(const QString& label) {
        ASSERT_TRUE(krvtest::WriteFile(endPath(label), "now"));
    }

    DesktopUser user{*desktop};
    std::list<TestServer> servers;
    krvtest::InstalledClient client;
    QProcess& program = client.Process();
};

TEST_F(ClientEndToEnd, ConnectShowsTheServersPicturePrintsItsTicketAndTheUserClosesTheTab) {
    TestServer& server = startServer(
        QStringLiteral("Anadolu"),
        {message(QStringLiteral("bilet.msg"), krvmessage::Content(1, 1, 1, 1, kTicket))});
    ASSERT_NO_FATAL_FAILURE(startProgram(
        {{12, QStringLiteral("Anadolu Turizm"), QStringLiteral("127.0.0.1"), server.Port()}},
        {{12, QStringLiteral("T01")}}));
    const int ticketsBefore = cups->JobCount(QStringLiteral("Bilet"));
    ASSERT_NO_FATAL_FAILURE(pressConnect());

    const std::optional<Accessible> session = sessionWindow();
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(tabs(*session), QStringList{QStringLiteral("Anadolu Turizm (T01)")});
    ASSERT_TRUE(expectPicture(QStringLiteral("Anadolu")).has_value());
    keep(QStringLiteral("session-one"));

    const std::optional<QByteArray> printed = cups->WaitForJob(QStringLiteral("Bilet"));
    ASSERT_TRUE(printed.has_value());
    EXPECT_EQ(cups->JobCount(QStringLiteral("Bilet")), ticketsBefore + 1);
    EXPECT_EQ(printed->toHex().toStdString(), kPrintedTicket.toHex().toStdString());

    // The close button comes with the pointer over the tab; the connected session is ended
    // only after the user confirms.
    const std::optional<Accessible> tab =
        user.Control(*session, QStringLiteral("page tab"), QStringLiteral("Anadolu Turizm (T01)"));
    ASSERT_TRUE(tab.has_value());
    ASSERT_TRUE(user.MoveTo(accessibility->Extents(*tab).center()));
    std::optional<Accessible> closeButton;
    ASSERT_TRUE(WaitUntil(
        [&] {
            closeButton =
                user.Control(*session, QStringLiteral("push button"),
                             GetLangText(QStringLiteral("Client_fRdp2_btnClosePage_Hint")));
            return closeButton && accessibility->Showing(*closeButton);
        },
        kWindowTimeoutMs));
    ASSERT_TRUE(user.Click(*closeButton));
    const auto confirm = messageBox();
    ASSERT_TRUE(confirm.has_value());
    EXPECT_EQ(confirm->second, GetLangText(QStringLiteral("Client_Confirm_Close")));
    const QStringList answers = user.Names(confirm->first, QStringLiteral("push button"));
    ASSERT_EQ(answers.size(), 2) << answers.join(u',').toStdString();
    ASSERT_TRUE(user.Click(*user.Control(confirm->first, QStringLiteral("push button"),
                                         answers.contains(QStringLiteral("Evet"))
                                             ? QStringLiteral("Evet")
                                             : QStringLiteral("Yes"))));

    EXPECT_TRUE(server.WaitForLine(QStringLiteral("ended"), kWindowTimeoutMs));
    ASSERT_TRUE(mainWindow().has_value()) << "the main window did not come back";
    EXPECT_TRUE(WaitUntil([&] { return accessibility->Windows(kProgram, kTitle).size() == 1; },
                          kWindowTimeoutMs))
        << "the session window is still showing";
    EXPECT_FALSE(DesktopUser::FindPicture(DesktopUser::Screen(), serverPicture("Anadolu")))
        << "the session's picture is still on the screen";
    keep(QStringLiteral("session-closed"));
}

// Two firms in two tabs; each server ends its session: one quietly (reason 3), one with a
// reason above 3 that the user is told about. Every tab gone, the main window comes back.
TEST_F(ClientEndToEnd, TwoSessionsEndQuietlyAndWithAReasonTheUserIsTold) {
    TestServer& quiet = startServer(QStringLiteral("Anadolu"),
                                    QStringList{"--end", "error=0x1"} + endOn("Anadolu"));
    TestServer& told =
        startServer(QStringLiteral("Ege"), QStringList{"--end", "error=0x5"} + endOn("Ege"));
    ASSERT_NO_FATAL_FAILURE(startProgram(
        {{12, QStringLiteral("Anadolu Turizm"), QStringLiteral("127.0.0.1"), quiet.Port()},
         {13, QStringLiteral("Ege Seyahat"), QStringLiteral("127.0.0.1"), told.Port()}},
        {{12, QStringLiteral("T01")}, {13, QStringLiteral("T02")}}));
    ASSERT_NO_FATAL_FAILURE(pressConnect());
    std::optional<Accessible> session = sessionWindow();
    ASSERT_TRUE(session.has_value());
    ASSERT_TRUE(expectPicture(QStringLiteral("Anadolu")).has_value());

    // From the session window back to the main window, the other firm, connect.
    const std::optional<Accessible> settings =
        user.Control(*session, QStringLiteral("push button"),
                     GetLangText(QStringLiteral("Client_fMain_aSettings_Hint")));
    ASSERT_TRUE(settings.has_value());
    const QRect button = accessibility->Extents(*settings);
    EXPECT_TRUE(accessibility->Extents(*session).contains(button.center()))
        << "the settings button lies outside the session window, at " << button.x() << ","
        << button.y() << " " << button.width() << "x" << button.height();
    ASSERT_TRUE(user.Click(*settings));
    std::optional<Accessible> main = mainWindow();
    ASSERT_TRUE(main.has_value());
    const std::optional<Accessible> firms = accessibility->Find(*main, [&](const Accessible& o) {
        return accessibility->Role(o) == QLatin1String("combo box");
    });
    ASSERT_TRUE(firms.has_value());
    ASSERT_TRUE(user.Click(*firms));
    std::optional<Accessible> other;
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (const Accessible& app : accessibility->Applications())
                if (accessibility->Name(app) == kProgram)
                    other = user.Control(app, QStringLiteral("list item"),
                                         QStringLiteral("Ege Seyahat"));
            return other && accessibility->Showing(*other);
        },
        kWindowTimeoutMs));
    ASSERT_TRUE(user.Click(*other));
    ASSERT_NO_FATAL_FAILURE(pressConnect());
    ASSERT_TRUE(WaitUntil([&] { return tabs(*session).size() == 2; }, kWindowTimeoutMs));
    EXPECT_EQ(tabs(*session), (QStringList{QStringLiteral("Anadolu Turizm (T01)"),
                                           QStringLiteral("Ege Seyahat (T02)")}));
    ASSERT_TRUE(expectPicture(QStringLiteral("Ege")).has_value());
    keep(QStringLiteral("session-two"));

    // Reason 3: the tab goes without a word. A box would hold the tab until it is answered.
    endSession(QStringLiteral("Anadolu"));
    EXPECT_TRUE(quiet.WaitForLine(QStringLiteral("ended"), kWindowTimeoutMs));
    ASSERT_TRUE(WaitUntil([&] { return tabs(*session).size() == 1; }, kWindowTimeoutMs))
        << tabs(*session).join(u',').toStdString();
    EXPECT_EQ(tabs(*session), QStringList{QStringLiteral("Ege Seyahat (T02)")});
    for (const Accessible& window : accessibility->Windows(kProgram, kTitle))
        EXPECT_FALSE(accessibility->Role(window).contains(QLatin1String("alert")));
    EXPECT_TRUE(expectPicture(QStringLiteral("Ege")).has_value());

    // Above 3: the user reads why and answers with Return; then the last tab goes.
    endSession(QStringLiteral("Ege"));
    const auto box = messageBox();
    ASSERT_TRUE(box.has_value());
    keep(QStringLiteral("session-ended-box"));
    EXPECT_EQ(box->second, GetLangText(QStringLiteral("Client_Warning_RDPDisconnect")) + u'\r' +
                               QStringLiteral("%1, %2")
                                   .arg(krv::kReasonSessionTaken)
                                   .arg(DisconnectReasonText(
                                       static_cast<std::uint32_t>(krv::kReasonSessionTaken))));
    ASSERT_TRUE(user.Key(QStringLiteral("Return")));
    ASSERT_TRUE(WaitUntil([&] { return accessibility->Windows(kProgram, kTitle).size() == 1; },
                          kWindowTimeoutMs))
        << "the box or the session window is still showing";
    EXPECT_TRUE(mainWindow().has_value()) << "the main window did not come back";
}

// A desktop logout sends SIGTERM while a session is open: the program ends the session and
// itself with exit code 0, and leaves nothing running.
// A screen reader over the accessibility bus reads the controls by their catalogue texts in
// their roles: the firm selector and the printer lists by their names (not by their choice),
// the logo and the bus as buttons that its press action presses, the about dialog's links as
// links.
TEST_F(ClientEndToEnd, AScreenReaderReadsTheControlsByTheirNames) {
    ASSERT_NO_FATAL_FAILURE(
        startProgram({{12, QStringLiteral("Anadolu Turizm"), QStringLiteral("127.0.0.1"), 9}},
                     {{12, QStringLiteral("T01")}}));
    const std::optional<Accessible> main = mainWindow();
    ASSERT_TRUE(main.has_value());
    const auto text = [](const char* key) { return PlainCaption(GetLangText(QLatin1String(key))); };
    EXPECT_EQ(user.Names(*main, QStringLiteral("combo box")),
              QStringList{text("Client_fFirm_lblFirmName_Caption")});
    // Its firms are the lines of the list it drops down.
    EXPECT_EQ(user.Names(*main, QStringLiteral("list item")),
              QStringList{QStringLiteral("Anadolu Turizm")});
    const struct {
        const char* caption; // of the picture
        const char* title;   // of the dialog its press opens
        QString dialogRole;
        QStringList names; // what the dialog shows in that role
    } pictures[] = {
        {"Client_fMain_aAbout_Caption",
         "Client_fAbout_Caption",
         QStringLiteral("link"),
         {QString::fromUtf8(krv::build::AboutWeb), QString::fromUtf8(krv::build::AboutEmail)}},
        {"Client_fMain_aSettings_Caption",
         "Client_fSettings_Caption",
         QStringLiteral("combo box"),
         {text("Client_fSettings_lblLanguage_Caption"),
          text("Client_fSettings_lblPrinterTicket_Caption"),
          text("Client_fSettings_lblPrinterInvoice_Caption"),
          text("Client_fSettings_lblPrinterBill_Caption"),
          text("Client_fSettings_lblPrinterWaybill_Caption"),
          text("Client_fSettings_lblPrinterCashbook_Caption"),
          text("Client_fSettings_lblPrinterBaggage_Caption"),
          text("Client_fSettings_lblPrinterReport_Caption"),
          text("Client_fSettings_chOKC_Caption")}},
    };
    for (const auto& picture : pictures) {
        SCOPED_TRACE(picture.caption);
        const std::optional<Accessible> button =
            user.Control(*main, QStringLiteral("push button"), text(picture.caption));
        ASSERT_TRUE(button.has_value());
        ASSERT_TRUE(accessibility->DoAction(*button, QStringLiteral("Press")));
        const std::optional<Accessible> dialog = user.WaitForWindow(
            kProgram, text(picture.title),
            [&](const Accessible& o) { return accessibility->Role(o) == picture.dialogRole; },
            kWindowTimeoutMs);
        ASSERT_TRUE(dialog.has_value());
        QStringList names = user.Names(*dialog, picture.dialogRole);
        names.sort();
        QStringList expected = picture.names;
        expected.sort();
        EXPECT_EQ(names, expected);
        ASSERT_TRUE(user.Key(QStringLiteral("Escape")));
        ASSERT_TRUE(WaitUntil(
            [&] { return accessibility->Windows(kProgram, text(picture.title)).isEmpty(); },
            kWindowTimeoutMs));
    }
}

TEST_F(ClientEndToEnd, LogoutWithASessionOpenEndsCleanly) {
    TestServer& server = startServer(QStringLiteral("Anadolu"), {});
    ASSERT_NO_FATAL_FAILURE(connectTo(server));
    const QList<qint64> helpers = descendants(program.processId());

    program.terminate();
    if (!WaitUntil([&] { return program.state() == QProcess::NotRunning; }, kWindowTimeoutMs)) {
        const auto box = messageBox();
        FAIL() << "the program did not end"
               << (box ? ", it asks: " + box->second.toStdString() : std::string());
    }
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(server.WaitForLine(QStringLiteral("ended"), kWindowTimeoutMs));
    for (qint64 pid : helpers)
        EXPECT_FALSE(running(pid)) << "process " << pid << " of the program is still running";
}

// The firm's server is xrdp, set up as the README tells its administrator. The client connects
// through its session window; the program in the session writes a ticket and a 1 MB document in
// one call each through xrdp's channel library, which hands the document on in 32,768-byte
// pieces: both print byte for byte. The connection is cut: the client comes back to the same
// session by itself, and the next ticket prints.
TEST_F(ClientEndToEnd, AnXrdpServersDocumentsPrintWholeAlsoAfterAReconnect) {
    if (const QString why = krvtest::XrdpServer::Unavailable(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    krvtest::XrdpServer xrdp;
    ASSERT_TRUE(xrdp.Start(installed("server.pem"), installed("server.key")))
        << xrdp.Error().toStdString();
    ASSERT_NO_FATAL_FAILURE(
        startProgram({{31, QStringLiteral("Trakya Turizm"), QStringLiteral("127.0.0.1"),
                       xrdp.Port(), krvtest::XrdpServer::Password()}},
                     {{31, krvtest::XrdpServer::User()}}));
    ASSERT_NO_FATAL_FAILURE(pressConnect());
    const std::optional<Accessible> session = sessionWindow();
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(tabs(*session), QStringList{"Trakya Turizm (" + krvtest::XrdpServer::User() + ")"});
    ASSERT_TRUE(WaitUntil([&] { return xrdp.Logins() >= 1; }, kWindowTimeoutMs))
        << xrdp.Logs().toStdString();

    QByteArray document;
    for (unsigned line = 0, seed = 5; document.size() < 1024 * 1024; ++line) {
        seed = seed * 1103515245u + 12345u;
        document += "RAPOR satir " + QByteArray::number(line) + " KOLTUK " +
                    QByteArray::number(seed, 36) + "\r\n";
    }
    const QByteArray ticket = krvmessage::Envelope(krvmessage::Content(1, 1, 1, 1, kTicket));
    const QByteArray large =
        krvmessage::Envelope(krvmessage::Content(1, 1, 1, 1, document), QStringLiteral("Rapor"));
    ASSERT_GT(large.size(), 7 * 32768);
    const int before = cups->JobCount(QStringLiteral("Bilet"));
    // The jobs the ticket queue got since the test began, once there are `count` of them.
    const auto jobs = [&](int count) {
        WaitUntil([&] { return cups->JobCount(QStringLiteral("Bilet")) >= before + count; },
                  kWindowTimeoutMs);
        QList<QByteArray> printed;
        for (const QString& path : cups->JobFiles(QStringLiteral("Bilet")).mid(before))
            printed << krvtest::ReadFile(path);
        return printed;
    };
    ASSERT_TRUE(xrdp.Write(ticket)) << xrdp.Error().toStdString();
    ASSERT_TRUE(xrdp.Write(large)) << xrdp.Error().toStdString();
    EXPECT_TRUE(jobs(2) == (QList<QByteArray>{kPrintedTicket, document + '\f'}))
        << xrdp.Logs().toStdString();
    keep(QStringLiteral("xrdp-session"));

    ASSERT_TRUE(xrdp.Cut());
    ASSERT_TRUE(WaitUntil([&] { return xrdp.Logins() >= 2; }, kWindowTimeoutMs))
        << xrdp.Logs().toStdString();
    ASSERT_TRUE(xrdp.Write(ticket)) << xrdp.Error().toStdString();
    EXPECT_TRUE(jobs(3) == (QList<QByteArray>{kPrintedTicket, document + '\f', kPrintedTicket}))
        << xrdp.Logs().toStdString();
    EXPECT_FALSE(messageBox(1000).has_value());

    program.terminate();
    EXPECT_TRUE(
        WaitUntil([&] { return program.state() == QProcess::NotRunning; }, kWindowTimeoutMs));
}

// The tray's "Çıkış" with a session open asks first, as the session window's close does: Hayır
// keeps the program and its session, Evet ends both, with exit code 0.
TEST_F(ClientEndToEnd, TheTraysExitAsksWhileASessionIsOpen) {
    TestServer& server = startServer(QStringLiteral("Anadolu"), {});
    ASSERT_NO_FATAL_FAILURE(connectTo(server));
    for (const bool yes : {false, true}) {
        QList<QRect> icons;
        ASSERT_TRUE(WaitUntil(
            [&] {
                icons = desktop->Clerk().TrayIcons();
                return icons.size() == 1;
            },
            kWindowTimeoutMs));
        // The menu opens at the icon; "Çıkış" is its last item, Up from the menu's top.
        desktop->Clerk().Click(icons.first().center(), 3);
        // The popup menu is not on the accessibility bus: it is given the moment it needs.
        WaitUntil([] { return false; }, 500);
        ASSERT_TRUE(user.Key(QStringLiteral("Up")));
        ASSERT_TRUE(user.Key(QStringLiteral("Return")));
        const auto confirm = messageBox();
        ASSERT_TRUE(confirm.has_value());
        EXPECT_EQ(confirm->second, GetLangText(QStringLiteral("Client_Confirm_CloseAll")));
        ASSERT_TRUE(
            user.Click(*user.Control(confirm->first, QStringLiteral("push button"),
                                     yes ? QStringLiteral("Evet") : QStringLiteral("Hayır"))));
        if (!yes) {
            EXPECT_FALSE(WaitUntil([&] { return program.state() == QProcess::NotRunning; }, 500));
            EXPECT_FALSE(server.HasLine(QStringLiteral("ended")));
        }
    }
    ASSERT_TRUE(
        WaitUntil([&] { return program.state() == QProcess::NotRunning; }, kWindowTimeoutMs));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(server.WaitForLine(QStringLiteral("ended"), kWindowTimeoutMs));
}

} // namespace

int main(int argc, char** argv) {
    // The program under test and this test share one private desktop.
    krvtest::PrivateDesktop privateDesktop;
    if (!privateDesktop.Start(QSize(1280, 800)))
        return 1;
    desktop = &privateDesktop;
    accessibility = &privateDesktop.Bus();
    QApplication app(argc, argv);
    Catalogue() = DefaultCatalogue();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
