// The control words of RTF that the news box's reader knows, and the characters a control word
// and its parameter are made of.
#pragma once

#include <string_view>

namespace krv::rtf {

enum class Word {
    Skip,
    FontTable,
    ColourTable,
    AnsiCodePage,
    DefaultFont,
    Font,
    Charset,
    FontCodePage,
    Red,
    Green,
    Blue,
    Paragraph,
    Character,
    Bold,
    Italic,
    Underline,
    UnderlineNone,
    Strike,
    Hidden,
    FontSize,
    Colour,
    Background,
    Plain,
    ParagraphDefaults,
    Align,
    UnicodeSkip,
    Unicode,
    Binary,
};

struct WordMeaning {
    Word word;
    char16_t value = 0; // the character of Character, the Qt::Alignment of Align
};

// What a control word means, or null for a word the reader does not know (read and ignored).
const WordMeaning* FindWord(std::string_view name);

inline bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

inline bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

inline int HexValue(char c) {
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace krv::rtf
