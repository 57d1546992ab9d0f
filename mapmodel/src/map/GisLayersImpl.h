// The map's layer collection: the layers in drawing order (index 0 is the top layer, drawn
// last), their creation from files, source texts or as in-memory layers, unique names, moves
// and removals. A member of the map object; it owns its layers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "GisLayers.h"
#include "support/CPtrArray.h"
#include "support/CStr.h"

// The layer name a file gives: the text after the last separator without its extension.
std::string LayerNameOfFile(const std::string& path);

class CGisMap;
class CGisLayerImpl;

class CGisLayersImpl final : public CGisLayers {
public:
    CGisLayersImpl() = default;
    ~CGisLayersImpl();
    CGisLayersImpl(const CGisLayersImpl&) = delete;
    CGisLayersImpl& operator=(const CGisLayersImpl&) = delete;

    void MoveLayer(int from, int to) override;
    void RemoveAllLayers() override;
    CGisLayer* GetLayerByName(const char* name) override;
    CGisLayer* GetLayer(int index) override;
    int GetLayerCount() override;
    bool RemoveLayer(int index) override;
    bool RemoveLayerByName(const char* name) override;
    int IndexOfLayer(CGisLayer* layer) override;
    int IndexOfLayerName(const char* name) override;
    int AddLayer(const char* name, const char* path, int position, const char* userText) override;
    int AddTempLayer(const char* name, int position, const char* userText) override;
    int AddVectorLayer(const char* source, const char* name, int position,
                       const char* userText) override;
    int AddRasterLayer(const char* source, const char* name, int position,
                       const char* userText) override;

    // Adds a layer from a file: named after the file when name is null, opened now or (with
    // deferOpen) when first used. The geoset loader calls it with its own defer flag.
    int InsertLayer(const char* name, const char* path, int position, const char* userText,
                    int deferOpen);
    // The layer at index as the library's own class; null out of range.
    CGisLayerImpl* LayerAt(int index);
    // A name that no layer has yet: the name itself, else "%s_%d" counting from 2.
    CStr MakeUniqueName(const char* name);
    // A layer of the collection was renamed: the name index is built again when next needed.
    void NamesChanged() { namesStale = true; }

    CGisMap* map = nullptr;  // owner map, not owned
    CPtrArray items;         // CGisLayerImpl pointers, index 0 at the top; owned
    int32_t debug = 0;       // handed to every layer made here

private:
    // Steps shared by the adding operations: a new layer with the debug flag, a unique name,
    // the user text, the map and the map's default styles; null when it cannot be allocated.
    CGisLayerImpl* PrepareLayer(const char* name, const char* userText);
    // Makes a layer, opens it with open and puts it at position; the new index, or -1 (the
    // layer is then gone). reload asks the map to read every layer again at its next drawing.
    int AddOpenedLayer(const char* name, int position, const char* userText, bool reload,
                       const std::function<bool(CGisLayerImpl*)>& open);
    // Clears each selection set whose layer is the given one (before the layer goes away).
    void DropFromSelections(CGisLayer* layer);
    // Counts the name of a layer just put into the collection.
    void NameAdded(const char* name);
    // Whether a layer has this name, without regard to case.
    bool NameTaken(const std::string& name);

    // The names of the layers without regard to case, so that finding a unique name takes no
    // pass over the collection per candidate: name -> number of layers that have it. Built
    // again from the layers after a removal or a rename.
    std::unordered_map<std::string, int> nameCount;
    // Per name (without regard to case): every "%s_%d" below this number is known to be taken.
    std::unordered_map<std::string, int> nextNumber;
    bool namesStale = false;
};
