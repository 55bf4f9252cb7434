#include "tools/krvsend/krvmessage.h"

#include "shared/ucodepage.h"

#include <QtEndian>
#include <stdexcept>
#include <zlib.h>

namespace krvmessage {

QByteArray Content(int kind, int copies, int autoPrint, int raw, const QByteArray& payload) {
    QByteArray content;
    content.reserve(payload.size() + 4);
    content.append(static_cast<char>(kind))
        .append(static_cast<char>(copies))
        .append(static_cast<char>(autoPrint))
        .append(static_cast<char>(raw))
        .append(payload);
    return content;
}

QByteArray FiscalPayload(const FiscalRecord& r) {
    QByteArray out(20, '\0');
    auto* p = reinterpret_cast<uchar*>(out.data());
    qToLittleEndian<qint32>(r.selector, p);
    qToLittleEndian<qint32>(r.q, p + 4);
    qToLittleEndian<qint64>(r.p, p + 8);
    p[16] = r.t;
    p[17] = r.cancel ? 1 : 0;
    p[18] = r.x ? 1 : 0;
    p[19] = r.z ? 1 : 0;
    return out;
}

QByteArray Envelope(const QByteArray& content, const QString& name, int level) {
    // Raw deflate data; the check values are computed beside it.
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    const QByteArray nameBytes = krv::ToWindows1254(name);
    QByteArray out;
    const uLong bound = deflateBound(&z, static_cast<uLong>(content.size()));
    out.resize(10 + nameBytes.size() + 1 + static_cast<qsizetype>(bound) + 8);
    auto* p = reinterpret_cast<uchar*>(out.data());
    p[0] = 0x1F;
    p[1] = 0x8B;
    p[2] = 8;
    p[3] = name.isEmpty() ? 0 : 0x08;
    const uLong adler =
        adler32_z(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(content.constData()),
                  static_cast<size_t>(content.size()));
    qToBigEndian<quint32>(static_cast<quint32>(adler), p + 4);
    p[8] = 0;
    p[9] = 3;
    qsizetype position = 10;
    if (!name.isEmpty()) {
        memcpy(p + position, nameBytes.constData(), nameBytes.size());
        position += nameBytes.size();
        p[position++] = 0;
    }
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.constData()));
    z.avail_in = static_cast<uInt>(content.size());
    z.next_out = p + position;
    z.avail_out = static_cast<uInt>(bound);
    const int rc = deflate(&z, Z_FINISH);
    const qsizetype produced = static_cast<qsizetype>(bound - z.avail_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END)
        throw std::runtime_error("deflate failed");
    position += produced;
    const uLong crc =
        crc32_z(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(content.constData()),
                static_cast<size_t>(content.size()));
    qToLittleEndian<quint32>(static_cast<quint32>(crc), p + position);
    qToLittleEndian<quint32>(static_cast<quint32>(content.size()), p + position + 4);
    out.resize(position + 8);
    return out;
}

} // namespace krvmessage
