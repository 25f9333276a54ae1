#pragma once
// Every stored trend-training session, newest first, one row each: the list of the training
// report workspace. A click chooses the record (the record list's choice, which the windows
// beside the list follow), a double-click reopens the session's workspace, the context menu
// stops or resumes it. The highlight is the record list's choice however it was made.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "training_ui/RecordListWatch.h"
#include "ui/element/ElementWnd.h"
#include "ui/grid/GridUI.h"

class CTrainingRecord;
class CTotalTrainingRecord;

// A session at 0.00 %, neither gain nor loss: its 平 in the list and its dot in the asset
// chart.
inline constexpr COLORREF kFlatResultColour = RGB(220, 220, 220);

class TradeReportTitle : public GridTitle {
public:
    using GridTitle::GridTitle;
};

class CTradeReportField : public GridField {
public:
    void Draw(CDC* dc) override;
    // What the text of a selected row stands on: the highlight, or the mark around it.
    COLORREF SelectedBack() const;
    std::string m_strText;
    COLORREF m_clrText = RGB(208, 177, 120);
    COLORREF m_clrSelText = RGB(255, 255, 255);
    // In the selected row, the text sits on a patch of this colour (a gain's red, a loss's
    // green), so that it reads on the highlight and still says which it is; none: on the
    // highlight.
    std::optional<COLORREF> m_clrSelMark;
    CFont* m_pFont = nullptr;
    // The patch around the text of a selected row, in the cell's rectangle (empty without
    // a mark); set while drawing.
    CRect m_rcMark;
};

// The nine texts of a record's row.
std::vector<std::string> TrainingReportRowTexts(const CTrainingRecord& record);

class TrainingReportWnd : public CElementWnd {
public:
    static constexpr UINT kStopResumeCommand = 38001;
    static constexpr int kColumns = 9;

    TrainingReportWnd();
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnDestroy() override;
    void DrawClient(CDC* dc) override;
    void RecalcLayout() override;
    void OnElementLButtonDown(UINT flags, int x, int y) override;
    void OnElementLButtonDblClk(UINT flags, int x, int y) override;
    void OnElementLButtonUp(UINT flags, int x, int y) override;
    void OnElementMouseMove(UINT flags, int x, int y) override;
    int OnElementMouseWheel(UINT flags, int delta, int x, int y) override;
    int OnElementKeyDown(UINT key, UINT count, UINT flags) override;
    int BuildContextMenu(CMenu* menu, int x, int y) override;
    int OnLayoutCommand(UINT id, UINT code) override;
    int OnUpdateLayoutCommand(CCmdUI* cmdUI) override;
    void AttachData() override;

    void FillPage();
    // Highlights the row of the record list's selected session, wherever it now stands.
    void ShowSelectedRow();
    // Reads the list again: its rows, and the choice highlighted and, when it is another
    // session than the list last showed, brought into sight.
    void Refresh();
    // The list's record index of the visible row at (x, y); -1 when none.
    int RecordIndexAt(int x, int y) const;

    CGridUI m_grid;

private:
    CTotalTrainingRecord* Records() const;
    void ScrollTo(int top);
    // Scrolls the chosen session's row into the page when the choice is another session
    // than the list last brought into sight (a new one, one chosen elsewhere, the one a
    // start read back); waits while the window has no page or the grid lacks the row.
    void BringChosenIntoSight();
    // The grid has room for at least one row: it has been laid out at a real size.
    bool HasPage() const;
    // Makes the record at the list's index the chosen one; nothing for -1.
    void ChooseRecord(int index);

    CRecordListWatch m_watch{[this] { Refresh(); }};
    std::weak_ptr<CTrainingRecord> m_pChosenShown;  // the choice the highlight last showed
};

// Opens the trend-training workspace for a record's security (the application sets it).
void SetTrainingSessionOpener(std::function<void(const std::shared_ptr<CTrainingRecord>&)> opener);
// Opens that workspace through the opener; nothing when none is set.
void OpenTrainingSession(const std::shared_ptr<CTrainingRecord>& record);

// Registers the training windows a layout file can name.
void RegisterTrainingElementTypes();
