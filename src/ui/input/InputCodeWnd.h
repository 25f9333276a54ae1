#pragma once
// The stock-code input: an element window (the status bar holds one) with a one-line
// edit and a prompt, and a pop-up candidate list above it. Typing a code, part of a name
// or the pinyin initials lists the matching securities; choosing one posts 0x8065 to the
// notify window, which reads the chosen candidate (kind 3, key "%04d" market + code).
//
// While the list is open an application key filter routes the list's keys (Escape,
// Backspace, Enter, paging, arrows, letters and digits) to the input, wherever the focus is.
#include "ui/dialog/SkinControls.h"
#include <functional>
#include <string>

#include "platform/Controls.h"
#include "ui/element/ElementWnd.h"
#include "ui/grid/GridUI.h"
#include "ui/input/CodeMatcher.h"

inline constexpr UINT UM_CODE_CHOSEN = 0x8065;
inline constexpr UINT UM_CODE_REFRESH = 0x806A;

class InputCodeWnd;

class CKeyBoardFiled : public GridTextField {
public:
    void Draw(CDC* dc) override;  // code, name and market each in their colour and font
};

// The input's edit: a skinned edit that shows a prompt while nothing is typed; the first
// click into the field takes the prompt away. Inside a code input it holds one line: Enter
// never breaks it, and a click on the kept choice selects it (typing replaces it).
class CKeyBoardEdit : public CMyEditCtrl {
public:
    void ShowPrompt();
    // Tab in the box of a page's input goes on to the page's next text field.
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    std::string m_strPrompt;
    int m_bShowingPrompt = 0;
};

class CKeyboardWnd : public CWnd {
public:
    static constexpr COLORREF kBorder = RGB(63, 73, 88);
    static constexpr COLORREF kBack = RGB(93, 109, 132);

    CKeyboardWnd();
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnLButtonDblClk(UINT flags, CPoint pt) override;
    void OnActivate(UINT state, CWnd* other, BOOL minimized) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // The matching for the search text and the list's page (what 0x806A does).
    void Refresh();
    void PageDown();
    void PageUp();
    void LineDown();
    void LineUp();
    // Copies the selected candidate and posts 0x8065 to the notify window; false when
    // there is nothing to choose.
    bool Choose();
    void FillPage();
    void Paint(CDC* dc);

    // The list's words when the search text matches nothing.
    static std::string NoMatchText(const std::string& search);

    std::string m_strSearch;
    CSortArray<CInputResult> m_results;
    bool m_bMatched = false;  // m_results answer m_strSearch (the refresh has run)
    CGridUI m_grid;
    CRect m_rcGrid;
    InputCodeWnd* m_pInput = nullptr;
    CWnd* m_pNotify = nullptr;
    CInputResult m_chosen;

private:
    void MoveSelection(int selDelta, int topDelta);
};

class InputCodeWnd : public CElementWnd {
public:
    static constexpr const char* kPrompt = "输入股票简拼/代码";
    static constexpr int kMaxChars = 12;

    InputCodeWnd();
    ~InputCodeWnd() override;

    void AddChar(UINT ch);
    void Backspace();
    // The list closes; the edit shows the kept choice again, or the prompt when none.
    void Cancel();
    // Hands the selected candidate over. Nothing to choose: an input with a kept choice
    // shows it again, one without stays empty.
    void Enter();
    void Search();
    // The key-down of the open list; true when it is swallowed.
    bool OnListKey(UINT vk);
    // The application key filter while the list is open: a key-down aimed at another
    // text control closes the list and goes on to that control.
    bool FilterKey(const MSG& msg);

    void SetNotifyWnd(CWnd* wnd) {
        m_pNotify = wnd;
        m_list.m_pNotify = wnd;
    }
    std::string GetEditText() const;
    // The security an owner holds as chosen through this input ("600036 招商银行"): the edit
    // shows it whenever nothing is being typed, so the box never looks empty while a choice
    // stands; the first character typed replaces it. Empty: no choice, the prompt shows.
    void SetChoice(const std::string& text);
    // The edit shows the kept choice (not the prompt, not text being typed).
    bool ShowsChoice() const { return m_bChoiceShown != 0; }
    // The candidate whose code is the whole text being typed ("600000"): the highlighted
    // one when its code is that text, else the only one with it. Null while nothing is
    // typed, and for part of a code, an unknown one, or a code of two markets of which the
    // highlighted row is neither.
    const CInputResult* TypedWholeCode();
    // The list closes and what is typed stays in the edit, to be typed on or chosen later.
    void CloseList();
    // A click into the edit: the kept choice is selected whole, as typing will replace it.
    void OnEditClicked();
    // The user left the box without choosing (the focus went elsewhere, keys went to another
    // text control, the list lost the activation): the list closes, and what was typed is
    // put back to the choice or prompt, or kept as typed where m_bKeepTypedOnLeave says so.
    void Leave();
    bool IsListShown() const { return m_list.m_hWnd && m_list.IsWindowVisible(); }
    const CInputResult& GetChosen() const { return m_list.m_chosen; }

    // The matcher searches this data centre (null: the process's).
    void SetDataCenter(CDataCenter* dc) { m_pDataCenter = dc; }
    CCodeMatcher& Matcher() { return m_matcher; }

    int OnCreate(LPCREATESTRUCT cs) override;
    void OnDestroy() override;
    void RecalcLayout() override;
    void DrawClient(CDC* dc) override;
    BOOL PreTranslateMessage(MSG* msg) override;

    CKeyboardWnd m_list;
    COLORREF m_clrBack = 0, m_clrBorder = 0, m_clrBorderHot = 0, m_clrText = 0;
    COLORREF m_clrDisabledBack = 0, m_clrDisabledText = 0;
    int m_bBorder = 0;
    CWnd* m_pNotify = nullptr;
    CKeyBoardEdit m_edit;
    std::string m_strPrompt = kPrompt;
    int m_bPromptShown = 1;
    std::string m_strChoice;
    int m_bChoiceShown = 0;
    // Where the candidate list opens: above the input, reaching left of it (the status
    // bar's input, at the bottom of the screen), or beside it on the right from its top (an
    // input among the fields of a page, which the list must not cover). Kept on the screen.
    bool m_bListBeside = false;
    // An input among a page's fields keeps what was typed when the user goes on to the next
    // field, for the page to take (or refuse) later; the status bar's forgets it.
    bool m_bKeepTypedOnLeave = false;
    static constexpr int kListWidth = 360, kListHeight = 236;
    // The list's screen rectangle for an input whose content lies at `input` (screen) on a
    // screen of that size.
    CRect ListPlace(const CRect& input, CSize screen) const;
    // Called with the chosen candidate just before 0x8065 is posted (the frame keeps it).
    std::function<void(const CInputResult&)> m_onChosen;

private:
    friend class CKeyboardWnd;
    // The edit holds what the user types (neither the prompt nor the kept choice).
    bool Typing() const { return !m_bPromptShown && !m_bChoiceShown; }
    void InstallKeyFilter();
    void RemoveKeyFilter();
    CDataCenter* DataCenter() const;
    int m_nKeyFilter = 0;
    CDataCenter* m_pDataCenter = nullptr;
    CCodeMatcher m_matcher;
};
