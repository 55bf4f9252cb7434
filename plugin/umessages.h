// How the plug-in tells the user and the log: a plain box with one OK button, shown on the GUI
// thread while the calling thread waits, and lines in the host's standard error.
#pragma once

#include <QString>

// A plain box with one OK button; the caller goes on once the user has closed it. Without a
// window system the text goes to the log, so that nothing is lost silently.
void ShowPluginMessage(const QString& text);

// One line in the plug-in's log (the host's standard error).
void PluginLog(const QString& line);
// Logs what the user was told together with the engine's detail, when there is a detail.
void LogErrorDetail(const QString& text, const QString& detail);
