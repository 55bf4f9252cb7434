#include "utexts.h"

#include "uorvekinilang.h"
#include "uplugerror.h"

#include <cstdio>

QString DocumentSizeText(std::uint64_t bytes, const QLocale& regional) {
    return regional.toString(static_cast<double>(bytes) / 1024.0, 'f', 2) + QStringLiteral("KB");
}

void PluginLog(const QString& line) {
    std::fprintf(stderr, "krvrdpplugin: %s\n", line.toLocal8Bit().constData());
}

void LogErrorDetail(const QString& text, const QString& detail) {
    if (!detail.isEmpty())
        PluginLog(text + QStringLiteral(" (") + detail + u')');
}
