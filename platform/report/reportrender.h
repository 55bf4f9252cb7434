// Drawing prepared pages with QPainter, and the printed objects of a page for the text exports
// and the search.
#pragma once

#include "platform/report/preparedreport.h"

#include <QFont>
#include <QImage>
#include <vector>

class QPaintDevice;
class QPainter;

namespace krv::report {

// An object as it lands on a page: its template, its rectangle on the paper (template units
// from the paper's top left) and its printed text.
struct PlacedObject {
    const TemplateObject* object = nullptr;
    QRectF rect;
    QString text;
};

// The objects of a page in print order.
std::vector<PlacedObject> PlacedObjects(const PreparedReport& report, int page);

// Draws one page. The painter's coordinates must be template units from the paper's top left
// (see PaperTransform); nothing is drawn outside the paper.
void RenderPage(QPainter& painter, const PreparedReport& report, int page);

// A font whose size is right in template units whatever the device's resolution.
QFont PainterFont(const FontSpec& font, const QPaintDevice* device);

// Scales template units to a device of `dotsPerInch`.
void PaperTransform(QPainter& painter, double dotsPerInch);

// One object alone on white, its rectangle filling the image, at `zoom`.
QImage RenderObjectImage(const PlacedObject& object, double zoom);

// The page on white at `zoom` (1.0: 96 pixels per inch).
QImage RenderPageImage(const PreparedReport& report, int page, double zoom);

} // namespace krv::report
