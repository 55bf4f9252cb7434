// The accesses to krvclient.ini: language, firm entries, printer check, document settings, save.
#include "platform/profile/profilefile.h"
#include "shared/krvsettings.h"
#include "texts/uorvekinilang.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <random>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Read while the program is still being loaded, before main, as a plug-in's load-time
// initialisation would.
const std::uint8_t gLanguageAtLoad =
    ReadLanguageSetting(KRV_SOURCE_DIR "/tests/fuzz/corpus/fuzz_profile/settings.ini");

// The initialiser of gLanguageAtLoad may run before globals of other source files are constructed,
// so ReadLanguageSetting must not depend on their order. The 1 comes from the settings file in the
// corpus folder.
TEST(SettingsAtLoad, AccessesWorkBeforeMain) {
    EXPECT_EQ(gLanguageAtLoad, 1);
}

// Gives a test an empty temporary folder and a path in it where no file exists until write or a
// save makes one. read returns the raw bytes, so the order and spelling of saved lines can be
// compared. entries builds the firm list, which has to outlive the save because TSettingsToSave
// holds just a pointer to it.
class SettingsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath("krvclient.ini");

    void write(const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray read() {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Elements of an initializer_list are const and cannot be moved out, so the list takes plain
    // pairs and the owned objects are made here.
    static TLocalFirmList entries(std::initializer_list<std::pair<int, const char*>> list) {
        TLocalFirmList out;
        for (auto [id, term] : list)
            out.push_back(std::make_unique<TLocalFirmObject>(id, term));
        return out;
    }
};

TEST_F(SettingsTest, LanguageKeepsItsLowEightBits) {
    // The number is cut to a byte, not checked for range: 257 is 0x101 and leaves 1, 256 leaves 0.
    // A missing line and a text that is no number both give 0.
    const std::pair<const char*, int> cases[] = {{"", 0},
                                                 {"language=2\n", 2},
                                                 {"language=256\n", 0},
                                                 {"language=257\n", 1},
                                                 {"language=abc\n", 0}};
    for (auto [line, expected] : cases) {
        write(QByteArray("[general]\n") + line);
        EXPECT_EQ(ReadLanguageSetting(path), expected) << line;
    }
    QFile::remove(path);
    EXPECT_EQ(ReadLanguageSetting(path), 0);
}

TEST_F(SettingsTest, FirmEntriesComeInFileOrderSplitAtTheFirstBar) {
    // The key names play no part in the reading: zz counts like F1. Splitting at the first bar
    // turns 3|A|B into 3 and A|B, and 7| into an entry with an empty terminal.
    write("[firms]\nF1=12|T01\nzz=3|A|B\nF0=7|\n");
    TLocalFirmList list;
    ReadFirmEntries(path, list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->HostId, 12);
    EXPECT_EQ(list[0]->Terminal, "T01");
    EXPECT_EQ(list[1]->HostId, 3);
    EXPECT_EQ(list[1]->Terminal, "A|B");
    EXPECT_EQ(list[2]->Terminal, "");
}

TEST_F(SettingsTest, BadIdentifierRaisesAfterKeepingTheEntriesBeforeIt) {
    // Without a bar the whole value is taken as the identifier, so T02 fails just as x7 does.
    for (const char* bad : {"x7|T02", "T02"}) {
        write(QByteArray("[firms]\nF0=12|T01\nF1=") + bad + "\nF2=5|T03\n");
        TLocalFirmList list;
        try {
            ReadFirmEntries(path, list);
            ADD_FAILURE() << bad << ": no error";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.code(), krv::ErrorCode::Settings);
            EXPECT_EQ(e.entryKey, "F1");
            EXPECT_EQ(e.entryValue, bad);
            EXPECT_EQ(e.text(), GetLangText("Client_Error_FirmEntryInvalid"));
            // section with 0, 0 gives the part before the first bar, here x7 or T02.
            EXPECT_TRUE(e.detail().contains(QString(bad).section(u'|', 0, 0))) << bad;
        }
        // Entries are added as they are read, so F0 is kept and the good F2 behind the bad line is
        // not reached.
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0]->Terminal, "T01");
    }
}

TEST_F(SettingsTest, PrinterCheckNeedsAllSevenPrinters) {
    // A missing file counts as printers not set, not as an error.
    EXPECT_FALSE(CheckPrinterSettings(path));
    QByteArray all = "[general]\n";
    for (const char* key : PrinterKeys)
        all += QByteArray(key) + "=P\n";
    write(all);
    EXPECT_TRUE(CheckPrinterSettings(path));
    // One key at a time is emptied and then filled again, so a failure points to that key alone. A
    // key that is present with an empty value counts as not set.
    for (const char* key : PrinterKeys) {
        krv::ProfileFile(path).writeString("general", key, "");
        EXPECT_FALSE(CheckPrinterSettings(path)) << key;
        krv::ProfileFile(path).writeString("general", key, "P");
    }
}

TEST_F(SettingsTest, EachKindHasItsKey) {
    // The index is the kind: 7 and 8 share a key, while 0 and 10 have none.
    const char* expected[] = {"",
                              "ticketprinter",
                              "invoiceprinter",
                              "billprinter",
                              "cashbookprinter",
                              "passengerlistprinter",
                              "baggageprinter",
                              "reportprinter",
                              "reportprinter",
                              "okcserialport",
                              ""};
    for (int kind = 0; kind <= 10; ++kind)
        EXPECT_EQ(SettingsKeyForKind(kind), expected[kind]) << kind;
    EXPECT_EQ(SettingsKeyForKind(255), "");
    write("[general]\nbaggageprinter=Bag\n");
    EXPECT_EQ(ReadDocumentSetting(path, SettingsKeyForKind(6)), "Bag");
    // Kind 9 leads to okcserialport, which this file lacks, so the result is empty.
    EXPECT_EQ(ReadDocumentSetting(path, SettingsKeyForKind(9)), "");
}

TEST_F(SettingsTest, SaveWritesInOrderAndRenumbersTheEntries) {
    write("[firms]\nF0=1|A\nF1=2|B\nF2=3|C\n[general]\nlanguage=0\n");
    TLocalFirmList list;
    ReadFirmEntries(path, list);
    list.erase(list.begin() + 1);
    // After the erase, index 1 is the entry read from F2. The bar in its new terminal comes back
    // whole, because reading splits at the first bar only.
    list[1]->Terminal = "C|D";
    TSettingsToSave s;
    s.firms = &list;
    s.language = 1;
    // The order is ticket, invoice, bill, passenger list, cash book, baggage, report. It differs
    // from the numbering of the kinds, where the cash book (4) comes before the passenger list
    // (5).
    s.printers = {"T", "I", "B", "W", "C", "G", "R"};
    s.okcSerialPort = "/dev/ttyS0";
    SaveSettings(path, s);
    // The old [firms] section stood first and now stands last: it is replaced as a whole, so no F2
    // line is left over when three entries become two.
    EXPECT_EQ(read(), "[general]\nlanguage=1\nticketprinter=T\ninvoiceprinter=I\n"
                      "billprinter=B\npassengerlistprinter=W\ncashbookprinter=C\n"
                      "baggageprinter=G\nreportprinter=R\nokcserialport=/dev/ttyS0\n"
                      "[firms]\nF0=1|A\nF1=3|C|D\n");
    TLocalFirmList back;
    ReadFirmEntries(path, back);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1]->Terminal, "C|D");
}

TEST_F(SettingsTest, SavingWithoutEntriesLeavesNoFirmsSection) {
    write("[firms]\nF0=1|A\n");
    TLocalFirmList none;
    TSettingsToSave s;
    s.firms = &none;
    SaveSettings(path, s);
    EXPECT_FALSE(read().contains("[firms]"));
    // language was not set in s, so its default is written as 0.
    EXPECT_TRUE(read().startsWith("[general]\nlanguage=0\n"));
}

TEST_F(SettingsTest, RefusedSaveRaises) {
    // A plain file used as a folder makes the write fail whatever the user's rights.
    const QString blocker = dir.filePath("file");
    QFile(blocker).open(QIODevice::WriteOnly);
    TLocalFirmList list = entries({{1, "A"}});
    TSettingsToSave s;
    s.firms = &list;
    try {
        SaveSettings(blocker + "/krvclient.ini", s);
        FAIL() << "no error";
    } catch (const krv::Error& e) {
        EXPECT_EQ(e.code(), krv::ErrorCode::ProfileWrite);
    }
}

// A save killed at any moment leaves the file as it was or as saved, never without its firms:
// a child saves again and again and is killed at a random moment, fifty times; the file is
// read after each kill. A save afterwards removes the temporaries the killed ones left.
TEST_F(SettingsTest, ASaveKilledAtAnyMomentLosesNoFirm) {
    const QByteArray before = "[general]\nlanguage=0\n[firms]\nF0=1|T01\nF1=2|T02\nF2=3|T03\n"
                              "F3=4|T04\nF4=5|T05\n";
    write(before);
    // The list equals the entries already on disk, so five firms are expected both before and
    // after a save; the language, 0 or 1, tells the two states apart.
    TLocalFirmList five = entries({{1, "T01"}, {2, "T02"}, {3, "T03"}, {4, "T04"}, {5, "T05"}});
    TSettingsToSave s;
    s.firms = &five;
    s.language = 1;
    s.printers = {"Bilet", "Fatura", "Fatura", "Rapor", "Rapor", "Bilet", "Rapor"};
    // The fixed seed repeats the same delays on each run of the test, though where a kill lands
    // still depends on scheduling.
    std::mt19937 random(20270103);
    int interrupted = 0;
    int saved = 0; // kills that came after at least one whole save
    for (int run = 0; run < 50; ++run) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child must not get past this loop, or it would go on as a second copy of the test
        // program.
        if (child == 0) {
            for (;;)
                SaveSettings(path, s);
        }
        // The wait is 0 to 19999 microseconds, so a kill can land before the first save is done or
        // within a later one.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // This counts children ended by a signal; one that left by itself would bring the total
        // below 50.
        interrupted += WIFSIGNALED(status) ? 1 : 0;
        TLocalFirmList read;
        ReadFirmEntries(path, read);
        // The local list hides the fixture's read, hence this->read() for the message.
        ASSERT_EQ(read.size(), 5u) << "run " << run << ":\n" << this->read().toStdString();
        // The file is not reset between runs, so once a save has finished the language stays 1 and
        // later runs count as well.
        saved += ReadLanguageSetting(path) == 1 ? 1 : 0;
        for (std::size_t i = 0; i < read.size(); ++i)
            EXPECT_EQ(read[i]->Terminal, QStringLiteral("T0%1").arg(i + 1));
    }
    EXPECT_EQ(interrupted, 50);
    EXPECT_GT(saved, 0) << "no save ever finished: the kills came too early to show anything";
    SaveSettings(path, s);
    // QDir::Hidden lists names that start with a dot too, so a temporary with such a name would
    // not be missed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"krvclient.ini"});
}

// A link in the settings file's place is replaced by the file; what it led to stays as it was.
TEST_F(SettingsTest, ASaveReplacesALinkAndNeverWritesThroughIt) {
    const QString elsewhere = dir.filePath("passwd");
    ASSERT_TRUE(QFile(elsewhere).open(QIODevice::WriteOnly));
    {
        // The scope closes the file, and so flushes its bytes to disk, before the save runs.
        QFile f(elsewhere);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("root:x:0:0:root:/root:/bin/bash\n");
    }
    // QFile::link takes the target first: path becomes the link and elsewhere is what it leads to.
    ASSERT_TRUE(QFile::link(elsewhere, path));
    TLocalFirmList one = entries({{1, "T01"}});
    TSettingsToSave s;
    s.firms = &one;
    SaveSettings(path, s);
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_TRUE(read().contains("F0=1|T01"));
    EXPECT_FALSE(read().contains("root:")) << "what the link led to is not copied either";
    QFile f(elsewhere);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "root:x:0:0:root:/root:/bin/bash\n");
}

// What stands in the settings file's place and cannot be read as one is said to be so, with its
// path, rather than read as a file without printers; a missing file still reads as empty.
TEST_F(SettingsTest, ADocumentSettingOfAnUnreadableFileSaysSo) {
    // Expects the read to raise an error whose text ends in the path. The argument just names the
    // case in a failure message.
    const auto refused = [&](const char* what) {
        try {
            ReadDocumentSetting(path, "ticketprinter");
            ADD_FAILURE() << what << ": read";
        } catch (const krv::Error& e) {
            EXPECT_EQ(e.text(), QString::fromUtf8("Ayar dosyası okunamıyor: ") + path) << what;
            EXPECT_FALSE(e.detail().isEmpty()) << what;
        }
    };
    EXPECT_EQ(ReadDocumentSetting(path, "ticketprinter"), QString());
    ASSERT_TRUE(QDir().mkdir(path));
    refused("a folder");
    // The folder has to go, or write could not create a file under the same name.
    ASSERT_TRUE(QDir().rmdir(path));
    // The length is given because the zero bytes would otherwise end the data: 10 bytes in front,
    // 10 for the section line and 20 for the printer line make 40. The literal is split after \x7f
    // since the E that follows is a hex digit and would join the escape.
    write(QByteArray("\x7f"
                     "ELF\x02\x01\x01\0\0\0[general]\nticketprinter=Bilet\n",
                     40));
    refused("binary bytes");
    write("[general]\nticketprinter=Bilet\n");
    // The good lines still stand at the start; the file is grown to one byte past kMaxProfileSize.
    ASSERT_TRUE(QFile::resize(path, krv::kMaxProfileSize + 1));
    refused("over 16 MB");
    // Opening with WriteOnly truncates, which brings the file back to its small size.
    write("[general]\nticketprinter=Bilet\n");
    EXPECT_EQ(ReadDocumentSetting(path, "ticketprinter"), "Bilet");
    // Root reads a file whatever its permission bits, so this case can only be shown as another
    // user.
    if (::geteuid() != 0) {
        ASSERT_TRUE(QFile::setPermissions(path, QFile::WriteOwner));
        refused("no read access");
    }
}

} // namespace
