// Stands in for the report and PDF outputs until they are built: such a document is refused
// with a clear reason instead of being dropped.
#include "uoutputs.h"

void OutputPreparedReport(TfStatus&, const QByteArray&, const QString&, bool, int, bool) {
    throw EPluginError(
        QStringLiteral("This document type (prepared report) is not yet supported here."));
}

void OutputPdf(const QByteArray&, const QString&, int, bool) {
    throw EPluginError(QStringLiteral("This document type (PDF) is not yet supported here."));
}
