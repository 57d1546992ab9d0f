// Attribute values of one feature (or a layer's field template) as texts with field types.
// Names come from the owner layer; a list without owner is read by position only.
#pragma once

#include <cstdint>

#include "FieldList.h"

class CGisLayer;

struct CFieldItem {
    char* text;    // heap copy of the value, or null
    int32_t type;  // OGR field type code
};

class CFieldList final : public FieldList {
public:
    explicit CFieldList(int n);
    ~CFieldList();
    CFieldList(const CFieldList&) = delete;
    CFieldList& operator=(const CFieldList&) = delete;

    void ClearValues() override;
    int GetItemCount() override { return count; }
    const char* GetItemName(int index) override;
    const char* GetValue(const char* fieldName) override;
    const char* GetValueAt(int index) override;
    int32_t GetInt(const char* fieldName) override;
    int32_t GetIntAt(int index) override;
    double GetDouble(const char* fieldName) override;
    double GetDoubleAt(int index) override;
    int GetType(const char* fieldName) override;
    int GetTypeAt(int index) override;
    int FindField(const char* fieldName) override;
    void SetValue(const char* fieldName, const char* text) override;

    CFieldItem* GetItem(int index);
    // Replaces the item's text with a copy (null clears it) and sets its type.
    void SetItem(int index, const char* text, int32_t type);
    void SetLayer(CGisLayer* layer) { owner = layer; }
    CGisLayer* GetLayer() const { return owner; }
    CFieldList* Clone() const;
    void Delete() { delete this; }

    CFieldItem* items = nullptr;
    int32_t count = 0;
    CGisLayer* owner = nullptr;
};
