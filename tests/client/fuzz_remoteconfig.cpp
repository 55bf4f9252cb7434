// Any bytes as a downloaded configuration: unscrambling and reading never crash, and what is
// accepted only holds usable firms.
#include "client/uremoteconfig.h"
#include "generated/buildconfig.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray document(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    DescrambleStream(document, krv::build::ConfigScrambleKey);
    const std::optional<TRemoteConfig> config = ParseRemoteConfig(document);
    if (config)
        for (const auto& firm : config->oFirmList)
            if (firm->Id == 0 || firm->Port == 0 || firm->Name.isEmpty() || firm->Host.isEmpty() ||
                firm->Pass.isEmpty())
                std::abort();
    return 0;
}
