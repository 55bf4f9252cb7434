// The plug-in's ordinary error class: content dispatch catches it and shows the receiving
// error followed by its text.
#pragma once

#include "umessages.h"

#include <QString>
#include <stdexcept>

class EPluginError : public std::runtime_error {
public:
    // `text` is what the user reads, a catalogue text; `detail`, the engine's own words on the
    // failure where there are any, goes to the log only.
    explicit EPluginError(const QString& text, const QString& detail = QString())
        : std::runtime_error(text.toStdString()), text_(text), detail_(detail) {}
    const QString& text() const { return text_; }
    const QString& detail() const { return detail_; }

private:
    QString text_;
    QString detail_;
};
