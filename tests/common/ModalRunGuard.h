#pragma once
// Ends a modal run that a fault leaves going - the cancel a signal's close makes - so that a
// test driving a dialog from inside its run fails instead of hanging. Made before the run,
// it fires once, long after a run that ends by itself has ended.
#include "platform/App.h"
#include "platform/Wnd.h"

class ModalRunGuard : public CWnd {
public:
    ModalRunGuard() {
        CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 1, 1), nullptr, 0);
        SetTimer(1, 10000);
    }
    ~ModalRunGuard() override {
        if (m_hWnd) DestroyWindow();
    }
    bool Fired() const { return m_fired; }
    void OnTimer(UINT_PTR id) override {
        KillTimer(id);
        m_fired = true;
        platform::CancelModalLoops();
    }

private:
    bool m_fired = false;
};
