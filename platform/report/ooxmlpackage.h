// The pieces of the Office Open XML packages that the XLSX and DOCX exports share: the zip
// archive, content types, relationships, and pictures as embedded PNG images.
#pragma once

#include "platform/report/reportrender.h"

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

class QXmlStreamWriter;

namespace krv::report {

// Part names and contents, in archive order.
using PackageParts = std::vector<std::pair<QByteArray, QByteArray>>;

inline constexpr const char* kOfficeDocRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline constexpr double kEmuPerUnit = 914400.0 / kUnitsPerInch;

// Replaces `file` with a zip archive of the parts.
void WriteZip(const QString& file, const PackageParts& parts);

// Content types of a package whose main part is `partName`.
QByteArray ContentTypes(const char* partName, const char* contentType);
// The same types with PNG images added.
QByteArray WithPngImages(QByteArray types);

// A relationships part with the one relationship rId1.
QByteArray Relationships(const char* type, const char* target);
// A relationships part naming rId1..rId`count` the images `targetPrefix`1.png and on.
QByteArray ImageRelationships(const char* targetPrefix, size_t count);
// Adds the images as parts `namePrefix`1.png and on.
void AddImages(PackageParts& parts, const char* namePrefix, const std::vector<QByteArray>& pngs);

// The picture or barcode as a PNG image, at three times its size.
QByteArray PngOf(const PlacedObject& object);

// An object's width and height in EMU, as attribute values.
struct Extent {
    QString cx, cy;
};
Extent ExtentOf(const PlacedObject& object);

// A DrawingML picture element in namespace `ns` showing image relationship rId`image`, with
// non-visual id `id` and `name`; with `frame`, it has its own transform of that extent.
void WritePicture(QXmlStreamWriter& x, const QString& ns, const QString& id, const QString& name,
                  const QString& image, const Extent* frame = nullptr);

} // namespace krv::report
