#include "QixIndex.h"

#include <fcntl.h>
#include <shapefil.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "platform/paths.h"
#include "LockedShapes.h"
#include "support/CLogger.h"
#include "support/FileReplacement.h"
#include "support/LayerFileSet.h"
#include "support/ProcessIdentity.h"
#include "support/ShapefileLock.h"
#include "support/RegularFile.h"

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

// The whole index file in memory and the place reached in it; numbers are taken in the file's
// byte order.
struct QixBytes {
    std::vector<unsigned char> data;
    size_t at = 0;
    bool swap = false;

    bool readInt(int32_t* v)
    {
        if (data.size() - at < 4)
            return false;
        std::memcpy(v, data.data() + at, 4);
        at += 4;
        if (swap)
            swap32(v);
        return true;
    }
    bool readDouble(double* v)
    {
        if (data.size() - at < 8)
            return false;
        std::memcpy(v, data.data() + at, 8);
        at += 8;
        if (swap)
            swap64(v);
        return true;
    }
};

// The file's bytes, read in one go; false when it cannot be read.
bool ReadWholeFile(const char* path, std::vector<unsigned char>& data)
{
    FILE* f = OpenRegularFile(path);
    if (!f)
        return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(f) : -1;
    ok = size >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        data.resize(static_cast<size_t>(size));
        ok = size == 0 || std::fread(data.data(), 1, data.size(), f) == data.size();
    }
    std::fclose(f);
    return ok;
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
    int shapeCount = -1;                // ids must lie in 0..shapeCount - 1; -1 when not known
    long long ids = 0;                  // ids read so far
    std::vector<bool>* seen = nullptr;  // when given: marks the ids read (shapeCount known)
};

bool soundBox(const double box[4])
{
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(box[i]))
            return false;
    return box[0] <= box[2] && box[1] <= box[3];
}

// A node record up to its subnode count: offset, box, ids (into node when one is built) and
// the number of subnodes; false when it cannot be read or is damaged: a count or id that
// cannot be, a box that is no box, more than four subnodes.
bool readNodeRecord(QixBytes& in, ReadLimits& limits, SHPTreeNode* node, int32_t* offset,
                    int32_t* count, int32_t* subNodes)
{
    double box[4];
    if (!in.readInt(offset))
        return false;
    for (double& d : box)
        if (!in.readDouble(&d))
            return false;
    if (!soundBox(box) || !in.readInt(count) || *count < 0 || *count > limits.fileSize / 4)
        return false;
    if (node) {
        node->adfBoundsMin[0] = box[0];
        node->adfBoundsMin[1] = box[1];
        node->adfBoundsMax[0] = box[2];
        node->adfBoundsMax[1] = box[3];
        if (*count > 0) {
            node->panShapeIds =
                static_cast<int*>(std::malloc(sizeof(int) * static_cast<size_t>(*count)));
            if (!node->panShapeIds)
                return false;
        }
    }
    for (int i = 0; i < *count; ++i) {
        int32_t id = 0;
        if (!in.readInt(&id) || id < 0 || (limits.shapeCount >= 0 && id >= limits.shapeCount))
            return false;
        if (limits.seen)
            (*limits.seen)[static_cast<size_t>(id)] = true;
        if (node) {
            node->panShapeIds[i] = id;
            node->nShapeCount = i + 1;
        }
    }
    limits.ids += *count;
    return in.readInt(subNodes) && *subNodes >= 0 && *subNodes <= MAX_SUBNODE;
}

// One node record and, recursively, its subnodes, built into *built when built is given and
// only checked otherwise; false when nothing can be read or the record is damaged (see
// readNodeRecord), an offset is other than the size of the node's descendants, or the tree is
// deeper than any index. *bytes becomes the size of the node's record with its descendants'.
bool readNode(QixBytes& in, ReadLimits& limits, int depth, long* bytes, SHPTreeNode** built)
{
    if (depth > kMaxDepthRead)
        return false;
    SHPTreeNode* node = nullptr;
    if (built) {
        node = static_cast<SHPTreeNode*>(std::calloc(1, sizeof(SHPTreeNode)));
        if (!node)
            return false;
    }
    int32_t offset = 0, count = 0, subNodes = 0;
    bool ok = readNodeRecord(in, limits, node, &offset, &count, &subNodes);
    long below = 0;
    for (int i = 0; ok && i < subNodes; ++i) {
        long subBytes = 0;
        SHPTreeNode* sub = nullptr;
        ok = readNode(in, limits, depth + 1, &subBytes, node ? &sub : nullptr);
        if (ok && node) {
            node->apsSubNode[i] = sub;
            node->nSubNodes = i + 1;
        }
        below += subBytes;
    }
    if (!ok || offset != below) {
        freeNode(node);
        return false;
    }
    *bytes = 44 + 4L * count + below;
    if (built)
        *built = node;
    return true;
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

namespace {

// Reads an index file: the header's counts, then the tree, built into *root when root is given
// and only checked otherwise; false when the file cannot be read or is damaged (see
// ReadQixFile).
bool readQix(const char* path, int shapeCount, int32_t* total, int32_t* depth, SHPTreeNode** root,
             std::vector<bool>* seen = nullptr)
{
    QixBytes in;
    if (!path || !ReadWholeFile(path, in.data) || in.data.size() < 8)
        return false;
    const unsigned char* head = in.data.data();
    const bool littleEndianMachine = [] {
        const uint16_t one = 1;
        return *reinterpret_cast<const unsigned char*>(&one) == 1;
    }();
    bool fileLittleEndian = true;
    const unsigned char* counts = head;
    if (std::memcmp(head, "SQT", 3) == 0) {
        fileLittleEndian = head[3] != 2;
        if (in.data.size() < 16)
            return false;
        counts = head + 8;
    } else {
        // No header: the total count and the depth come first, and the byte order is
        // guessed from which of their bytes are set (the depth is small).
        const unsigned char* d = counts + 4;
        if (d[0] || d[1] || d[2] || d[3])
            fileLittleEndian = d[0] || d[1];
        else
            fileLittleEndian = counts[0] || counts[1];
    }
    in.swap = fileLittleEndian != littleEndianMachine;
    in.at = static_cast<size_t>(counts + 8 - head);
    std::memcpy(total, counts, 4);
    std::memcpy(depth, counts + 4, 4);
    if (in.swap) {
        swap32(total);
        swap32(depth);
    }
    ReadLimits limits;
    limits.fileSize = static_cast<long>(in.data.size());
    limits.shapeCount = shapeCount;
    if (seen && shapeCount >= 0) {
        seen->assign(static_cast<size_t>(shapeCount), false);
        limits.seen = seen;
    }
    long rootBytes = 0;
    SHPTreeNode* tree = nullptr;
    if (!readNode(in, limits, 0, &rootBytes, root ? &tree : nullptr))
        return false;
    // The counts must describe the tree read, and the tree the whole file.
    if (*depth < 0 || *depth > kMaxDepthRead || *total != limits.ids || in.at != in.data.size()) {
        freeNode(tree);
        return false;
    }
    if (root)
        *root = tree;
    return true;
}

}  // namespace

SHPTree* ReadQixFile(const char* path, int shapeCount)
{
    int32_t total = 0, depth = 0;
    SHPTreeNode* root = nullptr;
    if (!readQix(path, shapeCount, &total, &depth, &root))
        return nullptr;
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

bool QixFileSound(const char* path, int shapeCount)
{
    int32_t total = 0, depth = 0;
    return readQix(path, shapeCount, &total, &depth, nullptr);
}

bool WriteQixFile(SHPTree* tree, const char* path)
{
    if (!tree || !path)
        return false;
    return SHPWriteTree(tree, path) != 0;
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

int ShapeCountOf(const std::string& shapePath)
{
    SHPHandle shp = OpenShapesForReading(shapePath);
    if (!shp)
        return -1;
    int count = 0;
    SHPGetInfo(shp, &count, nullptr, nullptr, nullptr);
    SHPClose(shp);
    return count;
}

std::string IndexFileOf(const std::string& shapePath)
{
    const std::string index = ShapefileIndexFile(shapePath);
    return EntryExists(index) ? index : std::string();
}

namespace {

// True when every record missing from the index has no shape to find (a null or empty shape)
// or a deleted table row.
bool missingOnesHaveNoShape(SHPHandle shp, const std::string& shapePath,
                            const std::vector<bool>& seen)
{
    DBFHandle dbf = nullptr;
    bool dbfOpened = false;
    bool covered = true;
    for (size_t id = 0; covered && id < seen.size(); ++id) {
        if (seen[id])
            continue;
        if (!dbfOpened) {
            dbf = DBFOpen(shapePath.c_str(), "rb");
            dbfOpened = true;
        }
        const int i = static_cast<int>(id);
        if (dbf && i < DBFGetRecordCount(dbf) && DBFIsRecordDeleted(dbf, i))
            continue;
        SHPObject* shape = SHPReadObject(shp, i);
        covered = !shape || shape->nSHPType == SHPT_NULL || shape->nVertices == 0;
        SHPDestroyObject(shape);
    }
    if (dbf)
        DBFClose(dbf);
    return covered;
}

double LittleDouble(const unsigned char* p)
{
    double v;
    std::memcpy(&v, p, sizeof v);  // little-endian machine
    return v;
}

// The boxes of the shapes of a .shp as its records hold them, read forward in blocks of a given
// size (through the file's hooks: the set's lock where the thread holds it), for shapes taken in
// the file's order.
class RecordBoxes {
public:
    RecordBoxes(SHPHandle shp, size_t blockSize) : shp(shp), blockSize(blockSize) { }

    // The box of record id (a point's own coordinates); false for a null shape, or one that
    // cannot be read (which the index may list anywhere).
    bool Box(int id, double box[4])
    {
        if (id < 0 || id >= shp->nRecords || shp->panRecSize[id] < 4)
            return false;
        unsigned char b[36] = {};
        const size_t size = std::min<size_t>(sizeof b, shp->panRecSize[id]);
        if (!bytesAt(SAOffset(shp->panRecOffset[id]) + 8, size, b))
            return false;
        const uint32_t type =
            uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        if (type == SHPT_NULL)
            return false;
        if (type == SHPT_POINT || type == SHPT_POINTZ || type == SHPT_POINTM) {
            if (size < 20)
                return false;
            box[0] = box[2] = LittleDouble(b + 4);
            box[1] = box[3] = LittleDouble(b + 12);
            return true;
        }
        if (size < 36)
            return false;
        for (int k = 0; k < 4; ++k)
            box[k] = LittleDouble(b + 4 + 8 * k);
        return true;
    }

private:
    bool bytesAt(SAOffset at, size_t n, unsigned char* out)
    {
        if (at < blockAt || at + n > blockAt + block.size()) {
            block.resize(std::max(blockSize, n));
            if (shp->sHooks.FSeek(shp->fpSHP, at, SEEK_SET) != 0)
                return false;
            block.resize(shp->sHooks.FRead(block.data(), 1, block.size(), shp->fpSHP));
            blockAt = at;
            if (n > block.size())
                return false;
        }
        std::memcpy(out, block.data() + (at - blockAt), n);
        return true;
    }

    SHPHandle shp;
    size_t blockSize;
    std::vector<unsigned char> block;
    SAOffset blockAt = 0;
};

// A shape an index node lists, with that node.
struct Listed {
    int id;
    const SHPTreeNode* node;
};

void listShapes(const SHPTreeNode* node, std::vector<Listed>* listed)
{
    for (int i = 0; i < node->nShapeCount; ++i)
        listed->push_back({node->panShapeIds[i], node});
    for (int i = 0; i < node->nSubNodes; ++i)
        listShapes(node->apsSubNode[i], listed);
}

bool boxWithin(const double box[4], const double min[], const double max[])
{
    return box[0] >= min[0] && box[1] >= min[1] && box[2] <= max[0] && box[3] <= max[1];
}

// The shapes looked at by a check of an index written after them: a spread of them.
constexpr size_t kSampledShapes = 256;
constexpr size_t kWholeBlock = 1 << 20, kSampleBlock = 64;

// True when the shapes lie in the boxes of the nodes that list them, as the index's maker put
// them there, and the root's box holds the bounds the .shp's header gives: an index that does
// not (another set's, or one of shapes since moved) is missed by every search outside a node.
// Every listed shape is looked at when whole, a spread of kSampledShapes of them otherwise.
bool indexFitsShapes(SHPHandle shp, const SHPTreeNode* root, bool whole)
{
    if (!root)
        return true;
    const double headerBox[4] = {shp->adBoundsMin[0], shp->adBoundsMin[1], shp->adBoundsMax[0],
                                 shp->adBoundsMax[1]};
    if (shp->nRecords > 0 && !boxWithin(headerBox, root->adfBoundsMin, root->adfBoundsMax))
        return false;
    std::vector<Listed> listed;
    listShapes(root, &listed);
    if (!whole && listed.size() > kSampledShapes) {
        const size_t stride = listed.size() / kSampledShapes;
        std::vector<Listed> sample;
        for (size_t i = 0; i < listed.size(); i += stride)
            sample.push_back(listed[i]);
        listed.swap(sample);
    }
    const auto offsetOf = [shp](const Listed& l) {
        return l.id >= 0 && l.id < shp->nRecords ? shp->panRecOffset[l.id] : 0;
    };
    std::sort(listed.begin(), listed.end(),
              [&](const Listed& a, const Listed& b) { return offsetOf(a) < offsetOf(b); });
    RecordBoxes boxes(shp, whole ? kWholeBlock : kSampleBlock);
    for (const Listed& l : listed) {
        double box[4];
        if (boxes.Box(l.id, box) && !boxWithin(box, l.node->adfBoundsMin, l.node->adfBoundsMax))
            return false;
    }
    return true;
}

// True when the index file was changed after the .shp and the .shx last were: written for the
// shapes as they are, unless it is another set's.
bool indexNewerThanShapes(const std::string& shapePath, const std::string& index)
{
    struct stat qix {
    }, shp{}, shx{};
    const auto after = [](const timespec& a, const timespec& b) {
        return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
    };
    return ::stat(index.c_str(), &qix) == 0 && ::stat(shapePath.c_str(), &shp) == 0 &&
           ::stat(ShapefileSetFile(shapePath, "shx").c_str(), &shx) == 0 &&
           after(qix.st_mtim, shp.st_mtim) && after(qix.st_mtim, shx.st_mtim);
}

}  // namespace

bool IndexFileRefused(const std::string& shapePath)
{
    const std::string path = ShapefileIndexFile(shapePath);
    if (!FileExists(path))
        return false;
    SHPHandle shp = OpenShapesForReading(shapePath);
    const int shapeCount = shp ? shp->nRecords : -1;
    std::vector<bool> seen;
    int32_t total = 0, depth = 0;
    SHPTreeNode* root = nullptr;
    bool refused = !readQix(path.c_str(), shapeCount, &total, &depth, shp ? &root : nullptr, &seen);
    if (!refused && shp)
        refused = !indexFitsShapes(shp, root, !indexNewerThanShapes(shapePath, path)) ||
                  !missingOnesHaveNoShape(shp, shapePath, seen);
    freeNode(root);
    if (shp)
        SHPClose(shp);
    return refused;
}

bool RebuildIndexFile(const std::string& shapePath, const std::string& indexPath,
                      std::string* error)
{
    SHPHandle shp = OpenShapesForReading(shapePath);
    if (!shp) {
        *error = "the shapes could not be read";
        return false;
    }
    // Every shape of the file, in a tree as deep as GDAL makes one for that many; the shapes
    // of deleted rows are no features and stay out.
    SHPTree* tree = SHPCreateTree(shp, 2, 0, nullptr, nullptr);
    int count = 0;
    SHPGetInfo(shp, &count, nullptr, nullptr, nullptr);
    SHPClose(shp);
    if (!tree) {
        *error = "the index could not be built";
        return false;
    }
    if (DBFHandle dbf = DBFOpen(shapePath.c_str(), "rb")) {
        for (int i = 0; i < count && i < DBFGetRecordCount(dbf); ++i)
            if (DBFIsRecordDeleted(dbf, i))
                RemoveShapeFromTree(tree, i);
        DBFClose(dbf);
    }
    SHPTreeTrimExtraNodes(tree);
    FileReplacement files;
    files.AllowHeld(shapePath);  // the index is the layer's own file
    const std::string temp = files.AddWritten(indexPath, {}, error);
    bool ok = !temp.empty();
    if (ok && !(WriteQixFile(tree, temp.c_str()) && QixFileSound(temp.c_str(), count))) {
        *error = "write " + temp + " failed";
        ok = false;
    }
    DestroyTree(tree);
    return ok && files.Commit(error);
}

namespace {

constexpr const char* kMarkEnd = "-out";

// The folder of path with its slash, and the name in it.
void SplitFolder(const std::string& path, std::string* folder, std::string* name)
{
    const size_t slash = path.find_last_of('/');
    *folder = slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

bool AllDigits(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The process tag of the writer whose mark entry is for the index named indexName
// ("<indexName>.<tag>-<n>-out", or "<indexName>.<pid>-out" of an earlier version); empty when
// the entry is none.
std::string MarkOwner(const std::string& entry, const std::string& indexName)
{
    const std::string prefix = indexName + ".";
    const std::string end = kMarkEnd;
    if (entry.size() <= prefix.size() + end.size() ||
        entry.compare(0, prefix.size(), prefix) != 0 ||
        entry.compare(entry.size() - end.size(), end.size(), end) != 0)
        return std::string();
    const std::string middle =
        entry.substr(prefix.size(), entry.size() - prefix.size() - end.size());
    if (AllDigits(middle))
        return IsProcessTag(middle) ? middle : std::string();
    const size_t dash = middle.find_last_of('-');
    if (dash == std::string::npos || !AllDigits(middle.substr(dash + 1)))
        return std::string();
    const std::string tag = middle.substr(0, dash);
    return !AllDigits(tag) && IsProcessTag(tag) ? tag : std::string();
}

// The marks of an index beside it, by whether their writers still run.
struct IndexMarks {
    std::vector<std::string> ended;  // paths of the marks of writers gone
    bool running = false;            // a mark of a writer that runs stands (except's aside)
};

// The marks of the index, except the one named except (this writer's own).
IndexMarks MarksOf(const std::string& index, const std::string& except = std::string())
{
    IndexMarks marks;
    std::string folder, indexName;
    SplitFolder(index, &folder, &indexName);
    std::vector<std::string> entries;
    if (!FolderEntriesEndingWith(folder.empty() ? "." : folder, kMarkEnd, &entries))
        return marks;
    for (const std::string& entry : entries) {
        const std::string owner = MarkOwner(entry, indexName);
        const std::string path = folder + entry;
        struct stat st { };
        if (owner.empty() || path == except || lstat(path.c_str(), &st) != 0)
            continue;
        if (ProcessTagEnded(owner))
            marks.ended.push_back(path);
        else
            marks.running = true;
    }
    return marks;
}

// Numbers the marks of this process: two layers of it may write the same shapefile.
int NextMarkNumber()
{
    static std::atomic<int> counter{0};
    return counter++;
}

}  // namespace

std::string LockHeldReason(const std::string& shapePath)
{
    return "another process holds the lock of " + shapePath;
}

bool FolderMoment::operator==(const FolderMoment& o) const
{
    return known && o.known && device == o.device && inode == o.inode &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
           changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
}

FolderMoment SettledFolderOf(const std::string& index)
{
    FolderMoment moment;
    std::string folder, name;
    SplitFolder(index, &folder, &name);
    timespec now{};
    struct stat st { };
    if (clock_gettime(CLOCK_REALTIME, &now) != 0 || stat(folder.c_str(), &st) != 0)
        return moment;
    moment.device = st.st_dev;
    moment.inode = st.st_ino;
    moment.modified = st.st_mtim;
    moment.changed = st.st_ctim;
    const time_t last = std::max(st.st_mtim.tv_sec, st.st_ctim.tv_sec);
    moment.known = last + 2 <= now.tv_sec;
    return moment;
}

std::string MarkIndexOutOfUse(const std::string& index)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string mark =
            index + "." + OwnProcessTag() + "-" + std::to_string(NextMarkNumber()) + kMarkEnd;
        // A second name of the index costs no write; where there is no index, or the file
        // system has no second names, an empty file.
        if (::link(index.c_str(), mark.c_str()) == 0)
            return mark;
        if (errno == EEXIST)
            continue;
        const int fd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return mark;
        }
        if (errno != EEXIST)
            return std::string();
    }
    return std::string();
}

void RemoveIndexMark(const std::string& mark)
{
    if (!mark.empty())
        std::remove(mark.c_str());
}

bool IndexMarked(const std::string& index)
{
    const IndexMarks marks = MarksOf(index);
    return marks.running || !marks.ended.empty();
}

bool PutIndexBackInUse(const std::string& shapePath, const std::string& index,
                       const std::string& mark, std::string* error)
{
    ShapefileLock lock(shapePath);
    if (lock.HeldElsewhere()) {
        *error = LockHeldReason(shapePath);
        return false;
    }
    const IndexMarks others = MarksOf(index, mark);
    if (others.running) {
        RemoveIndexMark(mark);
        return true;
    }
    if (!RebuildIndexFile(shapePath, index, error))
        return false;
    RemoveIndexMark(mark);
    for (const std::string& ended : others.ended)
        RemoveIndexMark(ended);
    return true;
}

bool RestoreIndexLeftOut(const std::string& shapePath, std::string* error)
{
    const std::string index = ShapefileIndexFile(shapePath);
    if (MarksOf(index).ended.empty())
        return true;
    ShapefileLock lock(shapePath);
    if (lock.HeldElsewhere()) {
        *error = LockHeldReason(shapePath);
        return false;
    }
    const IndexMarks marks = MarksOf(index);
    if (marks.ended.empty())
        return true;
    // A writer still running rebuilds the index when it closes; one gone may have written
    // after any index there is, which is rebuilt then.
    if (!marks.running && !RebuildIndexFile(shapePath, index, error))
        return false;
    for (const std::string& mark : marks.ended)
        RemoveIndexMark(mark);
    return true;
}

bool RebuildRefusedIndex(const std::string& shapePath, std::string* error)
{
    ShapefileLock lock(shapePath);
    if (lock.HeldElsewhere()) {
        *error = LockHeldReason(shapePath);
        return false;
    }
    // Looked at again under the lock: a writer that closed meanwhile may have rebuilt it.
    if (!IndexFileRefused(shapePath))
        return true;
    const std::string index = ShapefileIndexFile(shapePath);
    const IndexMarks marks = MarksOf(index);
    if (marks.running) {
        *error = "another writer writes the file and rebuilds it when it closes";
        return false;
    }
    if (!RebuildIndexFile(shapePath, index, error))
        return false;
    for (const std::string& mark : marks.ended)
        RemoveIndexMark(mark);
    return true;
}

}  // namespace ormidal
