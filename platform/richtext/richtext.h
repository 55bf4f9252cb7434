// The news box's rich text: an RTF reader that fills a QTextDocument the way a rich-edit control
// shows a document (text, paragraphs, bold, italic, underline, size, colours), and the loading of
// a news message that is either an RTF document or plain lines. Nothing is ever read as HTML,
// no link is followed and no image or object is loaded.
#pragma once

#include <QByteArray>
#include <QString>

class QTextDocument;

namespace krv {

// True when the stream is an RTF document: its first bytes are "{\rtf". Anything before them,
// blanks included, makes it plain text, as for a rich-edit control.
bool IsRtfDocument(const QByteArray& stream);

// Clears the document and fills it with the RTF's text and formats. Bytes and \'hh escapes are
// read in the font's character set or the document's \ansicpg (Windows-1254 when it names none).
// Any bytes are read without failing: what cannot be understood is left out, and reading ends
// at the close of the outermost group or at the end of the bytes.
void ReadRtf(QTextDocument& document, const QByteArray& rtf);

// Fills the news box: the message's lines are written in the workstation's 8-bit code page
// (Windows-1254, Turkish; a character it cannot hold becomes '?'); when that stream is an RTF
// document it is read as formatted text, otherwise the message itself is shown as plain text.
void LoadRichText(QTextDocument& document, const QString& message);

} // namespace krv
