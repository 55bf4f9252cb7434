// Office Open XML package pieces written with libzip and QXmlStreamWriter.
#include "platform/report/ooxmlpackage.h"

#include "platform/report/reporttable.h"

#include <QBuffer>
#include <QFile>
#include <QXmlStreamWriter>
#include <zip.h>

namespace krv::report {

namespace {

const char* const kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char* const kRelsNs = "http://schemas.openxmlformats.org/package/2006/relationships";

QByteArray relationshipsHead() {
    return QByteArray(kXmlHead) + "<Relationships xmlns=\"" + kRelsNs + "\">";
}

} // namespace

// The package is made in memory and written whole like every export, so that the file gets
// the programs' mode rather than the one libzip would create it with from the umask.
void WriteZip(const QString& file, const PackageParts& parts) {
    const Error failed = ReportWriteError(file, QStringLiteral("The package cannot be made"));
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* package = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_error_fini(&error);
    if (!package)
        throw failed;
    // Kept past the archive's close, which writes the package into it.
    zip_source_keep(package);
    zip_t* zip = zip_open_from_source(package, ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    if (!zip) {
        zip_source_free(package);
        zip_source_free(package);
        throw failed;
    }
    for (const auto& [name, data] : parts) {
        zip_source_t* source =
            zip_source_buffer(zip, data.constData(), zip_uint64_t(data.size()), 0);
        if (!source || zip_file_add(zip, name.constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            zip_discard(zip);
            zip_source_free(package);
            throw failed;
        }
    }
    if (zip_close(zip) != 0) {
        zip_discard(zip);
        zip_source_free(package);
        throw failed;
    }
    QByteArray bytes;
    zip_stat_t stat;
    zip_stat_init(&stat);
    const bool read = zip_source_stat(package, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) &&
                      zip_source_open(package) == 0;
    if (read) {
        bytes.resize(qsizetype(stat.size));
        const zip_int64_t got = zip_source_read(package, bytes.data(), stat.size);
        zip_source_close(package);
        if (got != zip_int64_t(stat.size))
            bytes.clear();
    }
    zip_source_free(package);
    if (!read || bytes.size() != qsizetype(stat.size))
        throw failed;
    WriteWhole(file, bytes);
}

QByteArray ContentTypes(const char* partName, const char* contentType) {
    return QByteArray(kXmlHead) +
           "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" ContentType=\"application/"
           "vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
           "<Override PartName=\"" +
           partName + "\" ContentType=\"" + contentType + "\"/></Types>";
}

QByteArray WithPngImages(QByteArray types) {
    return types.replace("<Default Extension=\"xml\"",
                         "<Default Extension=\"png\" ContentType=\"image/png\"/>"
                         "<Default Extension=\"xml\"");
}

QByteArray Relationships(const char* type, const char* target) {
    return relationshipsHead() + "<Relationship Id=\"rId1\" Type=\"" + type + "\" Target=\"" +
           target + "\"/></Relationships>";
}

QByteArray ImageRelationships(const char* targetPrefix, size_t count) {
    QByteArray rels = relationshipsHead();
    for (size_t i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(qulonglong(i + 1));
        rels += "<Relationship Id=\"rId" + n +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                "image\" Target=\"" +
                targetPrefix + n + ".png\"/>";
    }
    return rels + "</Relationships>";
}

void AddImages(PackageParts& parts, const char* namePrefix, const std::vector<QByteArray>& pngs) {
    for (size_t i = 0; i < pngs.size(); ++i)
        parts.emplace_back(namePrefix + QByteArray::number(qulonglong(i + 1)) + ".png", pngs[i]);
}

QByteArray PngOf(const PlacedObject& object) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    RenderObjectImage(object, 3.0).save(&buffer, "PNG");
    return png;
}

Extent ExtentOf(const PlacedObject& object) {
    return {QString::number(qint64(object.rect.width() * kEmuPerUnit)),
            QString::number(qint64(object.rect.height() * kEmuPerUnit))};
}

void WritePicture(QXmlStreamWriter& x, const QString& ns, const QString& id, const QString& name,
                  const QString& image, const Extent* frame) {
    const QString a = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main");
    const QString r =
        QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
    x.writeStartElement(ns, QStringLiteral("pic"));
    x.writeStartElement(ns, QStringLiteral("nvPicPr"));
    x.writeEmptyElement(ns, QStringLiteral("cNvPr"));
    x.writeAttribute(QStringLiteral("id"), id);
    x.writeAttribute(QStringLiteral("name"), name);
    x.writeEmptyElement(ns, QStringLiteral("cNvPicPr"));
    x.writeEndElement();
    x.writeStartElement(ns, QStringLiteral("blipFill"));
    x.writeEmptyElement(a, QStringLiteral("blip"));
    x.writeAttribute(r, QStringLiteral("embed"), QStringLiteral("rId") + image);
    x.writeStartElement(a, QStringLiteral("stretch"));
    x.writeEmptyElement(a, QStringLiteral("fillRect"));
    x.writeEndElement();
    x.writeEndElement();
    x.writeStartElement(ns, QStringLiteral("spPr"));
    if (frame) {
        x.writeStartElement(a, QStringLiteral("xfrm"));
        x.writeEmptyElement(a, QStringLiteral("off"));
        x.writeAttribute(QStringLiteral("x"), QStringLiteral("0"));
        x.writeAttribute(QStringLiteral("y"), QStringLiteral("0"));
        x.writeEmptyElement(a, QStringLiteral("ext"));
        x.writeAttribute(QStringLiteral("cx"), frame->cx);
        x.writeAttribute(QStringLiteral("cy"), frame->cy);
        x.writeEndElement();
    }
    x.writeStartElement(a, QStringLiteral("prstGeom"));
    x.writeAttribute(QStringLiteral("prst"), QStringLiteral("rect"));
    x.writeEmptyElement(a, QStringLiteral("avLst"));
    x.writeEndElement();
    x.writeEndElement();
    x.writeEndElement(); // pic
}

} // namespace krv::report
