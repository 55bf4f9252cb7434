/*
 * Builds the sample documents and keeps beside each message what its receiver must make of it.
 * DemoDocuments takes the date once, lets the functions above it make the payloads, and wraps each
 * payload in a content and then an envelope. The dot-matrix documents grow their sent and printed
 * bytes from one list of lines, so the two cannot drift apart. The fiscal records are paired with
 * an expected command line instead.
 */
#include "tools/krvdemo/demodocuments.h"

#include "tools/krvsend/krvmessage.h"

#include <QBuffer>
#include <QDate>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPoint>
#include <QSize>
#include <utility>

namespace {

// A line of a dot-matrix document: as the application sends it, and what the printer gets of
// it (a line starting "#" goes out as it is without its "#", a blank line as a bare line end).
using RawLine = std::pair<QByteArray, QByteArray>;

// The two halves are equal only for a line that is not blank and does not start with "#"; such
// lines belong in blank() and control().
RawLine text(const QByteArray& line) {
    return {line + "\r\n", line + "\r\n"};
}
// The printed half has no line end, so a code does not move the paper: control(kReset) sends "#",
// two bytes and CR LF, but prints just the two bytes.
RawLine control(const QByteArray& codes) {
    return {"#" + codes + "\r\n", codes};
}
RawLine blank() {
    return {"   \r\n", "\r\n"};
}

// Sent and printed: the printer also gets a form feed at the end of the document.
std::pair<QByteArray, QByteArray> rawDocument(const std::vector<RawLine>& lines) {
    QByteArray sent;
    QByteArray printed;
    for (const auto& [s, p] : lines) {
        sent += s;
        printed += p;
    }
    return {sent, printed + '\f'};
}

// A Latin-1 letter such as Ü becomes one byte. A letter outside Latin-1, such as Ş, is not kept.
QByteArray ascii(const QString& text) {
    return text.toUpper().toLatin1();
}

const QByteArray kReset = "\x1b@";
// The literal is split because a hex escape takes in every hex digit after it, and E is one. The
// "@" of kReset is not, so that literal needs no split.
const QByteArray kBoldOn = "\x1b"
                           "E";
const QByteArray kBoldOff = "\x1b"
                            "F";

std::pair<QByteArray, QByteArray> ticket(const QString& firm, const QByteArray& date) {
    return rawDocument({control(kReset), control(kBoldOn), text(ascii(firm)), control(kBoldOff),
                        text("YOLCU BILETI                NO: 000123"),
                        text("KALKIS : ANKARA    " + date + " 09:30"),
                        text("VARIS  : ISTANBUL  " + date + " 15:00"), blank(),
                        text("YOLCU  : AYSE YILMAZ"), text("KOLTUK : 12        UCRET: 450,00 TL"),
                        blank(), text("IYI YOLCULUKLAR")});
}

// The figures agree with each other and with the ticket: 18 percent of 381,36 is 68,64, and the
// two make 450,00.
std::pair<QByteArray, QByteArray> invoice(const QString& firm, const QByteArray& date) {
    return rawDocument(
        {control(kReset), text(ascii(firm)), text("FATURA              NO: A-2026/0042"),
         text("TARIH : " + date), text("SAYIN : AYSE YILMAZ"), blank(),
         text("ANKARA-ISTANBUL BILETI  1 x   381,36"), text("KDV %18                       68,64"),
         text("TOPLAM                       450,00 TL")});
}

// A memo of a report template, on its band at (left, top).
QString memo(const QString& name, QPoint at, QSize size, int pixels, bool bold,
             const QString& align, const QString& more = {}) {
    // Each arg call fills the lowest marker left, so the calls must follow the order of %1 to %9.
    // A size of 24 is written as Font.Height -24. `more` goes in as it is, so it must be complete
    // XML attributes.
    return QStringLiteral("<TfrxMemoView Name=\"%1\" Left=\"%2\" Top=\"%3\" Width=\"%4\" "
                          "Height=\"%5\" Font.Name=\"DejaVu Sans\" Font.Height=\"%6\" "
                          "Font.Style=\"%7\" HAlign=\"%8\" VAlign=\"vaCenter\" %9/>")
        .arg(name)
        .arg(at.x())
        .arg(at.y())
        .arg(size.width())
        .arg(size.height())
        .arg(-pixels)
        .arg(bold ? 1 : 0)
        .arg(align, more);
}

// A band of four columns, and a printed instance of it at `top` with these values.
QString columnBand(const QString& band, bool head) {
    const QString more = head ? QStringLiteral("Frame.Typ=\"8\" Color=\"15263976\"") : QString();
    // The left edges are running sums of the widths, and 520 + 160 gives the 680 of the title's
    // memos. columnRow repeats the memo names made here, so a rename has to be made in both.
    return QStringLiteral("<TfrxMasterData Name=\"%1\" Height=\"26\">").arg(band) +
           memo(band + "Route", {0, 0}, {300, 24}, 13, head, "haLeft", more) +
           memo(band + "Time", {300, 0}, {110, 24}, 13, head, "haLeft", more) +
           memo(band + "Seats", {410, 0}, {110, 24}, 13, head, "haRight", more) +
           memo(band + "Amount", {520, 0}, {160, 24}, 13, head, "haRight", more) +
           QStringLiteral("</TfrxMasterData>");
}
// Needs at least four values, which go into the XML unescaped. They are filled in together, so a
// percent sign within a value is left alone.
QString columnRow(const QString& band, int top, const QStringList& values) {
    return QStringLiteral("<b n=\"%1\" t=\"%2\"><m n=\"%1Route\" u=\"%3\"/><m n=\"%1Time\" "
                          "u=\"%4\"/><m n=\"%1Seats\" u=\"%5\"/><m n=\"%1Amount\" u=\"%6\"/></b>")
        .arg(band)
        .arg(top)
        .arg(values[0], values[1], values[2], values[3]);
}

// A prepared report as the server's report engine saves it: one A4 page of the day's sales.
QByteArray report(const QString& firm, const QString& date, const QString& title) {
    const QString templatePages =
        QStringLiteral("<TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\" "
                       "PaperSize=\"9\" LeftMargin=\"15\" TopMargin=\"15\" RightMargin=\"15\" "
                       "BottomMargin=\"15\"><TfrxReportTitle Name=\"Title\" Height=\"80\">") +
        memo("TitleText", {0, 0}, {680, 40}, 24, true, "haCenter",
             "Frame.Typ=\"8\" Frame.Width=\"2\"") +
        memo("Subtitle", {0, 44}, {680, 30}, 13, false, "haCenter") +
        QStringLiteral("</TfrxReportTitle>") + columnBand("Head", true) + columnBand("Row", false) +
        QStringLiteral("<TfrxReportSummary Name=\"Total\" Height=\"30\">") +
        memo("TotalText", {0, 0}, {680, 28}, 14, true, "haRight", "Frame.Typ=\"4\"") +
        QStringLiteral("</TfrxReportSummary></TfrxReportPage>");
    // Title and firm are escaped, as a "&" in them would break the XML. The rows lie 26 apart, the
    // height of their band. The total is fixed text and must follow the rows: 38 + 41 + 29 + 33 =
    // 141.
    const QString printedPage =
        QStringLiteral("<b n=\"Title\" t=\"0\"><m n=\"TitleText\" u=\"%1\"/>"
                       "<m n=\"Subtitle\" u=\"%2 · Ankara Otogarı · %3\"/></b>")
            .arg(title.toHtmlEscaped(), firm.toHtmlEscaped(), date) +
        columnRow("Head", 90, {"Sefer", "Kalkış", "Satılan koltuk", "Tutar (TL)"}) +
        columnRow("Row", 116, {"Ankara → İstanbul", "09:30", "38", "17.100,00"}) +
        columnRow("Row", 142, {"Ankara → İzmir", "11:00", "41", "21.320,00"}) +
        columnRow("Row", 168, {"Ankara → Antalya", "13:45", "29", "15.660,00"}) +
        columnRow("Row", 194, {"Ankara → Trabzon", "22:00", "33", "19.470,00"}) +
        QStringLiteral("<b n=\"Total\" t=\"232\"><m n=\"TotalText\" "
                       "u=\"Toplam: 141 koltuk, 73.550,00 TL\"/></b>");
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n"
                           "<preparedreport><sourcepages>") +
            templatePages + QStringLiteral("</sourcepages><previewpages><page0>") + printedPage +
            QStringLiteral("</page0></previewpages></preparedreport>\n"))
        .toUtf8();
}

// An electronic ticket as a PDF document, on an A5 page.
QByteArray electronicTicket(const QString& firm, const QString& date) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block matters: at its end the painter goes first, then the writer, so the PDF
        // in `bytes` is finished before it is returned.
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A5));
        writer.setTitle(QStringLiteral("e-Bilet 000123"));
        writer.setCreator(firm);
        QPainter painter(&writer);
        const QRect page(0, 0, writer.width(), writer.height());
        // Places and sizes are multiples of this unit, so the layout does not depend on the
        // writer's resolution. A height of 8000 gives a unit of 200 and a title 400 pixels high.
        const int unit = writer.height() / 40;
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(unit * 2);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(QPen(QColor(0x1B, 0x3A, 0x5C), unit / 6));
        painter.drawRect(page.adjusted(unit, unit, -unit, -unit));
        painter.drawText(QRect(0, unit * 2, page.width(), unit * 3), Qt::AlignCenter, firm);
        // The painter keeps its own copy of the font, so each change to `font` needs another
        // setFont before the next text.
        font.setPixelSize(unit * 3 / 2);
        painter.setFont(font);
        painter.drawText(QRect(0, unit * 5, page.width(), unit * 2), Qt::AlignCenter,
                         QStringLiteral("e-Bilet  ·  No 000123"));
        font.setBold(false);
        font.setPixelSize(unit);
        painter.setFont(font);
        const QStringList lines = {QStringLiteral("Yolcu: Ayşe Yılmaz"),
                                   QStringLiteral("Sefer: Ankara → İstanbul"),
                                   QStringLiteral("Kalkış: %1 09:30   Varış: %1 15:00").arg(date),
                                   QStringLiteral("Koltuk: 12   Ücret: 450,00 TL"),
                                   QStringLiteral("İyi yolculuklar dileriz.")};
        for (int n = 0; n < lines.size(); ++n)
            painter.drawText(QRect(unit * 3, unit * (10 + 2 * n), page.width(), unit * 2),
                             Qt::AlignLeft | Qt::AlignVCenter, lines[n]);
    }
    return bytes;
}

} // namespace

std::vector<DemoDocument> DemoDocuments(const QString& firm) {
    // Asked once, so that a call around midnight cannot put two dates into one set.
    const QDate today = QDate::currentDate();
    const QByteArray date = today.toString(QStringLiteral("dd.MM.yyyy")).toLatin1();
    std::vector<DemoDocument> documents;
    // One copy of each; the content header's auto-print and raw as given.
    auto add = [&](const QString& caption, const QString& file, int kind, int autoPrint, int raw,
                   const QByteArray& payload, const QString& name) -> DemoDocument& {
        // The returned reference points into the vector, and the next add may move the elements,
        // so each caller uses it at once, in the same statement.
        DemoDocument& d = documents.emplace_back();
        d.caption = caption;
        d.file = file;
        d.kind = kind;
        d.message =
            krvmessage::Envelope(krvmessage::Content(kind, 1, autoPrint, raw, payload), name);
        return d;
    };

    const auto [ticketSent, ticketPrinted] = ticket(firm, date);
    add(QStringLiteral("Bilet"), QStringLiteral("bilet"), 1, 1, 1, ticketSent,
        QStringLiteral("Bilet 000123"))
        .printed = ticketPrinted;

    const auto [invoiceSent, invoicePrinted] = invoice(firm, date);
    add(QStringLiteral("Fatura"), QStringLiteral("fatura"), 2, 1, 1, invoiceSent,
        QStringLiteral("Fatura A-2026/0042"))
        .printed = invoicePrinted;

    const QString reportTitle = QStringLiteral("GÜNLÜK SATIŞ RAPORU");
    add(QStringLiteral("Rapor"), QStringLiteral("rapor"), 7, 1, 0,
        report(firm, QString::fromLatin1(date), reportTitle), QStringLiteral("Günlük satış raporu"))
        .reportText = reportTitle;

    // Drawn once and used twice, as a second drawing would not match the bytes in the message.
    const QByteArray pdf = electronicTicket(firm, QString::fromLatin1(date));
    add(QStringLiteral("PDF"), QStringLiteral("pdf"), 8, 1, 0, pdf,
        QStringLiteral("e-Bilet 000123"))
        .printed = pdf;

    krvmessage::FiscalRecord sale;
    sale.q = 2;
    // The price carries four decimal places: 125000 / 10000 is the 12,50 of the expected
    // arguments.
    sale.p = 125000; // 12,50
    sale.t = 1;
    add(QStringLiteral("Yazarkasa satış"), QStringLiteral("satis"), 9, 0, 0,
        krvmessage::FiscalPayload(sale), QString())
        .fiscalArguments = QStringLiteral("-q 2 -p 12,50 -t 1");

    krvmessage::FiscalRecord cancel;
    // No receipt is named in the record. Its number and the serial number are typed in by the
    // user, so the expected arguments use the same constants.
    cancel.cancel = true;
    add(QStringLiteral("Fiş iptal"), QStringLiteral("iptal"), 9, 0, 0,
        krvmessage::FiscalPayload(cancel), QString())
        .fiscalArguments =
        QStringLiteral("-r -n %1 -m %2").arg(kCancelReceiptNo, kCancelFiscalSerial);
    return documents;
}
