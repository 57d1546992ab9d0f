/*
 * Checks a WMS description text and rewrites it into the XML that GDAL's WMS driver opens.
 * MakeGdalWmsXml tests the prefix with IsWmsText, limits the size, and parses into a tree owned by
 * XmlTree. It then finds the root element, limits the depth, and requires a Service element and
 * http or https ServerUrl values. Finally it removes Cache children, renames the root and adds a
 * Timeout. Each rejection returns an empty string with its reason.
 */
#include "WmsText.h"

#include <strings.h>

#include <cpl_minixml.h>
#include <cpl_string.h>

#include <cstring>
#include <memory>

namespace {

// Lets unique_ptr free the whole parsed tree on every return path.
struct XmlTreeDeleter {
    void operator()(CPLXMLNode* node) const { CPLDestroyXMLNode(node); }
};
using XmlTree = std::unique_ptr<CPLXMLNode, XmlTreeDeleter>;

const char* skipBlanks(const char* text)
{
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n')
        ++text;
    return text;
}

// Leading blanks are skipped, and the scheme comparison ignores case.
bool hasWebScheme(const char* url)
{
    url = skipBlanks(url);
    return strncasecmp(url, "http://", 7) == 0 || strncasecmp(url, "https://", 8) == 0;
}

// Every ServerUrl element anywhere below node must name an http or https address.
bool checkServerUrls(CPLXMLNode* node, std::string* bad)
{
    // The recursion visits every element; the first address without a web scheme is stored in *bad
    // and stops the walk.
    for (CPLXMLNode* child = node->psChild; child; child = child->psNext) {
        if (child->eType != CXT_Element)
            continue;
        if (EQUAL(child->pszValue, "ServerUrl")) {
            // An element without a value gives empty text, which fails the scheme test.
            const char* url = CPLGetXMLValue(child, nullptr, "");
            if (!hasWebScheme(url)) {
                *bad = url;
                return false;
            }
        }
        if (!checkServerUrls(child, bad))
            return false;
    }
    return true;
}

// A WMS description is a few kilobytes, its elements nested a few levels deep.
constexpr size_t kMaxWmsTextBytes = 65536;
constexpr int kMaxWmsDepth = 16;

// True when no element lies deeper than kMaxWmsDepth below node.
bool withinDepth(const CPLXMLNode* node, int depth)
{
    // The root is depth 0, so elements up to 16 levels below it pass; this also bounds the
    // recursion of checkServerUrls, which runs afterwards.
    if (depth > kMaxWmsDepth)
        return false;
    for (const CPLXMLNode* child = node->psChild; child; child = child->psNext)
        if (child->eType == CXT_Element && !withinDepth(child, depth + 1))
            return false;
    return true;
}

// GDAL writes a disk cache wherever a Cache element's Path points: the description's cache is
// dropped, so that tiles are never written outside the program's places.
void dropCache(CPLXMLNode* root)
{
    // Only direct children of root named Cache are removed, repeating until none is left.
    while (CPLXMLNode* cache = CPLGetXMLNode(root, "Cache")) {
        CPLRemoveXMLChild(root, cache);
        CPLDestroyXMLNode(cache);
    }
}

}  // namespace

bool IsWmsText(const char* text)
{
    if (!text)
        return false;
    text = skipBlanks(text);
    // After "<wms" the next character must be '>', a blank or '/', so "<wmsx" is refused;
    // "<GDAL_WMS" has no such check.
    if (strncasecmp(text, "<wms", 4) == 0) {
        char c = text[4];
        return c == '>' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/';
    }
    return strncasecmp(text, "<GDAL_WMS", 9) == 0;
}

std::string MakeGdalWmsXml(const char* text, int defaultTimeout, std::string* error)
{
    std::string dummy;
    // Reasons go to a local string when the caller passes no error pointer.
    std::string& why = error ? *error : dummy;
    if (!IsWmsText(text)) {
        why = "not a WMS description";
        return std::string();
    }
    // The size is checked before parsing, so oversized texts never reach the parser.
    if (std::strlen(text) > kMaxWmsTextBytes) {
        why = "the WMS description is larger than any WMS description";
        return std::string();
    }
    XmlTree tree(CPLParseXMLString(text));
    if (!tree) {
        why = "the WMS description is not well-formed XML";
        return std::string();
    }
    CPLXMLNode* root = tree.get();
    // The parsed top level may begin with non-element nodes and a "?xml" declaration; the first
    // element after them is taken as the root.
    while (root && root->eType != CXT_Element)
        root = root->psNext;
    if (root && EQUAL(root->pszValue, "?xml"))
        for (root = root->psNext; root && root->eType != CXT_Element; root = root->psNext) { }
    if (!root || !(EQUAL(root->pszValue, "wms") || EQUAL(root->pszValue, "GDAL_WMS"))) {
        why = "the WMS description has no wms element";
        return std::string();
    }
    if (!withinDepth(root, 0)) {
        why = "the WMS description is nested deeper than any WMS description";
        return std::string();
    }
    if (!CPLGetXMLNode(root, "Service")) {
        why = "the WMS description has no Service element";
        return std::string();
    }
    std::string badUrl;
    if (!checkServerUrls(root, &badUrl)) {
        why = "only http and https server addresses are accepted: " + badUrl;
        return std::string();
    }
    dropCache(root);
    // The name is replaced with CPL allocation so that the tree's destruction frees it like any
    // other node value.
    CPLFree(root->pszValue);
    root->pszValue = CPLStrdup("GDAL_WMS");
    // A Timeout already in the text wins, and a default of zero or less adds none.
    if (defaultTimeout > 0 && !CPLGetXMLNode(root, "Timeout"))
        CPLCreateXMLElementAndValue(root, "Timeout", CPLSPrintf("%d", defaultTimeout));

    // The root's siblings are detached so that only the root is written, then reattached so that
    // the tree is destroyed whole.
    CPLXMLNode* after = root->psNext;  // serialise the root element alone
    root->psNext = nullptr;
    char* serialised = CPLSerializeXMLTree(root);
    root->psNext = after;
    std::string result = serialised ? serialised : "";
    CPLFree(serialised);
    return result;
}
