#include "umessages.h"

#include "uguithread.h"
#include "ulib.h"
#include "uorvekinilang.h"
#include "uplugerror.h"

#include <cstdio>

void ShowPluginMessage(const QString& text) {
    try {
        if (plugin_gui::Run([&] { InfoBox(text); }))
            return;
    } catch (...) {
    }
    PluginLog(text);
}

QString PluginErrorText(const krv::Error& error) {
    QString text = error.text();
    const qsizetype placeholders = GetLangText(error.key()).count(QLatin1String("%s"));
    for (qsizetype i = placeholders; i < error.args().size(); ++i)
        text += error.args()[i];
    return text;
}

void PluginLog(const QString& line) {
    std::fprintf(stderr, "krvrdpplugin: %s\n", line.toLocal8Bit().constData());
}

void LogErrorDetail(const QString& text, const QString& detail) {
    if (!detail.isEmpty())
        PluginLog(text + QStringLiteral(" (") + detail + u')');
}
