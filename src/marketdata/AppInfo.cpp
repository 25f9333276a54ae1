#include "marketdata/AppInfo.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "foundation/AtomicFile.h"
#include "foundation/Buffer.h"
#include "foundation/Crc16.h"
#include "foundation/DateTime.h"
#include "foundation/FileName.h"
#include "foundation/MyLog.h"
#include "foundation/ParseError.h"
#include "foundation/TextCodec.h"
#include "home/ProgramDir.h"
#include "marketdata/DataCenter.h"
#include "marketdata/Lzhuf.h"
#include "marketdata/MarketHooks.h"
#include "marketdata/Security.h"
#include "protocol/Bodies.h"
#include "protocol/Wire.h"

namespace {
// One table is applied at a time: the start-up load, a download and the reparse after a
// "current" reply never interleave their updates of the same records.
std::mutex& ApplyLock() {
    static std::mutex lock;
    return lock;
}

// A decoded table, checked and ready to apply: the entries to apply in the order of the
// data centre's table, one per security (of entries with the same code the first
// spelling and the last name and decimals count, as applying them one by one would give).
struct CodeList {
    std::vector<wire::CodeTableContent::Entry> entries;
    uint32_t applied = 0;  // entries taken, duplicates included
};

// The order of the data centre's table (CDataCenter::CompareCode) by keys: the market,
// the first eight bytes of the code in lower case (codes are ASCII), and only for two
// codes that share those the whole code; the position last, so that of equal codes the
// first sent comes first. A key is two words, compared as one 128-bit number: the market
// (signed, as the table orders it) and the prefix's first half, then the prefix's second
// half and the position.
void SortCodeList(CodeList& list, std::vector<uint32_t> valid) {
    struct Key {
        uint64_t high;
        uint64_t low;
        uint64_t Prefix() const { return high << 32 | low >> 32; }
        uint32_t Entry() const { return uint32_t(low); }
    };
    const auto& entries = list.entries;
    std::vector<Key> keys;
    keys.reserve(valid.size());
    for (uint32_t i : valid) {
        const std::string& code = entries[i].code;
        uint64_t prefix = 0;
        for (size_t b = 0; b < 8; ++b) {
            const uint8_t c = b < code.size() ? uint8_t(code[b]) : 0;
            prefix = prefix << 8 | uint8_t(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
        }
        const uint64_t market = uint32_t(int32_t(entries[i].market)) ^ 0x80000000u;
        keys.push_back({market << 32 | prefix >> 32, prefix << 32 | i});
    }
    valid = {};
    const auto before = [&entries](const Key& a, const Key& b) {
        if (a.high != b.high) return a.high < b.high;
        if (a.low >> 32 != b.low >> 32) return a.low < b.low;
        const std::string& codeA = entries[a.Entry()].code;
        const std::string& codeB = entries[b.Entry()].code;
        if (codeA.size() > 8 || codeB.size() > 8)
            if (int c = strcasecmp(codeA.c_str(), codeB.c_str())) return c < 0;
        return a.low < b.low;
    };
    // A server sends its list in order as a rule.
    if (!std::is_sorted(keys.begin(), keys.end(), before)) std::sort(keys.begin(), keys.end(), before);
    // The entries move once, into that order: what follows walks them, and the records
    // made for them, from front to back.
    std::vector<wire::CodeTableContent::Entry> sorted;
    sorted.reserve(keys.size());
    for (size_t k = 0; k < keys.size(); ++k) {
        auto& entry = list.entries[keys[k].Entry()];
        if (k > 0 && keys[k].high == keys[k - 1].high && keys[k].Prefix() == keys[k - 1].Prefix() &&
            strcasecmp(entry.code.c_str(), sorted.back().code.c_str()) == 0) {
            sorted.back().name = std::move(entry.name);
            sorted.back().decimals = entry.decimals;
        } else {
            sorted.push_back(std::move(entry));
        }
    }
    list.entries = std::move(sorted);
}

// Decodes a compressed table and checks it. False, with the reason, when the table is
// refused as a whole.
bool DecodeCodeList(const std::vector<uint8_t>& compressed, CodeList& list, std::string& why) {
    // The decoded size leads the stream: a table larger than any market's is refused
    // before a byte of it is decoded.
    if (const uint32_t size = LzhufDecodedSize(compressed.data(), compressed.size());
        size > wire::kMaxCodeTableBytes) {
        why = "it decodes to " + std::to_string(size) + " bytes, more than any market's (" +
              std::to_string(wire::kMaxCodeTableBytes) + ")";
        return false;
    }
    CBuffer in;
    if (!DecodeLzhuf(compressed.data(), compressed.size(), in)) {
        why = "the block does not decode";
        return false;
    }
    in.m_bShrinkLocked = true;
    wire::CodeTableContent table;
    try {
        table.Decode(in);
    } catch (const CParseError& e) {
        why = e.what();
        return false;
    }
    list.entries = std::move(table.entries);
    // Refused entries are logged, the first few one by one and then as a count, so that a
    // table full of them cannot flood the log.
    constexpr uint32_t kLoggedRefusals = 10;
    uint32_t refused = 0;
    std::vector<uint32_t> valid;
    valid.reserve(list.entries.size());
    for (uint32_t i = 0; i < list.entries.size(); ++i) {
        const wire::CodeTableContent::Entry& entry = list.entries[i];
        std::string reason;
        if (!IsValidSecurityCode(entry.code, &reason)) {
            if (++refused <= kLoggedRefusals)
                GetAppLog().WriteLog("code table entry %u refused: market %u, code %s: %s",
                                     i + 1, entry.market, QuoteForLog(entry.code).c_str(),
                                     reason.c_str());
            continue;
        }
        valid.push_back(i);
    }
    if (refused > kLoggedRefusals)
        GetAppLog().WriteLog("code table: %u entries refused in all", refused);
    list.applied = uint32_t(valid.size());
    SortCodeList(list, std::move(valid));
    return true;
}

// Builds or updates the securities of the list; false when cancelled before the table
// changed. The caller holds ApplyLock.
bool ApplyCodeList(CodeList& list, bool forWorker, const CodeTableCancel& cancelled) {
    if (cancelled && cancelled()) return false;
    CDataCenter* centre = GetDataCenter();
    std::vector<CIndSecuCode> codes;
    codes.reserve(list.entries.size());
    for (const auto& entry : list.entries) codes.emplace_back(int32_t(entry.market), entry.code);
    const std::vector<CSecurity*> records = centre->FindOrAddSecurities(codes, cancelled);
    if (records.size() != codes.size()) return false;
    codes = {};
    std::vector<std::string_view> gbkNames;
    gbkNames.reserve(list.entries.size());
    for (size_t k = 0; k < list.entries.size(); ++k) {
        std::string& gbk = list.entries[k].name;
        if (forWorker) {
            // In GBK a space byte is always a space, never part of a character: taken out
            // here, it is out of the name in any encoding.
            gbk.erase(std::remove(gbk.begin(), gbk.end(), ' '), gbk.end());
            records[k]->SetAbbreviations(centre->MakeAbbreviationsGbk(gbk));
        }
        gbkNames.push_back(gbk);
    }
    const std::vector<std::string> names = AnsiToUtf8Each(gbkNames);
    gbkNames = {};
    static const uint8_t kFlags13[2] = {3, 3};
    for (size_t k = 0; k < records.size(); ++k) {
        CSecurity* security = records[k];
        security->SetThreeDecimals(HasThreeDecimals(security->GetCode(), list.entries[k].decimals));
        // The quote values are read under the security's lock (a chart taking its price
        // divisor on the window's thread while the worker parses a downloaded table).
        std::lock_guard lock(security->GetLock());
        if (forWorker) {
            security->SetName(names[k]);
            security->GetValues().SetValue(kQuotePriceDivisor, 1000);
            security->GetValues().SetBlob(kQuoteFlags13, kFlags13, 2);
            security->SetSecurityType();
        } else {
            security->SetName(names[k]);
            security->GetValues().SetValue(kQuotePriceDivisor, 1000);
            security->SetSecurityType();
            security->GetValues().SetBlob(kQuoteFlags13, kFlags13, 2);
        }
    }
    return true;
}
}  // namespace

void CAppInfo::Init() {
    SetProgramDir(platform::GetProgramDir());
    UpdateClock();
    StartCodeTableLoad();
}

void CAppInfo::StartCodeTableLoad() {
    WaitForCodeTable();
    m_bCancelLoad = false;
    {
        std::lock_guard lock(m_loadLock);
        m_bLoadEnded = false;
        m_bLoadLate = false;
    }
    m_loader = std::thread([this] {
        const bool loaded = LoadCodeTable([this] { return m_bCancelLoad.load(); });
        bool late = false;
        {
            std::lock_guard lock(m_loadLock);
            m_bLoadEnded = true;
            late = m_bLoadLate;
        }
        m_loadEnded.notify_all();
        if (loaded && late) PostToMainFrame(UM_CODELIST_READY, kCodeListFromFile, 0);
    });
}

void CAppInfo::WaitForCodeTable() {
    if (m_loader.joinable()) m_loader.join();
}

bool CAppInfo::WaitForCodeTable(std::chrono::milliseconds bound) {
    {
        std::unique_lock lock(m_loadLock);
        if (!m_loadEnded.wait_for(lock, bound, [this] { return m_bLoadEnded; })) {
            m_bLoadLate = true;
            return false;
        }
    }
    WaitForCodeTable();
    return true;
}

void CAppInfo::CancelCodeTableLoad() {
    m_bCancelLoad = true;
}

void CAppInfo::SetProgramDir(const std::string& dir) {
    m_strProgramDir = dir;
    if (m_strProgramDir.empty() || m_strProgramDir.back() != '/') m_strProgramDir += '/';
    m_strDataPath = m_strProgramDir;
}

void CAppInfo::UpdateClock() {
    ChinaDateTime now = ChinaNow();
    m_nToday = now.date;
    m_nNow = now.time;
    m_nSecondsOfDay = now.secondsOfDay;
}

std::vector<uint8_t> CAppInfo::GetCodeTable() const {
    std::lock_guard lock(m_codeLock);
    return m_codeTable;
}

uint32_t CAppInfo::GetCodeTableLength() const {
    std::lock_guard lock(m_codeLock);
    return uint32_t(m_codeTable.size());
}

uint16_t CAppInfo::GetCodeTableChecksum() const {
    std::lock_guard lock(m_codeLock);
    return m_nCodeChecksum;
}

void CAppInfo::SetCodeTableChecksum(uint16_t checksum) {
    std::lock_guard lock(m_codeLock);
    m_nCodeChecksum = checksum;
}

void CAppInfo::SetCodeTable(std::vector<uint8_t> block) {
    std::lock_guard lock(m_codeLock);
    m_codeTable = std::move(block);
    m_nCodeChecksum = Crc16(m_codeTable.size(), m_codeTable.data());
    ++m_nCodeGeneration;
}

uint16_t CAppInfo::RecomputeChecksum() {
    std::lock_guard lock(m_codeLock);
    m_nCodeChecksum = Crc16(m_codeTable.size(), m_codeTable.data());
    return m_nCodeChecksum;
}

bool CAppInfo::BeginCodeTableDownload(uint32_t total) {
    std::lock_guard lock(m_codeLock);
    m_download.clear();
    m_bDownloading = total <= kMaxCodeTable;
    m_nDownloadTotal = m_bDownloading ? total : 0;
    if (m_bDownloading) m_download.reserve(total);
    return m_bDownloading;
}

bool CAppInfo::AppendCodeTableChunk(const uint8_t* data, uint32_t length) {
    std::lock_guard lock(m_codeLock);
    if (!m_bDownloading || uint64_t(m_download.size()) + length > m_nDownloadTotal) {
        m_download.clear();
        m_bDownloading = false;
        return false;
    }
    m_download.insert(m_download.end(), data, data + length);
    return true;
}

bool CAppInfo::CommitCodeTableDownload() {
    std::lock_guard lock(m_codeLock);
    bool complete = m_bDownloading && m_download.size() == m_nDownloadTotal;
    if (complete) {
        m_codeTable = std::move(m_download);
        m_nCodeChecksum = Crc16(m_codeTable.size(), m_codeTable.data());
        ++m_nCodeGeneration;
    }
    m_download = {};
    m_bDownloading = false;
    return complete;
}

void CAppInfo::AbortCodeTableDownload() {
    std::lock_guard lock(m_codeLock);
    m_download = {};
    m_bDownloading = false;
}

bool CAppInfo::LoadCodeTable(const CodeTableCancel& cancelled) {
    const std::string path = m_strDataPath + "code.dat";
    uint64_t generation = 0;
    {
        std::lock_guard lock(m_codeLock);
        generation = m_nCodeGeneration;
    }
    // A table that arrived while this one was read is newer: it stays, and so does its file.
    auto overtaken = [&] {
        std::lock_guard lock(m_codeLock);
        return m_nCodeGeneration != generation;
    };
    auto refuse = [&](const std::string& why) {
        std::lock_guard apply(ApplyLock());
        if (overtaken()) return false;
        GetAppLog().WriteLog("code.dat refused, kept aside: %s", why.c_str());
        KeepAside(path);
        return false;
    };
    // Read only when it can be a code table at all: a file of gigabytes is not read in.
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size == 0) return false;
    if (size > 6 + uint64_t(kMaxCodeTable))
        return refuse(std::to_string(size) + " bytes is more than any code table");
    // A read that fails says nothing of the table: the file stays as it is, and the list
    // comes from the server (whose table, once taken, is the one written).
    std::string bytes;
    int readError = 0;
    if (!ReadWholeFile(path, bytes, nullptr, &readError)) {
        GetAppLog().WriteLog("code.dat could not be read (%d), kept as it is", readError);
        return false;
    }
    if (bytes.size() < 6) return refuse("the file ends inside its header");
    const auto* head = reinterpret_cast<const uint8_t*>(bytes.data());
    const uint16_t checksum = uint16_t(head[0] | head[1] << 8);
    const uint32_t length = uint32_t(head[2]) | uint32_t(head[3]) << 8 | uint32_t(head[4]) << 16 |
                            uint32_t(head[5]) << 24;
    if (length > kMaxCodeTable)
        return refuse("length " + std::to_string(length) + " is beyond any code table");
    if (length > bytes.size() - 6)
        return refuse("the block announces " + std::to_string(length) + " bytes, " +
                      std::to_string(bytes.size() - 6) + " follow");
    std::vector<uint8_t> block(head + 6, head + 6 + length);
    std::string().swap(bytes);
    // The checksum names the held version to the server; a block that does not match it
    // was damaged on disk and must not be offered as current.
    if (!block.empty() && Crc16(block.size(), block.data()) != checksum)
        return refuse("the checksum does not match the block");
    if (block.empty()) {
        std::lock_guard lock(m_codeLock);
        if (m_nCodeGeneration != generation) return false;
        m_codeTable.clear();
        m_nCodeChecksum = checksum;
        return true;
    }
    CodeList list;
    std::string why;
    if (!DecodeCodeList(block, list, why)) return refuse(why);
    // The held block names the version to the server, which then says "current": only a
    // block whose table was taken may be held.
    std::lock_guard apply(ApplyLock());
    if (overtaken() || !ApplyCodeList(list, true, cancelled)) return false;
    std::lock_guard lock(m_codeLock);
    m_codeTable = std::move(block);
    m_nCodeChecksum = checksum;
    ++m_nCodeGeneration;
    return true;
}

bool CAppInfo::AcceptCodeTable(std::vector<uint8_t> fresh, const CodeTableCancel& cancelled,
                               bool* refused) {
    if (refused) *refused = false;
    CodeList list;
    std::string why;
    if (!DecodeCodeList(fresh, list, why)) {
        GetAppLog().WriteLog("code table refused, the held one stays: %s", why.c_str());
        if (refused) *refused = true;
        return false;
    }
    std::lock_guard apply(ApplyLock());
    if (!ApplyCodeList(list, true, cancelled)) return false;
    SetCodeTable(std::move(fresh));
    if (!SaveCodeTable()) GetAppLog().WriteLog("code.dat could not be written");
    return true;
}

bool CAppInfo::SaveCodeTable() {
    CBuffer out;
    {
        std::lock_guard lock(m_codeLock);
        if (m_codeTable.empty() || m_nCodeChecksum == 0) return true;
        out.WriteUInt16(m_nCodeChecksum);
        out.WriteUInt32(uint32_t(m_codeTable.size()));
        out.Write(m_codeTable.data(), uint32_t(m_codeTable.size()));
    }
    return out.SaveToFile(m_strDataPath + "code.dat") == 1;
}

void CAppInfo::Release() {
    CancelCodeTableLoad();
    WaitForCodeTable();
    std::lock_guard lock(m_codeLock);
    m_codeTable = {};
    m_download = {};
    m_nCodeChecksum = 0;
    m_strProgramDir.clear();
    m_strDataPath.clear();
}

void CAppInfo::SetClock(uint32_t date, uint32_t time) {
    m_nToday = date;
    m_nNow = time;
    m_nSecondsOfDay = time / 10000 * 3600 + time / 100 % 100 * 60 + time % 100;
}

CAppInfo* GetAppInfo() {
    static CAppInfo* info = new CAppInfo;  // lives until the process ends
    return info;
}

bool ParseCodeTable(const std::vector<uint8_t>& compressed, bool forWorker, uint32_t* entries,
                    const CodeTableCancel& cancelled) {
    if (entries) *entries = 0;
    CodeList list;
    std::string why;
    if (!DecodeCodeList(compressed, list, why)) {
        GetAppLog().WriteLog("code table refused: %s", why.c_str());
        return false;
    }
    std::lock_guard apply(ApplyLock());
    if (!ApplyCodeList(list, forWorker, cancelled)) return false;
    if (entries) *entries = list.applied;
    return true;
}
