// The settings file behaves like the Windows private-profile functions, with atomic writes.
#include "platform/profile/profiledocument.h"
#include "platform/profile/profilefile.h"
#include "texts/krverror.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using krv::ProfileFile;

namespace {

// Checks reading and writing of the settings file against the bytes on disk. Most tests put raw
// bytes in place with write, go through ProfileFile, and compare either the value returned or the
// whole file left behind. Comparing whole files shows that a write changes its own line and leaves
// the quotes, comments, line ends and encoding of the others alone. The last test needs no file:
// it parses and serializes a ProfileDocument in memory.
class ProfileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Members are initialised in the order they are declared; path is built from dir, so dir has
    // to stay above it.
    QString path = dir.filePath("krvclient.ini");

    void write(const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray read() {
        QFile f(path);
        // A file that cannot be opened gives an empty array, the same as an empty file.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(ProfileTest, NamesIgnoreCaseAndBlanksAroundNamesAndValuesAreDropped) {
    write("; comment\r\n[ General ]\r\n  Language =  3  \r\nticketprinter=Epson LX\r\n");
    ProfileFile file(path);
    EXPECT_EQ(file.readString("general", "LANGUAGE"), "3");
    EXPECT_EQ(file.readInteger("GENERAL", "language", 0), 3);
    EXPECT_EQ(file.readString("general", "TicketPrinter"), "Epson LX");
    EXPECT_EQ(file.readString("general", "missing", "dflt"), "dflt");
    EXPECT_EQ(file.readString("other", "language", "dflt"), "dflt");
}

TEST_F(ProfileTest, AValueInQuotesIsReadWithoutThem) {
    struct Case {
        const char* written;
        const char* read;
    };
    // Outer blanks go first, then one matching quote at each end, and nothing more: "a"b" keeps
    // its middle quote. A lone quote is first and last character at once and must stay, or one
    // character would be taken off twice.
    const Case cases[] = {
        {"\"Bilet 1\"", "Bilet 1"},
        {"'Bilet 1'", "Bilet 1"},
        {"  \"Bilet 1\"  ", "Bilet 1"},
        {"\"  Bilet 1 \"", "  Bilet 1 "}, // the blanks inside the quotes stay
        {"\"\"", ""},
        {"\"a\"b\"", "a\"b"},
        // Only the same quote at both ends is taken off.
        {"\"Bilet 1'", "\"Bilet 1'"},
        {"\"Bilet 1", "\"Bilet 1"},
        {"Bilet 1\"", "Bilet 1\""},
        {"\"", "\""},
        {"Bilet \"1\"", "Bilet \"1\""},
    };
    for (const Case& c : cases) {
        write(QByteArray("[general]\nticketprinter=") + c.written + "\n");
        EXPECT_EQ(ProfileFile(path).readString("general", "ticketprinter"),
                  QString::fromUtf8(c.read))
            << c.written;
    }
}

TEST_F(ProfileTest, QuotesComeOffEveryKindOfReadAndAWriteKeepsTheOtherLinesAsWritten) {
    write("[general]\nlanguage=\"1\"\nticketprinter=\"Bilet 1\"\n[firms]\nF0='12|T01'\n");
    ProfileFile file(path);
    EXPECT_EQ(file.readInteger("general", "language", 0), 1);
    const auto firms = file.readSectionValues("firms");
    ASSERT_EQ(firms.size(), 1);
    EXPECT_EQ(firms[0].second, "12|T01");
    file.writeString("general", "reportprinter", "Rapor");
    // The new line goes in at the end of [general], not at the end of the file, and the quotes
    // that reads take off are still there.
    EXPECT_EQ(read(), QByteArray("[general]\nlanguage=\"1\"\nticketprinter=\"Bilet 1\"\n"
                                 "reportprinter=Rapor\n[firms]\nF0='12|T01'\n"));
}

TEST_F(ProfileTest, NonIntegerReadsAsDefault) {
    write("[general]\nlanguage=tr\n");
    EXPECT_EQ(ProfileFile(path).readInteger("general", "language", 0), 0);
}

TEST_F(ProfileTest, MissingFileReadsEmptyAndFirstWriteCreatesIt) {
    ProfileFile file(path);
    EXPECT_TRUE(file.readSectionValues("firms").isEmpty());
    EXPECT_EQ(file.readString("general", "language", "0"), "0");
    // Reading must not create the file as a side effect.
    EXPECT_FALSE(QFile::exists(path));
    file.writeString("general", "language", "1");
    EXPECT_EQ(read(), "[general]\nlanguage=1\n");
}

TEST_F(ProfileTest, SectionValuesComeInFileOrderAndWritesKeepOtherLines) {
    write("[firms]\r\nF1=7|B\r\n; note\r\nF0=12|A|x\r\n[general]\r\nlanguage=0\r\n");
    ProfileFile file(path);
    // The comment line between the two entries is not returned as a value, and F1 stays ahead of
    // F0 because nothing is sorted.
    const auto values = file.readSectionValues("FIRMS");
    ASSERT_EQ(values.size(), 2);
    EXPECT_EQ(values[0].second, "7|B");
    EXPECT_EQ(values[1].second, "12|A|x");
    file.writeString("GENERAL", "Language", "2");
    file.writeString("general", "reportprinter", "R");
    file.writeString("firms", "f1", "9|C");
    // A replaced line takes the spelling of the caller, so F1 becomes f1 and language becomes
    // Language, while the header keeps its own although GENERAL was asked for. The added line gets
    // the CRLF the file already uses.
    EXPECT_EQ(read(), "[firms]\r\nf1=9|C\r\n; note\r\nF0=12|A|x\r\n[general]\r\nLanguage=2\r\n"
                      "reportprinter=R\r\n");
}

TEST_F(ProfileTest, EraseSectionRemovesItWhole) {
    write("[firms]\nF0=1|A\nF1=2|B\n[general]\nlanguage=1\n");
    ProfileFile file(path);
    file.eraseSection("Firms");
    EXPECT_EQ(read(), "[general]\nlanguage=1\n");
    file.eraseSection("firms"); // nothing left to erase: the file is not rewritten
    EXPECT_EQ(read(), "[general]\nlanguage=1\n");
}

TEST_F(ProfileTest, Utf16FileIsReadAndWrittenAsUtf16) {
    const QString text = QString::fromUtf8("[general]\r\nticketprinter=Yazıcı Ğ\r\n");
    QByteArray bytes("\xFF\xFE", 2);
    // size() counts 16-bit units, hence the doubling. utf16() gives the host's byte order, which
    // matches the little-endian mark FF FE on a little-endian machine.
    bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    write(bytes);
    ProfileFile file(path);
    EXPECT_EQ(file.readString("general", "ticketprinter"), QString::fromUtf8("Yazıcı Ğ"));
    file.writeString("general", "billprinter", QString::fromUtf8("Şekil"));
    const QByteArray after = read();
    ASSERT_TRUE(after.startsWith("\xFF\xFE"));
    // The two bytes of the mark are stepped over and the rest is halved back into 16-bit units.
    const QString decoded = QString::fromUtf16(
        reinterpret_cast<const char16_t*>(after.constData() + 2), (after.size() - 2) / 2);
    EXPECT_EQ(decoded,
              QString::fromUtf8("[general]\r\nticketprinter=Yazıcı Ğ\r\nbillprinter=Şekil\r\n"));
}

TEST_F(ProfileTest, Utf8TextIsKeptByteForByte) {
    write("[general]\nticketprinter=Yazıcı\n");
    ProfileFile file(path);
    EXPECT_EQ(file.readString("general", "ticketprinter"), QString::fromUtf8("Yazıcı"));
    file.writeString("general", "okcserialport", "/dev/ttyS0");
    // No byte order mark is put in front of a file that had none.
    EXPECT_EQ(read(), QByteArray("[general]\nticketprinter=Yazıcı\nokcserialport=/dev/ttyS0\n"));
}

TEST_F(ProfileTest, RefusedWriteRaisesWithThePathAndChangesNothing) {
    // A folder that is really a file refuses every write, also for root.
    const QString blocker = dir.filePath("notafolder");
    // The temporary QFile creates an empty file and closes it at the end of the statement.
    QFile(blocker).open(QIODevice::WriteOnly);
    const QString refused = blocker + "/krvclient.ini";
    ProfileFile file(refused);
    try {
        file.writeString("general", "language", "1");
        // FAIL returns from the test without throwing, so the handler below sees only what
        // writeString raises.
        FAIL() << "no error";
    } catch (const krv::Error& e) {
        EXPECT_EQ(e.code(), krv::ErrorCode::ProfileWrite);
        EXPECT_EQ(e.text(), "Unable to write to " + refused);
        EXPECT_FALSE(e.detail().isEmpty());
    }
}

TEST_F(ProfileTest, WritesReplaceTheFileAtomically) {
    write("[general]\nlanguage=0\n");
    struct stat before {};
    // The inode number stands for the identity of the file: rewriting in place would keep it.
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &before), 0);
    ProfileFile(path).writeString("general", "language", "4");
    struct stat after {};
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &after), 0);
    // A new file took the old one's place by rename; nothing half-written was left beside it.
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"krvclient.ini"});
    EXPECT_EQ(read(), "[general]\nlanguage=4\n");
}

// Whatever the umask leaves, the file is its owner's to write and at most readable by others;
// a rewrite keeps a stricter mode and mends a looser one.
TEST_F(ProfileTest, TheWrittenFileHasItsOwnModeWhateverTheUmask) {
    struct Case {
        int before; // -1: no file yet
        int after;
    };
    // An existing file ends with its old mode masked by 0644: 0777 becomes 0644, 0640 stays 0640.
    // A new file gets 0644 outright.
    const Case cases[] = {{-1, 0644}, {0666, 0644}, {0777, 0644}, {0600, 0600}, {0640, 0640}};
    // With a mask of 0 nothing is taken off by the system, so the mode found later is the writer's
    // own doing. Under a mask of 022, a file created with 0666 would come out as 0644 anyway.
    const mode_t saved = umask(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        QFile::remove(path);
        if (c.before >= 0) {
            write("[general]\nlanguage=0\n");
            // chmod ignores the umask, so the starting mode is exactly the one in the table.
            ASSERT_EQ(chmod(QFile::encodeName(path).constData(), mode_t(c.before)), 0);
        }
        ProfileFile(path).writeString("general", "language", "1");
        struct stat status {};
        ASSERT_EQ(stat(QFile::encodeName(path).constData(), &status), 0);
        // st_mode also holds the file type; 07777 keeps the permission bits and the three special
        // ones.
        EXPECT_EQ(status.st_mode & 07777, mode_t(c.after));
    }
    // The umask belongs to the whole process, so later tests would inherit the 0.
    umask(saved);
}

TEST(ProfileDocument, SurvivesArbitraryBytes) {
    const char bytes[] = "[\n]=\n=x\n[a\n\xFF\xFE\x00[";
    // The size is passed because the bytes hold a zero in the middle; minus 1 drops just the
    // terminator of the literal.
    const QByteArray odd(bytes, sizeof bytes - 1);
    krv::ProfileDocument doc = krv::ProfileDocument::parse(odd);
    doc.set("s", "k", "v");
    QString value;
    // The input ends in an unclosed bracket without a line end, so finding the value after a round
    // trip shows that such leftovers do not swallow the added section. Asking for S and K also
    // shows that names are matched without case.
    EXPECT_TRUE(krv::ProfileDocument::parse(doc.serialize()).find("S", "K", &value));
    EXPECT_EQ(value, "v");
}

} // namespace
