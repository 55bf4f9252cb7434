// Writes ZIP archives for tests, with whatever names and file modes a test needs.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

struct ZipEntry {
    QByteArray name;
    QByteArray data;
    unsigned mode = 0100644; // Unix mode stored in the archive; 0040755 for a folder
    bool stored = false;     // kept uncompressed, so a test can find and spoil its bytes
};

bool MakeZip(const QString& path, const QList<ZipEntry>& entries);
