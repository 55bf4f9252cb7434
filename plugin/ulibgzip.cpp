#include "plugin/ulibgzip.h"

#include "plugin/umessages.h"
#include "shared/ucodepage.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

// The user reads that the document is damaged (or memory short); zlib's words go to the log.
[[noreturn]] void fail(int code, const z_stream* stream = nullptr) {
    const char* text = stream && stream->msg ? stream->msg : zError(code);
    throw EZDecompressionError(code == Z_MEM_ERROR
                                   ? QStringLiteral("RDPPlugin_Error_OutOfMemory")
                                   : QStringLiteral("RDPPlugin_Error_ContentDamaged"),
                               {}, QStringLiteral("zlib: ") + QString::fromLatin1(text));
}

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
        name = krv::FromWindows1254(QByteArrayView(data + position, length));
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

qsizetype EnvelopeDataOffset(const char* data, qsizetype size) {
    QString name;
    qsizetype position = 0;
    return data && readHeader(data, size, name, position) == Header::Read ? position : -1;
}

bool BeginsEnvelope(const char* data, qsizetype size) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    return data && size >= 4 && bytes[0] == 0x1F && bytes[1] == 0x8B && bytes[2] == 8 &&
           (bytes[3] & ~0x08) == 0;
}

TEnvelopeInflater::TEnvelopeInflater(const char* data, qsizetype size, qsizetype maxSize)
    : maxSize_(maxSize) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    qsizetype position = 0;
    switch (readHeader(data, size, name_, position)) {
    case Header::Short:
        fail(Z_BUF_ERROR);
    case Header::Foreign:
        fail(Z_DATA_ERROR);
    case Header::Read:
        break;
    }
    if (size - 8 < position)
        fail(Z_BUF_ERROR);
    deflateLength_ = size - 8 - position;
    // The zlib stream is the header 78 DA, the deflate data and the check value; its three
    // pieces are handed to zlib one after another instead of being copied together.
    static const unsigned char header[2] = {0x78, 0xDA};
    pieces_[0] = {header, 2};
    pieces_[1] = {bytes + position, deflateLength_};
    pieces_[2] = {bytes + 4, 4};
    // A genuine gzip trailer states the content length; deflate expands at most about 1032
    // times, so a larger statement is not believed.
    const quint32 stated = quint32(bytes[size - 4]) | quint32(bytes[size - 3]) << 8 |
                           quint32(bytes[size - 2]) << 16 | quint32(bytes[size - 1]) << 24;
    if (stated / 1032 <= deflateLength_)
        statedSize_ = stated;
    if (inflateInit(&stream_) != Z_OK)
        fail(Z_MEM_ERROR);
}

TEnvelopeInflater::~TEnvelopeInflater() {
    inflateEnd(&stream_);
}

qsizetype TEnvelopeInflater::Read(char* out, qsizetype room) {
    const qsizetype left = std::max<qsizetype>(maxSize_ - produced_, 0);
    if (room <= left)
        return inflateInto(out, room);
    // Up to the limit; beyond it only the end of the stream may still come, with no more bytes.
    const qsizetype written = inflateInto(out, left);
    char probe;
    if (!atEnd_ && inflateInto(&probe, 1) > 0)
        throw EZDecompressionError(QStringLiteral("RDPPlugin_Error_ContentTooLarge"),
                                   {DocumentSizeText(static_cast<std::uint64_t>(maxSize_))});
    return written;
}

void TEnvelopeInflater::ReadAll(QByteArray& output) {
    // The stated length, when there is one, is a hint for the first allocation only.
    qsizetype expected = std::clamp<qsizetype>(deflateLength_ * 4, 64 * 1024, maxSize_);
    if (statedSize_ > 0 && statedSize_ <= maxSize_)
        expected = statedSize_;
    qsizetype capacity = std::max<qsizetype>(expected - produced_, 1);
    qsizetype size = output.size();
    while (!atEnd_) {
        // At the limit only the end of the stream may come: looked for without growing.
        if (produced_ >= maxSize_) {
            char probe;
            Read(&probe, 1);
            break;
        }
        output.resize(size + capacity);
        size += Read(output.data() + size, capacity);
        capacity = std::min<qsizetype>(std::max<qsizetype>(maxSize_ - produced_, 1), size);
    }
    output.resize(size);
}

void TEnvelopeInflater::Skip() {
    char piece[16 * 1024];
    while (!atEnd_)
        Read(piece, sizeof piece);
}

qsizetype TEnvelopeInflater::inflateInto(char* out, qsizetype room) {
    qsizetype written = 0;
    while (!atEnd_ && written < room) {
        if (stream_.avail_in == 0 && piece_ < 3) {
            Piece& next = pieces_[piece_];
            stream_.next_in = const_cast<unsigned char*>(next.data);
            // Deflate data longer than zlib's counter is fed in parts.
            const qsizetype part = std::min<qsizetype>(next.length, 1 << 30);
            stream_.avail_in = static_cast<uInt>(part);
            next = {next.data + part, next.length - part};
            if (next.length == 0)
                ++piece_;
            continue;
        }
        const qsizetype part = std::min<qsizetype>(room - written, 1 << 30);
        stream_.next_out = reinterpret_cast<unsigned char*>(out + written);
        stream_.avail_out = static_cast<uInt>(part);
        const int result = inflate(&stream_, Z_NO_FLUSH);
        written += part - stream_.avail_out;
        produced_ += part - stream_.avail_out;
        if (result == Z_STREAM_END)
            atEnd_ = true;
        else if (result == Z_NEED_DICT)
            fail(Z_DATA_ERROR, &stream_);
        // With room for output, no progress means every input byte is used: the data ended
        // before the content did.
        else if (result != Z_OK)
            fail(result, &stream_);
    }
    return written;
}

QString GZipDecompress(const char* data, qsizetype size, QByteArray& output, qsizetype maxSize) {
    TEnvelopeInflater z(data, size, maxSize);
    z.ReadAll(output);
    return z.DocumentName();
}
