// libFuzzer harness over the channel's reassembly and content dispatch: the real buffer of one
// channel, fed a sequence of connection events and chunks (any flags, lengths and announced
// totals), hands each complete message to the real dispatcher. The transfer view checks the
// progress; the outputs count what reaches them.
#include "plugin/ureassembly.h"
#include "tests/plugin/countingoutputs.h"

#include <freerdp/svc.h>

#include <cstdint>
#include <cstdlib>

namespace {

class CountingView : public TTransferView {
public:
    void StartStream(std::uint32_t) override {}
    void SetProgress(int percent) override {
        if (percent < 0 || percent > 100)
            std::abort();
    }
    void EndStream() override {}
    void ShowMessage(const QString&) override {}
    void ContinueStream(std::uint32_t) override {}
    void AwaitContinuation(std::chrono::milliseconds, std::function<bool()> claim,
                           const QString&) override {
        stall = std::move(claim);
    }
    // The stall watch of the latest wait for a document's next piece.
    std::function<bool()> stall;
};

} // namespace

// Each record: an operation byte. High bit set: a connection event in the low four bits
// (connected and disconnected end the message in progress, as the channel's entry does; 15 is
// the stall watch giving up on a document's next piece).
// Otherwise a chunk: flags in the low two bits, bit 6 announces more than the plug-in accepts,
// then two bytes of announced total, one byte of length and that many bytes of data.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CountingView view;
    CountingOutputs outputs;
    TChannelBuffer buffer(view, outputs);
    size_t i = 0;
    while (i < size) {
        const uint8_t op = data[i++];
        if (op & 0x80) {
            const UINT event = op & 0x0F;
            if (event == CHANNEL_EVENT_CONNECTED || event == CHANNEL_EVENT_DISCONNECTED)
                buffer.Abandon();
            else if (event == 15 && view.stall)
                view.stall();
            continue;
        }
        if (i + 3 > size)
            break;
        UINT32 total = static_cast<UINT32>(data[i] | data[i + 1] << 8);
        if (op & 0x40)
            total = 0xFFFFFFFFu;
        size_t length = data[i + 2];
        i += 3;
        length = std::min(length, size - i);
        // The chunk is copied so that a read past it is caught.
        QByteArray chunk(reinterpret_cast<const char*>(data + i), static_cast<qsizetype>(length));
        i += length;
        buffer.Receive(chunk.constData(), static_cast<UINT32>(length), total, op & 3);
    }
    buffer.Abandon();
    return 0;
}
