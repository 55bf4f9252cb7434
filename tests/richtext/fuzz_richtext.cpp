// Any bytes as a news message: reading them as RTF or loading them never crashes.
#include "richtext.h"

#include <QTextDocument>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QTextDocument document;
    krv::ReadRtf(document, bytes);
    return 0;
}
