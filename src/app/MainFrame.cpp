#include "app/MainFrame.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <optional>

#include "app/AboutDlg.h"
#include "app/AppNetwork.h"
#include "app/ShellCommon.h"
#include "app/TarrowApp.h"
#include "app/TarrowView.h"
#include "chart/DlgCurPic.h"
#include "chart/DlgValueBar.h"
#include "chart/TipPopups.h"
#include "foundation/AtomicFile.h"
#include "foundation/Config.h"
#include "foundation/IniText.h"
#include "foundation/MyLog.h"
#include "marketdata/AppInfo.h"
#include "marketdata/DataCenter.h"
#include "marketdata/MarketHooks.h"
#include "net/HostInfo.h"
#include "net/LoginConfig.h"
#include "net/LoginSession.h"
#include "net/MarketLink.h"
#include "net/Report.h"
#include "platform/App.h"
#include "platform/CommonDialogs.h"
#include "platform/Controls.h"
#include "platform/Services.h"
#include "ui/CommonVar.h"
#include "ui/WebLinks.h"
#include "ui/element/ElementEnv.h"
#include "windowless/ShareDialog.h"

namespace {
constexpr const char* kFirstRunFile = "wfz_open.ini";

// The first-run marker: "[SOFT]" / "FIRSTOPEN=1" in the INI file of the current directory,
// read as every home file is (a pipe or device of that name is not waited for).
int ReadFirstOpen() {
    std::string bytes;
    if (!ReadWholeFile(kFirstRunFile, bytes)) return 0;
    const std::optional<std::string> value = IniValue(bytes, "SOFT", "FIRSTOPEN");
    return value ? std::atoi(value->c_str()) : 0;
}

// The file also names where the user came from (REG_SRC): only the marker's line changes.
// One that is there but cannot be read is left alone; the help shows again next time.
void WriteFirstOpen() {
    std::string bytes;
    int error = 0;
    if (!ReadWholeFile(kFirstRunFile, bytes, nullptr, &error) && error != ENOENT) return;
    WriteFileAtomic(kFirstRunFile, WithIniValue(bytes, "SOFT", "FIRSTOPEN", "1"));
}
}  // namespace

CMainFrame::CMainFrame() = default;
CMainFrame::~CMainFrame() = default;

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
    return CSkinMDIFrameWnd::PreCreateWindow(cs);
}

int CMainFrame::OnCreate(LPCREATESTRUCT cs) {
    if (CSkinMDIFrameWnd::OnCreate(cs) == -1) return -1;
    SetWindowText("Tarrow");
    SetBackgroundColor(ElementColour(CommonColor::uniBackGround));
    if (CWnd* ws = GetWorkspace()) ws->SetBackgroundColor(ElementColour(CommonColor::uniBackGround));
    m_wndMenuBar.SetCallBack(nullptr);
    CStockMenuBar::Hooks hooks;
    hooks.openLayout = [](const std::string& path, const CIndSecuCode* security) {
        if (C_Tarrow_App* app = TarrowApp()) app->OpenLayoutFrame(path, security ? 1 : 0, security);
    };
    hooks.trendTrainingSecurity = []() -> std::optional<CIndSecuCode> {
        C_Tarrow_App* app = TarrowApp();
        C_Tarrow_View* view = app ? app->FindViewByTitle("趋势训练") : nullptr;
        if (!view || !view->GetRoot() || view->GetRoot()->m_code.m_strCode.empty()) return {};
        return view->GetRoot()->m_code;
    };
    hooks.giveSecurity = [](HWND frameHandle, const CIndSecuCode& security) {
        auto* frame = dynamic_cast<CFrameWnd*>(CWnd::FromHandle(frameHandle));
        auto* view = frame ? dynamic_cast<C_Tarrow_View*>(frame->GetActiveView()) : nullptr;
        if (view) view->SetSecurity(security, nullptr);
    };
    hooks.shareDialog = [this](const std::string& link) { WinlessUI::ShowShareLinkDialog(this, link); };
    if (!m_wndMenuBar.Create(this, 0x50002014, 59418)) return -1;
    m_wndMenuBar.EnableDocking(CBRS_ALIGN_ANY);
    m_wndMenuBar.SetHooks(std::move(hooks));
    if (!m_wndStatusBar.Create(this)) return -1;
    m_wndStatusBar.EnableDocking(CBRS_ALIGN_ANY);
    // The stock-code input in the status bar's slot: the bar's colours, the frame as the
    // window that opens the chosen security.
    m_wndCodeInput.m_clrBack = CBarStatus::kInputBack;
    m_wndCodeInput.m_clrBorder = m_wndCodeInput.m_clrBorderHot = CBarStatus::kInputBorder;
    m_wndCodeInput.m_clrText = CBarStatus::kInputText;
    m_wndCodeInput.m_bBorder = 1;
    m_wndCodeInput.SetNotifyWnd(this);
    m_wndCodeInput.m_onChosen = [this](const CInputResult& chosen) {
        m_nCandidateKind = chosen.kind;
        m_strCandidate = chosen.key;
    };
    if (m_wndCodeInput.Create(&m_wndStatusBar)) {
        m_wndStatusBar.SetCodeInput(&m_wndCodeInput);
        m_onCodeChar = [this](UINT ch) { m_wndCodeInput.AddChar(ch); };
    }
    m_pTestWnd1 = std::make_unique<CTestWnd>();
    m_pTestWnd2 = std::make_unique<CTestWnd>();
    MapCommand(ID_VISIT_SITE, [this] { OpenWebPage(GetHomePageUrl(), "访问官网", m_hWnd); });
    MapCommand(ID_APP_ABOUT_DLG, [this] {
        CDlgTrainingAbout dlg(this);
        dlg.DoModal();
    });
    MapCommand(ID_HELP_PAGE, [this] { OpenWebPage(GetHelpPageUrl(), "使用说明", m_hWnd); });
    ApplyShellSkin("skin");
    SetTimer(kClockTimer, 1000);
    // the least size now that the bars exist (asked before them, at creation)
    SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return 0;
}

CSize CMainFrame::GetLeastSize() const {
    const int width = std::max({m_wndMenuBar.m_hWnd ? m_wndMenuBar.GetLeastWidth() : 0, CBarStatus::kLeastWidth,
                                int(kLeastWorkspaceWidth)});
    return CSize(width, CStockMenuBar::kBarHeight + kLeastWorkspaceHeight + CBarStatus::kHeight);
}

void CMainFrame::AddTab(const std::string& title, CWnd* frame) {
    m_wndMenuBar.AddTab(title, frame);
}

void CMainFrame::SelectTab(const std::string& title) {
    m_wndMenuBar.SelectTab(title);
}

void CMainFrame::OnChildFrameClosed(CWnd* frame) {
    if (frame && m_wndMenuBar.m_hWnd) m_wndMenuBar.OnFrameClosed(frame->m_hWnd);
}

void CMainFrame::HidePopups() {
    if (chart::CDlgCurPic* popup = chart::GetIntradayPopup(false); popup && popup->IsWindowVisible())
        popup->ShowWindow(SW_HIDE);
    // Off every screen: the trade tip goes now, whether or not the pointer is on it.
    if (chart::CTipMulti* tip = chart::GetTipMulti(false)) tip->HideUnlessHovered(CPoint(-100000, -100000));
    GetDlgFactory()->HidePopups();
}

void CMainFrame::OnChartWndClosing(CWnd* window) { GetDlgFactory()->OnChartWndClosing(window); }

std::shared_ptr<CDlgTemplate> CMainFrame::CreateFactoryDialog(int id, CWnd* parent) {
    auto dlg = GetDlgFactory()->CreateDlg(id, parent ? parent : this);
    if (dlg) m_dialogs.push_back(dlg);
    return dlg;
}

void CMainFrame::OnTimer(UINT_PTR id) {
    if (id == kClockTimer) {
        GetAppInfo()->UpdateClock();
        return;
    }
    if (id == kScreenshotTimer) {
        KillTimer(kScreenshotTimer);
        UpdateWindow();
        m_bScreenshotOk = platform::SaveWindowScreenshot(this, m_strScreenshot);
        PostMessage(WM_CLOSE);
    }
}

void CMainFrame::ScheduleScreenshot(const std::string& path, int delayMs) {
    m_strScreenshot = path;
    SetTimer(kScreenshotTimer, delayMs > 0 ? delayMs : 1);
}

void CMainFrame::FitToWorkArea() {
    CRect area;
    if (!SystemParametersWorkArea(&area)) return;
    CRect rc;
    GetWindowRect(&rc);
    if (rc.Height() >= area.Height() || rc.Width() >= area.Width()) {
        if (rc != area) MoveWindow(&area, TRUE);
    }
}

void CMainFrame::OnSize(UINT type, int cx, int cy) {
    {
        // A measuring context: a window context would give the frame, which its children
        // cover, a back buffer of the whole screen.
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        GetCommonVar()->MeasureFonts(&dc);
    }
    FitToWorkArea();
    CSkinMDIFrameWnd::OnSize(type, cx, cy);
}

void CMainFrame::OnMove(int x, int y) {
    CSkinMDIFrameWnd::OnMove(x, y);
    CRect rc;
    GetWindowRect(&rc);
    if (m_bFramePlaced) chart::MoveValuePanelWithFrame(CPoint(rc.left - m_ptFrame.x, rc.top - m_ptFrame.y));
    m_ptFrame = rc.TopLeft();
    m_bFramePlaced = true;
}

void CMainFrame::OnClose() {
    // A close that comes while a modal loop runs (a signal, or the session ending, while the
    // login dialog or a message box is up) waits for them: they run inside handlers of this
    // frame, which must not be destroyed under them. They end as cancelled, then it closes.
    // (The window manager's close request never comes here under a dialog: the layer holds
    // it and brings the dialog forward, so nothing typed into the dialog is lost.)
    if (platform::CancelModalLoops()) {
        PostMessage(WM_CLOSE);
        return;
    }
    // The workspaces' layouts are saved while their windows stand, so that a save that fails
    // can still be told and tried again; what is left is saved as the windows go.
    if (auto* app = dynamic_cast<C_Tarrow_App*>(AfxGetApp())) app->SaveModifiedLayouts();
    HidePopups();
    if (chart::CDlgCurPic* popup = chart::GetIntradayPopup(false)) popup->DestroyWindow();
    if (chart::CTipMulti* tip = chart::GetTipMulti(false)) tip->DestroyWindow();
    // Windows first, while every dialog object is still alive; then the frame lets go.
    GetDlgFactory()->DestroyAll();
    m_dialogs.clear();
    SendUsageAction(4, 0);
    CSkinMDIFrameWnd::OnClose();
}

bool CMainFrame::IsCodeInputChar(CWnd* target, UINT ch, bool typing) {
    const bool starts = ch < 128 ? std::isalnum(int(ch)) != 0 : IsNameInputChar(ch);
    if (!starts && !(typing && ::IsCodeInputChar(ch))) return false;
    // Text typed into any text control (edits, rich edits, combo boxes ...) stays there.
    return dynamic_cast<CNativeCtrl*>(target) == nullptr;
}

bool CMainFrame::DivertToCodeInput(CWnd* target, UINT ch) {
    if (!m_onCodeChar || !IsCodeInputChar(target, ch, m_wndCodeInput.IsListShown())) return false;
    m_onCodeChar(ch);
    return true;
}

BOOL CMainFrame::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_CHAR && DivertToCodeInput(CWnd::FromHandle(msg->hwnd), (UINT)msg->wParam))
        return TRUE;
    return CSkinMDIFrameWnd::PreTranslateMessage(msg);
}

void CMainFrame::OnLogin(WPARAM wParam) {
    GetAppLog().WriteLog("%s %d", "CMainFrame::OnLogin", __LINE__);
    ++m_nLoginRuns;
    if (wParam != 0 || m_bLoginStarted) return;
    CMarketLink* link = GetAppMarketLink();
    if (!link) return;
    m_bLoginStarted = true;
    CSubscriber& client = link->GetSubscriber();
    client.SetFailOver(false);
    client.Stop();

    if (m_runLoginDialog) {
        // The dialog stores the account, the password text and the guest choice.
        if (m_runLoginDialog() != IDOK) {
            m_bLoginStarted = false;
            return;
        }
    } else {
        // No login dialog: the stored account, or a guest when there is none (or when the
        // server refused it last time, so a refusal does not repeat forever).
        const std::string user = GetConfigString("system", "host", "username", "");
        const std::string password = GetConfigString("system", "host", "userpwd", "");
        const bool remembered = GetConfigInt("system", "host", "rempwd", 0) != 0;
        if (user.empty() || !remembered || password.empty() || m_bLastLoginRefused)
            SetGuestLogin();
        else
            SetLoginPassword(password, DecodeStoredText(user));
    }

    std::string address = GetConfigString("system", "host", "address", "");
    int port = GetConfigInt("system", "host", "port", 0);
    if ((address.empty() || port <= 0) && TarrowApp() && !TarrowApp()->m_hostInfo.m_hosts.empty()) {
        const stHostDesc& first = TarrowApp()->m_hostInfo.m_hosts.front();
        address = first.ip;
        port = first.port;
    }
    if (!address.empty() && port > 0 && port <= 65535) link->Connect(address, uint16_t(port));

    if (ReadFirstOpen() == 0) {
        // Only a help page the settings name: a first start must not send the user to a
        // default address.
        std::string help = GetConfigString("system", "web", "help", "");
        if (!help.empty()) platform::ShellOpen(help);
        WriteFirstOpen();
    }
    m_bLoginStarted = false;
}

void CMainFrame::ReattachActiveView() {
    CFrameWnd* frame = GetActiveFrame();
    auto* view = frame ? dynamic_cast<C_Tarrow_View*>(frame->GetActiveView()) : nullptr;
    if (view && view->GetRoot()) view->GetRoot()->AttachAll();
}

void CMainFrame::OnServerNotice(WPARAM wParam, LPARAM lParam) {
    if (wParam == 1) {
        CMarketLink* link = GetAppMarketLink();
        if (link && link->GetSubscriber().m_nLoggedIn.load() != 0) {
            m_bLoggedIn = true;
            m_bLastLoginRefused = false;
            ReattachActiveView();
        }
        return;
    }
    if (wParam != 0) return;
    char* text = reinterpret_cast<char*>(lParam);
    std::string message = text ? text : "";
    delete[] text;
    m_bLastLoginRefused = true;
    ::MessageBox(m_hWnd, message.c_str(), "提示", MB_OK | MB_ICONINFORMATION);
    OnLogin(0);
}

void CMainFrame::OnCodeTableFailed(LPARAM lParam) {
    char* text = reinterpret_cast<char*>(lParam);
    const std::string reason = text ? text : "";
    delete[] text;
    std::string message = "码表下载出错（" + reason + "），重新下载" +
                          std::to_string(CLoginSession::kCodeTableTries - 1) + "次仍未成功。\n";
    if (GetDataCenter()->GetSecurityCount() == 0)
        message += "现在没有码表，输入代码打不开股票。请检查网络后重新启动程序。";
    else
        message += "沿用已有的码表，新上市的股票暂时查不到。";
    ::MessageBox(m_hWnd, message.c_str(), "提示", MB_OK | MB_ICONWARNING);
}

void CMainFrame::ChooseCandidate(int kind, const std::string& key) {
    m_nCandidateKind = kind;
    m_strCandidate = key;
    if (m_hWnd) PostMessage(UM_VIEW_TEXT, 0, 0);
}

void CMainFrame::OnViewText() {
    CFrameWnd* frame = GetActiveFrame();
    CView* active = frame ? frame->GetActiveView() : nullptr;
    CSplitView* target = dynamic_cast<CSplitView*>(active);
    if (target && target->m_bSplitView && TarrowApp() && TarrowApp()->GetDocTemplate()) {
        target = nullptr;
        for (CDocument* doc : TarrowApp()->GetDocTemplate()->GetDocuments()) {
            if (!doc->GetViews().empty()) {
                target = dynamic_cast<CSplitView*>(doc->GetViews().front());
                break;
            }
        }
    }
    if (target) target->OnViewNotify(m_nCandidateKind, m_strCandidate);
}

LRESULT CMainFrame::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case UM_LOGIN_FLOW:
            OnLogin(wParam);
            return 0;
        case UM_VIEW_TEXT:
            OnViewText();
            return 0;
        case UM_DOWNLOAD_POPUP:
            m_pDownloadRelay->OnMessage(wParam, lParam, m_pDownloadPopup);
            return 0;
        case UM_LOGIN_RESULT:
            OnServerNotice(wParam, lParam);
            return 0;
        case UM_CODETABLE_FAILED:
            OnCodeTableFailed(lParam);
            return 0;
        case WM_GETMINMAXINFO: {
            const LRESULT r = CSkinMDIFrameWnd::WindowProc(msg, wParam, lParam);
            auto* mmi = reinterpret_cast<MINMAXINFO*>(lParam);
            const CSize least = GetLeastSize();
            mmi->ptMinTrackSize.x = std::max<LONG>(mmi->ptMinTrackSize.x, least.cx);
            mmi->ptMinTrackSize.y = std::max<LONG>(mmi->ptMinTrackSize.y, least.cy);
            return r;
        }
        case UM_CODE_LIST_READY: {
            // The list of "code.dat", in after the windows opened: they look again.
            if (uint64_t(wParam) == kCodeListFromFile) {
                ReattachActiveView();
                return 0;
            }
            m_bCodeListReady = true;
            ReattachActiveView();
            if (m_onCodeListReady) m_onCodeListReady();
            return 0;
        }
        default:
            return CSkinMDIFrameWnd::WindowProc(msg, wParam, lParam);
    }
}
