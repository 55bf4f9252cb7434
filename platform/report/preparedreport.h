// The prepared report: the pages of an already prepared report as the server's report engine
// saves them, read into a model the renderer, the exports and the preview draw from.
//
// The saved stream is an XML document (possibly zlib- or gzip-compressed) with the root
// `preparedreport`. `sourcepages` holds the template: report pages (paper and margins), their
// bands and the objects placed on the bands. `previewpages` holds one element per page
// (`page0`, `page1`, ...) listing the band instances printed on it, each naming its band and its
// top position `t`, and inside them the object instances with their printed text `u`. Instances
// refer to template objects by name, or by a short name whose number indexes the template's
// elements in document order.
#pragma once

#include "texts/krverror.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <vector>

namespace krv::report {

// The engine's failures are krv::Error of the kind ErrorCode::Report: the user reads what failed
// in the catalogue's words, and the engine's own words are the detail, for the log.
// A stream that is not a prepared report, or one beyond the reader's limits.
Error ReportReadError(const QString& detail);
// A file (a saved report, an export) that cannot be written.
Error ReportWriteError(const QString& file, const QString& detail);

// Template units are screen pixels at 96 per inch; paper and margins are millimetres.
inline constexpr double kUnitsPerInch = 96.0;
inline constexpr double kUnitsPerMm = kUnitsPerInch / 25.4;

enum class HAlign { Left, Center, Right, Block };
enum class VAlign { Top, Center, Bottom };
enum class ObjectKind { Memo, Line, Shape, Picture, Barcode };
enum class ShapeKind { Rectangle, RoundRectangle, Ellipse, Triangle, Diagonal1, Diagonal2 };
// The symbologies of the barcode objects: the linear object's kinds, then the 2D object's.
enum class BarcodeKind {
    Unknown,
    Code128,
    Code128A,
    Code128B,
    Code128C,
    Gs1_128,
    Code39,
    Code39Extended,
    Code93,
    Code93Extended,
    Interleaved2of5,
    Industrial2of5,
    Matrix2of5,
    Codabar,
    Msi,
    PostNet,
    IntelligentMail,
    Ean8,
    Ean13,
    UpcA,
    UpcE0,
    UpcE1,
    UpcSupplement2,
    UpcSupplement5,
    Qr,
    DataMatrix,
    Pdf417,
    Aztec,
    MaxiCode,
};

struct FontSpec {
    QString family = QStringLiteral("Arial");
    double pointSize = 10.0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    QColor color = Qt::black;
};

struct FrameSpec {
    bool left = false;
    bool right = false;
    bool top = false;
    bool bottom = false;
    double width = 1.0;
    QColor color = Qt::black;
    bool any() const { return left || right || top || bottom; }
};

// One object of the template, placed on its band (rect relative to the band's top left).
struct TemplateObject {
    ObjectKind kind = ObjectKind::Memo;
    QString name;
    QRectF rect;
    QString text; // memo text, or the barcode's value
    FontSpec font;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    bool wordWrap = true;
    FrameSpec frame;
    QColor fill; // invalid: transparent
    ShapeKind shape = ShapeKind::Rectangle;
    QImage picture;
    bool stretched = true;
    bool keepAspectRatio = true;
    BarcodeKind barcode = BarcodeKind::Unknown;
    bool showText = true;
    bool checkDigit = true; // linear barcodes whose check character is optional: add one
    double rotation = 0;    // barcodes: 0, 90, 180 or 270
    bool visible = true;    // hidden objects show only where an instance lists them
};

struct TemplateBand {
    QString name;
    double height = 0;
    double left = 0;
    std::vector<int> objects; // indexes into PreparedReport::objects
};

struct TemplatePage {
    QString name;
    QSizeF paperMm{210, 297};
    double leftMm = 10, topMm = 10, rightMm = 10, bottomMm = 10;
    bool landscape = false;
};

// An object as printed: the template object with what the instance changed.
struct ObjectInstance {
    int object = -1; // index into PreparedReport::objects
    bool hasText = false;
    QString text;
    QRectF rect; // relative to the band instance
};

struct BandInstance {
    int band = -1; // index into PreparedReport::bands
    double left = 0;
    double top = 0; // relative to the page's top margin
    std::vector<ObjectInstance> objects;
};

struct PreparedPage {
    int templatePage = 0; // index into PreparedReport::templatePages
    std::vector<BandInstance> bands;
};

struct PreparedReport {
    std::vector<TemplatePage> templatePages;
    std::vector<TemplateBand> bands;
    std::vector<TemplateObject> objects;
    std::vector<PreparedPage> pages;

    bool empty() const { return pages.empty(); }
    // Paper of a prepared page in template units, and the printable area's top left.
    QSizeF pageSize(int page) const;
    QPointF pageOrigin(int page) const;
};

// Limits that keep an untrusted stream from exhausting memory: the XML text, as it came or as
// the report's own compression gives it, and the pages and object instances read from it. The
// text's limit is not the inflate limit of channel messages (the plug-in's kMaxInflatedSize),
// which bounds the whole content a report arrives in; this one bounds what the XML reader and
// the page model are given.
inline constexpr qsizetype kMaxReportTextSize = 64 * 1024 * 1024;
inline constexpr int kMaxPages = 100000;
inline constexpr int kMaxInstances = 1000000;
// And the XML's shape: how deep its elements nest (a report's are a few levels deep) and how
// many it holds in all, skipped ones included.
inline constexpr int kMaxDepth = 32;
inline constexpr int kMaxElements = 2000000;

// The XML text of a stream, inflated when it is zlib- or gzip-compressed.
QByteArray InflateIfCompressed(const QByteArray& stream);

// Reads a saved prepared report. Throws ReportReadError when the stream is not one; elements and
// attributes the reader does not know are skipped.
PreparedReport ReadPreparedReport(const QByteArray& stream);

} // namespace krv::report
