#include "shared/ulib.h"
#include "texts/uorvekinilang.h"

#include <QMap>

namespace {

const std::uint16_t kDisconnectReasons[] = {
    1,    2,    3,    260,  262,  264,  516,  518,  520,  772,  774,  776,  1028, 1030, 1032,
    1286, 1288, 1540, 1542, 1544, 1796, 1798, 2052, 2054, 2308, 2310, 2566, 2822, 2824, 3078};
const std::int32_t kFatalErrors[] = {0, 1, 2, 3, 4, 5, 100, 200};

// The map is built afresh on every call, so a language change shows in the next text.
template <typename Code, std::size_t N>
QString lookUp(const Code (&codes)[N], const char* prefix, Code code) {
    QMap<Code, QString> texts;
    for (Code c : codes)
        texts.insert(c, GetLangText(QLatin1String(prefix) + QString::number(c)));
    const auto found = texts.constFind(code);
    if (found != texts.constEnd())
        return *found;
    return GetLangText(QLatin1String(prefix) + QStringLiteral("Unknown"));
}

} // namespace

QString DisconnectReasonText(std::uint32_t code) {
    return lookUp(kDisconnectReasons, "Enum_DisconnectionError_",
                  static_cast<std::uint16_t>(code & 0xFFFF));
}

QString FatalErrorText(std::int32_t code) {
    return lookUp(kFatalErrors, "Enum_FatalError_", code);
}
