// The accesses to krvclient.ini: language, firm entries, printer check, document settings, save.
#include "krvsettings.h"
#include "profilefile.h"
#include "uorvekinilang.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Read while the program is still being loaded, before main, as a plug-in's load-time
// initialisation would.
const std::uint8_t gLanguageAtLoad =
    ReadLanguageSetting(KRV_SOURCE_DIR "/tests/fuzz/corpus/fuzz_profile/settings.ini");

TEST(SettingsAtLoad, AccessesWorkBeforeMain) {
    EXPECT_EQ(gLanguageAtLoad, 1);
}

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
    static TLocalFirmList entries(std::initializer_list<std::pair<int, const char*>> list) {
        TLocalFirmList out;
        for (auto [id, term] : list)
            out.push_back(std::make_unique<TLocalFirmObject>(id, term));
        return out;
    }
};

TEST_F(SettingsTest, LanguageKeepsItsLowEightBits) {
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
            EXPECT_TRUE(e.detail().contains(QString(bad).section(u'|', 0, 0))) << bad;
        }
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0]->Terminal, "T01");
    }
}

TEST_F(SettingsTest, PrinterCheckNeedsAllSevenPrinters) {
    EXPECT_FALSE(CheckPrinterSettings(path));
    QByteArray all = "[general]\n";
    for (const char* key : PrinterKeys)
        all += QByteArray(key) + "=P\n";
    write(all);
    EXPECT_TRUE(CheckPrinterSettings(path));
    for (const char* key : PrinterKeys) {
        krv::ProfileFile(path).writeString("general", key, "");
        EXPECT_FALSE(CheckPrinterSettings(path)) << key;
        krv::ProfileFile(path).writeString("general", key, "P");
    }
}

TEST_F(SettingsTest, EachKindHasItsKey) {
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
    EXPECT_EQ(ReadDocumentSetting(path, SettingsKeyForKind(9)), "");
}

TEST_F(SettingsTest, SaveWritesInOrderAndRenumbersTheEntries) {
    write("[firms]\nF0=1|A\nF1=2|B\nF2=3|C\n[general]\nlanguage=0\n");
    TLocalFirmList list;
    ReadFirmEntries(path, list);
    list.erase(list.begin() + 1);
    list[1]->Terminal = "C|D";
    TSettingsToSave s;
    s.firms = &list;
    s.language = 1;
    s.printers = {"T", "I", "B", "W", "C", "G", "R"};
    s.okcSerialPort = "/dev/ttyS0";
    SaveSettings(path, s);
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
    EXPECT_TRUE(read().startsWith("[general]\nlanguage=0\n"));
}

TEST_F(SettingsTest, RefusedSaveRaises) {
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

} // namespace
