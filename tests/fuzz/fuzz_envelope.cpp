// Any bytes as a channel message's envelope: unwrapping it whole or a piece at a time gives the
// same content, or both refuse it with the plug-in's error; the content never passes the inflate
// limit; and the document name read from a message still arriving is the one the whole message
// carries, or none.
#include "plugin/ulibgzip.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

struct Unwrapped {
    std::optional<QByteArray> content; // empty when the envelope was refused
    QString name;
};

Unwrapped Whole(const char* message, qsizetype size, qsizetype limit) {
    Unwrapped result;
    QByteArray content;
    try {
        result.name = GZipDecompress(message, size, content, limit);
        result.content = content;
    } catch (const krv::Error&) {
    }
    return result;
}

// Reads pieces of changing sizes (1 to 256 bytes, from `seed`) until the content ends.
Unwrapped InPieces(const char* message, qsizetype size, qsizetype limit, unsigned seed) {
    Unwrapped result;
    try {
        TEnvelopeInflater inflater(message, size, limit);
        result.name = inflater.DocumentName();
        QByteArray content;
        char buffer[256];
        while (!inflater.AtEnd()) {
            seed = seed * 1103515245u + 12345u;
            const qsizetype room = 1 + (seed >> 16) % sizeof buffer;
            const qsizetype got = inflater.Read(buffer, room);
            if (got < 0 || got > room || (got < room && !inflater.AtEnd()))
                std::abort();
            content.append(buffer, got);
        }
        if (content.size() != inflater.Produced())
            std::abort();
        result.content = content;
    } catch (const krv::Error&) {
    }
    return result;
}

} // namespace

// The first byte chooses the inflate limit, the second the sizes of the pieces; the rest is the
// message, read where libFuzzer put it so that a read past its end is caught.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const qsizetype limit = data[0] == 0 ? kMaxInflatedSize : qsizetype(data[0]) * 61;
    const char* message = reinterpret_cast<const char*>(data + 2);
    const auto length = static_cast<qsizetype>(size - 2);

    const Unwrapped whole = Whole(message, length, limit);
    const Unwrapped pieces = InPieces(message, length, limit, data[1]);
    if (whole.content.has_value() != pieces.content.has_value())
        std::abort();
    if (whole.content) {
        if (*whole.content != *pieces.content || whole.content->size() > limit ||
            whole.name != pieces.name)
            std::abort();
    }

    const QString name = EnvelopeDocumentName(message, length);
    if (whole.content && name != whole.name)
        std::abort();
    for (qsizetype arrived = 0; arrived < std::min<qsizetype>(length, 300); ++arrived) {
        const QString early = EnvelopeDocumentName(message, arrived);
        if (!early.isEmpty() && early != name)
            std::abort();
    }
    return 0;
}
