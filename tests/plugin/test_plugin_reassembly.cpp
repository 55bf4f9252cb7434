// Reassembly without a host: chunk sequences into one channel's buffer, what the progress window
// and the boxes show, what reaches content dispatch, and what the log says.
#include "plugin/ucontent.h"
#include "plugin/ulibgzip.h"
#include "plugin/umessages.h"
#include "plugin/ureassembly.h"
#include "tools/krvsend/krvmessage.h"

#include <freerdp/svc.h>
#include <functional>
#include <gtest/gtest.h>
#include <zlib.h>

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
    void ContinueStream(std::uint32_t received) override {
        events << QStringLiteral("continue %1").arg(received);
    }
    void AwaitContinuation(std::chrono::milliseconds stall, std::function<bool()> claim,
                           const QString& cutOff) override {
        EXPECT_EQ(stall, kContinuationStallTime);
        stalls.push_back({std::move(claim), cutOff});
    }

    // The stall watch of each wait for a document's next piece, as the GUI thread keeps them.
    struct Stall {
        std::function<bool()> claim;
        QString cutOff;
    };
    std::vector<Stall> stalls;
    // The time of the watch `index` runs out: what the window would show then.
    void Stalled(std::size_t index) {
        const Stall stall = stalls.at(index);
        if (stall.claim())
            events << QStringLiteral("end") << "box: " + stall.cutOff;
    }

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

namespace {

// Text that compresses a little, as a long ticket run does, so that its envelope spans pieces.
QByteArray ticketLines(qsizetype size, unsigned seed = 7) {
    QByteArray text;
    for (unsigned i = 0; text.size() < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        text +=
            "BILET " + QByteArray::number(i) + " KOLTUK " + QByteArray::number(seed >> 8) + "\r\n";
    }
    return text.left(size);
}

// One message of a channel as FreeRDP hands it on: in chunks of 1600 bytes.
void deliver(TChannelBuffer& buffer, QByteArrayView message) {
    const auto total = static_cast<UINT32>(message.size());
    for (qsizetype from = 0; from == 0 || from < message.size(); from += 1600) {
        const qsizetype length = std::min<qsizetype>(1600, message.size() - from);
        UINT32 flags = from == 0 ? kFirst : 0;
        if (from + length == message.size())
            flags |= kLast;
        buffer.Receive(message.data() + from, UINT32(length), total, flags);
    }
}

// An envelope as xrdp hands it on: messages of 32,768 bytes, the last one the rest; or, as it
// does under load, of the sizes given in turn (as much as its socket held when it read).
QList<QByteArrayView> pieces(const QByteArray& envelope,
                             const QList<qsizetype>& sizes = {kXrdpPieceSize}) {
    QList<QByteArrayView> list;
    for (qsizetype from = 0, i = 0; from < envelope.size(); from += list.last().size(), ++i)
        list << QByteArrayView(envelope).sliced(
            from, std::min<qsizetype>(sizes[i % sizes.size()], envelope.size() - from));
    return list;
}

// What the window and the outputs were told, the bar's steps left out.
QStringList withoutSteps(const QStringList& events) {
    QStringList kept;
    for (const QString& event : events)
        if (!event.endsWith(u'%'))
            kept << event;
    return kept;
}

const QString kCutOff = QStringLiteral("box: Aktarımı yarıda kalan belge alınamadı: %1. Lütfen "
                                       "belgeyi yeniden gönderiniz.");
const QString kDamaged = QStringLiteral("box: Sunucudan veri alınması esnasında bir hata "
                                        "oluştu.\rBelgenin verisi bozuk geldi; belge açılamadı.");

} // namespace

// A document that xrdp handed on in pieces is read whole across them, in one progress window
// that turns busy after the first piece; the Part's checks apply to the whole, once.
TEST(Reassembly, DocumentsInXrdpPieces) {
    const QByteArray text = ticketLines(450000);
    const QByteArray envelope =
        krvmessage::Envelope(krvmessage::Content(1, 1, 0, 1, text), "Bilet 9");
    const QList<QByteArrayView> parts = pieces(envelope);
    ASSERT_GE(parts.size(), 4);
    ASSERT_LT(parts.last().size(), qsizetype(kXrdpPieceSize));
    // The events of a document whose first `count` of `list` came and that ends in `outcome`.
    const auto joinedOf = [](const QList<QByteArrayView>& list, qsizetype count,
                             const QStringList& outcome) {
        QStringList events{QStringLiteral("start %1").arg(list[0].size())};
        qsizetype received = 0;
        for (qsizetype i = 0; i + 1 < count; ++i)
            events << QStringLiteral("continue %1").arg(received += list[i].size());
        return events + QStringList{"end"} + outcome;
    };
    const auto joined = [&](qsizetype count, const QStringList& outcome) {
        return joinedOf(parts, count, outcome);
    };
    const QString printed = "raw [Bilet 9] " + QString::fromLatin1(text);
    const QStringList whole = joined(parts.size(), {printed});
    // The sizes xrdp's pieces had under load.
    const QList<QByteArrayView> uneven = pieces(envelope, {22656, 32768, 8768, 32768, 4864});

    // Stored (level 0) envelopes grow with their text byte for byte: one of exactly a piece's
    // size, whose stream ends in it, and one whose last bytes make a piece of their own.
    QByteArray exactText, exact, spilledText, spilled;
    for (qsizetype size = 32000; exact.size() < qsizetype(kXrdpPieceSize); ++size) {
        exactText = ticketLines(size, 3);
        exact = krvmessage::Envelope(krvmessage::Content(1, 1, 0, 1, exactText), {}, 0);
    }
    ASSERT_EQ(exact.size(), qsizetype(kXrdpPieceSize));
    for (qsizetype size = 2 * 32768 - 60;
         spilled.size() % kXrdpPieceSize == 0 || spilled.size() % kXrdpPieceSize >= 8; ++size) {
        spilledText = ticketLines(size, 5);
        spilled = krvmessage::Envelope(krvmessage::Content(1, 1, 0, 1, spilledText), {}, 0);
    }
    ASSERT_EQ(pieces(spilled).size(), 3);

    QByteArray damaged = envelope;
    for (qsizetype i = 2 * kXrdpPieceSize + 100; i < 2 * kXrdpPieceSize + 300; ++i)
        damaged[i] = '\xff';
    const QByteArray next = krvmessage::Envelope(krvmessage::Content(1, 1, 0, 1, "SONRAKI\r\n"));
    const QStringList nextPrinted{QStringLiteral("start %1").arg(next.size()), "end",
                                  "raw [" + DocumentSizeText(next.size()) + "] SONRAKI\r\n"};
    const QString cutOff = kCutOff.arg(QStringLiteral("\"Bilet 9\""));

    using Feed = std::function<void(TChannelBuffer&, Recorder&)>;
    const struct {
        const char* what;
        Feed feed;
        QStringList events;
    } cases[] = {
        {"whole",
         [&](TChannelBuffer& b, Recorder&) {
             for (auto p : parts)
                 deliver(b, p);
         },
         whole},
        {"pieces of any size up to 32,768 bytes",
         [&](TChannelBuffer& b, Recorder&) {
             for (auto p : uneven)
                 deliver(b, p);
         },
         joinedOf(uneven, uneven.size(), {printed})},
        {"one piece's size, whole in it",
         [&](TChannelBuffer& b, Recorder&) { deliver(b, exact); },
         {"start 32768", "end",
          "raw [" + DocumentSizeText(kXrdpPieceSize) + "] " + QString::fromLatin1(exactText)}},
        {"the trailer in a piece of its own",
         [&](TChannelBuffer& b, Recorder&) {
             for (auto p : pieces(spilled))
                 deliver(b, p);
         },
         joined(3, {"raw [" + DocumentSizeText(spilled.size()) + "] " +
                    QString::fromLatin1(spilledText)})},
        // A stall watch whose piece came is too late to claim the document.
        {"every piece in time",
         [&](TChannelBuffer& b, Recorder& r) {
             for (auto p : parts)
                 deliver(b, p);
             ASSERT_EQ(r.stalls.size(), std::size_t(parts.size() - 1));
             for (std::size_t i = 0; i < r.stalls.size(); ++i)
                 r.Stalled(i);
         },
         whole},
        {"the next message begins a document of its own",
         [&](TChannelBuffer& b, Recorder&) {
             deliver(b, parts[0]);
             deliver(b, parts[1]);
             deliver(b, next);
         },
         joined(3, {cutOff}) + nextPrinted},
        {"the connection goes",
         [&](TChannelBuffer& b, Recorder&) {
             deliver(b, parts[0]);
             b.Abandon();
             b.Abandon();
         },
         joined(2, {cutOff})},
        // Told when the wait runs out; what still comes of it is dropped without a word.
        {"nothing comes for the stall time",
         [&](TChannelBuffer& b, Recorder& r) {
             deliver(b, parts[0]);
             deliver(b, parts[1]);
             r.Stalled(r.stalls.size() - 1);
             for (auto p : parts.mid(2))
                 deliver(b, p);
             deliver(b, next);
             b.Abandon();
         },
         joined(3, {cutOff}) + nextPrinted},
        {"nothing comes for the stall time, then the connection goes",
         [&](TChannelBuffer& b, Recorder& r) {
             deliver(b, parts[0]);
             r.Stalled(0);
             b.Abandon();
         },
         joined(2, {cutOff})},
        {"a piece damaged on the way",
         [&](TChannelBuffer& b, Recorder&) {
             for (auto p : pieces(damaged))
                 deliver(b, p);
             deliver(b, next);
         },
         joined(3, {kDamaged}) + nextPrinted},
        // The last piece came early: the whole is short of its content.
        {"a piece lost on the way",
         [&](TChannelBuffer& b, Recorder&) {
             deliver(b, parts[0]);
             deliver(b, parts.last());
         },
         joined(2, {kDamaged})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder recorder;
        TChannelBuffer buffer(recorder, recorder);
        c.feed(buffer, recorder);
        EXPECT_EQ(withoutSteps(recorder.events).join(u'|').left(2000).toStdString(),
                  c.events.join(u'|').left(2000).toStdString());
    }
}

// The rest of a document is followed only up to the inflate limit: a bomb in pieces is told as
// content too large once the pieces so far pass it, and its further pieces are dropped.
TEST(Reassembly, PiecesBeyondTheInflateLimit) {
    // Raw deflate blocks of zeros, each ending on a byte: the first starts the zeros, the
    // second (repeated) adds 1 MiB of them to whatever zeros came before.
    z_stream z{};
    ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    const QByteArray zeros(1 << 20, '\0');
    const auto block = [&] {
        QByteArray out(1 << 16, Qt::Uninitialized);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        z.avail_in = uInt(zeros.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        EXPECT_EQ(deflate(&z, Z_SYNC_FLUSH), Z_OK);
        out.truncate(out.size() - z.avail_out);
        return out;
    };
    QByteArray bomb = QByteArray::fromHex("1f8b0800000000000000") + block();
    const QByteArray more = block();
    deflateEnd(&z);
    const qsizetype blocks = kMaxInflatedSize / zeros.size() + 100;
    for (qsizetype i = 0; i < blocks; ++i)
        bomb += more;
    bomb += QByteArray::fromHex("03000000000000000000"); // the final block, the trailer
    const QList<QByteArrayView> parts = pieces(bomb);
    const qsizetype told = kMaxInflatedSize / zeros.size() * more.size() / kXrdpPieceSize + 1;
    ASSERT_LT(told + 1, parts.size());

    Recorder recorder;
    TChannelBuffer buffer(recorder, recorder);
    for (auto p : parts)
        deliver(buffer, p);
    const QStringList events = withoutSteps(recorder.events);
    const QString tooLarge =
        QStringLiteral("box: Sunucudan veri alınması esnasında bir hata oluştu.\rBelgenin "
                       "açılmış içeriği alınabilecek en büyük boyutu (%1) aşıyor.")
            .arg(DocumentSizeText(kMaxInflatedSize));
    ASSERT_GE(events.size(), 3);
    EXPECT_EQ(events.mid(events.size() - 2), (QStringList{"end", tooLarge}));
    EXPECT_EQ(events.filter(QStringLiteral("continue")).size(), events.size() - 3);
    EXPECT_NEAR(double(events.size() - 3), double(told), 2.0);
}
