#include "drawtools/DrawToolOverlay.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <utility>

#include "drawtools/DlgPicLineSetting.h"
#include "drawtools/DlgTextTool.h"
#include "drawtools/DrawToolActions.h"
#include "drawtools/ToolSettings.h"
#include "drawtools/TriangleLines.h"
#include "foundation/AtomicFile.h"
#include "foundation/OrderedWork.h"
#include "foundation/WriteBehind.h"
#include "marketdata/AppInfo.h"
#include "marketdata/DataCenter.h"
#include "marketdata/StoreWorker.h"
#include "platform/App.h"
#include "platform/CommonDialogs.h"
#include "platform/Wnd.h"
#include "ui/CommonResouce.h"

namespace {

ToolFileErrorHandler& ErrorHandler() {
    static ToolFileErrorHandler handler;  // touched on the UI thread only
    return handler;
}

// The user hears of each file once: the chart rewrites it after every change, and a full
// disk would otherwise answer each of them with a box.
void TellUser(const std::string& path, const std::string& error) {
    static std::set<std::string> told;
    if (!told.insert(path).second) return;
    const std::string text = "画线保存失败，最近的画线改动未能写入文件：\n" + path + "\n" + error;
    ::MessageBox(nullptr, text.c_str(), "提示", MB_OK | MB_ICONWARNING);
}

// Failures of the write-behind arrive on its thread; the user is told on the UI thread.
void ReportWriteFailures() {
    static std::once_flag once;
    std::call_once(once, [] {
        GetWriteBehind().SetErrorSink([](const std::string& path, const std::string& error) {
            platform::PostTask([path, error] {
                if (ErrorHandler())
                    ErrorHandler()(path, error);
                else
                    TellUser(path, error);
            });
        });
    });
}

// A multi-point tool between its clicks: listed and drawn, not yet a drawing of the file.
bool ShortOfItsLastPoint(const CRecRgnLines& tool) {
    return tool.IsMultiClick() && !tool.IsComplete();
}

// Why a drawing file could not be read, naming a link's target where that is why.
std::string ReadReason(const std::string& path, int readError) {
    const std::string link = LinkErrorReason(LinkTarget(path), readError);
    return link.empty() ? FileErrorReason(readError, FileAccess::Read) : link;
}

// A drawing file that cannot be read is told once per file: the chart shows none of its
// drawings, and says why. Posted, so that no box opens in the middle of a chart's load.
void TellHeld(const std::string& path, int readError) {
    platform::PostTask([path, readError] {
        static std::set<std::string> told;
        if (!told.insert(path).second) return;
        const std::string text = "画线文件无法读取：\n" + path + "\n原因：" + ReadReason(path, readError) +
                                 "\n文件保持原样，不会被覆盖，其中的画线暂不显示。新画的线暂时只保留在程序中，"
                                 "每次保存画线时会重新读取该文件，能够读取后与其中的画线一起写入；"
                                 "到退出时仍无法读取的，本次新画的线不会保存。";
        ::MessageBox(nullptr, text.c_str(), "提示", MB_OK | MB_ICONWARNING);
    });
}

// No drawing file but something else of its name (a pipe, a device, a folder, or a link to
// one): it was moved aside (LoadToolFile) and the chart shows no drawings; the user is told
// why, as of a held file, once per path. (A load that read such a thing was told nothing, and
// a chart without its drawings said nothing of them.)
void TellSetAside(const std::string& path, int readError, const std::string& aside) {
    platform::PostTask([path, readError, aside] {
        static std::set<std::string> told;
        if (!told.insert(path).second) return;
        // (a link is moved aside itself: where it led is read from where it went)
        const std::string reason = ReadReason(aside.empty() ? path : aside, readError);
        const std::string text = "画线文件无法读取：\n" + path + "\n原因：" + reason + "\n" +
                                 (aside.empty() ? std::string("它未能改名移开。")
                                                : "它已改名另存为：\n" + aside + "\n") +
                                 "图上不显示其中的画线，新画的线会写入新的画线文件。";
        ::MessageBox(nullptr, text.c_str(), "提示", MB_OK | MB_ICONWARNING);
    });
}

// What a load found tells the user: a held file, or something not a file set aside. (A
// damaged file set aside is logged, as before.)
void TellLoad(const std::string& path, ToolFileLoad r, int readError, const std::string& aside) {
    if (r == ToolFileLoad::Held) TellHeld(path, readError);
    if (r == ToolFileLoad::Damaged && readError != 0) TellSetAside(path, readError, aside);
}

}  // namespace

void SetToolFileErrorHandler(ToolFileErrorHandler handler) {
    ErrorHandler() = std::move(handler);
}

DrawToolOverlay::DrawToolOverlay(IDrawChart* chart, IDrawToolHost* host)
    : m_pChart(chart), m_pHost(host) {
    ReportWriteFailures();
    if (!m_pHost) {
        m_pDefaultHost = std::make_unique<DefaultDrawToolHost>(chart);
        m_pHost = m_pDefaultHost.get();
    }
    m_editor.m_pOwner = chart;
}

DrawToolOverlay::~DrawToolOverlay() {
    // Closed while its file was read, with tools drawn meanwhile, or while the file it shows
    // is held: the tools join the file's now, or wait for it should it still not read.
    const bool drawnWhileLoading = m_bLoading && (m_bSaveAfterLoad || m_bRereading);
    if (!m_strLoadingPath.empty() && (drawnWhileLoading || (m_bFileHeld && !FinishedTools().empty()))) {
        // (a chart of a held file shows what waited for it already)
        const bool ownOnly = m_bFileHeld && (!m_bLoading || m_bRereading);
        std::vector<std::shared_ptr<CRecRgnLines>> tools;
        const ToolFileLoad r = ownOnly ? ReadHeldToolFileAgain(m_strLoadingPath, tools)
                                       : LoadToolFile(m_strLoadingPath, tools);
        const std::vector<std::shared_ptr<CRecRgnLines>> drawn = FinishedTools();
        tools.insert(tools.end(), drawn.begin(), drawn.end());
        if (r == ToolFileLoad::Held) {
            KeepToolsForHeldFile(m_strLoadingPath, m_loadingInfo, tools);
        } else if (ownOnly || r != ToolFileLoad::Damaged) {
            SaveToolFileBehind(m_strLoadingPath, m_loadingInfo, tools);
            m_strSavedPath = m_strLoadingPath;
        }
    }
    // The chart closes: its drawings are on disk before it is gone.
    if (!m_strSavedPath.empty()) GetWriteBehind().Drain(m_strSavedPath);
}

void DrawToolOverlay::Reset() {
    GetToolSettings().panMode = 0;
    if (m_nActive == 2 || m_nActive == 3) {
        m_nActive = 1;
        m_pHost->ShowCursor(CommonResouce::kCursorArrow);
    }
}

void DrawToolOverlay::CreateActions() {
    m_actions.clear();
    m_actions.push_back(std::make_unique<DrawToolOverlayAction1>(this));
    m_actions.push_back(std::make_unique<DrawToolOverlayAction2>(this, true));
    m_actions.push_back(std::make_unique<DrawToolOverlayAction3>(this));
    m_actions.push_back(std::make_unique<DrawToolOverlayAction4>(this));
}

int DrawToolOverlay::Dispatch(size_t index, int type, DrawMsg& block) {
    return index < m_actions.size() ? m_actions[index]->OnMsg(type, block) : 0;
}

int DrawToolOverlay::DispatchAll(int type, DrawMsg& block) {
    for (size_t i = 0; i < m_actions.size(); ++i)
        if (int r = m_actions[i]->OnMsg(type, block)) return r;
    return 0;
}

std::string DrawToolOverlay::GetToolFilePath() const {
    if (!m_pChart) return std::string();
    const CIndSecuCode code = m_pChart->GetSecurity();
    // A chart showing no security keeps no drawings.
    if (code.m_strCode.empty()) return std::string();
    std::string dir = m_strToolDir.empty() ? GetAppInfo()->GetProgramDir() + "Data/Tools/"
                                           : m_strToolDir;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir + ToolFileName(code.m_nMarket, code.m_strCode, m_pChart->GetDataType(),
                              m_pChart->GetPeriod());
}

int DrawToolOverlay::GetCursor(int active, int x, int y) {
    const bool pan = GetToolSettings().panMode != 0;
    if (!Selected() && active != 4) {
        if (active == 2) return CommonResouce::kCursorTimePan;
        if (active >= 5) return CommonResouce::kCursorDrawing;
        return pan ? CommonResouce::kCursorPan : CommonResouce::kCursorArrow;
    }
    int part = m_editor.m_nPart;
    if (!part && !GetToolSettings().lockDrawLine) HitTestTools(x, y, part);
    if (part == 1 || part == 2) return CommonResouce::kCursorResize;
    if (part == 3) return CommonResouce::kCursorMove;
    return pan ? CommonResouce::kCursorPan : CommonResouce::kCursorArrow;
}

CRecRgnLines* DrawToolOverlay::HitTestTools(int x, int y, int& part) {
    for (auto it = m_tools.rbegin(); it != m_tools.rend(); ++it) {
        const int p = (*it)->HitTest(x, y);
        if (p > 0) {
            part = p;
            return it->get();
        }
    }
    part = 0;
    return nullptr;
}

void DrawToolOverlay::DrawPaneTools(CDC* dc, const std::string& paneName) {
    // What the figures share of the pane is gone through once per pane index (and whether
    // they read the bars), not per tool.
    struct Stamp {
        int index;
        bool bars;
        uint64_t stamp;
    };
    std::vector<Stamp> stamps;
    auto stampOf = [&](const CRecRgnLines& tool) {
        const bool bars = tool.FigureReadsBars();
        for (const Stamp& s : stamps)
            if (s.index == tool.m_nPaneIndex && s.bars == bars) return s.stamp;
        stamps.push_back(Stamp{tool.m_nPaneIndex, bars, PaneFigureStamp(m_pChart, tool.m_nPaneIndex, paneName, bars)});
        return stamps.back().stamp;
    };
    // Tools in a row that paint in the same pane rectangle are painted under one clip to it,
    // each leaving the DC as it found it (but for the current position, which none reads):
    // what saving, clipping and restoring around each would give, without doing it for
    // every tool.
    int saved = 0;  // the clip's saved level, if one is set
    CRect clipped;
    auto unclip = [&] {
        if (saved && dc) dc->RestoreDC(saved);
        saved = 0;
    };
    std::vector<CRecRgnLines*> tools;
    for (const auto& tool : m_tools)
        if (tool->m_strChart == paneName) tools.push_back(tool.get());
    // A figure is kept while what it is drawn from stays, and each is painted as soon as it
    // is made, while it is at hand: curves' figures are thousands of lines. Making them reads
    // the chart and writes only the tool, so where the pane's mapping has changed since the
    // last paint (a pan, a zoom: every figure is made again) they are made on spare cores
    // ahead of the painting.
    std::vector<bool> inPane(tools.size());
    std::vector<uint64_t> paneStamps(tools.size(), 0);
    for (size_t k = 0; k < tools.size(); ++k) {
        inPane[k] = dc && tools[k]->PaintsInItsPane();
        if (inPane[k] && tools[k]->m_pOwner == m_pChart) paneStamps[k] = stampOf(*tools[k]);
    }
    bool moved = false;
    for (size_t k = 0; k < stamps.size(); ++k) {
        const PaneStamp seen{paneName, stamps[k].index, stamps[k].bars};
        auto it = m_paintedStamps.find(seen);
        if (it == m_paintedStamps.end() || it->second != stamps[k].stamp) moved = true;
        if (it != m_paintedStamps.end())
            it->second = stamps[k].stamp;
        else if (m_paintedStamps.size() < kPaintedStamps)
            m_paintedStamps.emplace(seen, stamps[k].stamp);
    }
    auto make = [&](size_t k) {
        if (!inPane[k]) return;
        // (a tool of another chart, should one be here, goes through its own inputs)
        CRecRgnLines& tool = *tools[k];
        if (tool.m_pOwner == m_pChart)
            tool.BuildFigure(paneStamps[k]);
        else
            tool.BuildFigure();
        // Planned for painting here too, with the reach a paint in the tool's pen asks for
        // (PaintFigure): the plan is kept, and painting finds it made.
        tool.Figure().PaintSteps(LineReach(tool.m_nLineWidth));
    };
    auto paint = [&](size_t k) {
        CRecRgnLines* tool = tools[k];
        if (!inPane[k]) {
            unclip();
            tool->Paint(dc, 0);
            return;
        }
        const CRect pane = tool->PaneRect();
        if (!saved || pane != clipped) {
            unclip();
            saved = dc->SaveDC();
            dc->IntersectClipRect(&pane);
            clipped = pane;
        }
        tool->PaintInPane(dc, 0);
    };
    const bool worthHelpers = moved && tools.size() >= kToolsWorthHelpers;
    ordered_work::Run(tools.size(), make, paint, worthHelpers ? ordered_work::SpareCores() : 0);
    unclip();
    CRecRgnLines* selected = Selected();
    if (selected && selected->m_strChart == paneName && Contains(selected))
        selected->PaintHandles(dc);
}

int DrawToolOverlay::AddTool(const std::shared_ptr<CRecRgnLines>& tool) {
    m_tools.push_back(tool);
    return int(m_tools.size()) - 1;
}

bool DrawToolOverlay::Contains(const CRecRgnLines* tool) const {
    return std::any_of(m_tools.begin(), m_tools.end(),
                       [&](const auto& t) { return t.get() == tool; });
}

void DrawToolOverlay::RemoveTool(const CRecRgnLines* tool) {
    if (m_editor.m_pTarget == tool) {
        m_editor.m_pTarget = nullptr;
        m_editor.m_nPart = 0;
        m_editor.m_nDragActive = 0;
    }
    m_tools.erase(std::remove_if(m_tools.begin(), m_tools.end(),
                                 [&](const auto& t) { return t.get() == tool; }),
                  m_tools.end());
}

void DrawToolOverlay::AbandonPlacing() {
    const std::shared_ptr<CRecRgnLines> tool = std::move(m_pPlacing);
    if (!tool) return;
    tool->OnMouseUp(Window());
    CAssistLines::AbandonPlacing(Window());
    if (ShortOfItsLastPoint(*tool)) RemoveTool(tool.get());
}

void DrawToolOverlay::ClearTools() {
    m_editor.m_pTarget = nullptr;
    m_editor.m_nPart = 0;
    m_editor.m_nDragActive = 0;
    m_pPlacing.reset();
    m_tools.clear();
}

bool DrawToolOverlay::LoadTools() {
    ClearTools();
    ++m_nLoadTicket;  // (a load in flight is answered for nothing)
    m_bLoading = false;
    m_bSaveAfterLoad = false;
    m_bRereading = false;
    m_bFileHeld = false;
    const std::string path = GetToolFilePath();
    // Another security or period: the previous file is finished before this one is shown.
    if (!m_strSavedPath.empty() && m_strSavedPath != path) {
        GetWriteBehind().Drain(m_strSavedPath);
        m_strSavedPath.clear();
    }
    m_strLoadingPath = path;
    if (path.empty()) return true;
    m_loadingInfo = CurrentInfo();
    std::vector<std::shared_ptr<CRecRgnLines>> tools;
    int readError = 0;
    std::string aside;
    const ToolFileLoad r = LoadToolFile(path, tools, nullptr, &aside, &readError);
    for (auto& tool : tools) {
        tool->m_pOwner = m_pChart;
        AddTool(tool);
    }
    if (r == ToolFileLoad::Held) m_bFileHeld = true;
    TellLoad(path, r, readError, aside);
    return r != ToolFileLoad::Damaged && r != ToolFileLoad::Held;
}

ToolFileInfo DrawToolOverlay::CurrentInfo() const {
    const CIndSecuCode code = m_pChart->GetSecurity();
    return ToolFileInfo{code.m_nMarket, code.m_strCode, m_pChart->GetDataType(), m_pChart->GetPeriod()};
}

std::vector<std::shared_ptr<CRecRgnLines>> DrawToolOverlay::FinishedTools() const {
    // A tool still being placed point by point is not a drawing of the file until its last point.
    if (!m_pPlacing || !ShortOfItsLastPoint(*m_pPlacing)) return m_tools;
    std::vector<std::shared_ptr<CRecRgnLines>> finished;
    finished.reserve(m_tools.size());
    for (const auto& tool : m_tools)
        if (tool != m_pPlacing) finished.push_back(tool);
    return finished;
}

void DrawToolOverlay::LoadToolsBehind() {
    ClearTools();
    const uint64_t ticket = ++m_nLoadTicket;
    m_bSaveAfterLoad = false;
    m_bRereading = false;
    m_bFileHeld = false;
    const std::string path = GetToolFilePath();
    // Another security or period: the previous file is finished (on the worker) before this
    // one is read.
    std::string previous;
    if (!m_strSavedPath.empty() && m_strSavedPath != path) {
        previous = m_strSavedPath;
        m_strSavedPath.clear();
    }
    if (path.empty() && previous.empty()) {
        m_bLoading = false;
        return;
    }
    m_bLoading = true;
    m_strLoadingPath = path;
    if (!path.empty()) m_loadingInfo = CurrentInfo();
    PostLoad(ticket, path, previous, false);
}

void DrawToolOverlay::PostLoad(uint64_t ticket, const std::string& path, const std::string& previous, bool reread) {
    if (!m_pAlive) m_pAlive = std::make_shared<DrawToolOverlay*>(this);
    std::weak_ptr<DrawToolOverlay*> alive = m_pAlive;
    GetDataCenter()->GetStoreWorker().Post([alive, ticket, path, previous, reread] {
        if (alive.expired()) return;
        if (!previous.empty()) GetWriteBehind().Drain(previous);
        auto tools = std::make_shared<std::vector<std::shared_ptr<CRecRgnLines>>>();
        ToolFileLoad r = ToolFileLoad::Missing;
        int readError = 0;
        std::string aside;
        // (a damaged file is kept aside and logged, a held one logged)
        if (!path.empty())
            r = reread ? ReadHeldToolFileAgain(path, *tools, &readError)
                       : LoadToolFile(path, *tools, nullptr, &aside, &readError);
        // (something not a file set aside is told whichever chart asked: it is gone from there)
        if (r == ToolFileLoad::Damaged) TellLoad(path, r, readError, aside);
        auto answer = [alive, ticket, tools, r, readError] {
            auto self = alive.lock();
            if (!self || (*self)->m_nLoadTicket != ticket) return;  // another chart by now
            (*self)->TakeLoadedTools(std::move(*tools), r == ToolFileLoad::Held, readError);
        };
        // (a worker that runs its jobs at once runs them on the thread that posts them)
        if (platform::IsUiThread())
            answer();
        else
            platform::PostTask(std::move(answer));
    });
}

void DrawToolOverlay::TakeLoadedTools(std::vector<std::shared_ptr<CRecRgnLines>> tools, bool held, int readError) {
    m_bLoading = false;
    const bool reread = std::exchange(m_bRereading, false);
    // The file's tools under those drawn while it was read (for a held file, under those
    // that waited for it and those drawn since).
    for (auto& tool : tools) tool->m_pOwner = m_pChart;
    m_tools.insert(m_tools.begin(), tools.begin(), tools.end());
    if (held) {
        if (!m_bFileHeld) TellHeld(m_strLoadingPath, readError);
        m_bFileHeld = true;
        // Kept to wait for the file; not read again until the next change.
        if (std::exchange(m_bSaveAfterLoad, false))
            KeepToolsForHeldFile(m_strLoadingPath, m_loadingInfo, FinishedTools());
    } else if (reread || std::exchange(m_bSaveAfterLoad, false)) {
        // A held file read at last: the drawings that waited for it are written with its own.
        m_bFileHeld = false;
        m_bSaveAfterLoad = false;
        SaveTools();
    }
    if (!tools.empty()) Repaint();
}

bool DrawToolOverlay::SaveTools() {
    const std::string path = GetToolFilePath();
    if (path.empty()) return false;
    // The file is still being read: saved with its tools once they are in, never without.
    if (m_bLoading) {
        m_bSaveAfterLoad = true;
        return true;
    }
    const ToolFileInfo info = CurrentInfo();
    if (m_bFileHeld) {
        // The chart has none of the file's tools: never written over it. The drawings wait
        // for the file, which is read again behind; once it reads, its tools go under them
        // and both are written (TakeLoadedTools).
        KeepToolsForHeldFile(path, info, FinishedTools());
        const uint64_t ticket = ++m_nLoadTicket;
        m_bLoading = true;
        m_bRereading = true;
        m_strLoadingPath = path;
        m_loadingInfo = info;
        PostLoad(ticket, path, std::string(), true);
        return !m_bFileHeld && !m_bRereading;  // (a worker that runs its jobs at once has answered)
    }
    // The flushes of an atomic replace take milliseconds, and this runs after every change
    // on the UI thread: the writing happens behind it. (Refused while another chart's load
    // holds the file: these tools then wait to take its place.)
    if (!SaveToolFileBehind(path, info, FinishedTools())) return false;
    m_strSavedPath = path;
    return true;
}

// ---- default host ----

void DefaultDrawToolHost::ShowCursor(int slot) {
    if (slot < 0) {
        ::SetCursor(nullptr);
        return;
    }
    ::SetCursor(GetCommonResouce()->GetCursorOrArrow(slot));
}

CPoint DefaultDrawToolHost::ClientToScreen(CPoint p) {
    CWnd* wnd = m_pChart ? m_pChart->GetChartWindow() : nullptr;
    if (wnd && wnd->GetSafeHwnd()) wnd->ClientToScreen(&p);
    return p;
}

CSize DefaultDrawToolHost::ScreenSize() {
    return CSize(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
}

void LoadTextDialog(CDlgTextTool& dlg, const TextToolEdit& edit) {
    dlg.m_strText = edit.text;
    dlg.m_strHint = edit.hint;
    dlg.m_nX = edit.anchor.x;
    dlg.m_nY = edit.anchor.y;
    dlg.m_clrText = edit.textColor;
    dlg.m_clrSecond = edit.backColor;
    dlg.SetFontFrom(edit.fontHeight, edit.weight, edit.italic, edit.face);
}

void TakeTextDialog(const CDlgTextTool& dlg, TextToolEdit& edit) {
    edit.text = dlg.m_strText;
    edit.fontHeight = dlg.m_nFontHeight;
    edit.weight = dlg.m_bBold ? 800 : 400;
    edit.italic = dlg.m_bItalic != 0;
    edit.face = dlg.m_strFace;
    edit.textColor = dlg.m_clrText;
    edit.backColor = dlg.m_clrSecond;
}

bool DefaultDrawToolHost::RunTextDialog(TextToolEdit& edit) {
    CDlgTextTool dlg(m_pChart ? m_pChart->GetChartWindow() : nullptr);
    LoadTextDialog(dlg, edit);
    if (dlg.DoModal() != IDOK) return false;
    TakeTextDialog(dlg, edit);
    return true;
}

bool DefaultDrawToolHost::RunLineSettings(int& continueDraw, int& lock) {
    CDlgPicLineSetting dlg;
    dlg.m_nContinue = continueDraw;
    dlg.m_nLock = lock;
    if (dlg.DoModal() != IDOK) return false;
    continueDraw = dlg.m_nContinue;
    lock = dlg.m_nLock;
    return true;
}
