/*
 * Unpacks a ZIP archive into an existing folder in three passes. The first checks every entry's
 * name, type, size and clashes without writing anything; the second unpacks each file into a
 * temporary file next to its target; the third renames these over the targets. A refusal in the
 * first two passes leaves the targets untouched, as destructors remove the temporary files and the
 * new folders. A rename that fails in the third pass ends the work, but files already replaced
 * stay and are listed in the result.
 */
#include "platform/archive/zipextract.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryFile>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <vector>
#include <zip.h>

namespace krv {
namespace {

struct ZipDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// What the first pass learns about an entry and the second relies on. `parts` is the checked name
// split at slashes, and `size` is the size the archive claims, which unpacking then holds it to.
struct Entry {
    zip_uint64_t index = 0;
    QString name;
    QStringList parts;
    bool isFolder = false;
    bool executable = false;
    qint64 size = 0;
};

// Why a stored name cannot be used as a path under the folder; empty when it can.
QString nameProblem(const QString& name, QStringList& parts, bool& isFolder) {
    if (name.isEmpty())
        return QStringLiteral("an entry has no name");
    for (const QChar c : name) {
        if (c == u'\\')
            return QStringLiteral("entry \"%1\" holds a backslash").arg(name);
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QStringLiteral("entry \"%1\" holds a control character").arg(name);
    }
    if (name.startsWith(u'/'))
        return QStringLiteral("entry \"%1\" is an absolute path").arg(name);
    isFolder = name.endsWith(u'/');
    // The closing slash is cut off first, since it would otherwise give an empty last part. "a/b/"
    // becomes the folder a, b, while "a//b" and "a/../b" are refused below.
    parts = (isFolder ? name.chopped(1) : name).split(u'/');
    for (const QString& part : parts)
        if (part.isEmpty() || part == u"." || part == u"..")
            return QStringLiteral("entry \"%1\" leaves the folder or has empty parts").arg(name);
    return {};
}

// Refuses paths that would go through a link, or a file that stands where a folder must be.
QString diskProblem(const QString& folder, const Entry& entry) {
    QString path = folder;
    for (qsizetype i = 0; i < entry.parts.size(); ++i) {
        path += u'/' + entry.parts[i];
        const QFileInfo info(path);
        // Tested before exists(), which follows links and reports a dangling one as missing.
        if (info.isSymLink())
            return QStringLiteral("\"%1\" is a link").arg(path);
        // Nothing can stand below a missing path, so the rest needs no look.
        if (!info.exists())
            break;
        // For the file "a/b.txt", "a" must be a folder if it exists and "b.txt" must not be one.
        // An existing file at the last part is fine and will be replaced.
        const bool mustBeFolder = i + 1 < entry.parts.size() || entry.isFolder;
        if (mustBeFolder != info.isDir())
            return QStringLiteral("\"%1\" is in the way of entry \"%2\"").arg(path, entry.name);
    }
    return {};
}

// The folders an extraction made, removed again (deepest first) unless it succeeded.
class MadeFolders {
public:
    // Parents are recorded before their children, so going backwards empties each folder before
    // its own turn. rmdir removes only empty folders, so one that has gained other content stays.
    ~MadeFolders() {
        for (auto it = made_.rbegin(); it != made_.rend(); ++it)
            QDir().rmdir(*it);
    }
    // Makes `path` and any folder above it that is missing.
    bool make(const QString& path) {
        // A folder that already exists is not recorded and so is not removed later.
        if (QFileInfo(path).isDir())
            return true;
        const QString parent = QFileInfo(path).absolutePath();
        // At the root a path is its own parent; the comparison ends the recursion there.
        if (parent != path && !make(parent))
            return false;
        if (!QDir().mkdir(path))
            return false;
        made_.push_back(path);
        return true;
    }
    // Forgetting the list leaves the destructor nothing to remove.
    void keep() { made_.clear(); }

private:
    std::vector<QString> made_;
};

ZipExtractResult refused(const QString& error) {
    ZipExtractResult result;
    result.error = error;
    return result;
}

} // namespace

ZipExtractResult ExtractZip(const QString& zipPath, const QString& folder,
                            const ZipLimits& limits) {
    if (!QFileInfo(folder).isDir())
        return refused(QStringLiteral("\"%1\" is not a folder").arg(folder));
    int zipError = 0;
    std::unique_ptr<zip_t, ZipDiscard> archive(
        zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &zipError));
    if (!archive)
        return refused(QStringLiteral("\"%1\" is not a readable ZIP archive").arg(zipPath));
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    // The count is signed and negative on failure, so it is tested before the loop casts it to
    // unsigned.
    if (count <= 0)
        return refused(QStringLiteral("the archive holds no entries"));
    if (count > limits.maxEntries)
        return refused(
            QStringLiteral("the archive holds more than %1 entries").arg(limits.maxEntries));

    std::vector<Entry> entries;
    // Relative paths seen so far. `folders` also holds folders that are only implied by the path
    // of an entry below them.
    QSet<QString> files;
    QSet<QString> folders;
    qint64 total = 0;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        Entry entry;
        entry.index = i;
        const char* rawName = zip_get_name(archive.get(), i, ZIP_FL_ENC_GUESS);
        if (!rawName)
            return refused(QStringLiteral("entry %1 has no readable name").arg(i));
        entry.name = QString::fromUtf8(rawName);
        if (QString problem = nameProblem(entry.name, entry.parts, entry.isFolder);
            !problem.isEmpty())
            return refused(problem);

        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive.get(), i, 0, &system, &attributes) != 0)
            return refused(
                QStringLiteral("entry \"%1\" has unreadable attributes").arg(entry.name));
        if (system == ZIP_OPSYS_UNIX) {
            // Unix archives keep the file mode in the upper 16 bits. Attributes of 0x81ED0000 give
            // 0x81ED, octal 100755: a regular file that its owner may execute. A type of 0 means
            // none was recorded and is accepted.
            const mode_t mode = attributes >> 16;
            const mode_t type = mode & S_IFMT;
            if (type != 0 && type != S_IFREG && type != S_IFDIR)
                return refused(
                    QStringLiteral("entry \"%1\" is a link or a special file").arg(entry.name));
            // Either sign is enough: a closing slash in the name or the folder type in the mode.
            entry.isFolder = entry.isFolder || type == S_IFDIR;
            entry.executable = (mode & S_IXUSR) != 0;
        }

        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), i, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
            return refused(QStringLiteral("entry \"%1\" has no readable size").arg(entry.name));
        if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
            return refused(QStringLiteral("entry \"%1\" is encrypted").arg(entry.name));
        if ((stat.valid & ZIP_STAT_COMP_METHOD) &&
            !zip_compression_method_supported(stat.comp_method, 0))
            return refused(
                QStringLiteral("entry \"%1\" uses an unknown compression").arg(entry.name));
        // Compared while still unsigned, because a huge size would turn negative in the cast to
        // qint64 and slip under the limit.
        if (stat.size > static_cast<zip_uint64_t>(limits.maxEntrySize))
            return refused(QStringLiteral("entry \"%1\" is larger than %2 bytes")
                               .arg(entry.name)
                               .arg(limits.maxEntrySize));
        entry.size = static_cast<qint64>(stat.size);
        total += entry.size;
        // Tested after every entry, so the sum never runs further past the limit than one entry's
        // size.
        if (total > limits.maxTotalSize)
            return refused(
                QStringLiteral("the entries are larger than %1 bytes").arg(limits.maxTotalSize));

        const QString relative = entry.parts.join(u'/');
        // A folder may be listed again, or after files inside it, but a file's path may be taken
        // only once.
        if (!entry.isFolder && (files.contains(relative) || folders.contains(relative)))
            return refused(QStringLiteral("entry \"%1\" occurs twice").arg(entry.name));
        // Adds every folder above the entry, and the entry itself if it is a folder: "a/b/c.txt"
        // adds "a" and "a/b", and the folder "a/b/" adds the same two.
        for (qsizetype k = 1; k < entry.parts.size() + (entry.isFolder ? 1 : 0); ++k)
            folders.insert(entry.parts.first(k).join(u'/'));
        if (!entry.isFolder)
            files.insert(relative);
        if (QString problem = diskProblem(folder, entry); !problem.isEmpty())
            return refused(problem);
        entries.push_back(std::move(entry));
    }
    // The check in the loop sees only earlier entries. A file "a" followed by "a/b" is found here,
    // once both sets are complete.
    for (const QString& file : files)
        if (folders.contains(file))
            return refused(QStringLiteral("\"%1\" is both a file and a folder").arg(file));

    // Everything is read into temporary files first; they vanish again if any entry fails, and
    // then so do the folders made for them.
    MadeFolders madeFolders;
    // Declared after madeFolders and therefore destroyed before it: the temporary files have to be
    // gone before their folders can be removed.
    std::vector<std::pair<std::unique_ptr<QTemporaryFile>, QString>> written;
    for (const Entry& entry : entries) {
        const QString target = folder + u'/' + entry.parts.join(u'/');
        if (entry.isFolder) {
            if (!madeFolders.make(target))
                return refused(QStringLiteral("cannot create the folder \"%1\"").arg(target));
            continue;
        }
        const QFileInfo targetInfo(target);
        if (!madeFolders.make(targetInfo.absolutePath()))
            return refused(QStringLiteral("cannot create the folder of \"%1\"").arg(target));
        // Placed in the target's own folder so that the later rename stays within one file system
        // and need not copy.
        auto temporary =
            std::make_unique<QTemporaryFile>(targetInfo.absolutePath() + QStringLiteral("/.") +
                                             targetInfo.fileName() + QStringLiteral(".XXXXXX"));
        std::unique_ptr<zip_file_t, ZipFileClose> source(
            zip_fopen_index(archive.get(), entry.index, 0));
        if (!temporary->open() || !source)
            return refused(QStringLiteral("cannot extract \"%1\"").arg(entry.name));
        qint64 received = 0;
        char buffer[65536];
        for (;;) {
            const zip_int64_t n = zip_fread(source.get(), buffer, sizeof buffer);
            // Besides read errors this covers a wrong checksum, which libzip reports when the
            // entry has been read to its end.
            if (n < 0)
                return refused(QStringLiteral("entry \"%1\" is damaged").arg(entry.name));
            if (n == 0)
                break;
            received += n;
            // Tested before the write, so an entry that unpacks to more than its claimed size
            // never puts the excess on disk.
            if (received > entry.size)
                return refused(
                    QStringLiteral("entry \"%1\" is larger than it claims").arg(entry.name));
            if (temporary->write(buffer, n) != n)
                return refused(QStringLiteral("cannot write \"%1\"").arg(target));
        }
        if (received != entry.size)
            return refused(
                QStringLiteral("entry \"%1\" is shorter than it claims").arg(entry.name));
        // A temporary file starts out accessible to its owner only, so the final rights are set
        // here: 0644, or 0755 when the owner's execute bit was set in the archive.
        const QFile::Permissions permissions =
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther |
            (entry.executable ? QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther
                              : QFile::Permissions());
        // Flushing now brings a write error such as a full disk to light before any target is
        // replaced.
        if (!temporary->flush() || !temporary->setPermissions(permissions))
            return refused(QStringLiteral("cannot write \"%1\"").arg(target));
        temporary->close();
        written.emplace_back(std::move(temporary), target);
    }

    ZipExtractResult result;
    // From here on the folders receive the final files, so they stay even if a later rename fails.
    madeFolders.keep();
    for (auto& [temporary, target] : written) {
        // std::rename replaces an existing target in one step, whereas QFile::rename refuses when
        // the target exists.
        if (std::rename(QFile::encodeName(temporary->fileName()).constData(),
                        QFile::encodeName(target).constData()) != 0) {
            // Returns with the files replaced so far; the temporary files not yet renamed are
            // removed by their destructors.
            result.error = QStringLiteral("cannot replace \"%1\"").arg(target);
            return result;
        }
        // The file now lives under its target name, so the temporary object has nothing left to
        // remove.
        temporary->setAutoRemove(false);
        result.files << target;
    }
    result.ok = true;
    // There is a first entry, because an empty archive was refused above and every entry was
    // either stored or refused. The name is as the archive has it, with the closing slash if it is
    // such a folder.
    result.firstEntry = entries.front().name;
    return result;
}

} // namespace krv
