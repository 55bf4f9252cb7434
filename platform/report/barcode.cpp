// Barcodes through zint: the object's kind and settings become zint's input, zint's vector
// output becomes rectangles, hexagons, circles and texts drawn with QPainter.
#include "platform/report/barcode.h"

#include "platform/report/reportrender.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPolygonF>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>
#include <zint.h>

namespace krv::report {

namespace {

// What zint is asked to encode.
struct ZintInput {
    int symbology = 0;
    int option2 = 0;
    int inputMode = UNICODE_MODE;
    int eci = 0;
    QByteArray data; // UTF-8
};

bool allDigits(const QString& s) {
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return !s.isEmpty();
}

bool isAscii(const QString& s) {
    for (QChar c : s)
        if (c.unicode() > 127)
            return false;
    return true;
}

bool is2D(BarcodeKind kind) {
    switch (kind) {
    case BarcodeKind::Qr:
    case BarcodeKind::DataMatrix:
    case BarcodeKind::Pdf417:
    case BarcodeKind::Aztec:
    case BarcodeKind::MaxiCode:
        return true;
    default:
        return false;
    }
}

// EAN and UPC carry a fixed number of digits: given without the check digit zint adds it, given
// with it zint checks it (`plain` and `checked` are the two symbologies).
std::optional<ZintInput> fixedDigits(const QString& value, int dataDigits, int plain, int checked) {
    if (!allDigits(value) || (value.size() != dataDigits && value.size() != dataDigits + 1))
        return std::nullopt;
    return ZintInput{value.size() == dataDigits ? plain : checked, 0, DATA_MODE, 0,
                     value.toLatin1()};
}

// UPC-E with the number system the kind names (0 or 1) in front of the six digits.
std::optional<ZintInput> upcE(const QString& value, QChar numberSystem) {
    if (value.size() == 8 && value[0] != numberSystem)
        return std::nullopt;
    return fixedDigits(value.size() == 8 ? value : numberSystem + value, 7, BARCODE_UPCE,
                       BARCODE_UPCE_CHK);
}

std::optional<ZintInput> zintInput(BarcodeKind kind, const QString& value, bool checkDigit) {
    if (value.isEmpty())
        return std::nullopt;
    const QByteArray utf8 = value.toUtf8();
    if (utf8.size() > ZINT_MAX_DATA_LEN)
        return std::nullopt;
    const auto symbol = [&](int symbology, int option2 = 0) {
        return ZintInput{symbology, option2, UNICODE_MODE, 0, utf8};
    };
    // zint's options for an added check character that shows in the text under the bars.
    const int check = checkDigit ? 1 : 0;
    switch (kind) {
    case BarcodeKind::Unknown:
        return std::nullopt;
    case BarcodeKind::Code128:
    case BarcodeKind::Code128A:
    case BarcodeKind::Code128C:
        // zint picks the code sets itself; a reader gets the same characters.
        return symbol(BARCODE_CODE128);
    case BarcodeKind::Code128B:
        return symbol(BARCODE_CODE128B);
    case BarcodeKind::Gs1_128: {
        // Application identifiers in brackets or parentheses, their data taken as given.
        ZintInput in = symbol(BARCODE_GS1_128);
        if (value.startsWith(QLatin1Char('[')))
            in.inputMode = GS1_MODE | GS1NOCHECK_MODE;
        else if (value.startsWith(QLatin1Char('(')))
            in.inputMode = GS1_MODE | GS1PARENS_MODE | GS1NOCHECK_MODE;
        else
            return std::nullopt;
        return in;
    }
    case BarcodeKind::Code39:
        return symbol(BARCODE_CODE39, check);
    case BarcodeKind::Code39Extended:
        return symbol(BARCODE_EXCODE39, check);
    case BarcodeKind::Code93:
    case BarcodeKind::Code93Extended:
        return symbol(BARCODE_CODE93); // full ASCII, both check characters always
    case BarcodeKind::Interleaved2of5:
        return symbol(BARCODE_C25INTER, check);
    case BarcodeKind::Industrial2of5:
        return symbol(BARCODE_C25IND, check);
    case BarcodeKind::Matrix2of5:
        return symbol(BARCODE_C25STANDARD, check);
    case BarcodeKind::Codabar: {
        // Start and stop characters A to D; a value without them gets A and B.
        const auto guard = [](QChar c) {
            return QStringLiteral("ABCD").contains(c, Qt::CaseInsensitive);
        };
        const bool framed = value.size() >= 2 && guard(value.front()) && guard(value.back());
        ZintInput in = symbol(BARCODE_CODABAR, checkDigit ? 2 : 0);
        if (!framed)
            in.data = "A" + utf8 + "B";
        return in;
    }
    case BarcodeKind::Msi:
        return symbol(BARCODE_MSI_PLESSEY, check); // modulo 10
    case BarcodeKind::PostNet:
        return symbol(BARCODE_POSTNET);
    case BarcodeKind::IntelligentMail:
        return symbol(BARCODE_USPS_IMAIL);
    case BarcodeKind::Ean8:
        return fixedDigits(value, 7, BARCODE_EANX, BARCODE_EANX_CHK);
    case BarcodeKind::Ean13:
        return fixedDigits(value, 12, BARCODE_EANX, BARCODE_EANX_CHK);
    case BarcodeKind::UpcA:
        return fixedDigits(value, 11, BARCODE_UPCA, BARCODE_UPCA_CHK);
    case BarcodeKind::UpcE0:
        return upcE(value, QLatin1Char('0'));
    case BarcodeKind::UpcE1:
        return upcE(value, QLatin1Char('1'));
    case BarcodeKind::UpcSupplement2:
    case BarcodeKind::UpcSupplement5: {
        // zint draws an add-on alone when given two or five digits.
        const qsizetype digits = kind == BarcodeKind::UpcSupplement2 ? 2 : 5;
        if (!allDigits(value) || value.size() != digits)
            return std::nullopt;
        return symbol(BARCODE_EANX);
    }
    case BarcodeKind::Qr:
    case BarcodeKind::DataMatrix:
    case BarcodeKind::Pdf417:
    case BarcodeKind::Aztec:
    case BarcodeKind::MaxiCode: {
        const int symbology = kind == BarcodeKind::Qr           ? BARCODE_QRCODE
                              : kind == BarcodeKind::DataMatrix ? BARCODE_DATAMATRIX
                              : kind == BarcodeKind::Pdf417     ? BARCODE_PDF417
                              : kind == BarcodeKind::Aztec      ? BARCODE_AZTEC
                                                                : BARCODE_MAXICODE;
        ZintInput in = symbol(symbology);
        // Text beyond ASCII is marked as UTF-8, which readers then decode without guessing.
        if (!isAscii(value))
            in.eci = 26;
        return in;
    }
    }
    return std::nullopt;
}

// zint's vector output in its own units (two to a module), with the origin at the top left.
struct Symbol {
    struct Circle {
        QPointF centre;
        double diameter = 0;
        double penWidth = 0; // 0: a disc
        bool light = false;
    };
    struct Label {
        QString text;
        QPointF at; // the baseline's anchor, as `align` says
        double size = 0;
        double width = 0; // the room zint leaves for it; 0 when it names none
        int align = 0;    // 0 centre, 1 left, 2 right
    };
    QSizeF size;
    double barHeight = 0; // the height asked of zint, in modules
    std::vector<QRectF> bars;
    std::vector<QPolygonF> hexagons;
    std::vector<Circle> circles;
    std::vector<Label> labels;

    // What the symbol has beyond its bars: text and descending guard bars.
    double overhead() const { return size.height() - barHeight * kUnitsPerModule; }
    static constexpr double kUnitsPerModule = 2.0;
};

QPolygonF hexagon(const zint_vector_hexagon& h) {
    // Pointed at top and bottom, or at the sides when turned by a quarter.
    const double r = h.diameter / 2.0;
    const double half = r / 2.0;
    const double across = r * std::sqrt(3.0) / 2.0;
    const bool sideways = h.rotation == 90 || h.rotation == 270;
    QPolygonF p;
    const QPointF corners[6] = {{0, r},  {across, half},   {across, -half},
                                {0, -r}, {-across, -half}, {-across, half}};
    for (const QPointF& c : corners)
        p << QPointF(h.x, h.y) + (sideways ? QPointF(c.y(), c.x()) : c);
    return p;
}

using ZintPtr = std::unique_ptr<zint_symbol, decltype(&ZBarcode_Delete)>;

// The symbol at a bar height in modules (0: zint's own), or nothing when zint refuses the input.
std::optional<Symbol> encode(const ZintInput& in, bool showText, double barHeight) {
    ZintPtr z(ZBarcode_Create(), &ZBarcode_Delete);
    if (!z)
        return std::nullopt;
    z->symbology = in.symbology;
    z->option_2 = in.option2;
    z->input_mode = in.inputMode;
    z->eci = in.eci;
    z->show_hrt = showText ? 1 : 0;
    // The object's rectangle is the symbol's: no quiet zones inside it.
    z->output_options = BARCODE_NO_QUIET_ZONES;
    if (barHeight > 0)
        z->height = float(barHeight);
    if (ZBarcode_Encode(z.get(), reinterpret_cast<const unsigned char*>(in.data.constData()),
                        int(in.data.size())) >= ZINT_ERROR ||
        ZBarcode_Buffer_Vector(z.get(), 0) >= ZINT_ERROR || !z->vector)
        return std::nullopt;

    Symbol s;
    s.size = QSizeF(z->vector->width, z->vector->height);
    s.barHeight = z->height;
    for (const zint_vector_rect* r = z->vector->rectangles; r; r = r->next)
        s.bars.emplace_back(r->x, r->y, r->width, r->height);
    for (const zint_vector_hexagon* h = z->vector->hexagons; h; h = h->next)
        s.hexagons.push_back(hexagon(*h));
    for (const zint_vector_circle* c = z->vector->circles; c; c = c->next)
        s.circles.push_back({QPointF(c->x, c->y), c->diameter, c->width, c->colour != 0});
    for (const zint_vector_string* t = z->vector->strings; t; t = t->next)
        s.labels.push_back({QString::fromUtf8(reinterpret_cast<const char*>(t->text), t->length),
                            QPointF(t->x, t->y), t->fsize, t->width, t->halign});
    if (s.size.isEmpty() || (s.bars.empty() && s.hexagons.empty() && s.circles.empty()))
        return std::nullopt;
    return s;
}

// A scale from zint's units to the painter's that puts each module on a whole number of device
// pixels, when that loses at most a third of the size; and the origin on a pixel corner.
double crispScale(const QPainter& painter, double scale) {
    const QTransform device = painter.deviceTransform();
    const bool axisAligned = device.type() <= QTransform::TxRotate &&
                             ((qFuzzyIsNull(device.m12()) && qFuzzyIsNull(device.m21())) ||
                              (qFuzzyIsNull(device.m11()) && qFuzzyIsNull(device.m22())));
    const double pixelsPerUnit = std::hypot(device.m11(), device.m12());
    const double pixels = scale * Symbol::kUnitsPerModule * pixelsPerUnit;
    if (!axisAligned || pixels < 1 || std::floor(pixels) < pixels * 2 / 3)
        return scale;
    return std::floor(pixels) / (Symbol::kUnitsPerModule * pixelsPerUnit);
}

QPointF crispOrigin(const QPainter& painter, const QPointF& origin) {
    const QTransform device = painter.deviceTransform();
    bool invertible = false;
    const QTransform back = device.inverted(&invertible);
    if (!invertible)
        return origin;
    const QPointF at = device.map(origin);
    return back.map(QPointF(std::round(at.x()), std::round(at.y())));
}

// A font of the object's family whose height is `size` painter units.
QFont labelFont(const TemplateObject& object, double size, const QPaintDevice* device) {
    FontSpec f = object.font;
    f.bold = f.italic = f.underline = f.strikeOut = false;
    f.pointSize = size * 72.0 / kUnitsPerInch;
    return PainterFont(f, device);
}

void drawSymbol(QPainter& painter, const Symbol& s, const QPointF& origin, double scale,
                const TemplateObject& object) {
    painter.save();
    painter.translate(origin);
    painter.scale(scale, scale);
    for (const QRectF& r : s.bars)
        painter.fillRect(r, Qt::black);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (const QPolygonF& h : s.hexagons)
        painter.drawPolygon(h);
    for (const Symbol::Circle& c : s.circles) {
        const QColor colour = c.light ? Qt::white : Qt::black;
        const double radius = c.diameter / 2.0;
        if (c.penWidth > 0) {
            painter.setPen(QPen(colour, c.penWidth));
            painter.setBrush(Qt::NoBrush);
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
        }
        painter.drawEllipse(c.centre, radius, radius);
    }
    painter.setPen(Qt::black);
    for (const Symbol::Label& l : s.labels) {
        QFont font = labelFont(object, l.size, painter.device());
        double advance = QFontMetricsF(font, painter.device()).horizontalAdvance(l.text);
        if (l.width > 0 && advance > l.width) { // the object's face runs wider than zint's
            font = labelFont(object, l.size * l.width / advance, painter.device());
            advance = QFontMetricsF(font, painter.device()).horizontalAdvance(l.text);
        }
        const double x = l.align == 1   ? l.at.x()
                         : l.align == 2 ? l.at.x() - advance
                                        : l.at.x() - advance / 2;
        painter.setFont(font);
        painter.drawText(QPointF(x, l.at.y()), l.text);
    }
    painter.restore();
}

// Bars across the whole width, as tall as the rectangle leaves room for below the text.
bool drawLinear(QPainter& painter, const QRectF& r, const ZintInput& in,
                const TemplateObject& object) {
    bool showText = object.showText;
    std::optional<Symbol> probe = encode(in, showText, 0);
    if (!probe)
        return false;
    double scale = crispScale(painter, r.width() / probe->size.width());
    if (showText && probe->overhead() * scale > r.height() / 2) {
        showText = false; // no room for the text: bars only
        probe = encode(in, false, 0);
        if (!probe)
            return false;
        scale = crispScale(painter, r.width() / probe->size.width());
    }
    // zint refuses bars lower than a module; a rectangle lower than that is clipped.
    const double barHeight =
        std::clamp((r.height() / scale - probe->overhead()) / Symbol::kUnitsPerModule, 1.0, 1000.0);
    const std::optional<Symbol> symbol = encode(in, showText, barHeight);
    if (!symbol)
        return false;
    drawSymbol(painter, *symbol, crispOrigin(painter, r.topLeft()), scale, object);
    return true;
}

// The symbol as large as fits with its proportions, its value below when the object shows it.
bool draw2D(QPainter& painter, const QRectF& r, const ZintInput& in, const TemplateObject& object,
            const QString& value) {
    const std::optional<Symbol> symbol = encode(in, false, 0);
    if (!symbol)
        return false;
    const QFont font = PainterFont(object.font, painter.device());
    double textHeight = object.showText ? QFontMetricsF(font, painter.device()).height() : 0;
    if (textHeight > r.height() / 2)
        textHeight = 0;
    const double scale =
        crispScale(painter, std::min(r.width() / symbol->size.width(),
                                     (r.height() - textHeight) / symbol->size.height()));
    const QPointF origin = crispOrigin(painter, r.topLeft());
    drawSymbol(painter, *symbol, origin, scale, object);
    if (textHeight > 0) {
        painter.setFont(font);
        painter.setPen(Qt::black);
        // Centred under the symbol; a longer text runs over its sides up to the object's.
        const QSizeF size = symbol->size * scale;
        const double centre = origin.x() + size.width() / 2;
        painter.drawText(
            QRectF(centre - r.width(), origin.y() + size.height(), 2 * r.width(), textHeight),
            Qt::AlignHCenter | Qt::AlignTop, value);
    }
    return true;
}

// What cannot be drawn still shows: a thin frame with the value inside.
void drawBox(QPainter& painter, const QRectF& r, const TemplateObject& object,
             const QString& value) {
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setFont(PainterFont(object.font, painter.device()));
    painter.drawText(r.adjusted(2, 1, -2, -1), Qt::AlignCenter | Qt::TextWordWrap, value);
}

} // namespace

void DrawBarcode(QPainter& painter, const QRectF& rect, const TemplateObject& object,
                 const QString& value) {
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing, false);
    QRectF r = rect;
    const int quarterTurns = (int(std::lround(object.rotation / 90.0)) % 4 + 4) % 4;
    if (quarterTurns != 0) {
        painter.translate(r.center());
        painter.rotate(quarterTurns * 90.0);
        if (quarterTurns % 2)
            r.setSize(r.size().transposed());
        r.moveCenter(QPointF(0, 0));
    }
    // A linear value's blanks at either end are layout, a 2D value's are data.
    const QString data = is2D(object.barcode) ? value : value.trimmed();
    const std::optional<ZintInput> in = zintInput(object.barcode, data, object.checkDigit);
    const bool drawn = in && (is2D(object.barcode) ? draw2D(painter, r, *in, object, data)
                                                   : drawLinear(painter, r, *in, object));
    if (!drawn)
        drawBox(painter, r, object, data);
    painter.restore();
}

} // namespace krv::report
