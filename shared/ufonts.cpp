#include "ufonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace {

// Only the regular face: the package's bold face has the regular strokes at wider spacing, so
// bold captions would not look bold; Qt draws bold from the regular face instead.
constexpr const char* kWineTahoma = "/usr/share/wine/fonts/tahoma.ttf";

bool hasFamily(const QString& family) {
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

// Looked up once per process: the font database does not change under a running window.
QString windowFamily() {
    static const QString family = [] {
        const QString tahoma = QStringLiteral("Tahoma");
        if (hasFamily(tahoma))
            return tahoma;
        const int id = QFontDatabase::addApplicationFont(QLatin1String(kWineTahoma));
        const bool added = id >= 0 && QFontDatabase::applicationFontFamilies(id).contains(
                                          tahoma, Qt::CaseInsensitive);
        return added ? tahoma : QStringLiteral("DejaVu Sans");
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
