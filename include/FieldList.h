// Attribute values of one feature, or the field template of one layer.
// Values are texts with an OGR field type code per item; field names come from the owner layer.
// The slot order of the operations is fixed: every library compiles its own implementation
// and a list is always freed by the library that made it.
#pragma once

#include <cstdint>

class FieldList {
public:
    virtual void ClearValues() = 0;                                      // 0
    virtual int GetItemCount() = 0;                                      // 1
    virtual const char* GetItemName(int index) = 0;                      // 2
    virtual const char* GetValue(const char* fieldName) = 0;             // 3
    virtual const char* GetValueAt(int index) = 0;                       // 4
    virtual int32_t GetInt(const char* fieldName) = 0;                   // 5
    virtual int32_t GetIntAt(int index) = 0;                             // 6
    virtual double GetDouble(const char* fieldName) = 0;                 // 7
    virtual double GetDoubleAt(int index) = 0;                           // 8
    virtual int GetType(const char* fieldName) = 0;                      // 9
    virtual int GetTypeAt(int index) = 0;                                // 10
    virtual int FindField(const char* fieldName) = 0;                    // 11
    virtual void SetValue(const char* fieldName, const char* text) = 0;  // 12

protected:
    ~FieldList() = default;
};

// OGR field type codes carried by the items.
enum FieldTypeCode : int32_t {
    FIELD_INTEGER = 0,
    FIELD_INTEGER_LIST = 1,
    FIELD_REAL = 2,
    FIELD_REAL_LIST = 3,
    FIELD_STRING = 4,
    FIELD_STRING_LIST = 5,
    FIELD_BINARY = 8,
    FIELD_DATE = 9,
    FIELD_TIME = 10,
    FIELD_DATETIME = 11,
};
