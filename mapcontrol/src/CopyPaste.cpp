// Copy and paste of features through the clipboard, as WKT text with one feature a line.
#include <string>

#include "CMapControl.h"
#include "Feature.h"
#include "GeoTools.h"
#include "GisLayer.h"
#include "GisMap.h"
#include "GisSelection.h"
#include "Module.h"
#include "platform/qt/Clipboard.h"

namespace {

// Strips spaces, tabs, CR and LF from both ends, so " POINT (1 2)\r" becomes "POINT (1 2)"; a line
// of only such characters gives an empty string.
std::string Trimmed(const std::string& line)
{
    const char* space = " \t\r\n";
    const size_t from = line.find_first_not_of(space);
    if (from == std::string::npos)
        return std::string();
    return line.substr(from, line.find_last_not_of(space) - from + 1);
}

}  // namespace

void CMapControl::CopySelection()
{
    CGisSelection* sel = map->GetSelection();
    CGeoTools* tools = map->GetGeometryTools();
    if (!sel || !tools || sel->GetSelCount() == 0)
        return;
    std::string text;
    for (int i = 0; i < sel->GetSelCount(); ++i) {
        if (CFeature* f = sel->GetSelFeature(i))
            if (const char* wkt = tools->FeatureToWkt(f))
                text += wkt;
        // The line break follows every selected entry, even one with no feature or no WKT, which
        // then leaves an empty line.
        text += "\r\n";
    }
    SetClipboardText(text);
}

void CMapControl::PasteObjects()
{
    std::string text;
    if (!GetClipboardText(&text))
        return;
    CGeoTools* tools = map->GetGeometryTools();
    CGisLayer* layer = map->GetEditLayer();
    size_t start = 0;
    // Using <= lets a last line without a newline be read: for "A\r\nB", "A" ends at 2, start
    // becomes 3, "B" runs to the end, and start becomes 5, which stops the loop.
    while (tools && start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = Trimmed(text.substr(start, end - start));
        start = end + 1;
        if (line.empty())
            continue;
        CFeature* f = tools->FeatureFromWkt(line.c_str());
        if (!f)
            continue;  // not WKT
        if (layer)
            layer->AddFeature(f, nullptr, nullptr);
        // The parsed feature is freed after the layer's call, and also when there is no edit
        // layer.
        tools->FreeObject(f);
    }
    // The refresh runs once under the map lock, after every line has been tried.
    MapLock lock(map);
    DoRefresh();
}
