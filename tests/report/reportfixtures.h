// Fixture files of the report tests and barcode readers for checking what was drawn.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <ostream>

// Readable strings in test failures.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString().c_str() << '"';
}

inline QString ReportFixturePath(const char* name) {
    return QStringLiteral(KRV_SOURCE_DIR "/tests/report/fixtures/") + QLatin1String(name);
}

inline QByteArray ReportFixture(const char* name) {
    QFile f(ReportFixturePath(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The values zbarimg reads in an image file, sorted; empty when it finds none.
inline QStringList DecodeBarcodes(const QString& imageFile) {
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"),
               {QStringLiteral("--raw"), QStringLiteral("-q"), imageFile});
    if (!zbar.waitForFinished(20000))
        return {};
    QStringList values = QString::fromUtf8(zbar.readAllStandardOutput())
                             .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    values.sort();
    return values;
}

inline bool HaveBarcodeReader() {
    return !QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty();
}

// The values ZXingReader reads in an image file, sorted: the second reader, for the 2D
// symbologies zbar does not know (DataMatrix, PDF417, Aztec, MaxiCode).
inline QStringList DecodeBarcodesWithZxing(const QString& imageFile) {
    QProcess zxing;
    zxing.start(QStringLiteral("ZXingReader"), {imageFile});
    if (!zxing.waitForFinished(20000))
        return {};
    QStringList values;
    for (const QString& line : QString::fromUtf8(zxing.readAllStandardOutput()).split('\n')) {
        const qsizetype open = line.indexOf(QLatin1Char('"')), close = line.lastIndexOf('"');
        if (line.startsWith(QLatin1String("Text:")) && open >= 0 && close > open)
            values << line.mid(open + 1, close - open - 1);
    }
    values.sort();
    return values;
}

inline bool HaveZxingReader() {
    return !QStandardPaths::findExecutable(QStringLiteral("ZXingReader")).isEmpty();
}
