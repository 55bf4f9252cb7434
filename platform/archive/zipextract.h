// Extraction of a ZIP archive into one folder, refusing anything that could land outside it.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace krv {

struct ZipLimits {
    qint64 maxEntrySize = qint64(1) << 30; // bytes of one entry, uncompressed
    qint64 maxTotalSize = qint64(4) << 30; // bytes of all entries together
    qint64 maxEntries = 10000;
};

struct ZipExtractResult {
    bool ok = false;
    QString firstEntry; // the name of the archive's first entry, as stored
    QString error;      // why the archive was refused or could not be written
    QStringList files;  // full paths of the files written, in archive order
};

// Checks every entry before anything is written: names must be relative paths of plain
// components (no leading "/", no "..", "." or empty components, no backslashes or control
// characters), entries must be files or folders (no links or devices), unencrypted, of a
// supported method, within the limits, and must not pass through a link already in `folder`.
// A refused archive writes nothing. Files are written under temporary names and renamed only
// when every entry has been read in full, so a failure while reading leaves the folder as it
// was. An entry keeps its owner-execute bit when the archive recorded one.
ZipExtractResult ExtractZip(const QString& zipPath, const QString& folder,
                            const ZipLimits& limits = {});

} // namespace krv
