// The template objects of a prepared report as its elements store them: their kinds, places,
// frames, fills, fonts, pictures and barcodes.
#include "platform/report/reportobjects.h"

#include "texts/logcategories.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <cmath>

namespace krv::report {

// Parsing follows the C locale, so "12.5" is read while "12,5" gives the fallback. Every numeric
// attribute in this file except colours and the bits of Frame.Typ comes through here.
double number(const Element& e, const QString& name, double fallback) {
    bool ok = false;
    const double v = e.attribute(name).trimmed().toDouble(&ok);
    return ok && std::isfinite(v) && std::abs(v) < 1e7 ? v : fallback;
}

bool boolean(const Element& e, const QString& name, bool fallback) {
    const QString v = e.attribute(name).trimmed();
    if (v.isEmpty())
        return fallback;
    // Any other text that is not empty, such as "0" or "yes", is false even where the fallback is
    // true.
    return v.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || v == QLatin1String("1");
}

namespace {

// Colours are stored as the template's integers: red in the low byte, then green and blue.
// Negative values are system colours; 0x1FFFFFFF is "none".
QColor colour(const Element& e, const QString& name, const QColor& fallback) {
    bool ok = false;
    const qlonglong v = e.attribute(name).trimmed().toLongLong(&ok);
    // Besides system colours and "none", text that is not a whole decimal number ends here, so the
    // caller chooses what a missing colour means: black for fonts and frames, an invalid QColor
    // for fills. For example, 16711680 is 0xFF0000, which passes and becomes pure blue.
    if (!ok || v < 0 || v > 0xFFFFFF)
        return fallback;
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

FontSpec font(const Element& e) {
    FontSpec f;
    if (e.hasAttribute(QStringLiteral("Font.Name")))
        f.family = e.attribute(QStringLiteral("Font.Name"));
    // The height is in report units and may be negative, so only its size counts; a height of
    // kUnitsPerInch, with either sign, gives 72 points. A zero or unreadable height leaves the
    // default of FontSpec in place.
    const double height = number(e, QStringLiteral("Font.Height"), 0);
    if (height != 0)
        f.pointSize = std::abs(height) * 72.0 / kUnitsPerInch;
    // Read after the height so that a positive Font.Size, already in points, wins when both are
    // stored.
    const double size = number(e, QStringLiteral("Font.Size"), 0);
    if (size > 0)
        f.pointSize = size;
    f.pointSize = std::clamp(f.pointSize, 1.0, 500.0);
    // Style bits add up: 5 is 1 + 4, so bold and underlined.
    const int style = int(number(e, QStringLiteral("Font.Style"), 0));
    f.bold = style & 1;
    f.italic = style & 2;
    f.underline = style & 4;
    f.strikeOut = style & 8;
    f.color = colour(e, QStringLiteral("Font.Color"), Qt::black);
    return f;
}

// Frame sides as a bit set (left 1, right 2, top 4, bottom 8) or as names.
FrameSpec frame(const Element& e) {
    FrameSpec fr;
    const QString typ = e.attribute(QStringLiteral("Frame.Typ")).trimmed();
    bool ok = false;
    const int bits = typ.toInt(&ok);
    // A number such as 15 sets all four sides and 0 sets none. A missing attribute is an empty
    // string, fails toInt and goes to the name search, which finds nothing, so the object has no
    // frame.
    if (ok) {
        fr.left = bits & 1;
        fr.right = bits & 2;
        fr.top = bits & 4;
        fr.bottom = bits & 8;
    } else {
        fr.left = typ.contains(QLatin1String("ftLeft"));
        fr.right = typ.contains(QLatin1String("ftRight"));
        fr.top = typ.contains(QLatin1String("ftTop"));
        fr.bottom = typ.contains(QLatin1String("ftBottom"));
    }
    // A stored width of 0 becomes 0.1; whether a side is drawn is told by the side flags, not by
    // the width.
    fr.width = std::clamp(number(e, QStringLiteral("Frame.Width"), 1.0), 0.1, 100.0);
    fr.color = colour(e, QStringLiteral("Frame.Color"), Qt::black);
    return fr;
}

QColor fill(const Element& e) {
    // The presence of Fill.BackColor decides, not its value: if it holds "none" or cannot be read,
    // the result is an invalid colour and Color is not consulted.
    if (e.hasAttribute(QStringLiteral("Fill.BackColor")))
        return colour(e, QStringLiteral("Fill.BackColor"), QColor());
    return colour(e, QStringLiteral("Color"), QColor());
}

// An image file; a null image when it is none. One over Qt's image size limit is left out
// with a line in the log that gives its size, beside Qt's own warning.
QImage loadImage(const QByteArray& data) {
    QImage image;
    if (image.loadFromData(data))
        return image;
    // Decoding gave no image, so a second reader asks for the dimensions alone to tell an
    // oversized picture from data that is no image. The buffer needs its data before it is opened.
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    const QSize size = QImageReader(&buffer).size();
    const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    // Estimated at four bytes per pixel, in 64 bits because the product can exceed int. With a
    // limit of 256 MB (268435456 bytes), 10000 x 8000 pixels need 320000000 bytes and are logged.
    // A limit of 0 means that Qt sets none, so nothing is logged.
    if (size.isValid() && limit > 0 && qint64(size.width()) * size.height() * 4 > limit)
        qCWarning(lcReport).noquote() << QStringLiteral("a picture of %1 x %2 pixels is over the "
                                                        "image size limit (%3 MB) and is left out")
                                             .arg(size.width())
                                             .arg(size.height())
                                             .arg(QImageReader::allocationLimit());
    return {};
}

// A picture property: hex digits of the picture's class name (a length byte and the name) and
// then the image file itself; a bitmap carries its length first.
QImage picture(const Element& e) {
    const QByteArray data =
        QByteArray::fromHex(e.attribute(QStringLiteral("Picture.PropData")).toLatin1());
    if (data.isEmpty())
        return {};
    // Read as unsigned, since a byte of 128 or more could otherwise become a negative length. With
    // a 7-byte name the remainder starts at byte 8; if the length runs past the end, mid() gives
    // an empty array, which the loop skips.
    const int nameLength = static_cast<unsigned char>(data[0]);
    const QByteArray rest = data.mid(1 + nameLength);
    // Tries the whole data first, for pictures stored without a class name, then the data after
    // the name, then that data less a 4-byte length. The first one that decodes wins, so no class
    // name has to be recognised.
    for (const QByteArray& candidate : {data, rest, rest.size() > 4 ? rest.mid(4) : QByteArray()})
        if (!candidate.isEmpty())
            if (QImage image = loadImage(candidate); !image.isNull())
                return image;
    return {};
}

// The names of the symbologies as the barcode objects store them.
BarcodeKind barcodeKind(const QString& name) {
    struct Named {
        const char* name;
        BarcodeKind kind;
    };
    static constexpr Named kKinds[] = {
        {"bcCode128", BarcodeKind::Code128},
        {"bcCode128A", BarcodeKind::Code128A},
        {"bcCode128B", BarcodeKind::Code128B},
        {"bcCode128C", BarcodeKind::Code128C},
        {"bcCodeEAN128", BarcodeKind::Gs1_128},
        {"bcCodeEAN128A", BarcodeKind::Gs1_128},
        {"bcCodeEAN128B", BarcodeKind::Gs1_128},
        {"bcCodeEAN128C", BarcodeKind::Gs1_128},
        {"bcCode39", BarcodeKind::Code39},
        {"bcCode39Extended", BarcodeKind::Code39Extended},
        {"bcCode93", BarcodeKind::Code93},
        {"bcCode93Extended", BarcodeKind::Code93Extended},
        {"bcCode_2_5_interleaved", BarcodeKind::Interleaved2of5},
        {"bcCode_2_5_industrial", BarcodeKind::Industrial2of5},
        {"bcCode_2_5_matrix", BarcodeKind::Matrix2of5},
        {"bcCodeCodabar", BarcodeKind::Codabar},
        {"bcCodeMSI", BarcodeKind::Msi},
        {"bcCodePostNet", BarcodeKind::PostNet},
        {"bcCodeUSPSIntelligentMail", BarcodeKind::IntelligentMail},
        {"bcCodeEAN8", BarcodeKind::Ean8},
        {"bcCodeEAN13", BarcodeKind::Ean13},
        {"bcCodeUPC_A", BarcodeKind::UpcA},
        {"bcCodeUPC_E0", BarcodeKind::UpcE0},
        {"bcCodeUPC_E1", BarcodeKind::UpcE1},
        {"bcCodeUPC_Supp2", BarcodeKind::UpcSupplement2},
        {"bcCodeUPC_Supp5", BarcodeKind::UpcSupplement5},
        {"bcCodeQR", BarcodeKind::Qr},
        {"bcCodeDataMatrix", BarcodeKind::DataMatrix},
        {"bcCodePDF417", BarcodeKind::Pdf417},
        {"bcCodeAztec", BarcodeKind::Aztec},
        {"bcCodeMaxiCode", BarcodeKind::MaxiCode},
    };
    for (const Named& k : kKinds)
        if (name == QLatin1String(k.name))
            return k.kind;
    return BarcodeKind::Unknown;
}

} // namespace

QRectF rect(const Element& e) {
    return QRectF(number(e, QStringLiteral("Left")), number(e, QStringLiteral("Top")),
                  std::max(0.0, number(e, QStringLiteral("Width"))),
                  std::max(0.0, number(e, QStringLiteral("Height"))));
}

// The common fields are filled before the tag is checked, so `o` is changed even when the result
// is false. Fields that belong to other kinds are not reset, so an object that is used again keeps
// their old values.
bool readObject(const Element& e, TemplateObject& o) {
    const QString tag = e.tagName();
    o.name = e.attribute(QStringLiteral("Name"));
    o.rect = rect(e);
    o.frame = frame(e);
    o.fill = fill(e);
    if (tag == QLatin1String("TfrxMemoView") || tag == QLatin1String("TfrxSysMemoView")) {
        o.kind = ObjectKind::Memo;
        o.text = e.attribute(QStringLiteral("Text"));
        o.font = font(e);
        const QString h = e.attribute(QStringLiteral("HAlign"));
        // An absent or unknown alignment falls through the chain to Left, and the vertical one
        // below to Top.
        o.hAlign = h == QLatin1String("haCenter")  ? HAlign::Center
                   : h == QLatin1String("haRight") ? HAlign::Right
                   : h == QLatin1String("haBlock") ? HAlign::Block
                                                   : HAlign::Left;
        const QString v = e.attribute(QStringLiteral("VAlign"));
        o.vAlign = v == QLatin1String("vaCenter")   ? VAlign::Center
                   : v == QLatin1String("vaBottom") ? VAlign::Bottom
                                                    : VAlign::Top;
        o.wordWrap = boolean(e, QStringLiteral("WordWrap"), true);
        return true;
    }
    if (tag == QLatin1String("TfrxLineView")) {
        o.kind = ObjectKind::Line;
        return true;
    }
    if (tag == QLatin1String("TfrxShapeView")) {
        o.kind = ObjectKind::Shape;
        const QString s = e.attribute(QStringLiteral("Shape"));
        o.shape = s == QLatin1String("skRoundRectangle") ? ShapeKind::RoundRectangle
                  : s == QLatin1String("skEllipse")      ? ShapeKind::Ellipse
                  : s == QLatin1String("skTriangle")     ? ShapeKind::Triangle
                  : s == QLatin1String("skDiagonal1")    ? ShapeKind::Diagonal1
                  : s == QLatin1String("skDiagonal2")    ? ShapeKind::Diagonal2
                                                         : ShapeKind::Rectangle;
        // frame() gives no sides when the attribute is missing, which would leave a shape without
        // its outline, so absence means all sides here. A stored 0 is present and keeps the shape
        // frameless.
        if (!e.hasAttribute(QStringLiteral("Frame.Typ")))
            o.frame.left = o.frame.right = o.frame.top = o.frame.bottom = true;
        return true;
    }
    if (tag == QLatin1String("TfrxPictureView")) {
        o.kind = ObjectKind::Picture;
        // May be a null image if the data is missing or cannot be decoded; the object still counts
        // as read and keeps its place and frame.
        o.picture = picture(e);
        o.stretched = boolean(e, QStringLiteral("Stretched"), true);
        o.keepAspectRatio = boolean(e, QStringLiteral("KeepAspectRatio"), true);
        return true;
    }
    // Both barcode tags share this branch; the flag only sets the default for showing the text,
    // and a stored ShowText overrides it.
    const bool linear = tag == QLatin1String("TfrxBarCodeView");
    if (linear || tag == QLatin1String("TfrxBarcode2DView")) {
        o.kind = ObjectKind::Barcode;
        o.barcode = barcodeKind(e.attribute(QStringLiteral("BarType")).trimmed());
        o.text = e.attribute(QStringLiteral("Text"));
        // A 2D symbol usually carries more than a line of text can show.
        o.showText = boolean(e, QStringLiteral("ShowText"), linear);
        o.checkDigit = boolean(e, QStringLiteral("CalcCheckSum"), true);
        o.font = font(e);
        o.rotation = number(e, QStringLiteral("Rotation"), 0);
        return true;
    }
    return false;
}

} // namespace krv::report
