// libFuzzer harness over a channel message's whole road after reassembly: envelope, content
// header, settings look-up, fiscal record and plain-text lines. An input whose first byte is odd
// is taken as content and wrapped in a sound envelope first, so that the fuzzer also reaches
// what lies behind the check value.
#include "RAWPrinter.h"
#include "krvmessage.h"
#include "ucontent.h"

#include <cstddef>
#include <cstdint>

namespace {

class FuzzOutputs : public TContentOutputs {
public:
    qsizetype written = 0;
    void ShowMessage(const QString& text) override { written += text.size(); }
    QString ReadSetting(const QString& key) override {
        return key.size() % 3 ? QStringLiteral("Printer") : QString();
    }
    std::optional<QString> FindPrinter(const QString& name) override {
        if (name.isEmpty())
            return std::nullopt;
        return name;
    }
    void PrintRaw(const QString&, const QString& title, const TPayloadPieces& payload) override {
        written += title.size();
        TDotMatrixWriter writer([this](QByteArrayView bytes) { written += bytes.size(); });
        QByteArrayView piece;
        while (payload(piece))
            writer.Write(piece);
        writer.Finish();
    }
    void OutputReport(QByteArrayView payload, const QString&, bool, int copies, bool) override {
        written += payload.size() + copies;
    }
    void OutputPdf(QByteArrayView payload, const QString&, int copies, bool) override {
        written += payload.size() + copies;
    }
    std::optional<std::pair<QString, QString>> AskReceiptCancel() override {
        return std::make_pair(QStringLiteral("1"), QStringLiteral("2"));
    }
    void StartFiscalProgram(const QStringList& arguments) override {
        written += FiscalCommandLine(arguments).size();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    FuzzOutputs outputs;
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
