#include "ulibgzip.h"

#include "uorvekinilang.h"
#include "utexts.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

// The user reads that the document is damaged (or memory short); zlib's words go to the log.
[[noreturn]] void fail(int code, const z_stream* stream = nullptr) {
    const char* text = stream && stream->msg ? stream->msg : zError(code);
    throw EZDecompressionError(GetLangText(code == Z_MEM_ERROR
                                               ? QStringLiteral("RDPPlugin_Error_OutOfMemory")
                                               : QStringLiteral("RDPPlugin_Error_ContentDamaged")),
                               QStringLiteral("zlib: ") + QString::fromLatin1(text));
}

struct Inflater {
    z_stream stream{};
    Inflater() {
        if (inflateInit(&stream) != Z_OK)
            fail(Z_MEM_ERROR);
    }
    ~Inflater() { inflateEnd(&stream); }
};

enum class Header { Short, Foreign, Read };

// Reads the header (signature, flags, check value, two ignored bytes and the optional name) at
// the start of data[0..size); on success `position` is where the deflate data begins.
Header readHeader(const char* data, qsizetype size, QString& name, qsizetype& position) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    if (size < 10)
        return Header::Short;
    if (bytes[0] != 0x1F || bytes[1] != 0x8B || bytes[2] != 8)
        return Header::Foreign;
    position = 10;
    if (bytes[3] & 0x08) {
        const void* end = std::memchr(bytes + position, 0, size - position);
        if (!end)
            return Header::Short;
        const qsizetype length = static_cast<const unsigned char*>(end) - (bytes + position);
        name = QString::fromUtf8(data + position, length);
        position += length + 1;
    }
    return Header::Read;
}

} // namespace

QString EnvelopeDocumentName(const char* data, qsizetype size) {
    QString name;
    qsizetype position = 0;
    return data && readHeader(data, size, name, position) == Header::Read ? name : QString();
}

QString GZipDecompress(const char* data, qsizetype size, QByteArray& output, qsizetype maxSize) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    QString name;
    qsizetype position = 0;
    switch (readHeader(data, size, name, position)) {
    case Header::Short:
        fail(Z_BUF_ERROR);
    case Header::Foreign:
        fail(Z_DATA_ERROR);
    case Header::Read:
        break;
    }
    const unsigned char* check = bytes + 4;
    if (size - 8 < position)
        fail(Z_BUF_ERROR);
    const qsizetype deflateLength = size - 8 - position;

    // The zlib stream is the header 78 DA, the deflate data and the check value; its three
    // pieces are handed to zlib one after another instead of being copied together.
    static const unsigned char header[2] = {0x78, 0xDA};
    struct Piece {
        const unsigned char* data;
        qsizetype length;
    };
    Piece pieces[3] = {{header, 2}, {bytes + position, deflateLength}, {check, 4}};

    // A genuine gzip trailer states the content length: a hint for the first allocation only.
    const qsizetype base = output.size();
    const quint32 stated = quint32(bytes[size - 4]) | quint32(bytes[size - 3]) << 8 |
                           quint32(bytes[size - 2]) << 16 | quint32(bytes[size - 1]) << 24;
    qsizetype capacity = std::clamp<qsizetype>(deflateLength * 4, 64 * 1024, maxSize);
    // Deflate expands at most about 1032 times, so a larger statement is not believed.
    if (stated > 0 && stated <= maxSize && stated / 1032 <= deflateLength)
        capacity = std::max<qsizetype>(stated, 1);
    output.resize(base + capacity);

    Inflater z;
    qsizetype produced = 0;
    int result = Z_OK;
    int piece = 0;
    while (result != Z_STREAM_END) {
        if (z.stream.avail_in == 0) {
            if (piece == 3)
                fail(Z_BUF_ERROR);
            z.stream.next_in = const_cast<unsigned char*>(pieces[piece].data);
            // Deflate data longer than zlib's counter is fed in parts.
            const qsizetype part = std::min<qsizetype>(pieces[piece].length, 1 << 30);
            z.stream.avail_in = static_cast<uInt>(part);
            if (part == pieces[piece].length)
                ++piece;
            else
                pieces[piece] = {pieces[piece].data + part, pieces[piece].length - part};
            if (z.stream.avail_in == 0)
                continue;
        }
        if (produced == capacity) {
            if (capacity >= maxSize) {
                // Full: only the end of the stream may still come, without any more output.
                unsigned char probe;
                z.stream.next_out = &probe;
                z.stream.avail_out = 1;
                result = inflate(&z.stream, Z_NO_FLUSH);
                if (z.stream.avail_out == 0)
                    throw EZDecompressionError(
                        FormatLangText("RDPPlugin_Error_ContentTooLarge",
                                       {DocumentSizeText(static_cast<std::uint64_t>(maxSize))}));
                if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
                    fail(result == Z_NEED_DICT ? Z_DATA_ERROR : result, &z.stream);
                continue;
            }
            capacity = std::min<qsizetype>(maxSize, capacity * 2);
            output.resize(base + capacity);
        }
        z.stream.next_out = reinterpret_cast<unsigned char*>(output.data() + base + produced);
        const qsizetype room = std::min<qsizetype>(capacity - produced, 1 << 30);
        z.stream.avail_out = static_cast<uInt>(room);
        result = inflate(&z.stream, Z_NO_FLUSH);
        produced += room - z.stream.avail_out;
        if (result == Z_NEED_DICT)
            fail(Z_DATA_ERROR, &z.stream);
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
            fail(result, &z.stream);
    }
    output.resize(base + produced);
    return name;
}
