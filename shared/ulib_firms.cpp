#include "shared/ulib.h"

TFirmObject* firmFromId(const TFirmList& list, std::uint16_t wId) {
    for (const auto& firm : list)
        if (firm->Id == wId)
            return firm.get();
    return nullptr;
}
