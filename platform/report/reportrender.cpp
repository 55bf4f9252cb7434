// Drawing prepared pages: memos, frames, lines, shapes, pictures and barcodes.
#include "platform/report/reportrender.h"

#include "platform/report/barcode.h"

#include <QPaintDevice>
#include <QPainter>
#include <QTextOption>

namespace krv::report {

// Flattens a prepared page into a list of objects with their final place and text, then draws each
// by its kind. Coordinates are report units from the paper's corner; the caller's painter scale
// turns them into pixels, and the image functions set that scale from a zoom. The list's order is
// the drawing order, so later objects cover earlier ones, and the preview's search uses positions
// in it. Its entries point into report.objects, so the report must outlive the list unchanged.
std::vector<PlacedObject> PlacedObjects(const PreparedReport& report, int page) {
    std::vector<PlacedObject> out;
    // at() throws std::out_of_range for a page the report does not have, negative numbers
    // included; the band and object lookups are checked the same way.
    const PreparedPage& p = report.pages.at(size_t(page));
    const QPointF origin = report.pageOrigin(page);
    for (const BandInstance& bi : p.bands) {
        const TemplateBand& band = report.bands.at(size_t(bi.band));
        // Page origin plus band position: with an origin of (40, 40) and a band at (0, 100), an
        // object at (10, 5) lands at (50, 145).
        const QPointF at = origin + QPointF(bi.left, bi.top);
        bool listsMemos = false;
        for (const ObjectInstance& oi : bi.objects)
            listsMemos =
                listsMemos || report.objects.at(size_t(oi.object)).kind == ObjectKind::Memo;
        // Marks the instance's entries that the loop over the template has placed, so that the
        // last loop adds only the others.
        std::vector<bool> placed(bi.objects.size(), false);
        // In the band's drawing order. Objects the instance does not list print as the template
        // has them; memos only when the instance lists no memo at all.
        for (int index : band.objects) {
            const TemplateObject& t = report.objects.at(size_t(index));
            bool listed = false;
            for (size_t k = 0; k < bi.objects.size(); ++k) {
                const ObjectInstance& oi = bi.objects[k];
                if (oi.object != index)
                    continue;
                listed = placed[k] = true;
                // There is no break, so an object listed twice is placed twice. A listed text wins
                // even when it is empty, and the template's visible flag is not asked.
                out.push_back({&t, oi.rect.translated(at), oi.hasText ? oi.text : t.text});
            }
            // With memos A and B in the band and only A listed, B is left out; with only a picture
            // listed, both print from the template.
            if (!listed && t.visible && !(t.kind == ObjectKind::Memo && listsMemos))
                out.push_back({&t, t.rect.translated(at), t.text});
        }
        // What the instance lists but the template's band does not name comes last, and so on top
        // of the band.
        for (size_t k = 0; k < bi.objects.size(); ++k) {
            if (placed[k])
                continue;
            const ObjectInstance& oi = bi.objects[k];
            const TemplateObject& t = report.objects.at(size_t(oi.object));
            out.push_back({&t, oi.rect.translated(at), oi.hasText ? oi.text : t.text});
        }
    }
    return out;
}

void PaperTransform(QPainter& painter, double dotsPerInch) {
    const double s = dotsPerInch / kUnitsPerInch;
    painter.scale(s, s);
}

// Qt turns points into pixels by the device's resolution, and the painter's scale then applies as
// well. Dividing by that resolution cancels it: 10 points become 10 * kUnitsPerInch / 72 units
// high on a screen and a printer alike.
QFont PainterFont(const FontSpec& f, const QPaintDevice* device) {
    QFont font(f.family);
    const int dpi = device && device->logicalDpiY() > 0 ? device->logicalDpiY() : 96;
    font.setPointSizeF(f.pointSize * kUnitsPerInch / dpi);
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikeOut);
    return font;
}

namespace {

QString displayText(QString text) {
    // The pair goes first; otherwise its "\r" would become a second line break, and "a\r\nb" would
    // show an empty line.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

void drawFrame(QPainter& painter, const QRectF& r, const FrameSpec& fr) {
    if (!fr.any())
        return;
    QPen pen(fr.color, fr.width);
    // Square caps run half the pen's width past each end, so sides that meet fill their corner.
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    if (fr.top)
        painter.drawLine(r.topLeft(), r.topRight());
    if (fr.bottom)
        painter.drawLine(r.bottomLeft(), r.bottomRight());
    if (fr.left)
        painter.drawLine(r.topLeft(), r.bottomLeft());
    if (fr.right)
        painter.drawLine(r.topRight(), r.bottomRight());
}

void drawMemo(QPainter& painter, const PlacedObject& po) {
    const TemplateObject& t = *po.object;
    if (t.fill.isValid())
        painter.fillRect(po.rect, t.fill);
    painter.save();
    // Intersecting keeps the page's own clip in force, so text stays inside both the memo and the
    // paper.
    painter.setClipRect(po.rect, Qt::IntersectClip);
    painter.setFont(PainterFont(t.font, painter.device()));
    painter.setPen(t.font.color);
    Qt::Alignment align = t.hAlign == HAlign::Center  ? Qt::AlignHCenter
                          : t.hAlign == HAlign::Right ? Qt::AlignRight
                          : t.hAlign == HAlign::Block ? Qt::AlignJustify
                                                      : Qt::AlignLeft;
    align |= t.vAlign == VAlign::Center   ? Qt::AlignVCenter
             : t.vAlign == VAlign::Bottom ? Qt::AlignBottom
                                          : Qt::AlignTop;
    QTextOption option(align);
    option.setWrapMode(t.wordWrap ? QTextOption::WordWrap : QTextOption::NoWrap);
    const QRectF inner = po.rect.adjusted(2, 1, -2, -1); // the engine's text padding
    painter.drawText(inner, displayText(po.text), option);
    painter.restore();
    // Drawn after restore(), because a frame line is centred on the edge and the memo's clip would
    // cut off its outer half.
    drawFrame(painter, po.rect, t.frame);
}

void drawShape(QPainter& painter, const PlacedObject& po) {
    const TemplateObject& t = *po.object;
    const QRectF& r = po.rect;
    painter.save();
    // A single framed side is enough to outline the whole shape.
    painter.setPen(t.frame.any() ? QPen(t.frame.color, t.frame.width) : QPen(Qt::NoPen));
    painter.setBrush(t.fill.isValid() ? QBrush(t.fill) : QBrush(Qt::NoBrush));
    switch (t.shape) {
    case ShapeKind::Rectangle:
        painter.drawRect(r);
        break;
    case ShapeKind::RoundRectangle:
        // The radius is a quarter of the shorter side: 10 for a shape of 80 by 40.
        painter.drawRoundedRect(r, std::min(r.width(), r.height()) / 4,
                                std::min(r.width(), r.height()) / 4);
        break;
    case ShapeKind::Ellipse:
        painter.drawEllipse(r);
        break;
    case ShapeKind::Triangle: {
        const QPointF pts[3] = {QPointF(r.center().x(), r.top()), r.bottomRight(), r.bottomLeft()};
        painter.drawPolygon(pts, 3);
        break;
    }
    case ShapeKind::Diagonal1:
        painter.drawLine(r.bottomLeft(), r.topRight());
        break;
    case ShapeKind::Diagonal2:
        painter.drawLine(r.topLeft(), r.bottomRight());
        break;
    }
    painter.restore();
}

void drawPicture(QPainter& painter, const PlacedObject& po) {
    const TemplateObject& t = *po.object;
    if (!t.picture.isNull() && po.rect.width() > 0 && po.rect.height() > 0) {
        QRectF target = po.rect;
        // Unstretched, a picture takes one unit per pixel from the top left, and the clip below
        // cuts what is too large. Stretched with its ratio kept, 200 by 100 in a square of 100
        // becomes 100 by 50, centred; without the ratio it fills the rectangle.
        if (!t.stretched) {
            target.setSize(t.picture.size());
        } else if (t.keepAspectRatio) {
            QSizeF s = QSizeF(t.picture.size()).scaled(po.rect.size(), Qt::KeepAspectRatio);
            target = QRectF(QPointF(0, 0), s);
            target.moveCenter(po.rect.center());
        }
        painter.save();
        painter.setClipRect(po.rect, Qt::IntersectClip);
        painter.drawImage(target, t.picture);
        painter.restore();
    }
    drawFrame(painter, po.rect, t.frame);
}

void drawBarcode(QPainter& painter, const PlacedObject& po) {
    DrawBarcode(painter, po.rect, *po.object, po.text);
    drawFrame(painter, po.rect, po.object->frame);
}

} // namespace

namespace {

void drawObject(QPainter& painter, const PlacedObject& po) {
    switch (po.object->kind) {
    case ObjectKind::Memo:
        drawMemo(painter, po);
        break;
    case ObjectKind::Line:
        // Horizontal, vertical or diagonal alike: from one corner to the opposite one.
        painter.setPen(QPen(po.object->frame.color, po.object->frame.width));
        painter.drawLine(po.rect.topLeft(), po.rect.bottomRight());
        break;
    case ObjectKind::Shape:
        drawShape(painter, po);
        break;
    case ObjectKind::Picture:
        drawPicture(painter, po);
        break;
    case ObjectKind::Barcode:
        drawBarcode(painter, po);
        break;
    }
}

// Rounds up so that a part of a pixel at the edge is kept, and makes at least one pixel, since a
// painter cannot draw on an empty image: 100.2 by 0 at zoom 1 gives 101 by 1.
QImage whiteImage(QSizeF size, double zoom) {
    size *= zoom;
    QImage image(std::max(1, int(std::ceil(size.width()))),
                 std::max(1, int(std::ceil(size.height()))), QImage::Format_RGB32);
    // PainterFont() reads this resolution back. At zoom 2 it doubles, which cancels out in the
    // font's size and leaves the enlarging to the painter's scale.
    const int dotsPerMeter = int(std::lround(kUnitsPerInch * zoom / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    return image;
}

} // namespace

void RenderPage(QPainter& painter, const PreparedReport& report, int page) {
    const QSizeF paper = report.pageSize(page);
    painter.save();
    // Cuts off what reaches past the paper, while a clip set by the caller stays in force.
    painter.setClipRect(QRectF(QPointF(0, 0), paper), Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const PlacedObject& po : PlacedObjects(report, page))
        drawObject(painter, po);
    painter.restore();
}

QImage RenderObjectImage(const PlacedObject& object, double zoom) {
    QImage image = whiteImage(object.rect.size(), zoom);
    QPainter painter(&image);
    painter.scale(zoom, zoom);
    // Comes after the scale, so it counts in units: for an object at (40, 60) and zoom 2, the
    // point (50, 60) falls on pixel (20, 0).
    painter.translate(-object.rect.topLeft());
    drawObject(painter, object);
    return image;
}

QImage RenderPageImage(const PreparedReport& report, int page, double zoom) {
    QImage image = whiteImage(report.pageSize(page), zoom);
    QPainter painter(&image);
    painter.scale(zoom, zoom);
    RenderPage(painter, report, page);
    return image;
}

} // namespace krv::report
