#include "training/RecordJournal.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>

#include "foundation/AtomicFile.h"
#include "training/TrainingLog.h"

namespace {
constexpr const char* kEntryMark = "#TJ";
constexpr const char* kStepMark = "#TS";
// No session prints anywhere near this; a length beyond it is a damaged header.
constexpr uint64_t kMaxEntryBytes = 256ull << 20;

bool EmptyFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    return std::fclose(f) == 0;
}
}  // namespace

CRecordJournal::CRecordJournal(std::string filePath)
    : m_strFile(std::move(filePath)), m_strJournal(m_strFile + ".journal") {}

CRecordJournal::~CRecordJournal() {
    {
        std::lock_guard lock(m_mutex);
        m_bStop = true;
        m_bHeld = false;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

bool CRecordJournal::Append(int32_t index, int32_t selected, int64_t trainedNum,
                            std::string_view text, std::string* error, int* errorCode, Kind kind) {
    char head[96];
    const int n = std::snprintf(head, sizeof head, "%s %d %d %" PRId64 " %zu\n",
                                kind == Kind::Step ? kStepMark : kEntryMark, index, selected,
                                trainedNum, text.size());
    const std::string_view parts[] = {std::string_view(head, size_t(n)), text, "\n"};
    std::lock_guard lock(m_mutex);
    // Handed to the system: a process killed from here on keeps the entry. A failed append
    // is cut off again, so the entries after it stay readable.
    if (!AppendToFile(m_strJournal, parts, error, errorCode)) return false;
    ++m_nAppended;
    ++m_nSinceEmptied;
    return true;
}

uint64_t CRecordJournal::AppendedCount() const {
    std::lock_guard lock(m_mutex);
    return m_nSinceEmptied;
}

void CRecordJournal::Fold(std::vector<Part> parts) {
    std::vector<Change> dropped;  // freed after the lock
    {
        std::lock_guard lock(m_mutex);
        m_pending.swap(parts);
        m_changes.swap(dropped);
        m_bWhole = true;
        m_nPendingGeneration = m_nAppended;
        m_nPendingOffset = JournalBytes();
        m_bPending = true;
        if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
    }
    m_wake.notify_all();
}

void CRecordJournal::FoldChanges(std::span<const Change> changes) {
    std::vector<Part> replaced;  // freed after the lock
    replaced.reserve(changes.size());
    {
        std::lock_guard lock(m_mutex);
        for (const Change& change : changes) {
            auto it = std::find_if(m_changes.begin(), m_changes.end(),
                                   [&](const Change& c) { return c.first == change.first; });
            if (it == m_changes.end()) {
                m_changes.push_back(change);
            } else {
                replaced.push_back(std::move(it->second));
                it->second = change.second;
            }
        }
        m_nPendingGeneration = m_nAppended;
        m_nPendingOffset = JournalBytes();
        m_bPending = true;
        if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
    }
    m_wake.notify_all();
}

void CRecordJournal::Drain() {
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return (!m_bPending || m_bHeld) && !m_bWriting; });
}

void CRecordJournal::Truncate() {
    std::lock_guard lock(m_mutex);
    std::error_code ec;
    // An empty journal is left as it is: emptying it again would only change its times.
    if (std::filesystem::file_size(m_strJournal, ec) > 0 && !ec && !EmptyFile(m_strJournal))
        TrainingLog("CRecordJournal: cannot empty " + m_strJournal);
    else
        m_nSinceEmptied = 0;
}

void CRecordJournal::SetWriteFailure(WriteFailure told) {
    std::lock_guard lock(m_mutex);
    m_writeFailure = std::move(told);
}

void CRecordJournal::Hold(bool held) {
    {
        std::lock_guard lock(m_mutex);
        m_bHeld = held;
    }
    m_wake.notify_all();
    m_done.notify_all();
}

bool CRecordJournal::HoldsEntries() const {
    std::error_code ec;
    const auto size = std::filesystem::file_size(m_strJournal, ec);
    return !ec && size > 0;
}

uint64_t CRecordJournal::FoldCount() const {
    std::lock_guard lock(m_mutex);
    return m_nFolds;
}

void CRecordJournal::Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_bStop || (m_bPending && !m_bHeld); });
        if (!m_bPending || (m_bHeld && !m_bStop)) {
            if (m_bStop) return;
            continue;
        }
        std::vector<Part> older;  // the version this one replaces, freed unlocked
        if (m_bWhole) {
            older.swap(m_version);
            m_version.swap(m_pending);
            m_bWhole = false;
        }
        std::vector<Change> changes;
        changes.swap(m_changes);
        const uint64_t generation = m_nPendingGeneration;
        const uint64_t offset = m_nPendingOffset;
        m_bPending = false;
        m_bWriting = true;
        lock.unlock();

        // A change that cannot be placed leaves the file without it: the journal, which
        // has it, is then not emptied. Changes with no whole version under them would make
        // a file of nothing but them: the file is left as it is.
        bool complete = !m_version.empty();
        for (Change& change : changes) {
            if (change.first < m_version.size()) {
                m_version[change.first] = std::move(change.second);
            } else {
                complete = false;
                TrainingLog("CRecordJournal: a part at " + std::to_string(change.first) +
                            " lies past the version's " + std::to_string(m_version.size()) + "; left out");
            }
        }
        changes.clear();
        older.clear();
        bool written = false;
        int errorCode = 0;
        if (!m_version.empty()) {
            std::vector<std::string_view> views;
            views.reserve(m_version.size());
            for (const Part& part : m_version)
                if (part) views.emplace_back(*part);
            std::string error;
            written = WriteFileAtomic(m_strFile, std::span<const std::string_view>(views), &error, &errorCode);
            if (!written) TrainingLog("CRecordJournal: the record file was not rewritten: " + error);
        }
        // A journal entry can still fit where the whole file no longer does (the last block
        // of the journal has room): the order is kept, but the user learns of the full disk
        // now, not at some later save.
        const bool tell = written ? m_bFailureTold : !m_version.empty() && !m_bFailureTold;
        if (tell) {
            m_bFailureTold = !written;
            WriteFailure told;
            {
                std::lock_guard guard(m_mutex);
                told = m_writeFailure;
            }
            if (told) told(written ? 0 : errorCode != 0 ? errorCode : EIO);
        }

        lock.lock();
        // The journal holds nothing the file lacks only when no entry came after this version.
        if (written && complete && generation == m_nAppended && !m_bPending) {
            std::error_code ec;
            if (std::filesystem::exists(m_strJournal, ec) && !EmptyFile(m_strJournal))
                TrainingLog("CRecordJournal: cannot empty " + m_strJournal);
            else
                m_nSinceEmptied = 0;
        } else if (written && complete && !m_bPending && offset > 0) {
            // Entries came while the file was written (a trader stepping fast): the file
            // holds what came before them, so only they stay.
            if (DropHead(offset)) m_nSinceEmptied = m_nAppended - generation;
        }
        ++m_nFolds;
        m_bWriting = false;
        m_done.notify_all();
        if (m_bStop && !m_bPending) return;
    }
}

uint64_t CRecordJournal::JournalBytes() const {
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(m_strJournal, ec);
    return ec ? 0 : uint64_t(size);
}

bool CRecordJournal::DropHead(uint64_t bytes) {
    std::string all;
    if (!ReadWholeFile(m_strJournal, all) || all.size() < bytes) return false;
    // A process killed here leaves either the whole journal or its tail, each of which
    // loads to the same sessions over the file just written.
    const std::string temp = m_strJournal + ".tail";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    const size_t tail = all.size() - size_t(bytes);
    bool ok = std::fwrite(all.data() + bytes, 1, tail, f) == tail;
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), m_strJournal.c_str()) != 0) {
        std::remove(temp.c_str());
        TrainingLog("CRecordJournal: cannot shorten " + m_strJournal);
        return false;
    }
    return true;
}

std::vector<CRecordJournal::Entry> CRecordJournal::ReadEntries(const std::string& journalPath, int* readError) {
    std::vector<Entry> entries;
    std::string bytes;
    std::error_code ec;
    if (readError) *readError = 0;
    if (!std::filesystem::exists(journalPath, ec)) return entries;
    int error = 0;
    if (!ReadWholeFile(journalPath, bytes, nullptr, &error)) {
        if (readError) *readError = error ? error : EIO;
        return entries;
    }
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t eol = bytes.find('\n', at);
        if (eol == std::string::npos) break;  // a torn header
        const std::string header = bytes.substr(at, eol - at);
        Entry e;
        char mark[8] = {};
        unsigned long long length = 0;
        long long trained = 0;
        if (std::sscanf(header.c_str(), "%7s %d %d %lld %llu", mark, &e.index, &e.selected, &trained,
                        &length) != 5 ||
            (std::string_view(mark) != kEntryMark && std::string_view(mark) != kStepMark) ||
            e.index < 0 || length > kMaxEntryBytes) {
            TrainingLog("CRecordJournal: a damaged entry in " + journalPath + "; the rest is left out");
            break;
        }
        const size_t body = eol + 1;
        if (bytes.size() - body < length + 1 || bytes[body + length] != '\n') break;  // torn
        e.kind = std::string_view(mark) == kStepMark ? Kind::Step : Kind::Session;
        e.trainedNum = trained;
        e.text = bytes.substr(body, size_t(length));
        entries.push_back(std::move(e));
        at = body + size_t(length) + 1;
    }
    return entries;
}
