// Fuzz target of the text geoset reader: any bytes read without fault, and what was read is
// written (never refused) and read again into as many records.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "documents/GeosetDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    CGeoset doc;
    if (!bytes.empty()) {
        FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
        doc.ReadText(f);
        std::fclose(f);
    }
    // What the reader took, the form can hold: the writer never refuses it.
    std::string text;
    if (!doc.FormatText("/maps/", text))
        std::abort();
    CGeoset back;
    FILE* f = fmemopen(text.data(), text.size(), "rb");
    back.ReadText(f);
    std::fclose(f);
    if (back.GetTableCount() != doc.GetTableCount())
        std::abort();
    return 0;
}
