// libFuzzer harness over the channel's reassembly and content dispatch: the real buffer of one
// channel, fed a sequence of connection events and chunks (any flags, lengths and announced
// totals), hands each complete message to the real dispatcher. The transfer view checks the
// progress and the outputs count what reaches them; a raw document is read to its end as a printer
// would.
#include "ucontent.h"
#include "ureassembly.h"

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
};

class CountingOutputs : public TContentOutputs {
public:
    qsizetype seen = 0;
    void ShowMessage(const QString& text) override { seen += text.size(); }
    QString ReadSetting(const QString& key) override {
        return key.size() % 3 ? QStringLiteral("Printer") : QString();
    }
    std::optional<QString> FindPrinter(const QString& name) override {
        if (name.isEmpty())
            return std::nullopt;
        return name;
    }
    void PrintRaw(const QString&, const QString& title, const TPayloadPieces& payload) override {
        seen += title.size();
        QByteArrayView piece;
        while (payload(piece))
            seen += piece.size();
    }
    void OutputReport(QByteArrayView payload, const QString&, bool, int, bool) override {
        seen += payload.size();
    }
    void OutputPdf(QByteArrayView payload, const QString&, int, bool) override {
        seen += payload.size();
    }
    std::optional<std::pair<QString, QString>> AskReceiptCancel() override {
        return std::make_pair(QStringLiteral("1"), QStringLiteral("2"));
    }
    void StartFiscalProgram(const QStringList& arguments) override { seen += arguments.size(); }
};

} // namespace

// Each record: an operation byte. High bit set: a connection event in the low four bits
// (connected and disconnected end the message in progress, as the channel's entry does).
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
