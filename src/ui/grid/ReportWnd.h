#pragma once
// The quote-list element a layout can place ("CReportWnd"): a six-column grid over the
// securities of the data centre's table, in table order, each with its last price, change
// and last volume as the data centre holds them (a dash where nothing is known yet).
//
// The rows follow the table: the list takes it when it is created and again whenever its
// workspace attaches its data (the view does so when the security list has been parsed
// and when the workspace comes to the front), keeping the selected security; a list given
// no security selects its workspace's (the one a reopened workspace shows). Only the
// visible page is built; while attached, the figures of the rows in sight are asked of the
// server (CQuoteFeed: a few requests at a time, for the page the list has stopped on) and a
// timer refreshes that page. Enter or a double-click hands the selected security to the opener
// the program installs, which opens it the way the code input does.
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/IndSecuCode.h"
#include "ui/element/ElementWnd.h"
#include "ui/grid/GridUI.h"

class CQuoteFeed;
class CSecurity;

struct CReportResult {
    std::array<std::string, 6> texts;  // number, code, name, last price, change, last volume
    int sign = 0;                      // of the change: 1 rise, -1 fall, 0 none or not known
};

class CReportField : public GridTextField {
public:
    static constexpr COLORREF kTextColour = RGB(133, 145, 157);
    CReportField();
    void Draw(CDC* dc) override;  // in one of the shared list fonts
};

class CReportWnd : public CElementWnd {
public:
    static constexpr int kColumns = 6;
    static constexpr UINT_PTR kRefreshTimer = 1;
    static constexpr UINT kRefreshMs = 2000;
    // The rows in sight are asked for once the page has stayed put this long: a list scrolled
    // through asks for the page it stops on, not for every row it passes.
    static constexpr UINT_PTR kAskTimer = 2;
    static constexpr UINT kAskDelayMs = 150;
    // Shown over the empty list until the security list is there.
    static constexpr const char* kEmptyText = "代码表尚未下载";

    CReportWnd();
    int OnCreate(LPCREATESTRUCT cs) override;
    void DrawClient(CDC* dc) override;
    void RecalcLayout() override;
    void OnElementLButtonDown(UINT flags, int x, int y) override;
    void OnElementLButtonUp(UINT flags, int x, int y) override;
    void OnElementLButtonDblClk(UINT flags, int x, int y) override;
    void OnElementMouseMove(UINT flags, int x, int y) override;
    int OnElementMouseWheel(UINT flags, int delta, int x, int y) override;
    // Enter opens the selected security; Up and Down move the selection a row, Page Down and
    // Page Up a page (the rows in sight with it), Home and End to the first and last rows.
    int OnElementKeyDown(UINT key, UINT count, UINT flags) override;
    // The workspace's security becomes the selected row, scrolled to the top of the page.
    int SetSecurity(const CIndSecuCode& code, const CGroup* group) override;
    // The rows in their order: a chart of the workspace pages through them (PgUp, PgDn).
    bool GetListedGroup(CGroup& group) const override;
    // The row of the security the chart went to is selected and kept in sight.
    void ShowWorkspaceSecurity(const CIndSecuCode& code) override;
    void AttachData() override;
    void DetachData() override;
    void OnTimer(UINT_PTR id) override;
    // Figures the feed brought in: the page shows them.
    void OnDataNotify(WPARAM wParam, LPARAM lParam) override;
    void OnDestroying() override;
    // Side by side: room for every column and the scroll bar.
    int GetLeastExtent(bool vertical) override;
    void FillPage();

    // Takes the data centre's security table as it stands now.
    void LoadSecurities();
    // The texts of data row `index` (0-based), read now.
    CReportResult MakeRow(int index) const;
    // The selected row's security; null when none is selected.
    CSecurity* GetSelectedSecurity() const;
    // Refills the visible page; repaints it when a figure changed.
    void RefreshPage();

    CGridUI m_grid;
    std::vector<CSecurity*> m_securities;  // the rows; records live until exit
    std::shared_ptr<CQuoteFeed> m_pFeed;   // asks for the figures of the rows in sight

private:
    void SelectRow(int row, bool toTop);
    // Page Down / Page Up `pages` times, or Home / End.
    void PageTo(UINT key, int pages);
    void OpenRow(int row);
    void Repaint();
    // Hands the rows in sight to the feed.
    void AskForPage();

    // The security of the workspace the list is placed in (its layout's), or null.
    const CIndSecuCode* WorkspaceSecurity() const;

    bool m_bScrollPending = false;  // SetSecurity before the page size was known
    bool m_bPageChanged = false;
    bool m_bAttached = false;
    int m_nPageTop = -1, m_nPageCount = -1;  // the page last filled while attached
    bool m_bAskPending = false;               // kAskTimer runs
    // Set while a notice of new figures is on its way to the window: one at a time.
    std::shared_ptr<std::atomic<bool>> m_pNoticePending = std::make_shared<std::atomic<bool>>(false);
};

// Opens a security chosen in a quote list (the program installs it; null: nothing opens).
void SetQuoteListOpener(std::function<void(const CIndSecuCode&)> opener);

// Registers the toolkit's element types with the window factory.
void RegisterGridElementTypes();
