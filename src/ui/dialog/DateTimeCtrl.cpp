/*
 * Gives date fields a custom-drawn drop-down calendar. Free functions do the calendar arithmetic
 * (day counts, weekdays, OLE day numbers, strftime patterns) for CalendarModel, which holds the
 * shown month and view, the chosen date and the hit rectangles, and turns a click into a Result.
 * Each CPBQOwnerDrawDateTimeCtrl paints its date and, on a press, F4 or Alt+Down, loads its value,
 * range and clear option into the one shared CPBQOwnerDrawMonthCalCtrl and disables itself. The
 * calendar takes every key and press through platform filters until a choice, Escape, a press
 * elsewhere or a focus loss closes it. Close then sends UM_CALENDAR_CLOSED, and the field reads
 * the model and notifies its parent of any change.
 */
#include "ui/dialog/DateTimeCtrl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/App.h"
#include "platform/Resource.h"

// ---------------------------------------------------------------- dates

bool CalDate::IsValid() const { return y >= 1 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m); }

// Answers 0 for a month outside 1..12, so IsValid rejects such dates through the day check. The
// leap rule is Gregorian: 2000 has 29 February days, 1900 has 28.
int DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

namespace {
// Days from 1970-01-01 (civil calendar, any year).
long long DaysFromCivil(int y, int m, int d) {
    // Counts years from March, so February, and with it any leap day, ends the counted year.
    // Example 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 4*146097 +
    // 135080 - 719468 = 0.
    y -= m <= 2;
    // Rounds the era down for negative years as well, where plain division would round toward
    // zero.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}
// Inverse of DaysFromCivil, also with March-based years; m <= 2 moves January and February back
// into the next civil year.
CalDate CivilFromDays(long long z) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const int d = int(doy - (153 * mp + 2) / 5 + 1);
    const int m = int(mp < 10 ? mp + 3 : mp - 9);
    return CalDate{int(yoe + era * 400 + (m <= 2)), m, d};
}
// Day number of the OLE date zero, so ToOleDate(1899-12-30) is 0 and ToOleDate(1899-12-31) is 1.
const long long kOleEpoch = DaysFromCivil(1899, 12, 30);
}  // namespace

int WeekdayOf(const CalDate& date) {
    long long z = DaysFromCivil(date.y, date.m, date.d);  // 1970-01-01 was a Thursday
    // The added 7 makes the remainder non-negative for days before 1970, and the 4 puts Thursday
    // at day 0. Result: 0 is Sunday through 6 Saturday, as in tm_wday and the week header.
    // Example: 1970-01-01 gives 4.
    return int(((z % 7) + 7 + 4) % 7);
}

double ToOleDate(const CalDate& date) { return double(DaysFromCivil(date.y, date.m, date.d) - kOleEpoch); }

// Floors away the time of day; a negative value floors downward, so -0.5 gives 1899-12-29.
CalDate FromOleDate(double value) { return CivilFromDays((long long)std::floor(value) + kOleEpoch); }

CalDate TodayLocal() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    // POSIX localtime_r fills tm without the shared static buffer of localtime.
    localtime_r(&now, &tm);
    return CalDate{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

// Turns a picker-style pattern into a strftime format. Tokens are tried in array order at each
// position, so "yyyy" wins over "yy", and case tells month "MM" from minute "mm". Example:
// "yyyy-MM-dd" gives "%Y-%m-%d".
std::string ToStrftimeFormat(const std::string& p) {
    static const std::pair<const char*, const char*> tokens[] = {
        {"yyyy", "%Y"}, {"yy", "%y"}, {"MM", "%m"}, {"dd", "%d"}, {"HH", "%H"}, {"mm", "%M"}, {"ss", "%S"}};
    std::string out;
    for (size_t i = 0; i < p.size();) {
        bool matched = false;
        for (auto& [from, to] : tokens) {
            const size_t n = std::char_traits<char>::length(from);
            if (p.compare(i, n, from) == 0) {
                out += to;
                i += n;
                matched = true;
                break;
            }
        }
        if (matched) continue;
        // A literal '%' is doubled so strftime prints it instead of reading a conversion; other
        // unmatched characters, a lone 'y' among them, are copied as they are.
        if (p[i] == '%') out += '%';
        out += p[i++];
    }
    return out;
}

std::string FormatCalDate(const CalDate& date, const std::string& pattern) {
    if (!date.IsValid()) return "Invalid DateTime";
    std::tm tm{};
    tm.tm_year = date.y - 1900;
    tm.tm_mon = date.m - 1;
    tm.tm_mday = date.d;
    // Set by hand because no mktime call fills it; weekday conversions in the pattern read it.
    tm.tm_wday = WeekdayOf(date);
    char buf[128];
    const std::string f = ToStrftimeFormat(pattern);
    // strftime returns 0 when the result does not fit in 128 bytes, so an overlong format gives an
    // empty string.
    const size_t n = std::strftime(buf, sizeof buf, f.c_str(), &tm);
    return std::string(buf, n);
}

// ---------------------------------------------------------------- model

const CalDate CalendarModel::kFirst{1900, 1, 1};
const CalDate CalendarModel::kLast{2099, 12, 31};

// Must run again whenever m_bAllowClear changes, as the bottom buttons depend on it. The day grid
// is 7 columns of 28 pixels, 196 in all, centred by x0; the week header sits at y 30 and the six
// day rows start at 58. Month and year cells share a 4 by 3 grid over the width less 10 and the
// height between the header and the bottom strip.
void CalendarModel::Layout(int width, int height) {
    m_rcPrev = CRect(2, 2, 30, 30);
    m_rcNext = CRect(width - 30, 2, width - 2, 30);
    m_rcTitle = CRect(30, 2, width - 30, 30);
    const int x0 = (width - 196) / 2, top = 30;
    for (int i = 0; i < 7; ++i) m_rcWeek[size_t(i)] = CRect(x0 + 28 * i, top, x0 + 28 * i + 28, top + 28);
    for (int i = 0; i < 42; ++i) {
        const int x = x0 + 28 * (i % 7), y = top + 28 + 28 * (i / 7);
        m_rcDays[size_t(i)] = CRect(x, y, x + 28, y + 28);
    }
    const int cw = (width - 10) / 4, ch = (height - top - 30) / 3;
    for (int i = 0; i < 12; ++i) {
        const int x = 5 + cw * (i % 4), y = top + ch * (i / 4);
        m_rcCells[size_t(i)] = CRect(x, y, x + cw, y + ch);
    }
    const int mid = width / 2;
    // With clearing, Today takes the left half and Clear the right half of the 28-pixel bottom
    // strip; without it, Today takes the whole strip and Clear gets an empty rectangle.
    if (m_bAllowClear) {
        m_rcToday = CRect(2, height - 30, mid + 2, height - 2);
        m_rcClear = CRect(width - 2 - mid, height - 30, width - 2, height - 2);
    } else {
        m_rcToday = CRect(2, height - 30, width - 2, height - 2);
        m_rcClear = CRect(0, 0, 0, 0);
    }
}

void CalendarModel::SetDate(const CalDate& date) {
    // An invalid date falls back to m_today, so m_today must be set first. With a range, a date
    // before the minimum is raised to it; the shown month follows the result.
    CalDate d = date.IsValid() ? date : m_today;
    if (m_bRange && d < m_min) d = m_min;
    m_chosen = d;
    m_shownYear = d.y;
    m_shownMonth = d.m;
}

bool CalendarModel::SetRange(const CalDate& minimum, const CalDate& maximum) {
    // A failed call keeps the earlier range and m_bRange untouched; an equal minimum and maximum
    // is accepted.
    if (!minimum.IsValid() || !maximum.IsValid() || maximum < minimum) return false;
    m_min = minimum;
    m_max = maximum;
    m_bRange = true;
    return true;
}

int CalendarModel::Leading() const {
    const int w = WeekdayOf(CalDate{m_shownYear, m_shownMonth, 1});
    // A month that starts on Sunday gets a whole leading row of the previous month, so the first
    // grid cell always belongs to the previous month; even with 31 days, lead + days is at most
    // 38, leaving at least 4 cells of the next month.
    return w == 0 ? 7 : w;
}

// Example March 2024: the 1st is a Friday, so lead is 5; cells 0 to 4 are February 25 to 29, cells
// 5 to 35 March 1 to 31, and cells 36 to 41 April 1 to 6.
std::array<CalendarModel::Cell, 42> CalendarModel::DayGrid() const {
    std::array<Cell, 42> cells{};
    const int lead = Leading();
    const int py = m_shownMonth == 1 ? m_shownYear - 1 : m_shownYear, pm = m_shownMonth == 1 ? 12 : m_shownMonth - 1;
    const int ny = m_shownMonth == 12 ? m_shownYear + 1 : m_shownYear, nm = m_shownMonth == 12 ? 1 : m_shownMonth + 1;
    const int days = DaysInMonth(m_shownYear, m_shownMonth), prevDays = DaysInMonth(py, pm);
    for (int i = 0; i < 42; ++i) {
        Cell& c = cells[size_t(i)];
        if (i < lead) {
            c.date = CalDate{py, pm, prevDays - lead + 1 + i};
            c.other = true;
        } else if (i < lead + days) {
            c.date = CalDate{m_shownYear, m_shownMonth, i - lead + 1};
        } else {
            c.date = CalDate{ny, nm, i - lead - days + 1};
            c.other = true;
        }
        // Cells outside 1900..2099 are marked blank, such as the December 1899 cells when January
        // 1900 is shown; Paint skips them and IsUsable refuses them.
        c.blank = c.date < kFirst || kLast < c.date;
    }
    return cells;
}

std::string CalendarModel::Title() const {
    static const char* const months[] = {"一月", "二月", "三月", "四月", "五月", "六月",
                                         "七月", "八月", "九月", "十月", "十一月", "十二月"};
    char buf[64];
    // The years view shows the span of DecadeStart() and the nine years after it.
    if (m_nView == kDays) std::snprintf(buf, sizeof buf, "%s %d", months[m_shownMonth - 1], m_shownYear);
    else if (m_nView == kMonths) std::snprintf(buf, sizeof buf, "%d", m_shownYear);
    else std::snprintf(buf, sizeof buf, "%d-%d", DecadeStart(), DecadeStart() + 9);
    return buf;
}

// Returns (hit kind, index), with the index only for day, month and year cells and -1 otherwise.
// The grid of the current view is tried before the buttons; the title counts only below the years
// view, and Clear only when it is allowed.
std::pair<int, int> CalendarModel::HitTest(CPoint pt) const {
    if (m_nView == kDays) {
        for (int i = 0; i < 42; ++i)
            if (m_rcDays[size_t(i)].PtInRect(pt)) return {kDay, i};
    } else {
        for (int i = 0; i < 12; ++i)
            if (m_rcCells[size_t(i)].PtInRect(pt)) return {m_nView == kMonths ? kMonth : kYear, i};
    }
    if (m_rcPrev.PtInRect(pt)) return {kPrev, -1};
    if (m_rcNext.PtInRect(pt)) return {kNext, -1};
    if (m_nView != kYears && m_rcTitle.PtInRect(pt)) return {kTitle, -1};
    if (m_rcToday.PtInRect(pt)) return {kToday, -1};
    if (m_bAllowClear && m_rcClear.PtInRect(pt)) return {kClear, -1};
    return {kNone, -1};
}

namespace {
// Months counted from year 0, so stepping by one crosses year boundaries: 2024-03 gives 24290, and
// 24290 / 12 = 2024 and 24290 % 12 + 1 = 3 turn it back.
int MonthIndex(int y, int m) { return y * 12 + (m - 1); }
}  // namespace

// Decides both what may be hovered and pressed and, through Click, what may act. A month cell
// counts as a whole month, so a month only partly inside the limits is still usable.
bool CalendarModel::IsUsable(int hit, int index) const {
    const CalDate lo = Minimum(), hi = Maximum();
    switch (hit) {
        case kPrev:
            if (m_nView == kDays) return MonthIndex(m_shownYear, m_shownMonth) > MonthIndex(lo.y, lo.m);
            if (m_nView == kMonths) return m_shownYear > lo.y;
            // The second test amounts to DecadeStart() > lo.y. Example: with lo.y 1900, a
            // DecadeStart() of 1910 allows stepping back and 1900 does not.
            return DecadeStart() >= 1910 && DecadeStart() - 10 > lo.y - 10;
        case kNext:
            if (m_nView == kDays) return MonthIndex(m_shownYear, m_shownMonth) < MonthIndex(hi.y, hi.m);
            if (m_nView == kMonths) return m_shownYear < hi.y;
            return DecadeStart() < 2090 && DecadeStart() + 10 <= hi.y;
        case kTitle:
            return m_nView != kYears;
        case kDay: {
            if (index < 0 || index >= 42) return false;
            const Cell c = DayGrid()[size_t(index)];
            return !c.blank && InRange(c.date);
        }
        case kMonth: {
            if (index < 0 || index >= 12) return false;
            const int mi = MonthIndex(m_shownYear, index + 1);
            return mi >= MonthIndex(lo.y, lo.m) && mi <= MonthIndex(hi.y, hi.m);
        }
        case kYear: {
            if (index < 0 || index >= 12) return false;
            // The 12 year cells run from one year before DecadeStart() to ten after it, so the
            // first and last cells are years of the neighbouring decades.
            const int year = DecadeStart() - 1 + index;
            return year >= lo.y && year <= hi.y;
        }
        case kToday:
            return InRange(m_today);
        case kClear:
            return m_bAllowClear;
        default:
            return false;
    }
}

CalendarModel::Result CalendarModel::Click(int hit, int index) {
    // Every later branch may index the grids freely because IsUsable has checked the index range
    // and the limits.
    if (!IsUsable(hit, index)) return kNothing;
    switch (hit) {
        case kPrev:
        case kNext: {
            const int step = hit == kPrev ? -1 : 1;
            if (m_nView == kDays) {
                int mi = MonthIndex(m_shownYear, m_shownMonth) + step;
                m_shownYear = mi / 12;
                m_shownMonth = mi % 12 + 1;
            } else {
                // The months view steps one year at a time and the years view ten.
                m_shownYear += step * (m_nView == kMonths ? 1 : 10);
            }
            return kMoved;
        }
        case kTitle:
            // The title climbs from days to months and from months to years; IsUsable refuses it
            // in the years view.
            m_nView = m_nView == kDays ? kMonths : kYears;
            return kMoved;
        case kDay:
            // A day of the previous or next month may be chosen as well; the shown month stays as
            // it was.
            m_chosen = DayGrid()[size_t(index)].date;
            m_bHasDate = true;
            return kChosen;
        case kMonth:
            m_shownMonth = index + 1;
            m_nView = kDays;
            return kMoved;
        case kYear:
            m_shownYear = DecadeStart() - 1 + index;
            m_nView = kMonths;
            return kMoved;
        case kToday:
            m_chosen = m_today;
            m_bHasDate = true;
            m_nView = kDays;
            return kChosen;
        case kClear:
            // Leaves m_chosen as it was; only the flag says the field is to be emptied.
            m_bHasDate = false;
            m_nView = kDays;
            return kCleared;
        default:
            return kNothing;
    }
}

// ---------------------------------------------------------------- date field

CPBQOwnerDrawDateTimeCtrl::CPBQOwnerDrawDateTimeCtrl() : m_value(TodayLocal()) {
    m_font.CreateFont(-12, 0, 0, 0, 500, 0, 0, 0, 0, 0, 0, 5 /* ClearType */, 0, "microsoft yahei");
}

// Detaches the shared calendar if it is open for this field. Nulling m_hOwner directly, instead of
// Close, sends no closing message to a window being destroyed. The m_hWnd test stops a field
// without a window from matching a calendar without an owner, both being null.
CPBQOwnerDrawDateTimeCtrl::~CPBQOwnerDrawDateTimeCtrl() {
    CPBQOwnerDrawMonthCalCtrl* cal = GetSharedCalendar();
    if (cal->m_hOwner == m_hWnd && m_hWnd) {
        cal->m_hOwner = nullptr;
        cal->StopPopupInput();
        if (cal->m_hWnd) cal->ShowWindow(SW_HIDE);
    }
    if (m_hWnd) DestroyWindow();
}

bool CPBQOwnerDrawDateTimeCtrl::RegisterWndClass() { return true; }

BOOL CPBQOwnerDrawDateTimeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // No class name is given, so the default window class is used; WS_CHILD is forced whatever the
    // caller passes.
    return CWnd::Create(nullptr, "", style | WS_CHILD, rect, parent, id);
}

int CPBQOwnerDrawDateTimeCtrl::OnCreate(LPCREATESTRUCT cs) {
    int r = CWnd::OnCreate(cs);
    // Drops the sunken client edge; OnPaint draws the optional border itself.
    ModifyStyleEx(WS_EX_CLIENTEDGE, 0, SWP_FRAMECHANGED);
    auto icon = std::make_unique<CBitmap>();
    // If PNG 226 does not load, m_pIcon stays empty and OnPaint draws no icon.
    if (icon->LoadResourcePicture("PNG", 226)) m_pIcon = std::move(icon);
    return r;
}

std::string CPBQOwnerDrawDateTimeCtrl::DisplayText() const {
    return m_bEmpty ? std::string() : FormatCalDate(m_value, m_strFormat);
}

void CPBQOwnerDrawDateTimeCtrl::OnPaint() {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, m_clrBk);
    if (m_bDrawBorder) {
        CBrush b(m_clrBorder);
        dc.FrameRect(&rc, &b);
    }
    if (m_pIcon && !m_pIcon->IsNull()) {
        CDC mem;
        mem.CreateCompatibleDC(&dc);
        CBitmap* old = mem.SelectObject(m_pIcon.get());
        CSize s = m_pIcon->GetSize();
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        // AC_SRC_ALPHA blends with the PNG's per-pixel alpha. The icon sits 17 pixels from the
        // right edge and is centred as if 16 pixels high.
        dc.AlphaBlend(rc.right - 17, (rc.Height() - 16) / 2, s.cx, s.cy, &mem, 0, 0, s.cx, s.cy, blend);
        mem.SelectObject(old);
    }
    if (!m_bEmpty) {
        CFont* old = dc.SelectObject(&m_font);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(m_clrText);
        CRect t(rc.left + 5, rc.top, rc.right, rc.bottom);
        dc.DrawText(DisplayText(), &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        dc.SelectObject(old);
    }
}

void CPBQOwnerDrawDateTimeCtrl::OnLButtonDown(UINT flags, CPoint pt) {
    // Any press opens the calendar; while it is open the field is disabled and a press on it is
    // caught by the calendar's mouse filter instead.
    DropDown();
    CWnd::OnLButtonDown(flags, pt);
}

BOOL CPBQOwnerDrawDateTimeCtrl::PreTranslateMessage(MSG* msg) {
    switch (msg->message) {
        case WM_CHAR:
        case WM_SYSCHAR:
            // Swallows typed characters: the date can be changed only through the calendar.
            return TRUE;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            // F4 and Alt+Down open the calendar, as in the standard date picker; other keys, Tab
            // included, go on their way.
            if (msg->wParam == VK_F4 || (msg->message == WM_SYSKEYDOWN && msg->wParam == VK_DOWN)) {
                if (IsWindowEnabled()) DropDown();
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

void CPBQOwnerDrawDateTimeCtrl::DropDown() {
    CPBQOwnerDrawMonthCalCtrl* cal = GetSharedCalendar();
    // Open for another field: that one hears of its closing first (it is disabled until then).
    if (cal->m_hOwner) cal->Close(false);
    // The calendar window is rebuilt on every opening, owned by the main window, so no state of
    // the earlier popup window remains; a failed Create leaves this field enabled and unchanged.
    if (cal->m_hWnd) cal->DestroyWindow();
    if (!cal->Create(CPBQOwnerDrawMonthCalCtrl::kTemplateId, AfxGetMainWnd())) return;
    cal->m_hOwner = m_hWnd;
    CalendarModel& m = cal->m_model;
    // The model is reset in an order that matters: m_bAllowClear before Layout, which places the
    // Clear button from it; m_today and SetRange before SetDate, which falls back to today and
    // raises the date to the new minimum.
    m.ClearRange();
    m.m_bHasDate = true;
    m.m_bAllowClear = m_bAllowClear;
    m.m_nView = CalendarModel::kDays;
    m.m_today = TodayLocal();
    m.Layout(CPBQOwnerDrawMonthCalCtrl::kWidth, CPBQOwnerDrawMonthCalCtrl::kHeight);
    if (m_bRange) m.SetRange(m_min, m_max);
    m.SetDate(m_value);
    // Stays disabled until OnCalendarClosed, which Close reaches through UM_CALENDAR_CLOSED.
    EnableWindow(FALSE);
    m_bClosed = false;
    // The screen rectangle of the field places the calendar directly below it.
    GetWindowRect(&cal->m_rcOwner);
    cal->SetWindowPos(nullptr, cal->m_rcOwner.left, cal->m_rcOwner.bottom, CPBQOwnerDrawMonthCalCtrl::kWidth,
                      CPBQOwnerDrawMonthCalCtrl::kHeight, SWP_NOZORDER);
    // Shown as a popup menu is: the window under it stays the active one (the system would
    // otherwise hand the keys to whichever window it makes active meanwhile); the calendar
    // has the focus and, through its filters, every key.
    cal->ShowWindow(SW_SHOWNOACTIVATE);
    cal->SetFocus();
    cal->StartPopupInput();
}

bool CPBQOwnerDrawDateTimeCtrl::GetTime(int64_t& out) const {
    // The zeroed tm gives local midnight of m_value, and tm_isdst -1 leaves daylight saving to
    // mktime.
    std::tm tm{};
    tm.tm_year = m_value.y - 1900;
    tm.tm_mon = m_value.m - 1;
    tm.tm_mday = m_value.d;
    tm.tm_isdst = -1;
    // mktime answers -1 both for an error and for 23:59:59 on 1969-12-31; midnight never is.
    out = int64_t(std::mktime(&tm));
    // Reports true whatever mktime answered.
    return true;
}

bool CPBQOwnerDrawDateTimeCtrl::Enable(bool enable) {
    // Answers true whatever the previous enabled state was.
    EnableWindow(enable);
    Invalidate(FALSE);
    return true;
}

void CPBQOwnerDrawDateTimeCtrl::NotifyChange() {
    // Posted, so the m_hNotify window hears of the change later, with the control id in wParam.
    if (m_hNotify && ::IsWindow(m_hNotify)) ::PostMessage(m_hNotify, UM_DATE_CHANGED, GetDlgCtrlID(), 0);
    if (CWnd* parent = GetParent()) {
        // WM_NOTIFY is sent, not posted, because the NMHDR lives on this stack frame; the parent
        // handles it before the function returns.
        NMHDR hdr{m_hWnd, GetDlgCtrlID(), DTN_DATETIMECHANGE};
        parent->SendMessage(WM_NOTIFY, GetDlgCtrlID(), (LPARAM)&hdr);
    }
    Invalidate(FALSE);
    // Repaints at once so the new text shows before control returns to the message loop.
    UpdateWindow();
}

// chosen is true after a day, Today or Clear; hasDate is false only after Clear. Example: an empty
// field whose calendar picks the date already in m_value still notifies, as wasEmpty (true) now
// differs from m_bEmpty (false). Escape or a press elsewhere arrives with chosen false and hasDate
// true and changes nothing.
void CPBQOwnerDrawDateTimeCtrl::OnCalendarClosed(bool chosen, bool hasDate, const CalDate& date) {
    EnableWindow(TRUE);
    Invalidate(FALSE);
    m_bClosed = true;
    const bool wasEmpty = m_bEmpty;
    if (chosen) m_bEmpty = false;
    if (!hasDate) {
        // Clearing is a change the parent must hear of, unless the field was empty already.
        m_bEmpty = true;
        if (!wasEmpty) NotifyChange();
        return;
    }
    if (!chosen) return;
    if (!(date == m_value) || wasEmpty != m_bEmpty) {
        m_value = date;
        NotifyChange();
    }
}

LRESULT CPBQOwnerDrawDateTimeCtrl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == UM_CALENDAR_CLOSED) {
        CPBQOwnerDrawMonthCalCtrl* cal = GetSharedCalendar();
        // Reads the model of the shared calendar, which Close leaves holding the date and the
        // clear flag; the message is sent, so nothing reopens the calendar in between.
        OnCalendarClosed(lParam == 1, cal->m_model.m_bHasDate, cal->m_model.m_chosen);
        return 0;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
}

// ---------------------------------------------------------------- calendar

namespace {
const COLORREF kArrow = RGB(0x33, 0x33, 0x33), kBack = RGB(255, 255, 255), kText = RGB(0x33, 0x33, 0x33),
               kOther = RGB(0x80, 0x80, 0x80), kSelText = RGB(255, 255, 255), kSelFill = RGB(0x00, 0x4B, 0xCC),
               kHoverFill = RGB(0xEE, 0xEE, 0xEE);
}

// WS_EX_TOOLWINDOW keeps the popup off the taskbar. Layout runs here so the hit rectangles exist
// before the first DropDown lays them out again.
CPBQOwnerDrawMonthCalCtrl::CPBQOwnerDrawMonthCalCtrl() : CDialog(kTemplateId, nullptr) {
    SetDialogSize(kWidth, kHeight);
    SetDialogStyle(WS_POPUP, WS_EX_TOOLWINDOW);
    m_font.CreateFont(-14, 0, 0, 0, 500, 0, 0, 0, 0, 0, 0, 0, 0, "microsoft yahei");
    m_fontBold.CreateFont(-14, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, "microsoft yahei");
    m_model.Layout(kWidth, kHeight);
}

BOOL CPBQOwnerDrawMonthCalCtrl::OnInitDialog() {
    SetWindowPos(nullptr, 0, 0, kWidth, kHeight, SWP_NOMOVE | SWP_NOZORDER);
    m_model.m_nView = CalendarModel::kDays;
    m_hover = {0, -1};
    return TRUE;
}

void CPBQOwnerDrawMonthCalCtrl::Paint(CDC* dc) {
    CRect rc(0, 0, kWidth, kHeight);
    dc->FillSolidRect(&rc, kBack);
    dc->SetBkMode(TRANSPARENT);
    const CalendarModel& m = m_model;
    // Maps a hit to its rectangle so the hover fill can be drawn under any item.
    auto rectOf = [&](std::pair<int, int> h) -> CRect {
        switch (h.first) {
            case CalendarModel::kPrev: return m.m_rcPrev;
            case CalendarModel::kNext: return m.m_rcNext;
            case CalendarModel::kTitle: return m.m_rcTitle;
            case CalendarModel::kDay: return m.m_rcDays[size_t(h.second)];
            case CalendarModel::kMonth:
            case CalendarModel::kYear: return m.m_rcCells[size_t(h.second)];
            case CalendarModel::kToday: return m.m_rcToday;
            case CalendarModel::kClear: return m.m_rcClear;
            default: return CRect(0, 0, 0, 0);
        }
    };
    auto rounded = [&](const CRect& r, COLORREF fill) {
        CBrush b(fill);
        CPen p(PS_SOLID, 1, fill);
        CBrush* ob = dc->SelectObject(&b);
        CPen* op = dc->SelectObject(&p);
        dc->RoundRect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1, 5, 5);
        dc->SelectObject(ob);
        dc->SelectObject(op);
    };
    auto text = [&](const std::string& s, CRect r, COLORREF c, CFont* f) {
        CFont* old = dc->SelectObject(f);
        dc->SetTextColor(c);
        dc->DrawText(s, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        dc->SelectObject(old);
    };
    // The hover fill is drawn first so the texts and arrows go over it.
    if (m_hover.first != CalendarModel::kNone) rounded(rectOf(m_hover), kHoverFill);
    // Arrows.
    for (int side = 0; side < 2; ++side) {
        const CRect& r = side == 0 ? m.m_rcPrev : m.m_rcNext;
        const int c = (r.top + r.bottom) / 2, L = r.left, R = r.right;
        // A left-pointing arrow: tip at L + 8, head back to R - 16, shaft to R - 7. For the prev
        // rectangle (2..30) that is tip 10, head 14, shaft end 23.
        POINT prev[7] = {{R - 7, c - 1}, {R - 16, c - 1}, {R - 16, c - 4}, {L + 8, c}, {R - 16, c + 4}, {R - 16, c + 1}, {R - 7, c + 1}};
        if (side == 1)
            for (auto& p : prev) p.x = L + R - p.x;
        CBrush b(kArrow);
        CPen pen(PS_SOLID, 1, kArrow);
        CBrush* ob = dc->SelectObject(&b);
        CPen* op = dc->SelectObject(&pen);
        dc->Polygon(prev, 7);
        dc->SelectObject(ob);
        dc->SelectObject(op);
    }
    text(m.Title(), m.m_rcTitle, kText, &m_fontBold);
    static const char* const week[] = {"日", "一", "二", "三", "四", "五", "六"};
    static const char* const months[] = {"一月", "二月", "三月", "四月", "五月", "六月",
                                         "七月", "八月", "九月", "十月", "十一月", "十二月"};
    if (m.m_nView == CalendarModel::kDays) {
        for (int i = 0; i < 7; ++i) text(week[i], m.m_rcWeek[size_t(i)], kText, &m_fontBold);
        auto cells = m.DayGrid();
        for (int i = 0; i < 42; ++i) {
            const auto& c = cells[size_t(i)];
            if (c.blank) continue;
            // A date shown in a leading or trailing cell is never highlighted, only its cell in
            // its own month.
            const bool sel = m.m_bHasDate && c.date == m.m_chosen && !c.other;
            if (sel) rounded(m.m_rcDays[size_t(i)], kSelFill);
            text(std::to_string(c.date.d), m.m_rcDays[size_t(i)], sel ? kSelText : c.other ? kOther : kText, &m_font);
        }
    } else {
        for (int i = 0; i < 12; ++i) {
            std::string s;
            bool sel = false, other = false;
            if (m.m_nView == CalendarModel::kMonths) {
                s = months[i];
                // Marks the chosen month even when the field has no date, as m_bHasDate is not
                // checked here.
                sel = m.m_chosen.y == m.m_shownYear && m.m_chosen.m == i + 1;
            } else {
                const int year = m.DecadeStart() - 1 + i;
                // Years outside 1900..2099 are left out; the first and last cells, from the
                // neighbouring decades, are greyed.
                if (year < 1900 || year > 2099) continue;
                s = std::to_string(year);
                sel = m.m_chosen.y == year;
                other = i == 0 || i == 11;
            }
            if (sel) rounded(m.m_rcCells[size_t(i)], kSelFill);
            text(s, m.m_rcCells[size_t(i)], sel ? kSelText : other ? kOther : kText, &m_font);
        }
    }
    text("今日", m.m_rcToday, kText, &m_fontBold);
    if (m.m_bAllowClear) text("清除", m.m_rcClear, kText, &m_fontBold);
}

void CPBQOwnerDrawMonthCalCtrl::OnPaint() {
    CPaintDC dc(this);
    Paint(&dc);
}

void CPBQOwnerDrawMonthCalCtrl::OnLButtonDown(UINT flags, CPoint pt) {
    // Remembers what was pressed; the action waits for the release, as for a button.
    m_pressed = m_model.HitTest(pt);
    m_rcPressed = CRect(0, 0, 0, 0);
    if (m_model.IsUsable(m_pressed.first, m_pressed.second)) {
        const auto& h = m_pressed;
        // The last branch is reached only for Clear, as IsUsable refuses kNone and every other
        // kind is listed before. An unusable press leaves m_rcPressed empty, so its release does
        // nothing.
        m_rcPressed = h.first == CalendarModel::kDay ? m_model.m_rcDays[size_t(h.second)]
                      : h.first == CalendarModel::kMonth || h.first == CalendarModel::kYear ? m_model.m_rcCells[size_t(h.second)]
                      : h.first == CalendarModel::kPrev ? m_model.m_rcPrev
                      : h.first == CalendarModel::kNext ? m_model.m_rcNext
                      : h.first == CalendarModel::kTitle ? m_model.m_rcTitle
                      : h.first == CalendarModel::kToday ? m_model.m_rcToday
                                                          : m_model.m_rcClear;
    }
    CDialog::OnLButtonDown(flags, pt);
}

void CPBQOwnerDrawMonthCalCtrl::OnLButtonUp(UINT flags, CPoint pt) {
    // The release acts only inside the pressed item's rectangle, so dragging off cancels the
    // press.
    if (!m_rcPressed.IsRectEmpty() && m_rcPressed.PtInRect(pt)) {
        auto r = m_model.Click(m_pressed.first, m_pressed.second);
        m_rcPressed = CRect(0, 0, 0, 0);
        if (r == CalendarModel::kChosen || r == CalendarModel::kCleared) {
            // A chosen date or a clear closes the calendar and gives the focus back to the field.
            Close(true, true);
            return;
        }
        // Another view or month: what lies under the pointer now is another item (the hover
        // of a month cell is no day's).
        m_hover = m_model.HitTest(pt);
        if (!m_model.IsUsable(m_hover.first, m_hover.second)) m_hover = {CalendarModel::kNone, -1};
        Invalidate(FALSE);
    }
    CDialog::OnLButtonUp(flags, pt);
}

void CPBQOwnerDrawMonthCalCtrl::OnMouseMove(UINT flags, CPoint pt) {
    auto h = m_model.HitTest(pt);
    // Only usable items get the hover fill.
    if (!m_model.IsUsable(h.first, h.second)) h = {CalendarModel::kNone, -1};
    if (h != m_hover) {
        m_hover = h;
        Invalidate(FALSE);
    }
    // TME_LEAVE lasts for one WM_MOUSELEAVE only, so it is requested again on every move.
    TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
    ::TrackMouseEvent(&tme);
    CDialog::OnMouseMove(flags, pt);
}

void CPBQOwnerDrawMonthCalCtrl::OnMouseLeave() {
    m_hover = {CalendarModel::kNone, -1};
    Invalidate(FALSE);
}

void CPBQOwnerDrawMonthCalCtrl::Close(bool chosen, bool giveBackFocus) {
    // Removes the filters first, so keys and presses go their normal way from now on.
    StopPopupInput();
    m_model.m_nView = CalendarModel::kDays;
    m_hover = {CalendarModel::kNone, -1};
    m_rcPressed = CRect(0, 0, 0, 0);
    HWND owner = m_hOwner;
    // The owner is detached before the message is sent, so the field's handler, its destructor and
    // OnKillFocus all see the calendar closed.
    m_hOwner = nullptr;
    // Measured before hiding, as hiding the active window changes which window is active.
    const bool wasActive = m_hWnd && CWnd::GetActiveWindow() == this;
    if (m_hWnd && IsWindowVisible()) ShowWindow(SW_HIDE);
    if (!owner || !::IsWindow(owner)) return;
    ::SendMessage(owner, CPBQOwnerDrawDateTimeCtrl::UM_CALENDAR_CLOSED, 0, chosen ? 1 : 0);
    // The handler may have destroyed the field, hence the second IsWindow check; it has also
    // enabled the field before the focus comes back.
    if (!giveBackFocus || !::IsWindow(owner)) return;
    CWnd* field = CWnd::FromHandle(owner);
    // Hiding the active window leaves none active unless a window manager steps in: the
    // field's window is active again, as a popup's owner becomes. (Not after a press
    // elsewhere: that press decides which window is active.)
    if (CWnd* top = field->GetTopLevelParent(); wasActive && top && top->IsWindowVisible()) top->SetForegroundWindow();
    field->SetFocus();
}

void CPBQOwnerDrawMonthCalCtrl::StartPopupInput() {
    // Adds each filter only once, so a repeated start is harmless. The lambdas hold this, which
    // stays valid because the shared calendar is never deleted.
    if (!m_nKeyFilter) m_nKeyFilter = platform::AddKeyFilter([this](MSG& msg) { return FilterKey(msg); });
    if (!m_nMouseFilter) m_nMouseFilter = platform::AddMouseFilter([this](MSG& msg) { return FilterPress(msg); });
}

void CPBQOwnerDrawMonthCalCtrl::StopPopupInput() {
    if (m_nKeyFilter) platform::RemoveKeyFilter(m_nKeyFilter);
    if (m_nMouseFilter) platform::RemoveMouseFilter(m_nMouseFilter);
    m_nKeyFilter = m_nMouseFilter = 0;
}

bool CPBQOwnerDrawMonthCalCtrl::FilterKey(const MSG& msg) {
    if (!m_hOwner || !m_hWnd || !IsWindowVisible()) return false;
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) Close(false, true);
    // While the calendar is open, every key message is swallowed, and Escape closes it with the
    // focus given back to the field.
    return true;
}

bool CPBQOwnerDrawMonthCalCtrl::FilterPress(const MSG& msg) {
    if (!m_hOwner || !m_hWnd || !IsWindowVisible()) return false;
    // Presses on the calendar itself go on to its own handlers.
    if (msg.hwnd == m_hWnd) return false;
    // On its own field the press only closes the calendar (it was disabled meanwhile); the
    // field has the keyboard.
    if (msg.hwnd == m_hOwner) {
        Close(false, true);
        // Swallowed: Close has enabled the field again, and letting the press through would reach
        // OnLButtonDown and reopen the calendar.
        return true;
    }
    // Measured before Close hides the calendar.
    const bool wasActive = CWnd::GetActiveWindow() == this;
    Close(false);
    // The press goes on to its window, whose window is active as the press would make it.
    if (CWnd* target = CWnd::FromHandle(msg.hwnd); wasActive && target)
        if (CWnd* top = target->GetTopLevelParent(); top && top != this && top->IsWindowVisible()) top->SetForegroundWindow();
    return false;
}

void CPBQOwnerDrawMonthCalCtrl::OnKillFocus(CWnd* newWnd) {
    CDialog::OnKillFocus(newWnd);
    if (!m_hOwner) return;
    // The window of the field taking the focus back is the window system making it active
    // again (after another calendar closed, say), not the user going there: a press there
    // has closed the calendar already and its keys are the calendar's until then.
    CWnd* field = CWnd::FromHandle(m_hOwner);
    // Focus moving to another window of the field's own top-level window leaves the calendar open;
    // focus lost to any other window, or to none, closes it.
    if (newWnd && field && newWnd->GetTopLevelParent() == field->GetTopLevelParent()) return;
    Close(false);
}

void CPBQOwnerDrawMonthCalCtrl::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    CDialog::OnActivate(state, other, minimized);
    // Another program took the keyboard. A window of this one made active is not a reason:
    // a press there has closed the calendar already, and the activation the closing of one
    // field's calendar hands back may arrive after the next field's has opened.
    if (state == 0 && m_hOwner && !CWnd::GetActiveWindow()) Close(false);
}

CPBQOwnerDrawMonthCalCtrl* GetSharedCalendar() {
    // Built on first use and never deleted: every date field shares this calendar, so only one is
    // open at a time, and m_hOwner says whose it is.
    static CPBQOwnerDrawMonthCalCtrl* calendar = new CPBQOwnerDrawMonthCalCtrl;  // to process end
    return calendar;
}
