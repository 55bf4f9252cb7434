// Outputs of content dispatch for the fuzz harnesses: each counts what reaches it, so that no
// work is optimised away; a raw document is written through the dot-matrix writer to its end,
// as the printer would take it.
#pragma once

#include "plugin/RAWPrinter.h"
#include "plugin/ucontent.h"
#include "plugin/uokcdaisyfx1200c.h"

class CountingOutputs : public TContentOutputs {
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
    bool DefaultPrinterPrintsPdf() override { return written % 2 == 0; }
    std::optional<std::pair<QString, QString>> AskReceiptCancel() override {
        return std::make_pair(QStringLiteral("1"), QStringLiteral("2"));
    }
    void StartFiscalProgram(const QStringList& arguments) override {
        written += FiscalCommandLine(arguments).size();
    }
};
