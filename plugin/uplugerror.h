// The plug-in's ordinary error class: content dispatch catches it and shows the receiving
// error followed by its text.
#pragma once

#include <QString>
#include <stdexcept>

class EPluginError : public std::runtime_error {
public:
    explicit EPluginError(const QString& text)
        : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};
