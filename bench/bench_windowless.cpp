// Repainting the share dialog (630 x 540, every control) through the paint manager, against
// drawing the same images and texts with bare device-context calls. Both draw into a
// 630 x 540 bitmap with the images the manager decoded, so the ratio is the framework's
// own cost: the tree walk, clips, image attributes and state logic.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "RatioReporter.h"
#include "platform/App.h"
#include "platform/Gdi.h"
#include "windowless/List.h"
#include "windowless/ListElements.h"
#include "windowless/Render.h"
#include "windowless/ShareDialog.h"

using namespace WinlessUI;

namespace {

struct Dialog {
    CShareProductDlg dlg;
    bool ok = false;
    Dialog() {
        ok = dlg.ShowLink(nullptr, MakeShareLink("bench").c_str()) == 1;
        platform::PumpUntil([&] { return !dlg.GetPaintManager().IsFirstLayoutPending(); }, 3000);
    }
    ~Dialog() {
        if (dlg.GetWnd() && dlg.GetWnd()->GetSafeHwnd()) dlg.GetWnd()->DestroyWindow();
    }
};

Dialog& TheDialog() {
    static Dialog d;
    return d;
}

struct Target {
    CDC dc;
    CBitmap bmp;
    CBitmap* old = nullptr;
    Target() {
        dc.CreateCompatibleDC(nullptr);
        bmp.CreateCompatibleBitmap(&dc, 630, 540);
        old = dc.SelectObject(&bmp);
    }
    ~Target() { dc.SelectObject(old); }
};

void BM_ShareDialog_PaintManager(benchmark::State& state) {
    Dialog& d = TheDialog();
    if (!d.ok) {
        state.SkipWithError("the share dialog could not be built");
        return;
    }
    Target t;
    CControlUI* root = d.dlg.GetPaintManager().GetRoot();
    RECT all{0, 0, 630, 540};
    for (auto _ : state) {
        root->PaintControl(&t.dc, all);
        benchmark::ClobberMemory();
    }
}

void BlitImage(CDC* dc, const TImageInfo* info, const RECT& dest) {
    if (info == nullptr) return;
    CDC mem;
    mem.CreateCompatibleDC(dc);
    CBitmap* old = mem.SelectObject(info->hBitmap.get());
    BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    if (info->alphaChannel)
        dc->AlphaBlend(dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, &mem, 0, 0, info->nX,
                       info->nY, bf);
    else
        dc->StretchBlt(dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, &mem, 0, 0, info->nX,
                       info->nY, SRCCOPY);
    mem.SelectObject(old);
}

void Text(CDC* dc, CFont* font, const char* text, COLORREF colour, RECT rc, UINT style) {
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(colour);
    CFont* old = dc->SelectObject(font);
    dc->DrawText(text, &rc, style | DT_NOPREFIX);
    dc->SelectObject(old);
}

void BM_ShareDialog_BareCalls(benchmark::State& state) {
    Dialog& d = TheDialog();
    if (!d.ok) {
        state.SkipWithError("the share dialog could not be built");
        return;
    }
    CUIPaintManager& pm = d.dlg.GetPaintManager();
    const TImageInfo* bk = pm.FindImage("Skin/ShareProductDlg/BK.png");
    const TImageInfo* close = pm.FindImage("Skin/ShareProductDlg/CLOSE1.bmp");
    const TImageInfo* bt1 = pm.FindImage("Skin/ShareProductDlg/BT1.png");
    const TImageInfo* bt2 = pm.FindImage("Skin/ShareProductDlg/BT2.png");
    CFont* font = pm.GetFont(-1);
    std::string link = d.dlg.GetLinkEdit()->GetText().ToStd();
    Target t;
    CDC* dc = &t.dc;
    for (auto _ : state) {
        RECT all{0, 0, 630, 540};
        dc->FillSolidRect(&all, RGB(0x1E, 0x32, 0x42));
        RECT title{1, 1, 630, 30};
        dc->FillSolidRect(&title, RGB(0x1E, 0x5C, 0xFF));
        BlitImage(dc, close, RECT{610, 5, 628, 23});
        BlitImage(dc, bk, RECT{1, 30, 630, 510});
        RECT edit{40, 115, 570, 145};
        dc->FillSolidRect(&edit, RGB(255, 255, 255));
        Text(dc, font, link.c_str(), RGB(0, 0, 1), RECT{44, 118, 566, 142}, DT_SINGLELINE | DT_VCENTER);
        BlitImage(dc, bt1, RECT{230, 160, 370, 189});
        Text(dc, font, "点击复制", RGB(255, 255, 255), RECT{230, 160, 370, 189}, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        BlitImage(dc, bt2, RECT{490, 440, 590, 469});
        Text(dc, font, "活动详情", RGB(0, 0, 0), RECT{490, 440, 590, 469}, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        CRenderEngine::DrawRect(dc, all, 1, 0xFF000000);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_ShareDialog_PaintManager)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShareDialog_BareCalls)->Unit(benchmark::kMicrosecond);

// A list of 100, 10,000 or 100,000 rows by 5 columns in a 600 x 400 window, scrolled one
// page down and back and painted each time, against drawing the texts of the visible rows
// with bare device-context calls: only the visible rows may cost, so the ratio must not
// grow with the rows.
constexpr int kColumns = 5, kWidth = 600, kHeight = 400;
constexpr int kListSizes[] = {100, 10000, 100000};

struct Cells : IListTextCallback {
    char text[32];
    CUIString GetItemText(CControlUI*, int row, int column) override {
        snprintf(text, sizeof text, "%d.%d", row, column);
        return text;
    }
};

struct ListHost {
    CWnd wnd;
    CUIPaintManager pm;
    CListUI* list = nullptr;
    Cells cells;
    explicit ListHost(int rows) {
        wnd.CreateEx(0, nullptr, "list", WS_POPUP, RECT{0, 0, kWidth, kHeight}, nullptr, 0);
        pm.AttachWindow(&wnd);
        list = new CListUI;
        list->EnableScrollBar(true, false);
        for (int c = 0; c < kColumns; ++c) {
            auto* item = new CListHeaderItemUI;
            item->SetFixedWidth(110);
            list->Add(item);
        }
        for (int r = 0; r < rows; ++r) list->Add(new CListTextElementUI);
        list->SetCellTextSource(&cells);
        pm.AttachRoot(list);
        list->SetPos(RECT{0, 0, kWidth, kHeight});
        list->SetPos(RECT{0, 0, kWidth, kHeight});
    }
};

ListHost& TheList(int rows) {
    static std::map<int, std::unique_ptr<ListHost>> hosts;
    auto& h = hosts[rows];
    if (!h) h = std::make_unique<ListHost>(rows);
    return *h;
}

// One page down or back up, as the keys do, and the list painted whole.
void ScrollPage(ListHost& h, CDC* dc, bool down) {
    if (down) h.list->PageDown();
    else h.list->PageUp();
    h.list->PaintControl(dc, RECT{0, 0, kWidth, kHeight});
    benchmark::ClobberMemory();
}

// The texts of the rows a page shows from `first` on, each in its column, over a cleared
// window.
struct BareTexts {
    CFont* font;
    int rowHeight, header, visible;
    explicit BareTexts(ListHost& h)
        : font(h.pm.GetFont(-1)),
          rowHeight(h.list->GetItemAt(0)->GetHeight()),
          header(h.list->GetHeader()->GetHeight()),
          visible((kHeight - header) / rowHeight + 1) {}
    void Draw(CDC* dc, int first) const {
        char text[32];
        RECT all{0, 0, kWidth, kHeight};
        dc->FillSolidRect(&all, RGB(255, 255, 255));
        CFont* old = dc->SelectObject(font);
        dc->SetBkMode(TRANSPARENT);
        for (int r = 0; r < visible; ++r)
            for (int c = 0; c < kColumns; ++c) {
                snprintf(text, sizeof text, "%d.%d", first + r, c);
                RECT rc{c * 110, header + r * rowHeight, c * 110 + 110, header + (r + 1) * rowHeight};
                dc->DrawText(text, &rc, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
            }
        dc->SelectObject(old);
        benchmark::ClobberMemory();
    }
};

using Clock = std::chrono::steady_clock;

// The list's page scroll and the bare texts of a page in each iteration, one after the
// other, each into its own bitmap and timed apart: the ratio comes from the same moments of
// the machine, so a burst of another program on a shared core slows both sides of it
// instead of a few repetitions of one. Each repetition starts from the top of the list.
void BM_List_ScrollPageAgainstBareTexts_revisit(benchmark::State& state) {
    ListHost& h = TheList(int(state.range(0)));
    h.list->SetScrollPos(SIZE{0, 0});
    const BareTexts bare(h);
    Target list, plain;
    bool down = true;
    int first = 0;
    double scroll = 0, texts = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        ScrollPage(h, &list.dc, down);
        const auto t1 = Clock::now();
        first = first == 0 ? bare.visible : 0;
        bare.Draw(&plain.dc, first);
        const auto t2 = Clock::now();
        down = !down;
        scroll += std::chrono::duration<double>(t1 - t0).count();
        texts += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["scroll_us"] = scroll * 1e6 / n;
    state.counters["bare_us"] = texts * 1e6 / n;
    state.counters["over_bare_texts"] = texts > 0 ? scroll / texts : 0;
}

BENCHMARK(BM_List_ScrollPageAgainstBareTexts_revisit)
    ->Unit(benchmark::kMicrosecond)
    ->Arg(kListSizes[0])
    ->Arg(kListSizes[1])
    ->Arg(kListSizes[2]);

// The list paged down into rows never shown, page after page, as a user reads through a
// long list, against the bare texts of a page of rows never drawn either: the pair above
// pages between two pages whose texts every pass has drawn before. The bare texts are those
// of the rows half the list away, not of the page the list has just drawn, whose texts the
// list has just shaped for them (they would time drawing texts found again against the
// list's drawing them new); the texts kept hold some forty pages, so those rows are new to
// both. At the end of the list it starts again at the top, untimed; 100,000 rows are some
// 5,000 pages.
void BM_List_PageDownFreshAgainstBareTexts(benchmark::State& state) {
    ListHost& h = TheList(int(state.range(0)));
    const BareTexts bare(h);
    Target list, plain;
    double scroll = 0, texts = 0;
    static int first = 0;  // rows before this one have been shown in the run
    h.list->SetScrollPos(SIZE{0, first * bare.rowHeight});
    for (auto _ : state) {
        if (h.list->GetScrollPos().cy >= h.list->GetScrollRange().cy) {
            state.PauseTiming();
            h.list->SetScrollPos(SIZE{0, 0});
            state.ResumeTiming();
        }
        const auto t0 = Clock::now();
        ScrollPage(h, &list.dc, true);
        const auto t1 = Clock::now();
        first = h.list->GetScrollPos().cy / bare.rowHeight;
        const int away = (first + int(state.range(0)) / 2) % int(state.range(0));
        const auto t2 = Clock::now();
        bare.Draw(&plain.dc, away);
        const auto t3 = Clock::now();
        scroll += std::chrono::duration<double>(t1 - t0).count();
        texts += std::chrono::duration<double>(t3 - t2).count();
    }
    const double n = double(state.iterations());
    state.counters["scroll_us"] = scroll * 1e6 / n;
    state.counters["bare_us"] = texts * 1e6 / n;
    state.counters["over_bare_texts"] = texts > 0 ? scroll / texts : 0;
}

BENCHMARK(BM_List_PageDownFreshAgainstBareTexts)->Unit(benchmark::kMicrosecond)->Arg(kListSizes[2]);

}  // namespace

int main(int argc, char** argv) {
    UseOffscreenPlatform();
    static int qargc = 1;
    static char name[] = "bench_windowless";
    static char* qargv[] = {name, nullptr};
    platform::Initialize(qargc, qargv);
    RatioReporter reporter;
    reporter.AddRatio("windowless.share_dialog_repaint_over_bare_calls", "BM_ShareDialog_PaintManager",
                      "BM_ShareDialog_BareCalls", 1.5);
    // The bare texts are the same at every length; the list's scroll may not grow with its rows.
    for (int rows : kListSizes) {
        const std::string size = "/" + std::to_string(rows);
        const std::string length = rows >= 1000 ? std::to_string(rows / 1000) + "k" : std::to_string(rows);
        reporter.AddCounterRatio("windowless.list_scroll_page_revisit_over_bare_texts_" + length,
                                 "BM_List_ScrollPageAgainstBareTexts_revisit" + size, "over_bare_texts", 1.5);
    }
    // Paging down into rows never shown, against bare texts never drawn.
    reporter.AddCounterRatio("windowless.list_page_down_fresh_over_bare_texts_100k",
                             "BM_List_PageDownFreshAgainstBareTexts/100000", "over_bare_texts", 1.5);
    return RunBenchmarks(argc, argv, reporter);
}
