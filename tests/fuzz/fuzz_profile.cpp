// Any bytes as a settings file: parsing, reading, writing and erasing never crash, and a value
// written is read back after a round trip through the file's bytes.
#include "platform/profile/profiledocument.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    krv::ProfileDocument doc =
        krv::ProfileDocument::parse(QByteArray(reinterpret_cast<const char*>(data), int(size)));
    QString value;
    doc.find("general", "language", &value);
    doc.sectionEntries("firms");
    doc.eraseSection("firms");
    doc.set("firms", "F0", "12|T01");
    doc.set("General", "ticketprinter", "Printer");
    const krv::ProfileDocument back = krv::ProfileDocument::parse(doc.serialize());
    if (!back.find("firms", "f0", &value) || value != "12|T01")
        std::abort();
    if (!back.find("general", "TICKETPRINTER", &value) || value != "Printer")
        std::abort();
    return 0;
}
