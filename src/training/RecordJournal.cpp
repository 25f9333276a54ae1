#include "training/RecordJournal.h"

#include <algorithm>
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
                            std::string_view text, std::string* error) {
    char head[96];
    const int n = std::snprintf(head, sizeof head, "%s %d %d %" PRId64 " %zu\n", kEntryMark, index,
                                selected, trainedNum, text.size());
    std::lock_guard lock(m_mutex);
    std::FILE* f = std::fopen(m_strJournal.c_str(), "ab");
    if (!f) {
        if (error) *error = "cannot open " + m_strJournal;
        return false;
    }
    bool ok = std::fwrite(head, 1, size_t(n), f) == size_t(n);
    ok = ok && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = ok && std::fputc('\n', f) != EOF;
    // Flushed to the system: a process killed from here on keeps the entry.
    ok = ok && std::fflush(f) == 0;
    ok = std::fclose(f) == 0 && ok;
    if (!ok && error) *error = "cannot write " + m_strJournal;
    ++m_nAppended;
    return ok;
}

void CRecordJournal::Fold(std::vector<Part> parts) {
    std::vector<Change> dropped;  // freed after the lock
    {
        std::lock_guard lock(m_mutex);
        m_pending.swap(parts);
        m_changes.swap(dropped);
        m_bWhole = true;
        m_nPendingGeneration = m_nAppended;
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
    if (std::filesystem::exists(m_strJournal, ec) && !EmptyFile(m_strJournal))
        TrainingLog("CRecordJournal: cannot empty " + m_strJournal);
}

void CRecordJournal::Hold(bool held) {
    {
        std::lock_guard lock(m_mutex);
        m_bHeld = held;
    }
    m_wake.notify_all();
    m_done.notify_all();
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
        if (!m_version.empty()) {
            std::vector<std::string_view> views;
            views.reserve(m_version.size());
            for (const Part& part : m_version)
                if (part) views.emplace_back(*part);
            std::string error;
            written = WriteFileAtomic(m_strFile, std::span<const std::string_view>(views), &error);
            if (!written) TrainingLog("CRecordJournal: the record file was not rewritten: " + error);
        }

        lock.lock();
        // The journal holds nothing the file lacks only when no entry came after this version.
        if (written && complete && generation == m_nAppended && !m_bPending) {
            std::error_code ec;
            if (std::filesystem::exists(m_strJournal, ec) && !EmptyFile(m_strJournal))
                TrainingLog("CRecordJournal: cannot empty " + m_strJournal);
        }
        ++m_nFolds;
        m_bWriting = false;
        m_done.notify_all();
        if (m_bStop && !m_bPending) return;
    }
}

std::vector<CRecordJournal::Entry> CRecordJournal::ReadEntries(const std::string& journalPath) {
    std::vector<Entry> entries;
    std::string bytes;
    std::error_code ec;
    if (!std::filesystem::exists(journalPath, ec) || !ReadWholeFile(journalPath, bytes)) return entries;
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
            std::string_view(mark) != kEntryMark || e.index < 0 || length > kMaxEntryBytes) {
            TrainingLog("CRecordJournal: a damaged entry in " + journalPath + "; the rest is left out");
            break;
        }
        const size_t body = eol + 1;
        if (bytes.size() - body < length + 1 || bytes[body + length] != '\n') break;  // torn
        e.trainedNum = trained;
        e.text = bytes.substr(body, size_t(length));
        entries.push_back(std::move(e));
        at = body + size_t(length) + 1;
    }
    return entries;
}
