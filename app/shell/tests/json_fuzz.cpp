// Fuzz target of the JSON reader: the input bytes, read as UTF-16 code units, are parsed and
// every node of the result is visited and turned into text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "shell/JsonReader.h"

namespace {
size_t Walk(const CJsonValue* n, int depth)
{
    size_t total = 0;
    for (; n; n = n->nextSibling) {
        total += size_t(JsonValueToText(n).GetLength());
        if (n->name)
            total += std::u16string_view(n->name).size();
        if (depth < 10000)
            total += Walk(n->firstChild, depth + 1);
    }
    return total;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::u16string text;
    text.reserve(size / 2 + 1);
    for (size_t i = 0; i + 1 < size; i += 2)
        text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    CJsonReader reader;
    const CJsonValue* root = reader.Parse(text.data());
    volatile size_t sink = root ? Walk(root, 0) : 0;
    (void)sink;
    return 0;
}
