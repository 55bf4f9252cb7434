// Code 128 and EAN-13 symbols.
#include "barcode.h"

#include <QFont>
#include <QPainter>
#include <array>
#include <numeric>

namespace krv::report {

int BarcodeSymbol::modules() const {
    return std::accumulate(widths.begin(), widths.end(), 0);
}

namespace {

// Bar, space, bar, space, bar, space widths of the 107 Code 128 symbols (106 is the stop
// symbol, with a final bar of two modules).
constexpr std::array<const char*, 107> kCode128 = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212",
    "221213", "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221",
    "223211", "221132", "221231", "213212", "223112", "312131", "311222", "321122", "321221",
    "312212", "322112", "322211", "212123", "212321", "232121", "111323", "131123", "131321",
    "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331", "132131",
    "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131",
    "311123", "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111",
    "111224", "111422", "121124", "121421", "141122", "141221", "112214", "112412", "122114",
    "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111", "111242",
    "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

constexpr int kStartB = 104, kStartC = 105, kCodeB = 100, kCodeC = 99, kStop = 106;

int digitRun(const QString& text, qsizetype from) {
    int n = 0;
    while (from + n < text.size() && text[from + n].isDigit() && text[from + n].unicode() < 128)
        ++n;
    return n;
}

// EAN-13 digit patterns of set A (left, odd parity); set C is its complement and set B is set
// C reversed.
constexpr std::array<const char*, 10> kEanA = {"0001101", "0011001", "0010011", "0111101",
                                               "0100011", "0110001", "0101111", "0111011",
                                               "0110111", "0001011"};
// Which of the six left digits use set B, by the first digit.
constexpr std::array<const char*, 10> kEanParity = {"AAAAAA", "AABABB", "AABBAB", "AABBBA",
                                                    "ABAABB", "ABBAAB", "ABBBAA", "ABABAB",
                                                    "ABABBA", "ABBABA"};

} // namespace

BarcodeSymbol EncodeCode128(const QString& text) {
    BarcodeSymbol symbol;
    if (text.isEmpty())
        return symbol;
    for (QChar c : text)
        if (c.unicode() < 32 || c.unicode() > 126)
            return symbol;

    std::vector<int> values;
    const int leading = digitRun(text, 0);
    bool setC = leading == text.size() ? leading % 2 == 0 : leading >= 4;
    values.push_back(setC ? kStartC : kStartB);
    qsizetype i = 0;
    while (i < text.size()) {
        const int run = digitRun(text, i);
        if (setC) {
            if (run >= 2) {
                values.push_back(text.mid(i, 2).toInt());
                i += 2;
                continue;
            }
            values.push_back(kCodeB);
            setC = false;
        }
        // Switch to set C for a run that pays for the switch: at least 4 digits ending the text
        // or 6 inside it; an odd run keeps its first digit in set B.
        const bool toEnd = i + run == text.size();
        if (run >= 6 || (toEnd && run >= 4)) {
            if (run % 2 == 1) {
                values.push_back(text[i].unicode() - 32);
                ++i;
            }
            values.push_back(kCodeC);
            setC = true;
            continue;
        }
        values.push_back(text[i].unicode() - 32);
        ++i;
    }
    int check = values[0];
    for (size_t k = 1; k < values.size(); ++k)
        check += int(k) * values[k];
    values.push_back(check % 103);
    values.push_back(kStop);
    for (int v : values)
        for (const char* w = kCode128[size_t(v)]; *w; ++w)
            symbol.widths.push_back(*w - '0');
    symbol.humanText = text;
    return symbol;
}

BarcodeSymbol EncodeEan13(const QString& text) {
    BarcodeSymbol symbol;
    const QString digits = text.trimmed();
    if ((digits.size() != 12 && digits.size() != 13) || digitRun(digits, 0) != digits.size())
        return symbol;
    int sum = 0;
    for (int k = 0; k < 12; ++k)
        sum += (digits[k].unicode() - '0') * (k % 2 ? 3 : 1);
    const QChar check = QChar('0' + (10 - sum % 10) % 10);
    if (digits.size() == 13 && digits[12] != check)
        return symbol;
    const QString all = digits.left(12) + check;

    QString bits = QStringLiteral("101");
    const char* parity = kEanParity[size_t(all[0].unicode() - '0')];
    for (int k = 1; k <= 6; ++k) {
        QString a = QString::fromLatin1(kEanA[size_t(all[k].unicode() - '0')]);
        if (parity[k - 1] == 'B') {
            QString b;
            for (qsizetype m = a.size() - 1; m >= 0; --m)
                b += a[m] == '0' ? '1' : '0';
            a = b;
        }
        bits += a;
    }
    bits += QStringLiteral("01010");
    for (int k = 7; k <= 12; ++k)
        for (QChar c : QString::fromLatin1(kEanA[size_t(all[k].unicode() - '0')]))
            bits += c == '0' ? '1' : '0';
    bits += QStringLiteral("101");

    for (qsizetype k = 0; k < bits.size();) {
        qsizetype n = 1;
        while (k + n < bits.size() && bits[k + n] == bits[k])
            ++n;
        symbol.widths.push_back(int(n));
        k += n;
    }
    symbol.humanText = all;
    return symbol;
}

void DrawBarcode(QPainter& painter, const QRectF& rect, const BarcodeSymbol& symbol, bool showText,
                 const QString& fontFamily) {
    const int modules = symbol.modules();
    if (modules == 0 || rect.width() <= 0 || rect.height() <= 0)
        return;
    painter.save();
    QRectF bars = rect;
    QFont font(fontFamily.isEmpty() ? QStringLiteral("Arial") : fontFamily);
    font.setPixelSize(std::max(6, int(std::min(rect.height() * 0.2, 14.0))));
    if (showText) {
        const double textHeight = QFontMetricsF(font, painter.device()).height();
        if (textHeight < rect.height() / 2)
            bars.setBottom(rect.bottom() - textHeight);
        else
            showText = false;
    }
    const double module = rect.width() / modules;
    double x = rect.left();
    for (size_t k = 0; k < symbol.widths.size(); ++k) {
        const double w = symbol.widths[k] * module;
        if (k % 2 == 0)
            painter.fillRect(QRectF(x, bars.top(), w, bars.height()), Qt::black);
        x += w;
    }
    if (showText) {
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(
            QRectF(rect.left(), bars.bottom(), rect.width(), rect.bottom() - bars.bottom()),
            Qt::AlignHCenter | Qt::AlignTop, symbol.humanText);
    }
    painter.restore();
}

} // namespace krv::report
