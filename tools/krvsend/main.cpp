// krvsend: builds a channel message as the server application writes it, a document or a fiscal
// command, to a file or to standard output.
#include "tools/krvsend/krvmessage.h"
#include "tools/support/tooloptions.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

namespace {

using krvtool::UsageError;

const QStringList kDocumentOptions = {"--kind", "--copies", "--auto", "--raw"};
const QStringList kFiscalOptions = {"--selector", "--q", "--p", "--t", "--cancel", "--x", "--z"};

krvtool::Usage usage() {
    return krvtool::Usage{
        .program = QStringLiteral("krvsend"),
        .synopsis = {QStringLiteral("--kind K [--copies C] [--auto A] [--raw R] [--name NAME] "
                                    "[--out FILE] PAYLOAD_FILE"),
                     QStringLiteral("--fiscal --selector S (--q Q --p P --t T | --cancel | --x | "
                                    "--z) [--name NAME] [--out FILE]")},
        .description =
            QStringLiteral("Builds one channel message as the server application writes it: the "
                           "four-byte content header and the payload (a document) or the fiscal "
                           "command record, in the compressed envelope. A sale needs --q, --p and "
                           "--t; --cancel, --x and --z are commands of their own."),
        .options =
            {{"--kind", "K",
              "content kind, 0 to 255: 1 to 8 documents, 9 a fiscal command, 0 one the plug-in "
              "drops, others one it refuses"},
             {"--copies", "C", "number of copies, 0 to 255 (0 and 1 both print once); default 1"},
             {"--auto", "A",
              "0 to 255: 1 prints a report or PDF at once, any other value previews it; default 0"},
             {"--raw", "R",
              "0 to 255: 1 sends the payload as plain text for the dot-matrix printer, any other "
              "value as a report or PDF; default 1"},
             {"--fiscal", "", "build a fiscal command record (kind 9) instead of a document"},
             {"--selector", "S",
              "fiscal: the record's selector, a 32-bit signed number; only 0 is carried out"},
             {"--q", "Q", "fiscal sale: the quantity, a 32-bit signed number"},
             {"--p", "P",
              "fiscal sale: the price in ten-thousandths (125000 is 12,50), a 64-bit signed "
              "number"},
             {"--t", "T", "fiscal sale: the tax group, 0 to 255"},
             {"--cancel", "", "fiscal: cancel a receipt (the plug-in asks for its number)"},
             {"--x", "", "fiscal: the register's X report"},
             {"--z", "", "fiscal: the register's Z report"},
             {"--name", "NAME", "the document name carried in the envelope; default none"},
             {"--out", "FILE", "write the message to FILE (mode 0644) instead of standard output"}},
        .operands = {{"PAYLOAD_FILE", "the document's payload (not with --fiscal)", true}},
        .exitStatuses = {{0, "the message was written"},
                         {1, "the payload could not be read or the message not written"}}};
}

// The options of the other form of the command line are refused, not silently ignored.
void refuseOptions(const krvtool::Arguments& arguments, const QStringList& names,
                   const QString& why) {
    for (const QString& name : names)
        if (arguments.Has(name))
            throw UsageError(QStringLiteral("%1 %2").arg(name, why));
}

QByteArray fiscalContent(const krvtool::Arguments& a) {
    refuseOptions(a, kDocumentOptions, QStringLiteral("is not used with --fiscal"));
    if (!a.Operands().isEmpty())
        throw UsageError(QStringLiteral("a fiscal command takes no PAYLOAD_FILE"));
    const int commands = int(a.Has("--cancel")) + int(a.Has("--x")) + int(a.Has("--z"));
    if (commands > 1)
        throw UsageError(QStringLiteral("--cancel, --x and --z are separate commands"));
    krvmessage::FiscalRecord record;
    record.selector = static_cast<std::int32_t>(a.Integer("--selector", INT32_MIN, INT32_MAX));
    // A sale needs all three of its values; the other commands carry none.
    const bool sale = commands == 0;
    record.q = static_cast<std::int32_t>(sale ? a.Integer("--q", INT32_MIN, INT32_MAX)
                                              : a.Integer("--q", INT32_MIN, INT32_MAX, 0));
    record.p =
        sale ? a.Integer("--p", INT64_MIN, INT64_MAX) : a.Integer("--p", INT64_MIN, INT64_MAX, 0);
    record.t =
        static_cast<std::uint8_t>(sale ? a.Integer("--t", 0, 255) : a.Integer("--t", 0, 255, 0));
    record.cancel = a.Has("--cancel");
    record.x = a.Has("--x");
    record.z = a.Has("--z");
    return krvmessage::Content(9, 1, 0, 0, krvmessage::FiscalPayload(record));
}

int send(const krvtool::Arguments& a) {
    QByteArray content;
    if (a.Has("--fiscal")) {
        content = fiscalContent(a);
    } else {
        refuseOptions(a, kFiscalOptions, QStringLiteral("needs --fiscal"));
        const int kind = static_cast<int>(a.Integer("--kind", 0, 255));
        const int copies = static_cast<int>(a.Integer("--copies", 0, 255, 1));
        const int autoPrint = static_cast<int>(a.Integer("--auto", 0, 255, 0));
        const int raw = static_cast<int>(a.Integer("--raw", 0, 255, 1));
        if (a.Operands().isEmpty())
            throw UsageError(QStringLiteral("PAYLOAD_FILE is missing"));
        const QString payloadFile = a.Operands().first();
        QFile file(payloadFile);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "krvsend: cannot read %s\n",
                         payloadFile.toLocal8Bit().constData());
            return 1;
        }
        content = krvmessage::Content(kind, copies, autoPrint, raw, file.readAll());
    }
    const QByteArray message = krvmessage::Envelope(content, a.Value("--name"));

    const QString out = a.Value("--out");
    bool written = false;
    if (out.isEmpty()) {
        QFile target;
        written = target.open(stdout, QIODevice::WriteOnly) &&
                  target.write(message) == message.size() && target.flush();
    } else {
        written = krvtool::WriteFileAtomically(out, message, krvtool::kPublicFile);
    }
    if (!written) {
        std::fprintf(stderr, "krvsend: cannot write %s\n",
                     out.isEmpty() ? "standard output" : out.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const QStringList words = krvtool::CommandLineWords(argc, argv);
    QCoreApplication app(argc, argv);
    return krvtool::Run(usage(), words, send);
}
