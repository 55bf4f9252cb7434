#include "utexts.h"

QString DocumentSizeText(std::uint64_t bytes, const QLocale& regional) {
    return regional.toString(static_cast<double>(bytes) / 1024.0, 'f', 2) + QStringLiteral("KB");
}
