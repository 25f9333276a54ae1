#include "training/TotalTrainingRecord.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <span>
#include <string_view>
#include <system_error>
#include <utility>

#include "foundation/AtomicFile.h"
#include "foundation/DateTime.h"
#include "foundation/TextCodec.h"
#include "foundation/XmlFile.h"
#include "training/FullPositon.h"
#include "training/RecordXml.h"
#include "training/TrainingLog.h"

using namespace recordxml;

std::map<uint32_t, int16_t>& TrainedNumCounter() {
    static std::map<uint32_t, int16_t> counter;
    return counter;
}

namespace {
// Read on the journal's writer thread too.
std::mutex& HandlerMutex() {
    static std::mutex mutex;
    return mutex;
}

CTotalTrainingRecord::FailureHandler& HandlerSlot() {
    static CTotalTrainingRecord::FailureHandler handler;
    return handler;
}

CTotalTrainingRecord::FailureHandler Handler() {
    std::lock_guard lock(HandlerMutex());
    return HandlerSlot();
}

std::string OrderFailureMessage(const std::string& shownPath, int errorCode) {
    return "交易记录未能保存：\n" + shownPath + "\n原因：" + FileErrorReason(errorCode) +
           "\n\n刚才的操作仍保留在程序中，问题解决后，下一次保存（下一笔交易、结束训练或退出程序）会一并写入。";
}

// Step entries between two whole texts of a session in the journal, each folded into the
// file: the journal stays a few hundred kilobytes however long the trader steps without an
// order (while steps keep landing during the writer's rewrite, it waits for a pause).
constexpr uint32_t kStepsPerFold = 200;

bool SameBytes(std::string_view whole, const std::vector<std::string_view>& parts) {
    for (std::string_view part : parts) {
        if (whole.substr(0, part.size()) != part) return false;
        whole.remove_prefix(part.size());
    }
    return whole.empty();
}

std::string ShownPath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    return ec ? path : full.lexically_normal().string();
}
}  // namespace

const char* SessionRefusalText(SessionRefusal refusal) {
    switch (refusal) {
        case SessionRefusal::kAnotherRunning: return "请先结束正在进行的趋势训练!!!";
        case SessionRefusal::kNone: break;
    }
    return "";
}

void CTotalTrainingRecord::SetFailureHandler(FailureHandler handler) {
    std::lock_guard lock(HandlerMutex());
    HandlerSlot() = std::move(handler);
}

struct CTotalTrainingRecord::Subscription::Table {
    uint64_t nextId = 1;
    std::vector<std::pair<uint64_t, Listener>> listeners;  // in the order of subscription
};

CTotalTrainingRecord::CTotalTrainingRecord(std::string path)
    : m_pListeners(std::make_shared<Subscription::Table>()), m_strPath(std::move(path)) {}

CTotalTrainingRecord::Subscription::Subscription(Subscription&& other) noexcept
    : m_table(std::move(other.m_table)), m_nId(std::exchange(other.m_nId, 0)) {}

CTotalTrainingRecord::Subscription& CTotalTrainingRecord::Subscription::operator=(
    Subscription&& other) noexcept {
    if (this != &other) {
        Reset();
        m_table = std::move(other.m_table);
        m_nId = std::exchange(other.m_nId, 0);
    }
    return *this;
}

void CTotalTrainingRecord::Subscription::Reset() {
    if (const std::shared_ptr<Table> table = m_table.lock())
        std::erase_if(table->listeners, [this](const auto& entry) { return entry.first == m_nId; });
    m_table.reset();
    m_nId = 0;
}

bool CTotalTrainingRecord::Subscription::IsOf(const CTotalTrainingRecord& list) const {
    return m_nId != 0 && m_table.lock() == list.m_pListeners;
}

CTotalTrainingRecord::Subscription CTotalTrainingRecord::Subscribe(Listener listener) {
    Subscription subscription;
    if (!listener) return subscription;
    subscription.m_table = m_pListeners;
    subscription.m_nId = m_pListeners->nextId++;
    m_pListeners->listeners.emplace_back(subscription.m_nId, std::move(listener));
    return subscription;
}

void CTotalTrainingRecord::NotifyChanged() {
    m_bListGrew = false;
    // A listener told may end subscriptions or add one: those present when the change was
    // made are told, each only while it is still subscribed.
    std::vector<uint64_t> ids;
    ids.reserve(m_pListeners->listeners.size());
    for (const auto& entry : m_pListeners->listeners) ids.push_back(entry.first);
    const std::shared_ptr<Subscription::Table> table = m_pListeners;
    for (uint64_t id : ids) {
        auto it = std::find_if(table->listeners.begin(), table->listeners.end(),
                               [id](const auto& entry) { return entry.first == id; });
        if (it == table->listeners.end()) continue;
        const Listener listener = it->second;  // the entry may go while it runs
        listener();
    }
}

void CTotalTrainingRecord::Select(int index) {
    const auto chosen = static_cast<int16_t>(std::clamp(index, -1, int(INT16_MAX)));
    if (chosen == selected) return;
    selected = chosen;
    NotifyChanged();
}

namespace {

std::string_view AttrValue(const tinyxml2::XMLElement& e, const char* name) {
    const char* value = e.Attribute(name);
    return value ? value : "";
}

bool IsGbkEncoding(const std::string& encoding) {
    return encoding.empty() || encoding == "gb2312" || encoding == "gbk" || encoding == "gb18030" ||
           encoding == "cp936";
}

}  // namespace

bool CTotalTrainingRecord::Load() {
    const bool loaded = LoadFile();
    NotifyChanged();
    return loaded;
}

namespace {

// The sessions, the choice and the guest counter of a record file's bytes.
struct ParsedRecords {
    CTotalTrainingRecord::RecordList records;
    int16_t selected = -1;
    int64_t trained = 0;
};

// False (with why) when the bytes are no record file. The bytes go once read: the document
// and the text are several times the sessions' size.
bool ParseRecordBytes(std::string& bytes, ParsedRecords& out, std::string& reason) {
    tinyxml2::XMLDocument doc(/*processEntities*/ false);
    doc.Parse(bytes.data(), bytes.size());
    const tinyxml2::XMLElement* root = doc.Error() ? nullptr : doc.RootElement();
    if (root) {
        // Texts of the file are GBK unless its declaration says otherwise.
        if (!IsGbkEncoding(XmlDeclaredEncoding(doc))) {
            bytes = Utf8ToAnsiXml(bytes);
            doc.Parse(bytes.data(), bytes.size());
            root = doc.Error() ? nullptr : doc.RootElement();
        }
    }
    if (!root) {
        reason = doc.Error() ? doc.ErrorStr() : "no root element";
        return false;
    }
    out.trained = ParseInt64(AttrValue(*root, "TrainedNum"));
    out.selected = static_cast<int16_t>(ParseInt64(AttrValue(*root, "selected")));
    for (const tinyxml2::XMLElement* item = root->FirstChildElement("TrainingItem"); item;
         item = item->NextSiblingElement("TrainingItem")) {
        auto record = std::make_shared<CTrainingRecord>();
        record->ReadXml(*item);
        out.records.push_back(std::move(record));
    }
    doc.Clear();
    std::string().swap(bytes);
    return true;
}

// `atLeast`: a count the run holds already stays where it is larger.
void TakeTrainedNum(int64_t trained, bool atLeast) {
    const int64_t day = trained / 10000;
    if (day <= 0) return;
    int16_t& count = TrainedNumCounter()[static_cast<uint32_t>(day)];
    const auto read = static_cast<int16_t>(trained - day * 10000);
    count = atLeast ? std::max(count, read) : read;
}

// What a session's printed text depends on: equal keys, equal texts.
std::string SessionKey(const CTrainingRecord& r) {
    CRecordKey key;
    WriteSessionKey(key, r);
    return key.Bytes();
}

bool SameSession(const CTrainingRecord& a, const CTrainingRecord& b) {
    return a.TrainingDate == b.TrainingDate && a.TrainingTime == b.TrainingTime && a.code == b.code;
}

// Whether the session's bars never came: no bar revealed (its clock unset or at its first
// day), no asset point, no trade.
bool NothingRevealed(const CTrainingRecord& r) {
    return r.quoteTime == 0 && r.assets.empty() && r.trades.empty() && r.EndTrainDate <= r.BeginTrainDate;
}

// The creation time one second later (hhmmss), within the day.
int32_t NextSecond(int32_t hhmmss) {
    int32_t seconds = (hhmmss / 10000) * 3600 + (hhmmss / 100 % 100) * 60 + hhmmss % 100 + 1;
    seconds %= 86400;
    return (seconds / 3600) * 10000 + (seconds / 60 % 60) * 100 + seconds % 60;
}

}  // namespace

bool CTotalTrainingRecord::LoadFile() {
    // A start: what an earlier load was refused or told is no longer so.
    m_bSaveBlocked = false;
    m_strBlockedBy.clear();
    m_nBlockedError = 0;
    m_bTold = false;
    m_bToldHeldKept = false;
    bool replayed = false;
    bool loaded = ReadOwn(&replayed);
    EndUnstarted(0);
    m_nOwn = records.size();
    m_ownKeys.clear();
    if (m_bSaveBlocked) {
        // The trader's own as read (a journal that could not be read): a change the run
        // makes to one of them is known by its key.
        for (const RecordPtr& record : records) m_ownKeys.emplace_back(record ? SessionKey(*record) : std::string());
    }
    if (TakeHeld()) loaded = true;
    EndUnstarted(m_nOwn);
    if (!m_bSaveBlocked && (replayed || m_bHeldOnDisk)) {
        // What a killed program left in the journal or beside the file goes into the file now.
        SaveReplayed();
        return true;
    }
    // Every session's text ready: an order then prints its own session only.
    std::unordered_map<const CTrainingRecord*, PrintedSession> printed;
    printed.reserve(records.size());
    for (const RecordPtr& record : records)
        if (record) Printed(*record, printed);
    m_printed = std::move(printed);
    return loaded;
}

bool CTotalTrainingRecord::ReadOwn(bool* replayed) {
    *replayed = false;
    records.clear();
    m_folded.clear();
    m_kept.clear();
    std::error_code ec;
    std::string bytes;
    std::string error;
    int readError = 0;
    if (!ReadWholeFile(m_strPath, bytes, &error, &readError)) {
        if (std::filesystem::exists(m_strPath, ec)) {
            // There but unreadable: whatever it holds must not be overwritten.
            BlockSaves(m_strPath, readError ? readError : EIO);
            TrainingLog("CTotalTrainingRecord::Load cannot read " + m_strPath + ": " + error);
            return false;
        }
        // No file yet, but perhaps the journal of a first session killed before its fold.
        *replayed = ReplayJournal();
        return *replayed;
    }

    ParsedRecords parsed;
    std::string reason;
    if (!ParseRecordBytes(bytes, parsed, reason)) {
        const std::string aside = KeepAside(m_strPath);
        if (aside.empty()) {
            BlockSaves(m_strPath, 0);
            TrainingLog("CTotalTrainingRecord::Load damaged " + m_strPath + " (" + reason +
                        "), could not be kept aside; saving is off");
        } else {
            TrainingLog("CTotalTrainingRecord::Load damaged " + m_strPath + " (" + reason +
                        "), kept aside as " + aside);
        }
        return false;
    }
    TakeTrainedNum(parsed.trained, false);
    m_bSaveBlocked = false;
    m_strBlockedBy.clear();
    m_nBlockedError = 0;
    selected = parsed.selected;
    records = std::move(parsed.records);
    *replayed = ReplayJournal();
    return true;
}

bool CTotalTrainingRecord::TakeHeld() {
    const std::string path = HeldPath();
    std::string bytes;
    std::string error;
    int readError = 0;
    m_bHeldOnDisk = false;
    m_bHeldUnreadable = false;
    if (!ReadWholeFile(path, bytes, &error, &readError)) {
        if (SomethingAt(path)) {
            // It may hold a run's sessions: never written over, read again at the next start.
            m_bHeldUnreadable = true;
            TrainingLog("CTotalTrainingRecord::Load cannot read " + path + ": " + error);
        }
        return false;
    }
    ParsedRecords held;
    std::string reason;
    if (!ParseRecordBytes(bytes, held, reason)) {
        const std::string aside = KeepAside(path);
        TrainingLog("CTotalTrainingRecord::Load damaged " + path + " (" + reason + "), " +
                    (aside.empty() ? "not kept aside" : "kept aside as " + aside));
        m_bHeldUnreadable = aside.empty();
        return false;
    }
    m_bHeldOnDisk = true;
    TakeTrainedNum(held.trained, true);
    bool any = false;
    for (size_t i = 0; i < held.records.size(); ++i) {
        const RecordPtr& record = held.records[i];
        if (!record || AlreadyListed(*record)) continue;
        AppendRunSession(record);
        if (int(i) == held.selected) selected = static_cast<int16_t>(records.size() - 1);
        any = true;
    }
    TrainingLog("CTotalTrainingRecord::Load took the sessions held in " + path);
    return any;
}

bool CTotalTrainingRecord::AlreadyListed(const CTrainingRecord& record) const {
    for (const RecordPtr& listed : records)
        if (listed && SameSession(*listed, record) && listed->trades.size() >= record.trades.size() &&
            listed->assets.size() >= record.assets.size())
            return true;
    return false;
}

void CTotalTrainingRecord::AppendRunSession(const RecordPtr& record) {
    const int32_t before = record->TrainingTime;
    auto taken = [&] {
        for (const RecordPtr& listed : records)
            if (listed && listed != record && listed->TrainingDate == record->TrainingDate &&
                listed->TrainingTime == record->TrainingTime)
                return true;
        return false;
    };
    for (int tries = 0; tries < 86400 && taken(); ++tries) record->TrainingTime = NextSecond(record->TrainingTime);
    records.push_back(record);
    if (record->TrainingTime == before) return;
    // The session's drawing files are named by its creation time: they follow it.
    TrainingLog("CTotalTrainingRecord: a session of " + std::to_string(record->TrainingDate) + " " +
                std::to_string(before) + " is renumbered " + std::to_string(record->TrainingTime));
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path tools = fs::path(m_strPath).parent_path().parent_path() / "Tools";
    const std::string from = "trainRecord_" + std::to_string(record->TrainingDate) + "_" + std::to_string(before) + "_";
    const std::string to = "trainRecord_" + std::to_string(record->TrainingDate) + "_" +
                           std::to_string(record->TrainingTime) + "_";
    std::vector<fs::path> found;
    for (fs::directory_iterator it(tools, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().rfind(from, 0) == 0) found.push_back(it->path());
    for (const fs::path& file : found) {
        const fs::path target = tools / (to + file.filename().string().substr(from.size()));
        std::error_code renamed;
        if (fs::exists(target, renamed) || (fs::rename(file, target, renamed), renamed))
            TrainingLog("CTotalTrainingRecord: " + file.string() + " not renamed to " + target.string());
    }
}

void CTotalTrainingRecord::EndUnstarted(size_t from) {
    for (size_t i = from; i < records.size(); ++i)
        if (records[i] && records[i]->TrainStatus == kTrainStatusStart) records[i]->TrainStatus = kTrainStatusEnded;
}

bool CTotalTrainingRecord::ReadOwnAgain() {
    RecordList run = std::move(records);
    const size_t own = std::min(m_nOwn, run.size());
    const std::vector<std::string> ownKeys = std::move(m_ownKeys);
    const int16_t runSelected = selected;
    const RecordPtr chosen =
        runSelected >= 0 && size_t(runSelected) < run.size() ? run[size_t(runSelected)] : nullptr;
    const std::map<uint32_t, int16_t> counter = TrainedNumCounter();
    bool replayed = false;
    m_bSaveBlocked = false;
    ReadOwn(&replayed);
    if (m_bSaveBlocked) {
        records = std::move(run);
        m_nOwn = own;
        m_ownKeys = ownKeys;
        selected = runSelected;
        TrainedNumCounter() = counter;
        return false;
    }
    EndUnstarted(0);  // the trader's own, as the file has them now
    for (const auto& [day, count] : counter) {
        int16_t& now = TrainedNumCounter()[day];
        now = std::max(now, count);
    }
    // The trader's own sessions the run changed (read while the journal could not be): the
    // run's version stands for the one read now where that is still the one the run read;
    // one the journal changed keeps the journal's trades, and the run's change is logged.
    for (size_t i = 0; i < own; ++i) {
        const RecordPtr& mine = run[i];
        if (!mine || i >= ownKeys.size()) continue;
        if (SessionKey(*mine) == ownKeys[i]) continue;
        auto same = std::find_if(records.begin(), records.end(),
                                 [&](const RecordPtr& r) { return r && SameSession(*r, *mine); });
        if (same == records.end())
            AppendRunSession(mine);
        else if (SessionKey(**same) == ownKeys[i])
            *same = mine;
        else
            TrainingLog("CTotalTrainingRecord: the run's change to the session of " +
                        std::to_string(mine->TrainingDate) + " " + std::to_string(mine->TrainingTime) +
                        " gives way to the journal's");
    }
    for (size_t i = own; i < run.size(); ++i)
        if (run[i]) AppendRunSession(run[i]);
    if (chosen) {
        auto at = std::find(records.begin(), records.end(), chosen);
        if (at == records.end())
            at = std::find_if(records.begin(), records.end(),
                              [&](const RecordPtr& r) { return r && SameSession(*r, *chosen); });
        if (at != records.end()) selected = static_cast<int16_t>(at - records.begin());
    }
    m_nOwn = records.size();
    m_ownKeys.clear();
    m_printed.clear();
    m_bListGrew = true;
    TrainingLog("CTotalTrainingRecord: " + m_strPath + " reads again; the run's sessions go into it");
    return true;
}

void CTotalTrainingRecord::KeepHeld(uint32_t today) {
    m_bHeldKept = false;
    if (m_bHeldUnreadable) return;
    if (m_nOwn >= records.size() && !m_bHeldOnDisk) return;  // the run added nothing
    std::unordered_map<const CTrainingRecord*, PrintedSession> printed;
    std::vector<std::shared_ptr<const std::string>> texts;
    int16_t chosen = -1;
    for (size_t i = m_nOwn; i < records.size(); ++i) {
        if (!records[i]) continue;
        if (selected >= 0 && size_t(selected) == i) chosen = static_cast<int16_t>(texts.size());
        texts.push_back(Printed(*records[i], printed).text);
    }
    const std::string head = Head(today, !texts.empty(), chosen);
    const std::string tail = Tail(!texts.empty());
    std::vector<std::string_view> parts;
    parts.emplace_back(head);
    for (const auto& text : texts) parts.emplace_back(*text);
    parts.emplace_back(tail);
    std::string error;
    int errorCode = 0;
    if (!WriteFileAtomic(HeldPath(), std::span<const std::string_view>(parts), &error, &errorCode)) {
        TrainingLog("CTotalTrainingRecord: the run's sessions not kept: " + error);
        return;
    }
    m_bHeldOnDisk = true;
    m_bHeldKept = true;
}

void CTotalTrainingRecord::BlockSaves(const std::string& path, int readError) {
    m_bSaveBlocked = true;
    m_strBlockedBy = path;
    m_nBlockedError = readError;
}

bool CTotalTrainingRecord::ReplayJournal() {
    const std::string journalPath = m_strPath + ".journal";
    int readError = 0;
    const std::vector<CRecordJournal::Entry> entries = CRecordJournal::ReadEntries(journalPath, &readError);
    if (readError) {
        // Its trades may be the newest: the file is not written (nor the journal emptied by
        // a fold) while the journal cannot be read, and the next start reads it again.
        BlockSaves(journalPath, readError);
        TrainingLog("CTotalTrainingRecord::Load cannot read " + journalPath + " (" + FileErrorReason(readError, FileAccess::Read) +
                    "); saving is off");
        return false;
    }
    bool any = false;
    for (const CRecordJournal::Entry& e : entries) {
        tinyxml2::XMLDocument doc(/*processEntities*/ false);
        doc.Parse(e.text.data(), e.text.size());
        const tinyxml2::XMLElement* item = doc.Error() ? nullptr : doc.RootElement();
        if (!item || std::string_view(item->Name()) != "TrainingItem" ||
            size_t(e.index) > records.size()) {
            TrainingLog("CTotalTrainingRecord::Load left out a journal entry of session " +
                        std::to_string(e.index));
            continue;
        }
        if (e.kind == CRecordJournal::Kind::Step) {
            // A revealed bar, laid over the session as the entries before it left it.
            if (size_t(e.index) >= records.size() || !records[size_t(e.index)] ||
                !ReadSessionStep(*item, *records[size_t(e.index)])) {
                TrainingLog("CTotalTrainingRecord::Load left out a step entry of session " +
                            std::to_string(e.index));
                continue;
            }
            any = true;
            continue;
        }
        auto record = std::make_shared<CTrainingRecord>();
        record->ReadXml(*item);
        if (size_t(e.index) == records.size())
            records.push_back(std::move(record));
        else
            records[size_t(e.index)] = std::move(record);
        selected = static_cast<int16_t>(e.selected);
        const int64_t day = e.trainedNum / 10000;
        if (day > 0)
            TrainedNumCounter()[static_cast<uint32_t>(day)] =
                static_cast<int16_t>(e.trainedNum - day * 10000);
        any = true;
    }
    return any;
}

bool CTotalTrainingRecord::Save() {
    return Save(ChinaToday());
}

bool CTotalTrainingRecord::Save(uint32_t today) {
    const bool saved = Save(today, nullptr);
    if (m_bListGrew) NotifyChanged();  // the file's sessions came in
    return saved;
}

bool CTotalTrainingRecord::Save(uint32_t today, std::string* failure) {
    int errorCode = 0;
    const bool saved = WriteWhole(today, &errorCode);
    SaveDone(saved, errorCode, false, failure);
    return saved;
}

void CTotalTrainingRecord::SaveReplayed() {
    // At start the user hears of an unwritable home once, from the start-up: this save is
    // tried again by the next one.
    std::string failure;
    if (!Save(ChinaToday(), &failure)) TrainingLog("CTotalTrainingRecord::Load " + failure);
}

std::string CTotalTrainingRecord::BlockedMessage(bool kept, bool atStart) const {
    const std::string blocked = m_strBlockedBy.empty() ? m_strPath : m_strBlockedBy;
    std::string text = m_nBlockedError ? "交易记录文件无法读取：\n" + ShownPath(blocked) + "\n原因：" +
                                             FileErrorReason(m_nBlockedError, FileAccess::Read) + "\n"
                                       : "交易记录文件无法读取，也未能另存：\n" + ShownPath(blocked) + "\n";
    if (atStart)
        text += blocked == m_strPath ? "以往的训练记录暂时无法列出。" : "列表中的训练记录可能缺少最近的交易。";
    if (kept)
        return text + "为免覆盖其中的记录，读到该文件之前不会写入它；本次运行的训练和交易暂存在：\n" +
               ShownPath(HeldPath()) +
               "\n该文件可以读取后（下一次保存、退出时选择“重试”或下次启动时）会并入其中，原有的记录保持不变。";
    return text + "为免覆盖其中的记录，本次运行的交易和训练进度不会写入文件。";
}

std::string CTotalTrainingRecord::TakeStartNotice() {
    if (!m_bSaveBlocked || m_bTold) return {};
    // The run's sessions will be kept beside the file where a file can be made there.
    const bool kept = !m_bHeldUnreadable &&
                      CanCreateFilesIn(std::filesystem::path(m_strPath).parent_path().string());
    m_bTold = true;
    m_bToldHeldKept = kept;
    m_bHeldKept = kept;
    return BlockedMessage(kept, true);
}

void CTotalTrainingRecord::DropHeld() {
    if (!m_bHeldOnDisk) return;
    std::error_code ec;
    std::filesystem::remove(HeldPath(), ec);
    if (ec) TrainingLog("CTotalTrainingRecord: " + HeldPath() + " not removed: " + ec.message());
    m_bHeldOnDisk = false;
    m_bHeldKept = false;
}

void CTotalTrainingRecord::SaveDone(bool saved, int errorCode, bool step, std::string* told) {
    if (saved) {
        m_bUnsaved = false;
        m_bTold = false;
        return;
    }
    m_bUnsaved = true;
    if (!told && m_pWriterTold->exchange(false)) {
        m_bTold = true;  // the journal's writer has just told of this full disk
        return;
    }
    if (step && m_bTold) return;  // a run of failed steps is told once
    std::string message;
    if (m_bSaveBlocked) {
        // Told again only when the held file stops (or starts) keeping the run's sessions.
        if (m_bTold && !told && m_bHeldKept == m_bToldHeldKept) return;
        message = BlockedMessage(m_bHeldKept, false);
        if (!told) m_bToldHeldKept = m_bHeldKept;
    } else if (told) {  // the exit's: there is no later save
        message = "交易记录未能保存：\n" + ShownPath(m_strPath) + "\n原因：" + FileErrorReason(errorCode) +
                  "\n\n尚未写入文件的交易和训练进度会在程序退出后丢失。";
    } else if (step) {
        message = "训练进度未能保存：\n" + ShownPath(m_strPath) + "\n原因：" + FileErrorReason(errorCode) +
                  "\n\n已显示的K线仍记在程序中，问题解决后，下一次保存（下一笔交易、结束训练或退出程序）会一并写入。";
    } else {
        message = OrderFailureMessage(ShownPath(m_strPath), errorCode);
    }
    if (told) {
        *told = message;
        return;
    }
    m_bTold = true;
    TrainingLog("CTotalTrainingRecord: " + message);
    if (FailureHandler handler = Handler()) handler(message);
}

int64_t CTotalTrainingRecord::TrainedNum(uint32_t today) const {
    const auto& counter = TrainedNumCounter();
    const auto entry = counter.find(today);
    return static_cast<int64_t>(today) * 10000 + (entry != counter.end() ? entry->second : 0);
}

namespace {
// The writer with the root element open, as the sessions are printed inside it.
CRecordFileWriter RootWriter(int16_t selected, int64_t trainedNum) {
    CRecordFileWriter out(256);
    out.PushDeclaration("xml version=\"1.0\" encoding=\"gb2312\"");
    out.OpenElement("totalTrainingRecord");
    WriteInt(out, "selected", selected);
    WriteInt(out, "TrainedNum", trainedNum);
    return out;
}
}  // namespace

std::string CTotalTrainingRecord::Head(uint32_t today, bool hasSessions) const {
    return Head(today, hasSessions, selected);
}

std::string CTotalTrainingRecord::Head(uint32_t today, bool hasSessions, int16_t chosen) const {
    CRecordFileWriter out = RootWriter(chosen, TrainedNum(today));
    if (hasSessions)
        out.EndStartTag();
    else
        out.CloseElement();
    return std::string(out.Text());
}

std::string CTotalTrainingRecord::Tail(bool hasSessions) {
    if (!hasSessions) return {};
    CRecordFileWriter out = RootWriter(0, 0);
    out.EndStartTag();
    CRecordFileWriter tail = out.ChildWriter(64);
    tail.CloseElement();
    return std::string(tail.Text());
}

const CTotalTrainingRecord::PrintedSession& CTotalTrainingRecord::Printed(
    const CTrainingRecord& record, std::unordered_map<const CTrainingRecord*, PrintedSession>& into) {
    if (auto done = into.find(&record); done != into.end()) return done->second;  // listed twice
    CRecordKey key;
    WriteSessionKey(key, record);
    PrintedSession session;
    const auto last = m_printed.find(&record);
    if (last != m_printed.end() && last->second.key == key.Bytes() && last->second.text) {
        session = last->second;
    } else {
        // Room for the whole text at once: a session prints about 1.5 KB and each journal
        // line, asset point and holding adds its own line.
        size_t expected = 1536 + record.trades.size() * 320 + record.assets.size() * 48;
        for (const auto* book : {record.PutPos.get(), record.CallPos.get()})
            if (book) expected += book->holdings.size() * 48;
        CRecordFileWriter out = RootWriter(0, 0);
        out.EndStartTag();
        CRecordFileWriter piece = out.ChildWriter(expected);
        WriteSession(piece, record);
        session.key = key.Bytes();
        session.text = std::make_shared<const std::string>(piece.Text());
    }
    return into.emplace(&record, std::move(session)).first->second;
}

CRecordJournal& CTotalTrainingRecord::JournalOf() {
    if (!m_pJournal || m_pJournal->JournalPath() != m_strPath + ".journal") {
        m_pJournal = std::make_unique<CRecordJournal>(m_strPath);
        m_pJournal->SetWriteFailure([path = ShownPath(m_strPath), writerTold = m_pWriterTold](int errorCode) {
            if (errorCode == 0) {  // the file took a version again
                writerTold->store(false);
                return;
            }
            const std::string message = OrderFailureMessage(path, errorCode);
            TrainingLog("CTotalTrainingRecord: " + message);
            writerTold->store(true);
            if (FailureHandler handler = Handler()) handler(message);
        });
        m_folded.clear();  // the new writer has no version yet
    }
    return *m_pJournal;
}

void CTotalTrainingRecord::Flush() {
    if (m_pJournal) m_pJournal->Drain();
}

bool CTotalTrainingRecord::WriteWhole(uint32_t today, int* errorCode, bool readAgain) {
    *errorCode = 0;
    // A step does not read an unreadable file again: a disk that does not answer is waited
    // for at every try, and a bar is revealed every second while playing. Orders, ends and
    // the exit do.
    if (m_bSaveBlocked && !(readAgain && ReadOwnAgain())) {
        // Still not to be written over: the run's sessions go beside it.
        KeepHeld(today);
        TrainingLog("CTotalTrainingRecord::Save refused: " + m_strBlockedBy + " could not be read" +
                    (m_bHeldKept ? "; the run's sessions are kept in " + HeldPath() : ""));
        return false;
    }
    // A version the writer still holds must not land after this one, and the next order
    // hands over a whole version again: the writer's is older than this file.
    Flush();
    m_folded.clear();
    // The file is saved after every order, and a few hundred sessions make a megabyte of
    // numbers: only the sessions whose key differs from the last save's are printed again,
    // each as its own piece of the root's children. The pieces go to the file one after
    // the other.
    std::unordered_map<const CTrainingRecord*, PrintedSession> printed;
    printed.reserve(records.size());
    std::vector<std::shared_ptr<const std::string>> texts;
    texts.reserve(records.size());
    for (const RecordPtr& record : records)
        if (record) texts.push_back(Printed(*record, printed).text);
    m_printed = std::move(printed);
    const std::string head = Head(today, !texts.empty());
    const std::string tail = Tail(!texts.empty());
    std::vector<std::string_view> parts;
    parts.reserve(texts.size() + 2);
    parts.emplace_back(head);
    for (const auto& text : texts) parts.emplace_back(*text);
    parts.emplace_back(tail);

    std::string error;
    if (!WriteFileAtomic(m_strPath, std::span<const std::string_view>(parts), &error, errorCode)) {
        // A file that holds every byte already loses nothing (the exit of a run on a
        // read-only home that changed nothing), as long as no journal waits beside it.
        std::string existing, journal;
        if (ReadWholeFile(m_strPath, existing) && SameBytes(existing, parts) &&
            (!ReadWholeFile(m_strPath + ".journal", journal) || journal.empty())) {
            m_kept.clear();
            m_nSteps = 0;
            return true;
        }
        TrainingLog("CTotalTrainingRecord::Save " + error);
        return false;
    }
    // Everything the journal held is in the file now, the bars revealed too. It is emptied
    // once the file's new name is on the disk: a batch of saves (the exit's) flushes the
    // folder only at its end, and a crash before that would find the old file beside an
    // empty journal.
    CRecordJournal& journal = JournalOf();
    if (journal.HoldsEntries()) FlushFolderOf(m_strPath);
    journal.Truncate();
    m_kept.clear();
    m_nSteps = 0;
    DropHeld();
    return true;
}

bool CTotalTrainingRecord::SaveSession(const CTrainingRecord& record) {
    return SaveSession(record, ChinaToday());
}

bool CTotalTrainingRecord::SaveSession(const CTrainingRecord& record, uint32_t today) {
    const bool kept = KeepSession(record, today, false);
    NotifyChanged();  // an order, a stop or the period's end changed the session
    return kept;
}

bool CTotalTrainingRecord::KeepSession(const CTrainingRecord& record, uint32_t today, bool step) {
    // After a failed save the file lacks what is in memory: it is written whole.
    auto whole = [&] {
        int errorCode = 0;
        const bool saved = WriteWhole(today, &errorCode, !step);
        SaveDone(saved, errorCode, step);
        return saved;
    };
    if (m_bSaveBlocked || m_bUnsaved) return whole();
    CRecordJournal& journal = JournalOf();  // first: a new journal's writer has no version
    // Where the session is listed, and whether the list still holds the sessions of the
    // version the writer has: then only the changed parts go over.
    int32_t index = -1;
    bool same = m_folded.size() == records.size();
    std::vector<CRecordJournal::Change> changes;
    for (size_t i = 0; i < records.size(); ++i) {
        const CTrainingRecord* listed = records[i].get();
        if (same && listed != m_folded[i]) same = false;
        if (listed == &record) {
            if (index < 0) index = int32_t(i);
            changes.emplace_back(i + 1, nullptr);  // after the head
        }
    }
    if (index < 0) return whole();
    // Only this session is printed again; the others keep their texts.
    std::unordered_map<const CTrainingRecord*, PrintedSession> one;
    const PrintedSession session = Printed(record, one);
    m_printed[&record] = session;
    const int64_t trained = TrainedNum(today);
    std::string error;
    if (!journal.Append(index, selected, trained, *session.text, &error)) {
        TrainingLog("CTotalTrainingRecord::SaveSession " + error + "; the whole file is written");
        return whole();
    }
    m_kept[&record] = StepText(record);
    m_nSteps = 0;
    if (same) {
        for (CRecordJournal::Change& change : changes) change.second = session.text;
        changes.emplace_back(0, std::make_shared<const std::string>(Head(today, true)));
        journal.FoldChanges(changes);
        return true;
    }
    std::vector<std::shared_ptr<const std::string>> parts;
    parts.reserve(records.size() + 2);
    parts.push_back(nullptr);  // the head, once the sessions are known
    std::unordered_map<const CTrainingRecord*, PrintedSession> late;
    m_folded.clear();
    m_folded.reserve(records.size());
    for (const RecordPtr& listed : records) {
        if (!listed) continue;
        m_folded.push_back(listed.get());
        auto it = m_printed.find(listed.get());
        // A session nobody printed yet (added to the list by hand) is printed once.
        if (it == m_printed.end() || !it->second.text) {
            const PrintedSession printed = Printed(*listed, late);
            it = m_printed.insert_or_assign(listed.get(), printed).first;
        }
        parts.push_back(it->second.text);
    }
    // A null in the list has no part: indices of the list and the version differ.
    if (m_folded.size() != records.size()) m_folded.clear();
    const bool any = parts.size() > 1;
    parts.front() = std::make_shared<const std::string>(Head(today, any));
    parts.push_back(std::make_shared<const std::string>(Tail(any)));
    journal.Fold(std::move(parts));
    return true;
}

std::string CTotalTrainingRecord::StepText(const CTrainingRecord& record) {
    CRecordFileWriter out = RootWriter(0, 0);
    out.EndStartTag();
    CRecordFileWriter piece = out.ChildWriter(1536);
    WriteSessionStep(piece, record);
    return std::string(piece.Text());
}

bool CTotalTrainingRecord::KeepRevealed(const CTrainingRecord& record) {
    return KeepRevealed(record, ChinaToday());
}

bool CTotalTrainingRecord::KeepRevealed(const CTrainingRecord& record, uint32_t today) {
    int32_t index = -1;
    for (size_t i = 0; i < records.size() && index < 0; ++i)
        if (records[i].get() == &record) index = int32_t(i);
    if (index < 0) return true;  // not a session of this list
    std::string text = StepText(record);
    const auto kept = m_kept.find(&record);
    if (kept != m_kept.end() && kept->second == text) return true;  // nothing moved
    if (m_bSaveBlocked || m_bUnsaved || m_nSteps >= kStepsPerFold) return KeepSession(record, today, true);
    std::string error;
    int errorCode = 0;
    if (!JournalOf().Append(index, selected, TrainedNum(today), text, &error, &errorCode,
                            CRecordJournal::Kind::Step)) {
        TrainingLog("CTotalTrainingRecord::KeepRevealed " + error + "; the whole file is written");
        int wholeError = 0;
        const bool saved = WriteWhole(today, &wholeError);
        SaveDone(saved, wholeError, true);
        return saved;
    }
    m_kept[&record] = std::move(text);
    ++m_nSteps;
    return true;
}

CTotalTrainingRecord::NewSession CTotalTrainingRecord::CreateRecord(
    int32_t T0, int32_t CanPut, CSecurity* security, const CIndSecuCode& code,
    const std::string& name, int32_t hideDate, int32_t hideName, int32_t TrainPeriodType,
    double capital, double commitrate) {
    if (HasRunningRecord()) return {nullptr, SessionRefusal::kAnotherRunning};
    auto record = std::make_shared<CTrainingRecord>(security, code, T0, CanPut, hideDate, hideName,
                                                    TrainPeriodType, capital, name, commitrate);
    records.push_back(record);
    selected = static_cast<int16_t>(records.size() - 1);
    Save();
    NotifyChanged();
    return {std::move(record), SessionRefusal::kNone};
}

void CTotalTrainingRecord::EndSession(CTrainingRecord& record) {
    record.TrainStatus = kTrainStatusEnded;
    Save();
    NotifyChanged();
}

SessionRefusal CTotalTrainingRecord::ResumeSession(CTrainingRecord& record) {
    if (HasRunningRecordBesides(&record)) return SessionRefusal::kAnotherRunning;
    // One whose bars never came waits for them again, as a new one does.
    record.TrainStatus = NothingRevealed(record) ? kTrainStatusStart : kTrainStatusRunning;
    Save();
    NotifyChanged();
    return SessionRefusal::kNone;
}

CTotalTrainingRecord::RecordPtr CTotalTrainingRecord::GetSelectedRecord() const {
    if (selected < 0 || static_cast<size_t>(selected) >= records.size()) return nullptr;
    return records[static_cast<size_t>(selected)];
}

bool CTotalTrainingRecord::HasRunningRecord() const {
    return HasRunningRecordBesides(nullptr);
}

bool CTotalTrainingRecord::HasRunningRecordBesides(const CTrainingRecord* record) const {
    for (const RecordPtr& listed : records)
        if (listed && listed.get() != record && listed->TrainStatus != kTrainStatusEnded)
            return true;
    return false;
}

void CTotalTrainingRecord::SelectThisWeek(RecordList& out) const {
    if (records.empty()) return;
    const RecordPtr& newest = records.back();
    out.push_back(newest);
    const uint32_t newestDate = static_cast<uint32_t>(newest->TrainingDate);
    const int weekDay = DayOfWeek(newestDate);
    for (size_t i = records.size() - 1; i-- > 0;) {
        const uint32_t date = static_cast<uint32_t>(records[i]->TrainingDate);
        if (DayOfWeek(date) > weekDay || DaysBetween(date, newestDate) >= 7) break;
        out.push_back(records[i]);
    }
}

void CTotalTrainingRecord::SelectThisMonth(RecordList& out) const {
    SelectSamePeriod(out, 100);
}

void CTotalTrainingRecord::SelectThisYear(RecordList& out) const {
    SelectSamePeriod(out, 10000);
}

void CTotalTrainingRecord::SelectSamePeriod(RecordList& out, int32_t divisor) const {
    if (records.empty()) return;
    const RecordPtr& newest = records.back();
    out.push_back(newest);
    for (size_t i = records.size() - 1; i-- > 0;) {
        if (records[i]->TrainingDate / divisor != newest->TrainingDate / divisor) break;
        out.push_back(records[i]);
    }
}
