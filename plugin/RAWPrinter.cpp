#include "RAWPrinter.h"

namespace {

QString documentMessage(const QString& name) {
    return QStringLiteral("\"%1\" dokümanı yazıdırılırken hata oluştu.").arg(name);
}

} // namespace

TRAWPrinter::~TRAWPrinter() {
    if (fPrnStatus == TRAWPrinterStatus::rpsClosed)
        return;
    try {
        Abort();
    } catch (const ERAWPrinterError&) {
        // The spooler lets go of the job when the connection closes.
    }
}

void TRAWPrinter::raiseDocument(const QString& name) {
    throw ERAWPrinterError(documentMessage(name));
}

bool TRAWPrinter::GetToDefaultPrinter() {
    PrinterName = krv::DefaultPrinter().trimmed();
    if (PrinterName.isEmpty())
        throw ERAWPrinterError(QStringLiteral("Varsayılan yazıcı bulunamadı."));
    return true;
}

bool TRAWPrinter::BeginDoc() {
    if (fPrnStatus == TRAWPrinterStatus::rpsClosed) {
        if (PrinterName.isEmpty())
            GetToDefaultPrinter();
        if (!fSpooler.Open(PrinterName))
            throw ERAWPrinterError(
                QStringLiteral("\"%1\" yazıcısı kullanılabilir değil.").arg(PrinterName));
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

void TRAWPrinter::WriteList(const QStringList& textList, bool) {
    for (const QString& text : textList)
        WriteLn(text.toLocal8Bit());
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

void WriteDotMatrixLines(QByteArrayView payload,
                         const std::function<void(QByteArrayView text, bool lineEnd)>& write) {
    qsizetype position = 0;
    QByteArrayView line;
    while (ReadRawLine(payload, position, line)) {
        const bool blank = std::all_of(line.begin(), line.end(), [](char c) { return c == ' '; });
        if (blank)
            write({}, true);
        else if (line.front() == '#')
            write(line.sliced(1), false);
        else
            write(line, true);
    }
}

void PrintDotMatrixDocument(const QString& printer, const QString& title, QByteArrayView payload) {
    TRAWPrinter output;
    output.PrinterName = printer;
    output.DocumentTitle = title;
    output.EjectOnFinish = true;
    output.FileName.clear();
    output.BeginDoc();
    QByteArray text;
    const char* const end = payload.data() + payload.size();
    WriteDotMatrixLines(payload, [&](QByteArrayView line, bool lineEnd) {
        if (!lineEnd) {
            output.WriteToPrinter(line);
            return;
        }
        if (line.isEmpty()) {
            output.NewLine();
            return;
        }
        // A line that already ends in CR LF in the body is written as it stands there.
        const char* after = line.data() + line.size();
        if (end - after >= 2 && after[0] == '\r' && after[1] == '\n') {
            output.WriteToPrinter(QByteArrayView(line.data(), line.size() + 2));
            return;
        }
        text.resize(0); // keeps its capacity for the next line
        text.append(line.data(), line.size()).append("\r\n");
        output.WriteToPrinter(text);
    });
    output.EndDoc();
}
