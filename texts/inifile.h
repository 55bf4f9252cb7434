// An in-memory INI reader for the language file: UTF-8 (a byte-order mark is skipped),
// "[section]" headers and key=text lines, section and key names matched without regard to case.
// Keys are trimmed; a text is kept exactly as it stands after the first "=" (blanks included),
// so fragments that begin or end with a blank survive. Lines starting with ";" are comments.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

class TMemIniFile {
public:
    using Entries = QList<QPair<QString, QString>>;

    static TMemIniFile fromBytes(const QByteArray& bytes);
    // A file that does not exist or cannot be read gives an empty reader.
    static TMemIniFile fromFile(const QString& path);

    bool SectionExists(const QString& section) const;
    // All key=text lines of the section (of every header of that name), in file order.
    Entries ReadSectionValues(const QString& section) const;

private:
    struct Section {
        QString name;
        Entries entries;
    };
    QList<Section> sections_;
};
