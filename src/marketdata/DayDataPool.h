#pragma once
// Shares one K-line series among every window that charts the same security, data type
// and period. A window borrows the series and gives it back when it closes; the series
// is saved and destroyed when the last borrower has given it back.

#include <cstdint>
#include <initializer_list>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/IndSecuCode.h"
#include "marketdata/RequestChannel.h"

class CDayData;

class CDayDataPool {
public:
    CDayDataPool() = default;
    ~CDayDataPool();

    // The pool key, also the series' name: market, code, data type and period, joined by
    // ':' so that no two securities or periods can share a key.
    static std::string MakeKey(int16_t dataType, const CIndSecuCode& code, int16_t period);

    // The listed series, or a new one loaded from its store; empty for a security the
    // data centre does not know, and for data types other than 3 (minute) and 4 (day).
    // Reads at once: a series whose store's bars are still being read is waited for.
    std::shared_ptr<CDayData> GetDayData(int16_t dataType, const CIndSecuCode& code,
                                         int16_t period);
    // The same for a window, which must not wait for the disk: a series not held yet is
    // made at once and its store's bars are read by the store's worker (the series says
    // IsLoading until then, and its subscribers hear when they are in).
    std::shared_ptr<CDayData> Borrow(int16_t dataType, const CIndSecuCode& code, int16_t period);

    // Gives a series back. The owner is unsubscribed in every case. When the pool's
    // reference is then the last one, the series' pending replies are cancelled, it is
    // saved (behind the caller's back, and only what changed) and kept aside a while:
    // a window that borrows it again soon (a period switched back) has its bars at once.
    // Borrowers drop their own reference before calling this.
    void Release(OwnerTag owner, const std::string& key);
    // Gives back a reference held for a while by something that is no borrower (a reply
    // handler, a posted task, a job of the store's worker) and clears it. When only the
    // pool holds the series after it, nobody borrows it any more: it is released as the
    // last Release would have (that Release saw this reference and left it listed).
    void Unhold(std::shared_ptr<CDayData>& held);

    // Series given back that are kept aside, at most this many and with at most this many
    // raw bars in all (the oldest given back go first).
    static constexpr size_t kKeptSeries = 8;
    static constexpr size_t kKeptBars = 1000000;
    size_t GetKeptCount();

    bool IsListed(const std::string& key);
    // The listed series of (type, code, period), or null: never makes or loads one. For
    // readers that show what is already held (quote lists); the reference is to be dropped
    // before the UI thread goes on, or a Release meanwhile would keep the series listed.
    std::shared_ptr<CDayData> FindListed(int16_t dataType, const CIndSecuCode& code, int16_t period);
    size_t GetCount();
    // After the ex-rights table has been replaced: calls the subscribers of every listed
    // series built with other events than the table now holds, as after a reply, so that
    // each chart rebuilds its bars with the new events. No lock of the pool is held
    // during the calls.
    void NotifyExRightsChanged();
    // Drops every series without saving (exit: every merged reply is saved already).
    void Clear();

private:
    // Listed or kept aside (listed again then), else made; `made` says which.
    std::shared_ptr<CDayData> Find(const std::string& key, int16_t dataType,
                                   const CIndSecuCode& code, int16_t period, bool& made);
    // The end of a series nobody borrows any more (taken off the list already).
    void Retire(std::shared_ptr<CDayData> series);

    std::mutex m_lock;
    std::map<std::string, std::shared_ptr<CDayData>> m_entries;
    // Series given back, oldest first, with their raw bar counts.
    struct Kept {
        std::shared_ptr<CDayData> series;
        size_t bars;
    };
    std::list<Kept> m_kept;
};

// The data centre's pool, for a window (see CDayDataPool::Borrow).
std::shared_ptr<CDayData> BorrowDayData(int16_t dataType, const CIndSecuCode& code,
                                        int16_t period);

// The data centre's pool.
std::shared_ptr<CDayData> GetDayData(int16_t dataType, const CIndSecuCode& code, int16_t period);

// A series of one borrower alone (a training session, a stock-selection cell, a trade
// analysis): never listed in the pool, so nothing another window requests or merges reaches
// it, and never saved, so a past window it loads never becomes the store's chain of the
// security. It reads the store once, which is all there is offline; connected, it tells the
// server it holds nothing and its first reply replaces the store's bars, so that no bar held
// from elsewhere (an analysis chart's newest) glues onto the window it asked for.
// Empty for a security the data centre does not know and for data types other than 3 and 4.
std::shared_ptr<CDayData> CreatePrivateDayData(int16_t dataType, const CIndSecuCode& code,
                                               int16_t period);
// Gives a private series up: unsubscribes the owner (waiting for a call of it still running),
// cancels the series' pending replies and drops the reference.
void ReleasePrivateDayData(OwnerTag owner, std::shared_ptr<CDayData>& series);
// A private series of the store's bars of (type, code, period) with the raw bars of each of
// `own` that keeps the same store laid over them (theirs win): past bars a session loaded, read
// without a request. Nothing of it is saved.
std::shared_ptr<CDayData> CreateStoreDayData(int16_t dataType, const CIndSecuCode& code,
                                             int16_t period,
                                             std::initializer_list<const CDayData*> own);
