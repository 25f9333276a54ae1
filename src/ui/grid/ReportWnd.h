#pragma once
// The quote-list element a layout can place ("CReportWnd"): a six-column grid over the
// securities of the data centre's table, in table order, each with its last price, change
// and last volume as the data centre holds them (a dash where nothing is known yet).
//
// The rows follow the table: the list takes it when it is created and again whenever its
// workspace attaches its data (the view does so when the security list has been parsed
// and when the workspace comes to the front), keeping the selected security. Only the
// visible page is built; while attached, a timer refreshes that page's figures. Enter or
// a double-click hands the selected security to the opener the program installs, which
// opens it the way the code input does.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "foundation/IndSecuCode.h"
#include "ui/element/ElementWnd.h"
#include "ui/grid/GridUI.h"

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
    // Enter opens the selected security; Up and Down move the selection.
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

private:
    void SelectRow(int row, bool toTop);
    void OpenRow(int row);
    void Repaint();

    bool m_bScrollPending = false;  // SetSecurity before the page size was known
    bool m_bPageChanged = false;
};

// Opens a security chosen in a quote list (the program installs it; null: nothing opens).
void SetQuoteListOpener(std::function<void(const CIndSecuCode&)> opener);

// Registers the toolkit's element types with the window factory.
void RegisterGridElementTypes();
