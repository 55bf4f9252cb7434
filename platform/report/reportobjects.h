// Reading the elements of a prepared report's template: an element's tag and attributes, the
// values its attributes hold, and the template object an element describes.
#pragma once

#include "platform/report/preparedreport.h"

#include <QRectF>
#include <QString>
#include <QStringView>
#include <QXmlStreamAttributes>
#include <utility>

namespace krv::report {

// The tag and attributes of one start element; the stream reader moves on, this stays.
class Element {
public:
    Element(QStringView tag, QXmlStreamAttributes attributes)
        : tag_(tag.toString()), attributes_(std::move(attributes)) {}
    const QString& tagName() const { return tag_; }
    QString attribute(const QString& name) const { return attributes_.value(name).toString(); }
    bool hasAttribute(const QString& name) const { return attributes_.hasAttribute(name); }

private:
    QString tag_;
    QXmlStreamAttributes attributes_;
};

// An attribute read as a number, or `fallback` when it is missing, no number, or not below ten
// million in size.
double number(const Element& e, const QString& name, double fallback = 0);
// An attribute that reads "True" (in any case) or "1"; `fallback` when it is empty.
bool boolean(const Element& e, const QString& name, bool fallback);
// Left, Top, Width and Height; a negative size counts as 0.
QRectF rect(const Element& e);
// Fills `o` from a template object's element; false for an element that is no object the
// renderer draws.
bool readObject(const Element& e, TemplateObject& o);

} // namespace krv::report
