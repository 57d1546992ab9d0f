/*
 * Holds one text value and one type per field of a record, in a block sized at construction. Field
 * names are turned into positions through the owning layer's field info. The values are owned
 * strdup copies, freed on clear, on replacement and on destruction; Clone deep-copies them and
 * shares the owner.
 */
#include "support/CFieldList.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "GisLayer.h"
#include "platform/numbers.h"

namespace {
// One lock for the lists of this library, taken only by GetValueAt.
std::mutex& fieldListMutex()
{
    static std::mutex m;
    return m;
}
}  // namespace

CFieldList::CFieldList(int n)
{
    // A count of zero or less allocates nothing. calloc zeroes each slot, so every text starts
    // null and every type starts at 0.
    if (n > 0) {
        items = static_cast<CFieldItem*>(std::calloc(static_cast<size_t>(n), sizeof(CFieldItem)));
        if (items)
            count = n;
    }
}

CFieldList::~CFieldList()
{
    ClearValues();
    std::free(items);
}

void CFieldList::ClearValues()
{
    for (int i = 0; i < count; ++i) {
        std::free(items[i].text);
        items[i].text = nullptr;
        items[i].type = 0;
    }
}

const char* CFieldList::GetItemName(int index)
{
    if (!owner)
        return nullptr;
    return owner->GetFieldName(index);
}

const char* CFieldList::GetValue(const char* fieldName)
{
    int i = FindField(fieldName);
    return i < 0 ? nullptr : items[i].text;
}

const char* CFieldList::GetValueAt(int index)
{
    std::lock_guard<std::mutex> lock(fieldListMutex());
    // Only this read takes the shared lock; the other accessors read the items without it.
    if (index < 0 || index >= count)
        return nullptr;
    return items[index].text;
}

int32_t CFieldList::GetInt(const char* fieldName)
{
    int i = FindField(fieldName);
    return GetIntAt(i);
}

int32_t CFieldList::GetIntAt(int index)
{
    if (index < 0 || index >= count || !items[index].text)
        return 0;
    // atoi gives 0 for text that does not start with a number, the same as for a missing field or
    // a null value.
    return std::atoi(items[index].text);
}

double CFieldList::GetDouble(const char* fieldName)
{
    return GetDoubleAt(FindField(fieldName));
}

double CFieldList::GetDoubleAt(int index)
{
    if (index < 0 || index >= count || !items[index].text)
        return 0.0;
    return StrtodC(items[index].text, nullptr);
}

int CFieldList::GetType(const char* fieldName)
{
    return GetTypeAt(FindField(fieldName));
}

int CFieldList::GetTypeAt(int index)
{
    if (index < 0 || index >= count)
        return -1;
    return items[index].type;
}

// Asks the owner for each field's name in turn and compares without letter case, so "NAME" finds
// "name". The first match wins, and a lookup costs one owner call for each field before it.
int CFieldList::FindField(const char* fieldName)
{
    if (!owner || !fieldName)
        return -1;
    for (int i = 0; i < count; ++i) {
        char name[256] = {0};
        if (owner->GetFieldInfo(i, name, nullptr, nullptr, nullptr) &&
            strcasecmp(name, fieldName) == 0)
            return i;
    }
    return -1;
}

void CFieldList::SetValue(const char* fieldName, const char* text)
{
    if (!fieldName || !text)
        return;
    int i = FindField(fieldName);
    if (i < 0)
        return;
    // The copy is made before the old text is freed, so text may point into the value it replaces.
    char* copy = strdup(text);
    std::free(items[i].text);
    items[i].text = copy;
}

CFieldItem* CFieldList::GetItem(int index)
{
    if (index < 0 || index >= count)
        return nullptr;
    return &items[index];
}

void CFieldList::SetItem(int index, const char* text, int32_t type)
{
    CFieldItem* item = GetItem(index);
    if (!item)
        return;
    char* copy = text ? strdup(text) : nullptr;
    std::free(item->text);
    item->text = copy;
    item->type = type;
}

CFieldList* CFieldList::Clone() const
{
    auto* c = new CFieldList(count);
    c->owner = owner;
    for (int i = 0; i < c->count; ++i) {
        c->items[i].text = items[i].text ? strdup(items[i].text) : nullptr;
        c->items[i].type = items[i].type;
    }
    return c;
}
