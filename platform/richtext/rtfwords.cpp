/*
 * Maps the name of an RTF control word to what the reader does with it. The table is built once,
 * on the first call, from lists of words that share a meaning and a list of single ones, and is
 * only read afterwards. A meaning is an action plus, for characters and alignments, a value;
 * parameters such as the 24 of \fs24 are no part of the name and are left to the caller.
 */
#include "platform/richtext/rtfwords.h"

#include <Qt>

#include <unordered_map>

namespace krv::rtf {

// The match is exact and case-sensitive, and name need not end in a null character, so it can
// point straight into the document's bytes. The result is null for an unknown word; otherwise it
// points into the static table and stays valid until the program ends.
const WordMeaning* FindWord(std::string_view name) {
    // Destinations whose content is never shown: tables and properties of the document, pictures
    // and objects, headers, notes, field instructions (a link is shown by its result only).
    static const std::unordered_map<std::string_view, WordMeaning> words = [] {
        // The keys are views of string literals, which live as long as the program; a view of a
        // temporary string would dangle here. emplace keeps the first entry of a name, so a word
        // put into two lists has the meaning of the earlier one.
        std::unordered_map<std::string_view, WordMeaning> w;
        // The reader takes an unknown word as if it were not there, so a destination missing from
        // this list has its content shown as text unless \* marks it. Without "stylesheet", for
        // example, {\stylesheet{\s0 Normal;}} would put "Normal;" into the message.
        for (std::string_view skipped : {"annotation",
                                         "atnauthor",
                                         "atnid",
                                         "background",
                                         "bkmkend",
                                         "bkmkstart",
                                         "datastore",
                                         "defchp",
                                         "defpap",
                                         "docvar",
                                         "fldinst",
                                         "filetbl",
                                         "footer",
                                         "footerf",
                                         "footerl",
                                         "footerr",
                                         "footnote",
                                         "generator",
                                         "header",
                                         "headerf",
                                         "headerl",
                                         "headerr",
                                         "info",
                                         "latentstyles",
                                         "listoverridetable",
                                         "listtable",
                                         "nonshppict",
                                         "object",
                                         "pgdsctbl",
                                         "pict",
                                         "pn",
                                         "private",
                                         "revtbl",
                                         "rsidtbl",
                                         "shp",
                                         "shpinst",
                                         "shprslt",
                                         "stylesheet",
                                         "tc",
                                         "template",
                                         "themedata",
                                         "txe",
                                         "userprops",
                                         "colorschememapping",
                                         "xe",
                                         "xmlnstbl"})
            w.emplace(skipped, WordMeaning{Word::Skip});
        // Each of these fits one 16-bit unit, as the value's type requires. U+2028 breaks the line
        // without ending the paragraph in a QTextDocument. Cells end in a tab, so a table row
        // "a\cell b\cell\row" reads as a, tab, b, tab and a paragraph end.
        const std::pair<std::string_view, char16_t> characters[] = {
            {"line", 0x2028},      {"tab", u'\t'},        {"cell", u'\t'},     {"nestcell", u'\t'},
            {"emdash", 0x2014},    {"endash", 0x2013},    {"emspace", 0x2003}, {"enspace", 0x2002},
            {"qmspace", 0x2005},   {"bullet", 0x2022},    {"lquote", 0x2018},  {"rquote", 0x2019},
            {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"zwj", 0x200D},     {"zwnj", 0x200C},
            {"ltrmark", 0x200E},   {"rtlmark", 0x200F}};
        for (const auto& [name, c] : characters)
            w.emplace(name, WordMeaning{Word::Character, c});
        for (std::string_view underline :
             {"ul", "uld", "uldash", "uldashd", "uldashdd", "uldb", "ulhwave", "ulldash", "ulth",
              "ulthd", "ulthdash", "ulthdashd", "ulthdashdd", "ulthldash", "ululdbwave", "ulw",
              "ulwave"})
            w.emplace(underline, WordMeaning{Word::Underline});
        // Section, page and row ends become ordinary paragraph ends, so the text after them starts
        // on a new line.
        for (std::string_view paragraph : {"par", "sect", "page", "row", "nestrow"})
            w.emplace(paragraph, WordMeaning{Word::Paragraph});
        // The words with a meaning of their own. Alignments carry their Qt flag as the value,
        // small enough for 16 bits, and the reader turns it back into Qt::Alignment. \cb and
        // \highlight set the same background, so the later of the two wins.
        const std::pair<std::string_view, WordMeaning> rest[] = {
            {"fonttbl", {Word::FontTable}},
            {"colortbl", {Word::ColourTable}},
            {"ansicpg", {Word::AnsiCodePage}},
            {"deff", {Word::DefaultFont}},
            {"f", {Word::Font}},
            {"fcharset", {Word::Charset}},
            {"cpg", {Word::FontCodePage}},
            {"red", {Word::Red}},
            {"green", {Word::Green}},
            {"blue", {Word::Blue}},
            {"b", {Word::Bold}},
            {"i", {Word::Italic}},
            {"ulnone", {Word::UnderlineNone}},
            {"strike", {Word::Strike}},
            {"v", {Word::Hidden}},
            {"fs", {Word::FontSize}},
            {"cf", {Word::Colour}},
            {"cb", {Word::Background}},
            {"highlight", {Word::Background}},
            {"plain", {Word::Plain}},
            {"pard", {Word::ParagraphDefaults}},
            {"ql", {Word::Align, char16_t(Qt::AlignLeft)}},
            {"qr", {Word::Align, char16_t(Qt::AlignRight)}},
            {"qc", {Word::Align, char16_t(Qt::AlignHCenter)}},
            {"qj", {Word::Align, char16_t(Qt::AlignJustify)}},
            {"uc", {Word::UnicodeSkip}},
            {"u", {Word::Unicode}},
            {"bin", {Word::Binary}},
        };
        for (const auto& [name, meaning] : rest)
            w.emplace(name, meaning);
        return w;
    }();
    const auto it = words.find(name);
    return it == words.end() ? nullptr : &it->second;
}

} // namespace krv::rtf
