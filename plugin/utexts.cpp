#include "utexts.h"

#include "uorvekinilang.h"
#include "uplugerror.h"

#include <cstdio>

QString FormatLangText(const char* key, const QStringList& values) {
    const QString pattern = GetLangText(QLatin1String(key));
    QString result;
    qsizetype from = 0;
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
