// Barcode symbols as module widths, and drawing them.
#pragma once

#include <QRectF>
#include <QString>
#include <vector>

class QPainter;

namespace krv::report {

// Widths of bars and spaces in modules, starting with a bar; empty when the text cannot be
// encoded.
struct BarcodeSymbol {
    std::vector<int> widths;
    QString humanText; // the text printed under the bars
    int modules() const;
};

// Code 128: code set C for runs of digits, code set B otherwise; characters outside ASCII 32 to
// 126 cannot be encoded.
BarcodeSymbol EncodeCode128(const QString& text);
// EAN-13 from 12 digits (the check digit is added) or 13 (the check digit must match).
BarcodeSymbol EncodeEan13(const QString& text);

// Draws the bars filling `rect` (with room for the text below when asked), black on the
// painter's background.
void DrawBarcode(QPainter& painter, const QRectF& rect, const BarcodeSymbol& symbol, bool showText,
                 const QString& fontFamily);

} // namespace krv::report
