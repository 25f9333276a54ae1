/*
 * Holds the process-wide market data: five block stores opened under the data path, a table of
 * securities kept sorted by CompareCode under a reader/writer lock, and the start-up tables that
 * Init fills in a fixed order. AddSecurity, FindSecurity and FindOrAddSecurities all search or
 * walk that one ordering, so a change to CompareCode changes where every record sits. The pinyin
 * tables are made in the constructor so abbreviations can be built before Init runs. The single
 * instance sits in a function-local slot, reached through GetDataCenter and torn down by
 * ResetDataCenter once the store worker is drained.
 */
#include "marketdata/DataCenter.h"

#include <strings.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "foundation/Config.h"
#include "foundation/MyLog.h"
#include "foundation/Pinyin.h"
#include "foundation/Random.h"
#include "foundation/Singleton.h"
#include "foundation/TextCodec.h"
#include "marketdata/AppInfo.h"
#include "marketdata/DayData.h"

namespace {
// Kinds offered for random picks: Shanghai A shares and funds, Shenzhen A shares, SME and
// ChiNext boards (the type-mask bits of CSecurity::SetSecurityType).
constexpr uint64_t kRandomPickMask = 0x12006006;

LazySingleton<CDataCenter>& Instance() {
    static LazySingleton<CDataCenter> slot;
    return slot;
}
}  // namespace

// Market decides first, then the code without letter case; strcasecmp's result is folded to -1, 0
// or 1. Codes of one market that differ only in case compare 0, so the table keeps just one of
// them.
int CDataCenter::CompareCode(const CIndSecuCode& a, const CIndSecuCode& b) {
    if (a.m_nMarket != b.m_nMarket) return a.m_nMarket < b.m_nMarket ? -1 : 1;
    int c = strcasecmp(a.m_strCode.c_str(), b.m_strCode.c_str());
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Each store gets its record size, records per block and block size, in the order CDataFile's
// constructor takes them; none is opened until Init calls OpenStores.
CDataCenter::CDataCenter() {
    m_stores[kBarFile] = std::make_unique<CDataFile>(25, 999, 25000);
    m_stores[kDayFile] = std::make_unique<CDataFile>(32, 399, 12800);
    m_stores[kMin1File] = std::make_unique<CDataFile>(32, 32767, 1048576);
    m_stores[kMin5File] = std::make_unique<CDataFile>(32, 32767, 1048576);
    m_stores[kTrendFile] = std::make_unique<CDataFile>(48, 599, 28800);
    m_sessions.count = 2;
    m_sessions.start[0] = 930;
    m_sessions.end[0] = 1130;
    m_sessions.start[1] = 1300;
    m_sessions.end[1] = 1500;
    // Made here, not first in Init: the start-up load of the security list builds
    // abbreviations with them on its own thread while Init runs.
    m_pinyinGroups = DefaultPinyinLevel2Groups();
    m_polyphonic = DefaultPinyinPolyphonic();
    m_initials = std::make_unique<PinyinInitialTable>(m_pinyinGroups, m_polyphonic);
}

CDataCenter::~CDataCenter() {
    DeleteSecurities();
    m_pool.Clear();
    m_saveFailures.Clear();
}

bool CDataCenter::Init() {
    GetAppLog().WriteLog("%s %d %s", "CDataCenter::Init", 27, GetAppInfo()->GetDataPath().c_str());
    // The store result is kept and returned last, so a failed store does not stop the later
    // start-up steps.
    bool stores = OpenStores(GetAppInfo()->GetDataPath());
    LoadFreqPeriods();
    AddDefaultIndicatorNames();
    BuildPinyinTables();
    BuildAbbreviations();
    // Runs only when SetTrainingRecords installed a loader before Init; otherwise the records stay
    // unloaded.
    if (m_loadTrainingRecords) m_loadTrainingRecords();
    GetAppLog().WriteLog("%s %d", "CDataCenter::Init", 45);
    return stores;
}

bool CDataCenter::OpenStores(const std::string& dataPath) {
    static const char* const kNames[kStoreCount] = {"bar.dat", "day.dat", "mk1.dat", "mk5.dat",
                                                    "trend.dat"};
    std::string dir = dataPath + "Data/";
    std::error_code ec;
    // A directory that cannot be made is not reported here; it shows up as a store whose Open
    // fails.
    std::filesystem::create_directories(dir, ec);
    bool all = true;
    // The call comes before `&& all` so every store is opened even after an earlier one failed.
    for (int i = 0; i < kStoreCount; ++i) all = m_stores[i]->Open(dir + kNames[i]) && all;
    return all;
}

int CDataCenter::AddSecurity(std::unique_ptr<CSecurity>& security) {
    // A null record is refused with -1, as a duplicate is.
    if (!security) return -1;
    CWriteGuard lock(m_guard);
    const CIndSecuCode& code = security->GetCode();
    auto it = std::lower_bound(m_securities.begin(), m_securities.end(), code,
                               [](const std::unique_ptr<CSecurity>& s, const CIndSecuCode& c) {
                                   return CompareCode(s->GetCode(), c) < 0;
                               });
    // On a duplicate the caller keeps its record, since `security` is moved only after this check.
    if (it != m_securities.end() && CompareCode((*it)->GetCode(), code) == 0) return -1;
    it = m_securities.insert(it, std::move(security));
    // The index is only good at return; a later insert before it shifts it.
    return int(it - m_securities.begin());
}

CSecurity* CDataCenter::FindSecurity(const CIndSecuCode& code) {
    CReadGuard lock(m_guard);
    auto it = std::lower_bound(m_securities.begin(), m_securities.end(), code,
                               [](const std::unique_ptr<CSecurity>& s, const CIndSecuCode& c) {
                                   return CompareCode(s->GetCode(), c) < 0;
                               });
    if (it != m_securities.end() && CompareCode((*it)->GetCode(), code) == 0)
        return it->get();
    return nullptr;
}

std::vector<CSecurity*> CDataCenter::FindOrAddSecurities(const std::vector<CIndSecuCode>& codes,
                                                         const std::function<bool()>& cancelled) {
    std::vector<CSecurity*> out(codes.size(), nullptr);
    // The records the table holds, found in one walk beside the sorted codes.
    {
        CReadGuard lock(m_guard);
        // One forward iterator serves every code because both sequences share CompareCode's order;
        // codes out of that order can be missed here and made again below.
        auto held = m_securities.begin();
        for (size_t i = 0; i < codes.size(); ++i) {
            while (held != m_securities.end() && CompareCode((*held)->GetCode(), codes[i]) < 0)
                ++held;
            if (held != m_securities.end() && CompareCode((*held)->GetCode(), codes[i]) == 0)
                out[i] = held->get();
        }
    }
    // The new ones are made outside the lock (they are most of the work), then merged in.
    std::vector<std::pair<size_t, std::unique_ptr<CSecurity>>> fresh;
    for (size_t i = 0; i < codes.size(); ++i) {
        if (out[i]) continue;
        auto security = std::make_unique<CSecurity>();
        security->SetCode(codes[i]);
        fresh.emplace_back(i, std::move(security));
    }
    // Asked after the new records are built but before the write lock, so true drops them and
    // leaves the table as it was.
    if (cancelled && cancelled()) return {};
    if (fresh.empty()) return out;
    // Between the read lock's release and this write lock another caller may have added some of
    // these codes; the merge checks each one for that.
    CWriteGuard lock(m_guard);
    std::vector<std::unique_ptr<CSecurity>> merged;
    merged.reserve(m_securities.size() + fresh.size());
    auto held = m_securities.begin();
    // Fresh records come in code order, so one pass interleaves them with the held ones: held A, C
    // and fresh B, D give A, B, C, D.
    for (auto& [i, security] : fresh) {
        while (held != m_securities.end() && CompareCode((*held)->GetCode(), codes[i]) < 0)
            merged.push_back(std::move(*held++));
        // When the code arrived meanwhile, the held record is returned and the fresh one is freed
        // along with `fresh`.
        if (held != m_securities.end() && CompareCode((*held)->GetCode(), codes[i]) == 0) {
            out[i] = held->get();  // added by another caller meanwhile
            continue;
        }
        out[i] = security.get();
        merged.push_back(std::move(security));
    }
    while (held != m_securities.end()) merged.push_back(std::move(*held++));
    // Only the owning pointers move, so each CSecurity keeps its address and pointers handed out
    // earlier stay valid.
    m_securities = std::move(merged);
    return out;
}

CSecurity* CDataCenter::PickRandomSecurity(const CSecurity* current) {
    CReadGuard lock(m_guard);
    std::vector<CSecurity*> candidates;
    bool currentIsCandidate = false;
    for (auto& s : m_securities) {
        // A security whose type mask shares no bit with kRandomPickMask is never picked.
        if (!(s->GetTypeMask() & kRandomPickMask)) continue;
        if (s.get() == current)
            currentIsCandidate = true;
        else
            candidates.push_back(s.get());
    }
    // Drawing among the others only: a table whose one candidate is the current security
    // can never give another, and a redraw loop would never end.
    if (candidates.empty()) return currentIsCandidate ? const_cast<CSecurity*>(current) : nullptr;
    return candidates[RandomIndex(candidates.size())];
}

void CDataCenter::DeleteSecurities() {
    CWriteGuard lock(m_guard);
    // Destroys every CSecurity, so pointers from GetSecurities, FindSecurity or the add calls no
    // longer point at live records.
    m_securities.clear();
}

// A snapshot: records added after it returns are not in it.
std::vector<CSecurity*> CDataCenter::GetSecurities() {
    CReadGuard lock(m_guard);
    std::vector<CSecurity*> out;
    out.reserve(m_securities.size());
    for (auto& s : m_securities) out.push_back(s.get());
    return out;
}

size_t CDataCenter::GetSecurityCount() {
    CReadGuard lock(m_guard);
    return m_securities.size();
}

void CDataCenter::LoadFreqPeriods() {
    m_freqPeriods.clear();
    int n = GetConfigInt("self", "freqPeriod", "size", 0);
    // A size of zero, which includes an absent entry, selects the four built-in periods.
    if (n == 0) {
        // Packed as period * 65,536 + data type: 65540 is 65,536 + 4, period 1 with type 4.
        m_freqPeriods = {65540, 3932163, 1966083, 131076};
        return;
    }
    // Reads p1 to pn, at most 1000 of them; a value of zero is skipped, so the list can end up
    // shorter than size.
    for (int i = 1; i <= n && i <= 1000; ++i) {
        std::string attr = "p" + std::to_string(i);
        uint32_t v = uint32_t(GetConfigInt("self", "freqPeriod", attr, 0));
        if (v != 0) m_freqPeriods.push_back(v);
    }
}

void CDataCenter::SaveFreqPeriods() {
    // One list: its count and its entries go into the file together, written once.
    std::vector<ConfigValue> list = {{"self", "freqPeriod", "size", int(m_freqPeriods.size())}};
    for (size_t i = 0; i < m_freqPeriods.size(); ++i)
        list.emplace_back("self", "freqPeriod", "p" + std::to_string(i + 1), int(m_freqPeriods[i]));
    SetConfigGroup("freqPeriod", list);
}

void CDataCenter::AddDefaultIndicatorNames() {
    for (const char* name :
         {"MA", "VOL", "BBI", "MACD", "BOLL", "CDP", "BIAS", "SAR", "KDJ", "PVT", "EMV", "RC"})
        m_defaultIndicators.Insert(name);
}

void CDataCenter::BuildPinyinTables() {
    // The constructor has already filled the groups; they are refilled only if found empty.
    if (m_pinyinGroups.empty()) m_pinyinGroups = DefaultPinyinLevel2Groups();
}

void CDataCenter::BuildAbbreviations() {
    if (m_polyphonic.empty()) m_polyphonic = DefaultPinyinPolyphonic();
    CReadGuard lock(m_guard);
    for (auto& security : m_securities) {
        // Records that already have abbreviations, such as those made by the list load, are
        // skipped, so their names are neither stripped nor rebuilt twice.
        if (!security->GetAbbreviations().empty()) continue;
        std::string name = security->GetName();
        // The stored name loses its spaces as well, not only the text the abbreviations are built
        // from.
        name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
        security->SetName(name);
        security->SetAbbreviations(MakeAbbreviations(name));
    }
}

std::vector<std::string> CDataCenter::MakeAbbreviations(const std::string& name) const {
    std::string text = name;
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    // Names come in as UTF-8, while the initial table works on GBK bytes, hence the conversion
    // before MakeAbbreviationsGbk.
    return MakeAbbreviationsGbk(Utf8ToAnsi(text));
}

std::vector<std::string> CDataCenter::MakeAbbreviationsGbk(std::string_view gbk) const {
    std::vector<std::string> out;
    // m_initials is set in the constructor, so this works before Init as well.
    m_initials->Build(gbk, out);
    return out;
}

void CDataCenter::SetTrainingRecords(std::shared_ptr<CTotalTrainingRecord> records,
                                     std::function<void()> load) {
    m_pTrainingRecords = std::move(records);
    m_loadTrainingRecords = std::move(load);
}

CDataCenter* GetDataCenter() {
    return Instance().Get();
}

void ResetDataCenter() {
    // The worker's jobs reach the data centre through GetDataCenter: they run while it is
    // still there to be reached.
    if (CDataCenter* centre = Instance().Peek()) centre->GetStoreWorker().Drain();
    Instance().Reset();
}
