#include "app/TarrowView.h"

#include <tinyxml2.h>
#include <strings.h>

#include <filesystem>
#include <mutex>
#include <set>

#include "app/ContextMenus.h"
#include "app/HomeFiles.h"
#include "app/MainFrame.h"
#include "app/TarrowApp.h"
#include "foundation/AtomicFile.h"
#include "foundation/MyLog.h"
#include "foundation/WriteBehind.h"
#include "foundation/XmlAttr.h"
#include "foundation/XmlFile.h"
#include "marketdata/AppInfo.h"
#include "marketdata/DataCenter.h"
#include "net/Report.h"
#include "platform/App.h"
#include "platform/CommonDialogs.h"
#include "platform/Print.h"
#include "ui/element/ElementEnv.h"
#include "ui/element/ElementWnd.h"

namespace {
constexpr DWORD kKeyGatherMs = 100;
constexpr UINT kKeyGatherCount = 9;
}  // namespace

// ---- CChildFrame ----

void CChildFrame::ActivateFrame(int) {
    MDIActivate();
}

int CChildFrame::OnCreate(LPCREATESTRUCT cs) {
    ModifyStyleEx(WS_EX_CLIENTEDGE, 0);
    ModifyStyle(WS_CAPTION, 0);
    return CSkinMDIChildWnd::OnCreate(cs);
}

void CChildFrame::OnSysCommand(UINT id, LPARAM lParam) {
    const UINT cmd = id & 0xFFF0;
    CWnd* main = AfxGetMainWnd();
    if (main && (cmd == SC_MINIMIZE || cmd == SC_CLOSE || cmd == SC_RESTORE)) {
        UINT forward = cmd;
        if (cmd == SC_RESTORE && !main->IsZoomed()) forward = SC_MAXIMIZE;
        main->PostMessage(WM_SYSCOMMAND, forward, lParam);
        return;
    }
    CSkinMDIChildWnd::OnSysCommand(id, lParam);
}

void CChildFrame::OnClose() {
    if (CView* view = GetActiveView()) {
        CDocument* doc = view->GetDocument();
        if (doc && strcasecmp(doc->GetTitle().c_str(), "选股训练") == 0) SendUsageAction(3, 1);
        if (auto* workspace = dynamic_cast<C_Tarrow_View*>(view)) workspace->SaveModifiedLayout();
    }
    CSkinMDIChildWnd::OnClose();
}

void CChildFrame::OnDestroy() {
    if (auto* main = dynamic_cast<CMainFrame*>(AfxGetMainWnd())) main->OnChildFrameClosed(this);
    CSkinMDIChildWnd::OnDestroy();
}

LRESULT CChildFrame::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != WM_MDIACTIVATE) return CSkinMDIChildWnd::WindowProc(msg, wParam, lParam);
    LRESULT r = CSkinMDIChildWnd::WindowProc(msg, wParam, lParam);
    const bool active = (HWND)lParam == m_hWnd;
    auto* main = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    if (!active && main) main->HidePopups();
    if (auto* view = dynamic_cast<C_Tarrow_View*>(GetActiveView())) view->SetViewActive(active);
    if (active && main) {
        if (CView* view = GetActiveView(); view && view->GetDocument())
            main->SelectTab(view->GetDocument()->GetTitle());
    }
    return r;
}

// ---- CSplitView ----

void CSplitView::OnSize(UINT type, int cx, int cy) {
    CView::OnSize(type, cx, cy);
    if (m_pSplitRoot) m_pSplitRoot->Recalc(0, 0, cx, cy);
}

// ---- C_Tarrow_View ----

namespace {

// The quiet saves of every workspace's layout, a while after each change, are written on a
// thread of their own: a layout file is flushed to the disk, which can take tens of
// milliseconds on a busy machine, and the window's thread is not to wait for that. A save
// the disk refuses is remembered by path until a later save of that path succeeds; closing
// the workspace or the program then saves again in the foreground, where the user is told.
struct QuietLayoutSaves {
    std::mutex mutex;
    std::set<std::string> failed;  // (declared first: the writer ends before them)
    CWriteBehind writer;

    QuietLayoutSaves() {
        writer.SetErrorSink([this](const std::string& path, const std::string&) {
            std::lock_guard<std::mutex> lock(mutex);
            failed.insert(path);
        });
    }
    bool Failed(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex);
        return failed.count(path) != 0;
    }
    void Forget(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex);
        failed.erase(path);
    }
    void Write(const std::string& path, std::string bytes) {
        Forget(path);
        writer.Write(path, std::move(bytes));
    }
};

QuietLayoutSaves& LayoutSaves() {
    static QuietLayoutSaves saves;
    return saves;
}

}  // namespace

C_Tarrow_View::C_Tarrow_View() {
    m_clock = [] { return GetTickCount(); };
    m_modifiers = [] {
        UINT flags = 0;
        if (GetKeyState(VK_CONTROL) < 0) flags |= 1;
        if (GetKeyState(VK_MENU) < 0) flags |= 2;
        if (GetKeyState(VK_SHIFT) < 0) flags |= 4;
        return flags;
    };
}

C_Tarrow_View::~C_Tarrow_View() {
    m_pActiveElement = nullptr;
    m_pSoloWnd = nullptr;
    m_pRoot.reset();
}

int C_Tarrow_View::OnCreate(LPCREATESTRUCT cs) {
    ModifyStyleEx(WS_EX_CLIENTEDGE, 0);
    if (CSplitView::OnCreate(cs) == -1) return -1;
    SetBackgroundColor(ElementColour(CommonColor::uniBackGround));
    m_pRoot = std::make_unique<CLayoutManager>(this, nullptr);
    return 0;
}

void C_Tarrow_View::OnDestroy() {
    // A closing workspace keeps what the user changed in its layout.
    if (!m_strLayoutPath.empty()) LayoutSaves().writer.Drain(m_strLayoutPath);
    if ((m_bLayoutModified || LayoutSaves().Failed(m_strLayoutPath)) && !m_strLayoutPath.empty() && m_pRoot) {
        if (SaveLayout(m_strLayoutPath)) m_bLayoutModified = 0;
    }
    CSplitView::OnDestroy();
    m_pActiveElement = nullptr;
    m_pActiveNode = nullptr;
    m_pSoloWnd = nullptr;
    m_pRoot.reset();
}

void C_Tarrow_View::SetLayoutModified() {
    m_bLayoutModified = 1;
    // The analysis chart changes its security by itself (PgDn, PgUp): the analysis
    // workspace's security is the one its active element shows, so that the workspace comes
    // back with it (its quote list selecting that row). Training workspaces keep theirs: a
    // session may hide its security, which no layout file is to hold.
    if (m_pRoot && m_strLayoutKey == "trend" && !m_pRoot->m_pContext && m_pActiveElement &&
        !m_pActiveElement->m_code.m_strCode.empty())
        m_pRoot->m_code = m_pActiveElement->m_code;
    if (m_hWnd && !m_strLayoutPath.empty()) SetTimer(kAutoSaveTimer, m_nAutoSaveDelayMs);
}

void C_Tarrow_View::OnTimer(UINT_PTR id) {
    if (id != kAutoSaveTimer) {
        CSplitView::OnTimer(id);
        return;
    }
    KillTimer(kAutoSaveTimer);
    if (!m_bLayoutModified || m_strLayoutPath.empty() || !m_pRoot) return;
    std::string bytes;
    if (LayoutBytes(m_strLayoutPath, bytes)) {
        LayoutSaves().Write(m_strLayoutPath, std::move(bytes));
        m_bLayoutModified = 0;
    } else {
        GetAppLog().WriteLog("C_Tarrow_View: layout %s not saved yet", m_strLayoutPath.c_str());
    }
}

int C_Tarrow_View::IsLayoutModified() const {
    if (m_bLayoutModified) return 1;
    if (m_strLayoutPath.empty()) return 0;
    return LayoutSaves().writer.IsPending(m_strLayoutPath) || LayoutSaves().Failed(m_strLayoutPath);
}

void C_Tarrow_View::OnSize(UINT type, int cx, int cy) {
    CSplitView::OnSize(type, cx, cy);
    RecalcLayout();
}

void C_Tarrow_View::RecalcLayout() {
    if (!m_pRoot || !m_hWnd) return;
    CRect rc;
    GetClientRect(&rc);
    if (m_pSoloWnd && m_pSoloWnd->m_hWnd) {
        m_pRoot->Recalc(0, 0, 0, 0);
        m_pSoloWnd->SetPaintSuspended(0);
        m_pSoloWnd->SetWindowPos(nullptr, rc.left, rc.top, rc.Width(), rc.Height(),
                                 SWP_NOZORDER | SWP_SHOWWINDOW);
        m_pSoloWnd->Invalidate();
    } else {
        m_pRoot->Recalc(rc);
    }
}

void C_Tarrow_View::SetActiveElement(CElementWnd* element) {
    if (element == m_pActiveElement) return;
    if (m_pActiveElement) m_pActiveElement->SetActive(0);
    m_pActiveElement = element;
    if (element) element->SetActive(1);
    m_pActiveNode = element ? element->m_pLayoutNode : nullptr;
}

void C_Tarrow_View::SetViewActive(bool active) {
    m_bActive = active ? 1 : 0;
    if (!m_pRoot) return;
    if (active) {
        m_pRoot->AttachAll();
        // Elements do not paint while their workspace is hidden; show them as they are now.
        m_pRoot->BroadcastMessage(UM_RELAYOUT, 0, 0);
    } else {
        m_pRoot->DetachAll();
    }
}

void C_Tarrow_View::ResetLayout() {
    if (!m_pRoot) return;
    m_pActiveElement = nullptr;
    m_pActiveNode = nullptr;
    m_pSoloWnd = nullptr;
    m_pRoot->Clear();
    m_pRoot->m_nChartStyle = 0;
    if (m_pRoot->CreateLeafWindow("CElementWnd")) SetActiveElement(m_pRoot->m_pWnd);
    m_strLayoutPath = m_strDefaultPath;
    m_strLayoutKey.clear();
}

int C_Tarrow_View::RecoverDamagedLayout(const std::string& path, const std::string& reason,
                                        int kind, const CIndSecuCode* code, const CGroup* group,
                                        void* context) {
    // Nothing half-built stays: a fresh pane, and the damaged file out of the way of the
    // next save; the layout the installation ships takes its place and shows at once.
    ResetLayout();
    RecalcLayout();
    const RepairedFile repaired = m_bRecovering ? RepairedFile{KeepAside(path), false}
                                                : RepairDamagedFile(path);
    if (repaired.restored) {
        m_bRecovering = true;  // a shipped layout that is damaged too is not tried again
        LoadLayout(path, kind, code, group, context);
        m_bRecovering = false;
    }
    GetAppLog().WriteLog("C_Tarrow_View::LoadLayout %s: %s", path.c_str(), reason.c_str());
    if (m_bRecovering) return 0;
    // Still the workspace of its file: opening the file again comes back to this frame.
    if (!repaired.restored) m_strLayoutKey = LayoutKeyOfPath(path);
    TellLayoutProblem(RepairNotice("布局文件", path, repaired, "已恢复为默认布局。"));
    return 0;
}

int C_Tarrow_View::RefuseUnreadableLayout(const std::string& path, const std::string& reason, int readError) {
    // Nothing there is set aside or written over: the name may be the user's folder.
    ResetLayout();
    RecalcLayout();
    m_strLayoutKey = LayoutKeyOfPath(path);
    GetAppLog().WriteLog("C_Tarrow_View::LoadLayout %s: %s", path.c_str(), reason.c_str());
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec).lexically_normal();
    const bool folder = std::filesystem::is_directory(path, ec);
    const std::string why = LinkErrorReason(LinkTarget(path), readError);
    TellLayoutProblem("布局文件无法读取：\n" + (full.empty() ? path : full.string()) + "\n原因：" +
                      (folder ? "同名的是一个文件夹，不是文件"
                       : !why.empty() ? why
                                      : FileErrorReason(readError, FileAccess::Read)) +
                      "\n已换用空白布局。");
    return 0;
}

void C_Tarrow_View::TellLayoutProblem(const std::string& text) {
    CWnd* main = AfxGetMainWnd();
    if (!main || !main->IsWindowVisible())
        AddStartupNotice(text);  // the start's layouts: told with the rest over the window
    else
        ::MessageBox(main->m_hWnd, text.c_str(), "提示", MB_OK | MB_ICONINFORMATION);
}

int C_Tarrow_View::LoadLayout(const std::string& path, int kind, const CIndSecuCode* code,
                              const CGroup* group, void* context) {
    if (!m_pRoot) return 0;
    SaveModifiedLayout();
    m_bLayoutModified = 0;
    if (m_hWnd) KillTimer(kAutoSaveTimer);
    CRect rc;
    GetClientRect(&rc);
    if (path.empty()) {
        ResetLayout();
        m_pRoot->Recalc(rc);
        return 0;
    }
    // Another workspace's quiet save of the same file reaches the disk before it is read.
    LayoutSaves().writer.Drain(path);
    tinyxml2::XMLDocument doc;
    std::string error;
    int readError = 0;
    XmlLoadResult result = LoadXmlFile(doc, path, &error, &readError);
    if (result == XmlLoadResult::Damaged)
        return RecoverDamagedLayout(path, error, kind, code, group, context);
    if (result == XmlLoadResult::Unreadable) return RefuseUnreadableLayout(path, error, readError);
    if (result != XmlLoadResult::Ok || !doc.RootElement()) return 0;
    const tinyxml2::XMLElement* root = doc.RootElement();
    m_strLayoutPath = path;
    m_strLayoutKey = LayoutKeyOfPath(path);
    m_pActiveElement = nullptr;
    m_pActiveNode = nullptr;
    m_pSoloWnd = nullptr;
    m_pRoot->ReadViewProp(root->FirstChildElement("ViewProp"));
    m_bThinSplitter = m_pRoot->m_bThinSplitter;
    try {
        m_pRoot->Load(root);
    } catch (const std::exception& e) {
        return RecoverDamagedLayout(path, e.what(), kind, code, group, context);
    }
    ApplyLoadedLayout(kind, code, group, context);
    return 0;
}

void C_Tarrow_View::ApplyLoadedLayout(int kind, const CIndSecuCode* code, const CGroup* group,
                                      void* context) {
    m_pActiveNode = nullptr;
    m_pActiveElement = nullptr;
    if (context) m_pRoot->SetContextAll(context);
    if (kind == 1 && code) SetSecurity(*code, group);
    RecalcLayout();
    m_pRoot->AttachAll();
    CLayoutManager* first = m_pRoot->FirstLeaf();
    if (first && first->m_pWnd) SetActiveElement(first->m_pWnd);
}

void C_Tarrow_View::SetSecurity(const CIndSecuCode& code, const CGroup* group) {
    if (!m_pRoot) return;
    const std::string before = LayoutText();
    m_pRoot->SetSecurityAll(code, group);
    if (LayoutText() != before) SetLayoutModified();
}

bool C_Tarrow_View::SaveModifiedLayout() {
    if (m_strLayoutPath.empty() || !m_pRoot) return true;
    // A quiet save still on its way ends first: it is older than what is written here.
    LayoutSaves().writer.Drain(m_strLayoutPath);
    if (!m_bLayoutModified && !LayoutSaves().Failed(m_strLayoutPath)) return true;
    while (!SaveLayout(m_strLayoutPath)) {
        const int err = LastWriteError();
        const std::string text = "工作区布局未能保存：\n" + m_strLayoutPath + "\n原因：" +
                                 (err ? FileErrorReason(err) : std::string("写入出错")) +
                                 "\n\n请腾出空间或解决问题后点“重试”；点“取消”则放弃这次对布局的改动。";
        CWnd* main = AfxGetMainWnd();
        if (::MessageBox(main ? main->m_hWnd : nullptr, text.c_str(), "提示",
                         MB_RETRYCANCEL | MB_ICONWARNING) != IDRETRY)
            return false;
    }
    m_bLayoutModified = 0;
    return true;
}

bool C_Tarrow_View::SaveLayout(const std::string& path) {
    if (!m_pRoot || path.empty()) return false;
    // No quiet save of the same file may land after this one.
    LayoutSaves().writer.Drain(path);
    std::string bytes;
    if (!LayoutBytes(path, bytes)) return false;
    if (!WriteFileAtomic(path, bytes)) return false;
    LayoutSaves().Forget(path);
    return true;
}

bool C_Tarrow_View::LayoutBytes(const std::string& path, std::string& bytes) {
    try {
        std::error_code ec;
        std::filesystem::path dir = std::filesystem::path(path).parent_path();
        if (!dir.empty()) std::filesystem::create_directories(dir, ec);
        tinyxml2::XMLDocument doc;
        AddXmlDeclaration(doc);
        m_pRoot->m_bThinSplitter = m_bThinSplitter;
        WriteLayout(doc);
        return XmlFileBytes(doc, bytes);
    } catch (...) {
        LogCaughtException("layout not written: " + path);
        return false;
    }
}

void C_Tarrow_View::WriteLayout(tinyxml2::XMLDocument& doc) const {
    tinyxml2::XMLElement* view = doc.NewElement("view");
    doc.InsertEndChild(view);
    m_pRoot->WriteViewProp(view->InsertNewChildElement("ViewProp"));
    m_pRoot->Save(view);
}

std::string C_Tarrow_View::LayoutText() const {
    if (!m_pRoot) return {};
    try {
        tinyxml2::XMLDocument doc;
        WriteLayout(doc);
        tinyxml2::XMLPrinter printer(nullptr, true);
        doc.Print(&printer);
        return printer.CStr();
    } catch (...) {
        LogCaughtException("layout not written");
        return {};
    }
}

void C_Tarrow_View::OnViewNotify(int kind, const std::string& text) {
    if (!m_pActiveElement || !m_pRoot) return;
    CElementWnd* target = m_pActiveElement->GetTextTarget();
    if (!target) return;
    if (kind == 3) {
        CIndSecuCode code = ParseSecurityKey(text);
        if (GetDataCenter()->FindSecurity(code)) {
            if (C_Tarrow_App* app = TarrowApp())
                app->OpenLayoutFrame(GetAppInfo()->GetProgramDir() + "layout/trend.xlay", 1, &code);
        }
        return;
    }
    if (!target->OnTypedText(kind, text)) m_pRoot->BroadcastTypedText(kind, text);
}

void C_Tarrow_View::DispatchKey(UINT key, UINT count, UINT flags) {
    if (!m_pRoot) return;
    if (count == 0) count = 1;
    switch (key) {
        case VK_ESCAPE: {
            int handled = m_pActiveElement ? m_pActiveElement->OnElementKeyDown(key, count, flags) : 0;
            if (!handled && m_pSoloWnd) m_pSoloWnd->OnLayoutCommand(ID_SOLO_WINDOW, 0);
            break;
        }
        case VK_TAB: {
            CLayoutManager* leaf = (flags & 4) ? CLayoutManager::NextLeaf(m_pActiveNode, m_pRoot.get())
                                               : CLayoutManager::PrevLeaf(m_pActiveNode, m_pRoot.get());
            if (leaf && leaf->m_pWnd) SetActiveElement(leaf->m_pWnd);
            break;
        }
        default:
            if (m_pActiveElement) m_pActiveElement->OnElementKeyDown(key, count, flags);
            break;
    }
}

void C_Tarrow_View::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
    const UINT mods = m_modifiers ? m_modifiers() : 0;
    const DWORD now = m_clock ? m_clock() : GetTickCount();
    if (repeat == 0) repeat = 1;
    if (m_bKeyPending && vk == m_nPendingKey && mods == m_nPendingFlags) {
        // A repeat of the key: gathered, so that repeats that queued up while the chart
        // drew go as one step. They are carried out once the queue is empty, or at once
        // when many gathered or the last dispatch is long ago.
        m_nPendingCount += repeat;
        if (m_nPendingCount > kKeyGatherCount || now - m_nLastKeyTick > kKeyGatherMs)
            FlushGatheredKeys();
        else
            PostFlush();
    } else {
        // Another key (or the same one with other modifiers): what was gathered of the
        // previous one goes first, then this one at once.
        FlushGatheredKeys();
        m_nPendingKey = vk;
        m_nPendingFlags = mods;
        m_nPendingCount = 0;
        m_nLastKeyTick = now;
        m_bKeyPending = true;
        DispatchKey(vk, repeat, mods);
    }
    Default();
}

void C_Tarrow_View::FlushGatheredKeys() {
    if (!m_bKeyPending || m_nPendingCount == 0) return;
    const UINT key = m_nPendingKey, count = m_nPendingCount, flags = m_nPendingFlags;
    // The gathering is emptied first: the next press of the key goes at once.
    m_bKeyPending = false;
    m_nPendingKey = 0;
    m_nPendingCount = 0;
    m_nLastKeyTick = m_clock ? m_clock() : GetTickCount();
    DispatchKey(key, count, flags);
}

void C_Tarrow_View::PostFlush() {
    if (m_bFlushPosted || !m_hWnd) return;
    m_bFlushPosted = PostMessage(kFlushKeysMessage, 0, 0) != FALSE;
}

LRESULT C_Tarrow_View::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kFlushKeysMessage) {
        m_bFlushPosted = false;
        FlushGatheredKeys();
        return 0;
    }
    return CSplitView::WindowProc(msg, wParam, lParam);
}

void C_Tarrow_View::OnChar(UINT ch, UINT repeat, UINT flags) {
    auto* main = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    if (main && main->DivertToCodeInput(this, ch)) return;
    Default();
}

BOOL C_Tarrow_View::OnMouseWheel(UINT flags, short delta, CPoint screenPt) {
    if (m_pActiveElement && m_pActiveElement->m_hWnd) {
        CPoint pt = screenPt;
        m_pActiveElement->ScreenToClient(&pt);
        if (!m_pActiveElement->OnElementMouseWheel(flags, delta, pt.x, pt.y))
            PostMessage(WM_KEYDOWN, delta < 0 ? VK_NEXT : VK_PRIOR, 1);
    }
    return (BOOL)Default();
}

void C_Tarrow_View::ShowEditMenu(CPoint screenPt) {
    CSkinMenu menu;
    if (!menu.CreatePopupMenu() || !BuildContextMenu(IDR_POPUP_EDIT, menu)) return;
    menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screenPt.x, screenPt.y, this);
}

void C_Tarrow_View::OnRButtonUp(UINT flags, CPoint pt) {
    ClientToScreen(&pt);
    ShowEditMenu(pt);
}

void C_Tarrow_View::OnContextMenu(CWnd* wnd, CPoint screenPt) {
    ShowEditMenu(screenPt);
}

BOOL C_Tarrow_View::OnCmdMsg(UINT nID, int nCode, void* pExtra) {
    if (m_pActiveElement) {
        if (nCode == CN_COMMAND && m_pActiveElement->OnLayoutCommand(nID, 0)) return TRUE;
        if (nCode == CN_UPDATE_COMMAND_UI && pExtra &&
            m_pActiveElement->OnUpdateLayoutCommand(static_cast<CCmdUI*>(pExtra)))
            return TRUE;
    }
    // The workspace prints as it is shown: the preview, or the print dialog and one page.
    if (nCode == CN_COMMAND && (nID == ID_FILE_PRINT_PREVIEW || nID == ID_FILE_PRINT)) {
        const std::string title = GetDocument() ? GetDocument()->GetTitle() : std::string();
        if (nID == ID_FILE_PRINT_PREVIEW)
            platform::ShowPrintPreview(this, title);
        else
            platform::PrintWithDialog(this, title);
        return TRUE;
    }
    return CSplitView::OnCmdMsg(nID, nCode, pExtra);
}

void C_Tarrow_View::OnDraw(CDC* dc) {
    CRect rc;
    GetClientRect(&rc);
    dc->FillSolidRect(&rc, ElementColour(CommonColor::uniBackGround));
}
