#include "marketdata/DataFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/AtomicFile.h"
#include "foundation/MyLog.h"

namespace {
constexpr uint32_t kOffBlockSize = 32;
constexpr uint32_t kOffBlocksInFile = 36;
constexpr uint32_t kOffNextFree = 40;
constexpr uint32_t kOffEntries = 44;
constexpr char kName[] = "DataFile";

uint32_t LoadU32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
void StoreU32(uint8_t* p, uint32_t v) {
    memcpy(p, &v, 4);
}

// A positional read or write (io, pread or pwrite) carried to the end over short
// transfers and interruptions; false on an error or at the end of the file.
template <class Byte, class Io>
bool TransferFully(Byte* p, size_t n, uint64_t offset, Io io) {
    while (n > 0) {
        ssize_t done = io(p, n, off_t(offset));
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        p += done;
        n -= size_t(done);
        offset += uint64_t(done);
    }
    return true;
}

// The threads of the walks that are done. A walk's thread cannot join itself, and its store
// may see no other call before the process ends (the program's stores stay open until
// then): its last step hands it over here, to be joined by the next call of any store, or
// at the end of the process.
class CEndedWalks {
public:
    void Add(std::thread walker) {
        std::lock_guard lock(m_lock);
        m_threads.push_back(std::move(walker));
        m_bAny.store(true, std::memory_order_release);
    }
    void JoinAll() {
        if (!m_bAny.load(std::memory_order_acquire)) return;
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(m_lock);
            threads.swap(m_threads);
            m_bAny.store(false, std::memory_order_relaxed);
        }
        for (std::thread& thread : threads) thread.join();
    }

private:
    std::mutex m_lock;
    std::vector<std::thread> m_threads;
    std::atomic<bool> m_bAny{false};  // m_threads is not empty
};

void JoinEndedWalks();

CEndedWalks& EndedWalks() {
    // Never destroyed: a walk may still end while the process ends.
    static CEndedWalks* const ended = [] {
        std::atexit(JoinEndedWalks);
        return new CEndedWalks;
    }();
    return *ended;
}

void JoinEndedWalks() {
    EndedWalks().JoinAll();
}

std::atomic<void (*)()> g_readHook{nullptr};
std::atomic<int (*)()> g_readFault{nullptr};

// Reads all n bytes at offset: 0, or the system's error number of a read that failed, or
// kEndOfFile where the file ends first (what it holds, not how it was read). An error a
// later read may not meet (MayReadLater) is tried again a few times, a moment apart.
constexpr int kEndOfFile = -1;
int ReadFully(int fd, void* buf, size_t n, uint64_t offset) {
    if (fd < 0) return EBADF;
    constexpr int kAttempts = 5;
    for (int attempt = 1;; ++attempt) {
        if (auto hook = g_readHook.load(std::memory_order_relaxed)) hook();
        int err = 0;
        if (auto fault = g_readFault.load(std::memory_order_relaxed)) err = fault();
        if (err == 0) {
            errno = 0;
            if (TransferFully(static_cast<uint8_t*>(buf), n, offset,
                              [fd](uint8_t* p, size_t len, off_t at) { return pread(fd, p, len, at); }))
                return 0;
            err = errno != 0 ? errno : kEndOfFile;
        }
        if (!MayReadLater(err) || attempt == kAttempts) return err;
        std::this_thread::sleep_for(std::chrono::milliseconds(5 << attempt));
    }
}

// Opens the store for reading and writing as every file of the home is read (ReadWholeFile):
// its kind is looked at before it is opened, so that a folder, a pipe, a socket or a device
// of its name is never opened (a device may act on an open, a pipe wait for a writer), the
// open itself never waits, and an error a later open may not meet (MayReadLater) is tried
// again a few times, a moment apart. The descriptor, or -1 with the system's error number in
// `err` (EISDIR for a folder, kNotAFileError for anything else that is no plain file).
int OpenStoreFile(const std::string& path, int& err) {
    constexpr int kAttempts = 5;
    for (int attempt = 1;; ++attempt) {
        err = 0;
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            err = S_ISDIR(st.st_mode) ? EISDIR : kNotAFileError;
            return -1;
        }
        const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            // (something else may have come there between the look and the open)
            const bool looked = ::fstat(fd, &st) == 0;
            const int lookError = looked ? 0 : errno;
            if (looked && S_ISREG(st.st_mode)) {
                fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
                return fd;
            }
            err = !looked ? lookError : S_ISDIR(st.st_mode) ? EISDIR : kNotAFileError;
            ::close(fd);
            return -1;
        }
        err = errno;
        if (!MayReadLater(err) || attempt == kAttempts) return -1;
        if (err != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(5 << attempt));
    }
}
}  // namespace

int SortArrayCompare(const CSecusIndex& a, const CSecusIndex& b) {
    if (int32_t(a.m_nMarket) != int32_t(b.m_nMarket))
        return int32_t(a.m_nMarket) < int32_t(b.m_nMarket) ? -1 : 1;
    int c = strncmp(a.m_szCode, b.m_szCode, sizeof a.m_szCode);  // compares as unsigned char
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

CDataFile::CDataFile(uint16_t recordSize, uint16_t recordsPerBlock, uint32_t blockSize)
    : m_nRecordSize(recordSize),
      m_nRecordsPerBlock(recordsPerBlock),
      m_nBlockSize(blockSize),
      m_nHeaderBlocks((blockSize + kHeaderSize - 1) / blockSize) {
    ResetHeader();
    SetCounter(kOffBlockSize, m_nBlockSize);
    SetCounter(kOffBlocksInFile, m_nHeaderBlocks);
    SetCounter(kOffNextFree, m_nHeaderBlocks);
    SetCounter(kOffEntries, 0);
}

void CDataFile::ResetHeader() {
    m_header.reset(static_cast<uint8_t*>(std::calloc(kHeaderSize, 1)));
    if (!m_header) throw std::bad_alloc();
    memcpy(m_header.get(), kName, 8);
}

CDataFile::~CDataFile() {
    Close();
}

void CDataFile::Close() {
    auto lock = Hold();
    if (m_fd >= 0) {
        ::close(m_fd);  // releases the flock as well
        m_fd = -1;
    }
}

bool CDataFile::IsOpen() const {
    return m_fd >= 0;
}

uint32_t CDataFile::Counter(uint32_t offset) const {
    return LoadU32(m_header.get() + offset);
}
void CDataFile::SetCounter(uint32_t offset, uint32_t value) {
    StoreU32(m_header.get() + offset, value);
}

CDataFile::Entry CDataFile::GetEntry(uint32_t slot) const {
    Entry e;
    const uint8_t* p = m_header.get() + kCounterSize + size_t(slot) * kEntrySize;
    e.market = LoadU32(p);
    memcpy(e.code, p + 4, sizeof e.code);
    e.code[sizeof e.code - 1] = 0;
    e.total = LoadU32(p + 132);
    e.first = LoadU32(p + 136);
    e.last = LoadU32(p + 140);
    e.flag = LoadU32(p + 144);
    return e;
}

void CDataFile::PutEntry(uint32_t slot, const Entry& e) {
    uint8_t* p = m_header.get() + kCounterSize + size_t(slot) * kEntrySize;
    StoreU32(p, e.market);
    memcpy(p + 4, e.code, sizeof e.code);
    StoreU32(p + 132, e.total);
    StoreU32(p + 136, e.first);
    StoreU32(p + 140, e.last);
    StoreU32(p + 144, e.flag);
}

std::unique_lock<std::mutex> CDataFile::Hold() {
    std::unique_lock lock(m_lock);
    m_walked.wait(lock, [&] { return !m_bWalking; });
    // The walk is over, its thread ends at once: joined here (with any other store's that
    // is done), so that no thread outlives the walk whatever becomes of the store.
    JoinEndedWalks();
    return lock;
}

void CDataFile::Walk() {
    std::lock_guard lock(m_lock);
    CheckChains(m_nWalkEntries);
    if (m_fd >= 0 && memcmp(m_countersAtOpen, m_header.get(), kCounterSize) != 0) {
        ++m_nRepairs;
        WriteCounters();
    }
    // The thread hands itself over to be joined, and wakes the waiters, under the lock:
    // after it the thread touches nothing of the store, which a waiter may then destroy.
    EndedWalks().Add(std::move(m_walker));
    m_bWalking = false;
    m_walked.notify_all();
}

bool CDataFile::Open(const std::string& path) {
    auto lock = Hold();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_strPath = path;
    m_strKeptAside.clear();
    m_nRepairs = 0;
    m_index.clear();
    m_reusable.clear();
    {
        std::lock_guard versions(m_versionLock);
        m_versions.clear();
    }

    // A folder, a pipe or a device of that name is no store, and not the program's to move
    // nor to open.
    int err = 0;
    int fd = OpenStoreFile(path, err);
    if (fd < 0) {
        if (err == ENOENT) return CreateNew();
        GetAppLog().WriteLog("%s %d block store %s cannot be opened (%d): the run does without it", "CDataFile::Open",
                             1, path.c_str(), err);
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    const int loaded = LoadIndex();
    if (loaded == 0) {
        // The walk of the chains goes on behind the caller's back; the store's other
        // operations wait for it (its first read or write comes from the store's worker).
        m_bWalking = true;
        m_walker = std::thread([this] { Walk(); });
        return true;
    }
    ::close(m_fd);
    m_fd = -1;
    if (loaded != kNotThisStore) {
        // A read that failed (a disk gone or not answering, a permission) says nothing of
        // what the file holds: it stays as it is, and this run does without it.
        GetAppLog().WriteLog("%s %d block store %s cannot be read (%d): the run does without it, the file kept as it is",
                             "CDataFile::Open", 1, path.c_str(), loaded);
        return false;
    }
    // Not a store of this kind, or its header is cut short: keep the bytes for whoever wants
    // to look at them and start afresh.
    m_strKeptAside = KeepAside(path);
    GetAppLog().WriteLog("%s %d block store %s is no store of this kind: kept as %s", "CDataFile::Open", 1,
                         path.c_str(), m_strKeptAside.c_str());
    if (m_strKeptAside.empty()) return false;
    return CreateNew();
}

void CDataFile::StopOnReadError(int err) {
    if (m_fd < 0 || err == kEndOfFile) return;
    // What was read so far may be all there is; what the file holds beyond it is unknown, so
    // nothing of it is mended, cut or written over: the run does without the store.
    GetAppLog().WriteLog("%s %d block store %s cannot be read (%d): the run does without it, the file kept as it is",
                         "CDataFile", 1, m_strPath.c_str(), err);
    ::close(m_fd);
    m_fd = -1;
    m_reusable.clear();
}

bool CDataFile::CreateNew() {
    int fd = ::open(m_strPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    ResetHeader();
    SetCounter(kOffBlockSize, m_nBlockSize);
    SetCounter(kOffBlocksInFile, m_nHeaderBlocks);
    SetCounter(kOffNextFree, m_nHeaderBlocks);
    SetCounter(kOffEntries, 0);
    // The entry table is all zeros: the file is extended past it (the filesystem keeps the
    // hole as zeros) and only the counters are written.
    uint8_t zero = 0;
    if (!WriteAt(uint64_t(m_nHeaderBlocks) * m_nBlockSize, &zero, 1) ||
        !WriteAt(0, m_header.get(), kCounterSize)) {
        ::close(m_fd);
        m_fd = -1;
        unlink(m_strPath.c_str());
        return false;
    }
    return true;
}

bool CDataFile::IsDataBlock(uint32_t block) const {
    return block >= m_nHeaderBlocks && block < Counter(kOffBlocksInFile);
}

int CDataFile::LoadIndex() {
    struct stat st;
    if (fstat(m_fd, &st) != 0) return errno;
    if (uint64_t(st.st_size) < kHeaderSize) return kNotThisStore;
    // The counters, then only the slots the counter says are in use: slots past it are
    // free whatever the file holds there, and stay zero in the image.
    ResetHeader();
    if (const int err = ReadFully(m_fd, m_header.get(), kCounterSize, 0))
        return err == kEndOfFile ? kNotThisStore : err;
    if (memcmp(m_header.get(), kName, 8) != 0 || Counter(kOffBlockSize) != m_nBlockSize)
        return kNotThisStore;
    memcpy(m_countersAtOpen, m_header.get(), kCounterSize);
    const uint32_t used = std::min(Counter(kOffEntries), kMaxEntries);
    if (used > 0)
        if (const int err = ReadFully(m_fd, m_header.get() + kCounterSize, size_t(used) * kEntrySize, kCounterSize))
            return err == kEndOfFile ? kNotThisStore : err;

    // Counters: the data area is what the file really holds; the free pointer must lie
    // past every block an entry names, or an allocation would hand out a block in use.
    uint64_t fileBlocks = uint64_t(st.st_size) / m_nBlockSize;
    uint32_t blocksInFile = Counter(kOffBlocksInFile);
    if (blocksInFile < m_nHeaderBlocks || blocksInFile > fileBlocks)
        blocksInFile = uint32_t(
            std::max<uint64_t>(m_nHeaderBlocks, std::min<uint64_t>(fileBlocks, UINT32_MAX)));
    SetCounter(kOffBlocksInFile, blocksInFile);
    uint32_t entries = std::min(Counter(kOffEntries), kMaxEntries);
    SetCounter(kOffEntries, entries);

    // Slots past the last one ever written are free, whatever the counter claims.
    while (entries > 0) {
        Entry e = GetEntry(entries - 1);
        if (e.market != 0 || e.code[0] != 0 || e.first != 0 || e.total != 0) break;
        --entries;
    }
    SetCounter(kOffEntries, entries);

    std::vector<CSecusIndex> index;
    index.reserve(entries);
    for (uint32_t slot = 0; slot < entries; ++slot) {
        Entry e = GetEntry(slot);  // also terminates the code
        PutEntry(slot, e);
        CSecusIndex item;
        item.m_nMarket = e.market;
        memcpy(item.m_szCode, e.code, sizeof item.m_szCode);
        item.m_nSlot = slot;
        index.push_back(item);
    }
    m_nWalkEntries = entries;

    // Entries arrive in slot order; sort once instead of inserting one by one. A repeated
    // key keeps its first slot, as an ordered insert would.
    std::stable_sort(index.begin(), index.end(), [](const CSecusIndex& a, const CSecusIndex& b) {
        return SortArrayCompare(a, b) < 0;
    });
    index.erase(std::unique(index.begin(), index.end(),
                            [](const CSecusIndex& a, const CSecusIndex& b) {
                                return SortArrayCompare(a, b) == 0;
                            }),
                index.end());
    m_index.assign(index.begin(), index.end());
    std::lock_guard versions(m_versionLock);
    for (const CSecusIndex& item : index)
        m_versions.emplace(std::make_pair(item.m_nMarket, std::string(item.m_szCode)), 0);
    return 0;
}

int CDataFile::FindSlot(uint32_t market, const std::string& code) const {
    if (code.size() >= sizeof(CSecusIndex::m_szCode)) return -1;
    CSecusIndex probe;
    probe.m_nMarket = market;
    memcpy(probe.m_szCode, code.data(), code.size());
    int i = m_index.Find(probe);
    return i < 0 ? -1 : int(m_index[i].m_nSlot);
}

int CDataFile::FindOrAddEntry(uint32_t market, const std::string& code) {
    int slot = FindSlot(market, code);
    if (slot >= 0) return slot;
    uint32_t entries = Counter(kOffEntries);
    if (entries >= kMaxEntries || code.size() >= sizeof(CSecusIndex::m_szCode) ||
        code.find('\0') != std::string::npos)
        return -1;
    Entry e = {};
    e.market = market;
    memcpy(e.code, code.data(), code.size());
    PutEntry(entries, e);
    SetCounter(kOffEntries, entries + 1);
    CSecusIndex item;
    item.m_nMarket = market;
    memcpy(item.m_szCode, code.data(), code.size());
    item.m_nSlot = entries;
    m_index.Insert(item);
    std::lock_guard versions(m_versionLock);
    m_versions.emplace(std::make_pair(market, code), 0);
    return int(entries);
}

namespace {
std::atomic<void (*)()> g_writeHook{nullptr};
std::atomic<int (*)()> g_writeFault{nullptr};
}

void data_file_testing::SetWriteHook(void (*hook)()) {
    g_writeHook = hook;
}

void data_file_testing::SetReadHook(void (*hook)()) {
    g_readHook = hook;
}

void data_file_testing::SetReadFault(int (*fault)()) {
    g_readFault = fault;
}

void data_file_testing::SetWriteFault(int (*fault)()) {
    g_writeFault = fault;
}

bool CDataFile::WriteAt(uint64_t offset, const void* data, size_t n) {
    if (auto hook = g_writeHook.load(std::memory_order_relaxed)) hook();
    auto write = [fd = m_fd](const uint8_t* p, size_t len, off_t at) { return pwrite(fd, p, len, at); };
    if (auto fault = g_writeFault.load(std::memory_order_relaxed)) {
        if (const int err = fault()) {
            TransferFully(static_cast<const uint8_t*>(data), n / 2, offset, write);
            errno = err;
            return Written(false);
        }
    }
    return Written(TransferFully(static_cast<const uint8_t*>(data), n, offset, write));
}

bool CDataFile::Written(bool ok) {
    if (!ok) m_nWriteError = errno ? errno : EIO;
    return ok;
}

bool CDataFile::WriteCounters() {
    return WriteAt(0, m_header.get(), kCounterSize);
}

bool CDataFile::WriteEntry(uint32_t slot) {
    return WriteAt(kCounterSize + uint64_t(slot) * kEntrySize,
                   m_header.get() + kCounterSize + size_t(slot) * kEntrySize, kEntrySize);
}

bool CDataFile::AllocateBlock(uint32_t& block) {
    if (!m_reusable.empty()) {
        // Below the free counter already: the counters stay as they are.
        block = m_reusable.back();
        m_reusable.pop_back();
        m_taken.push_back(block);
        return true;
    }
    uint32_t nextFree = Counter(kOffNextFree);
    uint32_t blocksInFile = Counter(kOffBlocksInFile);
    if (nextFree == UINT32_MAX) return false;
    if (nextFree >= blocksInFile) {
        // Grow in steps of 64 blocks by writing one byte past them; the blocks themselves
        // are never written here.
        uint64_t grown = uint64_t(blocksInFile) + kGrowBlocks;
        if (grown > UINT32_MAX) return false;
        uint8_t zero = 0;
        if (!WriteAt(grown * m_nBlockSize, &zero, 1)) return false;
        SetCounter(kOffBlocksInFile, uint32_t(grown));
    }
    block = nextFree;
    SetCounter(kOffNextFree, nextFree + 1);
    m_taken.push_back(block);
    return true;
}

void CDataFile::ReturnBlocks(const std::vector<uint32_t>& blocks) {
    m_reusable.insert(m_reusable.end(), blocks.begin(), blocks.end());
    std::sort(m_reusable.begin(), m_reusable.end(), std::greater<>());
}

uint32_t CDataFile::GetRepairsAtOpen() {
    auto lock = Hold();
    return m_nRepairs;
}

uint32_t CDataFile::GetReusableBlocks() {
    auto lock = Hold();
    return uint32_t(m_reusable.size());
}

bool CDataFile::ReadBlockHeader(uint32_t block, uint32_t& next, uint32_t& count) {
    uint8_t h[kBlockHeaderSize];
    if (!IsDataBlock(block) || m_fd < 0) return false;
    if (const int err = ReadFully(m_fd, h, sizeof h, uint64_t(block) * m_nBlockSize)) {
        StopOnReadError(err);
        return false;
    }
    next = LoadU32(h);
    count = LoadU32(h + 4);
    return true;
}

uint32_t CDataFile::ReadChain(const Entry& e, uint8_t* out, uint32_t records) {
    uint32_t got = 0;
    uint32_t block = e.first;
    std::vector<uint32_t> visited;
    while (got < records) {
        if (std::find(visited.begin(), visited.end(), block) != visited.end())
            break;  // a loop: what came before it is all there is
        visited.push_back(block);
        uint32_t next, count;
        if (!ReadBlockHeader(block, next, count) || count == 0 || count > m_nRecordsPerBlock) break;
        uint32_t n = std::min(records - got, count);
        if (const int err = ReadFully(m_fd, out + size_t(got) * m_nRecordSize, size_t(n) * m_nRecordSize,
                                      uint64_t(block) * m_nBlockSize + kBlockHeaderSize)) {
            StopOnReadError(err);
            break;
        }
        got += n;
        block = next;
    }
    return got;
}

void CDataFile::CheckChains(uint32_t entries) {
    // Every chain is walked through its links to the end, past its last counted block as
    // well: an append links its new blocks before its entry counts them, and the blocks
    // after a cleared chain's first stay linked for reuse. Whatever a chain reaches is
    // its own; the free counter goes past all of it, so no block any chain reaches is
    // handed out again, whatever the counters on disk said.
    const uint32_t blocksInFile = Counter(kOffBlocksInFile);
    const uint32_t dataBlocks = blocksInFile - m_nHeaderBlocks;
    uint32_t nextFree = std::clamp(Counter(kOffNextFree), m_nHeaderBlocks, blocksInFile);
    struct Link {
        uint32_t block, next, count;
    };
    std::vector<std::vector<Link>> chains(entries);
    std::vector<size_t> countedBlocks(entries, 0);  // how many of a chain's blocks its entry counts
    std::vector<uint32_t> walkedBy(dataBlocks, 0);  // slot + 1 of the chain walking it now
    // Chains that reach a block among their counted blocks, and after them (at most 2).
    std::vector<uint8_t> counted(dataBlocks, 0), tail(dataBlocks, 0);
    std::vector<uint8_t> onChain(dataBlocks, 0);  // kept by a chain after the repairs
    for (uint32_t slot = 0; slot < entries; ++slot) {
        const Entry e = GetEntry(slot);
        std::vector<Link>& chain = chains[slot];
        for (uint32_t b = e.first; IsDataBlock(b) && walkedBy[b - m_nHeaderBlocks] != slot + 1;) {
            walkedBy[b - m_nHeaderBlocks] = slot + 1;
            nextFree = std::max(nextFree, b + 1);
            uint32_t next, count;
            if (!ReadBlockHeader(b, next, count)) break;
            chain.push_back({b, next, count});
            b = next;
        }
        // A read that failed stopped the store: nothing is mended on what could not be read.
        if (m_fd < 0) return;
        const size_t k = e.total == 0 ? 1 : (e.total - 1) / m_nRecordsPerBlock + 1;
        countedBlocks[slot] = std::min(k, chain.size());
        for (size_t i = 0; i < chain.size(); ++i) {
            uint8_t& n =
                (i < countedBlocks[slot] ? counted : tail)[chain[i].block - m_nHeaderBlocks];
            n = uint8_t(std::min(n + 1, 2));
        }
    }
    SetCounter(kOffNextFree, nextFree);

    for (uint32_t slot = 0; slot < entries; ++slot) {
        const std::vector<Link>& chain = chains[slot];
        // A block counted by two chains belongs to neither for sure; a block after the
        // counted ones belongs to the chain only when no other chain reaches it.
        auto own = [&](size_t i) {
            const uint32_t b = chain[i].block - m_nHeaderBlocks;
            return i < countedBlocks[slot] ? counted[b] == 1 : counted[b] == 0 && tail[b] == 1;
        };
        const Entry was = GetEntry(slot);
        Entry e = was;
        // The counted records: full blocks, then the last one's share.
        uint32_t got = 0;
        size_t kept = 0;  // blocks kept, counted ones first
        if (!chain.empty() && own(0) && e.total == 0) kept = 1;
        while (got < e.total && kept < chain.size() && own(kept)) {
            const Link& l = chain[kept];
            if (l.count == 0 || l.count > m_nRecordsPerBlock) break;
            got += std::min(e.total - got, l.count);
            ++kept;
            if (got < e.total && l.count < m_nRecordsPerBlock) break;  // only a full block goes on
        }
        const size_t lastCounted = kept;  // one past the block of the last counted record
        while (kept > 0 && kept < chain.size() && own(kept)) ++kept;
        if (kept == 0) {
            e.first = e.last = e.total = 0;
        } else {
            e.total = got;
            e.last = chain[lastCounted - 1].block;
            // The chain ends where its own blocks end: a link on from there (to another
            // chain's block, back into this chain, or outside the data area) is cut, so
            // no append follows it.
            const Link& end = chain[kept - 1];
            if (end.next != 0) {
                uint8_t h[kBlockHeaderSize] = {};
                StoreU32(h + 4, end.count);
                // A link that could not be cut still leads on: what it reaches is not
                // handed out again, or the next append would follow it into new owners.
                if (!WriteAt(uint64_t(end.block) * m_nBlockSize, h, sizeof h))
                    for (size_t i = kept; i < chain.size(); ++i)
                        onChain[chain[i].block - m_nHeaderBlocks] = 1;
                ++m_nRepairs;
            }
        }
        bool entryOnDisk = true;
        if (memcmp(&e, &was, sizeof e) != 0) {
            PutEntry(slot, e);
            entryOnDisk = WriteEntry(slot);
            ++m_nRepairs;
        }
        // An entry the disk would not take still names its old chain there: none of it is
        // handed out again, or the next open would find it under two owners.
        const size_t held = entryOnDisk ? kept : chain.size();
        for (size_t i = 0; i < held; ++i) onChain[chain[i].block - m_nHeaderBlocks] = 1;
    }

    // What no chain keeps below the free counter is free to take again.
    m_reusable.clear();
    for (uint32_t b = nextFree; b-- > m_nHeaderBlocks;)
        if (!onChain[b - m_nHeaderBlocks]) m_reusable.push_back(b);
}

uint32_t CDataFile::ReadableRecords(const Entry& e) const {
    // A damaged total must not size the read: no chain holds more than the data area.
    uint64_t room = uint64_t(Counter(kOffBlocksInFile) - m_nHeaderBlocks) * m_nRecordsPerBlock;
    return uint32_t(std::min<uint64_t>(e.total, room));
}

uint32_t CDataFile::ReadItems(uint32_t market, const std::string& code, std::vector<uint8_t>& out) {
    auto lock = Hold();
    out.clear();
    int slot = FindSlot(market, code);
    if (m_fd < 0 || slot < 0) return 0;
    Entry e = GetEntry(uint32_t(slot));
    uint32_t n = ReadableRecords(e);
    if (n == 0) return 0;
    out.resize(size_t(n) * m_nRecordSize);
    uint32_t got = ReadChain(e, out.data(), n);
    if (m_fd < 0) got = 0;  // stopped by a read that failed: the run does without the store
    out.resize(size_t(got) * m_nRecordSize);
    return got;
}

namespace {
// Chain versions of every store come from one counter, so no two are ever the same.
std::atomic<uint64_t> g_nextChainVersion{1};
}  // namespace

uint64_t CDataFile::VersionLocked(int slot, uint32_t market, const std::string& code) {
    if (slot < 0) return 0;
    std::lock_guard versions(m_versionLock);
    uint64_t& v = m_versions[{market, code}];
    if (v == 0) v = g_nextChainVersion++;
    return v;
}

void CDataFile::NewVersionLocked(int slot, uint32_t market, const std::string& code) {
    if (slot < 0) return;
    std::lock_guard versions(m_versionLock);
    m_versions[{market, code}] = g_nextChainVersion++;
}

uint64_t CDataFile::GetChainVersion(uint32_t market, const std::string& code) {
    // Not m_lock: a save or read of a long chain holds it across the disk. Every entry has
    // its place in m_versions, so a chain is told from none without the index.
    std::lock_guard versions(m_versionLock);
    auto it = m_versions.find({market, code});
    if (it == m_versions.end()) return 0;
    if (it->second == 0) it->second = g_nextChainVersion++;
    return it->second;
}

uint32_t CDataFile::ReadDayItems(uint32_t market, const std::string& code,
                                 std::vector<CDayItem>& out, uint64_t* version) {
    auto lock = Hold();
    out.clear();
    int slot = FindSlot(market, code);
    if (version) *version = VersionLocked(slot, market, code);
    if (m_fd < 0 || slot < 0 || m_nRecordSize != sizeof(CDayItem)) return 0;
    Entry e = GetEntry(uint32_t(slot));
    uint32_t n = ReadableRecords(e);
    if (n == 0) return 0;
    out.resize(n);
    uint32_t got = ReadChain(e, reinterpret_cast<uint8_t*>(out.data()), n);
    if (m_fd < 0) got = 0;  // stopped by a read that failed: the run does without the store
    out.resize(got);
    return got;
}

uint32_t CDataFile::GetItemCount(uint32_t market, const std::string& code) {
    auto lock = Hold();
    int slot = FindSlot(market, code);
    return slot < 0 ? 0 : GetEntry(uint32_t(slot)).total;
}

uint32_t CDataFile::GetEntriesInUse() {
    auto lock = Hold();
    return Counter(kOffEntries);
}
uint32_t CDataFile::GetBlocksInFile() {
    auto lock = Hold();
    return Counter(kOffBlocksInFile);
}
uint32_t CDataFile::GetNextFreeBlock() {
    auto lock = Hold();
    return Counter(kOffNextFree);
}

bool CDataFile::AppendItems(uint32_t count, uint32_t market, const std::string& code,
                            const void* records) {
    auto lock = Hold();
    const bool done = AppendLocked(count, market, code, records);
    NewVersionLocked(FindSlot(market, code), market, code);
    return done;
}

bool CDataFile::ReplaceItems(uint32_t count, uint32_t market, const std::string& code,
                             const void* records, uint64_t* version) {
    auto lock = Hold();
    const bool done = ClearLocked(market, code) && AppendLocked(count, market, code, records);
    const int slot = FindSlot(market, code);
    NewVersionLocked(slot, market, code);
    if (version) *version = VersionLocked(slot, market, code);
    return done;
}

bool CDataFile::ReplaceItemsFrom(uint32_t keep, uint32_t count, uint32_t market,
                                 const std::string& code, const void* records, uint64_t& version,
                                 int* errorCode) {
    auto lock = Hold();
    if (errorCode) *errorCode = 0;
    int slot = FindSlot(market, code);
    if (m_fd < 0) return false;
    if (keep > 0 && (slot < 0 || VersionLocked(slot, market, code) != version ||
                     GetEntry(uint32_t(slot)).total < keep))
        return false;  // the chain is not the one the saver knows
    m_nWriteError = 0;
    bool done = true;
    if (slot >= 0) done = keep == 0 ? ClearLocked(market, code) : TruncateLocked(uint32_t(slot), keep);
    done = done && AppendLocked(count, market, code, records);
    if (!done && errorCode) *errorCode = m_nWriteError ? m_nWriteError : EIO;
    slot = FindSlot(market, code);
    NewVersionLocked(slot, market, code);
    version = VersionLocked(slot, market, code);
    return done;
}

bool CDataFile::ClearItems(uint32_t market, const std::string& code) {
    auto lock = Hold();
    const bool done = ClearLocked(market, code);
    NewVersionLocked(FindSlot(market, code), market, code);
    return done;
}

bool CDataFile::TruncateLocked(uint32_t slot, uint32_t keep) {
    Entry e = GetEntry(slot);
    if (keep >= e.total) return true;
    if (keep == 0) {
        e.last = e.first;
    } else {
        // Every block of a chain but its last is full: record keep - 1 lies in block number
        // (keep - 1) / records per block of the chain.
        uint32_t block = e.first;
        for (uint32_t hops = (keep - 1) / m_nRecordsPerBlock; hops > 0; --hops) {
            uint32_t next, count;
            if (!ReadBlockHeader(block, next, count) || !IsDataBlock(next)) return false;
            block = next;
        }
        e.last = block;
    }
    // The blocks after the new last one stay linked, for the appends to come.
    e.total = keep;
    e.flag = 0;
    PutEntry(slot, e);
    return WriteEntry(slot);
}

bool CDataFile::AppendLocked(uint32_t count, uint32_t market, const std::string& code,
                             const void* records) {
    if (!records || count == 0) return true;
    if (m_fd < 0) return false;
    m_taken.clear();
    bool linked = false;  // a write that may make the blocks taken reachable was tried
    const bool done = AppendPlanned(count, market, code, records, linked);
    // Blocks nothing on disk reaches yet go back to be taken again; once a link to them may
    // have been written they are the chain's own tail (the next append goes on through
    // them), or, when the link did not make it, found by the next open's walk.
    if (!done && !linked) ReturnBlocks(m_taken);
    m_taken.clear();
    return done;
}

bool CDataFile::AppendPlanned(uint32_t count, uint32_t market, const std::string& code,
                              const void* records, bool& linked) {
    uint32_t entriesBefore = Counter(kOffEntries);
    int slot = FindOrAddEntry(market, code);
    if (slot < 0) return false;
    const bool newEntry = Counter(kOffEntries) != entriesBefore;
    bool countersDirty = newEntry;
    Entry e = GetEntry(uint32_t(slot));
    if (uint64_t(e.total) + count > UINT32_MAX) return false;

    // First the plan: which block takes which records, with the link each block header
    // gets. Blocks the chain needs beyond its links are taken from the free counter here,
    // in memory only.
    struct Piece {
        uint32_t block, from, n, next;
    };
    std::vector<Piece> pieces;
    bool lastIsFresh = false;  // allocated in this call: its old bytes mean nothing
    if (e.first == 0) {
        if (!AllocateBlock(e.first)) return false;
        e.last = e.first;
        e.total = 0;
        lastIsFresh = true;
        countersDirty = true;
    }
    uint32_t remaining = count;
    // A full last block takes no records but its link: the chain goes on after it, never
    // over it.
    uint32_t p = e.total % m_nRecordsPerBlock;
    if (e.total > 0 && p == 0) p = m_nRecordsPerBlock;
    uint32_t block = e.last;
    for (;;) {
        uint32_t next = 0, cnt = 0;
        if (lastIsFresh || !ReadBlockHeader(block, next, cnt)) next = 0;
        if (m_fd < 0) return false;  // the link could not be read: never written over
        // A zero or damaged link never leads into the header or back into the chain.
        if (!IsDataBlock(next) || next == block || next == e.first) next = 0;
        uint32_t room = m_nRecordsPerBlock - p;
        uint32_t n = std::min(remaining, room);
        bool more = remaining > room;
        bool nextIsFresh = false;
        if (more && next == 0) {
            if (!AllocateBlock(next)) return false;
            countersDirty = true;
            nextIsFresh = true;
        }
        pieces.push_back({block, p, n, next});
        remaining -= n;
        if (!more) break;
        block = next;
        lastIsFresh = nextIsFresh;
        p = 0;
    }

    // Then the writes, in an order that leaves a sound file wherever a kill stops them:
    // the counters first, so that every block this append links in is already taken when
    // a link to it reaches the file; the blocks from the end of the chain backwards, so a
    // link never leads to a block not yet written; the entry last, which makes the records
    // count. Until then the chain may run on past its last counted block: such links are
    // the chain's own, and the next append goes on through them.
    if (newEntry && !WriteEntry(uint32_t(slot))) return false;
    if (countersDirty && !WriteCounters()) return false;
    size_t offset = size_t(count) * m_nRecordSize;
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
        offset -= size_t(it->n) * m_nRecordSize;
        uint8_t h[kBlockHeaderSize] = {};
        StoreU32(h, it->next);
        StoreU32(h + 4, it->from + it->n);
        uint64_t base = uint64_t(it->block) * m_nBlockSize;
        if (it->n > 0 &&
            !WriteAt(base + kBlockHeaderSize + uint64_t(it->from) * m_nRecordSize,
                     static_cast<const uint8_t*>(records) + offset, size_t(it->n) * m_nRecordSize))
            return false;
        if (std::find(m_taken.begin(), m_taken.end(), it->block) == m_taken.end()) linked = true;
        if (!WriteAt(base, h, sizeof h)) return false;
    }
    e.last = pieces.back().block;
    e.total += count;
    e.flag = 0;
    PutEntry(uint32_t(slot), e);
    linked = true;
    return WriteEntry(uint32_t(slot));
}

bool CDataFile::ClearLocked(uint32_t market, const std::string& code) {
    int slot = FindSlot(market, code);
    if (m_fd < 0 || slot < 0) return true;
    Entry e = GetEntry(uint32_t(slot));
    if (e.total == 0) return true;
    e.total = 0;
    e.flag = 0;
    e.last = e.first;
    PutEntry(uint32_t(slot), e);
    return WriteEntry(uint32_t(slot));
}
