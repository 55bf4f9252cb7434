#include "tools/krvdiag/replay/capture.h"

#include "shared/ucodepage.h"

#include <QFile>
#include <QtEndian>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr qsizetype kHeaderSize = 10;
constexpr qsizetype kTrailerSize = 8;
constexpr qsizetype kPayloadStart = 20;

// Inflates the raw deflate data from `position` on, keeping the first bytes of the content, and
// says what is wrong with the rest of the envelope, if anything.
void inflateContent(Capture& c, qsizetype position) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(c.bytes.constData());
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) {
        c.unusable = QStringLiteral("zlib cannot start");
        return;
    }
    QByteArray head;
    qint64 total = 0;
    uLong adler = adler32(0, nullptr, 0);
    unsigned char scratch[64 * 1024];
    qsizetype offset = position;
    int result = Z_OK;
    while (result == Z_OK) {
        if (z.avail_in == 0) {
            if (offset == c.bytes.size())
                break;
            const qsizetype part = std::min<qsizetype>(c.bytes.size() - offset, 1 << 30);
            z.next_in = const_cast<unsigned char*>(bytes + offset);
            z.avail_in = static_cast<uInt>(part);
            offset += part;
        }
        z.next_out = scratch;
        z.avail_out = sizeof scratch;
        result = inflate(&z, Z_NO_FLUSH);
        const qsizetype produced = static_cast<qsizetype>(sizeof scratch - z.avail_out);
        adler = adler32(adler, scratch, static_cast<uInt>(produced));
        if (head.size() < 4 + kPayloadStart)
            head.append(reinterpret_cast<const char*>(scratch),
                        std::min<qsizetype>(produced, 4 + kPayloadStart - head.size()));
        total += produced;
        if (result == Z_BUF_ERROR && z.avail_in == 0)
            result = Z_OK; // wants more input
    }
    const QString zlibText = QString::fromLatin1(z.msg ? z.msg : zError(result));
    const qsizetype used = offset - z.avail_in;
    inflateEnd(&z);
    if (result == Z_OK) {
        c.unusable = QStringLiteral("is cut off: the compressed data ends early (%1 bytes)")
                         .arg(c.bytes.size());
        return;
    }
    if (result != Z_STREAM_END) {
        c.unsound = QStringLiteral("the compressed data is corrupt (%1)").arg(zlibText);
        return;
    }
    const qsizetype after = c.bytes.size() - used;
    if (after < kTrailerSize) {
        c.unusable = QStringLiteral("is cut off: %1 of the envelope's last 8 bytes are missing")
                         .arg(kTrailerSize - after);
        return;
    }
    if (after > kTrailerSize) {
        c.unsound = QStringLiteral("%1 bytes stand between the compressed data and the "
                                   "envelope's last 8 bytes")
                        .arg(after - kTrailerSize);
        return;
    }
    if (qFromBigEndian<quint32>(bytes + 4) != static_cast<quint32>(adler)) {
        c.unsound = QStringLiteral("the check value does not match the content");
        return;
    }
    if (total < 4) {
        c.unsound = QStringLiteral("the content is shorter than its 4-byte header");
        return;
    }
    const auto* header = reinterpret_cast<const unsigned char*>(head.constData());
    c.kind = header[0];
    c.copies = header[1];
    c.autoPrint = header[2];
    c.raw = header[3];
    c.payloadSize = total - 4;
    c.payloadStart = head.mid(4);
}

} // namespace

Capture ReadCapture(const QString& file) {
    Capture c;
    c.file = file;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        c.unusable = QStringLiteral("cannot be read (%1)").arg(in.errorString());
        return c;
    }
    c.bytes = in.readAll();
    if (in.error() != QFileDevice::NoError) {
        c.unusable = QStringLiteral("cannot be read (%1)").arg(in.errorString());
        return c;
    }
    if (c.bytes.isEmpty()) {
        c.unusable = QStringLiteral("is empty");
        return c;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(c.bytes.constData());
    // A file that stops inside the header is a capture cut off; one with another start is not a
    // channel message, which the plug-in is there to refuse.
    const qsizetype known = std::min<qsizetype>(3, c.bytes.size());
    if (std::memcmp(bytes, "\x1f\x8b\x08", known) != 0) {
        c.unsound = QStringLiteral("not a channel message (it does not begin 1F 8B 08)");
        return c;
    }
    if (c.bytes.size() < kHeaderSize) {
        c.unusable = QStringLiteral("is cut off inside the envelope's header (%1 bytes)")
                         .arg(c.bytes.size());
        return c;
    }
    qsizetype position = kHeaderSize;
    if (bytes[3] & 0x08) {
        const void* end = std::memchr(bytes + position, 0, c.bytes.size() - position);
        if (!end) {
            c.unusable = QStringLiteral("is cut off inside the document name");
            return c;
        }
        const qsizetype length = static_cast<const unsigned char*>(end) - (bytes + position);
        // Written in the workstation's 8-bit code page, as the plug-in reads it.
        c.name = krv::FromWindows1254(QByteArrayView(c.bytes.constData() + position, length));
        position += length + 1;
    }
    inflateContent(c, position);
    return c;
}
