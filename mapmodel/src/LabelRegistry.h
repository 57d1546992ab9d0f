// The registry of the label boxes drawn in one map drawing, against overlaps and repeated
// texts. The label drawing fills it; until then it holds nothing.
#pragma once

class CLabelRegistry {
public:
    void Clear() {}
};
