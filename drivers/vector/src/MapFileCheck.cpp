/*
 * Walks a ".map" object file block by block and refuses it at the first structural fault. It first
 * checks that the file reads and is a regular file. ReadHeader then fixes the block size and where
 * block 0 starts, and ReadBlocks reads every block, keeping each one's type and chain words and
 * checking counts and lengths inside index, object, coordinate and tool blocks. Only after this do
 * the pointer, chain, tree and garbage checks run, because they look blocks up in the table
 * ReadBlocks fills. MapChecker::Run calls these steps in order and stops at the first false, so
 * its reason field holds the first fault.
 */
#include "MapFileCheck.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <unordered_map>
#include <vector>

#include "platform/paths.h"
#include "support/RegularFile.h"

namespace ormidal {

namespace {

constexpr int32_t kMagic = 42424242;
constexpr int kHeaderFields = 0x100;  // the object length table fills the bytes before

enum : uint8_t {
    kIndexBlock = 1,
    kObjectBlock = 2,
    kCoordBlock = 3,
    kGarbageBlock = 4,
    kToolBlock = 5
};

int16_t Int16At(const uint8_t* p)
{
    // Little-endian and signed: bytes 0xFF 0xFF give -1.
    return static_cast<int16_t>(p[0] | (p[1] << 8));
}

int32_t Int32At(const uint8_t* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) |
                                (static_cast<uint32_t>(p[3]) << 24));
}

// What the walk keeps of each block: its type and the words its pointers are read from.
struct BlockInfo {
    uint8_t type = 0;
    int32_t word2 = 0;  // the next garbage block of a garbage block
    int32_t word4 = 0;  // the next block of a coordinate or tool chain
};

class MapChecker {
public:
    bool Run(const std::string& path, std::string* why);

private:
    // Always returns false, so a check can fail with a single return of its result. The message is
    // cut to 255 characters, and nothing is written when reason is null.
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool ReadHeader();
    bool ReadBlocks();
    bool CheckIndexBlock(int64_t at, const uint8_t* data);
    bool CheckObjectBlock(int64_t at, const uint8_t* data);
    bool CheckPointers();
    bool CheckChains();
    bool CheckIndexTree();
    bool CheckGarbageChain();

    // The block a pointer names, or -1 when it names none: a block lies at a multiple of the
    // block size after the header, and begins inside the file.
    int64_t BlockOf(int64_t pointer) const;
    // True when the pointer is 0 or names a block of that type.
    bool PointsTo(int64_t pointer, uint8_t type) const;

    std::ifstream in;
    int64_t fileSize = 0;
    int blockSize = 0;
    int64_t firstBlock = 0;  // file offset of block 0
    std::vector<uint8_t> header;
    std::vector<BlockInfo> blocks;
    std::unordered_map<int64_t, std::vector<int32_t>> children;   // index block -> pointers
    std::unordered_map<int64_t, std::vector<int32_t>> coordRefs;  // object block -> pointers
    std::string* reason = nullptr;
};

bool MapChecker::Fail(const char* format, ...)
{
    if (reason) {
        char text[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        *reason = text;
    }
    return false;
}

int64_t MapChecker::BlockOf(int64_t pointer) const
{
    // A pointer is valid only if it is inside the file and on a block boundary. Example: with
    // firstBlock 1024 and blockSize 512, pointer 2048 gives block 2, while 2100 or the file size
    // itself gives -1.
    if (pointer < firstBlock || pointer >= fileSize || (pointer - firstBlock) % blockSize != 0)
        return -1;
    // Every block start before fileSize has an entry in blocks, so a result of 0 or more can
    // always index it.
    return (pointer - firstBlock) / blockSize;
}

bool MapChecker::PointsTo(int64_t pointer, uint8_t type) const
{
    // Zero is the file's "no block" pointer and is accepted for every type.
    if (pointer == 0)
        return true;
    const int64_t block = BlockOf(pointer);
    return block >= 0 && blocks[block].type == type;
}

bool MapChecker::ReadHeader()
{
    header.assign(1024, 0);
    in.read(reinterpret_cast<char*>(header.data()), 1024);
    // A short file sets eof and failbit; clear lets the later seeks and reads go on.
    const int64_t got = in.gcount();
    in.clear();
    // At least 512 bytes are needed before the fields at 0x100 and beyond can be read.
    if (got < 512)
        return Fail("shorter than its header");
    if (Int32At(&header[kHeaderFields]) != kMagic)
        return Fail("no header");
    const int version = Int16At(&header[0x104]);
    // Files of version 500 or later have a header of 1024 bytes; older ones have 512.
    const int headerSize = version >= 500 ? 1024 : 512;
    if (got < headerSize)
        return Fail("shorter than its header");
    blockSize = Int16At(&header[0x106]);
    // The block size must be a multiple of 512 from 512 to 32256. This also keeps the division in
    // BlockOf from dividing by zero.
    if (blockSize < kMapMinBlockSize || blockSize > kMapMaxBlockSize ||
        blockSize % kMapMinBlockSize != 0)
        return Fail("block size %d", blockSize);
    // Blocks follow the header at multiples of the block size.
    firstBlock = (headerSize + blockSize - 1) / blockSize * blockSize;
    // Example: a 1024-byte header with 512-byte blocks starts block 0 at 1024, and a 512-byte
    // header with 1536-byte blocks starts it at 1536.
    return true;
}

bool MapChecker::CheckIndexBlock(int64_t at, const uint8_t* data)
{
    const int entries = Int16At(data + 2);
    // Entries are 20 bytes each after a 4-byte start, so a 512-byte block holds at most (512 - 4)
    // / 20 = 25.
    if (entries < 0 || entries > (blockSize - 4) / 20)
        return Fail("index block at %lld holds %d entries", static_cast<long long>(at), entries);
    std::vector<int32_t>& list = children[at];
    for (int i = 0; i < entries; ++i)
        list.push_back(Int32At(data + 4 + 20 * i + 16));
    return true;
}

bool MapChecker::CheckObjectBlock(int64_t at, const uint8_t* data)
{
    const int used = Int16At(data + 2);  // after the block's 20 bytes of header
    if (used < 0 || used > blockSize - 20)
        return Fail("object block at %lld uses %d bytes", static_cast<long long>(at), used);
    // The first and last coordinate block pointers, which CheckPointers checks later.
    coordRefs[at] = {Int32At(data + 12), Int32At(data + 16)};
    // The objects as GDAL steps through them: each one's length comes from the header's table
    // by its type; a type of 0 or from 0x80 ends the block.
    int offset = 20;
    // Stops once fewer than 6 bytes of the used area remain. Example: used 30 ends the area at
    // byte 50, and an object of length 10 at 20 moves the offset to 30.
    while (offset + 5 < used + 20) {
        const int type = data[offset];
        if (type == 0 || type >= 0x80)
            break;
        // The low seven bits of the table entry for this type give the object's length. A length
        // under 5 could not hold the type byte and id, and a length of 0 would never move the
        // offset forward.
        const int length = header[type] & 0x7f;
        if (length < 5 || offset + length > used + 20)
            return Fail("object of type %d and length %d at %lld", type, length,
                        static_cast<long long>(at + offset));
        offset += length;
    }
    return true;
}

bool MapChecker::ReadBlocks()
{
    std::vector<uint8_t> data(blockSize);
    for (int64_t at = firstBlock; at < fileSize; at += blockSize) {
        // Zeroed first, so a short last block reads as zeros and never as bytes left over from the
        // previous block.
        std::fill(data.begin(), data.end(), 0);
        in.seekg(at);
        in.read(reinterpret_cast<char*>(data.data()), blockSize);
        if (in.gcount() <= 0)
            return Fail("unreadable at %lld", static_cast<long long>(at));
        in.clear();
        BlockInfo info;
        info.type = data[0];
        info.word2 = Int32At(&data[2]);
        info.word4 = Int32At(&data[4]);
        // Pushed in file order, so the index of an entry in blocks is the block number that
        // BlockOf returns.
        blocks.push_back(info);
        switch (info.type) {
        case kIndexBlock:
            if (!CheckIndexBlock(at, data.data()))
                return false;
            break;
        case kObjectBlock:
            if (!CheckObjectBlock(at, data.data()))
                return false;
            break;
        case kCoordBlock:
        case kToolBlock: {
            const int used = Int16At(&data[2]);
            // Coordinate and tool data follow an 8-byte block header, so their length must fit in
            // what remains of the block.
            if (used < 0 || used > blockSize - 8)
                return Fail("block at %lld uses %d bytes", static_cast<long long>(at), used);
            break;
        }
        default:
            break;
        }
    }
    return true;
}

bool MapChecker::CheckPointers()
{
    // The header's first tool block may be 0; otherwise it must be a tool block.
    if (!PointsTo(Int32At(&header[0x138]), kToolBlock))
        return Fail("first tool block");
    const int32_t root = Int32At(&header[0x130]);
    // The root of the spatial index may be a single object block as well as an index block.
    if (!PointsTo(root, kIndexBlock) && !PointsTo(root, kObjectBlock))
        return Fail("first index block");
    for (const auto& [at, list] : children)
        for (int32_t child : list)
            if (child == 0 || (!PointsTo(child, kIndexBlock) && !PointsTo(child, kObjectBlock)))
                return Fail("index block at %lld points to %d", static_cast<long long>(at), child);
    for (const auto& [at, list] : coordRefs)
        for (int32_t coords : list)
            if (!PointsTo(coords, kCoordBlock))
                return Fail("object block at %lld points to %d", static_cast<long long>(at),
                            coords);
    for (size_t i = 0; i < blocks.size(); ++i) {
        const uint8_t type = blocks[i].type;
        // A chain's next pointer must stay on its own type, so CheckChains only ever steps between
        // coordinate blocks or between tool blocks.
        if ((type == kCoordBlock || type == kToolBlock) && !PointsTo(blocks[i].word4, type))
            return Fail("block at %lld chains to %d",
                        static_cast<long long>(firstBlock + i * blockSize), blocks[i].word4);
    }
    return true;
}

// Coordinate and tool blocks chain to a next block of their type: every chain must end.
bool MapChecker::CheckChains()
{
    enum : uint8_t { kUnseen, kOnPath, kDone };
    std::vector<uint8_t> state(blocks.size(), kUnseen);
    // Each block is marked unseen, on the current path or done. Meeting a block of the current
    // path means a cycle. Meeting a done block means the chain joins one already known to end, so
    // no chain is walked more than once.
    for (size_t start = 0; start < blocks.size(); ++start) {
        const uint8_t type = blocks[start].type;
        if ((type != kCoordBlock && type != kToolBlock) || state[start] != kUnseen)
            continue;
        std::vector<int64_t> path;
        int64_t block = static_cast<int64_t>(start);
        while (block >= 0 && state[block] == kUnseen) {
            state[block] = kOnPath;
            path.push_back(block);
            const int32_t next = blocks[block].word4;
            // A 0 pointer or one outside the file (-1) ends the walk.
            block = next == 0 ? -1 : BlockOf(next);
        }
        if (block >= 0 && state[block] == kOnPath)
            return Fail("a block chain runs in a circle at %lld",
                        static_cast<long long>(firstBlock + block * blockSize));
        for (int64_t b : path)
            state[b] = kDone;
    }
    return true;
}

// The spatial index is a tree: no block is reached twice from the first index block.
bool MapChecker::CheckIndexTree()
{
    const int32_t root = Int32At(&header[0x130]);
    // An empty index (0) has nothing to check.
    if (root == 0)
        return true;
    std::vector<bool> seen(blocks.size(), false);
    std::vector<int64_t> pending{root};
    while (!pending.empty()) {
        const int64_t at = pending.back();
        pending.pop_back();
        // CheckPointers ran first, so the root and every child name an index or object block and
        // BlockOf cannot be -1 here.
        const int64_t block = BlockOf(at);
        // A cycle and a child shared by two index blocks are both refused, because both would make
        // the index be walked more than once.
        if (seen[block])
            return Fail("the spatial index reaches the block at %lld twice",
                        static_cast<long long>(at));
        seen[block] = true;
        if (blocks[block].type == kIndexBlock)
            for (int32_t child : children[at])
                pending.push_back(child);
    }
    return true;
}

// The garbage blocks form one chain from the header (read when the table is opened for
// writing): it must end.
bool MapChecker::CheckGarbageChain()
{
    std::vector<bool> seen(blocks.size(), false);
    // Follows the chain from the header field at 0x134, using each garbage block's word2 as the
    // next pointer, until it reaches 0.
    for (int32_t at = Int32At(&header[0x134]); at != 0;) {
        if (!PointsTo(at, kGarbageBlock))
            return Fail("garbage chain points to %d", at);
        const int64_t block = BlockOf(at);
        // PointsTo has already shown that the pointer names a garbage block, so block is a valid
        // index here.
        if (seen[block])
            return Fail("the garbage chain runs in a circle at %d", at);
        seen[block] = true;
        at = blocks[block].word2;
    }
    return true;
}

bool MapChecker::Run(const std::string& path, std::string* why)
{
    reason = why;
    if (!IsRegularFile(path))
        return Fail("not a regular file");
    in.open(path, std::ios::binary);
    if (!in)
        return Fail("cannot be read");
    in.seekg(0, std::ios::end);
    // fileSize bounds every block walk and pointer check.
    fileSize = static_cast<int64_t>(in.tellg());
    in.seekg(0);
    // The order matters: every check after ReadBlocks looks blocks up in the table it fills, and
    // CheckIndexTree counts on CheckPointers having checked every index pointer.
    return ReadHeader() && ReadBlocks() && CheckPointers() && CheckChains() && CheckIndexTree() &&
           CheckGarbageChain();
}

}  // namespace

std::string MapFileBeside(const std::string& tabPath)
{
    const size_t dot = tabPath.find_last_of('.');
    const size_t slash = tabPath.find_last_of('/');
    // A dot before the last slash belongs to a folder name, not to the file. Example: "dir.v/name"
    // has no extension, and the result is "".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    return FindFileNoCase(tabPath.substr(0, dot) + ".map");
}

bool MapFileSound(const std::string& mapPath, std::string* why)
{
    MapChecker checker;
    return checker.Run(mapPath, why);
}

bool MapFileRefused(const std::string& tabPath, std::string* why)
{
    const std::string map = MapFileBeside(tabPath);
    // A table without an object file is not refused here.
    return !map.empty() && !MapFileSound(map, why);
}

}  // namespace ormidal
