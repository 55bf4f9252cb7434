// krvdiag replay as support uses it: captures that cannot be replayed are refused before
// anything runs, each document gets a line that says where it went, and a document that did not
// come out fails the run. Against the built plug-in, a private CUPS scheduler (root) and the
// capturing stand-in plug-in that prints nothing.
#include "tests/fixtures/cups/cupsfixture.h"
#include "tests/support/runprogram.h"
#include "tests/support/samplepdf.h"
#include "tools/krvsend/krvmessage.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QString kStage = QStringLiteral(KRV_STAGE_DIR);

struct Replay {
    int code = -1;
    QStringList lines; // "message: ", "preview: ", "document " and "result: " lines
    QString errors;
};

class ReplayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        cups = new CupsFixture;
        ASSERT_TRUE(cups->Start({"Bilet", "Fatura"})) << cups->Error().toStdString();
    }
    static void TearDownTestSuite() {
        delete cups;
        cups = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        plugin = dir.filePath("krvrdpplugin.so");
        ASSERT_TRUE(QFile::copy(kStage + "/krvrdpplugin.so", plugin));
        QFile ini(dir.filePath("krvclient.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[general]\nticketprinter=Bilet\ninvoiceprinter=Fatura\nbillprinter=Yok\n"
                  "reportprinter=Bilet\nokcserialport=COM3\n");
    }

    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    Replay replay(const QStringList& arguments, const QString& folder = {},
                  const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
        QProcess host;
        QProcessEnvironment e = env;
        e.remove("DISPLAY");
        host.setProcessEnvironment(e);
        if (!folder.isEmpty())
            host.setWorkingDirectory(folder);
        const krvtest::ProgramRun run =
            krvtest::RunToEnd(host, kStage + "/krvdiag",
                              QStringList{"replay", "--close-after", "20"} + arguments, 60000);
        return {run.exitCode, run.out.split('\n', Qt::SkipEmptyParts), run.errors};
    }

    int jobs() const { return cups->JobCount("Bilet") + cups->JobCount("Fatura"); }

    static CupsFixture* cups;
    QTemporaryDir dir;
    QString plugin;
    const QByteArray ticketText = "BILET 7\r\nKOLTUK 12\r\n";
    const QByteArray ticket =
        krvmessage::Envelope(krvmessage::Content(1, 1, 0, 1, ticketText), "Bilet 7");
};
CupsFixture* ReplayTest::cups = nullptr;

// `line` matches `pattern`, in which "(job N)" stands for any job number.
void expectLine(const QString& line, QString pattern) {
    pattern = QRegularExpression::escape(pattern).replace("\\(job\\ N\\)", "\\(job [0-9]+\\)");
    EXPECT_TRUE(QRegularExpression("^" + pattern + "$").match(line).hasMatch())
        << line.toStdString() << "\n  is not\n"
        << pattern.toStdString();
}

TEST_F(ReplayTest, CapturesThatCannotBeReplayedStopTheRunBeforeAnything) {
    const QString sound = file("sound.bin", ticket);
    const struct {
        const char* name;
        QByteArray bytes;
        QString reason;
    } cases[] = {
        {"empty.bin", "", "is empty"},
        {"header.bin", ticket.left(5), "is cut off inside the envelope's header (5 bytes)"},
        {"name.bin", ticket.left(14), "is cut off inside the document name"},
        {"data.bin", ticket.left(ticket.size() - 12),
         QString("is cut off: the compressed data ends early (%1 bytes)").arg(ticket.size() - 12)},
        {"trailer.bin", ticket.left(ticket.size() - 3),
         "is cut off: 3 of the envelope's last 8 bytes are missing"},
    };
    const int before = jobs();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString bad = file(c.name, c.bytes);
        const Replay r = replay({plugin, sound, bad});
        EXPECT_EQ(r.code, 3);
        EXPECT_EQ(r.lines, QStringList());
        EXPECT_EQ(r.errors, "krvdiag replay: " + bad + ' ' + c.reason + '\n');
    }
    const QString missing = dir.filePath("missing.bin");
    const Replay r = replay({plugin, missing, sound});
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.errors,
              "krvdiag replay: " + missing + " cannot be read (No such file or directory)\n");
    EXPECT_EQ(jobs(), before) << "nothing was replayed";
}

TEST_F(ReplayTest, EachDocumentSaysWhatItIsAndWhereItWent) {
    const QByteArray pdf = OnePagePdf("Sefer 42");
    const QStringList files = {
        file("ticket.bin", ticket),
        file("invoice.bin", krvmessage::Envelope(krvmessage::Content(2, 1, 0, 1, "FATURA\r\n"))),
        file("pdf.bin", krvmessage::Envelope(krvmessage::Content(8, 1, 0, 0, pdf), "Sefer")),
        file("zero.bin", krvmessage::Envelope(krvmessage::Content(0, 1, 0, 0, "dropped"))),
        file("fiscal.bin",
             krvmessage::Envelope(krvmessage::Content(
                 9, 1, 0, 0, krvmessage::FiscalPayload({1, 2, 125000, 1, false, false, false})))),
    };
    const Replay r = replay(QStringList{plugin} + files);
    EXPECT_EQ(r.code, 0) << r.errors.toStdString();
    ASSERT_EQ(r.lines.size(), 7) << r.lines.join('\n').toStdString();
    expectLine(r.lines[0], "document 1 ticket.bin \"Bilet 7\": kind 1 (ticketprinter) text, " +
                               QString::number(ticketText.size()) +
                               " bytes: printed on Bilet (job N)");
    expectLine(r.lines[1],
               "document 2 invoice.bin: kind 2 (invoiceprinter) text, 8 bytes: printed on Fatura "
               "(job N)");
    EXPECT_EQ(r.lines[2], "preview: PDFPreviewF");
    EXPECT_EQ(r.lines[3], QString("document 3 pdf.bin \"Sefer\": kind 8 (reportprinter) PDF, %1 "
                                  "bytes: shown in PDFPreviewF")
                              .arg(pdf.size()));
    EXPECT_EQ(r.lines[4], "document 4 zero.bin: kind 0, 7 bytes: dropped, as kind 0 asks");
    EXPECT_EQ(r.lines[5], "document 5 fiscal.bin: kind 9 (okcserialport) fiscal command, 20 "
                          "bytes: nothing to do (selector 1)");
    EXPECT_EQ(r.lines[6], "result: 5 of 5 document(s) came out");
    EXPECT_EQ(cups->WaitForJob("Bilet").value_or("<none>"), ticketText + '\f');
}

TEST_F(ReplayTest, ADocumentThatDidNotComeOutFailsTheRunAndTheNextStillPrints) {
    const QStringList files = {
        file("bill.bin", krvmessage::Envelope(krvmessage::Content(3, 1, 0, 1, "FIS\r\n"))),
        file("broken.bin", QByteArray::fromHex("1f8b0800deadbeef0000ffff00000000")),
        file("ticket.bin", ticket),
    };
    const Replay r = replay(QStringList{plugin} + files);
    EXPECT_EQ(r.code, 1) << r.errors.toStdString();
    ASSERT_EQ(r.lines.size(), 6) << r.lines.join('\n').toStdString();
    EXPECT_TRUE(r.lines[0].startsWith("message: \"Yok\" yazıcısına erişilemediğinden"));
    EXPECT_EQ(r.lines[1], "document 1 bill.bin: kind 3 (billprinter) text, 5 bytes; FAILED: the "
                          "plug-in showed 1 error or warning box(es)");
    EXPECT_TRUE(r.lines[2].startsWith("message: Sunucudan veri alınması esnasında bir hata"));
    EXPECT_EQ(r.lines[3], "document 2 broken.bin: 16 bytes, the compressed data is corrupt "
                          "(invalid block type); FAILED: the plug-in showed 1 error or warning "
                          "box(es)");
    expectLine(r.lines[4], "document 3 ticket.bin \"Bilet 7\": kind 1 (ticketprinter) text, " +
                               QString::number(ticketText.size()) +
                               " bytes: printed on Bilet (job N)");
    EXPECT_EQ(r.lines[5], "result: 1 of 3 document(s) came out");
}

// A settings file that cannot be read is said to be so, with its path, and not told as a
// printer named "" that is not there.
TEST_F(ReplayTest, ASettingsFileThatCannotBeReadIsNamedAsSuch) {
    const QString ini = dir.filePath("krvclient.ini");
    const QString told = QString::fromUtf8("message: Sunucudan veri alınması esnasında bir hata "
                                           "oluştu.\\nAyar dosyası okunamıyor: ") +
                         ini;
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"a folder in its place", [&] { ASSERT_TRUE(QFile::remove(ini) && QDir().mkdir(ini)); }},
        {"binary bytes",
         [&] {
             ASSERT_TRUE(QDir().rmdir(ini));
             file("krvclient.ini",
                  QByteArray("\x7f"
                             "ELF\x02\x01\x01\0\0\0[general]\nticketprinter=Bilet\n",
                             40));
         }},
    };
    const QString ticketFile = file("ticket.bin", ticket);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const Replay r = replay({plugin, ticketFile});
        EXPECT_EQ(r.code, 1) << r.errors.toStdString();
        ASSERT_EQ(r.lines.size(), 3) << r.lines.join('\n').toStdString();
        EXPECT_EQ(r.lines[0], told);
        EXPECT_TRUE(r.lines[1].endsWith("FAILED: the plug-in showed 1 error or warning box(es)"));
    }
}

// A plug-in that takes a document and neither prints nor shows it, and says nothing: the run
// fails all the same.
TEST_F(ReplayTest, ADocumentLostWithoutAWordFailsTheRun) {
    QTemporaryDir captures;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KRV_CAPTURE_DIR", captures.path());
    const Replay r = replay({KRV_CAPTURE_PLUGIN, file("ticket.bin", ticket)}, {}, env);
    EXPECT_EQ(r.code, 1) << r.errors.toStdString();
    EXPECT_EQ(r.lines, (QStringList{"document 1 ticket.bin \"Bilet 7\": kind 1 (ticketprinter) "
                                    "text, " +
                                        QString::number(ticketText.size()) +
                                        " bytes; FAILED: neither a print job nor a preview "
                                        "appeared",
                                    "result: 0 of 1 document(s) came out"}));
    EXPECT_TRUE(QFile::exists(captures.filePath("1-1.bin"))) << "the plug-in did get it";
}

TEST_F(ReplayTest, APlugInIsFoundByItsBareNameInTheCurrentFolder) {
    const QString message = file("ticket.bin", ticket);
    Replay r = replay({"krvrdpplugin.so", "ticket.bin"}, dir.path());
    EXPECT_EQ(r.code, 0) << r.errors.toStdString();
    ASSERT_EQ(r.lines.size(), 2) << r.lines.join('\n').toStdString();
    expectLine(r.lines[0], "document 1 ticket.bin \"Bilet 7\": kind 1 (ticketprinter) text, " +
                               QString::number(ticketText.size()) +
                               " bytes: printed on Bilet (job N)");
    // A name in the workstation's code page reads as it was sent.
    file("named.bin", krvmessage::Envelope(krvmessage::Content(1, 1, 0, 1, ticketText),
                                           QString::fromUtf8("Bilet Çağrı Şişli")));
    r = replay({"krvrdpplugin.so", "named.bin"}, dir.path());
    ASSERT_EQ(r.lines.size(), 2) << r.lines.join('\n').toStdString();
    EXPECT_TRUE(
        r.lines[0].startsWith(QString::fromUtf8("document 1 named.bin \"Bilet Çağrı Şişli\":")))
        << r.lines[0].toStdString();
    r = replay({"nothere.so", message}, dir.path());
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.errors, "krvdiag replay: no plug-in at nothere.so\n");
}

} // namespace
