// Any bytes as a prepared-report stream: reading either succeeds or refuses with krv::Error,
// and every page read can be laid out and drawn.
#include "platform/report/preparedreport.h"
#include "platform/report/reportrender.h"

#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    krv::report::PreparedReport report;
    try {
        report = krv::report::ReadPreparedReport(
            QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const krv::Error&) {
        return 0;
    }
    for (int p = 0; p < int(report.pages.size()) && p < 4; ++p) {
        krv::report::PlacedObjects(report, p);
        if (krv::report::RenderPageImage(report, p, 0.05).isNull())
            std::abort();
    }
    return 0;
}
