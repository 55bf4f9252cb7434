#include "platform/richtext/rtfcharacters.h"

#include <QHash>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <utility>

namespace krv::rtf {

// The Windows code pages a document or a font may name. Any other is read as the system's.
constexpr std::array kCodePages = {874,  932,  936,  949,  950,  1250, 1251,
                                   1252, 1253, 1254, 1255, 1256, 1257, 1258};

bool KnownCodePage(int codePage) {
    return std::find(kCodePages.begin(), kCodePages.end(), codePage) != kCodePages.end();
}

// The code page of a font's \fcharset. ANSI, default, symbol and the rest follow the document's
// \ansicpg, so a Turkish document keeps its letters in a font declared as ANSI.
int CharsetCodePage(int charset) {
    static constexpr std::pair<int, int> kCharsets[] = {
        {128, 932},  {129, 949},  {134, 936},  {136, 950},  {161, 1253}, {162, 1254}, {163, 1258},
        {177, 1255}, {178, 1256}, {186, 1257}, {204, 1251}, {222, 874},  {238, 1250}};
    for (const auto& [set, codePage] : kCharsets)
        if (set == charset)
            return codePage;
    return 0;
}

QByteArray CodePageName(int codePage) {
    return "windows-" + QByteArray::number(codePage);
}

// The system code page's bytes of the characters it holds, as Windows writes them.
QByteArray ToSystemCodePage(const QString& text) {
    static const QHash<char16_t, char> bytes = [] {
        QHash<char16_t, char> table;
        QStringDecoder decoder(CodePageName(kSystemCodePage).constData(),
                               QStringConverter::Flag::Stateless);
        for (int b = 0x80; b <= 0xFF; ++b) {
            const QString c = decoder.decode(QByteArray(1, char(b)));
            if (c.size() == 1 && c[0] != QChar::ReplacementCharacter)
                table.insert(c[0].unicode(), char(b));
        }
        return table;
    }();
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80) {
            out += char(u);
            continue;
        }
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        out += bytes.value(u, '?');
    }
    return out;
}

// Characters a document may carry that the text box must not: controls, lone surrogates, and the
// non-characters QTextDocument uses for its own frames.
QString Cleaned(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += text[i];
            out += text[++i];
        } else if (QChar::isSurrogate(u)) {
            out += QChar::ReplacementCharacter;
        } else if ((u >= 0x20 || u == u'\t') && (u < 0x7F || u > 0x9F) &&
                   (u < 0xFDD0 || u > 0xFDEF) && u != 0xFFFC && u != 0xFFFE && u != 0xFFFF) {
            out += QChar(u);
        }
    }
    return out;
}

} // namespace krv::rtf
