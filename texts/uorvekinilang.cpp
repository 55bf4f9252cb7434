/*
 * Keeps the texts of the process in one catalogue, filled from the built-in defaults and then
 * changed in place by a language file. CurrentLanguage must be set before LoadLangFile, because it
 * picks both the section to merge and the locale to apply. Lookups read the catalogue at the time
 * of the call, so a merge affects later lookups but not strings already handed out.
 */
#include "texts/uorvekinilang.h"

#include "texts/inifile.h"
#include "texts/uresources.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>
#include <QStringTokenizer>

std::uint8_t CurrentLanguage = 0;
std::uint32_t CurrentLCID = 0;
const std::uint32_t LangLocales[6] = {0x1F, 0x09, 0x42F, 0x41C, 0x02, 0x08};

namespace {

std::uint32_t gThreadLocale = 0;

} // namespace

QLocale::Language LanguageOfLcid(std::uint32_t lcid) {
    // The low ten bits are the primary language: 0x42F & 0x3FF = 0x2F, Macedonian. Ids that differ
    // only in the bits above give the same language.
    switch (lcid & 0x3FF) {
    case 0x1F:
        return QLocale::Turkish;
    case 0x09:
        return QLocale::English;
    case 0x2F:
        return QLocale::Macedonian;
    case 0x1C:
        return QLocale::Albanian;
    case 0x02:
        return QLocale::Bulgarian;
    case 0x08:
        return QLocale::Greek;
    default:
        return QLocale::AnyLanguage;
    }
}

void TextCatalogue::Append(const QString& key, const QString& text) {
    entries_.append({key, text});
}

int TextCatalogue::indexOf(const QString& key) const {
    for (int i = 0; i < entries_.size(); ++i)
        if (entries_[i].first.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString TextCatalogue::Text(const QString& key) const {
    const int i = indexOf(key);
    return i < 0 ? QString() : entries_[i].second;
}

void TextCatalogue::SetText(const QString& key, const QString& text) {
    const int i = indexOf(key);
    if (i < 0)
        return;
    // A line "key=" in the language file ends up here and removes the entry, after which a later
    // line for that key changes nothing unless a second entry has it.
    if (text.isEmpty())
        entries_.removeAt(i);
    else
        entries_[i].second = text;
}

TextCatalogue DefaultCatalogue() {
    TextCatalogue catalogue;
    std::size_t count = 0;
    const TDefaultText* texts = DefaultTexts(&count);
    for (std::size_t i = 0; i < count; ++i)
        catalogue.Append(QString::fromLatin1(texts[i].key), QString::fromUtf8(texts[i].text));
    return catalogue;
}

TextCatalogue& Catalogue() {
    static TextCatalogue catalogue = DefaultCatalogue();
    return catalogue;
}

QString GetLangText(const QString& key) {
    return Catalogue().Text(key);
}

QString FormatLangText(const QString& key, const QStringList& values) {
    const QString pattern = GetLangText(key);
    QString result;
    qsizetype from = 0;
    // The search moves on through the pattern and never through the result, so a "%s" inside a
    // value is not replaced. With "%s of %s" and the single value "3" the result is "3 of %s".
    for (const QString& value : values) {
        const qsizetype at = pattern.indexOf(QLatin1String("%s"), from);
        if (at < 0)
            break;
        result += QStringView(pattern).sliced(from, at - from);
        result += value;
        from = at + 2;
    }
    result += QStringView(pattern).sliced(from);
    return result;
}

QString LangFileName() {
    const QFileInfo exe(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
    const QString name = exe.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot in first place is part of the name: "app.bin" gives "app.lang.ini", ".app" gives
    // ".app.lang.ini".
    const QString stem = dot > 0 ? name.left(dot) : name;
    return exe.absolutePath() + u'/' + stem + QStringLiteral(".lang.ini");
}

void MergeLangSection(const QList<QPair<QString, QString>>& section) {
    TextCatalogue& catalogue = Catalogue();
    for (const auto& [key, text] : section)
        catalogue.SetText(key, text);
}

void SetLangLocale(std::uint32_t lcid) {
    // Recorded even when the language is none of the six; Qt's default locale then stays as it
    // was.
    gThreadLocale = lcid;
    const QLocale::Language language = LanguageOfLcid(lcid);
    if (language != QLocale::AnyLanguage)
        QLocale::setDefault(QLocale(language));
}

std::uint32_t LangThreadLocale() {
    return gThreadLocale;
}

void LoadLangFile() {
    LoadLangFile(LangFileName());
}

bool IsLangFileDocument(const QByteArray& bytes) {
    if (bytes.contains('\0'))
        return false;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    if (utf8.hasError())
        return false;
    for (const QStringView line : QStringTokenizer(text, u'\n')) {
        const QStringView trimmed = line.trimmed();
        // More than two characters are needed, so an empty "[]" does not count as a header.
        if (trimmed.size() > 2 && trimmed.startsWith(u'[') && trimmed.endsWith(u']'))
            return true;
    }
    return false;
}

void LoadLangFile(const QString& fileName) {
    const TMemIniFile ini = TMemIniFile::fromFile(fileName);
    const QString section = QString::number(CurrentLanguage);
    // A file that cannot be read has no sections either, so it too leaves texts and locale
    // unchanged.
    if (!ini.SectionExists(section))
        return;
    MergeLangSection(ini.ReadSectionValues(section));
    // A stored index beyond the table has its texts merged but no locale to apply.
    if (CurrentLanguage >= std::size(LangLocales))
        return;
    CurrentLCID = LangLocales[CurrentLanguage];
    SetLangLocale(CurrentLCID);
}
