// Reading a saved prepared report into the model the renderer draws from.
#include "platform/report/preparedreport.h"

#include "platform/report/reportobjects.h"

#include <QBuffer>
#include <QHash>
#include <QXmlStreamReader>
#include <algorithm>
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
    // The current start element, which stays as the reader moves on.
    Element element() const { return Element(xml_.name(), xml_.attributes()); }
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
        const Element page = xml.element();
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
            const Element b = xml.element();
            TemplateBand band;
            band.name = b.attribute(QStringLiteral("Name"));
            band.height = std::max(0.0, number(b, QStringLiteral("Height")));
            band.left = number(b, QStringLiteral("Left"));
            const int bandIndex = int(r.bands.size());
            index.add(b, bandIndex, -1);
            while (xml.readNextStartElement()) {
                const Element o = xml.element();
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
        page.templatePage = xml.element().attribute(QStringLiteral("n"));
        while (xml.readNextStartElement()) {
            const Element b = xml.element();
            RawBand band;
            band.ref = refs.id(b.attribute(QStringLiteral("n")));
            band.left = number(b, QStringLiteral("l"));
            band.top = number(b, QStringLiteral("t"));
            while (xml.readNextStartElement()) {
                const Element o = xml.element();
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
