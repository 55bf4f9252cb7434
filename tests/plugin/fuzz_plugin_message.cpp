// libFuzzer harness over a channel message's whole road after reassembly: envelope, content
// header, settings look-up, fiscal record and plain-text lines. An input whose first byte is odd
// is taken as content and wrapped in a sound envelope first, so that the fuzzer also reaches
// what lies behind the check value.
#include "tests/plugin/countingoutputs.h"
#include "tools/krvsend/krvmessage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    CountingOutputs outputs;
    const auto* bytes = reinterpret_cast<const char*>(data);
    if (data[0] & 1) {
        const QByteArray message = krvmessage::Envelope(
            QByteArray(bytes + 1, static_cast<qsizetype>(size - 1)), QStringLiteral("fuzz"), 1);
        ProcessContent(message.constData(), message.size(), outputs);
    } else {
        // The message exactly as received, without a copy that would hide overreads.
        ProcessContent(bytes + 1, static_cast<qsizetype>(size - 1), outputs);
    }
    return 0;
}
