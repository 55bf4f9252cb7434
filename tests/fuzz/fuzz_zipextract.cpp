// Any bytes as a downloaded package: extraction either writes its files under the folder and
// reports each of them, or refuses and leaves the folder as it was; it never writes anywhere
// else, not even through a link that already stands in the folder.
#include "platform/archive/zipextract.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

QTemporaryDir* gWork;

QString WorkPath(const QString& name) {
    return gWork->filePath(name);
}

// Every path under `folder`, relative, with the folders marked by a final "/".
QSet<QString> Contents(const QString& folder) {
    QSet<QString> names;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        names << QDir(folder).relativeFilePath(path) +
                     (info.isDir() && !info.isSymLink() ? QStringLiteral("/") : QString());
    }
    return names;
}

void Write(const QString& path, const char* data, qsizetype size) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data, size) != size)
        std::abort();
}

QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The client's folder before each input: a file of an earlier build, and a link to a folder
// outside it.
void PrepareFolder() {
    const QString folder = WorkPath("client");
    if (!QDir(folder).removeRecursively() || !QDir().mkpath(folder))
        std::abort();
    Write(folder + "/keep.txt", "earlier", 7);
    if (!QFile::link(WorkPath("outside"), folder + "/link"))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static QTemporaryDir work;
    if (!work.isValid() || !QDir().mkpath(work.filePath("outside")))
        std::abort();
    gWork = &work;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString zip = WorkPath("package.zip");
    const QString folder = WorkPath("client");
    Write(zip, reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    PrepareFolder();
    const QSet<QString> before = Contents(folder);

    krv::ZipLimits limits;
    limits.maxEntrySize = 1 << 20;
    limits.maxTotalSize = 4 << 20;
    limits.maxEntries = 200;
    const krv::ZipExtractResult result = krv::ExtractZip(zip, folder, limits);

    if (!Contents(WorkPath("outside")).isEmpty() ||
        QDir(gWork->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) !=
            QStringList({"client", "outside", "package.zip"}))
        std::abort();
    const QSet<QString> after = Contents(folder);
    if (!result.ok) {
        if (result.error.isEmpty() || !result.files.isEmpty() || after != before ||
            Read(folder + "/keep.txt") != "earlier")
            std::abort();
        return 0;
    }
    if (result.firstEntry.isEmpty())
        std::abort();
    // Every file there is one reported, one that was there, or a folder that holds them.
    QSet<QString> reported;
    for (const QString& file : result.files) {
        if (!file.startsWith(folder + u'/') || !QFileInfo(file).isFile() ||
            QFileInfo(file).isSymLink())
            std::abort();
        reported << QDir(folder).relativeFilePath(file);
    }
    for (const QString& name : after)
        if (!name.endsWith(u'/') && !reported.contains(name) && !before.contains(name))
            std::abort();
    return 0;
}
