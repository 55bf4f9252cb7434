// The characters of a news message's RTF: the Windows code pages a document or its fonts may
// name, the workstation's own (a news message in plain lines is written in it), and what the
// text box may show of them.
#pragma once

#include <QByteArray>
#include <QString>

namespace krv::rtf {

// Linux has no 8-bit code page of its own; the workstations' Windows one is Turkish.
inline constexpr int kSystemCodePage = 1254;

// Whether a document or a font may name this code page; any other is read as the system's.
bool KnownCodePage(int codePage);

// The code page of a font's \fcharset. ANSI, default, symbol and the rest follow the document's
// \ansicpg (0), so a Turkish document keeps its letters in a font declared as ANSI.
int CharsetCodePage(int charset);

// The name Qt's decoders know the code page by ("windows-1254").
QByteArray CodePageName(int codePage);

// The system code page's bytes of the characters it holds, as Windows writes them; '?' for any
// other.
QByteArray ToSystemCodePage(const QString& text);

// The text without what the text box must not get: controls, lone surrogates (as the
// replacement character), and the non-characters QTextDocument uses for its own frames.
QString Cleaned(const QString& text);

} // namespace krv::rtf
