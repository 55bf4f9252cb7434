#include "umessages.h"

#include "uguithread.h"
#include "ulib.h"

#include <cstdio>

void ShowPluginMessage(const QString& text) {
    try {
        if (plugin_gui::Run([&] { InfoBox(text); }))
            return;
    } catch (...) {
    }
    PluginLog(text);
}

void PluginLog(const QString& line) {
    std::fprintf(stderr, "krvrdpplugin: %s\n", line.toLocal8Bit().constData());
}

void LogErrorDetail(const QString& text, const QString& detail) {
    if (!detail.isEmpty())
        PluginLog(text + QStringLiteral(" (") + detail + u')');
}
