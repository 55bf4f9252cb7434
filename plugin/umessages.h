// How the plug-in tells the user and the log: a plain box with one OK button, shown on the GUI
// thread while the calling thread waits, and lines in the host's standard error.
#pragma once

#include <QString>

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
