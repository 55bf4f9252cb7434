// The add-in libKRVRdp-client.so in a host that loads it as stock FreeRDP clients do, through
// its extended entry point: two sessions in one process, each on its own thread, receive
// documents at the same time from two RDP test servers, and each document reaches its printer
// byte for byte, so the sessions never share a buffer. An add-in that finds no plug-in says
// so and the session does not start.
#include "tests/fixtures/cups/cupsfixture.h"
#include "tests/rdp/rdptestsupport.h"
#include "tests/support/runprogram.h"
#include "tests/support/testfiles.h"
#include "tools/krvsend/krvmessage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using krvtest::TestServer;

// A raw document of numbered CR LF lines, long enough for hundreds of channel chunks; the
// printer gets it unchanged and a form feed after it.
QByteArray lines(const char* tag, int count) {
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += QByteArray(tag) + " satir " + QByteArray::number(i).rightJustified(6, '0') +
                " ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789\r\n";
    return text;
}

using HostRun = krvtest::Run;

HostRun runHost(const QString& addin, const QStringList& ports) {
    return krvtest::RunProgram(QStringLiteral(KRV_ADDIN_HOST), QStringList{addin} + ports,
                               QProcessEnvironment::systemEnvironment(), 120000);
}

class Addin : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "the private CUPS scheduler needs root";
        ASSERT_TRUE(cups.Start({QStringLiteral("Ticket"), QStringLiteral("Invoice")}))
            << cups.Error().toStdString();
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(krvtest::MakeCertificate(folder.path(), QStringLiteral("server")));
    }
    QString path(const QString& name) const { return folder.filePath(name); }
    QString message(const QString& name, int kind, const QByteArray& text) {
        krvtest::WriteFile(path(name),
                           krvmessage::Envelope(krvmessage::Content(kind, 1, 1, 1, text)));
        return path(name);
    }
    bool startServer(TestServer& server, const QStringList& messages) {
        // Chunks of 1600 bytes, the size stock FreeRDP clients announce.
        return server.Start(QStringList{"--cert", path("server.pem"), "--key", path("server.key"),
                                        "--chunk-size", "1600", "--end", "logoff", "--after",
                                        "1500"} +
                            messages);
    }
    // The documents a queue received, in any order.
    QSet<QByteArray> jobs(const QString& queue, int count) {
        QSet<QByteArray> found;
        for (int i = 0; i < count; ++i)
            found.insert(cups.WaitForJob(queue, 30000).value_or("<none>"));
        return found;
    }

    CupsFixture cups;
    QTemporaryDir folder;
};

TEST_F(Addin, TwoSessionsInOneProcessEachAssembleTheirOwnDocuments) {
    // An installation folder: the add-in finds the plug-in beside itself, and the plug-in its
    // settings beside it.
    ASSERT_TRUE(QFile::copy(QStringLiteral(KRV_ADDIN), path("libKRVRdp-client.so")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KRV_PLUGIN), path("krvrdpplugin.so")));
    ASSERT_TRUE(krvtest::WriteFile(path("krvclient.ini"),
                                   "[general]\nticketprinter=Ticket\ninvoiceprinter=Invoice\n"));
    const QByteArray ticketA = lines("BILET-A", 3000), invoiceA = lines("FATURA-A", 40);
    const QByteArray invoiceB = lines("FATURA-B", 3000), ticketB = lines("BILET-B", 40);
    TestServer a, b;
    ASSERT_TRUE(startServer(a, {message("a1.msg", 1, ticketA), message("a2.msg", 2, invoiceA)}));
    ASSERT_TRUE(startServer(b, {message("b1.msg", 2, invoiceB), message("b2.msg", 1, ticketB)}));

    const HostRun run = runHost(path("libKRVRdp-client.so"),
                                {QString::number(a.Port()), QString::number(b.Port())});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("session 0: ended 0x0001000C")) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("session 1: ended 0x0001000C")) << run.output.toStdString();
    EXPECT_EQ(jobs("Ticket", 2), QSet<QByteArray>({ticketA + '\x0c', ticketB + '\x0c'}));
    EXPECT_EQ(jobs("Invoice", 2), QSet<QByteArray>({invoiceA + '\x0c', invoiceB + '\x0c'}));
}

TEST_F(Addin, WithoutThePlugInTheSessionDoesNotStart) {
    if (QFileInfo::exists(QStringLiteral(KRV_INSTALL_DIR "/krvrdpplugin.so")))
        GTEST_SKIP() << "an installed plug-in in " KRV_INSTALL_DIR " would be found";
    ASSERT_TRUE(QDir().mkpath(path("alone")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KRV_ADDIN), path("alone/libKRVRdp-client.so")));
    TestServer server;
    ASSERT_TRUE(startServer(server, {message("t.msg", 1, "x\r\n")}));
    const HostRun run =
        runHost(path("alone/libKRVRdp-client.so"), {QString::number(server.Port())});
    EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
    EXPECT_TRUE(
        run.output.contains("libKRVRdp-client: cannot load " KRV_INSTALL_DIR "/krvrdpplugin.so"))
        << run.output.toStdString();
    EXPECT_EQ(cups.JobCount(QStringLiteral("Ticket")), 0);
}

} // namespace
