/*
 * Builds an archive through libzip entry by entry in list order, and gives up without writing it
 * as soon as one entry fails.
 */
#include "tests/client/zipmaker.h"

#include <QFile>
#include <sys/stat.h>
#include <zip.h>

bool MakeZip(const QString& path, const QList<ZipEntry>& entries) {
    int error = 0;
    zip_t* archive =
        zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const ZipEntry& entry : entries) {
        zip_int64_t index = -1;
        if (S_ISDIR(entry.mode)) {
            index = zip_dir_add(archive, entry.name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // The final 0 leaves the buffer with the caller: libzip reads it only in zip_close, so
            // entries must outlive that call.
            zip_source_t* source =
                zip_source_buffer(archive, entry.data.constData(), entry.data.size(), 0);
            index = source ? zip_file_add(archive, entry.name.constData(), source,
                                          ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE)
                           : -1;
            // Only a successful zip_file_add takes over the source.
            if (index < 0)
                zip_source_free(source);
            if (index >= 0 && entry.stored)
                zip_set_file_compression(archive, index, ZIP_CM_STORE, 0);
        }
        // Unix modes sit in the upper 16 bits: 0100644 becomes 0x81A40000.
        if (index < 0 || zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX,
                                                          entry.mode << 16) != 0) {
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}
