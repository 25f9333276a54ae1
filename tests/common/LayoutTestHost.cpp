/*
 * Sets up the toolkit once, and provides a top-level window hosting a layout tree, the recording
 * element's factory registration and a pump for the UI queue.
 */
#include "common/LayoutTestHost.h"

#include "ui/CommonResouce.h"
#include "ui/CommonVar.h"

void EnsureElementEnvironment() {
    EnsurePlatform();
    // The lambda-initialised static runs Init and the colour setup once per process; later calls
    // only ensure the platform.
    static const bool once = [] {
        GetCommonVar()->Init();
        SetDefaultCommonColours(GetCommonVar()->Colors());
        return true;
    }();
    (void)once;
}

CLayoutTestHost::CLayoutTestHost(int width, int height) {
    EnsureElementEnvironment();
    CreateEx(0, nullptr, "host", WS_OVERLAPPED, CRect(0, 0, width, height), nullptr, 0);
    ShowWindow(SW_SHOW);
    m_root = std::make_unique<CLayoutManager>(this, nullptr);
}

CLayoutTestHost::~CLayoutTestHost() {
    // The tree is released before the window it lays out is destroyed.
    m_root.reset();
    if (m_hWnd) DestroyWindow();
}

void CLayoutTestHost::RecalcLayout() {
    ++m_relayouts;
    CRect rc;
    GetClientRect(&rc);
    m_root->Recalc(rc);
}

void RegisterRecordingElement() {
    RegisterElementType("RecordingElement", [] { return std::make_unique<CRecordingElement>(); });
}

void Pump() {
    platform::ProcessPendingEvents();
}
