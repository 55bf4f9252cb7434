// Reassembly without a host: chunk sequences into one channel's buffer, what the progress window
// and the boxes show, what reaches content dispatch, and what the log says.
#include "krvmessage.h"
#include "ucontent.h"
#include "ureassembly.h"
#include "utexts.h"

#include <freerdp/svc.h>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The progress window, the boxes and the outputs in the order they were met.
class Recorder : public TTransferView, public TContentOutputs {
public:
    QStringList events;

    void StartStream(std::uint32_t total) override {
        events << QStringLiteral("start %1").arg(total);
    }
    void SetProgress(int percent) override { events << QStringLiteral("%1%").arg(percent); }
    void EndStream() override { events << QStringLiteral("end"); }
    void ShowMessage(const QString& text) override { events << "box: " + text; }

    QString ReadSetting(const QString&) override { return QStringLiteral("Lazer"); }
    std::optional<QString> FindPrinter(const QString& name) override { return name; }
    void PrintRaw(const QString&, const QString& title, const TPayloadPieces& payload) override {
        QByteArray bytes;
        QByteArrayView piece;
        while (payload(piece))
            bytes.append(piece);
        events << QStringLiteral("raw [%1] %2").arg(title, QString::fromLatin1(bytes));
    }
    void OutputReport(QByteArrayView payload, const QString&, bool, int, bool) override {
        events << "report " + QString::fromLatin1(payload.toByteArray());
    }
    void OutputPdf(QByteArrayView, const QString&, int, bool) override { events << "pdf"; }
    std::optional<std::pair<QString, QString>> AskReceiptCancel() override { return {}; }
    void StartFiscalProgram(const QStringList&) override { events << "fiscal"; }
};

const QString kOverflow = QStringLiteral("box: Alınan veri tampon hafıza boyutunu aşıyor.");
const QString kNoStart = QStringLiteral("box: Başlangıcı alınmamış bir belgenin verisi geldi; "
                                        "belge alınamadı. Lütfen belgeyi yeniden gönderiniz.");
const QString kEmpty =
    QStringLiteral("box: Sunucu boyutu 0 olan bir belge bildirdi; alınacak veri yok.");
const QString kTooLarge =
    QStringLiteral("box: Gelen belge (%1) alınabilecek en büyük boyutu (%2) aşıyor; belge "
                   "alınmadı.")
        .arg(DocumentSizeText(std::uint64_t(kMaxMessageSize) + 1),
             DocumentSizeText(kMaxMessageSize));
constexpr UINT32 kFirst = CHANNEL_FLAG_FIRST, kLast = CHANNEL_FLAG_LAST;

} // namespace

TEST(Reassembly, ChunkSequences) {
    const QByteArray report = krvmessage::Envelope(krvmessage::Content(7, 1, 0, 0, "RAPOR"));
    const auto total = static_cast<UINT32>(report.size());
    const QByteArray head = report.left(10), tail = report.mid(10);
    const UINT32 huge = kMaxMessageSize + 1;
    const QString refusedLog = QStringLiteral("krvrdpplugin: a message announced as %1 bytes was "
                                              "refused at its first chunk; its remaining chunks "
                                              "are dropped\n")
                                   .arg(huge);
    using Feed = std::function<void(TChannelBuffer&)>;
    const struct {
        const char* what;
        Feed feed;
        QStringList events;
        QString log; // the whole of it
    } cases[] = {
        {"one chunk with both flags",
         [&](TChannelBuffer& b) { b.Receive(report.constData(), total, total, kFirst | kLast); },
         {QStringLiteral("start %1").arg(total), "100%", "end", "report RAPOR"},
         ""},
        {"two chunks",
         [&](TChannelBuffer& b) {
             b.Receive(head.constData(), 10, total, kFirst);
             b.Receive(tail.constData(), UINT32(tail.size()), total, kLast);
         },
         {QStringLiteral("start %1").arg(total), QStringLiteral("%1%").arg(1000 / total), "100%",
          "end", "report RAPOR"},
         ""},
        // The rest of a message refused at its first chunk is dropped with one line in the log,
        // however many chunks follow; its end only hides the window.
        {"refused at its first chunk, chunks follow",
         [&](TChannelBuffer& b) {
             b.Receive(head.constData(), 10, huge, kFirst);
             for (int i = 0; i < 5; ++i)
                 b.Receive(head.constData(), 10, huge, 0);
             b.Receive(head.constData(), 10, huge, kLast);
         },
         {QStringLiteral("start %1").arg(huge), kTooLarge, "end"},
         refusedLog},
        {"refused in its only chunk",
         [&](TChannelBuffer& b) { b.Receive(head.constData(), 10, huge, kFirst | kLast); },
         {QStringLiteral("start %1").arg(huge), kTooLarge, "end"},
         ""},
        {"a refusal is forgotten at the next message",
         [&](TChannelBuffer& b) {
             b.Receive(head.constData(), 10, huge, kFirst);
             b.Receive(head.constData(), 10, huge, 0);
             b.Receive(report.constData(), total, total, kFirst | kLast);
         },
         {QStringLiteral("start %1").arg(huge), kTooLarge, "end",
          QStringLiteral("start %1").arg(total), "100%", "end", "report RAPOR"},
         refusedLog},
        // An overflow is logged where it is found; the chunks after it add no line.
        {"runs past its announced size",
         [&](TChannelBuffer& b) {
             const QByteArray ten(10, 'a');
             b.Receive(ten.constData(), 10, 25, kFirst);
             b.Receive(ten.constData(), 10, 25, 0);
             b.Receive(ten.constData(), 10, 25, 0);
             b.Receive(ten.constData(), 10, 25, kLast);
         },
         {"start 25", "40%", "80%", kOverflow, "end"},
         "krvrdpplugin: a message announced as 25 bytes ran past its size (a chunk of 10 bytes "
         "after 20 received); its remaining chunks are dropped\n"},
        {"no first chunk",
         [&](TChannelBuffer& b) {
             b.Receive(tail.constData(), 10, total, 0);
             b.Receive(tail.constData(), 10, total, kLast);
         },
         {kNoStart, "end"},
         ""},
        {"announces nothing",
         [&](TChannelBuffer& b) { b.Receive(nullptr, 0, 0, kFirst | kLast); },
         {"start 0", kEmpty},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder recorder;
        testing::internal::CaptureStderr();
        {
            TChannelBuffer buffer(recorder, recorder);
            c.feed(buffer);
        }
        EXPECT_EQ(QString::fromStdString(testing::internal::GetCapturedStderr()), c.log);
        EXPECT_EQ(recorder.events.join(u'|').toStdString(), c.events.join(u'|').toStdString());
    }
}

// A document cut off is told once, by the name its envelope carries when the bytes so far hold
// it, else by its announced size.
TEST(Reassembly, AbandonedDocumentsAreToldByNameOrSize) {
    const QByteArray named = krvmessage::Envelope(krvmessage::Content(1, 1, 0, 1, "X"), "Bilet 7");
    const auto total = static_cast<UINT32>(named.size());
    const QString cutOff = QStringLiteral("box: Aktarımı yarıda kalan belge alınamadı: %1. Lütfen "
                                          "belgeyi yeniden gönderiniz.");
    const struct {
        qsizetype received;
        QString document;
    } cases[] = {{20, QStringLiteral("\"Bilet 7\"")}, {5, DocumentSizeText(total)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.received);
        Recorder recorder;
        TChannelBuffer buffer(recorder, recorder);
        buffer.Receive(named.constData(), UINT32(c.received), total, kFirst);
        recorder.events.clear();
        buffer.Abandon();
        buffer.Abandon(); // nothing left to tell
        EXPECT_EQ(recorder.events, (QStringList{"end", cutOff.arg(c.document)}));
    }
}
