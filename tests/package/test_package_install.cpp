// The package installed as an office machine gets it, the programs run as an ordinary user
// whose written files go to the user's own folder:
// - unpacked into a scratch root (dpkg -x), the client starts against the configuration
//   server the build names and shows its main window;
// - in a disposable copy of this system (an overlay of / in a mount namespace), dpkg -i
//   installs it, the desktop entry's command starts the client, dpkg -r removes it again;
// - installed there with apt-get, the stock client of the build's FreeRDP (`xfreerdp` or
//   `xfreerdp3` with `/vc:KRVRdp`) prints a ticket the RDP test
//   server sends through our plug-in, byte for byte, into a private CUPS queue.
// Each needs root (mount namespaces, the scheduler, another user) and the build's
// configuration server on this machine, else it is skipped with the reason.
#include "client/uremoteconfig.h"
#include "generated/buildconfig.h"
#include "tests/client/clientfixture.h"
#include "tests/fixtures/cups/cupsfixture.h"
#include "tests/package/packagetools.h"
#include "tests/rdp/rdptestsupport.h"
#include "tests/support/remminapassword.h"
#include "tools/krvsend/krvmessage.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

// Last: Xlib's macros would clash with the headers above.
#include "tests/support/x11windows.h"

namespace {

using krvtest::RunProgram;

const QString kInstall = QStringLiteral(KRV_INSTALL_DIR);
const QString kInRoot = QStringLiteral(KRV_INROOT);
// The user the programs run as: not root, so the installation folder is not theirs to write.
const QString kUserSpec = QStringLiteral("65534:65534");

// A dot-matrix ticket as the server sends it and as the printer gets it.
const QByteArray kTicket("#\x1b@\r\nKRV TUR  Bilet No: 42\r\n   \r\nKoltuk 17\r\n");
const QByteArray kPrintedTicket("\x1b@KRV TUR  Bilet No: 42\r\n\r\nKoltuk 17\r\n\x0c");

void chownTree(const QString& path) {
    RunProgram(QStringLiteral("chown"), {"-R", kUserSpec, path});
}

class InstalledPackage : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root: mount namespaces, a private CUPS and another user";
        ASSERT_TRUE(QFileInfo::exists(krvtest::PackageFile()))
            << "the package_build test makes " << krvtest::PackageFile().toStdString();
        // The installed client reaches the server its build names; the test can stand in
        // for it only on this machine.
        const QUrl server(QString::fromUtf8(krv::build::ConfigBaseUrl));
        if (server.scheme() != u"https" || server.port() <= 0 ||
            (server.host() != u"localhost" && server.host() != u"127.0.0.1"))
            GTEST_SKIP() << "the build's configuration server " << krv::build::ConfigBaseUrl
                         << " is not on this machine";
        ASSERT_TRUE(work.isValid());
        // Everything on the way to the user's files must be open to the user.
        QFile::setPermissions(work.path(), QFile::Permissions(0x7755));
        ASSERT_TRUE(QDir().mkpath(home("run")));
        QFile::setPermissions(home("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(QDir().mkpath(home(".local/share/krvclient")));
        package = work.filePath(QFileInfo(krvtest::PackageFile()).fileName());
        ASSERT_TRUE(QFile::copy(krvtest::PackageFile(), package));

        config = std::make_unique<krvtest::ClientFixture>(server.port());
        ASSERT_TRUE(config->ready())
            << "the configuration server cannot take port " << server.port();
        config->publish({{7, QStringLiteral("Firma A")}});
        // Large enough that the client does not ask to raise the resolution.
        ASSERT_TRUE(x.Start(QStringLiteral("1280x1024x24")));
    }

    QString home(const QString& name = {}) const {
        return work.filePath(QStringLiteral("home/") + name);
    }
    QString own(const QString& name) const { return home(".local/share/krvclient/" + name); }

    // The environment of a program the user starts from the desktop.
    QProcessEnvironment userEnvironment() const {
        QProcessEnvironment env;
        env.insert("HOME", home());
        env.insert("USER", "nobody");
        env.insert("PATH", "/usr/local/bin:/usr/bin:/bin");
        env.insert("DISPLAY", x.Display());
        env.insert("XDG_RUNTIME_DIR", home("run"));
        env.insert("LANG", "C.UTF-8");
        env.insert("QT_QPA_PLATFORM", "xcb");
        return env;
    }

    // Starts `command` as the user, with the test CA among the system's, in the disposable
    // system when `system` names one.
    void startAsUser(QProcess& process, const QStringList& command, const QString& system = {}) {
        chownTree(home());
        QStringList arguments;
        if (!system.isEmpty())
            arguments << "--system" << system;
        arguments << "--ca" << krvtest::TestCertificates::Get().caFile << "--user" << kUserSpec
                  << "--";
        process.setProcessEnvironment(userEnvironment());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(kInRoot, arguments + command);
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    // Waits for the client's main window (not one of its message boxes); its picture goes to
    // the artefacts.
    void expectMainWindow(QProcess& client, const QString& artifact) {
        krvtest::X11Display display(x.Display());
        ASSERT_TRUE(display.ok());
        std::optional<krvtest::X11Window> window;
        QDeadlineTimer deadline(90000);
        while (!(window = display.FindMainWindow(QString::fromLatin1(ApplicationTitle))) &&
               client.state() == QProcess::Running && !deadline.hasExpired())
            QThread::msleep(100);
        if (!window) {
            QString shown;
            for (const krvtest::X11Window& w : display.TopLevelWindows())
                shown += QStringLiteral("\n  \"%1\"%2").arg(w.title, w.normal ? "" : " (dialog)");
            display.Grab(display.Root()).save(QStringLiteral(KRV_ARTIFACTS_DIR "/") + artifact);
            FAIL() << "no main window; shown:" << shown.toStdString() << "\nthe client said:\n"
                   << QString::fromUtf8(client.readAll()).toStdString();
        }
        QThread::msleep(500); // its first paint
        QDir().mkpath(QStringLiteral(KRV_ARTIFACTS_DIR));
        display.Grab(window->id).save(QStringLiteral(KRV_ARTIFACTS_DIR "/") + artifact);
    }

    // Ends the client as a desktop logout does; it ends cleanly.
    static void endClient(QProcess& client) {
        client.terminate();
        ASSERT_TRUE(client.waitForFinished(30000));
        EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(client.exitCode(), 0) << QString::fromUtf8(client.readAll()).toStdString();
    }

    // Runs a command as root in the disposable system.
    krvtest::Run inSystem(const QString& system, const QStringList& command) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DEBIAN_FRONTEND", "noninteractive");
        return RunProgram(kInRoot, QStringList{"--system", system, "--"} + command, env);
    }

    QString printTicketWith(QProcessEnvironment env,
                            const std::function<QStringList(std::uint16_t)>& command,
                            const QString& artifact);

    QTemporaryDir work;
    QString package;
    std::unique_ptr<krvtest::ClientFixture> config;
    krvtest::XServer x;
};

TEST_F(InstalledPackage, UnpackedIntoAScratchRootTheClientStartsAndWritesOnlyToTheUsersFolder) {
    const QString root = work.filePath("root");
    ASSERT_EQ(RunProgram("dpkg-deb", {"-x", package, root}).exitCode, 0);
    // The user's own settings: a firm and every printer, so nothing needs asking.
    ASSERT_TRUE(krvtest::WriteFile(own("krvclient.ini"),
                                   QByteArray(krvtest::kAllPrinters) + "[firms]\nF0=7|T001\n"));
    const QStringList shipped = QDir(root + kInstall).entryList(QDir::Files);

    QProcess client;
    startAsUser(client, {root + kInstall + "/krvclient"});
    expectMainWindow(client, QStringLiteral("package-scratch-root-main-window.png"));
    EXPECT_GE(config->server.hits(QString::fromLatin1(ConfigPath)), 1);
    // The cached configuration (it holds passwords) and the language file are the user's.
    EXPECT_TRUE(QFileInfo::exists(own("krvclient.txt")));
    EXPECT_EQ(krvtest::FileMode(own("krvclient.txt")), 0600u);
    EXPECT_TRUE(QFileInfo::exists(own("krvclient.lang.ini")));
    endClient(client);
    EXPECT_EQ(QDir(root + kInstall).entryList(QDir::Files), shipped);
}

TEST_F(InstalledPackage, DpkgInstallsItTheDesktopEntryStartsItAndDpkgRemovesIt) {
    const QString system = work.filePath("system");
    const krvtest::Run install = inSystem(system, {"dpkg", "-i", package});
    ASSERT_EQ(install.exitCode, 0) << install.output.toStdString();
    krvtest::SaveArtifact(QStringLiteral("package-dpkg-install.txt"), install.output);
    for (const QString& path : {kInstall + "/krvclient", kInstall + "/krvrdpplugin.so",
                                QStringLiteral("/usr/bin/krvclient"),
                                QStringLiteral(KRV_FREERDP_ADDIN_DIR "/libKRVRdp-client.so")})
        EXPECT_EQ(inSystem(system, {"test", "-e", path}).exitCode, 0) << path.toStdString();

    // The menu starts what the desktop entry's Exec line names, found on the user's PATH. (The
    // entry is read from the overlay's upper layer: nothing stays mounted between runs.)
    QString exec;
    for (const QString& line :
         QString::fromUtf8(
             krvtest::ReadFile(system + "/upper/usr/share/applications/krvclient.desktop"))
             .split(u'\n'))
        if (line.startsWith(QLatin1String("Exec=")))
            exec = line.mid(5);
    ASSERT_EQ(exec, "krvclient");
    QProcess client;
    startAsUser(client, exec.split(u' '), system);
    expectMainWindow(client, QStringLiteral("package-installed-main-window.png"));
    EXPECT_TRUE(QFileInfo::exists(own("krvclient.txt")));
    endClient(client);

    const krvtest::Run remove = inSystem(system, {"dpkg", "-r", "krvclient"});
    ASSERT_EQ(remove.exitCode, 0) << remove.output.toStdString();
    krvtest::SaveArtifact(QStringLiteral("package-dpkg-remove.txt"), remove.output);
    for (const QString& path : {kInstall, QStringLiteral("/usr/bin/krvclient"),
                                QStringLiteral(KRV_FREERDP_ADDIN_DIR "/libKRVRdp-client.so"),
                                QStringLiteral("/usr/share/applications/krvclient.desktop")})
        EXPECT_NE(inSystem(system, {"test", "-e", path}).exitCode, 0) << path.toStdString();
    EXPECT_NE(inSystem(system, {"dpkg", "-s", "krvclient"}).exitCode, 0);
    // What the user wrote is the user's; removing the package leaves it.
    EXPECT_TRUE(QFileInfo::exists(own("krvclient.txt")));
}

// A stock client's session through the package installed with apt-get in a disposable system:
// the user's own settings name a private ticket queue, and the RDP test server sends one ticket.
// `command` is the client's command line for the server's port, run as the user with `env` (and
// the queue's scheduler) until it ends by itself; what it said is kept as `artifact` and
// returned. The ticket must print byte for byte.
QString InstalledPackage::printTicketWith(QProcessEnvironment env,
                                          const std::function<QStringList(std::uint16_t)>& command,
                                          const QString& artifact) {
    CupsFixture cups;
    EXPECT_TRUE(cups.Start({QStringLiteral("Ticket")})) << cups.Error().toStdString();
    const QString system = work.filePath("system");
    const krvtest::Run install =
        inSystem(system, {"apt-get", "install", "-y", "--no-install-recommends", package});
    krvtest::SaveArtifact(QStringLiteral("package-apt-install.txt"), install.output);
    EXPECT_EQ(install.exitCode, 0) << install.output.toStdString();

    // Nothing else set up: the settings are the user's own, in the user's folder.
    EXPECT_TRUE(krvtest::WriteFile(own("krvclient.ini"), "[general]\nticketprinter=Ticket\n"));
    EXPECT_TRUE(krvtest::MakeCertificate(work.path(), QStringLiteral("rdp")));
    EXPECT_TRUE(krvtest::WriteFile(
        work.filePath("ticket.msg"),
        krvmessage::Envelope(krvmessage::Content(1, 1, 1, 1, kTicket), QStringLiteral("ticket"))));
    krvtest::TestServer server;
    if (HasFailure() ||
        !server.Start({"--cert", work.filePath("rdp.pem"), "--key", work.filePath("rdp.key"),
                       "--end", "logoff", "--after", "1000", work.filePath("ticket.msg")})) {
        ADD_FAILURE() << "no server for the stock client";
        return {};
    }
    const QStringList arguments = command(server.Port());
    chownTree(home());
    env.insert("CUPS_SERVER", cups.Server());
    QProcess client;
    client.setProcessEnvironment(env);
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(kInRoot, QStringList{"--system", system, "--user", kUserSpec, "--"} + arguments);
    EXPECT_TRUE(client.waitForFinished(120000)) << "still running";
    const QString said = QString::fromUtf8(client.readAll());
    krvtest::SaveArtifact(artifact, said);
    EXPECT_EQ(cups.WaitForJob(QStringLiteral("Ticket")).value_or("<none>"), kPrintedTicket)
        << said.toStdString();
    return said;
}

TEST_F(InstalledPackage, StockXfreerdpPrintsATicketThroughThePlugIn) {
    const QString stock = QString::fromLatin1(krv::build::StockRdpClient);
    if (QStandardPaths::findExecutable(stock).isEmpty())
        GTEST_SKIP() << "no stock FreeRDP client " << stock.toStdString()
                     << ": scripts/install-deps.sh installs " << krv::build::StockRdpClientPackage;
    const QString said = printTicketWith(
        userEnvironment(),
        [&](std::uint16_t port) {
            return QStringList{stock,          QStringLiteral("/v:127.0.0.1:%1").arg(port),
                               "/u:T001",      "/p:secret",
                               "/cert:ignore", "/vc:KRVRdp"};
        },
        QStringLiteral("package-xfreerdp.txt"));
    EXPECT_FALSE(said.contains("Failed to load channel")) << said.toStdString();
}

// Remmina, a GTK program whose main thread holds GLib's main context, with a connection profile
// that names the channel, on a desktop with a session bus, nothing set for the plug-in or Qt. It
// ends by itself once the server has logged the user off.
TEST_F(InstalledPackage, RemminaPrintsATicketThroughThePlugIn) {
    if (QStandardPaths::findExecutable(QStringLiteral("remmina")).isEmpty())
        GTEST_SKIP() << "no Remmina: scripts/install-deps.sh installs remmina and its RDP plug-in";
    // Remmina loads the add-ins of the FreeRDP its RDP plug-in is built on.
    const QString rdp =
        RunProgram("dpkg-query", {"-W", "-f=${Depends}", "remmina-plugin-rdp"}).output;
    if (!rdp.contains(QStringLiteral("libfreerdp%1-").arg(krv::build::FreeRdpMajor)))
        GTEST_SKIP() << "Remmina's RDP plug-in is not built on the build's FreeRDP "
                     << krv::build::FreeRdpMajor << ": " << rdp.toStdString();
    QProcessEnvironment desktop;
    for (const char* name : {"HOME", "USER", "PATH", "DISPLAY", "XDG_RUNTIME_DIR", "LANG"})
        desktop.insert(QString::fromLatin1(name),
                       userEnvironment().value(QString::fromLatin1(name)));
    const QString profile = home("krv.remmina");
    // The password as Remmina keeps one without a keyring: FreeRDP 3 asks for a password the
    // profile does not give, even over TLS, and Remmina then waits for the user.
    const QByteArray secret =
        QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    EXPECT_TRUE(QDir().mkpath(home(".config/remmina")));
    EXPECT_TRUE(krvtest::WriteFile(home(".config/remmina/remmina.pref"),
                                   "[remmina_pref]\nsecret=" + secret.toBase64() + "\n"));
    const QByteArray password = krvtest::RemminaPassword(secret, "secret");
    printTicketWith(
        desktop,
        [&](std::uint16_t port) {
            EXPECT_TRUE(krvtest::WriteFile(
                profile, QStringLiteral("[remmina]\nname=krv\nprotocol=RDP\n"
                                        "server=127.0.0.1:%1\nusername=T001\nsecurity=tls\n"
                                        "cert_ignore=1\nvc=KRVRdp\npassword=%2\n")
                             .arg(port)
                             .arg(QString::fromLatin1(password))
                             .toUtf8()));
            return QStringList{"dbus-run-session", "--", "remmina", "-c", profile};
        },
        QStringLiteral("package-remmina.txt"));
}

} // namespace
