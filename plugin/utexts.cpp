#include "utexts.h"

QString DocumentSizeText(std::uint64_t bytes, const QLocale& regional) {
    return regional.toString(static_cast<double>(bytes) / 1024.0, 'f', 2) + QStringLiteral("KB");
}

QString ShownDocumentName(const QString& fullName) {
    // Bytes the code page leaves undefined read as control characters, which a box would show
    // as nothing: they are shown as the replacement character.
    QString name = fullName;
    for (QChar& c : name)
        if (c.category() == QChar::Other_Control)
            c = QChar::ReplacementCharacter;
    if (name.size() <= kShownNameLength)
        return name;
    qsizetype end = kShownNameLength - 1;
    // A character outside the basic plane is kept whole or left out whole.
    if (name[end - 1].isHighSurrogate())
        --end;
    return name.left(end) + QChar(0x2026);
}
