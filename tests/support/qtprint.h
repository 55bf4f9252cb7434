// Readable test failures for Qt strings.
#pragma once

#include <QString>
#include <QStringList>
#include <ostream>

// Prints Qt strings in quotes and lists in braces for GoogleTest, which finds PrintTo through the
// type's namespace, hence Qt's here.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* out) {
    *out << '{';
    for (qsizetype i = 0; i < list.size(); ++i) {
        *out << (i ? ", " : "");
        PrintTo(list[i], out);
    }
    *out << '}';
}
QT_END_NAMESPACE
