#include "marketdata/CQData.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "foundation/AtomicFile.h"
#include "foundation/Buffer.h"
#include "foundation/Format.h"
#include "foundation/MyLog.h"
#include "foundation/ParseError.h"
#include "foundation/XmlFile.h"
#include "marketdata/Lzhuf.h"
#include "marketdata/MarketHooks.h"

namespace {
// The most bytes a table of the most records takes (the longest code each): a file or a
// decoded download larger than this is no ex-rights table.
constexpr uint64_t kMaxTableBytes =
    14 + uint64_t(wire::kMaxExRightsRecords) * (46 + CSingleCQDataPerSecu::kMaxCodeLength);

int CompareCode(const CIndSecuCode& a, const CIndSecuCode& b) {
    if (a.m_nMarket != b.m_nMarket) return a.m_nMarket < b.m_nMarket ? -1 : 1;
    int c = strcasecmp(a.m_strCode.c_str(), b.m_strCode.c_str());
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}
}  // namespace

int SortArrayCompare(const CSingleCQDataPerSecu& a, const CSingleCQDataPerSecu& b) {
    if (int c = CompareCode(a.m_code, b.m_code)) return c;
    return a.m_nDate < b.m_nDate ? -1 : a.m_nDate > b.m_nDate ? 1 : 0;
}

int SortArrayCompare(const CQDataPerSecu& a, const CQDataPerSecu& b) {
    return CompareCode(a.m_code, b.m_code);
}

void CSingleCQDataPerSecu::GetAdjustment(int mode, double& factor, double& offset) const {
    if (mode != 1 && mode != 2) return;
    // The amounts come from cq.dat and the server as they stand. Only positive amounts are
    // events, as in the description, and the shares are summed in double: two amounts near the
    // ends of their range would overflow an integer sum. K below then stays above 0 for any
    // record, so the transform is always finite and keeps prices in their order.
    double c = m_nCash > 0 ? double(m_nCash) / 1e7 : 0.0;
    double s = (double(std::max<int64_t>(m_nBonus, 0)) + double(std::max<int64_t>(m_nTransfer, 0))) / 1e7;
    double r = 0, p = 0;
    if (m_nRights > 0) {
        r = double(m_nRights) / 1e7;
        if (m_nRightsPrice == 0) r -= 1;  // expansion: the amount is the holding after it
        p = double(m_nRightsPrice) / 1000.0;
    }
    double k = 1 + s + r;
    if (mode == 1) {
        factor = k;
        offset = c - p * r;
    } else {
        factor = 1 / k;
        offset = (p * r - c) / k;
    }
}

std::string CSingleCQDataPerSecu::GetDescription(bool withDate) const {
    char head[64] = "";
    if (withDate)
        snprintf(head, sizeof head, "%04d/%02d/%02d", int(m_nDate / 10000), int(m_nDate % 10000 / 100),
                 int(m_nDate % 100));
    std::string text = std::string(head) + "(每10股";
    std::vector<std::string> parts;
    if (m_nCash > 0) parts.push_back("红利" + FormatScaledInt64(m_nCash, 1000000) + "元");
    if (m_nBonus > 0) parts.push_back("送股" + FormatScaledInt64(m_nBonus, 1000000) + "股");
    if (m_nTransfer > 0) parts.push_back("转赠" + FormatScaledInt64(m_nTransfer, 1000000) + "股");
    if (m_nRights > 0) {
        if (m_nRightsPrice != 0)
            parts.push_back("配股" + FormatScaledInt64(m_nRights, 1000000) + "股," + "配股价" +
                            FormatScaledInt64(m_nRightsPrice, 1000) + "元");
        else
            parts.push_back("扩股" + FormatScaledInt64(m_nRights, 1000000) + "股");
    }
    for (size_t i = 0; i < parts.size(); ++i) text += (i ? "," : "") + parts[i];
    return text + ")";
}

bool CSingleCQDataPerSecu::FromWire(const wire::ExRightsRecord& record) {
    m_code = CIndSecuCode(int32_t(record.market), record.code);
    m_nDate = record.date;
    m_nCash = record.cash;
    m_nBonus = record.bonus;
    m_nTransfer = record.transfer;
    m_nRights = record.rights;
    m_nRightsPrice = record.rightsPrice;
    return record.code.size() <= kMaxCodeLength;
}

wire::ExRightsRecord CSingleCQDataPerSecu::ToWire() const {
    return {uint32_t(m_code.m_nMarket), m_code.m_strCode, m_nDate,  m_nCash,
            m_nBonus,                   m_nTransfer,      m_nRights, m_nRightsPrice};
}

void CAllCQData::Table::Add(const CSingleCQDataPerSecu& event) {
    CQDataPerSecu probe;
    probe.m_code = event.m_code;
    int i = perSecurity.Find(probe);
    if (i < 0) i = perSecurity.Insert(probe);
    auto& events = perSecurity[i].m_events;
    if (int j = events.Find(event); j >= 0)
        events[j] = event;
    else
        events.Insert(event);
    if (int j = all.Find(event); j >= 0)
        all[j] = event;
    else
        all.Insert(event);
}

CAllCQData::CAllCQData() = default;
CAllCQData::~CAllCQData() = default;

void CAllCQData::AddEvent(const CSingleCQDataPerSecu& event) {
    std::lock_guard lock(m_lock);
    m_table.Add(event);
    ++m_nGeneration;
}

bool CAllCQData::GetEvents(CSortArray<CSingleCQDataPerSecu>& out, const CIndSecuCode& code) const {
    std::lock_guard lock(m_lock);
    CQDataPerSecu probe;
    probe.m_code = code;
    int i = m_table.perSecurity.Find(probe);
    if (i < 0) return false;
    out = m_table.perSecurity[i].m_events;
    return true;
}

std::vector<CSingleCQDataPerSecu> CAllCQData::GetAllEvents() const {
    std::lock_guard lock(m_lock);
    return {m_table.all.begin(), m_table.all.end()};
}

size_t CAllCQData::GetEventCount() const {
    std::lock_guard lock(m_lock);
    return m_table.all.size();
}

uint32_t CAllCQData::GetVersion1() const {
    std::lock_guard lock(m_lock);
    return m_table.version1;
}

uint32_t CAllCQData::GetVersion2() const {
    std::lock_guard lock(m_lock);
    return m_table.version2;
}

void CAllCQData::Clear() {
    std::lock_guard lock(m_lock);
    m_table = Table();
    ++m_nGeneration;
}

void CAllCQData::ParseInto(CBuffer& in, Table& table, std::string_view where) {
    wire::ExRightsContent content;
    // Records are gathered and sorted once: inserting tens of thousands one by one in
    // arbitrary order would move the arrays around for every record. A content shorter
    // than it declares keeps the records read before the break.
    auto keep = [&] {
        table.version1 = content.version1;
        table.version2 = content.version2;
        std::vector<CSingleCQDataPerSecu> records;
        records.reserve(content.records.size());
        CSingleCQDataPerSecu event;
        for (const wire::ExRightsRecord& record : content.records) {
            bool fits = event.FromWire(record);
            if (fits && (event.m_code.m_nMarket == 1 || event.m_code.m_nMarket == 2))
                records.push_back(event);
        }
        std::stable_sort(records.begin(), records.end(),
                         [](const auto& a, const auto& b) { return SortArrayCompare(a, b) < 0; });
        for (size_t i = 0; i < records.size(); ++i)
            if (i + 1 == records.size() || SortArrayCompare(records[i], records[i + 1]) != 0)
                table.Add(records[i]);  // of equal keys the later record wins
    };
    try {
        content.Decode(in, where);
    } catch (const CParseError&) {
        keep();
        throw;
    }
    keep();
}

void CAllCQData::Parse(CBuffer& in, std::string_view where) {
    std::lock_guard lock(m_lock);
    // Bumped even when the parse throws: the records read before the break stay.
    ++m_nGeneration;
    ParseInto(in, m_table, where);
}

bool CAllCQData::Load(const std::string& path) {
    {
        std::lock_guard lock(m_lock);
        m_bFileHeld = false;
    }
    // A file that cannot be read for anything but what it holds (a permission refused, a
    // disk gone or not answering, a link that leads nowhere) stays as it is, and the table
    // standing in for it is never written over it (Save); a folder or a pipe of that name
    // goes aside.
    auto unreadable = [&](int err) {
        if (MayBeGoodFile(path, XmlLoadResult::Unreadable, err)) {
            std::lock_guard lock(m_lock);
            m_bFileHeld = true;
            GetAppLog().WriteLog("ex-rights file %s cannot be read (%d): held, not written", path.c_str(), err);
        } else {
            GetAppLog().WriteLog("ex-rights file %s is no file (%d), kept as %s", path.c_str(), err,
                                 KeepAside(path).c_str());
        }
        return false;
    };
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        const int err = errno;
        if ((err == ENOENT || err == ENOTDIR) && LinkTarget(path).empty()) return false;  // none yet
        return unreadable(err);
    }
    CBuffer file;
    Table table;
    bool whole = true;
    try {
        // Not read in at all when it cannot be an ex-rights table.
        if (S_ISREG(st.st_mode) && uint64_t(st.st_size) > kMaxTableBytes)
            throw CParseError(std::to_string(st.st_size) + " bytes is more than any ex-rights table",
                              path, "");
        int err = 0;
        if (!file.AppendFile(path, &err)) return unreadable(err);
        file.m_bShrinkLocked = true;
        ParseInto(file, table, path);
    } catch (const CParseError& e) {
        GetAppLog().WriteLog("ex-rights file damaged, kept aside: %s", e.what());
        whole = false;
    }
    {
        std::lock_guard lock(m_lock);
        m_table = std::move(table);
        ++m_nGeneration;
    }
    if (!whole) KeepAside(path);  // the next save must not be the only copy of what was there
    return whole;
}

bool CAllCQData::Save(const std::string& path) const {
    wire::ExRightsContent content;
    {
        std::lock_guard lock(m_lock);
        if (m_bFileHeld) {
            GetAppLog().WriteLog("ex-rights file %s is held: not written", path.c_str());
            return false;
        }
        content.version1 = m_table.version1;
        content.version2 = m_table.version2;
        content.records.reserve(m_table.all.size());
        for (const auto& event : m_table.all) content.records.push_back(event.ToWire());
    }
    // Encoded a piece at a time straight into the file: the whole table in one buffer took
    // a fresh block of memory as large as the file (up to tens of megabytes), touched page
    // by page, at every exit.
    // A piece and the longest record fit a block the heap gives (below the size it maps).
    constexpr uint32_t kPieceBytes = 24 * 1024;
    return WriteFileAtomic(path, [&content](const AtomicFileSink& write) {
        CBuffer out;
        out.Reserve(kPieceBytes + CBuffer::kMaxStringBytes + wire::kExRightsRecordFixedBytes);
        bool written = true;
        content.Encode(out, kPieceBytes, [&](CBuffer& piece) {
            if (written)
                written = write(std::string_view(reinterpret_cast<const char*>(piece.GetData()),
                                                 piece.GetLength()));
        });
        return written;
    });
}

void CAllCQData::BuildRequestBody(CBuffer& out) const {
    wire::ExRightsRequest request;
    {
        std::lock_guard lock(m_lock);
        request.version1 = m_table.version1;
        request.version2 = m_table.version2;
    }
    request.Encode(out);
}

void CAllCQData::DropDownload() {
    m_download.clear();
    m_download.shrink_to_fit();
    m_nDownloadTotal = m_nDownloadReceived = 0;
    m_bDownloading = false;
}

bool CAllCQData::OnCQReply(CBuffer& body) {
    // Flags 0 says "current" when no download is under way, and marks a middle chunk
    // inside one (a download runs 2, 0, ..., 4).
    const wire::ChunkScheme& scheme = wire::kExRightsChunks;
    wire::ChunkReply reply;
    bool current = false;
    try {
        reply.Decode(body, scheme, m_bDownloading);
        current = reply.IsCurrent(scheme, m_bDownloading);
        if (!current) {
            if (reply.IsFirst(scheme)) {
                DropDownload();
                if (reply.total > kMaxDownload)
                    throw CParseError("announced size " + std::to_string(reply.total) +
                                          " is beyond any ex-rights table",
                                      scheme.where, "total size");
                m_download.resize(reply.total);
                m_nDownloadTotal = reply.total;
                m_bDownloading = true;
            }
            if (!m_bDownloading)
                throw CParseError("a chunk without its first one", scheme.where, "flags");
            if (uint64_t(m_nDownloadReceived) + reply.chunk.size() > m_nDownloadTotal)
                throw CParseError("chunk passes the announced size " +
                                      std::to_string(m_nDownloadTotal),
                                  scheme.where, "chunk length");
            std::copy(reply.chunk.begin(), reply.chunk.end(),
                      m_download.begin() + m_nDownloadReceived);
            m_nDownloadReceived += uint32_t(reply.chunk.size());
        }
    } catch (const CParseError& e) {
        // A broken download ends here; the held table stays as it is.
        GetAppLog().WriteLog("ex-rights download dropped: %s", e.what());
        DropDownload();
        if (HasMainFrame()) PostToMainFrame(UM_DOWNLOAD_PROGRESS, 0, 1);
        return true;
    }

    if (!current && !reply.IsLast(scheme)) {
        if (HasMainFrame()) {
            if (reply.IsFirst(scheme)) {
                SetDownloadRange("正在下载除权数据...", m_nDownloadTotal);
                PostToMainFrame(UM_DOWNLOAD_PROGRESS, 0, 0);
            } else {
                SetDownloadPosition(m_nDownloadReceived);
            }
        }
        return false;
    }
    if (HasMainFrame()) PostToMainFrame(UM_DOWNLOAD_PROGRESS, 0, 1);
    if (!current) DecodeDownload();
    return true;
}

bool CAllCQData::DecodeDownload() {
    std::vector<uint8_t> plain;
    bool complete = m_bDownloading && m_nDownloadReceived == m_nDownloadTotal;
    // The decoded size leads the stream: a table larger than any is not decoded at all.
    if (complete) {
        const uint32_t size = LzhufDecodedSize(m_download.data(), m_nDownloadTotal);
        if (size > kMaxTableBytes) {
            GetAppLog().WriteLog("ex-rights download not taken: it decodes to %u bytes", size);
            complete = false;
        }
    }
    bool decoded = complete && DecodeLzhuf(m_download.data(), m_nDownloadTotal, plain);
    DropDownload();
    if (!decoded) return false;
    CBuffer in;
    in.Write(plain.data(), uint32_t(plain.size()));
    in.m_bShrinkLocked = true;
    Table table;
    try {
        ParseInto(in, table, wire::kExRightsChunks.where);
    } catch (const CParseError& e) {
        GetAppLog().WriteLog("ex-rights download not taken: %s", e.what());
        return false;
    }
    std::lock_guard lock(m_lock);
    m_table = std::move(table);
    ++m_nGeneration;
    // A whole table of the server's, newer than any the file held: written over it.
    m_bFileHeld = false;
    return true;
}

CAllCQData* GetAllCQData() {
    static CAllCQData* table = new CAllCQData;  // lives until the process ends
    return table;
}
