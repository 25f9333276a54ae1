/*
 * Records series whose local save failed, keyed by the series object, each with the shown path and
 * the reason. Failed logs the failure and tells the handler only for the first failure since the
 * list was last empty. Saved or Clear let the user be told again. Files groups the entries by file
 * for the exit, and RetryAll saves each series again.
 */
#include "marketdata/SeriesSaveFailures.h"

#include <algorithm>
#include <filesystem>

#include "foundation/AtomicFile.h"
#include "foundation/MyLog.h"
#include "marketdata/DayData.h"

namespace {
// Shows an absolute, normalized path, or the given path when it cannot be made absolute.
std::string ShownPath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    return ec ? path : full.lexically_normal().string();
}
}  // namespace

std::string SeriesSaveFailureMessage(const std::string& file, const std::string& reason) {
    return "K线数据未能保存：\n" + file + "\n原因：" + reason +
           "\n\n已显示的K线仍记在程序中，问题解决后，K线有变化或退出程序时会再次保存。";
}

void CSeriesSaveFailures::SetHandler(Handler handler) {
    std::lock_guard lock(m_lock);
    m_handler = std::move(handler);
}

void CSeriesSaveFailures::Failed(const std::shared_ptr<CDayData>& series, const std::string& path,
                                 int errorCode) {
    if (!series) return;
    const std::string file = ShownPath(path);
    const std::string reason = FileErrorReason(errorCode);
    GetAppLog().WriteLog("series %s not saved to %s: %s", series->GetName().c_str(), file.c_str(),
                         reason.c_str());
    Handler tell;
    {
        std::lock_guard lock(m_lock);
        // A repeated failure of the same series replaces its entry, keeping the list at one entry
        // per series.
        m_failed[series.get()] = {series, file, reason};
        if (!m_bTold) {
            m_bTold = true;
            tell = m_handler;
        }
    }
    if (tell) tell(SeriesSaveFailureMessage(file, reason));
}

void CSeriesSaveFailures::Saved(const CDayData* series) {
    std::shared_ptr<CDayData> held;  // let go of outside the lock
    {
        std::lock_guard lock(m_lock);
        auto it = m_failed.find(series);
        if (it == m_failed.end()) return;
        held = std::move(it->second.series);
        m_failed.erase(it);
        // Once nothing is left failing, the next failure is told again.
        if (m_failed.empty()) m_bTold = false;
    }
    GetAppLog().WriteLog("series %s saved after a failed save", series->GetName().c_str());
}

std::shared_ptr<CDayData> CSeriesSaveFailures::Find(const std::string& name) {
    std::lock_guard lock(m_lock);
    for (const auto& [key, entry] : m_failed)
        if (entry.series->GetName() == name) return entry.series;
    return nullptr;
}

void CSeriesSaveFailures::Clear() {
    std::map<const CDayData*, Entry> failed;
    {
        std::lock_guard lock(m_lock);
        // The entries are swapped out, so their shared_ptrs are released outside the lock when
        // `failed` goes out of scope.
        failed.swap(m_failed);
        m_bTold = false;
    }
}

bool CSeriesSaveFailures::HasFailed(const CDayData* series) {
    std::lock_guard lock(m_lock);
    return m_failed.count(series) != 0;
}

bool CSeriesSaveFailures::Empty() {
    std::lock_guard lock(m_lock);
    return m_failed.empty();
}

std::vector<CSeriesSaveFailures::Failure> CSeriesSaveFailures::Files() {
    std::lock_guard lock(m_lock);
    std::vector<Failure> files;
    for (auto it = m_failed.begin(); it != m_failed.end(); ++it) {
        // Series sharing one file are counted together; for example, three failed series writing
        // to one path give one Failure with series = 3.
        auto same = std::find_if(files.begin(), files.end(),
                                 [&](const Failure& f) { return f.file == it->second.file; });
        if (same == files.end())
            files.push_back({it->second.file, it->second.reason, 1});
        else
            ++same->series;
    }
    return files;
}

bool CSeriesSaveFailures::RetryAll() {
    std::vector<std::shared_ptr<CDayData>> series;
    {
        std::lock_guard lock(m_lock);
        for (auto& [key, entry] : m_failed) series.push_back(entry.series);
    }
    // Each save takes the series off the list when it succeeds, and puts it back when not.
    for (const std::shared_ptr<CDayData>& s : series) s->SaveLocal();
    return Files().empty();
}
