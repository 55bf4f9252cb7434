// The plug-in's messages with their values filled in (FormatLangText, which the catalogue
// gives), and document sizes as the user reads them.
#pragma once

#include "uorvekinilang.h"

#include <QLocale>
#include <QString>
#include <cstdint>

// A size in KiB with two decimals and the user's regional settings (the system locale, not the
// interface language): 1 264 128 bytes with Turkish settings read "1.234,50KB".
QString DocumentSizeText(std::uint64_t bytes, const QLocale& regional = QLocale::system());

// How long a document's name may run in a box or the log: a name of any length (the envelope
// sets none) is shown as its first characters and an ellipsis, and a control character in it
// (a byte the code page leaves undefined, a line end) as the replacement character.
inline constexpr qsizetype kShownNameLength = 60;
QString ShownDocumentName(const QString& name);
