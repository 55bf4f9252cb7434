#include "shared/ulib.h"

#include <QFile>
#include <cstring>
#include <elf.h>

namespace {

constexpr const char* kNoteSection = ".note.krv.version";

// Reads `size` bytes at `offset`; false when the file is too short.
bool readAt(QFile& file, quint64 offset, void* out, qint64 size) {
    return file.seek(static_cast<qint64>(offset)) &&
           file.read(static_cast<char*>(out), size) == size;
}

} // namespace

bool GetFileVersion(const QString& path, std::uint16_t& major, std::uint16_t& minor,
                    std::uint16_t& release, std::uint16_t& build) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    Elf64_Ehdr header;
    if (!readAt(file, 0, &header, sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr) ||
        header.e_shstrndx >= header.e_shnum)
        return false;
    Elf64_Shdr names;
    if (!readAt(file, header.e_shoff + quint64(header.e_shstrndx) * sizeof(Elf64_Shdr), &names,
                sizeof names))
        return false;
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section;
        if (!readAt(file, header.e_shoff + quint64(i) * sizeof(Elf64_Shdr), &section,
                    sizeof section))
            return false;
        char name[32] = {};
        if (section.sh_name >= names.sh_size ||
            !readAt(file, names.sh_offset + section.sh_name, name, 0) ||
            file.read(name, sizeof name - 1) <= 0 || std::strcmp(name, kNoteSection) != 0)
            continue;
        struct {
            std::uint32_t nameSize, descSize, type;
            char owner[4];
            std::uint16_t version[4];
        } note;
        if (section.sh_size < sizeof note || !readAt(file, section.sh_offset, &note, sizeof note) ||
            note.nameSize != 4 || note.descSize != 8 || std::memcmp(note.owner, "KRV", 4) != 0)
            return false;
        major = note.version[0];
        minor = note.version[1];
        release = note.version[2];
        build = note.version[3];
        return true;
    }
    return false;
}
