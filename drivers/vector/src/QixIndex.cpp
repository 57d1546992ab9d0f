#include "QixIndex.h"

#include <shapefil.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/paths.h"

namespace ormidal {

namespace {

constexpr int kMaxDepthRead = 64;  // deeper trees are taken as damaged

void swap32(void* p)
{
    unsigned char* b = static_cast<unsigned char*>(p);
    std::swap(b[0], b[3]);
    std::swap(b[1], b[2]);
}

void swap64(void* p)
{
    unsigned char* b = static_cast<unsigned char*>(p);
    for (int i = 0; i < 4; ++i)
        std::swap(b[i], b[7 - i]);
}

// The file is read by this thread alone: its numbers are taken without stdio's lock, which
// would otherwise cost more than the read itself for an index of millions of numbers.
bool readInt(FILE* f, bool swap, int32_t* v)
{
    if (fread_unlocked(v, 4, 1, f) != 1)
        return false;
    if (swap)
        swap32(v);
    return true;
}

bool readDouble(FILE* f, bool swap, double* v)
{
    if (fread_unlocked(v, 8, 1, f) != 1)
        return false;
    if (swap)
        swap64(v);
    return true;
}

void freeNode(SHPTreeNode* node)
{
    if (!node)
        return;
    for (int i = 0; i < node->nSubNodes; ++i)
        freeNode(node->apsSubNode[i]);
    std::free(node->panShapeIds);
    std::free(node->papsShapeObj);
    std::free(node);
}

// What reading a tree checks against the file and the layer.
struct ReadLimits {
    long fileSize = 0;
    int shapeCount = -1;  // ids must lie in 0..shapeCount - 1; -1 when not known
    long long ids = 0;    // ids read so far
};

bool soundBox(const double box[4])
{
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(box[i]))
            return false;
    return box[0] <= box[2] && box[1] <= box[3];
}

// One node record and, recursively, its subnodes; null when nothing can be read or the record
// is damaged: a count or id that cannot be, a box that is no box, more than four subnodes, an
// offset other than the size of the node's descendants, a tree deeper than any index.
// *bytes becomes the size of the node's record with its descendants'.
SHPTreeNode* readNode(FILE* f, bool swap, ReadLimits& limits, int depth, long* bytes)
{
    if (depth > kMaxDepthRead)
        return nullptr;
    int32_t offset = 0;
    if (!readInt(f, swap, &offset))
        return nullptr;
    auto* node = static_cast<SHPTreeNode*>(std::calloc(1, sizeof(SHPTreeNode)));
    if (!node)
        return nullptr;
    double box[4];
    for (double& d : box)
        if (!readDouble(f, swap, &d)) {
            freeNode(node);
            return nullptr;
        }
    node->adfBoundsMin[0] = box[0];
    node->adfBoundsMin[1] = box[1];
    node->adfBoundsMax[0] = box[2];
    node->adfBoundsMax[1] = box[3];
    int32_t count = 0;
    if (!soundBox(box) || !readInt(f, swap, &count) || count < 0 || count > limits.fileSize / 4) {
        freeNode(node);
        return nullptr;
    }
    if (count > 0) {
        node->panShapeIds =
            static_cast<int*>(std::malloc(sizeof(int) * static_cast<size_t>(count)));
        if (!node->panShapeIds) {
            freeNode(node);
            return nullptr;
        }
        for (int i = 0; i < count; ++i) {
            int32_t id = 0;
            if (!readInt(f, swap, &id) || id < 0 ||
                (limits.shapeCount >= 0 && id >= limits.shapeCount)) {
                freeNode(node);
                return nullptr;
            }
            node->panShapeIds[i] = id;
            node->nShapeCount = i + 1;
        }
        limits.ids += count;
    }
    int32_t subNodes = 0;
    if (!readInt(f, swap, &subNodes) || subNodes < 0 || subNodes > MAX_SUBNODE) {
        freeNode(node);
        return nullptr;
    }
    long below = 0;
    for (int i = 0; i < subNodes; ++i) {
        long subBytes = 0;
        SHPTreeNode* sub = readNode(f, swap, limits, depth + 1, &subBytes);
        if (!sub) {
            freeNode(node);
            return nullptr;
        }
        node->apsSubNode[i] = sub;
        node->nSubNodes = i + 1;
        below += subBytes;
    }
    if (offset != below) {
        freeNode(node);
        return nullptr;
    }
    *bytes = 44 + 4L * count + below;
    return node;
}

int removeFromNode(SHPTreeNode* node, int shapeId)
{
    if (!node)
        return 0;
    int removed = 0;
    int w = 0;
    for (int i = 0; i < node->nShapeCount; ++i) {
        if (node->panShapeIds[i] == shapeId) {
            ++removed;
            continue;
        }
        node->panShapeIds[w++] = node->panShapeIds[i];
    }
    node->nShapeCount = w;
    for (int i = 0; i < node->nSubNodes; ++i)
        removed += removeFromNode(node->apsSubNode[i], shapeId);
    return removed;
}

}  // namespace

SHPTree* ReadQixFile(const char* path, int shapeCount)
{
    if (!path)
        return nullptr;
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return nullptr;
    std::setvbuf(f, nullptr, _IOFBF, 1 << 16);
    std::fseek(f, 0, SEEK_END);
    const long fileSize = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);

    unsigned char head[8];
    if (std::fread(head, 8, 1, f) != 1) {
        std::fclose(f);
        return nullptr;
    }
    const bool littleEndianMachine = [] {
        const uint16_t one = 1;
        return *reinterpret_cast<const unsigned char*>(&one) == 1;
    }();
    bool fileLittleEndian = true;
    unsigned char counts[8];
    if (std::memcmp(head, "SQT", 3) == 0) {
        fileLittleEndian = head[3] != 2;
        if (std::fread(counts, 8, 1, f) != 1) {
            std::fclose(f);
            return nullptr;
        }
    } else {
        // No header: the total count and the depth come first, and the byte order is
        // guessed from which of their bytes are set (the depth is small).
        std::memcpy(counts, head, 8);
        const unsigned char* depth = counts + 4;
        const unsigned char* total = counts;
        if (depth[0] || depth[1] || depth[2] || depth[3])
            fileLittleEndian = depth[0] || depth[1];
        else
            fileLittleEndian = total[0] || total[1];
    }
    const bool swap = fileLittleEndian != littleEndianMachine;
    int32_t total = 0, depth = 0;
    std::memcpy(&total, counts, 4);
    std::memcpy(&depth, counts + 4, 4);
    if (swap) {
        swap32(&total);
        swap32(&depth);
    }
    ReadLimits limits;
    limits.fileSize = fileSize;
    limits.shapeCount = shapeCount;
    long rootBytes = 0;
    SHPTreeNode* root = readNode(f, swap, limits, 0, &rootBytes);
    const long end = std::ftell(f);
    std::fclose(f);
    // The counts must describe the tree read, and the tree the whole file.
    if (!root || depth < 0 || depth > kMaxDepthRead || total != limits.ids || end != fileSize) {
        freeNode(root);
        return nullptr;
    }
    auto* tree = static_cast<SHPTree*>(std::calloc(1, sizeof(SHPTree)));
    if (!tree) {
        freeNode(root);
        return nullptr;
    }
    tree->nTotalCount = total;
    tree->nMaxDepth = depth;
    tree->nDimension = 2;
    tree->psRoot = root;
    return tree;
}

bool WriteQixFile(SHPTree* tree, const char* path)
{
    if (!tree || !path)
        return false;
    return SHPWriteTree(tree, path) != 0;
}

void AddShapeToTree(SHPTree* tree, int shapeId, double minX, double minY, double maxX, double maxY)
{
    if (!tree || !tree->psRoot)
        return;
    SHPTreeNode* root = tree->psRoot;
    if (minX < root->adfBoundsMin[0])
        root->adfBoundsMin[0] = minX;
    if (minY < root->adfBoundsMin[1])
        root->adfBoundsMin[1] = minY;
    if (maxX > root->adfBoundsMax[0])
        root->adfBoundsMax[0] = maxX;
    if (maxY > root->adfBoundsMax[1])
        root->adfBoundsMax[1] = maxY;
    SHPObject shape;
    std::memset(&shape, 0, sizeof shape);
    shape.nShapeId = shapeId;
    shape.dfXMin = minX;
    shape.dfYMin = minY;
    shape.dfXMax = maxX;
    shape.dfYMax = maxY;
    SHPTreeAddShapeId(tree, &shape);
}

int RemoveShapeFromTree(SHPTree* tree, int shapeId)
{
    if (!tree)
        return 0;
    int removed = removeFromNode(tree->psRoot, shapeId);
    tree->nTotalCount -= removed;
    if (tree->nTotalCount < 0)
        tree->nTotalCount = 0;
    return removed;
}

void DestroyTree(SHPTree* tree)
{
    if (!tree)
        return;
    freeNode(tree->psRoot);
    std::free(tree);
}

namespace {

std::string withoutExtension(const std::string& path)
{
    std::string base = path;
    size_t dot = base.find_last_of('.');
    size_t slash = base.find_last_of('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        base.erase(dot);
    return base;
}

}  // namespace

int ShapeCountOf(const std::string& shapePath)
{
    SHPHandle shp = SHPOpen(shapePath.c_str(), "rb");
    if (!shp)
        return -1;
    int count = 0;
    SHPGetInfo(shp, &count, nullptr, nullptr, nullptr);
    SHPClose(shp);
    return count;
}

bool IndexFileRefused(const std::string& shapePath)
{
    // The name GDAL's shapefile layer opens its index by.
    const std::string path = withoutExtension(shapePath) + ".qix";
    if (!FileExists(path))
        return false;
    SHPTree* tree = ReadQixFile(path.c_str(), ShapeCountOf(shapePath));
    DestroyTree(tree);
    return tree == nullptr;
}

QixUpkeep::QixUpkeep(const std::string& shapePath) : shapeFile(shapePath)
{
    const std::string base = withoutExtension(shapePath);
    // GDAL looks for the index by the lower-case extension first, then the upper-case one.
    for (const char* ext : {".qix", ".QIX"}) {
        std::string candidate = base + ext;
        if (FileExists(candidate)) {
            indexPath = candidate;
            tree = ReadQixFile(candidate.c_str(), ShapeCountOf(shapePath));
            damaged = tree == nullptr;
            break;
        }
    }
}

void QixUpkeep::rebuild()
{
    SHPHandle shp = SHPOpen(shapeFile.c_str(), "rb");
    if (!shp)
        return;
    // Every shape of the file, in a tree as deep as GDAL makes one for that many.
    tree = SHPCreateTree(shp, 2, 0, nullptr, nullptr);
    SHPClose(shp);
    damaged = tree == nullptr;
}

QixUpkeep::~QixUpkeep()
{
    DestroyTree(tree);
}

void QixUpkeep::writeBack()
{
    if (tree && !indexPath.empty())
        WriteQixFile(tree, indexPath.c_str());
}

void QixUpkeep::ShapeWritten(int shapeId, bool moved, bool hasBounds, double minX, double minY,
                             double maxX, double maxY)
{
    if (damaged) {
        // The refused index is replaced by one of the whole file; an appended shape is in it
        // already, a rewritten one may still stand there as it was.
        rebuild();
        if (!moved)
            hasBounds = false;
    }
    if (!tree)
        return;
    if (moved)
        RemoveShapeFromTree(tree, shapeId);
    if (hasBounds)
        AddShapeToTree(tree, shapeId, minX, minY, maxX, maxY);
    writeBack();
}

void QixUpkeep::ShapeDeleted(int shapeId)
{
    if (damaged)
        rebuild();
    if (!tree)
        return;
    RemoveShapeFromTree(tree, shapeId);
    writeBack();
}

void QixUpkeep::WriteFailed()
{
    if (tree && !FileExists(indexPath))
        writeBack();
}

}  // namespace ormidal
