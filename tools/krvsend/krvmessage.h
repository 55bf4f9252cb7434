// Channel messages as the server application writes them: the four-byte content header, the
// fiscal command record, and the compressed envelope around them.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace krvmessage {

// Kind, copies, auto-print and raw, then the payload.
QByteArray Content(int kind, int copies, int autoPrint, int raw, const QByteArray& payload);

struct FiscalRecord {
    std::int32_t selector = 0;
    std::int32_t q = 0;
    std::int64_t p = 0; // ten-thousandths
    std::uint8_t t = 0;
    bool cancel = false;
    bool x = false;
    bool z = false;
};
// The 20-byte little-endian record.
QByteArray FiscalPayload(const FiscalRecord& record);

// The envelope: 1F 8B 08, the flag byte, the zlib check value of the content, two bytes, the
// name in Windows-1254 and its 0 byte when there is one, the deflate data, and a genuine gzip
// CRC-32 and length as the last eight bytes. `level` is zlib's compression level.
QByteArray Envelope(const QByteArray& content, const QString& name = QString(), int level = 6);

} // namespace krvmessage
