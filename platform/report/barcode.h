// Barcode objects drawn with QPainter from the symbols zint encodes: the linear object's kinds
// and the 2D object's (QR, DataMatrix, PDF417, Aztec, MaxiCode).
#pragma once

#include "platform/report/preparedreport.h"

#include <QRectF>
#include <QString>

class QPainter;

namespace krv::report {

// Draws the barcode object carrying `value` in `rect` (template units), turned by the object's
// rotation. Linear symbols fill the width and height, their text below the bars when the
// object shows it; 2D symbols keep their proportions at the top left. Module edges fall on
// whole device pixels wherever the device is fine enough, so the bars stay crisp in print.
// A value the symbology cannot carry, or a kind that cannot be drawn, shows as a framed box
// with the value.
void DrawBarcode(QPainter& painter, const QRectF& rect, const TemplateObject& object,
                 const QString& value);

} // namespace krv::report
