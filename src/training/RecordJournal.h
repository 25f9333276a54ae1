#pragma once
// The record file's journal and the thread that folds it into the file.
//
// An order changes one session, but the record file holds them all: rewriting it on the
// UI thread after every order would cost more with every session kept. Instead the changed
// session's text is appended to a journal beside the file ("totalRecord.xml.journal"),
// which is on the system's side once Append returns (a killed program loses none of it),
// and a whole new version of the file, put together from every session's text, is handed
// to a writer thread. Once that version is on disk and nothing was appended meanwhile, the
// writer empties the journal. Loading replays what a journal still holds over the file.
// The writer keeps the last version it wrote, so an order hands over only the parts that
// changed (FoldChanges) instead of a list as long as the history. Entries appended while
// the writer wrote a version stay; those before them go once it is on disk.
//
// Entry: "#TJ <index> <selected> <TrainedNum> <length>\n", then <length> bytes of the
// session's element as the file prints it, then "\n". A torn last entry is left out.
// A step entry ("#TS", same layout) holds what revealing a bar changes in a session (its
// clock, quote, account and books, and its newest asset point), not its journal: loading
// lays it over the session as it stands by then. A failed append leaves nothing behind.
//
// Append, Fold, FoldChanges, Drain and Truncate are called from one thread (the UI thread); the writer
// thread only writes the file and empties the journal. The lock is held for file work on
// the journal only, never while calling out.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <span>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

class CRecordJournal {
public:
    enum class Kind { Session, Step };
    struct Entry {
        Kind kind = Kind::Session;
        int32_t index = 0;
        int32_t selected = -1;
        int64_t trainedNum = 0;
        std::string text;
    };
    using Part = std::shared_ptr<const std::string>;

    // `filePath`: the record file; the journal is filePath + ".journal".
    explicit CRecordJournal(std::string filePath);
    // Writes a version still handed over, then ends the writer thread.
    ~CRecordJournal();
    CRecordJournal(const CRecordJournal&) = delete;
    CRecordJournal& operator=(const CRecordJournal&) = delete;

    const std::string& JournalPath() const { return m_strJournal; }

    // Appends one entry and hands it to the system; false (with the reason and the system's
    // error number) when it could not be written whole, and then nothing of it stays.
    bool Append(int32_t index, int32_t selected, int64_t trainedNum, std::string_view text,
                std::string* error = nullptr, int* errorCode = nullptr, Kind kind = Kind::Session);
    // Whether the journal file holds anything (what a crash now would replay).
    bool HoldsEntries() const;
    // Entries appended since the journal was last emptied (or made).
    uint64_t AppendedCount() const;
    // Hands a whole version of the record file over (its parts in order); a newer version
    // replaces one not started yet.
    void Fold(std::vector<Part> parts);
    // Hands over the last version handed over with some of its parts replaced, each at its
    // index; a newer part at an index replaces one not written yet. An index past the
    // version's end is the caller's mistake: that part is logged and left out.
    using Change = std::pair<size_t, Part>;
    void FoldChanges(std::span<const Change> changes);
    // Waits until every version handed over is written (or failed).
    void Drain();
    // Empties the journal now (the caller has just written the whole file itself).
    void Truncate();
    // Told on the writer thread (no lock held) when a version handed over could not be
    // written, with the system's error number: the entries stay in the journal, so nothing
    // is lost, but the file lags behind until room returns. Once for a run of failures,
    // which ends with a version written: that is told too, with 0. Set before the first
    // Fold.
    using WriteFailure = std::function<void(int errorCode)>;
    void SetWriteFailure(WriteFailure told);
    // Tests: while held, the writer leaves versions waiting (as a program killed before it
    // wrote would have left them).
    void Hold(bool held);
    uint64_t FoldCount() const;

    // The complete entries of a journal file, oldest first; empty when there is none. A
    // journal that is there but cannot be read (no permission, a gone device, an I/O error)
    // gives none and its error number in `readError` (0 otherwise): it may hold trades the
    // record file lacks.
    static std::vector<Entry> ReadEntries(const std::string& journalPath, int* readError = nullptr);

private:
    void Run();
    // The journal's length now (0 when there is none); under the lock.
    uint64_t JournalBytes() const;
    // Drops the journal's first `bytes` (entries the file now holds); under the lock.
    bool DropHead(uint64_t bytes);

    std::string m_strFile;
    std::string m_strJournal;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::vector<Part> m_pending;      // a whole version not taken yet (m_bWhole)
    std::vector<Change> m_changes;    // parts changed since then, or since the version written
    bool m_bWhole = false;
    std::vector<Part> m_version;      // the writer thread's: the last version it took
    uint64_t m_nPendingGeneration = 0;
    uint64_t m_nPendingOffset = 0;  // the journal's length when that version was handed over
    bool m_bPending = false;
    bool m_bWriting = false;
    bool m_bHeld = false;
    bool m_bStop = false;
    uint64_t m_nAppended = 0;      // entries appended: the generation a version covers
    uint64_t m_nSinceEmptied = 0;  // entries appended since the journal was last emptied
    uint64_t m_nFolds = 0;
    WriteFailure m_writeFailure;
    bool m_bFailureTold = false;  // the writer's: the current run of failures was told
    std::thread m_thread;
};
