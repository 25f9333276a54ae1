#pragma once
// The worker that parses the security list off the network thread, then tells the main
// frame (UM_CODELIST_READY) that the list is complete. A downloaded list is parsed before
// anything keeps it: only a list taken whole becomes the held table and "code.dat".

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "foundation/MyThread.h"

class CDealCodeThread : public CMyThread {
public:
    ~CDealCodeThread() override;

    // Parses the held code table again (the server said it is current). A request while
    // a parse runs is not lost: the worker parses again when it is done.
    void StartParse();
    // Parses a downloaded table (CAppInfo::AcceptCodeTable). A newer download waiting
    // behind a running parse replaces an older one that waits.
    void StartParse(std::vector<uint8_t> fresh);
    // Called on the worker when a downloaded table is refused as a whole. Set before the
    // first parse.
    void SetRefusalHandler(std::function<void()> handler) { m_onRefused = std::move(handler); }

protected:
    int Run() override;

private:
    void Wake();

    std::mutex m_lock;
    bool m_bPending = false;
    std::optional<std::vector<uint8_t>> m_fresh;
    bool m_bRunning = false;
    std::function<void()> m_onRefused;
};
