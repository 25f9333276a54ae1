#pragma once
// Application information: the program directory and data path, the current China-time
// date and time (refreshed every second by the main frame's clock), and the security
// list as the server sent it: one compressed block, kept byte for byte so that the next
// code-table request can name the version held (its CRC-16).
//
// "code.dat" (program directory, little-endian): u16 CRC-16/XMODEM of the block, u32
// length L, then the L bytes of the block (an LZHUF stream of the table below).
// The decoded table: u32 N, then N entries {u32 market, string code, string name}, strings
// being u16 length + GBK bytes. A table is taken whole or not at all, within the bounds of
// a real market (protocol/Wire.h): a count that lies, too many entries or a block that
// does not decode is refused, and whatever table was held before stays, in memory and in
// "code.dat".

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "protocol/Wire.h"

// Asked between the steps of a long parse; true ends it without touching anything.
using CodeTableCancel = std::function<bool()>;

class CAppInfo {
public:
    static constexpr uint32_t kMaxCodeTable = wire::kMaxCodeTableDownload;  // compressed bytes

    CAppInfo() = default;

    // Program directory = the layer's program directory (platform::GetProgramDir: the
    // user's Tarrow home, made current at start), with a trailing '/'; data path the same;
    // the clock; then "code.dat" is loaded on a thread of its own (StartCodeTableLoad).
    void Init();
    // Test and start-up hook: both directories at once (a trailing '/' is added).
    void SetProgramDir(const std::string& dir);
    const std::string& GetProgramDir() const { return m_strProgramDir; }
    const std::string& GetDataPath() const { return m_strDataPath; }

    // China time, whatever the machine's zone. The main frame's timer ticks it on the UI
    // thread while the store's worker and the network thread read it: each value is read
    // and written whole (atomically), and a reader that needs two of them together takes
    // them once and passes them on.
    void UpdateClock();
    // Sets the clock to a given China date (yyyymmdd) and time (hhmmss): tests, replays.
    void SetClock(uint32_t date, uint32_t time);
    uint32_t GetToday() const { return m_nToday.load(std::memory_order_relaxed); }
    uint32_t GetNow() const { return m_nNow.load(std::memory_order_relaxed); }
    uint32_t GetSecondsOfDay() const { return m_nSecondsOfDay.load(std::memory_order_relaxed); }

    // The held compressed code table.
    std::vector<uint8_t> GetCodeTable() const;
    uint32_t GetCodeTableLength() const;
    uint16_t GetCodeTableChecksum() const;
    void SetCodeTableChecksum(uint16_t checksum);
    // Replaces the held block; the checksum is recomputed.
    void SetCodeTable(std::vector<uint8_t> block);
    // Sets the checksum to the CRC-16 of the held block and returns it.
    uint16_t RecomputeChecksum();

    // A code-table download is collected apart from the held block and replaces it only
    // when every announced byte has arrived: a cut-off or oversized download never
    // becomes the held table (nor, at exit, "code.dat").
    bool BeginCodeTableDownload(uint32_t total);  // false: total above kMaxCodeTable
    bool AppendCodeTableChunk(const uint8_t* data, uint32_t length);  // false: past the total
    bool CommitCodeTableDownload();  // false: incomplete (the download is dropped)
    void AbortCodeTableDownload();

    // Start-up: reads "code.dat" and builds the securities from it, names without spaces
    // and with their abbreviations, as the data centre's start-up leaves them. The block
    // becomes the held one only when its table is taken whole. A missing file gives no
    // securities; a file whose length or CRC does not check out, or whose table is
    // refused, is kept aside and ignored, so that the next login asks for the whole
    // table. False in those cases and when cancelled.
    bool LoadCodeTable(const CodeTableCancel& cancelled = {});
    // LoadCodeTable on a thread of its own, so that the rest of start-up goes on
    // meanwhile. WaitForCodeTable waits for it to end (at once when none runs);
    // CancelCodeTableLoad (any thread) makes it end soon, touching nothing.
    void StartCodeTableLoad();
    void WaitForCodeTable();
    void CancelCodeTableLoad();
    // Waits at most `bound` for the load: true when it has ended. Otherwise it goes on,
    // and once it has built the securities it posts UM_CODELIST_READY with wParam
    // kCodeListFromFile to the main frame, whose windows then look them up again.
    bool WaitForCodeTable(std::chrono::milliseconds bound);
    // A downloaded table, parsed before anything is kept: when it is taken whole it
    // builds the securities, becomes the held block and is written to "code.dat" at once
    // (a crash later must not cost the next start its list). False, with a log line, when
    // it is refused or cancelled: the held block, the securities and the file stay. A
    // refusal (not a cancel) sets refused to true.
    bool AcceptCodeTable(std::vector<uint8_t> fresh, const CodeTableCancel& cancelled = {},
                         bool* refused = nullptr);
    // Exit: writes "code.dat" atomically, unless no block (or checksum 0) is held.
    bool SaveCodeTable();

    void Release();

private:
    std::string m_strProgramDir;
    std::string m_strDataPath;
    std::atomic<uint32_t> m_nToday{0};
    std::atomic<uint32_t> m_nNow{0};
    std::atomic<uint32_t> m_nSecondsOfDay{0};

    mutable std::mutex m_codeLock;  // the network thread fills, the worker reads
    std::vector<uint8_t> m_codeTable;
    uint16_t m_nCodeChecksum = 0;
    uint64_t m_nCodeGeneration = 0;  // counts the blocks held, so a late load stands aside
    std::thread m_loader;
    std::atomic<bool> m_bCancelLoad{false};
    std::mutex m_loadLock;
    std::condition_variable m_loadEnded;
    bool m_bLoadEnded = true;
    bool m_bLoadLate = false;  // start-up went on without it: it says when it is done
    std::vector<uint8_t> m_download;
    uint32_t m_nDownloadTotal = 0;
    bool m_bDownloading = false;
};

CAppInfo* GetAppInfo();

// Builds or updates the data centre's securities from a compressed code table. The
// worker's form (forWorker) removes spaces from the names and builds the abbreviations;
// the start-up form keeps the names as they are. The table is taken whole or not at all:
// false, with a log line and nothing touched, when the block does not decode, decodes
// past kMaxCodeTableBytes, or holds a table that is malformed (a count that lies, more
// entries than a market lists), and when cancelled before the securities are touched.
// Entries whose code no table may hold are left out, logged. The securities are made in
// one merge (n log n). entries receives the number of entries applied.
bool ParseCodeTable(const std::vector<uint8_t>& compressed, bool forWorker,
                    uint32_t* entries = nullptr, const CodeTableCancel& cancelled = {});
