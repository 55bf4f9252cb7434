#include "plugin/RAWPrinter.h"

#include "plugin/umessages.h"
#include "shared/ucodepage.h"

#include <algorithm>
#include <cstring>

TRAWPrinter::~TRAWPrinter() {
    if (fPrnStatus == TRAWPrinterStatus::rpsClosed)
        return;
    try {
        Abort();
    } catch (const ERAWPrinterException&) {
        // The spooler lets go of the job when the connection closes.
    }
}

void TRAWPrinter::raiseDocument(const QString& name) const {
    throw ERAWPrinterError(QStringLiteral("RDPPlugin_Error_DocumentPrint"),
                           {ShownDocumentName(name)}, fSpooler.LastError());
}

bool TRAWPrinter::GetToDefaultPrinter() {
    PrinterName = krv::DefaultPrinter().trimmed();
    if (PrinterName.isEmpty())
        throw ERAWPrinterError(QStringLiteral("RDPPlugin_Error_NoDefaultPrinter"));
    return true;
}

bool TRAWPrinter::BeginDoc() {
    if (fPrnStatus == TRAWPrinterStatus::rpsClosed) {
        if (PrinterName.isEmpty())
            GetToDefaultPrinter();
        if (!fSpooler.Open(PrinterName))
            throw ERAWPrinterError(QStringLiteral("RDPPlugin_Error_PrinterUnavailable"),
                                   {PrinterName}, fSpooler.LastError());
        fPrnStatus = TRAWPrinterStatus::rpsOpened;
    }
    if (fPrnStatus == TRAWPrinterStatus::rpsOpened) {
        if (!fSpooler.StartDocument(DocumentTitle, FileName))
            raiseDocument(DocumentTitle);
        fPrnStatus = TRAWPrinterStatus::rpsJobStarted;
    }
    if (fPrnStatus == TRAWPrinterStatus::rpsJobStarted) {
        if (!fSpooler.StartPage())
            raiseDocument(DocumentTitle);
        fPrnStatus = TRAWPrinterStatus::rpsPageStarted;
    }
    return fPrnStatus == TRAWPrinterStatus::rpsPageStarted;
}

bool TRAWPrinter::EndDoc() {
    if (EjectOnFinish)
        NewPage();
    if (fPrnStatus == TRAWPrinterStatus::rpsPageStarted) {
        if (!fSpooler.EndPage())
            raiseDocument(DocumentTitle);
        fPrnStatus = TRAWPrinterStatus::rpsJobStarted;
    }
    if (fPrnStatus == TRAWPrinterStatus::rpsJobStarted) {
        if (!fSpooler.EndDocument())
            raiseDocument(DocumentTitle);
        fPrnStatus = TRAWPrinterStatus::rpsOpened;
    }
    if (fPrnStatus == TRAWPrinterStatus::rpsOpened) {
        if (!fSpooler.Close())
            raiseDocument(PrinterName);
        fPrnStatus = TRAWPrinterStatus::rpsClosed;
    }
    return fPrnStatus == TRAWPrinterStatus::rpsClosed;
}

bool TRAWPrinter::Abort() {
    if (fPrnStatus == TRAWPrinterStatus::rpsJobStarted ||
        fPrnStatus == TRAWPrinterStatus::rpsPageStarted) {
        if (!fSpooler.Abort())
            raiseDocument(PrinterName);
        fPrnStatus = TRAWPrinterStatus::rpsOpened;
    }
    if (fPrnStatus == TRAWPrinterStatus::rpsOpened) {
        if (!fSpooler.Close())
            raiseDocument(PrinterName);
        fPrnStatus = TRAWPrinterStatus::rpsClosed;
    }
    return fPrnStatus == TRAWPrinterStatus::rpsClosed;
}

quint32 TRAWPrinter::WriteToPrinter(QByteArrayView buffer) {
    if (fPrnStatus != TRAWPrinterStatus::rpsPageStarted || buffer.isEmpty())
        return 0;
    return static_cast<quint32>(fSpooler.Write(buffer.data(), buffer.size()));
}

bool TRAWPrinter::WriteLn(QByteArrayView text) {
    QByteArray line;
    line.reserve(text.size() + 2);
    line.append(text.data(), text.size()).append("\r\n");
    return Write(line);
}

void TRAWPrinter::WriteList(const QStringList& textList, bool /*isFormatted*/) {
    for (const QString& text : textList)
        WriteLn(krv::ToWindows1254(text));
}

bool ReadRawLine(QByteArrayView payload, qsizetype& position, QByteArrayView& line) {
    const qsizetype size = payload.size();
    if (position >= size) {
        line = {};
        return false;
    }
    const qsizetype start = position;
    const char* cr = static_cast<const char*>(
        std::memchr(payload.data() + start, '\r', static_cast<size_t>(size - start)));
    if (!cr) {
        line = payload.sliced(start);
        position = size;
        return true;
    }
    const qsizetype end = cr - payload.data();
    line = payload.sliced(start, end - start);
    position = end + 1;
    if (position < size && payload[position] == '\n')
        ++position;
    return true;
}

void TDotMatrixWriter::Write(QByteArrayView piece) {
    qsizetype position = 0;
    if (skipLf_ && !piece.isEmpty()) {
        skipLf_ = false;
        if (piece.front() == '\n')
            position = 1;
    }
    qsizetype start = position;
    QByteArrayView line;
    while (ReadRawLine(piece, position, line)) {
        segment(line);
        const qsizetype end = start + line.size();
        if (end == piece.size())
            break; // no CR yet: the line goes on in the next piece
        endLine(piece.sliced(end, position - end));
        // A CR that ends the piece may have its LF at the start of the next one.
        skipLf_ = position == piece.size() && position - end == 1;
        start = position;
    }
    flush();
}

void TDotMatrixWriter::Finish() {
    if (line_ == TLine::Blanks || line_ == TLine::Text)
        put("\r\n");
    line_ = TLine::Start;
    blanks_ = 0;
    skipLf_ = false;
}

void TDotMatrixWriter::segment(QByteArrayView bytes) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    if (p == end)
        return;
    if (line_ == TLine::Start) {
        line_ = *p == '#' ? TLine::Hash : TLine::Blanks;
        if (line_ == TLine::Hash)
            ++p;
    }
    if (line_ == TLine::Blanks) {
        const char* q = p;
        while (q < end && *q == ' ')
            ++q;
        if (q == end) {
            blanks_ += end - p;
            return;
        }
        // Not a blank line after all: the blanks held from earlier pieces print first.
        static const char spaces[] = "                                                        ";
        for (; blanks_ > 0; blanks_ -= std::min<qsizetype>(blanks_, sizeof spaces - 1))
            put(QByteArrayView(spaces, std::min<qsizetype>(blanks_, sizeof spaces - 1)));
        line_ = TLine::Text;
    }
    pass(p, end);
}

void TDotMatrixWriter::endLine(QByteArrayView lineEnd) {
    const bool crlf = lineEnd.size() == 2;
    switch (line_) {
    case TLine::Start:
    case TLine::Text:
        if (crlf)
            pass(lineEnd.data(), lineEnd.data() + 2);
        else
            put("\r\n");
        break;
    case TLine::Blanks:
        put("\r\n");
        break;
    case TLine::Hash:
        break;
    }
    line_ = TLine::Start;
    blanks_ = 0;
}

void TDotMatrixWriter::pass(const char* from, const char* to) {
    if (from == to)
        return;
    if (from != spanEnd_) {
        flush();
        spanBegin_ = from;
    }
    spanEnd_ = to;
}

void TDotMatrixWriter::put(QByteArrayView bytes) {
    flush();
    write_(bytes);
}

void TDotMatrixWriter::flush() {
    if (spanBegin_ != spanEnd_)
        write_(QByteArrayView(spanBegin_, spanEnd_ - spanBegin_));
    spanBegin_ = spanEnd_ = nullptr;
}

void PrintDotMatrixDocument(const QString& printer, const QString& title,
                            const std::function<bool(QByteArrayView& piece)>& nextPiece,
                            krv::SchedulerConnection* connection) {
    TRAWPrinter output(connection);
    output.PrinterName = printer;
    output.DocumentTitle = title;
    output.EjectOnFinish = true;
    output.FileName.clear();
    output.BeginDoc();
    TDotMatrixWriter writer([&output](QByteArrayView bytes) { output.WriteToPrinter(bytes); });
    QByteArrayView piece;
    while (nextPiece(piece))
        writer.Write(piece);
    writer.Finish();
    output.EndDoc();
}
