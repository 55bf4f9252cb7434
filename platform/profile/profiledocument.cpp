/*
 * Turns the bytes of an INI file into a flat list of classified lines and back. Sections are no
 * objects of their own: one is the range from its header to the next header, worked out afresh for
 * each lookup or change. Lookups use the parsed fields of a line, but serialize writes only its
 * text, so the two must agree. That is why both parsed and newly written lines come from the same
 * classifier.
 */
#include "platform/profile/profiledocument.h"

#include <QStringDecoder>

namespace krv {

namespace {

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A value written in quotes, double or single, is read without them, the same quote at both
// ends only; the blanks inside stay.
QString unquoted(const QString& value) {
    // The size test keeps a lone quote from counting as both ends. One pair is taken off, no more:
    // `""a""` becomes `"a"`.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        return value.sliced(1, value.size() - 2);
    return value;
}

// Fills the parsed fields beside the untouched text: ` name = "a b" ` gives the key `name` and the
// value `a b`, while `text` keeps blanks and quotes for serialize.
ProfileDocument::Line classify(const QString& text) {
    ProfileDocument::Line line;
    line.text = text;
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(u'[')) {
        const qsizetype close = trimmed.indexOf(u']');
        if (close > 0) {
            line.isHeader = true;
            line.section = trimmed.mid(1, close - 1).trimmed();
        }
        // A line that starts with a bracket never becomes an entry, even without a closing one or
        // with an equals sign in it.
        return line;
    }
    // Checked before the equals sign, so that a commented-out `;name=value` is not read as an
    // entry.
    if (trimmed.startsWith(u';'))
        return line;
    // The first equals sign divides the line, so `a=b=c` has the value `b=c`. A line with nothing
    // but blanks before it is kept as plain text.
    const qsizetype eq = text.indexOf(u'=');
    if (eq > 0) {
        const QString key = text.left(eq).trimmed();
        if (!key.isEmpty()) {
            line.isEntry = true;
            line.key = key;
            line.value = unquoted(text.mid(eq + 1).trimmed());
        }
    }
    return line;
}

} // namespace

ProfileDocument ProfileDocument::parse(const QByteArray& bytes) {
    ProfileDocument doc;
    QString text;
    if (bytes.startsWith("\xFF\xFE")) {
        doc.encoding_ = ProfileEncoding::Utf16LE;
        doc.hasBom_ = true;
        QStringDecoder decode(QStringConverter::Utf16LE);
        text = decode(bytes.mid(2));
    } else {
        QByteArray body = bytes;
        if (body.startsWith("\xEF\xBB\xBF")) {
            doc.hasBom_ = true;
            body.remove(0, 3);
        }
        text = QString::fromUtf8(body);
    }
    // Lines are stored without their ends, so this one flag decides the line end for the whole
    // document; a single CRLF is enough to set it.
    doc.crlf_ = text.contains(u"\r\n");
    const QStringList raw = text.split(u'\n');
    for (qsizetype i = 0; i < raw.size(); ++i) {
        QString lineText = raw[i];
        // The split at the line feed leaves the carriage return of a CRLF behind.
        if (lineText.endsWith(u'\r'))
            lineText.chop(1);
        // The text after the final line end is not a line of its own.
        if (i == raw.size() - 1 && lineText.isEmpty())
            break;
        doc.lines_.append(classify(lineText));
    }
    return doc;
}

QByteArray ProfileDocument::serialize() const {
    const QString eol = crlf_ ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString text;
    for (const Line& line : lines_) {
        text += line.text;
        text += eol;
    }
    if (encoding_ == ProfileEncoding::Utf16LE) {
        QByteArray out("\xFF\xFE", 2);
        // The size counts UTF-16 units of two bytes each, so 3 units append 6 bytes.
        out.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        return out;
    }
    QByteArray out = hasBom_ ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    return out + text.toUtf8();
}

// The first header of that name wins, so lookups and set never reach a later section with the same
// name.
int ProfileDocument::headerIndex(const QString& section) const {
    for (int i = 0; i < lines_.size(); ++i)
        if (lines_[i].isHeader && sameName(lines_[i].section, section))
            return i;
    return -1;
}

// One past the section's last line: the next header, or the size of the list. An empty section
// gives `header + 1`.
int ProfileDocument::sectionEnd(int header) const {
    int end = header + 1;
    while (end < lines_.size() && !lines_[end].isHeader)
        ++end;
    return end;
}

bool ProfileDocument::hasSection(const QString& section) const {
    return headerIndex(section.trimmed()) >= 0;
}

// `value` is written only on success; the first of several equal names counts.
bool ProfileDocument::find(const QString& section, const QString& key, QString* value) const {
    const int header = headerIndex(section.trimmed());
    if (header < 0)
        return false;
    const QString name = key.trimmed();
    for (int i = header + 1, end = sectionEnd(header); i < end; ++i) {
        if (lines_[i].isEntry && sameName(lines_[i].key, name)) {
            *value = lines_[i].value;
            return true;
        }
    }
    return false;
}

QList<QPair<QString, QString>> ProfileDocument::sectionEntries(const QString& section) const {
    QList<QPair<QString, QString>> entries;
    const int header = headerIndex(section.trimmed());
    if (header < 0)
        return entries;
    for (int i = header + 1, end = sectionEnd(header); i < end; ++i)
        if (lines_[i].isEntry)
            entries.append({lines_[i].key, lines_[i].value});
    return entries;
}

void ProfileDocument::set(const QString& section, const QString& key, const QString& value) {
    const QString sectionName = section.trimmed();
    const QString name = key.trimmed();
    // Built as a line of text and classified, so a value passed in quotes keeps them in the file
    // and reads back without them.
    Line entry = classify(name + u'=' + value);
    int header = headerIndex(sectionName);
    if (header < 0) {
        Line head = classify(u'[' + sectionName + u']');
        lines_.append(head);
        lines_.append(entry);
        return;
    }
    const int end = sectionEnd(header);
    // Starting at the header puts the first entry of an empty section right below it. Otherwise
    // the new one follows the last entry, ahead of trailing blanks and comments: header 0, entry
    // 1, blank 2 inserts at 2.
    int lastEntry = header;
    for (int i = header + 1; i < end; ++i) {
        if (!lines_[i].isEntry)
            continue;
        if (sameName(lines_[i].key, name)) {
            lines_[i] = entry;
            return;
        }
        lastEntry = i;
    }
    lines_.insert(lastEntry + 1, entry);
}

void ProfileDocument::eraseSection(const QString& section) {
    const QString sectionName = section.trimmed();
    // Searches again after each removal because the indexes have shifted. Sections that repeat the
    // name go too, each with its comments and blank lines.
    for (int header = headerIndex(sectionName); header >= 0; header = headerIndex(sectionName))
        lines_.remove(header, sectionEnd(header) - header);
}

} // namespace krv
