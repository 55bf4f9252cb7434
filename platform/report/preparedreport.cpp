// Reading a saved prepared report into the model the renderer draws from.
#include "preparedreport.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <functional>
#include <zlib.h>

namespace krv::report {

Error ReportReadError(const QString& detail) {
    return Error(ErrorCode::Report, QStringLiteral("RDPPlugin_Error_ReportLoad"), {}, detail);
}

Error ReportWriteError(const QString& file, const QString& detail) {
    return Error(ErrorCode::Report, QStringLiteral("RDPPlugin_Error_FileWrite"), {file}, detail);
}

QSizeF PreparedReport::pageSize(int page) const {
    const TemplatePage& tp = templatePages.at(pages.at(page).templatePage);
    QSizeF mm = tp.paperMm;
    if (tp.landscape && mm.height() > mm.width())
        mm.transpose();
    return mm * kUnitsPerMm;
}

QPointF PreparedReport::pageOrigin(int page) const {
    const TemplatePage& tp = templatePages.at(pages.at(page).templatePage);
    return QPointF(tp.leftMm, tp.topMm) * kUnitsPerMm;
}

QByteArray InflateIfCompressed(const QByteArray& stream) {
    const auto b0 = static_cast<unsigned char>(stream.size() > 0 ? stream[0] : 0);
    const auto b1 = static_cast<unsigned char>(stream.size() > 1 ? stream[1] : 0);
    const bool gzip = b0 == 0x1F && b1 == 0x8B;
    const bool zlib = (b0 & 0x0F) == 8 && (b0 >> 4) <= 7 && ((b0 << 8) | b1) % 31 == 0;
    if (!gzip && !zlib)
        return stream;

    z_stream z{};
    if (inflateInit2(&z, 15 + 32) != Z_OK) // 32: zlib or gzip header, told apart by zlib
        throw ReportReadError(QStringLiteral("The prepared report cannot be decompressed"));
    QByteArray out;
    char chunk[65536];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.constData()));
    z.avail_in = static_cast<uInt>(stream.size());
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&z);
            throw ReportReadError(
                QStringLiteral("The prepared report's compressed data is damaged"));
        }
        out.append(chunk, qsizetype(sizeof chunk - z.avail_out));
        if (out.size() > kMaxReportTextSize) {
            inflateEnd(&z);
            throw ReportReadError(QStringLiteral("The prepared report is too large"));
        }
        if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
            inflateEnd(&z);
            throw ReportReadError(
                QStringLiteral("The prepared report's compressed data is cut short"));
        }
    }
    inflateEnd(&z);
    return out;
}

namespace {

// The XML reader with the report's bounds on nesting and on the count of elements, checked at
// every element as it is read, before the reader's own stack or the model can grow with it.
// The text is read through a device, a block at a time, rather than handed over whole, which the
// reader would decode into a second copy twice its size.
class BoundedXml {
public:
    explicit BoundedXml(const QByteArray& text) : buffer_(&text_) {
        text_ = text;
        buffer_.open(QIODevice::ReadOnly);
        xml_.setDevice(&buffer_);
    }
    QStringView name() const { return xml_.name(); }
    QXmlStreamAttributes attributes() const { return xml_.attributes(); }
    bool hasError() const { return xml_.hasError(); }
    QString errorString() const { return xml_.errorString(); }

    // As QXmlStreamReader's: the next start element inside the current one, false at its end.
    bool readNextStartElement() {
        while (next() != QXmlStreamReader::Invalid) {
            if (xml_.isEndElement() || xml_.isEndDocument())
                return false;
            if (xml_.isStartElement())
                return true;
        }
        return false;
    }
    void skipCurrentElement() {
        for (int open = 1; open > 0 && next() != QXmlStreamReader::Invalid;) {
            if (xml_.isEndElement())
                --open;
            else if (xml_.isStartElement())
                ++open;
        }
    }

private:
    QXmlStreamReader::TokenType next() {
        const QXmlStreamReader::TokenType token = xml_.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (++depth_ > kMaxDepth)
                throw ReportReadError(
                    QStringLiteral("The prepared report is nested deeper than %1 levels")
                        .arg(kMaxDepth));
            if (++elements_ > kMaxElements)
                throw ReportReadError(
                    QStringLiteral("The prepared report has more than %1 elements")
                        .arg(kMaxElements));
        } else if (token == QXmlStreamReader::EndElement) {
            --depth_;
        }
        return token;
    }

    QByteArray text_;
    QBuffer buffer_;
    QXmlStreamReader xml_;
    int depth_ = 0;
    int elements_ = 0;
};

// The tag and attributes of one start element; the stream reader moves on, this stays.
class Element {
public:
    explicit Element(const BoundedXml& xml)
        : tag_(xml.name().toString()), attributes_(xml.attributes()) {}
    const QString& tagName() const { return tag_; }
    QString attribute(const QString& name) const { return attributes_.value(name).toString(); }
    bool hasAttribute(const QString& name) const { return attributes_.hasAttribute(name); }

private:
    QString tag_;
    QXmlStreamAttributes attributes_;
};

double number(const Element& e, const QString& name, double fallback = 0) {
    bool ok = false;
    const double v = e.attribute(name).trimmed().toDouble(&ok);
    return ok && std::isfinite(v) && std::abs(v) < 1e7 ? v : fallback;
}

bool boolean(const Element& e, const QString& name, bool fallback) {
    const QString v = e.attribute(name).trimmed();
    if (v.isEmpty())
        return fallback;
    return v.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || v == QLatin1String("1");
}

// Colours are stored as the template's integers: red in the low byte, then green and blue.
// Negative values are system colours; 0x1FFFFFFF is "none".
QColor colour(const Element& e, const QString& name, const QColor& fallback) {
    bool ok = false;
    const qlonglong v = e.attribute(name).trimmed().toLongLong(&ok);
    if (!ok || v < 0 || v > 0xFFFFFF)
        return fallback;
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

FontSpec font(const Element& e) {
    FontSpec f;
    if (e.hasAttribute(QStringLiteral("Font.Name")))
        f.family = e.attribute(QStringLiteral("Font.Name"));
    const double height = number(e, QStringLiteral("Font.Height"), 0);
    if (height != 0)
        f.pointSize = std::abs(height) * 72.0 / kUnitsPerInch;
    const double size = number(e, QStringLiteral("Font.Size"), 0);
    if (size > 0)
        f.pointSize = size;
    f.pointSize = std::clamp(f.pointSize, 1.0, 500.0);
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
    fr.width = std::clamp(number(e, QStringLiteral("Frame.Width"), 1.0), 0.1, 100.0);
    fr.color = colour(e, QStringLiteral("Frame.Color"), Qt::black);
    return fr;
}

QColor fill(const Element& e) {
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
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    const QSize size = QImageReader(&buffer).size();
    const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    if (size.isValid() && limit > 0 && qint64(size.width()) * size.height() * 4 > limit)
        qWarning().noquote() << QStringLiteral("report: a picture of %1 x %2 pixels is over the "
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
    const int nameLength = static_cast<unsigned char>(data[0]);
    const QByteArray rest = data.mid(1 + nameLength);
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

QRectF rect(const Element& e) {
    return QRectF(number(e, QStringLiteral("Left")), number(e, QStringLiteral("Top")),
                  std::max(0.0, number(e, QStringLiteral("Width"))),
                  std::max(0.0, number(e, QStringLiteral("Height"))));
}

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
        if (!e.hasAttribute(QStringLiteral("Frame.Typ")))
            o.frame.left = o.frame.right = o.frame.top = o.frame.bottom = true;
        return true;
    }
    if (tag == QLatin1String("TfrxPictureView")) {
        o.kind = ObjectKind::Picture;
        o.picture = picture(e);
        o.stretched = boolean(e, QStringLiteral("Stretched"), true);
        o.keepAspectRatio = boolean(e, QStringLiteral("KeepAspectRatio"), true);
        return true;
    }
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

bool isReportPage(const Element& e) {
    return e.tagName() == QLatin1String("TfrxReportPage");
}

// Template element an instance refers to: its full name, or the number in its short name as a
// position among the template's elements in document order.
class TemplateIndex {
public:
    void add(const Element& e, int band, int object) {
        Entry entry{band, object};
        const QString name = e.attribute(QStringLiteral("Name"));
        if (!name.isEmpty() && !byName_.contains(name))
            byName_.insert(name, entry);
        inOrder_.push_back(entry);
    }
    int band(const QString& ref) const { return find(ref).band; }
    int object(const QString& ref) const { return find(ref).object; }

private:
    struct Entry {
        int band = -1;
        int object = -1;
    };
    Entry find(const QString& ref) const {
        const auto it = byName_.constFind(ref);
        if (it != byName_.constEnd())
            return *it;
        qsizetype digits = ref.size();
        while (digits > 0 && ref[digits - 1].isDigit())
            --digits;
        if (digits == ref.size() || ref.size() - digits > 9)
            return {};
        const qsizetype index = ref.mid(digits).toLongLong();
        return index < qsizetype(inOrder_.size()) ? inOrder_[size_t(index)] : Entry{};
    }
    QHash<QString, Entry> byName_;
    std::vector<Entry> inOrder_;
};

// Template: report pages, their bands and the objects on the bands, each counted in
// document order for the short names.
void readTemplate(BoundedXml& xml, PreparedReport& r, TemplateIndex& index) {
    while (xml.readNextStartElement()) {
        const Element page(xml);
        index.add(page, -1, -1);
        if (!isReportPage(page)) {
            xml.skipCurrentElement();
            continue;
        }
        TemplatePage tp;
        tp.name = page.attribute(QStringLiteral("Name"));
        const double w = number(page, QStringLiteral("PaperWidth"), 210);
        const double h = number(page, QStringLiteral("PaperHeight"), 297);
        tp.paperMm = QSizeF(std::clamp(w, 10.0, 5000.0), std::clamp(h, 10.0, 5000.0));
        tp.leftMm = std::clamp(number(page, QStringLiteral("LeftMargin"), 10), 0.0, w / 2);
        tp.topMm = std::clamp(number(page, QStringLiteral("TopMargin"), 10), 0.0, h / 2);
        tp.rightMm = std::clamp(number(page, QStringLiteral("RightMargin"), 10), 0.0, w / 2);
        tp.bottomMm = std::clamp(number(page, QStringLiteral("BottomMargin"), 10), 0.0, h / 2);
        tp.landscape =
            page.attribute(QStringLiteral("Orientation")) == QLatin1String("poLandscape");
        r.templatePages.push_back(tp);

        while (xml.readNextStartElement()) {
            const Element b(xml);
            TemplateBand band;
            band.name = b.attribute(QStringLiteral("Name"));
            band.height = std::max(0.0, number(b, QStringLiteral("Height")));
            band.left = number(b, QStringLiteral("Left"));
            const int bandIndex = int(r.bands.size());
            index.add(b, bandIndex, -1);
            while (xml.readNextStartElement()) {
                const Element o(xml);
                xml.skipCurrentElement(); // what an object holds inside is not read
                TemplateObject object;
                if (!readObject(o, object)) {
                    index.add(o, -1, -1);
                    continue;
                }
                object.visible = boolean(o, QStringLiteral("Visible"), true);
                const int objectIndex = int(r.objects.size());
                index.add(o, -1, objectIndex);
                band.objects.push_back(objectIndex);
                r.objects.push_back(std::move(object));
                if (int(r.objects.size()) > kMaxInstances)
                    throw ReportReadError(
                        QStringLiteral("The prepared report has too many objects"));
            }
            r.bands.push_back(std::move(band));
        }
    }
}

// The names instances refer to by, each kept once: a long report repeats a few of them on
// every page, and pages held for a later template would otherwise keep a copy each.
class RefNames {
public:
    int id(const QString& name) {
        const auto it = ids_.constFind(name);
        if (it != ids_.constEnd())
            return *it;
        names_.push_back(name);
        return ids_[name] = int(names_.size()) - 1;
    }
    const QString& name(int id) const { return names_[size_t(id)]; }

private:
    QHash<QString, int> ids_;
    std::vector<QString> names_;
};

// Pages as read, before their references are resolved (the template may come later).
struct RawObject {
    int ref = 0; // in RefNames
    bool hasText = false;
    QString text;
    double l = qQNaN(), t = qQNaN(), w = qQNaN(), h = qQNaN();
};
// A band's objects are the next `objects` of its page's, after those of the bands before it.
struct RawBand {
    int ref = 0; // in RefNames
    int objects = 0;
    double left = 0, top = 0;
};
struct RawPage {
    QString templatePage;
    std::vector<RawBand> bands;
    std::vector<RawObject> objects;
};

// Each page goes to `take` as soon as it is read.
void readPreview(BoundedXml& xml, RefNames& refs, int& pages, int& instances,
                 const std::function<void(RawPage&&)>& take) {
    while (xml.readNextStartElement()) {
        if (!xml.name().startsWith(QLatin1String("page"))) {
            xml.skipCurrentElement();
            continue;
        }
        if (pages++ >= kMaxPages)
            throw ReportReadError(QStringLiteral("The prepared report has too many pages"));
        RawPage page;
        page.templatePage = Element(xml).attribute(QStringLiteral("n"));
        while (xml.readNextStartElement()) {
            const Element b(xml);
            RawBand band;
            band.ref = refs.id(b.attribute(QStringLiteral("n")));
            band.left = number(b, QStringLiteral("l"));
            band.top = number(b, QStringLiteral("t"));
            while (xml.readNextStartElement()) {
                const Element o(xml);
                xml.skipCurrentElement();
                if (++instances > kMaxInstances)
                    throw ReportReadError(
                        QStringLiteral("The prepared report has too many objects"));
                RawObject object;
                object.ref = refs.id(o.attribute(QStringLiteral("n")));
                object.hasText = o.hasAttribute(QStringLiteral("u"));
                object.text = o.attribute(QStringLiteral("u"));
                object.l = number(o, QStringLiteral("l"), qQNaN());
                object.t = number(o, QStringLiteral("t"), qQNaN());
                object.w = number(o, QStringLiteral("w"), qQNaN());
                object.h = number(o, QStringLiteral("h"), qQNaN());
                page.objects.push_back(std::move(object));
                ++band.objects;
            }
            page.bands.push_back(std::move(band));
        }
        take(std::move(page));
    }
}

double either(double given, double fallback) {
    return std::isnan(given) ? fallback : given;
}

// Instances whose band or object the template does not have are skipped.
void resolvePage(RawPage&& rp, PreparedReport& r, const TemplateIndex& index,
                 const RefNames& refs) {
    PreparedPage page;
    page.templatePage = 0;
    for (int i = 0; i < int(r.templatePages.size()); ++i)
        if (r.templatePages[size_t(i)].name == rp.templatePage) {
            page.templatePage = i;
            break;
        }
    auto next = rp.objects.begin();
    for (const RawBand& rb : rp.bands) {
        const auto objects = next;
        next += rb.objects;
        BandInstance bi;
        bi.band = index.band(refs.name(rb.ref));
        if (bi.band < 0)
            continue;
        bi.left = rb.left;
        bi.top = rb.top;
        for (auto it = objects; it != next; ++it) {
            RawObject& ro = *it;
            ObjectInstance oi;
            oi.object = index.object(refs.name(ro.ref));
            if (oi.object < 0)
                continue;
            const QRectF& t = r.objects[size_t(oi.object)].rect;
            oi.hasText = ro.hasText;
            oi.text = std::move(ro.text);
            oi.rect = QRectF(either(ro.l, t.left()), either(ro.t, t.top()),
                             std::max(0.0, either(ro.w, t.width())),
                             std::max(0.0, either(ro.h, t.height())));
            bi.objects.push_back(std::move(oi));
        }
        page.bands.push_back(std::move(bi));
    }
    r.pages.push_back(std::move(page));
}

} // namespace

PreparedReport ReadPreparedReport(const QByteArray& stream) {
    const QByteArray text = InflateIfCompressed(stream);
    if (text.size() > kMaxReportTextSize)
        throw ReportReadError(QStringLiteral("The prepared report is too large"));
    BoundedXml xml(text);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("preparedreport")) {
        if (xml.hasError())
            throw ReportReadError(
                QStringLiteral("The stream is not a prepared report: %1").arg(xml.errorString()));
        throw ReportReadError(QStringLiteral("The stream is not a prepared report"));
    }

    PreparedReport r;
    TemplateIndex index;
    // Pages are placed as they are read once the template is known, as it usually comes first;
    // pages that come before it wait for it.
    bool templateRead = false;
    std::vector<RawPage> waiting;
    RefNames refs;
    int pages = 0;
    int instances = 0;
    const auto take = [&](RawPage&& page) {
        if (templateRead && waiting.empty())
            resolvePage(std::move(page), r, index, refs);
        else
            waiting.push_back(std::move(page));
    };
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("sourcepages")) {
            readTemplate(xml, r, index);
            templateRead = true;
        } else if (xml.name() == QLatin1String("previewpages")) {
            readPreview(xml, refs, pages, instances, take);
        } else {
            xml.skipCurrentElement();
        }
    }
    if (xml.hasError())
        throw ReportReadError(
            QStringLiteral("The stream is not a prepared report: %1").arg(xml.errorString()));
    if (r.templatePages.empty())
        r.templatePages.push_back(TemplatePage{}); // pages still show, on A4
    // Pages that came before the template, in order, each let go of once it is placed.
    for (RawPage& page : waiting) {
        resolvePage(std::move(page), r, index, refs);
        page = RawPage{};
    }
    return r;
}

} // namespace krv::report
