#include "ulib.h"

TFirmObject* firmFromId(const TFirmList& list, std::uint16_t wId) {
    for (const auto& firm : list)
        if (firm->Id == wId)
            return firm.get();
    return nullptr;
}

void DescrambleStream(QByteArray& stream, std::uint16_t key) {
    char* data = stream.data();
    for (qsizetype p = 0; p < stream.size(); ++p) {
        const unsigned shift = static_cast<unsigned>(p % 32);
        const unsigned mask = shift < 16 ? (key >> shift) & 0xFFu : 0u;
        data[p] = static_cast<char>(~static_cast<unsigned char>(data[p]) ^ mask);
    }
}

QString UrlFileName(const QString& text) {
    qsizetype cut = text.lastIndexOf(u'/');
    if (cut < 0)
        cut = text.lastIndexOf(u'\\');
    return cut < 0 ? QString() : text.mid(cut + 1);
}
