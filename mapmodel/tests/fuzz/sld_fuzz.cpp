// Fuzz target of the SLD reader: any bytes read without fault, and every lookup of every
// named layer answers until it ends.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "documents/SldReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    CSldReader sld;
    int count = -1;
    if (!sld.ReadSldText(text, &count))
        return 0;
    if (count != sld.GetLayerCount() || count < 1)
        std::abort();
    std::vector<std::string> names;
    for (const auto& layer : sld.layers)
        names.push_back(layer->name);
    for (const std::string& name : names) {
        int n = 0;
        while (sld.NextFeatureStyle(name.c_str()))
            if (++n > 1000000)
                std::abort();
        char expression[256];
        while (sld.NextTextRule(name.c_str(), expression))
            if (++n > 2000000)
                std::abort();
        sld.RasterStyleFor(name.c_str());
    }
    return 0;
}
