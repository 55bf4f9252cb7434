/*
 * Parses the bytes of a language file once and answers lookups from the stored sections. A file is
 * read whole and goes through the same parser as bytes in memory. Headers that repeat a name are
 * stored apart and joined only when their values are read.
 */
#include "texts/inifile.h"

#include <QFile>

TMemIniFile TMemIniFile::fromBytes(const QByteArray& bytes) {
    TMemIniFile ini;
    QByteArray body = bytes;
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    qsizetype current = -1;
    // Splitting before decoding is sound because a line-feed byte never occurs inside a multi-byte
    // UTF-8 character.
    for (QByteArray raw : body.split('\n')) {
        if (raw.endsWith('\r'))
            raw.chop(1);
        const QString line = QString::fromUtf8(raw);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u';'))
            continue;
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            ini.sections_.append({trimmed.mid(1, trimmed.size() - 2).trimmed(), {}});
            current = ini.sections_.size() - 1;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Text before the first header has no section to go to and is dropped, as are lines
        // without "=".
        if (current < 0 || eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        if (!key.isEmpty())
            ini.sections_[current].entries.append({key, line.mid(eq + 1)});
    }
    return ini;
}

TMemIniFile TMemIniFile::fromFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return fromBytes(file.readAll());
}

bool TMemIniFile::SectionExists(const QString& section) const {
    for (const Section& s : sections_)
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

TMemIniFile::Entries TMemIniFile::ReadSectionValues(const QString& section) const {
    Entries all;
    for (const Section& s : sections_)
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            all += s.entries;
    return all;
}
