#include "chart/TimeAxis.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

namespace chart {

namespace {

int64_t TimeOf(const TimeAxisSource& s, int32_t i) {
    if (s.times && i >= s.first && i < s.count) {
        int64_t t;
        std::memcpy(&t, s.times + static_cast<size_t>(i) * s.timeStride, sizeof t);
        return t;
    }
    return s.timeAt(i);
}

// The first bar after i a minute scan need look at.
int32_t NextMinuteMark(const TimeAxisSource& s, int32_t i) {
    if (!s.minuteMarks || i < s.first || i >= s.count) return i + 1;
    const auto it = std::upper_bound(s.minuteMarks->begin(), s.minuteMarks->end(), i);
    return it == s.minuteMarks->end() ? s.count : *it;
}

TradingSessions DefaultSessions() {
    TradingSessions s;
    s.count = 2;
    s.start[0] = 930;
    s.end[0] = 1130;
    s.start[1] = 1300;
    s.end[1] = 1500;
    return s;
}

int Minutes(int from, int to) { return (to / 100 - from / 100) * 60 + to % 100 - from % 100; }

std::string Fmt(const char* f, long a, long b) {
    char buf[32];
    std::snprintf(buf, sizeof buf, f, a, b);
    return buf;
}

// Places labels left to right, keeping the next free x. A label's room is its text and
// one character's blank after it: labels that merely do not touch still read as one run
// of digits ("11/1311/21").
class Placer {
public:
    Placer(const TimeAxisSource& s, TimeAxisResult& r) : src(s), out(r) {}
    bool Free(int x) const { return x >= nextFree; }
    int Width(const std::string& text) const {
        return src.showX ? src.textWidth(text) : 4 * src.charWidth;
    }
    int Gap() const { return src.showX ? std::max(1, src.charWidth) : 0; }
    // Where the next label may start after one at x.
    int FreeAfter(int x, const std::string& text) const { return x + 1 + Width(text) + Gap(); }
    // Records the mark and (when wanted) the label; returns the label's right end.
    int Place(int x, int kind, const std::string& text, bool drawLabel, bool tick = true) {
        before = nextFree;
        out.grid.push_back({x, kind});
        if (src.showX && tick) out.ticks.push_back(x);
        const int right = x + 1 + Width(text);
        if (src.showX && drawLabel) out.labels.push_back({x, text});
        nextFree = FreeAfter(x, text);
        last = Placed{drawLabel && src.showX, out.grid.size() - 1,
                      out.ticks.empty() ? SIZE_MAX : out.ticks.size() - 1, tick && src.showX};
        return right;
    }
    // Takes back the label placed last, with its mark and tick (a year label takes its
    // place); the free x goes back to where it was before it.
    void Withdraw() {
        if (!last) return;
        if (last->drawn && !out.labels.empty()) out.labels.pop_back();
        if (last->mark < out.grid.size()) out.grid.erase(out.grid.begin() + static_cast<long>(last->mark));
        if (last->ticked && last->tick < out.ticks.size())
            out.ticks.erase(out.ticks.begin() + static_cast<long>(last->tick));
        nextFree = before;
        last.reset();
    }
    // Where the last label's pieces went.
    struct Placed {
        bool drawn;
        size_t mark;
        size_t tick;
        bool ticked;
    };
    const TimeAxisSource& src;
    TimeAxisResult& out;
    int nextFree = INT_MIN;
    int before = INT_MIN;  // the free x before the last label
    std::optional<Placed> last;
};

int32_t ScanEnd(const TimeAxisSource& s) { return std::min(s.end, s.count); }

void ScanDays(const TimeAxisSource& s, TimeAxisResult& r) {
    Placer p(s, r);
    int prevYear = -1, prevMonth = -1;
    bool firstBar = true;
    bool lastGivesWay = false;  // the label placed last was a month's or the first bar's
    const int32_t last = ScanEnd(s);
    for (int32_t i = std::max(s.start, s.first); i < last;) {
        const int64_t key = TimeOf(s, i);
        if (key <= 0) {
            ++i;
            continue;
        }
        const int month = static_cast<int>(key / 100);
        const int year = month / 100;
        const int x = s.indexToX(i);
        int32_t next = i + 1;
        if (firstBar || year != prevYear) {
            const std::string text = Fmt("%ld/%ld", year, month % 100);
            // Every year is marked. Where the label before leaves its label no room, a month
            // label (or the first bar's) gives way to it; behind another year's label it
            // stays unlabelled.
            if (!firstBar && !p.Free(x) && lastGivesWay) p.Withdraw();
            if (firstBar || p.Free(x)) {
                const int right = p.Place(x, firstBar ? 1 : 0, text, s.drawLabels);
                next = std::max(next, s.xToIndex(right));
            } else {
                r.grid.push_back({x, 0});
                if (s.showX) r.ticks.push_back(x);
                p.last.reset();
            }
            lastGivesWay = firstBar;
        } else if (month != prevMonth && p.Free(x)) {
            const std::string text = Fmt("%ld", month % 100, 0);
            const int right = x + 1 + p.Width(text);
            const int32_t j = s.xToIndex(right);
            const bool otherYear = j >= s.start && j < last && j > i && TimeOf(s, j) > 0 &&
                                   TimeOf(s, j) / 10000 != year;
            if (!otherYear) {
                p.Place(x, 1, text, s.drawLabels);
                next = std::max(next, j);
                lastGivesWay = true;
            }
        }
        firstBar = false;
        prevYear = year;
        prevMonth = month;
        i = next;
    }
}

}  // namespace

std::vector<int32_t> FindMinuteMarks(const TimeAxisSource& s) {
    std::vector<int32_t> marks;
    FindMinuteMarksFrom(s, s.first, marks);
    return marks;
}

void FindMinuteMarksFrom(const TimeAxisSource& s, int32_t from, std::vector<int32_t>& marks,
                         std::vector<int32_t>* years) {
    from = std::clamp(from, s.first, std::max(s.first, s.count));
    marks.erase(std::lower_bound(marks.begin(), marks.end(), from), marks.end());
    if (years) years->erase(std::lower_bound(years->begin(), years->end(), from), years->end());
    int64_t before = -1;  // the bar before's date (-1: none, or no time)
    if (from > s.first) {
        const int64_t key = TimeOf(s, from - 1);
        before = key > 0 ? key / 10000 : -1;
    }
    for (int32_t i = from; i < s.count; ++i) {
        const int64_t key = TimeOf(s, i);
        const int64_t date = key / 10000, time = key - date * 10000;
        if (key <= 0 || date != before || time % 100 % 30 == 0) marks.push_back(i);
        if (years && key > 0 && (before < 0 || date / 10000 != before / 10000)) years->push_back(i);
        before = key > 0 ? date : -1;
    }
}

namespace {

void ScanMinutes(const TimeAxisSource& s, TimeAxisResult& r) {
    Placer p(s, r);
    const int bpd = BarsPerDay(s.period, s.userMinutes);
    const int minutesPerBar = std::max(1, 240 / bpd);
    const int32_t blockEnd = (std::max(s.end, 1) + bpd - 1) / bpd * bpd;
    const int32_t last = std::min(blockEnd, s.start + s.visibleCount);
    const TradingSessions sessions = s.sessions.count ? s.sessions : DefaultSessions();
    int64_t curDate = -1;
    int64_t lastDataDate = -1;
    int lastTime = -1;
    bool firstDate = true;
    bool lastWasYear = false;  // the label placed last names a year
    for (int32_t i = std::max(s.start, s.first); i < last;) {
        int64_t date, time;
        if (const int64_t key = i < s.count ? TimeOf(s, i) : 0; key > 0) {
            date = key / 10000;
            time = key - date * 10000;
            lastDataDate = date;
        } else {
            if (lastDataDate < 0) break;
            date = lastDataDate;
            time = SessionMinuteTime(sessions, std::min(239, (i % bpd + 1) * minutesPerBar - 1));
        }
        // Most bars of a day are neither its first nor on the half hour, and place nothing:
        // nor do those up to the next mark, of the same date and off the half hour.
        if (date == curDate && (time % 100 % 30 != 0 || time == lastTime)) {
            i = NextMinuteMark(s, i);
            continue;
        }
        const int x = s.indexToX(i);
        int32_t next = i + 1;
        int64_t passedDate = -1;  // the current date after bars passed over unread
        // A new year is named, as on a day axis: "2025/1/02" after "12/31" (a month and day
        // alone would read as the year before). Like a day axis's year it is always marked,
        // and a label that leaves it no room gives way to it, unless that is a year's too.
        const bool newYear = curDate >= 0 && date / 10000 != curDate / 10000;
        if (newYear && !p.Free(x) && !lastWasYear) p.Withdraw();
        if (date != curDate) {
            if (p.Free(x)) {
                const long month = static_cast<long>(date / 100 % 100), day = static_cast<long>(date % 100);
                const std::string text = newYear ? Fmt("%ld/", static_cast<long>(date / 10000), 0) + Fmt("%ld/%02ld", month, day)
                                                 : Fmt("%ld/%02ld", month, day);
                const int right = p.Place(x, firstDate ? 1 : 0, text, s.drawLabels);
                next = std::max(next, s.xToIndex(right));
                // The scan stops at a new year under the label, so the year is named at
                // its first bar rather than days later where the scan would resume. A year
                // begins with a new date, and every new date is a mark: at full zoom a
                // label covers thousands of bars, which need not be read.
                // The first such bar begins a year or follows one without a time: it is
                // among the year marks, where they are known.
                if (s.yearMarks && s.minuteMarks) {
                    const std::vector<int32_t>& years = *s.yearMarks;
                    for (auto k = std::lower_bound(years.begin(), years.end(), NextMinuteMark(s, i));
                         k != years.end() && *k < next && *k < s.count; ++k)
                        if (const int64_t t = TimeOf(s, *k); t > 0 && t / 100000000 != date / 10000) {
                            next = *k;
                            break;
                        }
                    // Up to where the next label may start, the bars after it place
                    // nothing but the start of a year (a new date there only becomes the
                    // current one, a half hour is labelled only where there is room): with no
                    // year beginning among them, the scan goes on from the first bar past
                    // that room, with that bar's date (the one before it) as the current one.
                    const int32_t end = std::min(s.count, last);
                    int32_t lo = next, hi = end;
                    while (lo < hi) {
                        const int32_t mid = lo + (hi - lo) / 2;
                        if (s.indexToX(mid) >= p.nextFree)
                            hi = mid;
                        else
                            lo = mid + 1;
                    }
                    const auto year = std::lower_bound(years.begin(), years.end(), next);
                    if (lo > next + 1 && (year == years.end() || *year >= lo))
                        if (const int64_t t = TimeOf(s, lo - 1); t > 0) {
                            next = lo;
                            passedDate = t / 10000;
                        }
                } else {
                    for (int32_t k = NextMinuteMark(s, i); k < next && k < s.count; k = NextMinuteMark(s, k))
                        if (const int64_t t = TimeOf(s, k); t > 0 && t / 100000000 != date / 10000) {
                            next = k;
                            break;
                        }
                }
                firstDate = false;
                lastTime = -1;
                lastWasYear = newYear;
            } else if (newYear) {
                r.grid.push_back({x, 0});
                if (s.showX) r.ticks.push_back(x);
                p.last.reset();
                lastTime = -1;
            }
            curDate = date;
            if (passedDate >= 0) curDate = lastDataDate = passedDate;
        } else if (time % 100 % 30 == 0 && time != lastTime && p.Free(x)) {
            const std::string text =
                Fmt("%ld:%02ld", static_cast<long>(time / 100), static_cast<long>(time % 100));
            const int right = x + 1 + p.Width(text);
            const int32_t j = s.xToIndex(right);
            const bool otherDate = j >= s.start && j < std::min(s.end, s.count) && j > i &&
                                   TimeOf(s, j) > 0 && TimeOf(s, j) / 10000 != curDate;
            if (!otherDate) {
                p.Place(x, 1, text, s.drawLabels);
                lastTime = static_cast<int>(time);
                lastWasYear = false;
                next = std::max(next, j);
            }
        }
        i = next;
    }
}

bool IsBoundary(const TradingSessions& s, int hhmm) {
    for (int k = 0; k < s.count; ++k)
        if (hhmm == s.start[k] || hhmm == s.end[k]) return true;
    return false;
}

void ScanIntraday(const TimeAxisSource& s, TimeAxisResult& r) {
    Placer p(s, r);
    const TradingSessions sessions = s.sessions.count ? s.sessions : DefaultSessions();
    const int32_t lastVisible = std::max(s.start, std::min(s.end, s.count) - 1);
    const int32_t blockEnd = (lastVisible / 240 + 1) * 240;
    const int32_t lastBlock = blockEnd - 240;
    int64_t curDay = -1;
    int64_t dataDay = -1;
    bool firstDay = true;
    int lastTime = -1;
    int boundaryMark = -1;  // index in grid of the latest boundary mark
    int lastLabel = -1;     // index in labels of the latest time label since the last date
    bool lastLabelBoundary = false;
    int prevFree = INT_MIN;  // the free x before that label
    for (int32_t i = s.start; i < blockEnd && i < s.start + s.visibleCount; ++i) {
        int64_t day;
        int time;
        if (i < s.count && i >= s.first && TimeOf(s, i) > 0) {
            const int64_t key = TimeOf(s, i);
            day = key / 10000;
            time = static_cast<int>(key % 10000);
            dataDay = day;
        } else if (i < lastBlock) {
            day = dataDay >= 0 ? dataDay : 0;
            time = SessionMinuteTime(sessions, i % 240);
        } else {
            continue;  // the newest day's minutes to come have no time yet
        }
        const int x = s.indexToX(i);
        if (day != curDay) {
            if (!firstDay) {
                if (boundaryMark >= 0 && r.grid[static_cast<size_t>(boundaryMark)].x >= x - 1)
                    r.grid[static_cast<size_t>(boundaryMark)].kind = 0;
                else
                    r.grid.push_back({x, 0});
                const std::string text =
                    Fmt("%ld/%02ld", static_cast<long>(day / 100 % 100), static_cast<long>(day % 100));
                if (s.showX) {
                    // The date takes the place of the day's closing label, and of a time
                    // label it would run into; that label is not drawn at all.
                    int at = x;
                    if (lastLabel >= 0) {
                        const TimeLabel prev = r.labels[static_cast<size_t>(lastLabel)];
                        if (lastLabelBoundary || x < p.FreeAfter(prev.x, prev.text)) {
                            if (lastLabelBoundary) at = prev.x;
                            r.labels.erase(r.labels.begin() + lastLabel);
                            p.nextFree = prevFree;
                        }
                    }
                    if (p.Free(at)) {
                        r.labels.push_back({at, text});
                        p.nextFree = p.FreeAfter(at, text);
                    }
                    lastLabel = -1;
                }
            }
            curDay = day;
            firstDay = false;
            lastTime = -1;
            boundaryMark = -1;
        }
        const bool boundary = IsBoundary(sessions, time);
        if ((boundary || time % 100 % 30 == 0) && time != lastTime) {
            r.grid.push_back({x, boundary ? 2 : 1});
            if (boundary) boundaryMark = static_cast<int>(r.grid.size()) - 1;
            lastTime = time;
            if (p.Free(x) && s.showX) {
                r.labels.push_back({x, Fmt("%ld:%02ld", time / 100, time % 100)});
                lastLabel = static_cast<int>(r.labels.size()) - 1;
                lastLabelBoundary = boundary;
                prevFree = p.nextFree;
                p.nextFree = p.FreeAfter(x, r.labels.back().text);
            } else if (!s.showX && p.Free(x)) {
                p.nextFree = x + 1 + p.Width({});
            }
        }
    }
}

void ScanTicks(const TimeAxisSource& s, TimeAxisResult& r) {
    Placer p(s, r);
    long prevMinute = -1, prevHour = -1;
    const int32_t last = ScanEnd(s);
    for (int32_t i = std::max(s.start, s.first); i < last; ++i) {
        const long t = static_cast<long>(TimeOf(s, i));
        const long minute = t / 100;
        if (minute == prevMinute) continue;
        prevMinute = minute;
        const int x = s.indexToX(i);
        if (!p.Free(x)) continue;
        const long hour = minute / 100;
        const bool sameHour = hour == prevHour;
        const std::string text = sameHour ? Fmt("%02ld", minute % 100, 0)
                                          : Fmt("%ld:%02ld", hour, minute % 100);
        p.Place(x, sameHour ? 1 : 0, text, true);
        prevHour = hour;
    }
}

}  // namespace

int BarsPerDay(int16_t period, int16_t userMinutes) {
    int p = period == -1 ? std::max<int>(1, userMinutes) : period;
    if (p < 2) return 240;
    return (240 + p - 1) / p;
}

int SessionMinuteTime(const TradingSessions& given, int m) {
    const TradingSessions s = given.count ? given : DefaultSessions();
    int sum = 0;
    for (int k = 0; k < s.count; ++k) {
        const int len = Minutes(s.start[k], s.end[k]);
        if (m < sum + len) {
            const int minutes = s.start[k] % 100 + (m - sum) + 1;
            const int t = (s.start[k] / 100 + minutes / 60) * 100 + minutes % 60;
            return t < 0 ? t + 2400 : t;
        }
        sum += len;
    }
    return s.end[s.count - 1];
}

TimeAxisResult ScanTimeAxis(const TimeAxisSource& src) {
    TimeAxisResult r;
    if (!src.indexToX || !src.timeAt || !src.xToIndex || src.count <= 0) return r;
    TimeAxisSource s = src;
    if (!s.textWidth) s.textWidth = [w = s.charWidth](const std::string& t) {
        return static_cast<int>(t.size()) * w;
    };
    switch (s.dataType) {
    case 4: ScanDays(s, r); break;
    case 3: ScanMinutes(s, r); break;
    case 2:
    case 5: ScanIntraday(s, r); break;
    case 13: ScanTicks(s, r); break;
    default: break;
    }
    return r;
}

}  // namespace chart
