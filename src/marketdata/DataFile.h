#pragma once
// Block-file store: one of the five cache files under "Data/" (bar, day, mk1, mk5,
// trend). For up to 21,840 securities the file keeps one chain of fixed-size records per
// security, stored in fixed-size blocks linked by block number, behind a header that
// carries the whole index. The header is mirrored in memory; a look-up is a binary search
// there, and an append rewrites only the 48-byte counters (when they changed) and the
// security's 148-byte entry.
//
// Layout (little-endian):
//   0      "DataFile" + 24 zero bytes
//   32     u32 block size, u32 blocks in file, u32 next free block, u32 entries in use
//   48     21,840 entries of 148 bytes: u32 market, char code[128], u32 total records,
//          u32 first block, u32 last block, u32 flag
// Block n starts at n * block size: u32 next block (0 = none), u32 records, u32 0, then the
// records.
//
// The file is trusted only as far as it checks out: block numbers outside the data area,
// record counts beyond a block, and loops end a chain's read with the records already
// read; a header that does not describe this store is kept aside and a new file started.
// A read that fails says nothing of the file: the run does without the store, and the file
// stays as it is.
//
// A process killed in the middle of an append leaves a sound file: the counters are
// written before any link to a newly taken block, and the entry, which makes the records
// count, last. Open walks every chain to its end and moves the free counter past every
// block a chain reaches; a link into another chain's blocks, back into its own chain or
// out of the data area is cut there. The walk runs on a thread of its own after the open
// has read the index: the start-up does not wait for it, the first read or write does.
//
// Blocks below the free counter that no chain reaches (a save that failed part way, a kill
// between taking a block and linking it) are found by that walk, which reads block headers
// only, and are handed out again before the file grows. The list is kept in memory: the
// counter on disk still covers them, so every other reader of the file sees the layout it
// knows, and a process that dies before reusing them leaves them for the next walk.

#include <cstdint>
#include <memory>
#include <cstdlib>
#include <map>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "marketdata/DayItem.h"
#include "foundation/SortArray.h"

struct CSecusIndex {
    uint32_t m_nMarket = 0;
    char m_szCode[128] = {};
    uint32_t m_nSlot = 0;
};
int SortArrayCompare(const CSecusIndex& a, const CSecusIndex& b);

class CDataFile {
public:
    static constexpr uint32_t kMaxEntries = 21840;
    static constexpr uint32_t kEntrySize = 148;
    static constexpr uint32_t kCounterSize = 48;
    static constexpr uint32_t kHeaderSize = kCounterSize + kMaxEntries * kEntrySize;  // 3,232,368
    static constexpr uint32_t kBlockHeaderSize = 12;
    static constexpr uint32_t kGrowBlocks = 64;

    CDataFile(uint16_t recordSize, uint16_t recordsPerBlock, uint32_t blockSize);
    ~CDataFile();
    CDataFile(const CDataFile&) = delete;
    CDataFile& operator=(const CDataFile&) = delete;

    // Opens the file, or creates it when missing. An existing file whose header does not
    // describe this store (short, wrong name or block size) is renamed aside and a new one
    // created. False when the file can be neither opened nor created, cannot be read (a
    // permission refused, a disk gone or not answering: it stays as it is), is no plain
    // file (a folder, a pipe: never waited for), or is held by another process; the store
    // then holds nothing and stores nothing, and the log says why.
    // A read of the file that fails later (after the retries a passing error gets) stops the
    // store the same way: nothing of the file is mended, cut or written over on what could
    // not be read, the read gives no records, and the run does without the store (logged).
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const;
    // The path of the last Open (set before the stores are shared between threads).
    const std::string& GetPath() const { return m_strPath; }

    // The security's records, oldest first, appended to nothing: out is replaced. Returns
    // the number of records read (a damaged chain gives the sound ones before the damage).
    uint32_t ReadItems(uint32_t market, const std::string& code, std::vector<uint8_t>& out);
    // The same for stores of CDayItem records (record size 32), read straight into out;
    // version (when given) is the chain's version the records were read at.
    uint32_t ReadDayItems(uint32_t market, const std::string& code, std::vector<CDayItem>& out,
                          uint64_t* version = nullptr);

    // Every write to a chain gives it a new version, held in memory only (never the same
    // twice in a process): a saver that knows the version its records came with can tell
    // that nobody else wrote the chain since, and write only what it changed. 0 for a chain
    // not read or written in this process. Never waits for a read or write of the file in
    // progress: the window's thread asks it.
    uint64_t GetChainVersion(uint32_t market, const std::string& code);

    // Appends records to the security's chain. True when they were stored (also for a
    // count of 0); false when the index is full, the store is not open or a write failed.
    bool AppendItems(uint32_t count, uint32_t market, const std::string& code, const void* records);

    // Clear and append in one step, so that two savers of one security cannot interleave.
    // version (when given) becomes the chain's new version.
    bool ReplaceItems(uint32_t count, uint32_t market, const std::string& code,
                      const void* records, uint64_t* version = nullptr);

    // Keeps the first `keep` records of the chain and appends count records after them, in
    // one step: what a saver does when only its newest records changed. Only while the
    // chain is still at `version` and holds at least `keep` records (any chain for keep 0);
    // otherwise nothing is written and the result is false, as when a write fails. The
    // entry is cut to `keep` before the new records are written, so a kill in between
    // leaves the kept records and nothing of the old ones after them. On success version
    // is the chain's new version.
    // errorCode (when given) is the system's error number of a write that failed, 0 when
    // the chain was refused or written.
    bool ReplaceItemsFrom(uint32_t keep, uint32_t count, uint32_t market, const std::string& code,
                          const void* records, uint64_t& version, int* errorCode = nullptr);

    // Empties the security's chain; its blocks stay linked and the next append reuses
    // them. True when there was nothing to clear or the entry was written.
    bool ClearItems(uint32_t market, const std::string& code);

    // Records held for the security (0 when it has no entry).
    uint32_t GetItemCount(uint32_t market, const std::string& code);

    uint16_t GetRecordSize() const { return m_nRecordSize; }
    uint16_t GetRecordsPerBlock() const { return m_nRecordsPerBlock; }
    uint32_t GetBlockSize() const { return m_nBlockSize; }
    uint32_t GetHeaderBlocks() const { return m_nHeaderBlocks; }
    uint32_t GetEntriesInUse();
    // The header counters as held in memory (for tests and diagnostics).
    uint32_t GetBlocksInFile();
    uint32_t GetNextFreeBlock();
    // What the last Open had to mend: links cut, entries corrected, counters rewritten.
    uint32_t GetRepairsAtOpen();
    // Blocks below the free counter on no chain, waiting to be handed out again.
    uint32_t GetReusableBlocks();
    // Path the last Open renamed a damaged file to; empty when none.
    const std::string& GetKeptAsidePath() const { return m_strKeptAside; }

private:
    struct Entry {
        uint32_t market;
        char code[128];
        uint32_t total;
        uint32_t first;
        uint32_t last;
        uint32_t flag;
    };

    bool CreateNew();
    // LoadIndex's answer for a file that is no store of this kind; otherwise 0, or the
    // system's error number of a read that failed.
    static constexpr int kNotThisStore = -2;
    // Closes the store for the run after a read that failed with `err` (logged); nothing for
    // the end of the file, which is what it holds.
    void StopOnReadError(int err);
    // m_lock, once the walk of the chains after the open is done.
    std::unique_lock<std::mutex> Hold();
    // The walk of the chains after an open, on a thread of its own.
    void Walk();
    int LoadIndex();
    Entry GetEntry(uint32_t slot) const;
    void PutEntry(uint32_t slot, const Entry& e);
    uint32_t Counter(uint32_t offset) const;
    void SetCounter(uint32_t offset, uint32_t value);
    int FindSlot(uint32_t market, const std::string& code) const;
    int FindOrAddEntry(uint32_t market, const std::string& code);
    bool AllocateBlock(uint32_t& block);
    // Gives back blocks taken by an append that failed before anything reached them.
    void ReturnBlocks(const std::vector<uint32_t>& blocks);
    bool IsDataBlock(uint32_t block) const;
    bool ReadBlockHeader(uint32_t block, uint32_t& next, uint32_t& count);
    uint32_t ReadableRecords(const Entry& e) const;
    void CheckChains(uint32_t entries);
    // Notes the error number of a failed write (m_lock held).
    bool Written(bool ok);
    uint32_t ReadChain(const Entry& e, uint8_t* out, uint32_t records);
    bool WriteAt(uint64_t offset, const void* data, size_t n);
    bool WriteCounters();
    bool WriteEntry(uint32_t slot);
    bool AppendLocked(uint32_t count, uint32_t market, const std::string& code,
                      const void* records);
    // The plan and the writes of AppendLocked; linked: a write that may link the blocks it
    // took into the file was tried.
    bool AppendPlanned(uint32_t count, uint32_t market, const std::string& code,
                       const void* records, bool& linked);
    bool ClearLocked(uint32_t market, const std::string& code);
    // Cuts the slot's chain to its first `keep` records (no more than it holds).
    bool TruncateLocked(uint32_t slot, uint32_t keep);
    // The chain's version, a fresh one when it has none yet in this process (0 without an
    // entry).
    uint64_t VersionLocked(int slot, uint32_t market, const std::string& code);
    void NewVersionLocked(int slot, uint32_t market, const std::string& code);

    const uint16_t m_nRecordSize;
    const uint16_t m_nRecordsPerBlock;
    const uint32_t m_nBlockSize;
    const uint32_t m_nHeaderBlocks;
    int m_fd = -1;
    std::string m_strPath;
    std::string m_strKeptAside;
    uint32_t m_nRepairs = 0;
    // Image of the whole header. Zeroed memory from calloc, so the 3 MB cost nothing until
    // used: only the counters and the slots in use are ever read or written.
    struct FreeBytes {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, FreeBytes> m_header;
    void ResetHeader();
    CSortArray<CSecusIndex> m_index;
    // Blocks on no chain, highest first (the lowest is handed out first).
    std::vector<uint32_t> m_reusable;
    // Blocks taken by the append running now (a failed one gives them back).
    std::vector<uint32_t> m_taken;
    int m_nWriteError = 0;  // of the last failed write
    std::mutex m_lock;
    // The walk after the open: while it runs, every operation but the chain versions waits.
    // Its thread, done, is joined by the next call of any store, or at the process's end.
    std::thread m_walker;
    std::condition_variable m_walked;
    bool m_bWalking = false;
    uint32_t m_nWalkEntries = 0;
    uint8_t m_countersAtOpen[kCounterSize] = {};
    // Chain versions by security, under a lock of their own that is never held across a
    // read or write of the file; taken inside m_lock, never the other way round.
    std::map<std::pair<uint32_t, std::string>, uint64_t> m_versions;
    std::mutex m_versionLock;
};

namespace data_file_testing {
// Called before every write any store makes to its file, on the writing thread; null for
// none. Tests stop a process there to see what a kill at that point leaves behind.
void SetWriteHook(void (*hook)());
// Called before every read any store makes from its file, on the reading thread; null for
// none. Tests see there which thread waits for the disk.
void SetReadHook(void (*hook)());
// Asked before every read any store makes from its file: a non-zero error number fails the
// read as the system would (a disk gone or not answering). Null for none.
void SetReadFault(int (*fault)());
// Asked before every write any store makes to its file: a non-zero error number fails the
// write as the system would (the first half of its bytes written, then the error, as a disk
// that fills up does). Null for none. Tests make the disk fill at any write they like.
void SetWriteFault(int (*fault)());
}  // namespace data_file_testing
