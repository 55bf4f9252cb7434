// The language file the maker publishes, applied as the programs apply it: its English section
// gives every catalogue key a text that keeps what the programs and windows rely on (the
// placeholders they fill, the blanks of fragments they join, one accelerator per caption).
#include "texts/inifile.h"
#include "texts/uorvekinilang.h"
#include "texts/uresources.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

const QString kLangFile = QStringLiteral(KRV_SOURCE_DIR "/data/krvclient.lang.ini");

class EnglishLangFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        Catalogue() = DefaultCatalogue();
        CurrentLanguage = static_cast<std::uint8_t>(TLanguage::English);
        LoadLangFile(kLangFile);
    }
    void TearDown() override {
        Catalogue() = DefaultCatalogue();
        CurrentLanguage = 0;
    }

    // Every built-in key with its Turkish default, in catalogue order.
    static QList<QPair<QString, QString>> defaults() {
        QList<QPair<QString, QString>> all;
        const TextCatalogue turkish = DefaultCatalogue();
        for (int i = 0; i < turkish.Count(); ++i)
            all.append(turkish.At(i));
        return all;
    }
};

// The placeholders a text is formatted with: printf-style ones in order, then the numbered
// ones ("%1") sorted, since their order in a sentence is free. "%%" is a plain percent sign.
QStringList placeholders(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("%(%|\\d+|[-+ #0]*\\d*(?:\\.\\d+)?(?:ll|l|h)?[sdiuxXcf])"));
    QStringList printf;
    QStringList numbered;
    for (const QRegularExpressionMatch& m : pattern.globalMatch(text)) {
        const QString spec = m.captured(1);
        if (spec == u"%")
            continue;
        (spec.front().isDigit() ? numbered : printf).append(m.captured(0));
    }
    numbered.sort();
    return printf + numbered;
}

// The accelerator letters of a caption ("&&" is a literal ampersand), lower-cased.
QString accelerators(const QString& caption) {
    QString letters;
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&')
            continue;
        if (caption[i + 1] != u'&')
            letters += caption[i + 1].toLower();
        ++i;
    }
    return letters;
}

TEST_F(EnglishLangFileTest, TheSectionGivesEveryKeyItsOwnText) {
    const TMemIniFile ini = TMemIniFile::fromFile(kLangFile);
    ASSERT_TRUE(ini.SectionExists(QStringLiteral("1"))) << kLangFile.toStdString();
    // Turkish comes from the built-in defaults, never from the file.
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("0")));

    const TextCatalogue turkish = DefaultCatalogue();
    QHash<QString, QString> section;
    for (const auto& [key, text] : ini.ReadSectionValues(QStringLiteral("1"))) {
        // A misspelt key would be skipped by the loader and leave its Turkish text showing.
        EXPECT_TRUE(turkish.Contains(key)) << "not a catalogue key: " << key.toStdString();
        EXPECT_FALSE(section.contains(key)) << "given twice: " << key.toStdString();
        section.insert(key, text);
    }

    static const QRegularExpression turkishLetters(QStringLiteral("[çğıöşüÇĞİÖŞÜ]"));
    for (const auto& [key, tr] : defaults()) {
        const QString english = GetLangText(key);
        EXPECT_TRUE(section.contains(key)) << "no English text: " << key.toStdString();
        EXPECT_FALSE(english.trimmed().isEmpty()) << key.toStdString();
        EXPECT_EQ(english.toStdString(), section.value(key).toStdString()) << key.toStdString();
        EXPECT_FALSE(english.contains(turkishLetters))
            << "left in Turkish? " << key.toStdString() << ": " << english.toStdString();
    }
    EXPECT_EQ(Catalogue().Count(), turkish.Count());
    EXPECT_EQ(CurrentLCID, 0x09u);
}

TEST_F(EnglishLangFileTest, TextsKeepPlaceholdersBlanksAndStayOnOneLine) {
    for (const auto& [key, tr] : defaults()) {
        const QString english = GetLangText(key);
        if (english.isEmpty())
            continue; // reported by the test above
        const std::string where = key.toStdString() + ": \"" + english.toStdString() + '"';
        EXPECT_EQ(placeholders(english).join(u' ').toStdString(),
                  placeholders(tr).join(u' ').toStdString())
            << where;
        // Fragments are joined to a name or a number on the side where the Turkish has a blank.
        EXPECT_EQ(english.front().isSpace(), tr.front().isSpace()) << where;
        EXPECT_EQ(english.back().isSpace(), tr.back().isSpace()) << where;
        // The reader takes a text literally: an escape such as "\r" would be shown as typed.
        if (!tr.contains(u'\\')) {
            EXPECT_FALSE(english.contains(u'\\')) << where;
        }
    }
}

TEST_F(EnglishLangFileTest, CaptionsKeepOneAcceleratorEachAndNoWindowRepeatsALetter) {
    // The window of a caption is its key's first two parts: "Client_fSettings".
    QHash<QString, QHash<QChar, QString>> taken;
    for (const auto& [key, tr] : defaults()) {
        if (!key.endsWith(QLatin1String("_Caption")))
            continue;
        const QString english = GetLangText(key);
        const QString letters = accelerators(english);
        const std::string where = key.toStdString() + ": \"" + english.toStdString() + '"';
        EXPECT_EQ(letters.size(), accelerators(tr).size()) << where;
        if (letters.size() != 1)
            continue;
        EXPECT_TRUE(letters.front().isLetterOrNumber()) << where;
        const QString window = key.section(u'_', 0, 1);
        const QString other = taken[window].value(letters.front());
        EXPECT_TRUE(other.isEmpty())
            << where << " shares its accelerator with " << other.toStdString();
        taken[window].insert(letters.front(), key);
    }
    EXPECT_FALSE(taken.isEmpty());
}

} // namespace
