#pragma once
// Every trend-training session the user ran, with the selected one, and the record file
// "Data/training/totalRecord.xml" (declared gb2312, texts in GBK) under the program
// directory.
//
// A session's state must survive a crash after each order: the order dialog and the stops
// call SaveSession, which appends the session's text to the file's journal and hands the
// whole file to the journal's writer thread (RecordJournal.h), so that the UI thread's cost
// follows the one session, not the history. Save writes the whole file at once: when a
// session is created (CreateRecord), ends or resumes (EndSession, ResumeSession), and at
// shut-down. A file that cannot be parsed is renamed aside and logged; it is never
// replaced by the empty list that such a load leaves.
//
// A bar once revealed stays revealed whatever happens to the process: the training chart
// calls KeepRevealed after every bar it shows, which appends what the bar changed (a step
// entry of about a kilobyte) to the journal; the file takes it with the next fold.
//
// A save that fails (a full disk, a read-only home) is told at once through the failure
// handler, with the file and the reason; what was done stays in memory, and every later
// save writes the whole file until one succeeds.
//
// A file or journal that is there but cannot be read (a permission, a lapsed ticket of a
// network home, an I/O error) is never written over: the run's own sessions are kept whole
// in a file beside it ("totalRecord.xml.held", the record file's format) at every save, so
// that a kill loses none of them. Every later save reads the file again; once it reads, the
// run's sessions go into it after the trader's own (renumbered where a session of the file
// has the same creation time, their drawing files with them) and the held file goes. A start
// that reads the file takes a held file's sessions in the same way; one that cannot lists
// them as the run's.
//
// A session read back in status 0 ("开始": created, but its bars never came) holds no
// running place: it is read as ended, and resuming it starts it from its first day.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "training/RecordJournal.h"
#include "training/TrainingRecord.h"

class CSecurity;

// Trend sessions started per date (yyyymmdd) by a user without an account; the set-up page
// limits guests by it. Process-wide; the file carries today's entry.
std::map<uint32_t, int16_t>& TrainedNumCounter();

// Why the record list would not let a session run. It lets one session run at a time: a
// new session or a resumed one while another runs is refused, and the refusal is a value
// the caller has to look at and tell. A session created whose bars were never built
// (TrainStatus 0, "开始") in this run counts as running: its chart sets it running by itself
// once its bars come, so a second one started meanwhile would make two.
enum class [[nodiscard]] SessionRefusal {
    kNone,            // it runs (a new one: created, to run once its bars are built)
    kAnotherRunning,  // another session runs: it is to be ended first
};
// What the user is told of a refusal, in a message box titled "提示"; "" for kNone.
const char* SessionRefusalText(SessionRefusal refusal);

class CTotalTrainingRecord {
public:
    using RecordPtr = std::shared_ptr<CTrainingRecord>;
    using RecordList = std::vector<RecordPtr>;

    static constexpr const char* kDefaultPath = "Data/training/totalRecord.xml";

    // The path is relative to the program directory, which is the current directory.
    explicit CTotalTrainingRecord(std::string path = kDefaultPath);

    const std::string& GetFilePath() const { return m_strPath; }
    void SetFilePath(std::string path) { m_strPath = std::move(path); }

    // Reads the file into the list, `selected` and the counter, and tells the listeners.
    // False when there was nothing usable; a damaged file is kept aside and logged.
    bool Load();
    // Writes the list with today's (China time) counter entry. False when it could not.
    bool Save();
    bool Save(uint32_t today);
    // Keeps the change of one listed session: on disk (in the journal) when this returns
    // true, folded into the file behind the caller's back. An unlisted record saves the list.
    bool SaveSession(const CTrainingRecord& record);
    bool SaveSession(const CTrainingRecord& record, uint32_t today);
    // Keeps what revealing a bar changed in a listed session (its clock, quote, account,
    // books and newest asset point) in the journal, when anything did; a session's journal
    // is not written again. A kill after this returns true cannot take the bar back.
    bool KeepRevealed(const CTrainingRecord& record);
    bool KeepRevealed(const CTrainingRecord& record, uint32_t today);
    // Waits until the file holds everything SaveSession handed over.
    void Flush();

    // Told of a failed save, on the saving thread (the UI thread, or the journal's writer
    // when the record file could not take a version the journal holds), with a message for the user (the file,
    // the reason, that nothing done is lost yet). Orders and status changes tell each
    // failure; revealed bars tell the first of a run of failures. Process-wide; null: the
    // failure is only logged.
    using FailureHandler = std::function<void(const std::string& message)>;
    static void SetFailureHandler(FailureHandler handler);
    // True while something done is in memory only: the last save failed.
    bool HasUnsavedChanges() const { return m_bUnsaved; }
    // The whole file, with the failure's message in *failure instead of the handler (the
    // exit asks whether to try again).
    bool Save(uint32_t today, std::string* failure);
    // The journal (tests).
    CRecordJournal* Journal() { return m_pJournal.get(); }
    // Where the run's sessions are kept while the file or its journal cannot be read.
    std::string HeldPath() const { return m_strPath + ".held"; }
    // The file cannot be read and the held file keeps the run's sessions for a later save or
    // start: giving up a save now loses nothing.
    bool KeepsRunsSessions() const { return m_bSaveBlocked && m_bHeldKept; }
    // What the trader is to hear at start when the file or its journal could not be read
    // (which file, why, where the run's sessions are kept); "" when it read. Taken once: the
    // first refused save then tells nothing new.
    std::string TakeStartNotice();

    // A new session, or why there is none.
    struct [[nodiscard]] NewSession {
        RecordPtr record;  // null when refused
        SessionRefusal refusal = SessionRefusal::kNone;
    };
    // Appends a new session, selects it, saves the file and tells the listeners; while
    // another session runs, refuses and changes nothing.
    NewSession CreateRecord(int32_t T0, int32_t CanPut, CSecurity* security,
                            const CIndSecuCode& code, const std::string& name, int32_t hideDate,
                            int32_t hideName, int32_t TrainPeriodType, double capital,
                            double commitrate);

    // Status changes of a session that the file must not miss (the listeners are told).
    void EndSession(CTrainingRecord& record);
    // Runs an ended session again; while another session runs, refuses and changes nothing.
    // A session that never had its bars (nothing revealed) goes back to "开始": its chart
    // starts it from its first day.
    // A file may hold two running sessions (written before the rule, or by hand): they load
    // as they are and both go on, and nothing is started or resumed until one is ended.
    SessionRefusal ResumeSession(CTrainingRecord& record);

    // The chosen session: the report list's highlighted row and what the windows beside it
    // show. An index into `records`; -1 (or any index past the list, as a file may hold)
    // chooses none.
    int16_t GetSelected() const { return selected; }
    RecordPtr GetSelectedRecord() const;
    // Chooses the session at `index`, telling the listeners when the choice changed.
    void Select(int index);
    // Whether a session runs or waits for its bars (any session not ended).
    bool HasRunningRecord() const;

    // Windows that show the list or its chosen session are told after every change of either:
    // the choice (Select, a new session, Load) and a session added, ended, resumed or kept
    // after an order (SaveSession). The list changes on the UI thread only, so they are told
    // there, at once, in the order they subscribed. A listener may end its own subscription
    // or another's, or subscribe, while it is told.
    using Listener = std::function<void()>;
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&& other) noexcept;
        Subscription& operator=(Subscription&& other) noexcept;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        ~Subscription() { Reset(); }
        // Ends it; the listener is not told again. Safe after the list is gone.
        void Reset();
        bool IsOf(const CTotalTrainingRecord& list) const;

    private:
        friend class CTotalTrainingRecord;
        struct Table;
        std::weak_ptr<Table> m_table;
        uint64_t m_nId = 0;
    };
    [[nodiscard]] Subscription Subscribe(Listener listener);
    // Tells the listeners; for a change made to a listed session in place.
    void NotifyChanged();

    // The newest record's week, month or year, newest first.
    void SelectThisWeek(RecordList& out) const;
    void SelectThisMonth(RecordList& out) const;
    void SelectThisYear(RecordList& out) const;

    RecordList records;  // oldest first

private:
    // Whether a session other than `record` runs.
    bool HasRunningRecordBesides(const CTrainingRecord* record) const;

    int16_t selected = -1;
    std::shared_ptr<Subscription::Table> m_pListeners;
    void SelectSamePeriod(RecordList& out, int32_t divisor) const;

    std::string m_strPath;
    // Each session's text as the last save printed it, with the key it was printed from
    // (recordxml::CRecordKey): a session whose key has not changed is not printed again.
    struct PrintedSession {
        std::string key;
        std::shared_ptr<const std::string> text;
    };
    // The session's text, printed again only when its key changed.
    const PrintedSession& Printed(const CTrainingRecord& record,
                                  std::unordered_map<const CTrainingRecord*, PrintedSession>& into);
    // The file's head (declaration and the root's start tag) and its tail.
    std::string Head(uint32_t today, bool hasSessions) const;
    std::string Head(uint32_t today, bool hasSessions, int16_t chosen) const;
    static std::string Tail(bool hasSessions);
    int64_t TrainedNum(uint32_t today) const;
    // Load, without telling the listeners.
    bool LoadFile();
    // Reads the file and replays its journal into the list (emptied first); false when there
    // was nothing usable. `replayed`: the journal held entries.
    bool ReadOwn(bool* replayed);
    // Appends the sessions of a held file (those not in the list already); true when it
    // held any.
    bool TakeHeld();
    // While saves are blocked: reads the file again and, once it reads, puts the run's
    // sessions after the file's. True when saves may go on.
    bool ReadOwnAgain();
    // Writes the run's sessions (records[m_nOwn...]) to the held file.
    void KeepHeld(uint32_t today);
    // Appends a session of the run, with a creation time no listed session has.
    void AppendRunSession(const RecordPtr& record);
    // Whether the list holds `record` already, as far as it went (a held file merged before a
    // kill took its removal).
    bool AlreadyListed(const CTrainingRecord& record) const;
    // Sessions read back in status 0 from `from` on: ended, holding no running place.
    void EndUnstarted(size_t from);
    // Removes the held file once the record file holds its sessions.
    void DropHeld();
    // What the user hears of a file that blocks saves; `kept`: the held file keeps the run's
    // sessions; `atStart`: told as the start finds it.
    std::string BlockedMessage(bool kept, bool atStart) const;
    // Replays the journal left beside the file over the loaded list; true when it held any.
    bool ReplayJournal();
    // Writes the whole file; false with the system's error number. `readAgain`: a file that
    // could not be read is tried again first (otherwise the run's sessions only go beside it).
    bool WriteWhole(uint32_t today, int* errorCode, bool readAgain = true);
    // SaveSession; `step`: for a revealed bar (a failure is told once per run).
    bool KeepSession(const CTrainingRecord& record, uint32_t today, bool step);
    // The save after a load that replayed the journal (failures logged only).
    void SaveReplayed();
    // After a save: clears or records the failure; tells the user (see SetFailureHandler)
    // unless `told` takes the message. `step`: a revealed bar's, told once per run.
    void SaveDone(bool saved, int errorCode, bool step, std::string* told = nullptr);
    // The text of a step entry for the session.
    static std::string StepText(const CTrainingRecord& record);
    CRecordJournal& JournalOf();
    std::unordered_map<const CTrainingRecord*, PrintedSession> m_printed;
    // The sessions of the last whole version handed to the journal, in order (empty when
    // none is known to be the writer's, or the list held a null): while the list holds the
    // same ones, an order hands over its session's text and the head alone.
    std::vector<const CTrainingRecord*> m_folded;
    // Set when a damaged file could not be moved aside, or the file or its journal could
    // not be read: saving would destroy what it holds. The file that stops it, and the
    // read's error number (0: damaged, not set aside).
    bool m_bSaveBlocked = false;
    std::string m_strBlockedBy;
    int m_nBlockedError = 0;
    void BlockSaves(const std::string& path, int readError);
    // While blocked: the first m_nOwn sessions are the trader's own as read (with their keys
    // then), the rest the run's.
    size_t m_nOwn = 0;
    std::vector<std::string> m_ownKeys;
    // The held file: on the disk with what this list wrote or took from it; there but not
    // readable (never written over); the last write of it kept the run's sessions.
    bool m_bHeldOnDisk = false;
    bool m_bHeldUnreadable = false;
    bool m_bHeldKept = false;
    // What the user was last told of a blocked file: that the held file kept the sessions.
    bool m_bToldHeldKept = false;
    // The list took the file's sessions in a save: the listeners are to be told.
    bool m_bListGrew = false;
    // The last save failed: the next writes the whole file. Told: the user has heard of it.
    bool m_bUnsaved = false;
    bool m_bTold = false;
    // Each session's step text as the journal or the file last had it.
    std::unordered_map<const CTrainingRecord*, std::string> m_kept;
    // Step entries appended since a session's whole text last went to the journal or file.
    uint32_t m_nSteps = 0;
    // Set by the journal's writer when it told of a rewrite that failed: a save failing
    // right after is the same full disk, not news.
    std::shared_ptr<std::atomic<bool>> m_pWriterTold = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<CRecordJournal> m_pJournal;
};
