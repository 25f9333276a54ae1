/*
 * Implements the stock-code input box and its pop-up candidate list. The edit shows the prompt,
 * the typed text or the owner's last choice, and each character added or removed calls Search.
 * Search places the list beside or above the box, rebuilds the matcher when a session starts,
 * installs a key filter and posts a refresh that runs the match. While the list is up, the filter
 * sends key-downs to OnListKey for editing, paging, Enter and Escape; Enter has the list choose,
 * which calls the owner's callback and posts a notice. Cancel, Leave and CloseList return the box
 * to the prompt, the choice or the typed text.
 */
#include "ui/input/InputCodeWnd.h"

#include <algorithm>

#include "foundation/CommonColors.h"
#include "foundation/TextCodec.h"
#include "marketdata/DataCenter.h"
#include "platform/App.h"
#include "ui/CommonVar.h"

// ---------------------------------------------------------------- cells

void CKeyBoardFiled::Draw(CDC* dc) {
    // The code and name columns take the dark text colour and the third column the grey one; only
    // the first column gets the shared font, and the others get a null font pointer.
    m_clrText = m_nColumn < 2 ? RGB(15, 21, 28) : RGB(93, 109, 132);
    m_clrSelText = RGB(255, 255, 255);
    m_pFont = m_nColumn == 0 ? GetCommonVar()->GetFont(CommonVar::Font::Shared14) : nullptr;
    GridTextField::Draw(dc);
}

// ---------------------------------------------------------------- candidate list

CKeyboardWnd::CKeyboardWnd() {
    m_results.SetAscending(true);
}

int CKeyboardWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    // The grid rebuilds its page through FillPage.
    m_grid.m_fnFillPage = [this] { FillPage(); };
    m_grid.m_titles.clear();
    m_grid.AddTitle("", 100);
    m_grid.AddTitle("", 150);
    m_grid.AddTitle("", 75);
    m_grid.m_nColumnCount = 3;
    m_grid.m_gridbk = RGB(205, 205, 205);
    m_grid.m_gridhighbk = RGB(93, 109, 132);
    m_grid.m_bShowTitle = 0;
    m_grid.m_bShowGridline = 0;
    m_grid.m_nLineHeight = 24;
    m_grid.m_bNeedVScroll = 1;
    m_grid.m_vScroll.SetColors(RGB(205, 205, 205), RGB(138, 147, 161));
    m_grid.Attach(this);
    return 0;
}

void CKeyboardWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    // The grid is inset inside the border: 10 pixels on the left, 8 on top, 8 on the right and 10
    // at the bottom.
    m_rcGrid = CRect(10, 8, cx - 8, cy - 10);
    m_grid.SetRect(m_rcGrid);
}

void CKeyboardWnd::Paint(CDC* dc) {
    CRect rc;
    GetClientRect(&rc);
    dc->FillSolidRect(&rc, kBorder);
    CRect inside = rc;
    inside.DeflateRect(1, 1);
    dc->FillSolidRect(&inside, kBack);
    // The message appears only after a match has run, with no results for a non-empty search; the
    // grid is not drawn then.
    if (m_bMatched && m_results.empty() && !m_strSearch.empty()) {
        // An empty list would look broken: say that nothing answers the text.
        CFont* old = dc->SelectObject(GetCommonVar()->GetFont(CommonVar::Font::Shared14));
        const int mode = dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(RGB(255, 255, 255));
        CRect text = m_rcGrid;
        dc->DrawText(NoMatchText(m_strSearch), &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        dc->SetBkMode(mode);
        dc->SelectObject(old);
        return;
    }
    m_grid.Draw(dc);
}

std::string CKeyboardWnd::NoMatchText(const std::string& search) {
    return "没有与“" + search + "”匹配的股票";
}

void CKeyboardWnd::OnPaint() {
    CPaintDC dc(this);
    Paint(&dc);
}

void CKeyboardWnd::OnLButtonDblClk(UINT, CPoint pt) {
    // A double-click only selects the row; choosing is left to Enter.
    int row = m_grid.HitTestRow(pt.x, pt.y);
    if (row < 0) return;
    m_grid.m_nSelectedRow = int16_t(row);
    Invalidate(TRUE);
}

void CKeyboardWnd::OnActivate(UINT state, CWnd*, BOOL) {
    // Losing activation makes the input leave, which cancels or closes the list depending on its
    // mode; this is why Enter and CloseList hide the list before they change the text.
    if (state == 0 /* WA_INACTIVE */ && m_pInput) m_pInput->Leave();
}

LRESULT CKeyboardWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Search posts this message, so the match runs when the message arrives and uses whatever
    // m_strSearch holds at that moment.
    if (msg == UM_CODE_REFRESH) {
        Refresh();
        return 0;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
}

// Refreshes the matcher's copy if the table's size changed, then matches. The view returns to the
// top and the selection to the first row; an empty result leaves the old selected index, which
// Choose refuses because the row count is 0.
void CKeyboardWnd::Refresh() {
    if (m_pInput) {
        if (CDataCenter* dc = m_pInput->DataCenter()) m_pInput->m_matcher.Refresh(*dc);
        m_pInput->m_matcher.Match(m_strSearch, m_results);
    }
    m_bMatched = true;
    // The grid counts rows in 16 bits; a list longer than that is cut (nobody pages it).
    m_grid.m_nRowCount = int16_t(std::min<size_t>(m_results.size(), 32767));
    m_grid.m_nTopRow = 0;
    if (m_grid.m_nRowCount) m_grid.m_nSelectedRow = 0;
    m_grid.SetRect(m_rcGrid);
    if (m_hWnd) {
        Invalidate(TRUE);
        UpdateWindow();
    }
}

// Moves the selection and the top row by the same amounts: the selection is clamped here, and the
// top row is left to SetTopRow. LineDown from row 3 with 0 on top selects 4 and tries 1 as the
// top. If the top row did not change, the window repaints at once to show the new selection.
void CKeyboardWnd::MoveSelection(int selDelta, int topDelta) {
    if (m_results.empty() || m_grid.m_nRowCount == 0) return;
    int sel = std::clamp(m_grid.m_nSelectedRow + selDelta, 0, m_grid.m_nRowCount - 1);
    m_grid.m_nSelectedRow = int16_t(sel);
    if (m_grid.SetTopRow(m_grid.m_nTopRow + topDelta)) {
        m_grid.InvalidateHost();
    } else if (m_hWnd) {
        Invalidate(TRUE);
        UpdateWindow();
    }
}

void CKeyboardWnd::PageDown() { MoveSelection(m_grid.m_nPageRows, m_grid.m_nPageRows); }
void CKeyboardWnd::PageUp() { MoveSelection(-m_grid.m_nPageRows, -m_grid.m_nPageRows); }
void CKeyboardWnd::LineDown() { MoveSelection(1, 1); }
void CKeyboardWnd::LineUp() { MoveSelection(-1, -1); }

bool CKeyboardWnd::Choose() {
    // Refuses when there are no rows, when the row count does not match the results, or when the
    // selection is outside them.
    int count = m_grid.m_nRowCount;
    if (count == 0 || count != int(std::min<size_t>(m_results.size(), 32767)) ||
        m_grid.m_nSelectedRow < 0 || m_grid.m_nSelectedRow >= count)
        return false;
    // The chosen candidate is stored before the callback runs; the notify window is told by a
    // posted message, so it reacts only after this call has returned.
    m_chosen = m_results[size_t(m_grid.m_nSelectedRow)];
    if (m_pInput && m_pInput->m_onChosen) m_pInput->m_onChosen(m_chosen);
    if (m_pNotify && m_pNotify->m_hWnd) m_pNotify->PostMessage(UM_CODE_CHOSEN, 0, 0);
    return true;
}

void CKeyboardWnd::FillPage() {
    int top = m_grid.m_nTopRow;
    // Taking the smaller of the results and the row count means rows cut at 32767, and rows not
    // yet counted, are never filled.
    int count = std::min<int>(int(m_results.size()), m_grid.m_nRowCount);
    int n = top < count ? std::min<int>(m_grid.m_nPageRows, count - top) : 0;
    m_grid.ResizePage(n, 3, [] { return std::make_shared<CKeyBoardFiled>(); });
    for (int i = 0; i < n; ++i) {
        const CInputResult& r = m_results[size_t(top + i)];
        const std::string texts[3] = {r.code, r.name,
                                      r.kind == kPeriodShortcutKind ? "周期" : MarketNameOf(MarketOfKey(r.key))};
        auto& cells = m_grid.m_rows[size_t(i)]->m_cells;
        for (int c = 0; c < 3; ++c) static_cast<CKeyBoardFiled&>(*cells[size_t(c)]).m_strText = texts[c];
    }
}

// ---------------------------------------------------------------- the input

InputCodeWnd::InputCodeWnd() {
    SetTypeName("InputCodeWnd");
    m_list.m_pInput = this;
}

InputCodeWnd::~InputCodeWnd() {
    // The key filter captures this, so it is removed before the object goes.
    RemoveKeyFilter();
}

CDataCenter* InputCodeWnd::DataCenter() const {
    // A data centre set on the input is preferred over the global one.
    return m_pDataCenter ? m_pDataCenter : GetDataCenter();
}

void CKeyBoardEdit::ShowPrompt() {
    if (m_hWnd) SetWindowText(m_strPrompt);
    // The flag is set even before the edit exists, so a later click clears the text as a prompt.
    m_bShowingPrompt = 1;
}

BOOL CKeyBoardEdit::PreTranslateMessage(MSG* msg) {
    auto* input = dynamic_cast<InputCodeWnd*>(GetParent());
    // Tab without Ctrl, in a box that keeps its typing on leave, moves to the next edit (to the
    // previous one with Shift) and does not reach the edit.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_TAB && GetKeyState(VK_CONTROL) >= 0 && input &&
        input->m_bKeepTypedOnLeave) {
        TabToNextEdit(GetKeyState(VK_SHIFT) < 0, input);
        return TRUE;
    }
    return CMyEditCtrl::PreTranslateMessage(msg);
}

LRESULT CKeyBoardEdit::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_KILLFOCUS) {
        // The base handler runs first. Then focus moving anywhere other than the box's own
        // candidate list, including to no window at all, makes the input leave.
        const LRESULT r = CMyEditCtrl::WindowProc(msg, wParam, lParam);
        auto* input = dynamic_cast<InputCodeWnd*>(GetParent());
        // The candidate list clicked into is still the box's.
        const HWND to = reinterpret_cast<HWND>(wParam);
        if (input && input->m_bKeepTypedOnLeave && (!to || to != input->m_list.m_hWnd)) input->Leave();
        return r;
    }
    // Only characters and left-button-ups are handled here.
    if (msg != WM_CHAR && msg != WM_LBUTTONUP) return CMyEditCtrl::WindowProc(msg, wParam, lParam);
    auto* input = dynamic_cast<InputCodeWnd*>(GetParent());
    if (msg == WM_CHAR) {
        if (!input) return CMyEditCtrl::WindowProc(msg, wParam, lParam);
        // A code is one line: a line break would scroll what the box shows out of sight.
        if (wParam == '\r' || wParam == '\n') return 0;
        // Characters typed into the box itself (the input embedded in a page, or the status
        // bar's once clicked into) reach the edit as WM_CHAR, never through pre-translation:
        // the input takes them as it takes those the frame diverts to it, and lists the
        // matches.
        MSG m{};
        m.hwnd = m_hWnd;
        m.message = msg;
        m.wParam = wParam;
        m.lParam = lParam;
        // A character the input takes is swallowed; any other reaches the edit as usual.
        if (input->PreTranslateMessage(&m)) return 0;
        return CMyEditCtrl::WindowProc(msg, wParam, lParam);
    }
    LRESULT r = CMyEditCtrl::WindowProc(msg, wParam, lParam);
    // After a click, a prompt is cleared so the caret lands in an empty box, and then the input
    // selects a choice if one is shown.
    if (m_bShowingPrompt) {
        m_bShowingPrompt = 0;
        SetWindowText("");
    }
    if (input) input->OnEditClicked();
    return r;
}

int InputCodeWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CElementWnd::OnCreate(cs) == -1) return -1;
    // Edits and dialog controls share one window-id counter.
    m_edit.m_nCommandId = 0;
    m_edit.m_rcPlace = CRect(0, 0, 0, 0);
    m_edit.m_clrBk = m_clrBack;
    m_edit.m_clrNormalBorder = m_clrBorder;
    m_edit.m_clrHighBorder = m_clrBorderHot;
    m_edit.m_clrDisabledBorder = m_clrBorder;
    m_edit.m_clrText = m_clrText;
    m_edit.m_clrDisabledBk = m_clrDisabledBack;
    m_edit.m_clrDisabledText = m_clrDisabledText;
    m_edit.m_bHasBorder = m_bBorder != 0;
    m_edit.CreateEdit(this);
    m_edit.SetColors(m_clrText, m_clrBack);
    if (CFont* f = GetCommonVar()->GetFont(CommonVar::Font::ElementBar)) m_edit.SetFont(f, FALSE);
    m_edit.m_strPrompt = m_strPrompt;
    m_edit.ShowPrompt();
    m_bPromptShown = 1;
    // The list is a hidden, zero-sized pop-up tool window owned by this box; Search gives it a
    // place and shows it.
    m_list.CreateEx(WS_EX_TOOLWINDOW, nullptr, "", WS_POPUP, CRect(0, 0, 0, 0), this, 0);
    m_list.m_pInput = this;
    // The list gets its copy of the notify window only here, so m_pNotify must be set before the
    // box is created.
    m_list.m_pNotify = m_pNotify;
    return 0;
}

void InputCodeWnd::OnDestroy() {
    // The filter is removed first, since it captures this; the list and the edit go before the
    // base class.
    RemoveKeyFilter();
    if (m_list.m_hWnd) m_list.DestroyWindow();
    if (m_edit.m_hWnd) m_edit.DestroyWindow();
    CElementWnd::OnDestroy();
}

void InputCodeWnd::RecalcLayout() {
    // The edit covers the whole client rect and is moved without redrawing, before the base class
    // lays out.
    if (m_edit.m_hWnd) m_edit.MoveWindow(&m_rcClient, FALSE);
    CElementWnd::RecalcLayout();
}

void InputCodeWnd::DrawClient(CDC* dc) {
    dc->FillSolidRect(&m_rcContent, GetCommonVar()->GetColor(CommonColor::uniStatus_Back));
}

std::string InputCodeWnd::GetEditText() const {
    return m_edit.m_hWnd ? m_edit.GetWindowText() : std::string();
}

void InputCodeWnd::AddChar(UINT ch) {
    // A null character, or a call before the edit exists, is ignored.
    if (ch == 0 || !m_edit.m_hWnd) return;
    // A prompt or a shown choice is wiped before the first character, so that character starts a
    // new text.
    if (m_bPromptShown || m_bChoiceShown) {
        m_edit.SetWindowText("");
        m_edit.m_bShowingPrompt = 0;
        m_bPromptShown = 0;
        m_bChoiceShown = 0;
    }
    std::string text = m_edit.GetWindowText();
    // The limit counts code points, not bytes, and is checked before the character test; once
    // kMaxChars characters are in, further ones are dropped.
    if (int(Utf8CodePoints(text)) >= kMaxChars) return;
    // A name's characters go in as they are; only ASCII letters are upper-cased.
    if (!IsCodeInputChar(ch)) return;
    // Typing 'a' appends 'A'.
    if (ch >= 'a' && ch <= 'z') ch = ch - 'a' + 'A';
    AppendUtf8(text, ch);
    m_edit.SetWindowText(text);
    m_edit.SetSel(int(text.size()), int(text.size()));
    Search();
}

void InputCodeWnd::Backspace() {
    std::string text = Typing() ? GetEditText() : std::string();
    // With two or more characters, the last one is removed; with one or none, the input cancels
    // back to the choice or the prompt.
    if (Utf8CodePoints(text) > 1) {
        // The last character, not its last byte: a name's characters take several.
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
        text.pop_back();
        m_edit.SetWindowText(text);
        m_edit.SetSel(int(text.size()), int(text.size()));
        Search();
    } else {
        Cancel();
    }
}

void InputCodeWnd::Cancel() {
    // With a choice set, the box shows it and marks it as the shown choice; otherwise it shows the
    // prompt. Either way the list is hidden and the filter removed.
    if (!m_strChoice.empty()) {
        if (m_edit.m_hWnd) m_edit.SetWindowText(m_strChoice);
        m_edit.m_bShowingPrompt = 0;
        m_bPromptShown = 0;
        m_bChoiceShown = 1;
    } else {
        if (m_edit.m_hWnd) {
            m_edit.m_strPrompt = m_strPrompt;
            m_edit.ShowPrompt();
        }
        m_bPromptShown = 1;
        m_bChoiceShown = 0;
    }
    if (m_list.m_hWnd) m_list.ShowWindow(SW_HIDE);
    RemoveKeyFilter();
}

void InputCodeWnd::Enter() {
    // Hidden first: the list losing activation cancels, which must not undo the emptying.
    if (m_list.m_hWnd) m_list.ShowWindow(SW_HIDE);
    RemoveKeyFilter();
    // Emptied before choosing; Choose works from the list's selection, not from the edit's text.
    if (m_edit.m_hWnd) m_edit.SetWindowText("");
    m_edit.m_bShowingPrompt = 0;
    m_bPromptShown = 0;
    m_bChoiceShown = 0;
    // The owner's choice stands when nothing was chosen: the box says so again.
    if (!m_list.Choose() && !m_strChoice.empty()) Cancel();
}

// Returns the security candidate whose code equals the whole typed text: the selected one if it
// matches, otherwise the only one that does. Two or more matches with none of them selected give
// null.
const CInputResult* InputCodeWnd::TypedWholeCode() {
    if (!Typing()) return nullptr;
    const std::string text = GetEditText();
    if (text.empty()) return nullptr;
    // The list's refresh is posted: the candidates may not answer the last key yet.
    if (!m_list.m_bMatched || m_list.m_strSearch != text) {
        m_list.m_strSearch = text;
        // Unlike Search, this runs the match at once.
        m_list.Refresh();
    }
    const CSortArray<CInputResult>& results = m_list.m_results;
    auto whole = [&](const CInputResult& r) { return r.kind == 3 && r.code == text; };
    const int selected = m_list.m_grid.m_nSelectedRow;
    if (selected >= 0 && size_t(selected) < results.size() && whole(results[size_t(selected)]))
        return &results[size_t(selected)];
    const CInputResult* only = nullptr;
    for (const CInputResult& r : results) {
        if (!whole(r)) continue;
        if (only) return nullptr;
        only = &r;
    }
    return only;
}

void InputCodeWnd::CloseList() {
    // Does nothing when neither the list nor the filter is up.
    if (!IsListShown() && !m_nKeyFilter) return;
    // Hidden, the list may lose the activation, which cancels: the typing is put back.
    const bool typing = Typing();
    const std::string typed = typing ? GetEditText() : std::string();
    if (m_list.m_hWnd) m_list.ShowWindow(SW_HIDE);
    RemoveKeyFilter();
    // The text is put back only if hiding the list ended the typing, as when its deactivation
    // cancelled.
    if (typing && !Typing() && m_edit.m_hWnd) {
        m_edit.SetWindowText(typed);
        m_edit.SetSel(int(typed.size()), int(typed.size()));
        m_edit.m_bShowingPrompt = 0;
        m_bPromptShown = 0;
        m_bChoiceShown = 0;
    }
}

void InputCodeWnd::Leave() {
    // Without keep-typed mode, leaving always cancels. With it, a box in the middle of typing
    // keeps its text and only closes the list, while a box that is not typing cancels only if the
    // list or the filter is still up.
    if (!m_bKeepTypedOnLeave)
        Cancel();
    else if (Typing())
        CloseList();
    else if (IsListShown() || m_nKeyFilter)
        Cancel();
}

void InputCodeWnd::SetChoice(const std::string& text) {
    m_strChoice = text;
    // Storing the choice and then cancelling shows it in the box at once.
    Cancel();
}

void InputCodeWnd::OnEditClicked() {
    // Selected, the choice reads as what the next key replaces; a caret inside it would
    // look as if typing went in there.
    if (m_bChoiceShown && m_edit.m_hWnd) m_edit.SetSel(0, -1);
}

void InputCodeWnd::Search() {
    // The results and counts are reset first, so until the posted refresh runs the list shows no
    // rows and Choose refuses.
    m_list.m_results.clear();
    m_list.m_bMatched = false;
    m_list.m_grid.m_nTopRow = 0;
    m_list.m_grid.m_nRowCount = 0;
    std::string text = Typing() ? GetEditText() : std::string();
    // An empty text hides the list and ends the session.
    if (text.empty()) {
        if (m_list.m_hWnd) m_list.ShowWindow(SW_HIDE);
        RemoveKeyFilter();
        return;
    }
    // A session starts whenever the list is not yet shown.
    if (!IsListShown() && m_list.m_hWnd) {
        // A typing session starts: pick up securities named since the last one.
        if (CDataCenter* dc = DataCenter()) m_matcher.Rebuild(*dc);
        CRect rc = m_rcContent;
        ClientToScreen(&rc);
        const CRect place =
            ListPlace(rc, CSize(::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)));
        m_list.SetWindowPos(nullptr, place.left, place.top, place.Width(), place.Height(),
                            SWP_NOZORDER | SWP_NOACTIVATE);
        m_list.ShowWindow(SW_SHOWNOACTIVATE);
        InstallKeyFilter();
    }
    m_list.m_strSearch = text;
    // The match runs when the posted message arrives, not here.
    if (m_list.m_hWnd) m_list.PostMessage(UM_CODE_REFRESH, 0, 0);
}

CRect InputCodeWnd::ListPlace(const CRect& input, CSize screen) const {
    // Beside the box, the list is kListWidth by kListHeight, 2 pixels to its right. Otherwise it
    // is 360 wide, starting 120 left of the box and ending 2 pixels above it.
    CRect rc = m_bListBeside ? CRect(input.right + 2, input.top, input.right + 2 + kListWidth, input.top + kListHeight)
                             : CRect(input.left - 120, input.top - 2 - kListHeight, input.left + 240, input.top - 2);
    // On the screen, the top-left corner first.
    rc.OffsetRect(std::min(0, int(screen.cx - rc.right)), std::min(0, int(screen.cy - rc.bottom)));
    rc.OffsetRect(std::max(0, -int(rc.left)), std::max(0, -int(rc.top)));
    return rc;
}

// Returns true when the key was used, so the filter swallows it; a key that types no code
// character returns false.
bool InputCodeWnd::OnListKey(UINT vk) {
    switch (vk) {
        case VK_ESCAPE: Cancel(); return true;
        case VK_BACK: Backspace(); return true;
        case VK_RETURN: Enter(); return true;
        case VK_NEXT: m_list.PageDown(); return true;
        case VK_PRIOR: m_list.PageUp(); return true;
        case VK_DOWN: m_list.LineDown(); return true;
        case VK_UP: m_list.LineUp(); return true;
        default: break;
    }
    if (char c = CodeCharOfKey(vk)) {
        // Cast through unsigned char so that AddChar gets a value from 0 to 255.
        AddChar(UINT(static_cast<unsigned char>(c)));
        return true;
    }
    return false;
}

void InputCodeWnd::InstallKeyFilter() {
    // Installed once per session. The filter captures this, so RemoveKeyFilter must run before the
    // object goes; the destructor and OnDestroy both call it.
    if (m_nKeyFilter) return;
    m_nKeyFilter = platform::AddKeyFilter([this](MSG& msg) { return FilterKey(msg); });
}

bool InputCodeWnd::FilterKey(const MSG& msg) {
    // Only key-downs are filtered; a key-down aimed at another native control makes the input
    // leave and lets the key through.
    if (msg.message != WM_KEYDOWN) return false;
    // The user went on typing into another text control: the list is left, not fed.
    if (msg.hwnd && msg.hwnd != m_edit.m_hWnd && dynamic_cast<CNativeCtrl*>(CWnd::FromHandle(msg.hwnd))) {
        Leave();
        return false;
    }
    return OnListKey(UINT(msg.wParam));
}

void InputCodeWnd::RemoveKeyFilter() {
    if (!m_nKeyFilter) return;
    platform::RemoveKeyFilter(m_nKeyFilter);
    m_nKeyFilter = 0;
}

BOOL InputCodeWnd::PreTranslateMessage(MSG* msg) {
    // Only characters aimed at this box or its edit are handled. Escape and Return are left
    // unhandled (FALSE), backspace edits, code characters are added, and every other character is
    // swallowed.
    if (msg->message != WM_CHAR || (msg->hwnd != m_hWnd && msg->hwnd != m_edit.m_hWnd))
        return CElementWnd::PreTranslateMessage(msg);
    UINT ch = UINT(msg->wParam);
    if (ch == VK_ESCAPE || ch == VK_RETURN) return FALSE;
    if (ch == VK_BACK)
        Backspace();
    else if (IsCodeInputChar(ch))
        AddChar(ch);
    return TRUE;  // anything else is not part of a code
}
