// Dot-matrix documents as the firms' servers send them, for tests and benchmarks that print many
// of them or very large ones: tickets, invoices and long reports made up line by line together
// with the bytes a printer receives for each, and an envelope built from its content piece by
// piece, so that a document larger than the sender may hold at once can still be sent.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtEndian>
#include <stdexcept>
#include <zlib.h>

namespace rawdocs {

// Plain text for raw printing and what the printer receives for it, without the form feed that
// ends every job.
struct RawText {
    QByteArray text;
    QByteArray printed;

    // An ordinary line: printed as it is sent, ended by CR LF.
    void Line(QByteArrayView line) {
        text.append(line).append("\r\n");
        printed.append(line).append("\r\n");
    }
    // A line of printer control bytes after "#": printed without the sign and the line end.
    void Control(QByteArrayView bytes) {
        text.append('#').append(bytes).append("\r\n");
        printed.append(bytes);
    }
    // A line of `blanks` spaces: printed as an empty line.
    void Blank(int blanks) {
        text.append(QByteArray(blanks, ' ')).append("\r\n");
        printed.append("\r\n");
    }
    void Clear() {
        text.clear();
        printed.clear();
    }
};

// Tickets, invoices and report pages with Turkish letters in the 8-bit code page, printer
// control lines, blank lines and page breaks, the same for the same seed.
class DocumentGenerator {
public:
    explicit DocumentGenerator(quint32 seed = 12345) : seed_(seed) {}

    void Ticket(RawText& out) {
        ++number_;
        out.Control("\x1b@");
        out.Control("\x1b\x45\x01");
        out.Line("        KARAYOLU YOLCU B\xddLET\xdd       NO: " +
                 QByteArray::number(100000 + number_));
        out.Control(QByteArrayView("\x1b\x45\x00", 3));
        out.Blank(3);
        out.Line(QByteArray("KALKI\xde : ") + city() + "  VARI\xde : " + city());
        out.Line("TAR\xddH  : " + QByteArray::number(1 + next() % 28) + ".0" +
                 QByteArray::number(1 + next() % 9) + ".2026  SAAT: " +
                 QByteArray::number(10 + next() % 13) + ":" + QByteArray::number(10 + next() % 50));
        out.Line(QByteArray("YOLCU  : ") + person() +
                 "   KOLTUK: " + QByteArray::number(1 + next() % 46));
        out.Line("FIYAT  : " + price() + " TL  KDV DAH\xddL");
        out.Blank(0);
        out.Blank(2);
        if (number_ % 4 == 0)
            out.Control("\x0c");
    }

    void Invoice(RawText& out) {
        ++number_;
        out.Control("\x1b@\x1bM");
        out.Line("FATURA                                   SER\xdd A  NO " +
                 QByteArray::number(500000 + number_));
        out.Line(QByteArray("SAYIN : ") + person() + "   " + city());
        out.Blank(1);
        const int items = 3 + static_cast<int>(next() % 12);
        for (int i = 0; i < items; ++i)
            out.Line(QByteArray::number(i + 1).rightJustified(3) + "  BAGAJ/KARGO HIZMET\xdd " +
                     city().leftJustified(12) + QByteArray::number(1 + next() % 9) + " AD  " +
                     price().rightJustified(10));
        out.Blank(0);
        out.Line("TOPLAM KDV DAH\xddL : " + price() + " TL");
        out.Line("YALNIZ #" + person() + "# (\xf6rnek yaz\xfd ile tutar)");
        out.Control("\x0c");
    }

    // One page of a long listing (a cash book, a passenger list): `lines` rows.
    void ReportPage(RawText& out, int lines) {
        ++number_;
        out.Line("KASA DEFTER\xdd                         SAYFA " + QByteArray::number(number_));
        out.Blank(0);
        for (int i = 0; i < lines; ++i)
            out.Line(QByteArray::number(number_ * 1000 + i).rightJustified(8) + "  " +
                     person().leftJustified(18) + city().leftJustified(12) +
                     price().rightJustified(10));
        out.Control("\x0c");
    }

private:
    quint32 next() { return seed_ = seed_ * 1103515245u + 12345u; }
    QByteArray city() {
        static const char* const cities[] = {"\xddSTANBUL",
                                             "ANKARA",
                                             "\xddZM\xddR",
                                             "BURSA",
                                             "ANTALYA",
                                             "KONYA",
                                             "\xde"
                                             "ANLIURFA",
                                             "ESK\xdd\xde"
                                             "EH\xddR",
                                             "MU\xd0LA",
                                             "\xc7"
                                             "ANAKKALE"};
        return cities[(next() >> 8) % 10];
    }
    QByteArray person() {
        static const char* const names[] = {"AY\xde"
                                            "E YILMAZ",
                                            "MEHMET \xd6ZT\xdcRK",
                                            "FATMA \xc7"
                                            "EL\xddK",
                                            "AL\xdd DEM\xddR",
                                            "ZEYNEP KAYA",
                                            "MUSTAFA \xde"
                                            "AH\xddN"};
        return names[(next() >> 8) % 6];
    }
    QByteArray price() { return QByteArray::number(200 + (next() >> 8) % 900) + ",00"; }

    quint32 seed_;
    int number_ = 0;
};

// The envelope of a channel message built from content that is handed over in pieces: only the
// compressed data is kept. The layout is the one the plug-in reads: 1F 8B 08, the flag byte,
// the zlib check value, two bytes, the optional name, raw deflate data, a gzip CRC-32 and length.
class EnvelopeWriter {
public:
    explicit EnvelopeWriter(int level = 6) {
        if (deflateInit2(&z_, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("deflateInit2 failed");
    }
    ~EnvelopeWriter() { deflateEnd(&z_); }
    EnvelopeWriter(const EnvelopeWriter&) = delete;
    EnvelopeWriter& operator=(const EnvelopeWriter&) = delete;

    void Add(QByteArrayView content) {
        const auto* bytes = reinterpret_cast<const Bytef*>(content.data());
        adler_ = adler32_z(adler_, bytes, static_cast<size_t>(content.size()));
        crc_ = crc32_z(crc_, bytes, static_cast<size_t>(content.size()));
        size_ += content.size();
        z_.next_in = const_cast<Bytef*>(bytes);
        z_.avail_in = static_cast<uInt>(content.size());
        run(Z_NO_FLUSH);
    }

    // The whole message; the writer is spent afterwards.
    QByteArray Finish(const QString& name = QString()) {
        run(Z_FINISH);
        const QByteArray nameBytes = name.toUtf8();
        QByteArray head(10, '\0');
        auto* p = reinterpret_cast<uchar*>(head.data());
        p[0] = 0x1F;
        p[1] = 0x8B;
        p[2] = 8;
        p[3] = name.isEmpty() ? 0 : 0x08;
        qToBigEndian<quint32>(static_cast<quint32>(adler_), p + 4);
        p[9] = 3;
        if (!name.isEmpty())
            head.append(nameBytes).append('\0');
        QByteArray tail(8, '\0');
        qToLittleEndian<quint32>(static_cast<quint32>(crc_), tail.data());
        qToLittleEndian<quint32>(static_cast<quint32>(size_), tail.data() + 4);
        return head + deflated_ + tail;
    }

    qint64 ContentSize() const { return size_; }

private:
    void run(int flush) {
        char block[64 * 1024];
        int rc;
        do {
            z_.next_out = reinterpret_cast<Bytef*>(block);
            z_.avail_out = sizeof block;
            rc = deflate(&z_, flush);
            if (rc == Z_STREAM_ERROR)
                throw std::runtime_error("deflate failed");
            deflated_.append(block, static_cast<qsizetype>(sizeof block - z_.avail_out));
        } while (z_.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    }

    z_stream z_{};
    uLong adler_ = adler32(0, nullptr, 0);
    uLong crc_ = crc32(0, nullptr, 0);
    qint64 size_ = 0;
    QByteArray deflated_;
};

} // namespace rawdocs
