// The panel's look: its 41 text items, the buttons and edits at their places, the quote
// and account boxes, and the painting. Every position is measured from the content
// rectangle's top minus the scroll position.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "marketdata/DataCenter.h"
#include "marketdata/Security.h"
#include "training/TradeAnalysis.h"
#include "training/TrainingRecord.h"
#include "training_ui/BackTraceWnd.h"
#include "training_ui/TradeDetailWnd.h"
#include "training_ui/TrainingAssistWnd.h"
#include "ui/CommonVar.h"
#include "ui/dialog/CtrlLayout.h"
#include "ui/dialog/SkinControls.h"
#include "ui/draw/DrawHelpers.h"

namespace {
constexpr COLORREF kRed = RGB(255, 77, 77);
constexpr COLORREF kGreen = RGB(77, 255, 77);
constexpr COLORREF kLabel = RGB(140, 183, 216);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kYellow = RGB(255, 255, 0);
constexpr COLORREF kGrey = RGB(136, 146, 158);

template <typename... Args>
std::string Fmt(const char* format, Args... args) {
    char text[128];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// Gives the font of each text item by index; any index not listed uses the 14-pixel Song font.
int ItemFont(int i) {
    switch (i) {
    case 0: return CommonVar::kFontSong26Bold;
    case 1: return CommonVar::kFontTimes30Bold;
    case 2: case 6: case 15: case 16: case 17: case 18: case 20: case 21: case 22: case 26:
    case 27: case 28: case 33: case 38:
        return CommonVar::kFontTimes16;
    case 3: case 4: return CommonVar::kFontTimes20;
    case 5: return CommonVar::kFontSong12;
    case 36: return CommonVar::kFontSong14BoldUnderline;
    default: return CommonVar::kFontSong14;
    }
}

// Removes every ASCII space character; other whitespace is kept.
std::string WithoutSpaces(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}
}  // namespace

// Gives every item its font and the label colour first, then overrides colours and fixed texts.
// Items left without text stay blank until the update methods fill them, because DrawClient skips
// empty texts.
void CTrainingAssistWnd::CreateItems() {
    static const char* const kLabels[8] = {"今开", "最高", "总量", "换手率",
                                           "行业", "最低", "量比", "流通股"};
    for (int i = 0; i < kItemCount; ++i) {
        m_items[i].font = ItemFont(i);
        m_items[i].colour = kLabel;
    }
    m_items[0].colour = kWhite;
    m_items[1].colour = kYellow;
    m_items[2].colour = kWhite;
    m_items[3].colour = kYellow;
    m_items[4].colour = kWhite;
    m_items[5] = {"当期历史：", ItemFont(5), kGrey, {}};
    m_items[6].colour = kGrey;
    // Items 7 to 14 are the quote labels; by the rects of LayoutItems the first four form the left
    // column and the last four the right column.
    for (int i = 0; i < 8; ++i) m_items[7 + i].text = kLabels[i];
    // Items 15 to 22 are the value slots beside those labels and show "--" until a quote fills
    // them.
    for (int i = 15; i <= 22; ++i) {
        m_items[i].colour = kWhite;
        m_items[i].text = "--";
    }
    m_items[23].text = "当前资产";
    m_items[24].text = "可用余额";
    m_items[25].text = "账户盈亏";
    m_items[26].colour = m_items[27].colour = kWhite;
    m_items[29].text = "可买数量/手";
    m_items[30].text = "现持有数/手";
    m_items[33] = {"0", ItemFont(33), kWhite, {}};
    m_items[34].colour = kRed;
    m_items[35].colour = kGreen;
    m_items[kEndItem].text = "结束交易";
    m_items[37].text = "冻结资金";
    m_items[38] = {"0", ItemFont(38), kWhite, {}};
    m_items[39].text = "%止损";
    m_items[40].text = "%止盈";
}

CRect CTrainingAssistWnd::SwitchRect() const {
    return m_rcSwitch;
}

int CTrainingAssistWnd::OnCreate(LPCREATESTRUCT cs) {
    if (ScrollElementWnd::OnCreate(cs) == -1) return -1;
    OnCreated(0);
    // Indexes 0 and 1 are the two tabs, 2 to 5 the order buttons and 6 the next-bar button; the
    // other methods address the buttons by these indexes.
    static const char* const kCaptions[7] = {"流水", "回溯", "多开", "多平", "空开", "空平", "下一根"};
    static const UINT kIds[7] = {kTabJournal, kTabReview, 102, 103, 104, 105, kNextBar};
    CommonVar* common = GetCommonVar();
    const COLORREF back = common->GetColor(CommonColor::uniBackGround);
    const COLORREF second = common->GetColor(CommonColor::uniSmallTitle);
    for (int i = 0; i < 7; ++i) {
        // Only the last button is a NextBarButton. The first two are radio buttons, and the group
        // starts at the first.
        auto b = i == 6 ? std::make_unique<NextBarButton>() : std::make_unique<MyButton>();
        b->m_nType = i < 2 ? MyButton::kRadio : MyButton::kPush;
        b->m_bGroup = i == 0;
        b->m_nDrawType = MyButton::kDrawColors;
        b->m_strText = kCaptions[i];
        b->m_nCommandId = int(kIds[i]);
        if (i < 2) {
            b->m_colors = {{back, RGB(133, 145, 157)}, {second, RGB(0, 0, 0)}, {back, RGB(133, 145, 157)}};
        } else if (i == 6) {
            b->m_colors = {{RGB(126, 161, 191), 0}, {RGB(126, 161, 191), 0}, {RGB(126, 161, 191), 0}};
        } else if (i == 2 || i == 4) {
            b->m_colors = {{RGB(255, 96, 96), RGB(76, 29, 29)}, {RGB(255, 96, 96), RGB(76, 29, 29)},
                           {RGB(114, 56, 61), RGB(42, 29, 34)}};
        } else {
            b->m_colors = {{RGB(0, 255, 255), RGB(0, 76, 76)}, {RGB(0, 255, 255), RGB(0, 76, 76)},
                           {RGB(12, 119, 124), RGB(12, 48, 53)}};
        }
        if (i >= 2) {
            b->m_bFrame = 1;
            b->m_clrFrame = RGB(5, 5, 5);
        }
        // Each button is created at a 10-pixel placeholder rect; LayoutButtons and
        // RepositionControls below give it its real place.
        b->Create(kCaptions[i], 0, CRect(0, 0, 10, 10), this, kIds[i]);
        m_buttons[size_t(i)] = std::move(b);
    }
    // The journal tab starts checked, matching the journal being shown and the review hidden.
    if (m_buttons[0]->m_hWnd) m_buttons[0]->SetCheck(1);
    m_pStopLoss = std::make_unique<CMyEditCtrl>();
    m_pStopProfit = std::make_unique<CMyEditCtrl>();
    for (auto* e : {m_pStopLoss.get(), m_pStopProfit.get()}) {
        // Each edit carries its own command id, so the panel can tell the stop-loss edit from the
        // stop-profit one.
        e->m_nCommandId = int(e == m_pStopLoss.get() ? kStopLossEdit : kStopProfitEdit);
        e->m_bHasBorder = true;
        e->m_clrNormalBorder = RGB(157, 168, 187);
        e->m_clrBk = RGB(128, 128, 128);
        e->m_clrText = kWhite;
        e->m_rcPlace = CRect(0, 0, 50, 22);
        e->m_bSelectAllOnClick = true;  // a level is typed anew, never after "0.0"
        e->CreateEdit(this);
        e->SetFont(common->GetFont(CommonVar::kFontTimes16), TRUE);
    }
    // The review shares the journal's place and waits hidden for its tab.
    m_pReview = std::make_unique<CBackTraceWnd>();
    if (m_pReview->Create(this)) m_pReview->ShowWindow(SW_HIDE);
    m_pJournal = std::make_unique<CTradeDetailWnd>();
    m_pJournal->Create(this);
    // m_pRecord may still be null here, and SetRecord then returns without doing anything.
    m_pJournal->SetRecord(m_pRecord);
    // A wheel the journal or the review has no use for (a journal of a few rows) scrolls the
    // panel, so that its lower part is in reach wherever the pointer stands.
    m_pReview->m_pOwner = this;
    m_pJournal->m_pOwner = this;
    // LayoutButtons must run before RepositionControls, which moves the windows to the places
    // LayoutButtons stored.
    LayoutButtons();
    RepositionControls();
    return 0;
}

void CTrainingAssistWnd::RecalcLayout() {
    // The base computes m_rcContent first, since every place below is measured from it; SyncScroll
    // comes last, after the controls have their new places.
    ScrollElementWnd::RecalcLayout();
    LayoutButtons();
    RepositionControls();
    SyncScroll();
}

void CTrainingAssistWnd::LayoutButtons() {
    const CRect& c = m_rcContent;
    const int left = c.left;
    const bool canPut = m_pRecord && m_pRecord->CanPut;
    const int top = c.top;  // the scroll offset is applied when the controls move
    CRect client;
    if (m_hWnd) GetClientRect(&client);
    // When the client is shorter than the content, the tabs sit at a fixed place in the content
    // and scroll with it; otherwise they are pinned 24 pixels above the client's bottom.
    const bool shortClient = client.Height() < kContentHeight;
    const int tabY = shortClient ? top + kContentHeight - 32 : client.bottom - 24;
    m_buttons[0]->m_rcPlace = CRect(left + 5, tabY, left + 60, tabY + 22);
    m_buttons[1]->m_rcPlace = CRect(left + 64, tabY, left + 119, tabY + 22);
    // With short selling allowed, four 58-pixel order buttons fill the row. Otherwise only the buy
    // and sell buttons show, wider, and the two short buttons get empty places, which
    // RepositionControls hides.
    if (canPut) {
        const int xs[4] = {10, 69, 133, 192};
        for (int i = 0; i < 4; ++i)
            m_buttons[size_t(2 + i)]->m_rcPlace =
                CRect(left + xs[i], top + 450, left + xs[i] + 58, top + 478);
        m_buttons[6]->m_rcPlace = CRect(left + 147, top + 490, left + 219, top + 521);
        m_rcSwitch = CRect(left + 218, top + 490, left + 235, top + 521);
    } else {
        m_buttons[2]->m_rcPlace = CRect(left + 10, top + 450, left + 73, top + 478);
        m_buttons[3]->m_rcPlace = CRect(left + 74, top + 450, left + 137, top + 478);
        m_buttons[4]->m_rcPlace = m_buttons[5]->m_rcPlace = CRect();
        m_buttons[6]->m_rcPlace = CRect(left + 142, top + 447, left + 214, top + 478);
        m_rcSwitch = CRect(left + 213, top + 447, left + 230, top + 478);
    }
    if (m_buttons[2]->m_hWnd) {
        m_buttons[2]->SetWindowText(canPut ? "多开" : "买入");
        m_buttons[3]->SetWindowText(canPut ? "多平" : "卖出");
    }
    // Captions follow the record: "多开"/"多平" when short selling is allowed, "买入"/"卖出" otherwise.
    m_buttons[2]->m_strText = canPut ? "多开" : "买入";
    m_buttons[3]->m_strText = canPut ? "多平" : "卖出";
    m_pStopLoss->m_rcPlace = CRect(left + 20, top + 405, left + 70, top + 427);
    m_pStopProfit->m_rcPlace = CRect(left + 122, top + 405, left + 172, top + 427);
    // Items are laid out last because the end item is placed relative to m_rcSwitch, which is set
    // just above.
    LayoutItems();
}

void CTrainingAssistWnd::LayoutItems() {
    const CRect& c = m_rcContent;
    // M is the content's middle and the left edge of the second column; all rects are in
    // unscrolled content coordinates.
    const int L = c.left, R = c.right, M = c.left + c.Width() / 2, T = c.top;
    const CRect rects[kItemCount] = {
        {L + 21, T + 14, L + 129, T + 40},   {L + 129, T + 14, R, T + 40},
        {L + 31, T + 49, L + 96, T + 61},    {L + 97, T + 48, L + 161, T + 64},
        {L + 169, T + 48, R, T + 64},        {L + 54, T + 82, L + 112, T + 96},
        {L + 114, T + 82, L + 179, T + 96},  {L + 11, T + 107, L + 41, T + 121},
        {L + 11, T + 129, L + 41, T + 143},  {L + 11, T + 152, L + 41, T + 166},
        {L + 11, T + 174, L + 59, T + 188},  {M + 9, T + 107, M + 39, T + 121},
        {M + 9, T + 129, M + 39, T + 143},   {M + 9, T + 152, M + 39, T + 166},
        {M + 9, T + 174, M + 57, T + 188},   {L + 60, T + 107, L + 110, T + 121},
        {L + 60, T + 129, L + 110, T + 143}, {L + 60, T + 152, L + 110, T + 166},
        {L + 60, T + 174, L + 110, T + 188}, {M + 60, T + 107, M + 110, T + 121},
        {M + 60, T + 129, M + 110, T + 143}, {M + 60, T + 152, M + 110, T + 166},
        {M + 60, T + 174, M + 110, T + 188}, {L + 11, T + 229, L + 71, T + 243},
        {L + 11, T + 273, L + 71, T + 287},  {L + 11, T + 296, L + 71, T + 310},
        {L + 79, T + 229, L + 199, T + 243}, {L + 79, T + 273, L + 199, T + 287},
        {L + 79, T + 296, L + 229, T + 310}, {L + 11, T + 356, L + 109, T + 370},
        {L + 11, T + 380, L + 109, T + 394}, {L + 55, T + 480, L + 135, T + 502},
        {L + 126, T + 480, L + 179, T + 502}, {L + 100, T + 356, L + 200, T + 370},
        {L + 100, T + 380, L + 200, T + 394}, {L + 210, T + 380, L + 310, T + 394},
        {},                                  {L + 11, T + 251, L + 71, T + 265},
        {L + 79, T + 251, L + 199, T + 265}, {L + 75, T + 405, L + 155, T + 427},
        {L + 177, T + 405, L + 257, T + 427}};
    // rects holds one entry per item, so kItemCount and this table must change together.
    for (int i = 0; i < kItemCount; ++i) m_items[i].rect = rects[i];
    const bool canPut = m_pRecord && m_pRecord->CanPut;
    const CRect& s = m_rcSwitch;
    // With short selling, the end item sits in the switch's row, to its left; without it, the item
    // sits 17 pixels below the switch.
    m_items[kEndItem].rect = canPut ? CRect(s.right - 160, s.top + 12, s.right - 102, s.top + 26)
                                    : CRect(s.right - 72, s.bottom + 17, s.right - 14, s.bottom + 31);
}

void CTrainingAssistWnd::RepositionControls() {
    // Stored places are in content coordinates, and dy shifts them by the scroll position: a
    // button at top 450 with a scroll of 100 lands at 350.
    const int dy = -m_nScrollPos;
    auto place = [dy](CWnd* w, const CRect& rc) {
        if (w && w->m_hWnd)
            w->SetWindowPos(nullptr, rc.left, rc.top + dy, rc.Width(), rc.Height(),
                            SWP_NOZORDER | SWP_NOACTIVATE);
    };
    for (auto& b : m_buttons)
        if (b) {
            place(b.get(), b->m_rcPlace);
            // An empty place hides its button; this is how the short buttons disappear when short
            // selling is not allowed.
            if (b->m_hWnd) b->ShowWindow(b->m_rcPlace.IsRectEmpty() ? SW_HIDE : SW_SHOW);
        }
    if (m_pStopLoss) place(m_pStopLoss.get(), m_pStopLoss->m_rcPlace);
    if (m_pStopProfit) place(m_pStopProfit.get(), m_pStopProfit->m_rcPlace);
    if (m_pJournal && m_pJournal->m_hWnd) {
        CRect client;
        GetClientRect(&client);
        const CRect& c = m_rcContent;
        // The journal and the review share one rect from 550 down to just above the tabs; the max
        // keeps it at least one pixel high when the client is tiny.
        const int bottom = client.Height() < kContentHeight ? c.top + kContentHeight - 39
                                                            : client.bottom - 28;
        const CRect tab(c.left, c.top + 550, c.right, std::max(bottom, c.top + 551));
        place(m_pJournal.get(), tab);
        place(m_pReview.get(), tab);
    }
    if (m_hWnd) Invalidate(FALSE);
}

// ---------------------------------------------------------------------------------------
// Boxes

void CTrainingAssistWnd::UpdateQuoteBox() {
    if (!m_pRecord) return;
    CTrainingRecord& r = *m_pRecord;
    // The security is looked up once and cached on the record; without it, nothing is written.
    if (!r.security) r.security = GetDataCenter()->FindSecurity(r.code);
    if (!r.security) return;
    // Funds and bonds are quoted to the tenth of a fen, stocks and indices to the fen: the
    // change, a difference of prices, is written as they are.
    const int decimals = r.security->GetThreeDecimals() ? 3 : 2;
    const char* price = decimals == 3 ? "%.03f" : "%.02f";
    // The name, the code and the dates are hidden while the session runs and show together
    // the moment it ends.
    const Concealment concealed = r.Concealed();
    SetItem(0, concealed.name ? kConcealedText : WithoutSpaces(r.security->GetName()));
    SetItem(1, Fmt(price, r.price));
    SetItem(2, concealed.name ? kConcealedText : r.code.m_strCode);
    // A preclose of 10.00 and a price of 10.50 give a change of 0.50 and a percent of 5, shown as
    // "+0.50" and "+5.00%". A preclose near zero gives a percent of 0 instead of dividing by it.
    const double change = r.price - r.preclose;
    const double percent =
        std::fabs(r.preclose) <= 0.00001 ? 0 : (r.price / r.preclose - 1) * 100;
    // a change that rounds to nothing shows no sign: never "-0.00"
    SetItem(4, change > 0 ? Fmt(decimals == 3 ? "+%.03f" : "+%.02f", change)
                          : FormatUnsignedZero(change, decimals));
    SetItem(3, percent > 0 ? Fmt("+%.02f%%", percent) : FormatUnsignedZero(percent, 2) + "%");
    // For dataType 4, quoteTime is already yyyymmdd; otherwise four trailing digits are dropped to
    // reach it. The date is then split into year, month and day.
    const int64_t date = r.dataType == 4 ? r.quoteTime : r.quoteTime / 10000;
    SetItem(6, concealed.dates ? kConcealedText
                          : Fmt("%d-%02d-%02d", int(date / 10000), int(date / 100 % 100),
                                int(date % 100)));
    const double values[3] = {r.open, r.high, r.low};
    const int slots[3] = {15, 16, 20};
    for (int k = 0; k < 3; ++k)
        SetItem(slots[k], Fmt(price, values[k]), values[k] > r.preclose ? kRed : kGreen);
    SetItem(17, VolumeText(r.volume));
}

// The bar's volume in whole shares while that fits its place beside "成交量"; a larger one
// (a big bank trades tens of millions a day) is given in 万 or 亿 instead of losing its last
// digits off the box's edge. Counted in 64 bits: a day over 2^31 shares stays positive.
std::string CTrainingAssistWnd::VolumeText(double volume) {
    // Negative, NaN or infinite volumes count as 0, and the cap keeps the cast to long long in
    // range.
    const double v = std::isfinite(volume) && volume > 0 ? std::min(std::trunc(volume), 9.0e18) : 0;
    std::string whole = Fmt("%lld", static_cast<long long>(v));
    const TextItem& item = m_items[17];
    // Without a window or a laid-out slot there is nothing to measure, so the whole number is
    // returned.
    if (!m_hWnd || item.rect.IsRectEmpty()) return whole;
    CClientDC dc(this);
    CFont* old = dc.SelectObject(GetCommonVar()->GetFont(item.font));
    std::vector<std::string> choices{std::move(whole)};
    // Candidates run from most to least precise; the first that fits the slot's width wins, and if
    // none fits the shortest is used. From 1e8 upward the 万 forms are left out, so 123456789 tries
    // "123456789", "1.23亿", "1.2亿" and "1亿" in turn.
    if (v < 1e8) {
        choices.push_back(Fmt("%.1f万", v / 1e4));
        choices.push_back(Fmt("%.0f万", v / 1e4));
    }
    choices.push_back(Fmt("%.2f亿", v / 1e8));
    choices.push_back(Fmt("%.1f亿", v / 1e8));
    choices.push_back(Fmt("%.0f亿", v / 1e8));
    std::string text = choices.back();
    for (std::string& choice : choices) {
        if (dc.GetTextExtent(choice).cx <= item.rect.Width()) {
            text = std::move(choice);
            break;
        }
    }
    dc.SelectObject(old);
    return text;
}

void CTrainingAssistWnd::UpdateAccountBox() {
    if (!m_pRecord) return;
    CTrainingRecord& r = *m_pRecord;
    const double asset = CurrentAsset();
    SetItem(26, Fmt("%.02f", asset));
    SetItem(27, Fmt("%.02f", r.leftCapital));
    SetItem(38, Fmt("%.02f", r.FrozenCapital));
    // p is the gain against the starting capital; with a starting capital of zero the percent is
    // 0.
    const double p = asset - r.InitCapital;
    const double percent = r.InitCapital != 0 ? p / r.InitCapital * 100 : 0;
    // a loss of a few yuan is under half a hundredth of a percent: "(0.00%)", not "(-0.00%)"
    SetItem(28,
            FormatUnsignedZero(p, 2) + (p > 0 ? "  (+" : "  (") + FormatUnsignedZero(percent, 2) + "%)",
            p > 0 ? kRed : kGreen);
    // Positions are shown in hands: with a unit of 100, 1500 shares show as 15.
    const int32_t unit = HandUnit();
    SetItem(33, Fmt("%d", OrderMaxima().buyable));
    // With short selling, item 34 holds the long position and item 35 the short one; without it,
    // item 34 shows the only position and item 35 is cleared.
    if (r.CanPut) {
        SetItem(34, Fmt("多单%d", r.GetPositionVolume(true) / unit), kRed);
        SetItem(35, Fmt("空单%d", r.GetPositionVolume(false) / unit));
    } else {
        SetItem(34, Fmt("%d", r.GetPositionVolume(true) / unit), kWhite);
        SetItem(35, std::string());
    }
    // Paints the items that SetItem marked at once, instead of waiting for the next WM_PAINT.
    if (m_hWnd) UpdateWindow();
}

void CTrainingAssistWnd::UpdateButtons() {
    if (!m_pRecord) return;
    CTrainingRecord& r = *m_pRecord;
    auto enable = [](MyButton* b, bool on) {
        if (!b || !b->m_hWnd) return;
        b->EnableWindow(on ? TRUE : FALSE);
        // Drawn in the state it has now: a button painted while the order dialog held the
        // panel disabled would keep that look.
        b->Invalidate(FALSE);
    };
    // Buying is always on, and selling needs a long position. Both short buttons need short
    // selling, and closing a short also needs a short position.
    enable(m_buttons[2].get(), true);
    enable(m_buttons[3].get(), r.GetPositionVolume(true) > 0);
    enable(m_buttons[4].get(), r.CanPut != 0);
    enable(m_buttons[5].get(), r.CanPut && r.GetPositionVolume(false) != 0);
    // An ended session whose last training day comes before the record's end date offers "继续交易" to
    // continue.
    SetItem(kEndItem, r.TrainStatus == kTrainStatusEnded && r.EndTrainDate != r.EndDate ? "继续交易"
                                                                                        : "结束交易");
    // m_bFilling is true exactly while the edits' texts are rewritten here.
    m_bFilling = true;
    for (bool profit : {true, false})
        if (CMyEditCtrl* e = StopEdit(profit); e && e->m_hWnd)
            e->SetWindowText(Fmt("%.01f", (profit ? r.zy : r.zs) * 100));
    m_bFilling = false;
}

// ---------------------------------------------------------------------------------------
// Painting and mouse

void CTrainingAssistWnd::SetItem(int i, std::string text, COLORREF colour) {
    TextItem& item = m_items[size_t(i)];
    // An unchanged text and colour mark nothing, so a step repaints only the items whose values
    // moved.
    if (item.text == text && item.colour == colour) return;
    item.text = std::move(text);
    item.colour = colour;
    InvalidateContent(item.rect);
}

void CTrainingAssistWnd::InvalidateContent(const CRect& rc) {
    if (!m_hWnd || rc.IsRectEmpty()) return;
    CRect shown = rc;
    // Item rects are in content coordinates; the scroll position moves the mark into client
    // coordinates.
    shown.OffsetRect(0, -m_nScrollPos);
    CRgn part;
    part.CreateRectRgnIndirect(&shown);
    // Marks gather in m_dirty between paints, and WindowProc uses and then clears them.
    if (m_dirty.IsNull())
        m_dirty.CopyRgn(&part);
    else
        m_dirty.CombineRgn(&m_dirty, &part, RGN_OR);
    InvalidateRect(&shown, FALSE);
}

void CTrainingAssistWnd::RepaintAll() {
    if (!m_hWnd) return;
    Invalidate(FALSE);
    UpdateWindow();
}

void CTrainingAssistWnd::RepaintPanel() {
    // Everything a bar changes was marked when it changed: a step repaints those items,
    // not the panel.
    if (m_hWnd) UpdateWindow();
}

LRESULT CTrainingAssistWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != WM_PAINT) return ScrollElementWnd::WindowProc(msg, wParam, lParam);
    // The parts this panel marked are painted alone while nothing else asked for more; a
    // resize, a scroll or anyone else's invalidation reaches beyond them and paints the
    // whole pending rectangle.
    CRect update;
    GetUpdateRect(&update, FALSE);
    CRect marked;
    // Only the bounding box of the marks is compared. If the update rect lies inside it, the
    // painting region is the marked region itself; otherwise it is the whole update rect.
    const bool onlyMarked = !m_dirty.IsNull() && m_dirty.GetRgnBox(&marked) != NULLREGION &&
                            update.left >= marked.left && update.top >= marked.top &&
                            update.right <= marked.right && update.bottom <= marked.bottom;
    if (onlyMarked)
        m_painting.CopyRgn(&m_dirty);
    else
        m_painting.CreateRectRgnIndirect(&update);
    // The marks are cleared before painting, so invalidations made during the paint start a new
    // set.
    m_dirty.DeleteObject();
    const LRESULT result = ScrollElementWnd::WindowProc(msg, wParam, lParam);
    // m_painting is null outside WM_PAINT, so a draw at any other time is unclipped and paints
    // everything.
    m_painting.DeleteObject();
    return result;
}

void CTrainingAssistWnd::DrawClient(CDC* dc) {
    if (m_bPaintSuspended) return;
    // Within a paint only the part being painted is drawn; the memory DC keeps the rest
    // from the paints before.
    const bool clipped = !m_painting.IsNull();
    if (clipped) dc->SelectClipRgn(&m_painting);
    auto visible = [&](const CRect& rc) { return !clipped || m_painting.RectInRegion(&rc); };
    CRect client;
    GetClientRect(&client);
    CommonVar* common = GetCommonVar();
    // The whole client is filled every time; under a clip, only the painted part changes.
    dc->FillSolidRect(&client, common->GetColor(CommonColor::uniBackGround));
    const int dy = -m_nScrollPos;
    const CRect& c = m_rcContent;
    const int T = c.top + dy;
    CPen pen(PS_SOLID, 1, common->GetColor(CommonColor::uniPic_GridLine));
    CPen* oldPen = dc->SelectObject(&pen);
    // A step paints a few value boxes: the separators they do not reach are left alone
    // (a clipped line still costs the painter its set-up).
    auto line = [&](int x0, int y0, int x1, int y1) {
        if (!visible(CRect(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1, std::max(y0, y1) + 1)))
            return;
        dc->MoveTo(x0, y0);
        dc->LineTo(x1, y1);
    };
    // This separator sits just above the tabs and follows the same short-client rule as
    // LayoutButtons.
    const int lineY = client.Height() < kContentHeight ? T + kContentHeight - 34 : client.bottom - 26;
    line(c.left, lineY, c.right, lineY);
    line(c.left, T + 99, c.right, T + 99);
    const int mid = c.left + c.Width() / 2;
    line(mid, T + 99, mid, T + 196);
    dc->SelectObject(oldPen);
    // The dark red band at the top of the content, behind items 0 to 4.
    dc->FillSolidRect(CRect(c.left + 1, T + 1, c.right - 1, T + 74), RGB(137, 41, 39));
    dc->SetBkMode(TRANSPARENT);
    CFont* old = dc->SelectObject(common->GetFont(CommonVar::kFontSong12));
    const struct {
        const char* text;
        int top;
    } captions[2] = {{"资金", 197}, {"操盘（模拟下单）", 324}};
    for (const auto& caption : captions) {
        CRect band(c.left, T + caption.top, c.right, T + caption.top + 22);
        if (!visible(band)) continue;
        dc->FillSolidRect(&band, common->GetColor(CommonColor::uniTitle));
        dc->SetTextColor(RGB(133, 145, 157));
        dc->DrawText(caption.text, &band, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    // Items with empty text, such as a cleared short position, draw nothing.
    for (const TextItem& item : m_items) {
        if (item.text.empty()) continue;
        CRect rc = item.rect;
        rc.OffsetRect(0, dy);
        // The text is clipped to its rectangle: an item outside the painted part leaves it
        // as it was.
        if (!visible(rc)) continue;
        dc->SelectObject(common->GetFont(item.font));
        dc->SetTextColor(item.colour);
        dc->DrawText(item.text, &rc, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
    dc->SelectObject(old);
    CRect s = m_rcSwitch;
    s.OffsetRect(0, dy);
    if (visible(s)) DrawSwitch(dc);
    if (clipped) dc->SelectClipRgn(nullptr);
}

void CTrainingAssistWnd::DrawSwitch(CDC* dc) {
    CRect s = m_rcSwitch;
    s.OffsetRect(0, -m_nScrollPos);
    dc->FillSolidRect(&s, RGB(128, 164, 193));
    CBrush frame(RGB(5, 5, 5));
    dc->FrameRect(&s, &frame);
    // While playing, the switch shows two vertically centred bars as a pause mark; when stopped,
    // it shows the triangle.
    if (m_bPlaying) {
        const int top = s.top + (s.Height() - 10) / 2;
        dc->FillSolidRect(CRect(s.left + 6, top, s.left + 8, top + 10), RGB(5, 5, 5));
        dc->FillSolidRect(CRect(s.left + 10, top, s.left + 12, top + 10), RGB(5, 5, 5));
    } else {
        DrawTriangleLines(dc, RGB(20, 29, 38), 4, 6, s);
    }
}

void CTrainingAssistWnd::OnElementLButtonUp(UINT, int x, int y) {
    // The hit rects are in content coordinates, so the scroll position is added to the pointer's
    // y.
    const CPoint pt(x, y + m_nScrollPos);
    if (m_rcSwitch.PtInRect(pt)) {
        ToggleAutoPlay();
    } else if (m_items[kEndItem].rect.PtInRect(pt)) {
        EndOrResume();
    }
}

BOOL CTrainingAssistWnd::PreTranslateMessage(MSG* msg) {
    // A step key typed in either stop edit steps one bar instead of reaching the edit.
    if (msg->message == WM_KEYDOWN && IsStepKey(msg->wParam)) {
        for (bool profit : {false, true}) {
            const CMyEditCtrl* edit = StopEdit(profit);
            if (edit && edit->m_hWnd && msg->hwnd == edit->m_hWnd) {
                OnButtonCommand(kNextBar);
                return TRUE;
            }
        }
    }
    return ScrollElementWnd::PreTranslateMessage(msg);
}

int CTrainingAssistWnd::OnElementKeyDown(UINT key, UINT count, UINT flags) {
    if (!IsStepKey(key)) return ScrollElementWnd::OnElementKeyDown(key, count, flags);
    // The repeat count is clamped: a count of 0 gives one step, and a held key never runs more
    // than kMaxGatheredSteps steps at once.
    for (UINT i = 0; i < std::clamp<UINT>(count, 1, kMaxGatheredSteps); ++i) OnButtonCommand(kNextBar);
    return 1;
}

int CTrainingAssistWnd::OnElementMouseWheel(UINT flags, int delta, int x, int y) {
    // Over the journal the wheel scrolls its rows; elsewhere it scrolls the panel.
    if (m_pJournal && m_pJournal->m_hWnd && m_pJournal->IsWindowVisible()) {
        CRect journal;
        m_pJournal->GetWindowRect(&journal);
        ScreenToClient(&journal);
        // The journal returns 0 when it cannot scroll, and the panel then scrolls instead.
        if (journal.PtInRect(CPoint(x, y)) && m_pJournal->OnElementMouseWheel(flags, delta, x, y))
            return 1;
    }
    return ScrollElementWnd::OnElementMouseWheel(flags, delta, x, y);
}
