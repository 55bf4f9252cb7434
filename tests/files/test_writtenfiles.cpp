// Every writer of the programs gives its files their owner's read and write and at most read
// for others, also under a umask of 000: a new file is 0644, a replaced world-writable one is
// mended, a replaced private one stays private, and a printer's device keeps its mode.
#include "platform/files/writtenfile.h"
#include "platform/printing/rawspooler.h"
#include "platform/profile/profilefile.h"
#include "platform/report/preparedreport.h"
#include "platform/report/reportengine.h"
#include "platform/report/reportexport.h"
#include "plugin/updfpreview.h"
#include "shared/ulib.h"
#include "tests/fixtures/cups/cupsfixture.h"
#include "tests/report/reportfixtures.h"
#include "tests/support/samplepdf.h"
#include "tests/support/testfiles.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace krv::report;

bool makeFile(const QString& path, mode_t mode) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("old") == 3 &&
           ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// The PDF window's save, as a user does it: the save dialog takes the name, and an existing file
// is replaced on the user's word.
void saveFromPdfWindow(const QString& target) {
    TPDFPreviewF form;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->setDirectory(QFileInfo(target).path());
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                ->setText(QFileInfo(target).fileName());
            QTimer::singleShot(0, [] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                    box->button(QMessageBox::Yes)->click();
            });
            QMetaObject::invokeMethod(dialog, "accept");
        });
        form.aSaveExecute();
        form.close();
    });
    form.InitPDF(OnePagePdf(QStringLiteral("Bilet")), QString(), 1, false);
}

class WrittenFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        cups = new CupsFixture;
        ASSERT_TRUE(cups->Start({"Ticket"})) << cups->Error().toStdString();
    }
    static void TearDownTestSuite() {
        delete cups;
        cups = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        savedMask = ::umask(0);
        SetMessageBoxHandler([this](TMessageBoxKind, const QString& text) {
            boxes << text;
            return true;
        });
    }
    void TearDown() override {
        SetMessageBoxHandler({});
        ::umask(savedMask);
    }
    QString path(const QString& name) const { return folder.filePath(name); }

    static bool spool(const QString& file) {
        krv::RawSpooler spooler;
        return spooler.Open(QStringLiteral("Ticket")) &&
               spooler.StartDocument(QStringLiteral("bilet"), file) &&
               spooler.Write("ESC@", 4) == 4 && spooler.EndDocument();
    }

    static CupsFixture* cups;
    QTemporaryDir folder;
    mode_t savedMask = 0;
    QStringList boxes;
    const PreparedReport report = ReadPreparedReport(ReportFixture("ticket.fp3"));
};
CupsFixture* WrittenFiles::cups = nullptr;

TEST_F(WrittenFiles, EveryWriterGivesItsOwnerReadAndWriteAndOthersReadAtMost) {
    ReportEngine engine;
    engine.LoadPreparedReport(ReportFixture("ticket.fp3"));
    const struct {
        const char* writer;
        const char* file;
        std::function<void(const QString&)> write;
        const char* written = nullptr; // the file it writes, when not the one it is given
        bool device = false;           // writes what stands there as it is: a printer's device
    } writers[] = {
        {"PDF export", "r.pdf", [&](const QString& f) { ExportPdf(report, f, {}); }},
        {"JPEG export", "r.jpg", [&](const QString& f) { ExportJpeg(report, f, {}); }, "r.1.jpg"},
        {"text export", "r.txt", [&](const QString& f) { ExportText(report, f, {}); }},
        {"CSV export", "r.csv", [&](const QString& f) { ExportCsv(report, f, {}); }},
        {"XML export", "r.xml", [&](const QString& f) { ExportXml(report, f, {}); }},
        {"XLSX export", "r.xlsx", [&](const QString& f) { ExportXlsx(report, f); }},
        {"DOCX export", "r.docx", [&](const QString& f) { ExportDocx(report, f); }},
        {"prepared report saved", "r.fp3", [&](const QString& f) { engine.SaveToFile(f); }},
        {"PDF saved from its window", "r-saved.pdf", saveFromPdfWindow},
        {"raw printer output to a file", "r.prn",
         [](const QString& f) { EXPECT_TRUE(spool(f)) << f.toStdString(); }, nullptr, true},
        {"settings file", "r.ini",
         [](const QString& f) {
             krv::ProfileFile(f).writeString(QStringLiteral("general"), QStringLiteral("a"),
                                             QStringLiteral("1"));
         }},
    };
    const struct {
        const char* what;
        std::optional<mode_t> before;
        unsigned after;
        bool link = false; // `before` is the mode of a file that a link in its place leads to
    } cases[] = {
        {"a new file", std::nullopt, 0644},
        {"replacing a world-writable file", 0666, 0644},
        {"replacing a private file", 0600, 0600},
        {"replacing a link to a world-writable file", 0666, 0644, true},
    };
    for (const auto& w : writers)
        for (const auto& c : cases) {
            if (c.link && w.device)
                continue;
            const QString prefix =
                path(QStringLiteral("%1%2-").arg(c.after, 0, 8).arg(c.link ? "l" : ""));
            const QString file = prefix + QString::fromLatin1(w.written ? w.written : w.file);
            const QString target = file + QStringLiteral(".target");
            QFile::remove(file);
            if (c.before) {
                ASSERT_TRUE(makeFile(c.link ? target : file, *c.before));
            }
            if (c.link) {
                ASSERT_TRUE(QFile::link(target, file));
            }
            w.write(prefix + QString::fromLatin1(w.file));
            EXPECT_EQ(krvtest::FileMode(file), c.after) << w.writer << ", " << c.what;
            EXPECT_NE(QFileInfo(file).size(), 3) << w.writer << ", " << c.what << ": not written";
            if (c.link) {
                // The link is replaced; what it led to is left as it was.
                EXPECT_FALSE(QFileInfo(file).isSymLink()) << w.writer;
                EXPECT_EQ(krvtest::ReadFile(target), "old") << w.writer;
                EXPECT_EQ(krvtest::FileMode(target), 0666u) << w.writer;
            }
        }
    EXPECT_EQ(boxes, QStringList());
    // No writer leaves a temporary behind.
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden),
              QStringList());
}

// The raw printer writes to a device as it stands: its mode is not the printer's to change.
TEST_F(WrittenFiles, ADeviceKeepsItsMode) {
    const QString fifo = path(QStringLiteral("lp0"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0666), 0);
    // A reader, so that the writer's open does not wait.
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(spool(fifo));
    char got[8] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 4);
    ::close(reader);
    EXPECT_EQ(QByteArray(got, 4), "ESC@");
    EXPECT_EQ(krvtest::FileMode(fifo), 0666u);
}

} // namespace
