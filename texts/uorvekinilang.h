// The process-wide text catalogue and the language file that can replace its texts.
#pragma once

#include <QList>
#include <QLocale>
#include <QPair>
#include <QString>
#include <QStringList>
#include <cstdint>

// Language indices, in the order the settings dialog lists them.
enum class TLanguage : std::uint8_t { Turkish, English, Macedonian, Albanian, Bulgarian, Greek };

// An ordered list of key=text entries; keys are matched without regard to case, the first
// match wins, and setting an empty text removes the entry.
class TextCatalogue {
public:
    void Append(const QString& key, const QString& text);
    // Empty when no entry has the key.
    QString Text(const QString& key) const;
    bool Contains(const QString& key) const { return indexOf(key) >= 0; }
    // Replaces the text of an existing key; an empty text removes the entry. A key the
    // catalogue lacks is left out.
    void SetText(const QString& key, const QString& text);
    int Count() const { return static_cast<int>(entries_.size()); }
    const QPair<QString, QString>& At(int index) const { return entries_[index]; }
    void Clear() { entries_.clear(); }

private:
    int indexOf(const QString& key) const;
    QList<QPair<QString, QString>> entries_;
};

// A catalogue of the 181 built-in texts, in catalogue order.
TextCatalogue DefaultCatalogue();
// The catalogue of this module, filled with the built-in texts on first use.
TextCatalogue& Catalogue();

// The chosen language (a stored setting keeps its low 8 bits) and the locale id last applied.
extern std::uint8_t CurrentLanguage;
extern std::uint32_t CurrentLCID;

// Locale ids of the six languages, by language index.
extern const std::uint32_t LangLocales[6];
// Qt's language of a locale id, by its primary language; AnyLanguage for one of none of the
// six languages.
QLocale::Language LanguageOfLcid(std::uint32_t lcid);

QString GetLangText(const QString& key);
// The text of `key` with each "%s", in order, replaced by the next of `values`; placeholders
// beyond the values stay as they are, values beyond the placeholders are left out.
QString FormatLangText(const QString& key, const QStringList& values);

// The language file of this process: the host executable's path with ".lang.ini" in place of
// its extension (appended when it has none).
QString LangFileName();

// Applies the section of CurrentLanguage from the language file, then the locale.
void LoadLangFile();
// The same from a language file at another place (the client's folder given to its data module).
void LoadLangFile(const QString& fileName);

// True when `bytes` can be a language file: UTF-8 text (no NUL bytes) with at least one
// "[section]" header. An empty answer, an error page or binary bytes are not.
bool IsLangFileDocument(const QByteArray& bytes);

// Merges one section's lines into the catalogue, in order (the file never adds keys).
void MergeLangSection(const QList<QPair<QString, QString>>& section);

// Makes the language of the locale id the default locale of the process and records the id.
void SetLangLocale(std::uint32_t lcid);
// The id SetLangLocale recorded last; 0 before any.
std::uint32_t LangThreadLocale();
