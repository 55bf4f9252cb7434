// The message path without a host: envelope, plain-text lines, the fiscal record and content
// dispatch against recorded outputs.
#include "platform/report/preparedreport.h"
#include "plugin/RAWPrinter.h"
#include "plugin/ucontent.h"
#include "plugin/ulibgzip.h"
#include "plugin/umessages.h"
#include "plugin/uokcdaisyfx1200c.h"
#include "plugin/ustatus.h"
#include "shared/ucodepage.h"
#include "tools/krvsend/krvmessage.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

// Values are taken as int because a braced 0x8B would not narrow to a signed char; the cast then
// keeps the low eight bits.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

// Returns the document name and fills content by reference, so one call shows both halves of the
// envelope. Damage is reported by EZDecompressionError, not by the return value.
QString decompress(const QByteArray& message, QByteArray& content,
                   qsizetype cap = kMaxInflatedSize) {
    return GZipDecompress(message.constData(), message.size(), content, cap);
}

} // namespace

// An envelope is a gzip stream: ten header bytes, an optional name that ends in a zero byte, the
// deflate data, then eight trailing bytes. Without a name the flags byte leaves it out and the
// reader returns an empty string.
TEST(Envelope, NameAndDataOffsets) {
    const QByteArray content = QByteArray("Merhaba dünya ").repeated(50);
    const QByteArray plain = krvmessage::Envelope(content);
    QByteArray out;
    EXPECT_TRUE(decompress(plain, out).isEmpty());
    EXPECT_EQ(out, content);

    const QByteArray named = krvmessage::Envelope(content, QStringLiteral("Bilet1"));
    // Byte 3 holds the gzip flags, and 0x08 says that a file name follows the header. The name
    // starts at offset 10, so the six letters of "Bilet1" fill 10 to 15, the zero is at 16 and the
    // data begins at 17.
    EXPECT_EQ(named[3], 0x08);
    EXPECT_EQ(named[16], '\0');
    EXPECT_EQ(named.mid(17), plain.mid(10)); // the deflate data starts after the name
    out.clear();
    EXPECT_EQ(decompress(named, out), QStringLiteral("Bilet1"));
    EXPECT_EQ(out, content);
}

// Document names come in the workstation's code page, Windows-1254, not UTF-8: every Turkish
// letter keeps its shape, in a message complete or still arriving, and the sender writes them
// as the server does.
TEST(Envelope, DocumentNamesAreReadInWindows1254) {
    // Each hex escape stands in a literal of its own because an escape takes in every hex digit
    // after it: "\xC7a" would be read as the single value 0xC7A, not as a letter followed by "a".
    const struct {
        const char* bytes; // as the server writes them
        const char* name;
    } cases[] = {
        {"Bilet "
         "\xC7"
         "a"
         "\xF0"
         "r"
         "\xFD"
         " "
         "\xDE"
         "i"
         "\xFE"
         "li",
         "Bilet Çağrı Şişli"},
        {"\xDD"
         "zmir-"
         "\xC7"
         "anakkale Seferi",
         "İzmir-Çanakkale Seferi"},
        {"I"
         "\xFE"
         "\xFD"
         "k "
         "\xD6"
         "deme G"
         "\xFC"
         "zerg"
         "\xE2"
         "h"
         "\xFD",
         "Işık Ödeme Güzergâhı"},
        {"YOLCU L"
         "\xDD"
         "STES"
         "\xDD",
         "YOLCU LİSTESİ"},
        {"A"
         "\xF0"
         "r"
         "\xFD"
         " Do"
         "\xF0"
         "ubayaz"
         "\xFD"
         "t",
         "Ağrı Doğubayazıt"},
        {"\x80"
         " 10,00 "
         "\x96"
         " "
         "\xDD"
         "ade",
         "€ 10,00 – İade"},
    };
    const QByteArray content("BILET\r\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        // The named message is built by hand from a plain one: set the flag, then insert the name
        // and its zero at offset 10. Reading is thus checked against bytes that did not come from
        // the sender's own name writing.
        QByteArray message = krvmessage::Envelope(content);
        message[3] = 0x08;
        message.insert(10, QByteArray(c.bytes) + '\0');
        QByteArray out;
        EXPECT_EQ(decompress(message, out), name);
        EXPECT_EQ(out, content);
        // The length covers the ten header bytes, the name and its zero, and not one byte of
        // deflate data. The name must therefore be readable as soon as its end has come in, while
        // the document itself is still on its way.
        EXPECT_EQ(EnvelopeDocumentName(message.constData(), 11 + qstrlen(c.bytes)), name);
        // The opposite direction: the sender, given the decoded name, must produce the hand-built
        // message byte for byte, which also fixes the code page it writes.
        EXPECT_EQ(krvmessage::Envelope(content, name), message);
    }
}

TEST(Envelope, TrailerIsIgnoredButCheckValueIsVerified) {
    const QByteArray content("ABC\r\nDEF\r\n");
    QByteArray message = krvmessage::Envelope(content);
    // Any eight trailing bytes will do.
    QByteArray other = message;
    // The last eight bytes are where gzip keeps its CRC and length. The reader does not rely on
    // them; its check value sits in header bytes 4 to 7, where plain gzip has the modification
    // time.
    other.replace(other.size() - 8, 8, QByteArray(8, '\x55'));
    QByteArray out;
    EXPECT_NO_THROW(decompress(other, out));
    EXPECT_EQ(out, content);
    // The check value stored least significant byte first no longer matches.
    std::swap(message[4], message[7]);
    // With the swap before it, this reverses the four bytes at 4 to 7, so the same value is there
    // in the other byte order. The content is untouched, and the exception can come only from the
    // check.
    std::swap(message[5], message[6]);
    out.clear();
    EXPECT_THROW(decompress(message, out), EZDecompressionError);
}

TEST(Envelope, RejectsWhatIsNotAnEnvelope) {
    // The name "ad" takes offsets 10 and 11 and its zero offset 12, so the deflate data starts at
    // 13. The cuts in the list below are chosen from these offsets.
    const QByteArray good = krvmessage::Envelope(QByteArray(1000, 'x'), QStringLiteral("ad"));
    QByteArray noNameEnd = good.left(12); // flag set, name never ends
    QByteArray notGzip = good;
    // Byte 2 is the gzip compression method; 8 is deflate, and any other value must be refused
    // although the rest of the message is intact.
    notGzip[2] = 9;
    // The cuts end the message at different places: nothing at all, inside the header (3 and 9
    // bytes), four bytes into the data (17), and one byte before the data is complete (size minus
    // 9, as the trailer takes 8). The last entry has a full header but just eight bytes after it,
    // room for a trailer and no data.
    const QList<QByteArray> bad = {
        QByteArray(),
        good.left(3),
        good.left(9),
        good.left(17),
        good.left(good.size() - 9),
        notGzip,
        noNameEnd,
        bytes({0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8})};
    for (const QByteArray& message : bad) {
        QByteArray out;
        // The message is printed in hex on failure because it holds zero bytes and unprintable
        // ones.
        EXPECT_THROW(decompress(message, out), EZDecompressionError) << message.toHex().constData();
    }
}

TEST(Envelope, InflatedSizeIsCapped) {
    // One mebibyte of a single letter deflates to a tiny message, so the limit has to be applied
    // to what comes out of the inflater; the size of the message says nothing about it.
    const QByteArray content(1 << 20, 'A');
    const QByteArray message = krvmessage::Envelope(content);
    QByteArray out;
    // The limit is named as what it is, not as a lack of memory.
    try {
        decompress(message, out, 1000);
        // Reached only if the call above returned without raising. ADD_FAILURE records the
        // failure, and the test goes on to the checks after the handler.
        ADD_FAILURE() << "not refused";
    } catch (const EZDecompressionError& error) {
        EXPECT_EQ(error.text(), QStringLiteral("Belgenin açılmış içeriği alınabilecek en büyük "
                                               "boyutu (%1) aşıyor.")
                                    .arg(DocumentSizeText(1000)));
    }
    // The refused call may have left part of the content here, so the buffer is emptied before the
    // next one.
    out.clear();
    // The limit is inclusive: a cap of exactly the content's size must let it through.
    EXPECT_NO_THROW(decompress(message, out, content.size()));
    EXPECT_EQ(out.size(), content.size());
}

namespace {

// The content of `message` read through rooms of `room` bytes.
QByteArray readInPieces(const QByteArray& message, qsizetype room,
                        qsizetype cap = kMaxInflatedSize) {
    TEnvelopeInflater inflater(message.constData(), message.size(), cap);
    QByteArray content;
    // The buffer starts with undefined bytes, so only the first n bytes that Read reports may be
    // used.
    QByteArray piece(room, Qt::Uninitialized);
    while (!inflater.AtEnd()) {
        const qsizetype n = inflater.Read(piece.data(), room);
        // Read must fill the whole room unless the content has ended. A short piece therefore
        // means the end and never "try again later", which lets callers use fixed-size buffers.
        EXPECT_TRUE(n == room || inflater.AtEnd());
        content.append(piece.constData(), n);
    }
    EXPECT_EQ(inflater.Produced(), content.size());
    return content;
}

} // namespace

TEST(Envelope, ReadPieceByPiece) {
    QByteArray content;
    // The factor spreads the numbers (0, 7919, ..., and 127 gives 1005713 % 1000003 = 5710), so
    // the text does not deflate to almost nothing and the message is long enough to be damaged in
    // its middle below. The largest product, 19999 * 7919, still fits an int.
    for (int i = 0; i < 20000; ++i)
        content += "Bilet " + QByteArray::number(i * 7919 % 1000003) + "\r\n";
    const QByteArray message = krvmessage::Envelope(content, QStringLiteral("Uzun"));
    // The rooms run from a single byte to 10 MiB, which is more than the whole content, so that
    // one Read must deliver everything and reach the end.
    for (const qsizetype room : {1, 7, 4096, 65536, 10 << 20})
        EXPECT_EQ(readInPieces(message, room), content) << room;
    // The name is available from a newly built inflater, before any Read; a caller can show or use
    // it ahead of the content.
    EXPECT_EQ(TEnvelopeInflater(message.constData(), message.size()).DocumentName(),
              QStringLiteral("Uzun"));

    // Damage is found only at the end, after most of the content was read: the reader raises
    // there instead of ending.
    QByteArray badCheck = message;
    // Flipping one bit makes the stored check value certain to differ, while the deflate data
    // stays good to its last byte.
    badCheck[7] = static_cast<char>(badCheck[7] ^ 1);
    QByteArray cut = message;
    // Taking 100 bytes out of the middle leaves header, name and first half in order, so inflating
    // starts normally and goes wrong on the way.
    cut.remove(message.size() / 2, 100);
    for (const QByteArray& bad : {badCheck, cut}) {
        TEnvelopeInflater inflater(bad.constData(), bad.size());
        QByteArray piece(4096, Qt::Uninitialized);
        try {
            while (!inflater.AtEnd())
                inflater.Read(piece.data(), piece.size());
            ADD_FAILURE() << "damage not found";
        } catch (const EZDecompressionError&) {
        }
        // Pieces already handed out are not taken back when the exception comes. A caller that
        // uses content as it arrives must be ready to learn afterwards that the document was
        // damaged.
        EXPECT_GT(inflater.Produced(), content.size() / 3);
    }

    // The limit holds piece by piece, and content that just fits is read whole.
    EXPECT_THROW(readInPieces(message, 4096, content.size() - 1), EZDecompressionError);
    // The same inclusive limit as for reading whole: one byte less is refused, the exact size
    // passes.
    EXPECT_EQ(readInPieces(message, 4096, content.size()), content);
}

TEST(RawLines, SplitAtCarriageReturns) {
    struct Case {
        QByteArray body;
        QList<QByteArray> lines;
    };
    // A carriage return ends a line and takes a line feed right after it along; a line feed alone
    // stays in the text, as in "A\nB". "A\r\rB" has an empty line between the two returns. An end
    // at the very end of the body opens no further line, so "\r\n" is one empty line and an empty
    // body none.
    const QList<Case> cases = {
        {"A\r\nB\rC", {"A", "B", "C"}},
        {"A\r\nB\r", {"A", "B"}},
        {"A\r\rB", {"A", "", "B"}},
        {"A\nB", {"A\nB"}},
        {"", {}},
        {"\r\n", {""}},
        {"\r\n\r\n", {"", ""}},
    };
    for (const Case& c : cases) {
        QList<QByteArray> lines;
        // ReadRawLine keeps its place here between calls, so it must start at zero for each body
        // and be left alone inside the loop.
        qsizetype position = 0;
        QByteArrayView line;
        while (ReadRawLine(c.body, position, line))
            lines.append(line.toByteArray());
        EXPECT_EQ(lines, c.lines) << c.body.toHex().constData();
    }
}

namespace {

// What the writer sends for `body` handed over in pieces that start at `cuts`.
QByteArray dotMatrix(const QByteArray& body, const QList<qsizetype>& cuts = {}) {
    QByteArray printed;
    TDotMatrixWriter writer([&](QByteArrayView bytes) {
        // The writer must not call its output with nothing to print, even when it was itself given
        // an empty piece.
        EXPECT_FALSE(bytes.isEmpty());
        printed.append(bytes);
    });
    qsizetype from = 0;
    // The body's size is added as the last cut so that the rest is written too; without cuts the
    // whole body goes in one piece. Cuts must rise and stay within the body, or sliced would be
    // given a negative or too large length.
    for (const qsizetype cut : cuts + QList<qsizetype>{body.size()}) {
        writer.Write(QByteArrayView(body).sliced(from, cut - from));
        from = cut;
    }
    // Only Finish tells the writer that no more bytes follow. For "A\r\nB" it is what settles that
    // "B" is complete and gets its line end.
    writer.Finish();
    return printed;
}

} // namespace

TEST(RawLines, DotMatrixWriting) {
    struct Case {
        QByteArray body;
        QByteArray printed;
    };
    // Each line is sent with CR LF, whatever ended it, and a line of blanks alone goes out empty.
    // A "#" (35) in the first column is dropped together with that line's end, so "#A\rB" prints
    // as "AB" and control bytes can be sent without moving the paper. After leading blanks, "#" is
    // ordinary text.
    const QList<Case> cases = {
        {"A\r\nB", "A\r\nB\r\n"},
        {"A\rB", "A\r\nB\r\n"},
        {"A\nB", "A\nB\r\n"},
        {"ABC\r\n   \r\n" + bytes({35, 27, 64}) + "\r\n", "ABC\r\n\r\n" + bytes({27, 64})},
        {"#\r\nX", "X\r\n"},
        {"", ""},
        {"\x0c\r\n", "\x0c\r\n"},
        {"A\r", "A\r\n"},
        {"\r\r\n", "\r\n\r\n"},
        {"\n", "\n\r\n"},
        {"   ", "\r\n"},
        {"  X  \r\n", "  X  \r\n"},
        {"  #X\r\n", "  #X\r\n"},
        {"#", ""},
        {"#A\rB\r\n#C", "AB\r\nC"},
        {"A\r\n\r\n\r\nB\r\n", "A\r\n\r\n\r\nB\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.toHex().constData());
        // The undivided body is checked first; the divided ones below must give exactly the same
        // bytes, so the writer has to carry its state from one Write to the next.
        EXPECT_EQ(dotMatrix(c.body), c.printed);
        // Pieces may end anywhere: inside a line, between CR and LF, inside a run of blanks.
        for (qsizetype cut = 0; cut <= c.body.size(); ++cut)
            EXPECT_EQ(dotMatrix(c.body, {cut}), c.printed) << "cut at " << cut;
        // Cuts run from 1 to size minus 1, which makes every piece one byte long. Bodies of no or
        // one byte get no cuts and are written whole.
        QList<qsizetype> everyByte;
        for (qsizetype cut = 1; cut < c.body.size(); ++cut)
            everyByte.append(cut);
        EXPECT_EQ(dotMatrix(c.body, everyByte), c.printed) << "byte by byte";
    }
}

TEST(RawLines, RunsThatPrintAsTheyStandGoInOneWrite) {
    const QByteArray body = QByteArray("SATIR 1\r\nSATIR 2\r\n\r\n").repeated(100);
    int writes = 0;
    TDotMatrixWriter writer([&](QByteArrayView) { ++writes; });
    writer.Write(body);
    writer.Finish();
    // The body is 300 lines that already end in CR LF and need no change, so they may pass through
    // as one run. Sending line by line would give 300 calls, and Finish has nothing left to add.
    EXPECT_EQ(writes, 1);
}

TEST(Fiscal, RecordAndCommandLines) {
    krvmessage::FiscalRecord r;
    r.q = 2;
    // Prices are whole ten-thousandths: 125000 is 12.50.
    r.p = 125000;
    r.t = 1;
    // The record is read from the front of the payload, and bytes after it are ignored.
    const TFiscalCommand sale = ReadFiscalCommand(krvmessage::FiscalPayload(r) + "extra");
    EXPECT_EQ(FiscalCommandLine(FiscalArguments(QStringLiteral("COM3"), sale)),
              QStringLiteral("DaisyFX1200C.exe -c COM3 -q 2 -p 12,50 -t 1"));
    // With both reports asked for, x wins and z is dropped; the sale values still in the record do
    // not reach the arguments.
    r.x = r.z = true;
    EXPECT_EQ(
        FiscalArguments(QStringLiteral("COM3"), ReadFiscalCommand(krvmessage::FiscalPayload(r))),
        (QStringList{"-c", "COM3", "-x"}));
    r.x = false;
    EXPECT_EQ(
        FiscalArguments(QStringLiteral("COM3"), ReadFiscalCommand(krvmessage::FiscalPayload(r))),
        (QStringList{"-c", "COM3", "-z"}));
    // The arguments are a list, so "12 34" stays one argument in spite of its space.
    EXPECT_EQ(FiscalCancelArguments("COM1", "12 34", "AB"),
              (QStringList{"-c", "COM1", "-r", "-n", "12 34", "-m", "AB"}));
    // A record is 20 bytes long; one byte less must raise, not be read past its end.
    EXPECT_THROW(ReadFiscalCommand(QByteArray(19, '\0')), krv::Error);
}

TEST(Fiscal, AmountsPrintWithTwoDecimalsAndAComma) {
    // A default-constructed QLocale is the current default, kept here to be put back. English
    // would write a point, so the comma expected below shows that the default locale has no say.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English));
    // Rounding is to the nearest hundredth, halves away from zero: 50 is 0.0050 and gives "0,01",
    // -125050 is -12.505 and gives "-12,51". What rounds to zero loses its minus sign, as -49
    // does. The two 64-bit extremes rule out adding the rounding half, or negating, in a way that
    // overflows.
    const QList<std::pair<qint64, const char*>> cases = {{125000, "12,50"},
                                                         {0, "0,00"},
                                                         {49, "0,00"},
                                                         {50, "0,01"},
                                                         {-125050, "-12,51"},
                                                         {123456789, "12345,68"},
                                                         {-49, "0,00"},
                                                         {INT64_MIN, "-922337203685477,58"},
                                                         {INT64_MAX, "922337203685477,58"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(FormatFiscalAmount(value), QLatin1String(text)) << value;
    // The default locale belongs to the whole process, so later tests would otherwise run with
    // English.
    QLocale::setDefault(saved);
}

TEST(Progress, SizeShownWithTheUsersRegionalSettings) {
    const QLocale turkish(QLocale::Turkish), english(QLocale::English);
    // 1264128 bytes are 1234.5 units of 1024, which shows the grouping mark, the decimal mark and
    // the fixed two decimals at once.
    EXPECT_EQ(TfStatus::StreamCaption(1264128, turkish),
              QStringLiteral("İlerleme durumu (1.234,50KB)"));
    EXPECT_EQ(TfStatus::StreamCaption(0, turkish), QStringLiteral("İlerleme durumu (0,00KB)"));
    EXPECT_EQ(TfStatus::StreamCaption(1264128, english),
              QStringLiteral("İlerleme durumu (1,234.50KB)"));
    // The interface language does not change how numbers are written.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Greek));
    EXPECT_EQ(TfStatus::StreamCaption(1264128),
              TfStatus::StreamCaption(1264128, QLocale::system()));
    QLocale::setDefault(saved);
}

// ---- Dispatch --------------------------------------------------------------------------------

namespace {

// Stands in for the printers, settings, dialog and register program. Tests fill the members above
// the log, and each action adds one line to it, so comparing the log checks what was done, in
// which order, and that nothing else was.
class RecordedOutputs : public TContentOutputs {
public:
    QMap<QString, QString> settings;
    QStringList installed;
    // What the user enters in the receipt-cancel dialog, as receipt number and serial; empty means
    // that the dialog was cancelled.
    std::optional<std::pair<QString, QString>> typed;
    bool defaultPrintsPdf = true;

    QStringList log;
    // Counts the raw pieces over the object's whole life; run() clears the log but not this.
    int pieces = 0;

    void ShowMessage(const QString& text) override { log << "error: " + text; }
    // A key that was not set gives an empty string, which is how a missing setting looks to the
    // dispatcher.
    QString ReadSetting(const QString& key) override { return settings.value(key); }
    // Returns the name as installed, not as asked for: "ticket" in the settings finds "Ticket",
    // and that spelling is then used for printing.
    std::optional<QString> FindPrinter(const QString& name) override {
        for (const QString& p : installed)
            if (p.compare(name, Qt::CaseInsensitive) == 0)
                return p;
        return std::nullopt;
    }
    void PrintRaw(const QString& printer, const QString& title,
                  const TPayloadPieces& payload) override {
        QByteArray bytes;
        QByteArrayView piece;
        // Each call inflates the next piece, so damage raises from here. The exception leaves this
        // method before its log line is written, which is why a damaged document shows no "raw"
        // entry.
        while (payload(piece)) {
            ++pieces;
            bytes.append(piece);
        }
        log << QStringLiteral("raw %1 [%2] %3")
                   .arg(printer, title,
                        bytes.size() > 64 ? QStringLiteral("%1 bytes").arg(bytes.size())
                                          : QString::fromLatin1(bytes.toHex()));
    }
    void OutputReport(QByteArrayView payload, const QString& printer, bool found, int copies,
                      bool autoPrint) override {
        log << QStringLiteral("report %1 %2 %3 %4 %5")
                   .arg(printer)
                   .arg(found)
                   .arg(copies)
                   .arg(autoPrint)
                   .arg(QString::fromLatin1(payload.toByteArray()));
    }
    // There is no flag for a missing printer as reports have; an empty name stands for it and
    // shows as "[]" in the log.
    void OutputPdf(QByteArrayView payload, const QString& printer, int copies,
                   bool autoPrint) override {
        log << QStringLiteral("pdf [%1] %2 %3 %4")
                   .arg(printer)
                   .arg(copies)
                   .arg(autoPrint)
                   .arg(QString::fromLatin1(payload.toByteArray()));
    }
    bool DefaultPrinterPrintsPdf() override { return defaultPrintsPdf; }
    std::optional<std::pair<QString, QString>> AskReceiptCancel() override {
        // Logged before the answer is given, so that the log tells whether the dialog came up even
        // when it was cancelled.
        log << "dialog";
        return typed;
    }
    void StartFiscalProgram(const QStringList& arguments) override {
        log << "start " + FiscalCommandLine(arguments);
    }
};

QStringList run(RecordedOutputs& outputs, const QByteArray& content, const QString& name = {}) {
    const QByteArray message = krvmessage::Envelope(content, name);
    // Cleared here so that the returned log holds this message's actions alone; tests that call
    // ProcessContent themselves must clear it first.
    outputs.log.clear();
    ProcessContent(message.constData(), message.size(), outputs);
    return outputs.log;
}

const QString kReceiving =
    QStringLiteral("error: Sunucudan veri alınması esnasında bir hata oluştu.");

} // namespace

TEST(Dispatch, KindsAndTheirFailures) {
    RecordedOutputs o;
    o.settings = {
        {"ticketprinter", "ticket"}, {"reportprinter", "Lazer"}, {"okcserialport", "COM3"}};
    o.installed = {"Ticket", "Lazer"};
    using krvmessage::Content;

    // Kind 0 is accepted and does nothing, unlike an unknown kind, which is reported with its
    // number.
    EXPECT_EQ(run(o, Content(0, 1, 1, 1, "anything")), QStringList());
    EXPECT_EQ(run(o, Content(12, 1, 0, 0, "x")),
              QStringList{kReceiving + "\rBilinmeyen içerik: 12"});
    EXPECT_EQ(run(o, Content(255, 1, 0, 0, "")),
              QStringList{kReceiving + "\rBilinmeyen içerik: 255"});
    // The printer is found without regard to case and the name comes from the envelope.
    EXPECT_EQ(run(o, Content(1, 3, 1, 1, "AB"), "Bilet"), QStringList{"raw Ticket [Bilet] 4142"});
    // Raw printing to a printer that is not installed prints nothing.
    EXPECT_EQ(run(o, Content(2, 1, 0, 1, "AB")),
              QStringList{"error: \"\" yazıcısına erişilemediğinden nokta vuruşlu yazdırma "
                          "işlemine devam edilemiyor. Lütfen kontrol ediniz."});
    // Copies 0 is one copy; auto-print 2 is not auto-print.
    EXPECT_EQ(run(o, Content(7, 0, 2, 0, "R")), QStringList{"report Lazer 1 1 0 R"});
    EXPECT_EQ(run(o, Content(7, 3, 1, 0, "R")), QStringList{"report Lazer 1 3 1 R"});
    EXPECT_EQ(run(o, Content(8, 2, 1, 0, "%PDF")), QStringList{"pdf [Lazer] 2 1 %PDF"});

    o.installed = {"Ticket"};
    // Two wordings for the same missing printer: this one when the document asked for auto-print,
    // the next when it did not.
    const QString autoMissing = "error: \"Lazer\" yazıcısına erişilemediğinden otomatik yazdırma "
                                "işlemine devam edilemiyor. Lütfen kontrol ediniz.";
    const QString missing = "error: \"Lazer\" yazıcısına erişilemediğinden yazdırma işlemine "
                            "devam edilemiyor. Lütfen kontrol ediniz.";
    EXPECT_EQ(run(o, Content(7, 1, 1, 0, "R")), (QStringList{autoMissing, "report Lazer 0 1 1 R"}));
    // After the error the document still goes out. A report keeps the configured name with found
    // set to 0, while a PDF is passed on with an empty name.
    EXPECT_EQ(run(o, Content(8, 1, 1, 0, "%PDF")), (QStringList{autoMissing, "pdf [] 1 1 %PDF"}));
    EXPECT_EQ(run(o, Content(8, 1, 0, 0, "%PDF")), (QStringList{missing, "pdf [] 1 0 %PDF"}));
    // Where the default printer would take the PDF's bytes raw, it is previewed instead; the
    // printer the settings name is used whatever it is.
    o.defaultPrintsPdf = false;
    // Auto-print was asked for with 1 and arrives as 0; the message still speaks of automatic
    // printing because it follows the request.
    EXPECT_EQ(run(o, Content(8, 1, 1, 0, "%PDF")), (QStringList{autoMissing, "pdf [] 1 0 %PDF"}));
    o.installed = {"Lazer"};
    EXPECT_EQ(run(o, Content(8, 1, 1, 0, "%PDF")), QStringList{"pdf [Lazer] 1 1 %PDF"});

    // A content shorter than its header, and a message that is no envelope at all: told in the
    // catalogue's words, zlib's own go to the log only.
    EXPECT_EQ(run(o, "abc"), QStringList{kReceiving + "\rBelgenin içeriği eksik geldi."});
    // The next message is handed over without run(), as its three bytes must not be wrapped in an
    // envelope.
    o.log.clear();
    ProcessContent("\x1f\x8b\x08", 3, o);
    EXPECT_EQ(o.log, QStringList{kReceiving + "\rBelgenin verisi bozuk geldi; belge açılamadı."});
}

// A raw document goes to the printer in pieces as it is inflated; damage found on the way
// stops it with the data-receiving message, whether or not the printer is installed.
TEST(Dispatch, RawDocumentsArePrintedAsTheyAreInflated) {
    RecordedOutputs o;
    o.settings = {{"ticketprinter", "Bilet"}, {"invoiceprinter", "Yok"}};
    o.installed = {"Bilet"};
    QByteArray text;
    // The product is computed in 64 bits because it passes the int range from i = 20506 on. The
    // scattered numbers keep the text from deflating too well.
    for (int i = 0; i < 30000; ++i)
        text += "YOLCU " + QByteArray::number(qint64(i) * 104729 % 999983) + "\r\n";
    const QByteArray content = krvmessage::Content(1, 1, 0, 1, text);
    EXPECT_EQ(run(o, content, "Uzun"),
              QStringList{QStringLiteral("raw Bilet [Uzun] %1 bytes").arg(text.size())});
    // At least three pieces, so the document was not inflated whole before printing began.
    EXPECT_GT(o.pieces, 2);

    const QString damaged = kReceiving + "\rBelgenin verisi bozuk geldi; belge açılamadı.";
    QByteArray message = krvmessage::Envelope(content);
    message[5] = static_cast<char>(message[5] ^ 1); // the check value
    o.log.clear();
    ProcessContent(message.constData(), message.size(), o);
    EXPECT_EQ(o.log, QStringList{damaged});

    QByteArray invoice = krvmessage::Envelope(krvmessage::Content(2, 1, 0, 1, text));
    // An undamaged copy, kept to show below that the missing printer is reported when the document
    // itself is in order.
    const QByteArray sound = invoice;
    invoice[5] = static_cast<char>(invoice[5] ^ 1);
    o.log.clear();
    ProcessContent(invoice.constData(), invoice.size(), o);
    // The damage is reported and not the missing printer, so the document is inflated and checked
    // to its end even when there is nowhere to print it.
    EXPECT_EQ(o.log, QStringList{damaged});
    o.log.clear();
    ProcessContent(sound.constData(), sound.size(), o);
    EXPECT_EQ(o.log, QStringList{"error: \"Yok\" yazıcısına erişilemediğinden nokta vuruşlu "
                                 "yazdırma işlemine devam edilemiyor. Lütfen kontrol ediniz."});
}

TEST(Dispatch, FiscalCommands) {
    RecordedOutputs o;
    o.settings = {{"okcserialport", "COM3"}};
    krvmessage::FiscalRecord r;
    r.q = 2;
    r.p = 125000;
    r.t = 1;
    auto fiscal = [&](const krvmessage::FiscalRecord& record) {
        return run(o, krvmessage::Content(9, 1, 0, 1, krvmessage::FiscalPayload(record)));
    };
    EXPECT_EQ(fiscal(r), QStringList{"start DaisyFX1200C.exe -c COM3 -q 2 -p 12,50 -t 1"});
    r.x = r.z = true;
    EXPECT_EQ(fiscal(r), QStringList{"start DaisyFX1200C.exe -c COM3 -x"});
    r.x = r.z = false;
    r.cancel = true;
    EXPECT_EQ(fiscal(r), (QStringList{"dialog"})); // cancelled: nothing started
    o.typed.emplace("12 34", "SN9");
    EXPECT_EQ(fiscal(r),
              (QStringList{"dialog", "start DaisyFX1200C.exe -c COM3 -r -n 12 34 -m SN9"}));
    // Any cancel request is still set in the record, yet with this selector neither the dialog nor
    // the program is started, and no error is shown.
    r.selector = 1;
    EXPECT_EQ(fiscal(r), QStringList());
    EXPECT_EQ(run(o, krvmessage::Content(9, 1, 0, 0, QByteArray(10, '\0'))),
              QStringList{kReceiving + "\rBelgenin içeriği eksik geldi."});
    // The selector is still 1, for which nothing happened above; now the error appears, so the
    // port setting is checked before the selector.
    o.settings.clear();
    EXPECT_EQ(fiscal(r), QStringList{"error: Yazarkasa bağlantı ayarları yapılmadığından işleme "
                                     "devam edilemiyor. Lütfen kontrol ediniz."});
}

// What the register program would take other than as meant is refused with its reason before
// the receipt-cancel dialog or the program is started; values at the edges still go.
TEST(Dispatch, FiscalCommandsOutsideTheRegistersRangesAreRefused) {
    const QString port = QStringLiteral("error: Yazarkasa bağlantı noktası \"-x\" geçersiz: "
                                        "\"-\" ile başlayamaz. İşlem başlatılmadı. Lütfen "
                                        "ayarları kontrol ediniz.");
    const struct {
        const char* what;
        const char* port;
        // The values stand in the order selector, quantity, price, tax group, then the flags
        // cancel, x and z.
        krvmessage::FiscalRecord record;
        // Refused prices keep all their decimals: rounded to two, -5 would read "0,00" and the
        // message would call zero negative.
        QString expected;
    } cases[] = {
        {"negative quantity",
         "COM3",
         {0, -1, 125000, 1, false, false, false},
         "error: Yazarkasa komutundaki miktar (-1) eksi olamaz. İşlem başlatılmadı."},
        {"negative price",
         "COM3",
         {0, 2, -125000, 1, false, false, false},
         "error: Yazarkasa komutundaki fiyat (-12,50) eksi olamaz. İşlem başlatılmadı."},
        // Shown as it came, with the decimals it has.
        {"negative price of five ten-thousandths",
         "COM3",
         {0, 2, -5, 1, false, false, false},
         "error: Yazarkasa komutundaki fiyat (-0,0005) eksi olamaz. İşlem başlatılmadı."},
        {"negative price with three decimals",
         "COM3",
         {0, 2, -125050, 1, false, false, false},
         "error: Yazarkasa komutundaki fiyat (-12,505) eksi olamaz. İşlem başlatılmadı."},
        {"tax group above the table",
         "COM3",
         {0, 2, 125000, 9, false, false, false},
         "error: Yazarkasa komutundaki vergi grubu (9) yazarkasanın vergi tablosunda yok; en "
         "fazla 8 olabilir. İşlem başlatılmadı."},
        {"port read as an option", "-x", {0, 2, 125000, 1, false, false, false}, port},
        {"port read as an option, cancel", "-x", {0, 0, 0, 0, true, false, false}, port},
        {"port read as an option, Z report", "-x", {0, 0, 0, 0, false, false, true}, port},
        {"edges",
         "COM3",
         {0, 0, 0, 8, false, false, false},
         "start DaisyFX1200C.exe -c COM3 -q 0 -p 0,00 -t 8"},
        {"Z report ignores the sale values",
         "COM3",
         {0, -1, -1, 200, false, false, true},
         "start DaisyFX1200C.exe -c COM3 -z"},
        {"a port with a dash inside",
         "/dev/tty-usb0",
         {0, 1, 10000, 1, false, false, false},
         "start DaisyFX1200C.exe -c /dev/tty-usb0 -q 1 -p 1,00 -t 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordedOutputs o;
        o.settings = {{"okcserialport", QString::fromUtf8(c.port)}};
        // The dialog is ready to answer, so a cancel request with a bad port would go through if
        // it were not stopped. The single expected line, without "dialog", shows that the refusal
        // comes first.
        o.typed.emplace("1", "SN");
        EXPECT_EQ(run(o, krvmessage::Content(9, 1, 0, 1, krvmessage::FiscalPayload(c.record))),
                  QStringList{c.expected});
    }
}

// A document held whole may not grow beyond its kind's limit as it is inflated: the fiscal
// command's small one, a report's text limit, a PDF document's limit. At the limit it still
// goes; one byte over, inflating stops and the user reads the limit.
TEST(Dispatch, EachKindsLimitAppliesWhileInflating) {
    // The limit named to the user covers the whole inflated content, that is the four header bytes
    // and the payload.
    const auto tooLarge = [](qsizetype payloadLimit) {
        return kReceiving + u'\r' +
               FormatLangText("RDPPlugin_Error_ContentTooLarge",
                              {DocumentSizeText(std::uint64_t(4 + payloadLimit))});
    };
    // The sale record takes 20 bytes, so padding of the limit minus 20 fills the payload exactly
    // and minus 19 is one byte over. In the same way "%PDF" accounts for 4 bytes and the report's
    // opening tag for 16.
    const QByteArray sale = krvmessage::FiscalPayload({0, 2, 125000, 1, false, false, false});
    const QString started = QStringLiteral("start DaisyFX1200C.exe -c COM3 -q 2 -p 12,50 -t 1");
    const struct {
        const char* what;
        int kind;
        QByteArray payload;
        QString expected; // the only line of the log, or its start
    } cases[] = {
        {"fiscal at its limit", 9, sale + QByteArray(kMaxFiscalPayloadSize - 20, '\0'), started},
        {"fiscal padded", 9, sale + QByteArray(kMaxFiscalPayloadSize - 19, '\0'),
         tooLarge(kMaxFiscalPayloadSize)},
        {"PDF at its limit", 8, "%PDF" + QByteArray(kMaxPdfSize - 4, '\0'), "pdf [Lazer] 1 0 %PDF"},
        {"PDF over it", 8, "%PDF" + QByteArray(kMaxPdfSize - 3, '\0'), tooLarge(kMaxPdfSize)},
        {"report over its text limit", 7,
         "<preparedreport>" + QByteArray(krv::report::kMaxReportTextSize - 15, ' '),
         tooLarge(krv::report::kMaxReportTextSize)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordedOutputs o;
        o.settings = {{"okcserialport", "COM3"}, {"reportprinter", "Lazer"}};
        o.installed = {"Lazer"};
        const QStringList log = run(o, krvmessage::Content(c.kind, 1, 0, 0, c.payload));
        // ASSERT leaves the test here, because the next line reads log[0] and an empty log has no
        // such element.
        ASSERT_EQ(log.size(), 1);
        // Only the start is compared, as the PDF line carries its whole payload; the failure text
        // is cut to 200 characters for the same reason.
        EXPECT_TRUE(log[0].startsWith(c.expected)) << log[0].left(200).toStdString();
    }
}

// A receipt number or fiscal memory serial that would reach the register program as an option
// or with a line end or tab in it is refused with its reason; nothing is started.
TEST(Dispatch, ReceiptCancelFieldsThatWouldNotReachTheProgramAsTypedAreRefused) {
    // The common end of the refusals, from the closing quote after the value; each case puts the
    // field's name and the value as typed in front of it.
    const QString receipt = QStringLiteral("\" geçersiz: \"-\" ile başlayamaz, satır sonu ya da "
                                           "sekme içeremez. İşlem başlatılmadı.");
    const struct {
        const char* receiptNo;
        const char* serial;
        QString expected;
    } cases[] = {
        {"-x", "SN", "error: Fiş numarası \"-x" + receipt},
        {"12", "--help", "error: Fiscal memory seri numarası \"--help" + receipt},
        {"12\n-x", "SN", "error: Fiş numarası \"12\n-x" + receipt},
        {"12", "S\tN", "error: Fiscal memory seri numarası \"S\tN" + receipt},
        {"12-3", "SN 9", "start DaisyFX1200C.exe -c COM3 -r -n 12-3 -m SN 9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.receiptNo);
        RecordedOutputs o;
        o.settings = {{"okcserialport", "COM3"}};
        o.typed.emplace(QString::fromUtf8(c.receiptNo), QString::fromUtf8(c.serial));
        krvmessage::FiscalRecord cancel;
        cancel.cancel = true;
        // The dialog comes first in every case, since the values are known only once it has been
        // answered. A dash inside the number and a space in the serial are let through unchanged.
        EXPECT_EQ(run(o, krvmessage::Content(9, 1, 0, 0, krvmessage::FiscalPayload(cancel))),
                  (QStringList{"dialog", c.expected}));
    }
}

// A name is shown in at most 60 characters, and a byte the code page leaves undefined (read as a
// control character) as the replacement character rather than as nothing.
TEST(Progress, DocumentNamesAsBoxesShowThem) {
    EXPECT_EQ(ShownDocumentName(QStringLiteral("Bilet 7")), QStringLiteral("Bilet 7"));
    EXPECT_EQ(ShownDocumentName(QString(60, u'x')), QString(60, u'x'));
    // The ellipsis counts toward the limit: 61 characters become 59 and the ellipsis, 60 in all,
    // while exactly 60 stay as they are.
    EXPECT_EQ(ShownDocumentName(QString(61, u'x')), QString(59, u'x') + QChar(0x2026));
    // The literal is split because "\x81B" would be read as one escape with three hex digits.
    EXPECT_EQ(ShownDocumentName(krv::FromWindows1254("A\x81"
                                                     "B\x9d")),
              QStringLiteral("A\uFFFDB\uFFFD"));
}
