// Selecting by attribute, by geometry, by extent and by picking. Until these exist they
// select nothing.
#include "SelectionSet.h"

// The void casts keep compilers from warning about unread parameters; every method below returns 0
// in the same way.
int CGisSelectionImpl::SelectWhere(CGisLayer* layer_, const char* expression)
{
    (void)layer_;
    (void)expression;
    return 0;
}

// The ByName forms take a layer name where the others take a CGisLayer pointer; both forms return
// 0 here.
int CGisSelectionImpl::SelectWhereByName(const char* layerName, const char* expression)
{
    (void)layerName;
    (void)expression;
    return 0;
}

int CGisSelectionImpl::SelectByGeometryAll(CFeature* geometry)
{
    (void)geometry;
    return 0;
}

int CGisSelectionImpl::SelectByGeometry(CGisLayer* layer_, CFeature* geometry)
{
    (void)layer_;
    (void)geometry;
    return 0;
}

int CGisSelectionImpl::SelectByGeometryByName(const char* layerName, CFeature* geometry)
{
    (void)layerName;
    (void)geometry;
    return 0;
}

int CGisSelectionImpl::SelectAll(CGisLayer* layer_)
{
    (void)layer_;
    return 0;
}

int CGisSelectionImpl::SelectAllByName(const char* layerName)
{
    (void)layerName;
    return 0;
}

int CGisSelectionImpl::Pick(CFeature* sketch)
{
    (void)sketch;
    return 0;
}

int CGisSelectionImpl::PickInLayer(CGisLayer* layer_, CFeature* sketch)
{
    (void)layer_;
    (void)sketch;
    return 0;
}
