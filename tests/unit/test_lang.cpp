// The language file replaces catalogue texts section by section.
#include "texts/uorvekinilang.h"
#include "texts/uresources.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <gtest/gtest.h>

namespace {

// Checks how a language file is merged into the text catalogue and how the locale follows the
// applied section. A test writes a file with writeLangFile, then calls apply, which has to set
// CurrentLanguage before LoadLangFile uses it to pick a section. The catalogue is global and
// changed in place, so a second apply in one test works on what the first left behind. SetUp
// restores the texts and the language but not the thread locale, which is why tests that expect no
// change compare it with a value taken beforehand.
class LangFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        Catalogue() = DefaultCatalogue();
        CurrentLanguage = 0;
        // The path comes from the executable, not from the test, so a file left by an interrupted
        // run would be picked up here.
        QFile::remove(LangFileName());
    }
    void TearDown() override { QFile::remove(LangFileName()); }

    static void writeLangFile(const QByteArray& bytes) {
        QFile f(LangFileName());
        // ASSERT_TRUE leaves only this helper: after a failed open the test is marked failed but
        // goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static void apply(std::uint8_t language) {
        CurrentLanguage = language;
        LoadLangFile();
    }
    // How many keys the built-in catalogue has (test_catalogue lists them all).
    static int defaultCount() {
        std::size_t count = 0;
        DefaultTexts(&count);
        return static_cast<int>(count);
    }
};

TEST_F(LangFileTest, FileNameIsTheHostExecutableWithLangIni) {
    EXPECT_TRUE(LangFileName().endsWith("/test_lang.lang.ini")) << LangFileName().toStdString();
}

TEST_F(LangFileTest, WithoutAFileTheDefaultsAndTheLocaleStay) {
    const std::uint32_t locale = LangThreadLocale();
    apply(1);
    EXPECT_EQ(GetLangText("Client_fMain_aConnect_Caption"), QString::fromUtf8("BAĞLAN"));
    EXPECT_EQ(LangThreadLocale(), locale);
}

TEST_F(LangFileTest, SectionOfTheLanguageReplacesOnlyItsKeys) {
    // The file opens with a UTF-8 byte order mark and mixes LF with CRLF; neither may end up in a
    // name or a text. Section 0 gives the same key another text, so a wrong section would show as
    // BAGLAN0.
    writeLangFile("\xEF\xBB\xBF[0]\nClient_fMain_aConnect_Caption=BAGLAN0\n"
                  "[1]\r\nClient_fMain_aConnect_Caption=CONNECT\r\n"
                  "client_info_connecting=Connecting = please wait\r\n"
                  "Client_NotAKey=added?\r\n");
    apply(1);
    EXPECT_EQ(GetLangText("Client_fMain_aConnect_Caption"), "CONNECT");
    // Keys ignore case in the file; a text may itself hold "=".
    EXPECT_EQ(GetLangText("CLIENT_INFO_CONNECTING"), "Connecting = please wait");
    EXPECT_EQ(GetLangText("Client_fSettings_btnSave_Caption"), "Kaydet");
    EXPECT_EQ(GetLangText("Client_NotAKey"), "");
    // A key unknown to the catalogue is skipped, not added, so the count stays.
    EXPECT_EQ(Catalogue().Count(), defaultCount());
    EXPECT_EQ(CurrentLCID, 0x09u);
    EXPECT_EQ(LangThreadLocale(), 0x09u);
}

TEST_F(LangFileTest, EmptyTextRemovesTheKeyForGood) {
    writeLangFile(
        "[1]\nClient_fAbout_btnOk_Caption=\n[3]\nClient_fAbout_btnOk_Caption=Ne rregull\n");
    apply(1);
    EXPECT_EQ(GetLangText("Client_fAbout_btnOk_Caption"), "");
    // The key itself is gone, so section 3 has nothing to replace and cannot bring it back.
    EXPECT_EQ(Catalogue().Count(), defaultCount() - 1);
    apply(3);
    EXPECT_EQ(GetLangText("Client_fAbout_btnOk_Caption"), "");
}

TEST_F(LangFileTest, SwitchingToALanguageWithoutSectionKeepsThePreviousTexts) {
    writeLangFile("[1]\nClient_fMain_aConnect_Caption=CONNECT\n");
    apply(1);
    // With no section 0 in the file, neither the text nor CurrentLCID moves, although apply has
    // set CurrentLanguage to 0.
    apply(0);
    EXPECT_EQ(GetLangText("Client_fMain_aConnect_Caption"), "CONNECT");
    EXPECT_EQ(CurrentLCID, 0x09u);
}

TEST_F(LangFileTest, LocaleFollowsTheAppliedSection) {
    writeLangFile("[2]\nClient_fAbout_Caption=За нас\n[0]\nClient_fAbout_Caption=Hakkımızda\n");
    apply(2);
    EXPECT_EQ(GetLangText("Client_fAbout_Caption"), QString::fromUtf8("За нас"));
    EXPECT_EQ(LangThreadLocale(), 0x42Fu);
    // QLocale() returns Qt's default locale, so the loader has to move that together with the
    // thread's.
    EXPECT_EQ(QLocale().language(), QLocale::Macedonian);
    apply(0);
    EXPECT_EQ(LangThreadLocale(), 0x1Fu);
    EXPECT_EQ(QLocale().language(), QLocale::Turkish);
}

TEST_F(LangFileTest, TextsArePreservedExactly) {
    // Blanks around a key are dropped, but what follows "=" is kept whole: the trailing blank of
    // the first text and the leading blank of the second both survive.
    writeLangFile("[5]\nRDPPlugin_Error_UnknownContent=Άγνωστο περιεχόμενο: \n"
                  "  Client_fAbout_Caption  = Σχετικά\n");
    apply(5);
    EXPECT_EQ(GetLangText("RDPPlugin_Error_UnknownContent"),
              QString::fromUtf8("Άγνωστο περιεχόμενο: "));
    EXPECT_EQ(GetLangText("Client_fAbout_Caption"), QString::fromUtf8(" Σχετικά"));
}

TEST_F(LangFileTest, IndexBeyondTheLocaleTableMergesWithoutTouchingTheLocale) {
    writeLangFile("[6]\nClient_fAbout_Caption=Six\n");
    const std::uint32_t locale = LangThreadLocale();
    apply(6);
    EXPECT_EQ(GetLangText("Client_fAbout_Caption"), "Six");
    EXPECT_EQ(LangThreadLocale(), locale);
}

} // namespace
