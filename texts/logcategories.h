// The log's areas, one per subsystem. Every line goes to standard error with its area in front
// ("krv.rdp: no data for 30 s …"); a support person turns an area off or its debug lines on with
// Qt's rules, e.g. QT_LOGGING_RULES="krv.report.warning=false" or "krv.*.debug=true".
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcClient) // krv.client: configuration, downloads, updates
Q_DECLARE_LOGGING_CATEGORY(lcRdp)    // krv.rdp: sessions, their channels and clipboard
Q_DECLARE_LOGGING_CATEGORY(lcReport) // krv.report: reading, previewing and exporting reports
Q_DECLARE_LOGGING_CATEGORY(lcFiles)  // krv.files: files written and replaced
Q_DECLARE_LOGGING_CATEGORY(lcError)  // krv.error: the detail behind an error the user is told
// The plug-in's lines keep the prefix support has always read them by: its area is named after
// the plug-in itself.
Q_DECLARE_LOGGING_CATEGORY(lcPlugin) // krvrdpplugin: documents, channel messages
