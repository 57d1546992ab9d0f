// The SLD rules read by LoadSld, which restyle the layers by name when the map is drawn.
// Until a document is read it holds no rules.
#pragma once

class CSldReader {
public:
    void Clear() {}
};
