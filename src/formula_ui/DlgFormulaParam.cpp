/*
 * Turns parameter records into grid texts, writes edited cell texts back into them, and runs the
 * grid dialog around a copy of the rows. BuildControls sets up six titled columns with one row per
 * parameter. The grid then calls FillPage to fill its visible rows from m_params. A double-click
 * reaches EditCellAt through WindowProc, which runs m_editCell and stores the result with
 * ApplyFormulaParamEdit. Only the copy in m_params changes, and the cell text and the record
 * change together, once the cell editor confirms.
 */
#include "formula_ui/DlgFormulaParam.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "ui/dialog/CtrlLayout.h"

namespace {

// Two decimals: 3 gives "3.00".
std::string Fixed2(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.02f", value);
    return text;
}

// The caller's text is replaced only when the editor closes with IDOK; on cancel it stays as it
// was.
bool RunCellEditor(CWnd* owner, std::string& text, CPoint screen) {
    CDlgEditGrid editor(owner);
    editor.m_strText = text;
    editor.m_nX = screen.x;
    editor.m_nY = screen.y;
    if (editor.DoModal() != IDOK) return false;
    text = editor.m_strText;
    return true;
}

}  // namespace

// The row number is one-based (index 0 shows "1"), and each of the four numbers gets two decimals.
std::vector<std::string> FormulaParamRowTexts(const CIndicatorParam& param, int index) {
    return {std::to_string(index + 1), param.m_strName, Fixed2(param.m_dDefault),
            Fixed2(param.m_dMin), Fixed2(param.m_dMax), Fixed2(param.m_dStep)};
}

void ApplyFormulaParamEdit(CIndicatorParam& param, int column, const std::string& text) {
    // Parsed for every column; column 1 ignores the number, and a column outside 1..5 changes
    // nothing.
    const double number = std::atof(text.c_str());
    switch (column) {
        // Name and default return at once, so only a change of minimum, maximum or step reaches
        // the recount below.
        case 1: param.m_strName = text; return;
        case 2: param.m_dDefault = number; return;
        case 3: param.m_dMin = number; break;
        case 4: param.m_dMax = number; break;
        case 5: param.m_dStep = number; break;
        default: return;
    }
    // Example: min 5, max 20, step 5 gives (20-5)/5+1 = 4 steps, and a fractional quotient is cut
    // toward zero by the int conversion. A zero or negative step leaves one step.
    if (param.m_dStep > 0) {
        // A range too wide for the count saturates rather than wrapping.
        const double steps = (param.m_dMax - param.m_dMin) / param.m_dStep + 1;
        param.m_nStepCount = int32_t(std::clamp(steps, double(INT32_MIN), double(INT32_MAX)));
    } else {
        param.m_nStepCount = 1;
    }
}

void CFormulaParamGridTitle::Draw(CDC* dc) {
    if (!m_pGrid) return;
    CRect rc = m_rect;
    rc.DeflateRect(1, 1);
    if (rc.Width() > 0 && rc.Height() > 0) dc->FillSolidRect(&rc, m_pGrid->m_gridTitleBK);
    // The title font is selected only when it was created, and the old font is put back only when
    // something was selected.
    CFont* old = m_pGrid->m_titleFont.m_created ? dc->SelectObject(&m_pGrid->m_titleFont) : nullptr;
    dc->SetTextColor(m_pGrid->m_gridTitle);
    dc->DrawText(m_strText, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (old) dc->SelectObject(old);
}

void CFormulaParamGridField::Draw(CDC* dc) {
    const CGridUI* grid = m_pLine ? m_pLine->m_pGrid : nullptr;
    if (!grid) return;
    CRect rc = m_rect;
    rc.DeflateRect(1, 1);
    if (rc.Width() > 0 && rc.Height() > 0) dc->FillSolidRect(&rc, grid->m_gridbk);
    // The row number stands apart in slate; the values are black on the skin's light cells,
    // or light on a dark grid, which black would not show on.
    COLORREF text = m_nColumn == 0 ? RGB(93, 109, 132) : RGB(0, 0, 0);
    // A background whose three channels sum to less than 288 counts as dark: RGB(40,40,40) sums to
    // 120 and gets the light text.
    if (m_nColumn != 0 && GetRValue(grid->m_gridbk) + GetGValue(grid->m_gridbk) +
                                  GetBValue(grid->m_gridbk) < 3 * 96)
        text = RGB(235, 235, 235);
    dc->SetTextColor(text);
    CFont* font = const_cast<CFont*>(&grid->m_font);
    CFont* old = font->m_created ? dc->SelectObject(font) : nullptr;
    dc->DrawText(m_strText, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (old) dc->SelectObject(old);
}

CDlgFormulaParam::CDlgFormulaParam(CWnd* parent) : CDlgTemplate(parent) {
    m_editCell = [this](std::string& text, CPoint screen) { return RunCellEditor(this, text, screen); };
}

CDlgFormulaParam::~CDlgFormulaParam() = default;

void CDlgFormulaParam::LoadSkin() {
    tinyxml2::XMLElement* node = LoadSkinNode("FormulaParam");
    // Without a Grid child the grid keeps its default style.
    if (node)
        if (const tinyxml2::XMLElement* style = node->FirstChildElement("Grid")) m_grid.LoadStyle(style);
}

void CDlgFormulaParam::BuildControls() {
    PlaceTopmost();
    CDlgTemplate::BuildControls();
    m_grid.Attach(this);
    m_grid.m_fnFillPage = [this] { FillPage(); };
    static const char* const kTitles[kColumns] = {"序号", "参数名", "缺省值", "最小值", "最大值", "参数档"};
    std::vector<std::shared_ptr<GridTitle>> titles;
    for (int i = 0; i < kColumns; ++i)
        titles.push_back(std::make_shared<CFormulaParamGridTitle>(&m_grid, kTitles[i], i == 0 ? 60 : 66));
    m_grid.SetTitles(std::move(titles));
    m_grid.m_nColumnCount = kColumns;
    m_grid.m_bShowTitle = 1;
    // One grid row per parameter, capped at INT16_MAX to fit the grid's 16-bit count.
    m_grid.m_nRowCount = int16_t(std::min<size_t>(m_params.size(), INT16_MAX));
    // A 400 by 240 area placed 18 right and 37 down from the client rectangle's corner.
    m_grid.SetRect(m_rcClient.left + 18, m_rcClient.top + 37, m_rcClient.left + 418,
                   m_rcClient.top + 277);
}

void CDlgFormulaParam::FillPage() {
    const int top = m_grid.m_nTopRow;
    const int count = m_grid.m_nRowCount;
    // Rows for this page, never more than a page and never below zero: with 10 rows a page, 13
    // rows and top row 10, n is 3.
    const int n = std::max(0, std::min<int>(m_grid.m_nRowsPerPage, count - top));
    m_grid.ResizePage(n, kColumns, [] { return std::make_shared<CFormulaParamGridField>(); });
    for (int v = 0; v < n; ++v) {
        const size_t p = size_t(top + v);
        // Stops at rows that the count reports beyond the parameters held.
        if (p >= m_params.size()) break;
        const std::vector<std::string> texts = FormulaParamRowTexts(m_params[p], int(p));
        auto& cells = m_grid.m_rows[size_t(v)]->m_cells;
        for (size_t c = 0; c < cells.size() && c < texts.size(); ++c)
            static_cast<CFormulaParamGridField&>(*cells[c]).m_strText = texts[c];
    }
}

void CDlgFormulaParam::DrawBackground(CDC* dc) {
    CDlgTemplate::DrawBackground(dc);
    m_grid.Draw(dc);
}

bool CDlgFormulaParam::EditCellAt(CPoint p) {
    for (size_t v = 0; v < m_grid.m_rows.size(); ++v) {
        auto& cells = m_grid.m_rows[v]->m_cells;
        // Starts at column 1, so the row-number cell cannot be edited.
        for (size_t c = 1; c < cells.size(); ++c) {
            auto* cell = static_cast<CFormulaParamGridField*>(cells[c].get());
            if (!cell->m_rect.PtInRect(p)) continue;
            // Visible row v maps to parameter top row + v, so a scrolled grid edits the right
            // record.
            const size_t param = size_t(m_grid.m_nTopRow) + v;
            if (param >= m_params.size()) return false;
            std::string text = cell->m_strText;
            // The editor opens 2 pixels inside the cell's top-left corner, converted to screen
            // coordinates.
            CPoint at(cell->m_rect.left + 2, cell->m_rect.top + 2);
            ClientToScreen(&at);
            // With no editor, or after a cancel, both the cell and the parameter stay as they
            // were.
            if (!m_editCell || !m_editCell(text, at)) return false;
            cell->m_strText = text;
            ApplyFormulaParamEdit(m_params[param], int(c), text);
            // Repaints only when a window exists, so the method also runs without one.
            if (m_hWnd) {
                Invalidate(FALSE);
                UpdateWindow();
            }
            return true;
        }
    }
    return false;
}

LRESULT CDlgFormulaParam::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_LBUTTONDBLCLK) {
        // Every double-click is consumed, whether or not it hit a cell.
        EditCellAt(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        return 0;
    }
    if (msg == WM_MOUSEWHEEL && m_grid.m_bVScrollShown) {
        const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
        // One row per 120-unit wheel notch: a notch of +120 moves the top row up by one. The grid
        // is repainted only when SetTopRow reports a change.
        if (m_grid.SetTopRow(m_grid.m_nTopRow - delta / 120)) m_grid.InvalidateHost();
        return 0;
    }
    return CDlgTemplate::WindowProc(msg, wParam, lParam);
}
