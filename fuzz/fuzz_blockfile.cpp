// The block-file store opened on a damaged file. Nothing may crash, read or write outside
// the file, or loop; a security appended after opening reads back exactly what was
// appended, before and after the file is reopened, whatever the other chains claim.
//
// The store's header alone is 3 MB, so an input describes a file rather than being one:
//   byte 0        the store (day, bar or trend records); bit 7 keeps the input's block size
//   16 bytes      block size, blocks in file, next free block, entries in use (u32 each)
//   1 byte        n, the number of entries that follow (at most 64)
//   n x 148       the first n entries: u32 market, code[128], total, first, last, flag
//   the rest      in pieces of 64 bytes, each the start of one data block in turn (the
//                 block's next link, record count, a zero word, then records)
// Everything else in the file is zeros, up to the number of blocks the input gives.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzScratch.h"
#include "marketdata/DataFile.h"

namespace {

struct Store {
    uint16_t recordSize, recordsPerBlock;
    uint32_t blockSize;
};
// The shapes of bar.dat, day.dat and trend.dat (the minute stores differ only in size).
constexpr Store kStores[] = {{32, 399, 12800}, {25, 999, 25000}, {48, 599, 28800}};
constexpr size_t kPiece = 64;
constexpr uint32_t kMaxPieces = 256;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void WriteAt(int fd, uint64_t offset, const void* data, size_t n) {
    if (pwrite(fd, data, n, off_t(offset)) != ssize_t(n)) Fail("cannot build the file");
}

std::vector<uint8_t> Records(const Store& store, uint32_t count, uint8_t seed) {
    std::vector<uint8_t> out(size_t(count) * store.recordSize);
    for (size_t i = 0; i < out.size(); ++i) out[i] = uint8_t(seed + i * 7 + i / 251);
    return out;
}

void Expect(CDataFile& file, const Store& store, uint32_t market, const std::string& code,
            const std::vector<uint8_t>& want, const char* when) {
    std::vector<uint8_t> got;
    const uint32_t n = file.ReadItems(market, code, got);
    if (got.size() != size_t(n) * store.recordSize) Fail("a read gave a size not its count");
    if (got != want) {
        std::fprintf(stderr, "%s: %u records read, %zu appended\n", when, n,
                     want.size() / store.recordSize);
        Fail("a new security's records are not what was appended");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 18) return 0;
    const Store& store = kStores[(data[0] & 0x7F) % 3];
    const bool ownBlockSize = data[0] & 0x80;
    const uint32_t headerBlocks = (store.blockSize + CDataFile::kHeaderSize - 1) / store.blockSize;
    const uint8_t* counters = data + 1;
    size_t pos = 17;
    const size_t entries = std::min<size_t>(data[pos++], 64);
    const size_t entryBytes = std::min(entries * CDataFile::kEntrySize, size - pos);
    const uint8_t* entryData = data + pos;
    pos += entryBytes;
    const uint32_t pieces = std::min<uint32_t>(uint32_t((size - pos + kPiece - 1) / kPiece), kMaxPieces);

    FuzzScratch& scratch = FuzzScratch::Get();
    scratch.Clear();
    const std::string path = scratch.File("day.dat");
    {
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) Fail("cannot create the file");
        uint8_t head[CDataFile::kCounterSize] = {'D', 'a', 't', 'a', 'F', 'i', 'l', 'e'};
        memcpy(head + 32, counters, 16);
        if (!ownBlockSize) memcpy(head + 32, &store.blockSize, 4);
        WriteAt(fd, 0, head, sizeof head);
        if (entryBytes) WriteAt(fd, CDataFile::kCounterSize, entryData, entryBytes);
        for (uint32_t i = 0; i < pieces; ++i) {
            size_t at = pos + size_t(i) * kPiece;
            WriteAt(fd, uint64_t(headerBlocks + i) * store.blockSize, data + at,
                    std::min(kPiece, size - at));
        }
        // The file ends where the counters say, give or take: sometimes short of the blocks
        // the entries name, sometimes past them.
        const uint64_t blocks = std::min<uint64_t>(U32(counters + 4), headerBlocks + kMaxPieces + 8);
        const uint64_t length = std::max<uint64_t>(
            {blocks * store.blockSize, uint64_t(headerBlocks + pieces) * store.blockSize,
             CDataFile::kHeaderSize});
        if (ftruncate(fd, off_t(length)) != 0) Fail("cannot size the file");
        ::close(fd);
    }

    CDataFile file(store.recordSize, store.recordsPerBlock, store.blockSize);
    if (!file.Open(path)) Fail("the store neither opened nor started afresh");
    // Every security the file names is read; each read stays inside its count.
    std::vector<std::pair<uint32_t, std::string>> named;
    for (size_t i = 0; i + CDataFile::kEntrySize <= entryBytes; i += CDataFile::kEntrySize) {
        const uint8_t* e = entryData + i;
        named.emplace_back(U32(e), std::string(reinterpret_cast<const char*>(e + 4),
                                               strnlen(reinterpret_cast<const char*>(e + 4), 127)));
    }
    const std::string fresh = "FUZZ_NEW";
    const uint32_t freshMarket = 7;
    for (const auto& [market, code] : named)
        if (market == freshMarket && code == fresh) return 0;  // not new then
    std::vector<uint8_t> out;
    for (const auto& [market, code] : named) {
        const uint32_t n = file.ReadItems(market, code, out);
        if (out.size() != size_t(n) * store.recordSize) Fail("a read gave a size not its count");
        if (n > file.GetItemCount(market, code)) Fail("more records read than held");
    }

    // A new security, then appends to every named one, then more to the new one: the new
    // one's blocks are its own.
    std::vector<uint8_t> want = Records(store, store.recordsPerBlock + 3, 1);
    if (!file.AppendItems(store.recordsPerBlock + 3, freshMarket, fresh, want.data()))
        return 0;  // the index is full
    Expect(file, store, freshMarket, fresh, want, "after the first append");
    for (const auto& [market, code] : named) {
        std::vector<uint8_t> more = Records(store, 2, uint8_t(market));
        file.AppendItems(2, market, code, more.data());
        const uint32_t n = file.ReadItems(market, code, out);
        if (out.size() != size_t(n) * store.recordSize) Fail("a read gave a size not its count");
    }
    Expect(file, store, freshMarket, fresh, want, "after appends to the others");
    std::vector<uint8_t> tail = Records(store, 5, 99);
    if (file.AppendItems(5, freshMarket, fresh, tail.data()))
        want.insert(want.end(), tail.begin(), tail.end());
    Expect(file, store, freshMarket, fresh, want, "after the second append");
    file.Close();

    CDataFile again(store.recordSize, store.recordsPerBlock, store.blockSize);
    if (!again.Open(path)) Fail("the store does not open again");
    Expect(again, store, freshMarket, fresh, want, "after reopening");
    for (const auto& [market, code] : named) {
        const uint32_t n = again.ReadItems(market, code, out);
        if (out.size() != size_t(n) * store.recordSize) Fail("a read gave a size not its count");
    }
    return 0;
}
