#include "chart/DlgValueBar.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "chart/ChartFormats.h"
#include "chart/ChartOverlay.h"
#include "chart/DlgCurPic.h"
#include "chart/KlineChartWnd.h"
#include "chart/PicTipOverlay.h"
#include "foundation/Config.h"
#include "foundation/Format.h"
#include "marketdata/Security.h"
#include "platform/App.h"
#include "ui/CommonVar.h"
#include "ui/element/ElementWnd.h"

namespace chart {

namespace {

// printf's "%.0f"
std::string Whole(double v) {
    std::string out;
    AppendFixed(out, v, 0);
    return out;
}

struct Position {
    bool read = false;
    CPoint pt{0, 0};
};
Position& SharedPosition() {
    static Position p;
    return p;
}

template <typename T>
T ReadAt(const uint8_t* p, size_t offset) {
    T v{};
    std::memcpy(&v, p + offset, sizeof v);
    return v;
}

// The change of a price against the reference, as a ratio; text "-" without a reference.
FigureValue Ratio(double v, double reference) {
    if (reference == 0) return FigureValue::Text("-");
    return FigureValue::Percent(v / reference - 1);
}

int Against(double v, double reference) {
    if (std::fabs(v - reference) < 0.0001) return int(CommonColor::uniEqual);
    return int(v > reference ? CommonColor::uniRise : CommonColor::uniFall);
}

int BySign(double v) {
    if (std::fabs(v) < 0.0001) return int(CommonColor::uniEqual);
    return int(v > 0 ? CommonColor::uniRise : CommonColor::uniFall);
}

bool ValidDate(int64_t y, int64_t m, int64_t d) { return y >= 1 && m >= 1 && m <= 12 && d >= 1 && d <= 31; }

}  // namespace

CDlgValueBar::CDlgValueBar() : CDlgTemplate(nullptr) { SetDialogSize(kWidth, PanelHeight(2)); }

CDlgValueBar::~CDlgValueBar() = default;

CDlgTemplate* CDlgValueBar::Make(CWnd* parent) {
    auto* panel = new CDlgValueBar;
    if (!panel->CDlgTemplate::Create(CDlgTemplate::kTemplateId, parent)) {
        delete panel;
        return nullptr;
    }
    return panel;
}

namespace {
const DlgRegister kRegister(CDlgValueBar::kFactoryId, &CDlgValueBar::Make);
}

int CDlgValueBar::PanelHeight(int16_t dataType) {
    switch (dataType) {
    case 2: return 248;
    case 5: return 253;
    case 13: return 153;
    default: return 373;
    }
}

CPoint CDlgValueBar::ClampPosition(int left, int top, int screenWidth, int screenHeight) {
    if (top + 50 < 0 || top > screenHeight) top = 253;
    if (left < 0 || left + 50 > screenWidth) left = 1000;
    return CPoint(left, top);
}

CPoint CDlgValueBar::GetPosition() {
    Position& p = SharedPosition();
    if (!p.read) {
        p.read = true;
        p.pt = ClampPosition(GetConfigInt("system", "ValueBar", "Left", 0), GetConfigInt("system", "ValueBar", "Top", 0),
                             GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    }
    return p.pt;
}

void CDlgValueBar::SetPosition(CPoint pt) {
    SharedPosition().read = true;
    SharedPosition().pt = pt;
}

void CDlgValueBar::LoadSkin() {
    tinyxml2::XMLElement* e = LoadSkinNode("valuebar");
    if (!e) return;
    // The panel spells its close colour its own way.
    if (const char* v = e->Attribute("colorClose"); v && *v) {
        int r = 0, g = 0, b = 0;
        if (std::sscanf(v, "RGB(%d,%d,%d)", &r, &g, &b) == 3) m_clrClose = RGB(r, g, b);
    }
}

void CDlgValueBar::BuildControls() {
    CDlgTemplate::BuildControls();
    m_nWidth = kWidth;
    m_nHeight = PanelHeight(m_nDataType);
    const CPoint at = GetPosition();
    SetWindowPos(nullptr, at.x, at.y, kWidth, m_nHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    // It appears only through ShowPanel.
    ShowWindow(SW_HIDE);
}

void CDlgValueBar::ApplyPlacement(bool show) {
    if (!m_hWnd) return;
    const CPoint at = GetPosition();
    UINT flags = SWP_NOACTIVATE;
    if (show) flags |= SWP_SHOWWINDOW;
    SetWindowPos(nullptr, at.x, at.y, kWidth, PanelHeight(m_nDataType), flags | SWP_NOZORDER);
}

namespace {

// Whether any pixel of r, grown by grow (the 3-pixel pen of the close box), is painted
// through dc: a paint that only redoes the rows leaves the frame and caption to its clip,
// and drawing them only for the clip to drop every pixel costs as much as the rows
// themselves.
bool Painted(CDC* dc, CRect r, int grow) {
    CRect box;
    if (dc->GetClipBox(&box) == ERROR) return true;
    r.InflateRect(grow, grow);
    CRect both;
    return both.IntersectRect(box, r);
}

bool SameLook(const CDlgValueBar::Line& a, const CDlgValueBar::Line& b) {
    const FigureValue &f = a.figure, &g = b.figure;
    return a.text == b.text && a.right == b.right && a.color == b.color && f.kind == g.kind &&
           f.value == g.value && f.text == g.text && f.digits.stored == g.digits.stored &&
           f.digits.shown == g.digits.shown;
}

}  // namespace

// The bands of rows drawn before, kept by what they show as the pixels their texts put on
// the background, in the smallest rectangle holding them: a cursor going back over the bars
// shows the same figures again, and putting a row's ink back costs a small part of filling
// its band and drawing its texts anew. Only the ink is kept and written, over the
// background of the ink the band showed before, so that a move reads and writes a few
// hundred bytes a row, not the whole band. A band's pixels hold while what else draws them
// stays - the background, the font, the band's size and the row's place in it, the
// screen's pixel ratio; when any of these changes the cache starts empty.
class CDlgValueBar::RowCache {
public:
    struct Context {
        COLORREF back = 0;
        LOGFONT font;
        CSize band;
        CRect row;  // the row's rectangle within its band
        double ratio = 0;
        bool operator==(const Context& o) const {
            return back == o.back && SameLogFont(font, o.font) && band == o.band && row == o.row && ratio == o.ratio;
        }
    };
    // What a band shows: the line's look as SameLook compares it, in the colour it is drawn
    // in. One cache line, all bytes set, so that equal looks are equal bytes.
    struct alignas(64) Key {
        int64_t value = 0;
        uint32_t color = 0;
        int16_t kind = 0;
        int8_t stored = 0, shown = 0;
        uint8_t right = 0, textSize = 0, figureTextSize = 0, unused = 0;
        char texts[44] = {};
        bool operator==(const Key& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
    };
    static_assert(sizeof(Key) == 64);
    // False for a line whose texts are too long to be kept.
    static bool MakeKey(const Line& line, COLORREF color, Key& key) {
        const FigureValue& f = line.figure;
        if (line.text.size() + f.text.size() > sizeof key.texts) return false;
        key = Key{};
        key.value = f.value;
        key.color = color;
        key.kind = int16_t(f.kind);
        key.stored = int8_t(f.digits.stored);
        key.shown = int8_t(f.digits.shown);
        if (key.stored != f.digits.stored || key.shown != f.digits.shown) return false;
        key.right = line.right;
        key.textSize = uint8_t(line.text.size());
        key.figureTextSize = uint8_t(f.text.size());
        std::memcpy(key.texts, line.text.data(), line.text.size());
        std::memcpy(key.texts + line.text.size(), f.text.data(), f.text.size());
        return true;
    }
    static uint32_t Hash(const Key& key) {
        uint64_t words[sizeof(Key) / 8];
        std::memcpy(words, &key, sizeof words);
        uint64_t h = 0x9e3779b97f4a7c15ull;
        for (uint64_t w : words) h = (h ^ w) * 0xff51afd7ed558ccdull, h ^= h >> 32;
        return uint32_t(h);
    }

    // A kept row: where its ink lies in its band (logical; empty for a row without any) and
    // the device pixels there, rows top first.
    struct Ink {
        CRect at;
        std::unique_ptr<uint32_t[]> pixels;
    };

    // The rows drawn from now on are drawn in context, in the bands of a rows rectangle whose
    // top left is rows.
    void Use(const Context& context, CPoint rows) {
        if (!(context == m_context)) {
            m_index.assign(kIndexSize, 0);
            m_keys.clear();
            m_ink.clear();
            m_next = 0;
            m_context = context;
            ForgetShown();
        }
        if (rows != m_rows) ForgetShown();
        m_rows = rows;
    }
    // The first place a key of hash is looked for; its kept key is fetched from memory
    // meanwhile, so the rows of one move wait for their keys together, not one after another.
    void Prefetch(uint32_t hash) const {
        for (size_t i = hash & kIndexMask;; i = (i + 1) & kIndexMask) {
            const uint32_t entry = m_index[i];
            if (!entry) return;
            if (Tag(entry) == (hash & kTagMask)) {
                __builtin_prefetch(&m_keys[Slot(entry)]);
                return;
            }
        }
    }
    // The row kept for key, its pixels on their way from memory. Good until the next Keep.
    const Ink* Find(const Key& key, uint32_t hash) const {
        const int slot = SlotOf(key, hash);
        if (slot < 0) return nullptr;
        const Ink& ink = m_ink[size_t(slot)];
        const size_t bytes = PixelCount(ink.at) * 4;
        const char* p = reinterpret_cast<const char*>(ink.pixels.get());
        for (size_t at = 0; at < bytes; at += 64) __builtin_prefetch(p + at);
        return &ink;
    }
    // Keeps the band of window at band (of the context's size, its background the device
    // pixel back) for key, in place of the longest kept one when all places are taken; what
    // the band shows is then known. False where its pixels cannot be read.
    bool Keep(const Key& key, uint32_t hash, CDC& window, const CRect& band, uint32_t back, size_t row) {
        const int ratio = Ratio();
        const int w = band.Width() * ratio, h = band.Height() * ratio;
        m_scratch.resize(size_t(w) * size_t(h));
        if (!window.ReadPixels(band, m_scratch.data())) return false;
        // the ink's bounds in device pixels, then in whole logical pixels around them
        int left = w, right = -1, top = h, bottom = -1;
        for (int y = 0; y < h; ++y) {
            const uint32_t* line = m_scratch.data() + size_t(y) * size_t(w);
            int x0 = 0;
            while (x0 < w && line[x0] == back) ++x0;
            if (x0 == w) continue;
            int x1 = w - 1;
            while (line[x1] == back) --x1;
            left = std::min(left, x0);
            right = std::max(right, x1);
            top = std::min(top, y);
            bottom = y;
        }
        Ink ink;
        if (right >= 0) {
            ink.at = CRect(left / ratio, top / ratio, right / ratio + 1, bottom / ratio + 1);
            const int iw = ink.at.Width() * ratio;
            ink.pixels = std::make_unique<uint32_t[]>(PixelCount(ink.at));
            for (int y = 0; y < ink.at.Height() * ratio; ++y)
                std::memcpy(ink.pixels.get() + size_t(y) * size_t(iw),
                            m_scratch.data() + size_t(ink.at.top * ratio + y) * size_t(w) + size_t(ink.at.left * ratio),
                            size_t(iw) * 4);
        }
        m_back = back;
        SetShown(row, ink.at);
        if (m_next == kMostKept) m_next = 0;
        const int slot = m_next++;
        if (size_t(slot) < m_keys.size()) {
            Forget(slot);
            m_keys[size_t(slot)] = key;
            m_ink[size_t(slot)] = std::move(ink);
        } else {
            m_keys.push_back(key);
            m_ink.push_back(std::move(ink));
        }
        size_t i = hash & kIndexMask;
        while (m_index[i]) i = (i + 1) & kIndexMask;
        m_index[i] = Entry(slot, hash);
        return true;
    }
    // Puts a kept row into the band of window at band (row `row` of the panel): its ink, and
    // the background over the ink the band showed before. False, with nothing written, where
    // the pixels cannot be written.
    bool Put(const Ink& ink, CDC& window, const CRect& band, size_t row) {
        const int ratio = Ratio();
        const CRect before = Shown(row);
        CRect both = ink.at;
        if (both.IsRectEmpty()) both = before;
        else if (!before.IsRectEmpty()) both.UnionRect(both, before);
        if (both == ink.at && !both.IsRectEmpty()) {
            // the ink covers all the band showed (figures of one width): written as kept
            CRect to = both;
            to.OffsetRect(band.left, band.top);
            if (!window.WritePixels(to, ink.pixels.get())) return false;
        } else if (!both.IsRectEmpty()) {
            const int w = both.Width() * ratio;
            m_scratch.assign(PixelCount(both), m_back);
            const int iw = ink.at.Width() * ratio;
            for (int y = 0; y < ink.at.Height() * ratio; ++y)
                std::memcpy(m_scratch.data() + size_t((ink.at.top - both.top) * ratio + y) * size_t(w) +
                                size_t((ink.at.left - both.left) * ratio),
                            ink.pixels.get() + size_t(y) * size_t(iw), size_t(iw) * 4);
            CRect to = both;
            to.OffsetRect(band.left, band.top);
            if (!window.WritePixels(to, m_scratch.data())) return false;
        }
        SetShown(row, ink.at);
        return true;
    }
    // What the bands show is no longer known: the next row put in each writes all of it.
    void ForgetShown() { std::fill(std::begin(m_shown), std::end(m_shown), WholeBand()); }
    void ForgetShown(size_t row) { SetShown(row, WholeBand()); }

private:
    // A sweep across a few hundred bars changes some ten rows a bar, many to figures other
    // bars show too; a row's ink is some one to two kilobytes.
    static constexpr int kMostKept = 2048;
    static constexpr size_t kMostRows = 32;
    // Open addressing over twice the rows: an entry is the slot plus one (0: free) in its
    // low bits and the hash's low bits above, where its first place is found again.
    static constexpr int kSlotBits = 12;
    static_assert(kMostKept < (1 << kSlotBits));
    static constexpr size_t kIndexSize = 2 * kMostKept, kIndexMask = kIndexSize - 1;
    static constexpr uint32_t kTagMask = (1u << (32 - kSlotBits)) - 1;
    static_assert(kIndexMask <= kTagMask);
    static uint32_t Entry(int slot, uint32_t hash) { return (hash & kTagMask) << kSlotBits | uint32_t(slot + 1); }
    static uint32_t Tag(uint32_t entry) { return entry >> kSlotBits; }
    static size_t Slot(uint32_t entry) { return (entry & ((1u << kSlotBits) - 1)) - 1; }
    int Ratio() const { return std::max(1, int(m_context.ratio)); }
    size_t PixelCount(const CRect& r) const {
        return r.IsRectEmpty() ? 0 : size_t(r.Width() * Ratio()) * size_t(r.Height() * Ratio());
    }
    CRect WholeBand() const { return CRect(0, 0, m_context.band.cx, m_context.band.cy); }
    CRect Shown(size_t row) const { return row < kMostRows ? m_shown[row] : WholeBand(); }
    void SetShown(size_t row, const CRect& r) {
        if (row < kMostRows) m_shown[row] = r;
    }
    int SlotOf(const Key& key, uint32_t hash) const {
        for (size_t i = hash & kIndexMask;; i = (i + 1) & kIndexMask) {
            const uint32_t entry = m_index[i];
            if (!entry) return -1;
            if (Tag(entry) == (hash & kTagMask) && m_keys[Slot(entry)] == key) return int(Slot(entry));
        }
    }
    // Takes slot's entry out of the index, moving up the entries after it that would no
    // longer be found.
    void Forget(int slot) {
        size_t i = Hash(m_keys[size_t(slot)]) & kIndexMask;
        while (m_index[i] && Slot(m_index[i]) != size_t(slot)) i = (i + 1) & kIndexMask;
        if (!m_index[i]) return;
        for (size_t j = (i + 1) & kIndexMask; m_index[j]; j = (j + 1) & kIndexMask) {
            const size_t home = Tag(m_index[j]) & kIndexMask;
            const bool stays = i <= j ? i < home && home <= j : i < home || home <= j;
            if (!stays) {
                m_index[i] = m_index[j];
                i = j;
            }
        }
        m_index[i] = 0;
    }
    std::vector<uint32_t> m_index = std::vector<uint32_t>(kIndexSize, 0);
    std::vector<Key> m_keys;  // by slot
    std::vector<Ink> m_ink;   // by slot
    int m_next = 0;
    Context m_context;
    CPoint m_rows{-1, -1};
    uint32_t m_back = 0;  // the background's device pixel
    // Where the ink of what each row's band shows lies (its whole band where not known).
    CRect m_shown[kMostRows];
    std::vector<uint32_t> m_scratch;
};

CRect CDlgValueBar::RowsRect(size_t lines) const {
    CRect rc;
    GetClientRect(&rc);
    const int top = std::max(2, std::min(kTitleHeight, rc.Height() - static_cast<int>(lines) * kRowPitch - 2));
    return CRect(rc.left + 1, top, rc.right - 1, rc.bottom - 1);
}

// Lines built before, by what they were built from: a cursor going back over the bars
// shows the same figures again, and building a panel's lines, each figure formatted into
// its text, cost as much as putting the changed rows on screen. Found by the hash of the
// figures in one of two places.
class CDlgValueBar::LinesMemo {
public:
    // What lines are built from, as bytes: equal figures are equal bytes.
    struct alignas(8) Key {
        static constexpr size_t kBytes = (2 + 2 + 4 + 4 + sizeof(void*) + sizeof(double) + sizeof(Source::tick) +
                                          sizeof(Source::minute) + sizeof(CFloatDayItem) + 7) / 8 * 8;
        uint8_t bytes[kBytes];
        bool operator==(const Key& o) const { return std::memcmp(bytes, o.bytes, kBytes) == 0; }
    };
    static Key MakeKey(const Source& f) {
        Key key;
        std::memset(key.bytes, 0, sizeof key.bytes);
        size_t at = 0;
        auto put = [&](const void* p, size_t n) {
            std::memcpy(key.bytes + at, p, n);
            at += n;
        };
        const uint8_t hidden[2] = {uint8_t(f.concealed.dates), uint8_t(f.concealed.name)};
        const int32_t digits[2] = {f.digitsStored, f.digitsShown};
        put(&f.dataType, sizeof f.dataType);
        put(hidden, sizeof hidden);
        put(digits, sizeof digits);
        put(&f.security, sizeof f.security);
        put(&f.reference, sizeof f.reference);
        put(f.tick, sizeof f.tick);
        put(f.minute, sizeof f.minute);
        put(&f.bar, sizeof f.bar);
        return key;
    }
    static uint32_t Hash(const Key& key) {
        uint64_t h = 0x9e3779b97f4a7c15ull;
        for (size_t at = 0; at < sizeof key.bytes; at += 8) {
            uint64_t w;
            std::memcpy(&w, key.bytes + at, sizeof w);
            h = (h ^ w) * 0xff51afd7ed558ccdull;
            h ^= h >> 32;
        }
        return uint32_t(h);
    }
    const std::vector<Line>* Find(const Key& key, uint32_t hash) {
        const size_t pair = hash & kMask & ~size_t(1);
        for (size_t i = pair; i < pair + 2; ++i)
            if (Entry* e = m_entries[i].get(); e && e->key == key) {
                e->used = ++m_clock;
                return &e->lines;
            }
        return nullptr;
    }
    // In place of the one of its pair used longer ago.
    const std::vector<Line>& Keep(const Key& key, uint32_t hash, std::vector<Line>&& lines) {
        const size_t pair = hash & kMask & ~size_t(1);
        std::unique_ptr<Entry>* place = &m_entries[pair];
        if (*place && (!m_entries[pair + 1] || m_entries[pair + 1]->used < (*place)->used)) place = &m_entries[pair + 1];
        if (!*place) *place = std::make_unique<Entry>();
        Entry& e = **place;
        e.key = key;
        e.lines = std::move(lines);
        e.used = ++m_clock;
        return e.lines;
    }

private:
    // Twice the bars of a wide screen, in pairs of places: two bars whose figures hash to
    // one pair both stay.
    static constexpr size_t kSlots = 1024, kMask = kSlots - 1;
    struct Entry {
        Key key;
        std::vector<Line> lines;
        uint64_t used = 0;
    };
    std::vector<std::unique_ptr<Entry>> m_entries = std::vector<std::unique_ptr<Entry>>(kSlots);
    uint64_t m_clock = 0;
};

const std::vector<CDlgValueBar::Line>& CDlgValueBar::BuildLines() {
    Source& f = m_shownFrom;
    f.dataType = m_nDataType;
    f.security = m_pSecurity;
    f.concealed = m_concealed;
    const PriceDigits digits = DigitsOf(m_pSecurity);
    f.digitsStored = digits.stored;
    f.digitsShown = digits.shown;
    f.reference = m_fReference;
    std::memcpy(f.tick, m_tick, sizeof f.tick);
    std::memcpy(f.minute, m_minute, sizeof f.minute);
    std::memcpy(&f.bar, &m_bar, sizeof f.bar);
    if (!m_linesMemo) m_linesMemo = std::make_unique<LinesMemo>();
    const LinesMemo::Key key = LinesMemo::MakeKey(f);
    const uint32_t hash = LinesMemo::Hash(key);
    if (const std::vector<Line>* lines = m_linesMemo->Find(key, hash)) return *lines;
    return m_linesMemo->Keep(key, hash, Lines());
}

bool CDlgValueBar::ShownLinesCurrent() const {
    const Source& f = m_shownFrom;
    if (f.dataType != m_nDataType || f.security != m_pSecurity || f.reference != m_fReference ||
        !(f.concealed == m_concealed))
        return false;
    const PriceDigits digits = DigitsOf(m_pSecurity);
    if (f.digitsStored != digits.stored || f.digitsShown != digits.shown) return false;
    // Compared whole, as the setters compare them.
    return std::memcmp(f.tick, m_tick, sizeof f.tick) == 0 && std::memcmp(f.minute, m_minute, sizeof f.minute) == 0 &&
           std::memcmp(&f.bar, &m_bar, sizeof f.bar) == 0;
}

void CDlgValueBar::InvalidateChangedRows() {
    const std::vector<Line>& lines = BuildLines();
    // A row draws inside its own band (text is clipped to it), so a row whose line is the
    // same shows the same pixels: a crosshair sweep repaints the figures that change, not
    // the labels and the date beside them.
    constexpr size_t kMostRows = 32;  // a panel has at most 20 lines
    if (lines.size() != m_shownLines.size() || lines.size() > kMostRows) {
        if (m_rowCache) m_rowCache->ForgetShown();
        CRect rows = RowsRect(lines.size());
        rows.UnionRect(rows, RowsRect(m_shownLines.size()));
        InvalidateRect(&rows, FALSE);
    } else {
        // The changed rows alone: a sweep across bars changes the figures every bar, while
        // the labels between them stay. A shown panel draws them at once, each over the
        // background as a paint of its band would, instead of going through a paint of
        // them all; a hidden one paints when shown.
        const CRect rows = RowsRect(lines.size());
        RECT bands[kMostRows];
        size_t which[kMostRows];
        int count = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (SameLook(lines[i], m_shownLines[i])) continue;
            CRect band(rows.left, rows.top + int(i) * kRowPitch, rows.right, rows.top + int(i + 1) * kRowPitch);
            if (!band.IntersectRect(band, rows)) continue;
            which[count] = i;
            bands[count++] = band;
        }
        if (count > 0 && IsWindowVisible()) {
            // shown with the move that changed them, in one paint of the rows
            BeginDirectDraw();
            {
                CClientDC dc(this);
                CRect client;
                GetClientRect(&client);
                CFont* font = GetCommonVar()->GetFont(CommonVar::kFontSong12);
                dc.SelectObject(font);
                dc.SetBkMode(TRANSPARENT);
                // Whole bands are kept and put back; one cut short by the panel's edge is drawn.
                RowCache* cache = nullptr;
                if (font) {
                    if (!m_rowCache) m_rowCache = std::make_unique<RowCache>();
                    RowCache::Context context;
                    context.back = m_clrBk;
                    context.font = font->m_lf;
                    context.band = CSize(rows.Width(), kRowPitch);
                    context.row = RowRect(client, 0, lines.size());
                    context.row.OffsetRect(-rows.left, -rows.top);
                    context.ratio = dc.GetPixelRatio();
                    m_rowCache->Use(context, rows.TopLeft());
                    cache = m_rowCache.get();
                }
                const CommonColorTable& colors = GetCommonVar()->Colors();
                // The rows' keys first, all fetched at once, then the kept rows' pixels, then
                // each row put back or drawn.
                RowCache::Key keys[kMostRows];
                uint32_t hashes[kMostRows];
                bool kept[kMostRows];
                const RowCache::Ink* found[kMostRows];
                for (int k = 0; k < count; ++k) {
                    const Line& line = lines[which[k]];
                    kept[k] = cache && bands[k].bottom - bands[k].top == kRowPitch &&
                              RowCache::MakeKey(line, colors[static_cast<size_t>(line.color)], keys[k]);
                    if (!kept[k]) continue;
                    hashes[k] = RowCache::Hash(keys[k]);
                    cache->Prefetch(hashes[k]);
                }
                for (int k = 0; k < count; ++k) found[k] = kept[k] ? cache->Find(keys[k], hashes[k]) : nullptr;
                // The rows found are put back before any row is kept: keeping one may move or
                // reuse the places the others were found in.
                bool put[kMostRows];
                for (int k = 0; k < count; ++k) put[k] = found[k] && cache->Put(*found[k], dc, bands[k], which[k]);
                for (int k = 0; k < count; ++k) {
                    if (put[k]) continue;
                    const CRect band(bands[k]);
                    dc.FillSolidRect(&band, m_clrBk);
                    uint32_t back[16];  // the background's device pixels at the band's corner
                    const bool read = kept[k] && dc.GetPixelRatio() <= 4 &&
                                      dc.ReadPixels(CRect(band.left, band.top, band.left + 1, band.top + 1), back);
                    DrawLine(&dc, lines[which[k]], RowRect(client, which[k], lines.size()));
                    if (!read || !cache->Keep(keys[k], hashes[k], dc, band, back[0], which[k])) {
                        if (cache) cache->ForgetShown(which[k]);
                    }
                }
            }
            EndDirectDraw();
        } else if (count > 0) {
            if (m_rowCache)
                for (int k = 0; k < count; ++k) m_rowCache->ForgetShown(which[k]);
            CRgn changed;
            changed.CreateRectRgnFromRects(bands, count);
            InvalidateRgn(&changed, FALSE);
        }
    }
    // into the strings there: no line is made anew
    m_shownLines = lines;
}

void CDlgValueBar::Changed(bool placement, bool tellOwner) {
    if (placement) ApplyPlacement(m_hWnd && IsWindowVisible());
    // New figures at the same place repaint the rows only; the caption, the close box and
    // the border stay as they are.
    if (placement || !m_hWnd) {
        if (m_hWnd) Invalidate(FALSE);
        if (m_rowCache) m_rowCache->ForgetShown();
        m_shownLines = BuildLines();
    } else {
        InvalidateChangedRows();
    }
    if (tellOwner && m_pOwnerChart && m_pOwnerChart->m_hWnd)
        m_pOwnerChart->OnUserMessage(kMsgCursorMoved, 0, 0);
}

void CDlgValueBar::SetTickValues(double reference, const uint8_t* record, int16_t dataType, CSecurity* security) {
    if (!record) return;
    // Switching to ticks shrinks the panel as the other variants resize it.
    const bool placement = dataType != m_nDataType || security != m_pSecurity;
    const bool changed = placement || reference != m_fReference || std::memcmp(record, m_tick, sizeof m_tick) != 0;
    if (!changed) return;
    m_fReference = reference;
    std::memcpy(m_tick, record, sizeof m_tick);
    m_nDataType = dataType;
    m_pSecurity = security;
    Changed(placement, false);
}

void CDlgValueBar::SetMinuteValues(const uint8_t* record, double reference, int16_t dataType, CSecurity* security) {
    if (!record) return;
    const bool placement = dataType != m_nDataType || security != m_pSecurity;
    const bool changed = placement || reference != m_fReference || std::memcmp(record, m_minute, sizeof m_minute) != 0;
    if (!changed) return;
    m_fReference = reference;
    std::memcpy(m_minute, record, sizeof m_minute);
    m_nDataType = dataType;
    m_pSecurity = security;
    Changed(placement, false);
}

void CDlgValueBar::SetBarValues(const CFloatDayItem& in, double reference, int16_t dataType, CSecurity* security) {
    CFloatDayItem bar = in;
    auto tenth = [](double v) { return std::fabs(v - 0.1) < 1e-9; };
    if (tenth(bar.m_fOpen) && tenth(bar.m_fHigh) && tenth(bar.m_fLow) && tenth(bar.m_fClose)) {
        bar.m_fOpen = bar.m_fHigh = bar.m_fLow = bar.m_fClose = 0;
        reference = 0;
    }
    const bool placement = dataType != m_nDataType || security != m_pSecurity;
    const bool changed =
        placement || reference != m_fReference || std::memcmp(&bar, &m_bar, sizeof bar) != 0;
    if (!changed) return;
    m_fReference = reference;
    m_bar = bar;
    m_nDataType = dataType;
    m_pSecurity = security;
    Changed(placement, true);
}

void CDlgValueBar::SetConcealment(const Concealment& concealed) {
    if (concealed == m_concealed) return;
    m_concealed = concealed;
    Changed(false, false);
}

void CDlgValueBar::ShowPanel() {
    ApplyPlacement(true);
    // The chart the panel follows shows a cursor while the panel is up.
    if (m_pOwnerChart && m_pOwnerChart->m_hWnd) m_pOwnerChart->OnUserMessage(kMsgPanelShown, 0, 0);
}

void CDlgValueBar::HidePanel(int reason) {
    if (m_pOwnerChart && m_pOwnerChart->m_hWnd)
        m_pOwnerChart->OnUserMessage(kMsgPanelHiding, static_cast<WPARAM>(reason), 0);
    if (m_hWnd) ShowWindow(SW_HIDE);
}

void CDlgValueBar::OnChartWndClosing(CWnd* window) {
    if (window && window == m_pOwnerChart && m_hWnd && IsWindowVisible()) ShowWindow(SW_HIDE);
    if (window == m_pOwnerChart) m_pOwnerChart = nullptr;
}

void CDlgValueBar::HidePopup() {
    if (m_hWnd && IsWindowVisible()) HidePanel(0);
    m_pOwnerChart = nullptr;
}

std::vector<CDlgValueBar::Line> CDlgValueBar::Lines() const {
    std::vector<Line> out;
    if (!m_pSecurity) return out;
    out.reserve(20);
    const PriceDigits digits = DigitsOf(m_pSecurity);
    const int text = int(CommonColor::uniText);
    auto label = [&](const std::string& s) { out.push_back(Line{s, false, text, FigureValue::Text(s)}); };
    auto value = [&](const FigureValue& f, int color) { out.push_back(Line{f.Shown(), true, color, f}); };
    auto Price = [](double v, const PriceDigits& d) { return FigureValue::Price(v, d); };
    auto Quantity = [](double v) { return FigureValue::Quantity(v); };
    auto Plain = [](std::string s) { return FigureValue::Text(std::move(s)); };
    switch (m_nDataType) {
    case 13: {
        const uint32_t t = ReadAt<uint32_t>(m_tick, 0);
        const double price = ReadAt<double>(m_tick, 8);
        const double volume = ReadAt<double>(m_tick, 16);
        label("时间");
        value(Plain(JoinPadded({{t / 10000 % 100, 2, ":"}, {t % 10000 / 100, 2, ":"}, {t % 100, 2, ""}})), text);
        label("价格");
        value(Price(price, digits), Against(price, m_fReference));
        label("涨跌幅");
        value(Ratio(price, m_fReference), m_fReference != 0 ? BySign(price / m_fReference - 1) : text);
        label("成交");
        value(Quantity(volume), text);
        break;
    }
    case 2: {
        const uint32_t key = ReadAt<uint32_t>(m_minute, 0);
        const double price = ReadAt<double>(m_minute, 8), average = ReadAt<double>(m_minute, 16);
        const double volume = ReadAt<double>(m_minute, 24), amount = ReadAt<double>(m_minute, 32);
        const double interest = ReadAt<double>(m_minute, 40);
        label(m_concealed.dates ? std::string("时间")
                                : JoinPadded({{key / 1000000 % 100, 0, "月"}, {key / 10000 % 100, 0, "日"}}));
        out.back().text += "|";  // the time shares the date's line, right-aligned
        out.back().text += JoinPadded({{key % 10000 / 100, 2, ":"}, {key % 100, 2, ""}});
        label("价格");
        value(Price(price, digits), Against(price, m_fReference));
        label("均价");
        value(Price(average, digits), Against(average, m_fReference));
        label("涨跌幅");
        value(Ratio(price, m_fReference), m_fReference != 0 ? BySign(price / m_fReference - 1) : text);
        label("成交");
        value(Quantity(volume), text);
        label("金额");
        value(Quantity(amount), text);
        label("持仓量");
        value(Plain(Whole(interest)), text);
        break;
    }
    case 3:
    case 4: {
        const int64_t key = m_bar.m_nTime;
        int64_t date = 0, hhmm = 0;
        if (m_nDataType == 4) {
            date = key;
        } else if (key >= 100000000000LL) {  // yyyymmddhhmm
            date = key / 10000;
            hhmm = key % 10000;
        } else {  // yymmddhhmm
            date = 20000000 + key / 10000;
            hhmm = key % 10000;
        }
        const int64_t y = date / 10000, m = date % 10000 / 100, d = date % 100;
        const bool valid = ValidDate(y, m, d);
        if (m_concealed.dates) {
            // The day stays hidden; a minute bar still tells its time of day.
            label(m_nDataType == 4 ? "日期" : "时间");
            value(Plain(m_nDataType == 4 ? std::string(kConcealedText)
                                         : JoinPadded({{int(hhmm / 100), 2, ":"}, {int(hhmm % 100), 2, ""}})),
                  text);
        } else if (m_nDataType == 4) {
            if (valid) {
                label(JoinPadded({{int(y), 0, "年"}}));
                value(Plain(JoinPadded({{int(m), 2, "/"}, {int(d), 2, ""}})), text);
            } else {
                label("-");
                value(Plain("-/-"), text);
            }
        } else {
            if (valid) {
                label(JoinPadded({{int(y % 100), 2, "/"}, {int(m), 2, "/"}, {int(d), 2, ""}}));
                value(Plain(JoinPadded({{int(hhmm / 100), 2, ":"}, {int(hhmm % 100), 2, ""}})), text);
            } else {
                label("-/-/-/");
                value(Plain("-:-"), text);
            }
        }
        const double ref = m_fReference;
        const struct {
            const char* name;
            double v;
        } prices[] = {{"开盘", m_bar.m_fOpen}, {"最高", m_bar.m_fHigh}, {"最低", m_bar.m_fLow}, {"收盘", m_bar.m_fClose}};
        for (const auto& p : prices) {
            label(p.name);
            value(Price(p.v, digits), Against(p.v, ref));
        }
        label("涨跌");
        value(FigureValue::Change(m_bar.m_fClose - ref, digits), BySign(m_bar.m_fClose - ref));
        label("涨跌幅");
        value(Ratio(m_bar.m_fClose, ref), ref != 0 ? BySign(m_bar.m_fClose / ref - 1) : text);
        label("成交");
        value(Quantity(m_bar.m_fVolume), text);
        label("金额");
        value(Quantity(m_bar.m_fAmount), text);
        label("持仓量");
        value(Plain(Whole(m_bar.m_fExtra[0])), text);
        break;
    }
    default:
        break;
    }
    return out;
}

void CDlgValueBar::PlaceClose(int cx) {
    m_rcClose = CRect(cx - 11, 8, cx - 4, 15);
    // The cross is drawn 3 pixels wide: the caption ends clear of it.
    m_rcTitle.right = std::min<int>(m_rcTitle.right, m_rcClose.left - 3);
}

void CDlgValueBar::DrawCaption(CDC* dc) {
    if (m_strTitle.empty()) return;
    CommonVar* var = GetCommonVar();
    CRect band(m_rcTitle.left + 2, m_rcTitle.top, m_rcTitle.right, m_rcTitle.top + kTitleHeight);
    if (band.Width() <= 0 || !Painted(dc, band, 0)) return;
    if (m_clrTitleBk) dc->FillSolidRect(&band, m_clrTitleBk);
    CFont* font = var->GetFont(CommonVar::kFontSong14);
    CFont* old = dc->SelectObject(font);
    if (dc->GetTextExtent(m_strTitle).cx > band.Width()) dc->SelectObject(var->GetFont(CommonVar::kFontSong12));
    dc->SetTextColor(m_clrTitle);
    dc->DrawText(m_strTitle, &band, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    dc->SelectObject(old);
}

void CDlgValueBar::DrawBorder(CDC* dc) {
    CRect inside = m_rcClient;
    inside.DeflateRect(1, 1);
    CRect box;
    if (dc->GetClipBox(&box) != ERROR && !box.IsRectEmpty() && box.left >= inside.left &&
        box.top >= inside.top && box.right <= inside.right && box.bottom <= inside.bottom)
        return;
    CDlgTemplate::DrawBorder(dc);
}

void CDlgValueBar::DrawCloseButton(int state, CDC* dc) {
    if (Painted(dc, m_rcClose, 3)) CDlgTemplate::DrawCloseButton(state, dc);
}

void CDlgValueBar::DrawTitle(CDC* dc) {
    CDlgTemplate::DrawTitle(dc);
    const bool current = ShownLinesCurrent();
    std::vector<Line> built;
    if (!current) built = Lines();
    const std::vector<Line>& lines = current ? m_shownLines : built;
    if (lines.empty()) return;
    CRect rc;
    GetClientRect(&rc);
    CFont* font = GetCommonVar()->GetFont(CommonVar::kFontSong12);
    CFont* old = dc->SelectObject(font);
    dc->SetBkMode(TRANSPARENT);
    for (size_t i = 0; i < lines.size(); ++i) {
        const CRect row = RowRect(rc, i, lines.size());
        // A row draws inside its band: one the paint's clip leaves out is not drawn for the
        // clip to drop.
        if (dc->RectVisible(&row)) DrawLine(dc, lines[i], row);
    }
    if (old) dc->SelectObject(old);
}

CRect CDlgValueBar::RowRect(const CRect& client, size_t i, size_t lines) const {
    const int top = RowsRect(lines).top + int(i) * kRowPitch;
    return CRect(client.left + 3, top, client.right - 3, top + kRowPitch);
}

void CDlgValueBar::DrawLine(CDC* dc, const Line& line, const CRect& row) const {
    const COLORREF color = GetCommonVar()->Colors()[static_cast<size_t>(line.color)];
    dc->SetTextColor(color);
    CRect rc = row;
    const size_t bar = line.text.find('|');
    if (bar != std::string::npos) {
        dc->DrawText(line.text.substr(0, bar), &rc, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        dc->DrawText(line.text.substr(bar + 1), &rc, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    } else if (line.right) {
        // in the panel's font, which the context already has: no font is selected and
        // put back around each of the figure's texts
        DrawFigure(*dc, line.figure, color, rc, DT_RIGHT, nullptr, nullptr);
    } else {
        dc->DrawText(line.text, &rc, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
}

LRESULT CDlgValueBar::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_SETFOCUS: {
        const LRESULT r = CDlgTemplate::WindowProc(msg, wParam, lParam);
        // Typing stays with the chart the panel follows.
        if (m_pOwnerChart && m_pOwnerChart->m_hWnd) m_pOwnerChart->SetFocus();
        else if (CWnd* before = CWnd::FromHandle(reinterpret_cast<HWND>(wParam)); before && before->m_hWnd)
            before->SetFocus();
        return r;
    }
    default:
        break;
    }
    return CDlgTemplate::WindowProc(msg, wParam, lParam);
}

void FeedValuePanel(ChartOverlay& chart, int32_t index) {
    CKlineChartWnd* wnd = chart.GetOwner();
    PicDataLayer* layer = chart.GetDataLayer();
    if (!wnd || !wnd->m_hWnd || !layer) return;
    CDlgValueBar* current = GetValueBar(false);
    const bool following = current && current->GetOwnerChart() == wnd && current->IsWindowVisible();
    if (!chart.m_bCursorMode || !chart.m_flags.valuePanel) {
        if (following) current->HidePanel(0);
        return;
    }
    const int32_t bar = index >= 0 ? index : layer->GetEnd() - 1;
    if (bar < layer->GetBegin() || bar >= layer->GetEnd() || !LayerRecord(*layer, bar)) return;
    const int16_t type = layer->GetDataType();
    CSecurity* security = layer->GetSecurity();
    if (type == PicDataLayer::kHistoryIntraday) {
        // The intraday popup's own chart: its query box takes the minute.
        if (following) current->HidePanel(0);
        CDlgCurPic* popup = GetIntradayPopup(false);
        if (popup && popup->m_pChart.get() == wnd)
            popup->SetQuery(layer->GetReferencePrice1(), LayerRecord(*layer, bar), type, security);
        return;
    }
    CDlgValueBar* panel = following ? current : GetValueBar(true);
    if (!panel) return;
    if (!following) {
        CPoint anchor = chart.m_ptValueBarAnchor;
        wnd->ClientToScreen(&anchor);
        CDlgValueBar::SetPosition(anchor);
        panel->m_nDataType = type;
        panel->SetOwnerChart(wnd);
        panel->ShowPanel();
    }
    const Concealment concealed = layer->GetConcealment();
    const std::string caption =
        security && !concealed.name ? security->GetName() : std::string(CDlgValueBar::kPlainCaption);
    if (caption != panel->m_strTitle) {
        panel->m_strTitle = caption;
        panel->Invalidate(FALSE);
    }
    CommonVar* var = GetCommonVar();
    const int rows = type == PicDataLayer::kTicks || type == PicDataLayer::kHistoryIntraday ? 5
                     : type == PicDataLayer::kIntraday                                      ? 7
                                                                                            : 10;
    if (panel->m_nRequestedWidth < 8 * var->m_nChartTextWidth + 8 ||
        panel->m_nRequestedHeight != rows * 2 * var->m_nChartTextHeight + 8) {
        panel->m_nRequestedWidth = 8 * var->m_nChartTextWidth + 8;
        panel->m_nRequestedHeight = rows * 2 * var->m_nChartTextHeight + 8;
    }
    panel->SetConcealment(concealed);
    switch (type) {
    case PicDataLayer::kTicks:
        panel->SetTickValues(layer->GetReferencePrice1(), LayerRecord(*layer, bar), type, security);
        break;
    case PicDataLayer::kIntraday:
        panel->SetMinuteValues(LayerRecord(*layer, bar), layer->GetReferencePrice1(), type, security);
        break;
    default: {
        CFloatDayItem item;
        if (!LayerBar(*layer, bar, item)) return;
        const double reference = bar > layer->GetBegin() ? layer->GetClose(bar - 1) : layer->GetOpen(bar);
        panel->SetBarValues(item, reference, type, security);
        break;
    }
    }
}

void MoveValuePanelWithFrame(CPoint delta) {
    CDlgValueBar* panel = GetValueBar(false);
    if (!panel || !panel->IsWindowVisible() || (delta.x == 0 && delta.y == 0)) return;
    const CPoint at = CDlgValueBar::GetPosition();
    CDlgValueBar::SetPosition(CPoint(at.x + delta.x, at.y + delta.y));
    panel->SetWindowPos(nullptr, at.x + delta.x, at.y + delta.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

CDlgValueBar* GetValueBar(bool create) {
    // Held for the life of the process; the window goes with its owner or the factory.
    static auto* held = new std::shared_ptr<CDlgTemplate>;
    auto* panel = dynamic_cast<CDlgValueBar*>(held->get());
    if (panel && panel->m_hWnd) return panel;
    if (!create) return nullptr;
    CWnd* main = AfxGetMainWnd();
    *held = GetDlgFactory()->CreateDlg(CDlgValueBar::kFactoryId, main && main->m_hWnd ? main : nullptr);
    return dynamic_cast<CDlgValueBar*>(held->get());
}

}  // namespace chart
