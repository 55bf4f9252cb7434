// The news box's RTF reader: documents and their formats, code pages, plain messages, bad input.
#include "platform/richtext/richtext.h"
#include "tests/support/qtprint.h"

#include <QColor>
#include <QFile>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <ostream>
#include <span>

using krv::IsRtfDocument;
using krv::LoadRichText;
using krv::ReadRtf;

namespace {

// Reads into a fresh document, so no case sees what an earlier one left. Only the text survives:
// toPlainText() gives a paragraph's end and a line break alike as '\n', so cases that must tell
// them apart count blocks instead.
QString Read(const QByteArray& rtf) {
    QTextDocument document;
    ReadRtf(document, rtf);
    return document.toPlainText();
}

// A document and the text it gives.
struct TextCase {
    // Printed when the case fails, to tell it from its neighbours in the table.
    const char* what;
    QByteArray rtf;
    QString text;
};

// A mismatch is an EXPECT, so the rest of the table still runs and one run lists all the failing
// cases.
void ExpectTexts(std::span<const TextCase> cases) {
    for (const TextCase& c : cases)
        EXPECT_EQ(Read(c.rtf), c.text) << c.what;
}

// What the news box shows of a character's format.
struct Look {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    // RTF counts font sizes in half points, so \fs17 is 8.5 here.
    double points = 0; // 0: the box's own size
    QColor colour{};   // invalid: the box's own colour
    // Compares all five fields, the size exactly. That works because the sizes used are whole or
    // half points, which a double holds without rounding.
    bool operator==(const Look&) const = default;
};

// Stands in Look's own namespace, where gtest finds it by argument lookup; without it a failed
// comparison would print the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const Look& look) {
    return out << (look.bold ? "bold " : "") << (look.italic ? "italic " : "")
               << (look.underline ? "underline " : "") << look.points << "pt "
               << (look.colour.isValid() ? look.colour.name().toStdString() : "no colour");
}

// Reduces a format to the fields compared here. A property the format doesn't set comes out as
// Look's default, so Look{} means text in the box's own style.
Look LookOf(const QTextCharFormat& format) {
    Look look;
    // Weights above Bold count as bold too.
    look.bold = format.fontWeight() >= QFont::Bold;
    look.italic = format.fontItalic();
    look.underline = format.fontUnderline();
    look.points = format.fontPointSize();
    // Without the property, foreground() returns a default brush whose colour is a valid black,
    // and plain text would no longer equal Look{}.
    if (format.hasProperty(QTextFormat::ForegroundBrush))
        look.colour = format.foreground().color();
    return look;
}

// The format of the character at a position of the document's plain text.
QTextCharFormat FormatAt(const QTextDocument& document, int position) {
    // QTextCursor takes only a non-const document; the cursor is used for reading here, so the
    // cast changes nothing in it.
    QTextCursor cursor(const_cast<QTextDocument*>(&document));
    // charFormat() describes the character before the cursor, hence the step past the wanted one:
    // for position 0 the cursor stands at 1. The position must be that of a character in the text,
    // counted in UTF-16 units as indexOf() counts them.
    cursor.setPosition(position + 1);
    return cursor.charFormat();
}

// Every format the document's text carries, fragment by fragment.
std::vector<QTextCharFormat> Formats(const QTextDocument& document) {
    std::vector<QTextCharFormat> formats;
    // A fragment is a run of characters with one format. An empty paragraph has none, so an empty
    // document gives an empty list and a loop over it checks nothing.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            formats.push_back(it.fragment().charFormat());
    return formats;
}

// A fixed sequence of numbers, so that a failure can be repeated.
class Numbers {
public:
    // The seed is the whole state: equal seeds give equal sequences.
    explicit Numbers(std::uint32_t seed) : state_(seed) {}
    std::uint32_t next() {
        // Unsigned arithmetic wraps at 2^32, which is well defined and part of the sequence. From
        // seed 1 the state becomes 1664525 + 1013904223 = 1015568748, and next() returns that
        // divided by 256: 3967065.
        state_ = state_ * 1664525u + 1013904223u;
        // With a power-of-two modulus the lowest bits repeat after very few steps (the last one
        // just alternates), so they are dropped. Callers take a remainder or the low byte, where
        // that would show.
        return state_ >> 8;
    }

private:
    std::uint32_t state_;
};

// Draws one number for each byte and keeps its low eight bits, so zero bytes and bytes above 0x7F
// turn up as well. The generator is passed by reference and moves on, so a second call gives
// different bytes.
QByteArray JunkBytes(int size, Numbers& numbers) {
    QByteArray bytes(size, '\0');
    for (char& b : bytes)
        b = char(numbers.next());
    return bytes;
}

// Pieces of RTF in any order: words, destinations, escapes and braces that do not match.
QByteArray JunkRtf(int pieces, Numbers& numbers) {
    // Many pieces lack the blank that would end their control word, so neighbours fuse into new
    // input: "\\" before "{" makes an escaped brace, before "x" a control word, and "\\'" takes
    // its hex digits from whatever follows.
    static const char* const kPieces[] = {"{",
                                          "}",
                                          "\\par ",
                                          "\\b ",
                                          "\\b0",
                                          "\\i",
                                          "\\ul ",
                                          "\\plain ",
                                          "\\u-10179?",
                                          "\\u286",
                                          "\\u65532?",
                                          "\\uc0 ",
                                          "\\uc3",
                                          "\\'",
                                          "\\'fe",
                                          "\\'8",
                                          "\\'82\\'a0",
                                          "\\bin3 ",
                                          "\\*",
                                          "\\fonttbl",
                                          "\\colortbl;",
                                          "\\red300",
                                          ";",
                                          "\\f1",
                                          "\\f0",
                                          "\\deff1",
                                          "\\fcharset128 ",
                                          "\\ansicpg932",
                                          "\\cf1 ",
                                          "\\fs99999 ",
                                          "\\pict ",
                                          "\\v ",
                                          "\\line ",
                                          "\\tab",
                                          "\\\\",
                                          "\\",
                                          "x",
                                          "\xFE",
                                          " ",
                                          "\r\n",
                                          "\\qc ",
                                          "\\pard",
                                          "\\field",
                                          "\\fldinst",
                                          "\\fldrslt",
                                          "HYPERLINK ",
                                          "\\object",
                                          "\\~"};
    // Counting the header's own brace, 21 groups are open before the first piece is added.
    QByteArray rtf = "{\\rtf1" + QByteArray(20, '{'); // so that a stray brace seldom ends it
    // The choice depends on the table's length, so adding or removing a piece changes the document
    // that a given seed produces.
    for (int i = 0; i < pieces; ++i)
        rtf += kPieces[numbers.next() % std::size(kPieces)];
    // The groups are left open on purpose of the test: the reader has to cope with a document that
    // simply stops.
    return rtf;
}

// No character the text box must not hold: controls, frame marks, object placeholders.
bool OnlyShowableCharacters(const QString& text) {
    // Goes through UTF-16 units, so the halves of a surrogate pair pass and emoji are accepted.
    // The ranges equal those of Unshowable in fuzz_richtext.cpp; a change to one belongs in the
    // other too.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\n') || (u >= 0x7F && u <= 0x9F) ||
            (u >= 0xFDD0 && u <= 0xFDEF) || u == 0xFFFC || u == 0xFFFE || u == 0xFFFF)
            return false;
    }
    return true;
}

// The five bytes "{\rtf" at the very start decide, in lower case and with no version digit needed.
// A blank, a line end, a byte order mark or a word before them makes the stream a plain one.
TEST(RichText, RtfDocumentIsRecognisedByItsFirstBytesOnly) {
    struct Case {
        QByteArray stream;
        bool rtf;
    };
    const Case cases[] = {
        {"{\\rtf1\\ansi x}", true},
        {"{\\rtf", true},
        {"{\\rtf1", true},
        {"", false},
        {"{\\rt", false},
        {" {\\rtf1 x}", false},
        {"\r\n{\\rtf1 x}", false},
        {"\xEF\xBB\xBF{\\rtf1 x}", false},
        {"{\\RTF1 x}", false},
        {"{ \\rtf1 x}", false},
        {"Haber {\\rtf1 x}", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsRtfDocument(c.stream), c.rtf) << c.stream.toStdString();
}

// Covers what counts as text in a well-formed document. The blank after a control word belongs to
// the word: in "\b0  x" the first blank ends \b0 and the second is text, giving "bold x".
TEST(RichText, DocumentsGiveTheirText) {
    const TextCase cases[] = {
        {"words", "{\\rtf1\\ansi Sefer saatleri}", "Sefer saatleri"},
        {"the blank ending a word is no text", "{\\rtf1\\b bold\\b0  x}", "bold x"},
        {"paragraphs", "{\\rtf1 a\\par b\\par c}", "a\nb\nc"},
        {"an empty paragraph between two", "{\\rtf1 a\\par\\par b}", "a\n\nb"},
        {"the last \\par opens no paragraph", "{\\rtf1 a\\par}", "a"},
        {"line breaks", "{\\rtf1 a\\line b}", "a\nb"},
        {"tabs", "{\\rtf1 a\\tab b\tc}", "a\tb\tc"},
        {"escaped symbols", "{\\rtf1 \\{x\\} \\\\}", "{x} \\"},
        {"line ends of the source are no text", "{\\rtf1 a\r\nb\nc\rd}", "abcd"},
        {"a backslash before a line end is a paragraph", "{\\rtf1 a\\\nb}", "a\nb"},
        {"named characters", "{\\rtf1 \\emdash\\endash\\bullet\\lquote\\rquote}",
         QString::fromUtf8("—–•‘’")},
        {"groups keep their text", "{\\rtf1 a{b{c}d}e}", "abcde"},
        {"unknown words are left out", "{\\rtf1 a\\foo12 b\\bar-3\\baz c}", "abc"},
        {"fifty nested groups",
         "{\\rtf1 " + QByteArray(50, '{') + "deep" + QByteArray(50, '}') + "}", "deep"},
        {"reading ends with the outermost group", "{\\rtf1 in}out", "in"},
    };
    ExpectTexts(cases);
}

// Groups whose content isn't message text vanish whole, nested groups included. Contrast unknown
// words without a star, which are dropped while the text around them stays.
TEST(RichText, IgnorableDestinationsAreLeftOut) {
    const TextCase cases[] = {
        {"font table", "{\\rtf1{\\fonttbl{\\f0\\fswiss\\fcharset162 Tahoma;}{\\f1 Arial;}}text}",
         "text"},
        {"colour table", "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}text}", "text"},
        {"style sheet", "{\\rtf1{\\stylesheet{\\s0\\f0 Normal;}{\\s1 heading 1;}}text}", "text"},
        {"information", "{\\rtf1{\\info{\\title Haber}{\\author Yazar}{\\creatim\\yr2024}}text}",
         "text"},
        {"starred destination", "{\\rtf1{\\*\\generator Writer 10;}{\\*\\unknown{a}b}text}",
         "text"},
        {"starred destination with its own groups", "{\\rtf1 a{\\*\\x{\\b b{c}}d}e}", "ae"},
        {"picture", "{\\rtf1 a{\\pict\\pngblip\\picw10\\pich10 89504e470d0a1a0a}b}", "ab"},
        {"picture with its alternative",
         "{\\rtf1 a{\\*\\shppict{\\pict\\pngblip 8950}}{\\nonshppict{\\pict\\wmetafile8 0100}}b}",
         "ab"},
        {"object", "{\\rtf1 a{\\object\\objemb{\\*\\objclass Paint}{\\*\\objdata 0105}}b}", "ab"},
        {"binary data, braces and all", "{\\rtf1 a{\\*\\blob\\bin6 }}\\{{\\}b}", "ab"},
        {"hidden text", "{\\rtf1 a{\\v hidden}b\\v c\\v0 d}", "abd"},
        {"link: its text only",
         "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"http://x.example/\"}"
         "{\\fldrslt Duyuru}}}",
         "Duyuru"},
        {"header and footer", "{\\rtf1{\\header h}{\\footer f}text}", "text"},
    };
    ExpectTexts(cases);
}

// The link's visible text is itself HTML, so the test catches both a field turned into an anchor
// and text handed to an HTML parser.
TEST(RichText, LinksAreNeitherAnchorsNorHtml) {
    QTextDocument document;
    ReadRtf(document, "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"http://x.example/\"}"
                      "{\\fldrslt <a href=\"http://y.example/\">Duyuru</a>}}}");
    // The tag must come out letter for letter; this also proves that there is text for the loop
    // below to look at.
    EXPECT_EQ(document.toPlainText(), "<a href=\"http://y.example/\">Duyuru</a>");
    for (const QTextCharFormat& format : Formats(document)) {
        EXPECT_FALSE(format.isAnchor());
        EXPECT_TRUE(format.anchorHref().isEmpty());
        EXPECT_FALSE(format.isImageFormat());
    }
}

// Formats hold until changed or until their group closes, when the enclosing group's return: in
// "\fs24{\fs48 L}S" L has 24 points and S 12 again. \plain clears them all, \par clears none.
TEST(RichText, CharactersTakeTheFormatsOfTheirGroup) {
    const QColor red(255, 0, 0), blue(0, 0, 255);
    // The table opens with an empty entry, so \cf0 is the box's own colour, \cf1 red and \cf2
    // blue.
    const QByteArray colours = "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}";
    struct Case {
        QByteArray rtf;
        QString part; // the first place of this text in the document
        Look look;
    };
    // Out-of-range values: a huge \fs stops at 1638 points, the limit the fuzz target checks too,
    // and a negative one sets no size. A \cf outside the table gives the box's colour. Colour
    // parts are clamped to 0..255, so \red999\green-5 is plain red. A table without the empty
    // first entry makes \cf0 a real colour.
    const Case cases[] = {
        {"{\\rtf1 n\\b B\\b0 n}", "B", {.bold = true}},
        {"{\\rtf1 n\\b B\\b0 n}", "n", {}},
        {"{\\rtf1 \\b\\b0 N}", "N", {}},
        {"{\\rtf1 {\\i I}N}", "I", {.italic = true}},
        {"{\\rtf1 {\\i I}N}", "N", {}},
        {"{\\rtf1 \\ul U\\ulnone N}", "U", {.underline = true}},
        {"{\\rtf1 \\ul U\\ulnone N}", "N", {}},
        {"{\\rtf1 \\uldb U\\ul0 N}", "U", {.underline = true}},
        {"{\\rtf1 \\uldb U\\ul0 N}", "N", {}},
        {"{\\rtf1 \\b\\i\\ul X}", "X", {.bold = true, .italic = true, .underline = true}},
        {"{\\rtf1 \\fs36 S}", "S", {.points = 18}},
        {"{\\rtf1 \\fs17 S}", "S", {.points = 8.5}},
        {"{\\rtf1 \\fs24{\\fs48 L}S}", "S", {.points = 12}},
        {"{\\rtf1 \\fs24{\\fs48 L}S}", "L", {.points = 24}},
        {"{\\rtf1 \\fs-8 S}", "S", {}},
        {"{\\rtf1 \\fs99999999999 S}", "S", {.points = 1638}},
        {"{\\rtf1" + colours + "\\cf1 R\\cf2 B\\cf0 D}", "R", {.colour = red}},
        {"{\\rtf1" + colours + "\\cf1 R\\cf2 B\\cf0 D}", "B", {.colour = blue}},
        {"{\\rtf1" + colours + "\\cf1 R\\cf2 B\\cf0 D}", "D", {}},
        {"{\\rtf1" + colours + "\\cf9 X}", "X", {}},
        {"{\\rtf1" + colours + "\\cf-1 X}", "X", {}},
        {"{\\rtf1{\\colortbl\\red0\\green128\\blue0;}\\cf0 G}", "G", {.colour = QColor(0, 128, 0)}},
        {"{\\rtf1{\\colortbl;\\red999\\green-5\\blue0;}\\cf1 C}", "C", {.colour = red}},
        {"{\\rtf1" + colours + "\\b\\i\\ul\\fs40\\cf1 X\\plain P}", "P", {}},
        {"{\\rtf1" + colours + "\\b\\fs40\\cf2 X\\par P}",
         "P",
         {.bold = true, .points = 20, .colour = blue}},
    };
    for (const Case& c : cases) {
        QTextDocument document;
        ReadRtf(document, c.rtf);
        const int at = int(document.toPlainText().indexOf(c.part));
        // If the part is missing, indexOf() gives -1 and the format read below would belong to
        // some other place, so the test stops here.
        ASSERT_GE(at, 0) << c.rtf.toStdString();
        for (int i = at; i < at + c.part.size(); ++i)
            EXPECT_EQ(LookOf(FormatAt(document, i)), c.look) << c.rtf.toStdString();
    }
}

// An alignment carries over to the next paragraph until another one or \pard replaces it. Here
// \pard takes back the centring of the first paragraph, while \qr and \qj simply override what
// came before.
TEST(RichText, ParagraphsTakeTheirAlignment) {
    QTextDocument document;
    ReadRtf(document, "{\\rtf1 \\qc Orta\\par\\pard Sol\\par\\qr Sag\\par\\qj Iki}");
    // Must hold before the blocks are looked up by number, since a missing number would give an
    // invalid block with default formats.
    ASSERT_EQ(document.blockCount(), 4);
    EXPECT_EQ(document.findBlockByNumber(0).blockFormat().alignment(), Qt::AlignHCenter);
    // alignment() also reports AlignLeft for a paragraph that has no alignment set, so either way
    // of resetting passes.
    EXPECT_EQ(document.findBlockByNumber(1).blockFormat().alignment(), Qt::AlignLeft);
    EXPECT_EQ(document.findBlockByNumber(2).blockFormat().alignment(), Qt::AlignRight);
    EXPECT_EQ(document.findBlockByNumber(3).blockFormat().alignment(), Qt::AlignJustify);
}

// The font's character set or code page comes first, then \ansicpg, then Turkish. In the two-font
// case byte FE is þ under \f0 (1252) and ş under \f1 (1254); the inner group's \f0 ends with the
// group, hence "þşþş".
TEST(RichText, BytesAreReadInTheirCodePage) {
    const TextCase cases[] = {
        {"Turkish when the document names none", "{\\rtf1\\ansi \\'fe\\'dd\\'f0\\'de\\'fd}",
         QString::fromUtf8("şİğŞı")},
        {"raw bytes too", "{\\rtf1 \xFE\xDD\xF0}", QString::fromUtf8("şİğ")},
        {"upper-case hex digits", "{\\rtf1 \\'FE\\'Dd}", QString::fromUtf8("şİ")},
        {"\\ansicpg1254", "{\\rtf1\\ansi\\ansicpg1254 \\'fe\\'dd\\'f0}", QString::fromUtf8("şİğ")},
        {"\\ansicpg1252", "{\\rtf1\\ansi\\ansicpg1252 \\'fe\\'dd\\'f0}", QString::fromUtf8("þÝð")},
        {"an unknown code page is the system's", "{\\rtf1\\ansi\\ansicpg65001 \\'fe}",
         QString::fromUtf8("ş")},
        {"a huge code page is the system's", "{\\rtf1\\ansi\\ansicpg99999999999 \\'fe}",
         QString::fromUtf8("ş")},
        {"the font's character set",
         "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset162 Tahoma;}}"
         "\\f0\\'fe\\f1\\'fe{\\f0\\'fe}\\'fe}",
         QString::fromUtf8("þşþş")},
        {"an ANSI font follows the document",
         "{\\rtf1\\ansi\\ansicpg1254{\\fonttbl{\\f0\\fcharset0 Tahoma;}}\\f0\\'fe}",
         QString::fromUtf8("ş")},
        {"the default font's character set",
         "{\\rtf1\\ansi\\ansicpg1252\\deff1{\\fonttbl{\\f1\\fcharset161 Arial;}}\\'e1}",
         QString::fromUtf8("α")},
        {"the font's code page",
         "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f2\\cpg1251 X;}}\\f2\\'e0}",
         QString::fromUtf8("а")},
        {"\\u with a one-character fallback", "{\\rtf1 \\u286?x}", QString::fromUtf8("Ğx")},
        {"\\uc1 is the default", "{\\rtf1\\uc1 \\u286?\\u305?}", QString::fromUtf8("Ğı")},
        {"\\uc0 has no fallback", "{\\rtf1\\uc0 \\u286 x}", QString::fromUtf8("Ğx")},
        {"\\uc2", "{\\rtf1\\uc2 \\u286\\'3f\\'3fx}", QString::fromUtf8("Ğx")},
        {"a \\'hh fallback", "{\\rtf1 \\u351\\'fe x}", QString::fromUtf8("ş x")},
        {"a control word as fallback", "{\\rtf1 \\u286\\emdash x}", QString::fromUtf8("Ğx")},
        {"\\uc holds in its group", "{\\rtf1 {\\uc0 \\u286}\\u286?x}", QString::fromUtf8("ĞĞx")},
        {"a group ends the fallback", "{\\rtf1\\uc3 {\\u286}x}", QString::fromUtf8("Ğx")},
        {"negative 16-bit numbers", "{\\rtf1 \\u-1279?}", QString::fromUtf8("ﬁ")},
        {"surrogate pair", "{\\rtf1 \\u-10179?\\u-8704?}", QString::fromUtf8("😀")},
    };
    ExpectTexts(cases);
}

// Each code page is tried twice where it can be: named by \ansicpg, then by the character set of a
// font.
TEST(RichText, EveryWindowsCodePageIsReadByNumberAndByCharacterSet) {
    struct Case {
        int codePage;
        int charset; // 0: none names this code page alone
        // In the East Asian pages two \'hh escapes make one character, so the reader has to join
        // bytes before decoding: 82 A0 in 932 is あ.
        QByteArray bytes;
        QString text;
    };
    const Case cases[] = {
        {874, 222, "\\'a1", QString::fromUtf8("ก")},
        {932, 128, "\\'82\\'a0", QString::fromUtf8("あ")},
        {936, 134, "\\'b0\\'a1", QString::fromUtf8("啊")},
        {949, 129, "\\'b0\\'a1", QString::fromUtf8("가")},
        {950, 136, "\\'a4\\'a4", QString::fromUtf8("中")},
        {1250, 238, "\\'9a", QString::fromUtf8("š")},
        {1251, 204, "\\'e0", QString::fromUtf8("а")},
        {1252, 0, "\\'fe", QString::fromUtf8("þ")},
        {1253, 161, "\\'e1", QString::fromUtf8("α")},
        {1254, 162, "\\'fe", QString::fromUtf8("ş")},
        {1255, 177, "\\'e0", QString::fromUtf8("א")},
        {1256, 178, "\\'c7", QString::fromUtf8("ا")},
        {1257, 186, "\\'e0", QString::fromUtf8("ą")},
        {1258, 163, "\\'fe", QString::fromUtf8("₫")},
    };
    for (const Case& c : cases) {
        const QByteArray number = QByteArray::number(c.codePage);
        EXPECT_EQ(Read("{\\rtf1\\ansi\\ansicpg" + number + " " + c.bytes + "}"), c.text)
            << "code page " << c.codePage;
        // Character set 0 leaves the choice to the document's code page, so there is no second way
        // to name 1252.
        if (c.charset) {
            // The document itself says 1252, so the font has to override it: with character set
            // 162, byte FE must read as ş where 1252 would give þ.
            EXPECT_EQ(Read("{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f3\\fcharset" +
                           QByteArray::number(c.charset) + " X;}}\\f3 " + c.bytes + "}"),
                      c.text)
                << "character set " << c.charset;
        }
    }
}

// Broken input is never an error: the reader keeps what it understood up to the break and drops
// the unfinished piece.
TEST(RichText, BadInputGivesWhatCanBeRead) {
    // Far deeper than the fifty groups whose text must be kept. Text at this depth is left out,
    // yet the braces still have to be counted, or the "b" after the closing ones would be lost.
    const QByteArray deep(100000, '{');
    const QByteArray deepEnd(100000, '}');
    const TextCase cases[] = {
        {"empty", "", ""},
        {"only the header", "{\\rtf1", ""},
        {"cut after text", "{\\rtf1 abc", "abc"},
        {"cut in a control word", "{\\rtf1 abc\\b", "abc"},
        {"cut after a backslash", "{\\rtf1 abc\\", "abc"},
        {"cut in \\'hh", "{\\rtf1 ab\\'f", "ab"},
        {"cut after \\'", "{\\rtf1 ab\\'", "ab"},
        {"\\' without hex digits", "{\\rtf1 a\\'zzb}", "azzb"},
        {"cut in \\u", "{\\rtf1 a\\u", "a"},
        {"cut in the fallback", "{\\rtf1\\uc4 a\\u286??", QString::fromUtf8("aĞ")},
        {"cut in the font table", "{\\rtf1{\\fonttbl{\\f0 Ari", ""},
        {"cut in the colour table", "{\\rtf1{\\colortbl;\\red255", ""},
        {"cut in binary data", "{\\rtf1 a\\bin99 xy", "a"},
        {"more closing braces", "{\\rtf1 a}}}b", "a"},
        {"closing braces first", "}}}{\\rtf1 a}", "a"},
        {"closing braces in groups", "{\\rtf1 {a}}}b}}", "a"},
        {"unclosed groups", "{\\rtf1 {{a}b", "ab"},
        {"100000 nested groups", "{\\rtf1 a" + deep + "deep" + deepEnd + "b}", "ab"},
        {"100000 unclosed groups", "{\\rtf1 a" + deep + "deep", "a"},
        {"100000 closing braces", "{\\rtf1 a" + deepEnd, "a"},
        {"huge \\u", "{\\rtf1 \\u99999999999?x}", "x"},
        {"huge negative \\u", "{\\rtf1 \\u-99999999999?x}", "x"},
        {"\\u beyond Unicode", "{\\rtf1 \\u1114112?x}", "x"},
        {"\\u of a control", "{\\rtf1 a\\u7?\\u0?b}", "ab"},
        {"\\u of an object placeholder", "{\\rtf1 a\\u65532?b}", "ab"},
        {"a lone surrogate", "{\\rtf1 a\\u-10179?b}",
         QString::fromUtf8("a\xEF\xBF\xBD"
                           "b")},
        {"huge \\uc", "{\\rtf1 {\\uc99999999999 \\u286 abc}d}", QString::fromUtf8("Ğd")},
        {"negative \\uc", "{\\rtf1\\uc-4 \\u286 x}", QString::fromUtf8("Ğx")},
        {"huge \\bin", "{\\rtf1 a\\bin99999999999 b}", "a"},
        {"negative \\bin", "{\\rtf1 a\\bin-5 b}", "ab"},
        {"huge font number",
         "{\\rtf1\\ansicpg1252{\\fonttbl{\\f99999999999\\fcharset162 X;}}\\f99999999999 "
         "\\'fe}",
         QString::fromUtf8("ş")},
        {"a word of 100000 letters", "{\\rtf1 a\\" + QByteArray(100000, 'x') + " b}", "ab"},
        {"a number of 100000 digits", "{\\rtf1 a\\fs" + QByteArray(100000, '9') + " b}", "ab"},
        {"control bytes", "{\\rtf1 a" + QByteArray::fromHex("0102001b7f") + "b}", "ab"},
        {"a star alone", "{\\rtf1 a{\\*}b}", "ab"},
    };
    ExpectTexts(cases);
}

TEST(RichText, JunkNeverBreaksTheDocument) {
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        // One generator serves both junk makers in turn, so changing the byte count or their order
        // changes the pieces each seed yields.
        Numbers numbers(seed);
        const QByteArray bytes = JunkBytes(16384, numbers);
        // Raw bytes seldom look like RTF, so the same bytes are tried again behind a header; the
        // third input is made of real control words and reaches deeper into the reader.
        for (const QByteArray& rtf : {bytes, "{\\rtf1 " + bytes, JunkRtf(4000, numbers)}) {
            QTextDocument document;
            ReadRtf(document, rtf);
            EXPECT_TRUE(OnlyShowableCharacters(document.toPlainText())) << "seed " << seed;
            for (const QTextCharFormat& format : Formats(document)) {
                EXPECT_FALSE(format.isAnchor()) << "seed " << seed;
                EXPECT_FALSE(format.isImageFormat()) << "seed " << seed;
            }
        }
    }
}

// The first document is bold and has two paragraphs, the second neither, so left-over text or
// formatting would show.
TEST(RichText, ReadingReplacesWhatTheDocumentHeld) {
    QTextDocument document;
    ReadRtf(document, "{\\rtf1 \\b eski\\par metin}");
    ReadRtf(document, "{\\rtf1 yeni}");
    EXPECT_EQ(document.toPlainText(), "yeni");
    EXPECT_EQ(LookOf(FormatAt(document, 0)), Look{});
}

// A message that doesn't start with "{\rtf" is shown literally, whether it holds HTML or has RTF
// further in. Comparing the text shows that no markup was consumed; the format checks show that
// none was applied.
TEST(RichText, PlainMessagesAreShownAsTheyAre) {
    const QString messages[] = {
        "<b>x</b>",
        "<html><body><img src=\"http://x.example/a.png\"><a href=\"http://x.example/\">y</a>",
        QString::fromUtf8("Sayın acentelerimiz,\nyeni sürüm yayında.\n\nİyi satışlar"),
        QString::fromUtf8("Αγαπητοί πράκτορες — Уважаеми агенти"),
        " {\\rtf1 \\b not rtf}",
        "Haber: {\\rtf1 \\b x}",
        "{\\RTF1 \\b x}",
    };
    for (const QString& message : messages) {
        QTextDocument document;
        LoadRichText(document, message);
        EXPECT_EQ(document.toPlainText(), message);
        for (const QTextCharFormat& format : Formats(document)) {
            EXPECT_NE(format.fontWeight(), QFont::Bold) << message.toStdString();
            EXPECT_FALSE(format.isAnchor()) << message.toStdString();
            EXPECT_FALSE(format.isImageFormat()) << message.toStdString();
        }
    }
}

TEST(RichText, RtfMessagesAreReadInTheWorkstationsCodePage) {
    struct Case {
        QString message;
        QString text;
    };
    const Case cases[] = {
        {QString::fromUtf8("{\\rtf1 Dikkat: Şoför ğüşıöç İĞÜŞÖÇ}"),
         QString::fromUtf8("Dikkat: Şoför ğüşıöç İĞÜŞÖÇ")},
        {"{\\rtf1 \\'fe\\u8364?}", QString::fromUtf8("ş€")},
        // Characters the code page cannot hold reach the reader as '?', as on the workstation.
        {QString::fromUtf8("{\\rtf1 Ωж😀}"), "???"},
        {QString::fromUtf8("{\\rtf1 a\r\nb\\par c}"), "ab\nc"},
    };
    for (const Case& c : cases) {
        QTextDocument document;
        LoadRichText(document, c.message);
        EXPECT_EQ(document.toPlainText(), c.text) << c.message.toStdString();
    }
    // One document is used for both kinds of message in a row: the bold of the RTF one must not
    // carry over into the plain one.
    QTextDocument document;
    LoadRichText(document, "{\\rtf1 n\\b B}");
    EXPECT_EQ(LookOf(FormatAt(document, 1)), Look{.bold = true});
    LoadRichText(document, "<b>x</b>");
    EXPECT_EQ(document.toPlainText(), "<b>x</b>");
    EXPECT_EQ(LookOf(FormatAt(document, 0)), Look{});
}

TEST(RichText, ANewsDocumentAsAWordProcessorWritesIt) {
    QFile file(KRV_SOURCE_DIR "/tests/richtext/corpus/news-tr.rtf");
    // Without this stop, a file that can't be opened would read as empty and show up only as a
    // string of misleading mismatches.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QTextDocument document;
    ReadRtf(document, file.readAll());
    const QString text = document.toPlainText();
    EXPECT_EQ(text, QString::fromUtf8("Sayın Acentelerimiz\n"
                                      "Yeni sürümümüz yayında. Bilet ve fatura yazıcılarınızı "
                                      "kontrol ediniz.\nÜnvan: ĞŞİ\nAyrıntılar"));
    // The text has four lines but only three paragraphs, so one of its '\n' is a line break inside
    // a paragraph.
    EXPECT_EQ(document.blockCount(), 3);
    EXPECT_EQ(document.begin().blockFormat().alignment(), Qt::AlignHCenter);
    // The parentheses keep the commas between the braces from splitting the macro's arguments; a
    // Look with a single field does without them.
    EXPECT_EQ(LookOf(FormatAt(document, 0)),
              (Look{.bold = true, .points = 14, .colour = QColor(255, 0, 0)}));
    // Places are found by word, not by number, so they follow the text. Only the first letter of
    // each word is checked.
    EXPECT_EQ(LookOf(FormatAt(document, int(text.indexOf("Yeni")))), Look{.points = 9});
    EXPECT_EQ(LookOf(FormatAt(document, int(text.indexOf("Bilet")))),
              (Look{.italic = true, .points = 9}));
    EXPECT_EQ(LookOf(FormatAt(document, int(text.indexOf("fatura")))),
              (Look{.underline = true, .points = 9}));
    EXPECT_EQ(LookOf(FormatAt(document, int(text.indexOf("kontrol")))),
              (Look{.points = 9, .colour = QColor(0, 77, 187)}));
    EXPECT_EQ(LookOf(FormatAt(document, int(text.indexOf(QString::fromUtf8("Ayrıntılar"))))),
              (Look{.underline = true, .points = 9, .colour = QColor(0, 77, 187)}));
}

} // namespace
