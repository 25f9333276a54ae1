#pragma once
// The series whose last save to their block file failed (a full disk, a file gone
// read-only). Each keeps its bars in memory and is saved again the next time it changes
// and at the exit: the list holds it until a save of it succeeds, and the series pool
// lends it out again rather than reading the store for a new one.
//
// The user hears of a run of failures once: the first failure calls the handler with a
// message that names the file and the reason; further failures are only logged, until a
// save of every failed series has succeeded. Every failure is logged.
//
// Every operation may be called from any thread; the handler is called with no lock held,
// on the thread of the save (the store's worker), so it posts what it shows.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CDayData;

class CSeriesSaveFailures {
public:
    using Handler = std::function<void(const std::string& message)>;
    void SetHandler(Handler handler);

    // A save of series to the block file at path failed with the system's error number.
    void Failed(const std::shared_ptr<CDayData>& series, const std::string& path, int errorCode);
    // A save of series succeeded (nothing when it had not failed).
    void Saved(const CDayData* series);
    bool HasFailed(const CDayData* series);
    // The failed series of that name (the pool's key), or null.
    std::shared_ptr<CDayData> Find(const std::string& name);
    bool Empty();

    struct Failure {
        std::string file;    // the block file, as shown to the user
        std::string reason;  // why, in the words of the program's messages
        size_t series = 0;   // how many series it holds unsaved
    };
    // The files with unsaved series, for the exit's question.
    std::vector<Failure> Files();
    // Lets go of every series (the exit, once the user gave up on them).
    void Clear();
    // Saves every failed series again, on the calling thread; true when none is left
    // unsaved.
    bool RetryAll();

private:
    struct Entry {
        std::shared_ptr<CDayData> series;
        std::string file, reason;
    };
    std::mutex m_lock;
    std::map<const CDayData*, Entry> m_failed;
    bool m_bTold = false;
    Handler m_handler;
};

// The text the user is shown for a failed series save.
std::string SeriesSaveFailureMessage(const std::string& file, const std::string& reason);
