// The layer collection, and the map's searches of it (edit layer, names).
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "map/GisLayersImpl.h"
#include "map/GisLayerImpl.h"
#include "map/CGisMap.h"

std::string LayerNameOfFile(const std::string& path)
{
    // The extension is looked for only in the part after the last '\' or '/', so a dot in a folder
    // name is never cut: "C:\data.v1\roads.v2.tab" gives "roads.v2". A file with no dot keeps its
    // whole name, and ".tab" gives "".
    size_t slash = path.find_last_of("\\/");
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = file.rfind('.');
    return dot == std::string::npos ? file : file.substr(0, dot);
}

namespace {

// MakeUniqueName cuts the base to 255 minus the suffix length: with "_12" the base keeps at most
// 252 bytes, 255 in all.
constexpr size_t kNameBuffer = 256;  // names, with their "_%d" suffix, fit in 255 characters

// The form of a layer name in which names are compared: ASCII letters in small letters.
std::string NameKey(const char* name)
{
    // Only ASCII letters are folded, so other bytes compare as they are. A null name gives an
    // empty key.
    std::string key = name ? name : "";
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return key;
}

// Cuts a UTF-8 text to at most max bytes without splitting a character.
std::string CutUtf8(const std::string& text, size_t max)
{
    if (text.size() <= max)
        return text;
    // If the byte at max is a UTF-8 continuation byte (10xxxxxx), cutting there would split a
    // character, so n steps back to that character's lead byte, which substr then leaves out. For
    // "aé" (bytes 61 C3 A9) with max 2, text[2] is A9, n becomes 1 and "a" is kept.
    size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return text.substr(0, n);
}

}  // namespace

CGisLayersImpl::~CGisLayersImpl()
{
    // The layers are deleted first; Free then releases the array itself.
    RemoveAllLayers();
    items.Free();
}

CGisLayerImpl* CGisLayersImpl::LayerAt(int index)
{
    // This also turns the -1 of an unknown name into null, which GetLayerByName and
    // RemoveLayerByName rely on.
    if (index < 0 || index >= items.GetCount())
        return nullptr;
    return static_cast<CGisLayerImpl*>(items.GetAt(index));
}

CGisLayer* CGisLayersImpl::GetLayer(int index)
{
    return LayerAt(index);
}

int CGisLayersImpl::GetLayerCount()
{
    return items.GetCount();
}

int CGisLayersImpl::IndexOfLayer(CGisLayer* layer)
{
    for (int i = 0; i < items.GetCount(); ++i)
        if (items.GetAt(i) == static_cast<void*>(static_cast<CGisLayerImpl*>(layer)))
            return i;
    return -1;
}

int CGisLayersImpl::IndexOfLayerName(const char* name)
{
    const std::string wanted = NameKey(name);
    for (int i = 0; i < items.GetCount(); ++i)
        if (NameKey(LayerAt(i)->GetLayerName()) == wanted)
            return i;
    return -1;
}

CGisLayer* CGisLayersImpl::GetLayerByName(const char* name)
{
    return LayerAt(IndexOfLayerName(name));
}

void CGisLayersImpl::MoveLayer(int from, int to)
{
    int n = items.GetCount();
    // Out-of-range or equal indices are ignored. `to` is the layer's final index: [A,B,C] from 0
    // to 2 gives [B,C] after the removal, then [B,C,A]. Names do not change, so the name index
    // stays valid.
    if (from < 0 || from >= n || to < 0 || to >= n || from == to)
        return;
    void* layer = items.GetAt(from);
    items.RemoveAt(from);
    items.InsertAt(to, layer);
}

void CGisLayersImpl::DropFromSelections(CGisLayer* layer)
{
    if (!map || !layer)
        return;
    if (map->selection.GetSelLayer() == layer)
        map->selection.ClearSelection();
    if (map->workSelection.GetSelLayer() == layer)
        map->workSelection.ClearSelection();
}

bool CGisLayersImpl::RemoveLayer(int index)
{
    CGisLayerImpl* layer = LayerAt(index);
    if (!layer)
        return false;
    // Neither selection may keep a layer that is going away.
    DropFromSelections(layer);
    // The map keeps the extent by the layer's source before Close releases the driver.
    if (map)
        map->KeepRemovedExtent(*layer);
    layer->Close();
    delete layer;
    items.RemoveAt(index);
    // The name counts would now be one too high, so they are rebuilt at the next lookup.
    namesStale = true;
    return true;
}

bool CGisLayersImpl::RemoveLayerByName(const char* name)
{
    return RemoveLayer(IndexOfLayerName(name));
}

void CGisLayersImpl::RemoveAllLayers()
{
    for (int i = 0; i < items.GetCount(); ++i) {
        CGisLayerImpl* layer = LayerAt(i);
        DropFromSelections(layer);
        // Unlike RemoveLayer, no extent is kept per layer. The map's full extent, removed extents
        // and document bounds are all reset below instead.
        layer->ClearFeatureCache();
        delete layer;
    }
    items.RemoveAll();
    nameCount.clear();
    nextNumber.clear();
    namesStale = false;
    if (map) {
        map->fullExtent = CGeoRect();
        map->removedExtents.clear();
        map->documentHeader.mbr = CGeoRect();
        map->documentHeader.center = CGeoPoint{};
    }
}

void CGisLayersImpl::NameAdded(const char* name)
{
    // While the index is stale, counting is skipped: the rebuild in NameTaken reads every layer's
    // name anyway.
    if (!namesStale)
        ++nameCount[NameKey(name)];
}

bool CGisLayersImpl::NameTaken(const std::string& name)
{
    if (namesStale) {
        nameCount.clear();
        nextNumber.clear();
        for (int i = 0; i < items.GetCount(); ++i)
            ++nameCount[NameKey(LayerAt(i)->GetLayerName())];
        namesStale = false;
    }
    return nameCount.count(NameKey(name.c_str())) != 0;
}

CStr CGisLayersImpl::MakeUniqueName(const char* name)
{
    std::string base = name ? name : "";
    // A free name is returned whole, without the length cut.
    if (!NameTaken(base))
        return CStr(base.c_str());
    // The first free "%s_%d" from 2. The numbers below the one found last for this name were
    // all taken then, and names are only added until the index is built again, so the search
    // goes on from there: adding many layers of one name stays linear. The base is cut so
    // that the number always fits.
    int& next = nextNumber[NameKey(base.c_str())];
    for (int n = next > 2 ? next : 2;; ++n) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "_%d", n);
        std::string candidate = CutUtf8(base, kNameBuffer - 1 - std::strlen(suffix)) + suffix;
        if (!NameTaken(candidate)) {
            next = n;
            return CStr(candidate.c_str());
        }
    }
}

CGisLayerImpl* CGisLayersImpl::PrepareLayer(const char* name, const char* userText)
{
    // Allocation failure gives null, which every adder turns into -1.
    auto* layer = new (std::nothrow) CGisLayerImpl;
    if (!layer)
        return nullptr;
    layer->SetDebug(debug);
    // The name is counted only by NameAdded after insertion, so a layer deleted on failure leaves
    // nothing in the index.
    CStr unique = MakeUniqueName(name);
    layer->SetLayerName(unique.GetText());
    if (userText)
        layer->SetUserText(userText);
    layer->map = map;
    if (map) {
        layer->SetStyle(map->GetDefaultStyle());
        layer->SetLabelStyle(&map->GetDefaultStyle()->text);
    }
    return layer;
}

int CGisLayersImpl::InsertLayer(const char* name, const char* path, int position,
                                const char* userText, int deferOpen)
{
    // With neither a name nor a path, the name is made from "".
    std::string layerName = name ? std::string(name) : LayerNameOfFile(path ? path : "");
    CGisLayerImpl* layer = PrepareLayer(layerName.c_str(), userText);
    if (!layer)
        return -1;
    if (!layer->SetPath(path, deferOpen)) {
        delete layer;
        return -1;
    }
    int index;
    // Any position out of range, -1 included, appends the layer.
    if (position < 0 || position >= items.GetCount())
        index = items.Add(layer);
    else
        index = items.InsertAt(position, layer);
    if (index < 0) {
        delete layer;
        return -1;
    }
    NameAdded(layer->GetLayerName());
    // Only the first layer, opened at once, sets the map's view to its extent. A deferred layer
    // has no extent yet.
    if (items.GetCount() == 1 && !deferOpen && map) {
        CGeoRect e;
        layer->GetLayerExtent(&e);
        map->SetViewExtent(e[0], e[1], e[2], e[3]);
    }
    return index;
}

int CGisLayersImpl::AddLayer(const char* name, const char* path, int position, const char* userText)
{
    return InsertLayer(name, path, position, userText, 0);
}

int CGisLayersImpl::AddOpenedLayer(const char* name, int position, const char* userText,
                                   bool reload, const std::function<bool(CGisLayerImpl*)>& open)
{
    CGisLayerImpl* layer = PrepareLayer(name, userText);
    if (!layer)
        return -1;
    // The layer is opened before it joins the collection, so a failed open leaves the collection
    // as it was.
    if (!open(layer)) {
        delete layer;
        return -1;
    }
    int index = items.InsertAt(position, layer);
    if (index < 0) {
        delete layer;
        return -1;
    }
    NameAdded(layer->GetLayerName());
    if (map) {
        // reloadAll makes every layer's MustRead true at the next drawing.
        if (reload)
            map->reloadAll = 1;
        // The projection goes to the driver only now, since the open is what creates the driver.
        layer->SetMapProjection(map->GetProjection());
    }
    return index;
}

int CGisLayersImpl::AddTempLayer(const char* name, int position, const char* userText)
{
    return AddOpenedLayer(name, position, userText, false, [](CGisLayerImpl* layer) {
        // The temporary layer takes the unique name PrepareLayer already gave it.
        return layer->CreateTempLayer(layer->GetLayerName());
    });
}

int CGisLayersImpl::AddVectorLayer(const char* source, const char* name, int position,
                                   const char* userText)
{
    // The source pointer is captured as it is; it is used only inside this call, while the
    // caller's text still exists.
    return AddOpenedLayer(name, position, userText, true, [source](CGisLayerImpl* layer) {
        return layer->OpenVectorLayer(source);
    });
}

int CGisLayersImpl::AddRasterLayer(const char* source, const char* name, int position,
                                   const char* userText)
{
    return AddOpenedLayer(name, position, userText, true, [source](CGisLayerImpl* layer) {
        return layer->OpenRasterLayer(source);
    });
}

// ---- The map's searches of its collection ----

CGisLayer* CGisMap::GetEditLayer()
{
    for (int i = 0; i < layers.GetLayerCount(); ++i) {
        // Search runs in drawing order, so the topmost editable layer wins.
        CGisLayerImpl* layer = layers.LayerAt(i);
        if (layer->IsEditable())
            return layer;
    }
    return nullptr;
}

bool CGisMap::HasLayer(const char* name)
{
    return layers.IndexOfLayerName(name) >= 0;
}

void CGisMap::SetEditLayer(CGisLayer* layer)
{
    for (int i = 0; i < layers.GetLayerCount(); ++i) {
        CGisLayerImpl* l = layers.LayerAt(i);
        // Every other layer is made non-editable, leaving at most one editable layer. A layer
        // outside the collection turns editing off for all of them.
        l->SetEditable(l == layer ? 1 : 0);
    }
}
