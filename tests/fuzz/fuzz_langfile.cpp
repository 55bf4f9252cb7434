// Any bytes as a language file: reading and merging every section never crashes and never
// adds a key to the catalogue.
#include "texts/inifile.h"
#include "texts/uorvekinilang.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const TMemIniFile ini =
        TMemIniFile::fromBytes(QByteArray(reinterpret_cast<const char*>(data), int(size)));
    const int before = Catalogue().Count();
    for (int language = 0; language < 8; ++language) {
        const QString section = QString::number(language);
        if (ini.SectionExists(section))
            MergeLangSection(ini.ReadSectionValues(section));
    }
    if (Catalogue().Count() > before)
        std::abort();
    return 0;
}
