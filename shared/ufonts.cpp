#include "shared/ufonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace {

// Looked up once per process: the font database does not change under a running window.
// (Wine's Tahoma, outside fontconfig's folders, is not taken: its "İ" loses the dot, and the
// accents of its capitals rise above the line it announces, so rows of its height cut them.)
QString windowFamily() {
    static const QString family = [] {
        const QStringList families = QFontDatabase::families();
        for (const char* candidate : {"Tahoma", "DejaVu Sans Condensed"})
            if (families.contains(QLatin1String(candidate), Qt::CaseInsensitive))
                return QString::fromLatin1(candidate);
        return QStringLiteral("DejaVu Sans");
    }();
    return family;
}

} // namespace

QFont WindowFont(int pixelHeight, bool bold, bool italic) {
    QFont font(windowFamily());
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}
