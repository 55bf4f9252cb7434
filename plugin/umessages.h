// How the plug-in tells the user and the log: a plain box with one OK button, shown on the GUI
// thread while the calling thread waits, and lines in the host's standard error; the user's text
// of an error (the plug-in's errors are krv::Error), and a document's size and name as boxes
// show them. Messages fill in their values with FormatLangText, which the catalogue gives.
#pragma once

#include "texts/krverror.h"
#include "texts/uorvekinilang.h"

#include <QLocale>
#include <QString>
#include <cstdint>

// A plain box with one OK button; the caller goes on once the user has closed it. Without a
// window system the text goes to the log, so that nothing is lost silently.
void ShowPluginMessage(const QString& text);

// Tells that a document was not produced (`document` its name as the user knows it, empty when
// none is known). Documents that fail one after another for the same cause (the text with the
// document's name left out) are told in one box that does not hold the session: it opens with
// the first one's text and, while it stays open, counts each further one
// ("Aynı nedenle alınamayan belge sayısı: N"). Every document is logged by name. Without a
// window system the log alone has it.
void ShowDocumentFailure(const QString& text, const QString& document);

// The properties of such a box: how many documents it tells of, and the text it opened with.
inline constexpr const char* FailureCountProperty = "krvFailures";
inline constexpr const char* FailureFirstTextProperty = "krvFailureText";

// One line in the plug-in's log (the host's standard error).
void PluginLog(const QString& line);
// Logs what the user was told together with the engine's detail, when there is a detail.
void LogErrorDetail(const QString& text, const QString& detail);

// The user's text of an error. A catalogue text that is a fragment without placeholders (the
// unknown content's "Bilinmeyen içerik: ") takes its values after it, as the message reads.
QString PluginErrorText(const krv::Error& error);

// A size in KiB with two decimals and the user's regional settings (the system locale, not the
// interface language): 1 264 128 bytes with Turkish settings read "1.234,50KB".
QString DocumentSizeText(std::uint64_t bytes, const QLocale& regional = QLocale::system());

// How long a document's name may run in a box or the log: a name of any length (the envelope
// sets none) is shown as its first characters and an ellipsis, and a control character in it
// (a byte the code page leaves undefined, a line end) as the replacement character.
inline constexpr qsizetype kShownNameLength = 60;
QString ShownDocumentName(const QString& name);
