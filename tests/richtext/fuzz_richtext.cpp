// Any bytes as a news message: read as RTF, the document holds only showable text with no link
// or image and lays out; loaded as a message, a plain one is shown character for character, a
// line break as one.
#include "platform/richtext/richtext.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <cstdint>
#include <cstdlib>

namespace {

// What the news box must never be given by a document.
bool Unshowable(char16_t u) {
    return (u < 0x20 && u != u'\t' && u != u'\n') || (u >= 0x7F && u <= 0x9F) ||
           (u >= 0xFDD0 && u <= 0xFDEF) || u == 0xFFFC || u == 0xFFFE || u == 0xFFFF;
}

void CheckReadDocument(QTextDocument& document) {
    for (const QChar c : document.toPlainText())
        if (Unshowable(c.unicode()))
            std::abort();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isAnchor() || !format.anchorHref().isEmpty() || format.isImageFormat() ||
                format.fontPointSize() > 1638)
                std::abort();
        }
    }
    document.setTextWidth(400);
    document.documentLayout()->documentSize();
}

} // namespace

// Fontconfig keeps the fonts a layout loads in caches of its own that the leak checker cannot see
// through.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QTextDocument document;
    krv::ReadRtf(document, bytes);
    CheckReadDocument(document);

    const QString message = QString::fromUtf8(bytes);
    krv::LoadRichText(document, message);
    if (message.startsWith(QLatin1String("{\\rtf")))
        CheckReadDocument(document);
    else if (document.characterCount() != QString(message).replace("\r\n", "\n").size() + 1)
        std::abort();
    return 0;
}
