// The parsed form of a private-profile (INI) file: sections of name=value lines, kept with
// their original text so that a rewrite changes only what was written.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace krv {

enum class ProfileEncoding { Utf8, Utf16LE };

class ProfileDocument {
public:
    struct Line {
        QString text;    // the line as it stands in the file, without its line end
        QString section; // for a section header: its name; else empty
        QString key;     // for a name=value line: the trimmed name; else empty
        QString value;   // for a name=value line: the trimmed value, without quotes around it
        bool isHeader = false;
        bool isEntry = false;
    };

    // Reads the bytes of a file. A UTF-16LE byte-order mark selects UTF-16LE; anything else is
    // taken as UTF-8 (a UTF-8 byte-order mark is skipped).
    static ProfileDocument parse(const QByteArray& bytes);
    QByteArray serialize() const;

    ProfileEncoding encoding() const { return encoding_; }

    // Reads; names are matched without regard to case.
    bool find(const QString& section, const QString& key, QString* value) const;
    QList<QPair<QString, QString>> sectionEntries(const QString& section) const;
    bool hasSection(const QString& section) const;

    // Writes: replaces the first matching line, or appends to the section (created at the end).
    void set(const QString& section, const QString& key, const QString& value);
    void eraseSection(const QString& section);

private:
    int headerIndex(const QString& section) const;
    int sectionEnd(int header) const;

    QList<Line> lines_;
    ProfileEncoding encoding_ = ProfileEncoding::Utf8;
    bool hasBom_ = false;
    bool crlf_ = false;
};

} // namespace krv
