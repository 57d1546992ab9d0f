// Fuzz target of the binary geoset reader: any bytes read without fault, and a document that
// was read is written again and reads back to the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "documents/GeosetDocument.h"

namespace {

bool Read(CGeoset& doc, std::string& bytes)
{
    if (bytes.empty())
        return doc.ReadBinary(nullptr, 0);
    FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
    bool ok = doc.ReadBinary(f, static_cast<long long>(bytes.size()));
    std::fclose(f);
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    CGeoset doc;
    if (!Read(doc, bytes))
        return 0;
    std::string written;
    if (!doc.FormatBinary("", written))
        return 0;
    CGeoset back;
    std::string again;
    if (!Read(back, written) || back.GetTableCount() != doc.GetTableCount() ||
        !back.FormatBinary("", again) || again != written)
        std::abort();
    return 0;
}
