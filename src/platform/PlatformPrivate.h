#pragma once
// Internals shared by the layer's own sources; the only header that includes Qt.
// Nothing outside src/platform includes it.
#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QFont>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRawFont>
#include <QRegion>
#include <QWidget>
#include <atomic>
#include <functional>
#include <algorithm>
#include <list>
#include <map>
#include <memory>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/App.h"
#include "platform/Gdi.h"
#include "platform/Graphics.h"
#include "platform/Wnd.h"

QT_BEGIN_NAMESPACE
class QDialog;
QT_END_NAMESPACE

namespace platform {

inline QColor ToQColor(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}
inline QColor ToQColorArgb(ARGB c) {
    return QColor((c >> 16) & 0xff, (c >> 8) & 0xff, c & 0xff, c >> 24);
}
inline COLORREF FromQRgb(QRgb p) {
    return RGB(qRed(p), qGreen(p), qBlue(p));
}
// Rectangles reach far past any image now and then (a text placed from far off to far off);
// their edges are brought within +-2^28 first, where int arithmetic on them (widths, centres,
// unions, translations) cannot overflow. Nothing that shows changes.
inline RECT WithinReach(const RECT& r) {
    static constexpr LONG kFar = 1 << 28;
    const auto edge = [](LONG v) { return std::clamp<LONG>(v, -kFar, kFar); };
    return RECT{edge(r.left), edge(r.top), edge(r.right), edge(r.bottom)};
}
inline QRect ToQRect(const RECT& rect) {
    const RECT r = WithinReach(rect);
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}
inline RECT FromQRect(const QRect& r) {
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}
inline QString ToQ(const std::string& s) {
    return QString::fromUtf8(s.data(), (qsizetype)s.size());
}
inline std::string FromQ(const QString& s) {
    return s.toUtf8().toStdString();
}

// An image that device contexts draw on. One painter per image, shared by every DC on
// it; `owner` is the DC whose state the painter carries now, so switching between
// two DCs on one image reloads state once instead of per call.
//
// A window's back buffer has the screen's device-pixel ratio: its image holds ratio x ratio
// device pixels per logical pixel, and the painter scales, so coordinates stay logical.
// A bitmap made compatible with a DC takes that DC's ratio (so double buffers drawn for a
// window stay sharp when blitted to it); loaded bitmaps and DIB sections have ratio 1.
// Source rectangles of blits are logical and scaled by Device().

struct Surface {
    QImage image;
    QPainter painter;
    const void* owner = nullptr;
    // bumped whenever the image may have been drawn on: derived images (colour-keyed
    // copies for TransparentBlt) are rebuilt only when it moved
    quint64 version = 0;
    struct Keyed {
        QRgb key = 0;
        quint64 version = ~0ull;
        qint64 cacheKey = 0;
        QImage image;
    } keyed;
    explicit Surface(QImage img) : image(std::move(img)) {}
    qreal Ratio() const { return image.devicePixelRatio(); }
    QSize Size() const { return image.deviceIndependentSize().toSize(); }  // logical
    QRectF Device(const QRect& logical) const {
        const qreal r = Ratio();
        return QRectF(logical.x() * r, logical.y() * r, logical.width() * r,
                      logical.height() * r);
    }
    // the picture at one pixel per logical pixel, for consumers that take pixels as logical
    // (image lists, icons, carets, pattern brushes); the image itself where the ratio is 1
    QImage Logical() const {
        if (Ratio() == 1.0) return image;
        QImage out = image.scaled(Size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        out.setDevicePixelRatio(1.0);
        return out;
    }
    QPoint DevicePoint(const QPoint& logical) const {
        const qreal r = Ratio();
        return QPoint(int(logical.x() * r), int(logical.y() * r));
    }
    ~Surface() { End(); }
    QPainter& Begin() {
        ++version;
        if (!painter.isActive()) {
            painter.begin(&image);
            owner = nullptr;
        }
        return painter;
    }
    void End() {
        if (painter.isActive()) painter.end();
        owner = nullptr;
    }
};
std::shared_ptr<Surface> MakeSurface(int w, int h, QImage::Format f = QImage::Format_RGB32,
                                     QRgb fill = 0xff000000);
// w x h logical pixels at a device-pixel ratio: ceil(w * ratio) x ceil(h * ratio) pixels
std::shared_ptr<Surface> MakeSurfaceAt(int w, int h, qreal ratio);

struct RegionData {
    QRegion region;
};

struct PathData {
    QPainterPath path;
    bool newFigure = true;  // the next added segment begins a figure of its own
};

struct ImageData {
    QImage image;
};

QFont FontFromLogFont(const LOGFONT& lf);  // SameFont compares the fields it reads
// The faces the program names and the installed face that draws each; a face of the table
// (any case) gives its installed face, another face itself.
const std::vector<std::pair<QString, QString>>& FaceSubstitutions();
QString InstalledFamily(const QString& face);
// Decodes image bytes: 8-bit grey and colour PNGs and XPMs here, to the toolkit's pixels
// (its reader loads every image plug-in it has the first time it is asked); the rest through
// the toolkit, named from their first bytes where it reads them itself.
bool LoadImageBytes(QImage& image, const unsigned char* data, size_t size);
// The ratio resource pictures are loaded at: 2 where any screen is finer than one device
// pixel per logical pixel, else 1. NotePictureRatio (on the UI thread, when the toolkit
// starts) fixes it; any thread reads it.
void NotePictureRatio();
qreal PictureRatio();
// A resource picture decoded at PictureRatio(): its "@2x" variant at ratio 2 where the
// ratio is 2 and there is one, else the plain picture at ratio 1.
bool LoadResourceImage(const std::string& type, UINT id, QImage& image);
LOGFONT DefaultLogFont();
// The toolkit's pattern for a hatch brush's HS_ style.
Qt::BrushStyle HatchStyle(int hatch);

// What the glyphs of a text cover, pixel by pixel, as the toolkit's raster engine blends
// them with the left end of the baseline on a whole pixel: coverage 0..255. The engine
// blends glyph after glyph, so glyphs that share a pixel go into layers of their own,
// applied in order; glyphs apart share one.
struct TextMask {
    struct Layer {
        QRect rect;                   // relative to the left end of the baseline
        std::vector<uchar> coverage;  // rect.width() values a row
    };
    std::vector<Layer> layers;
    // The one layer as it came out blended in one colour over a background of one colour:
    // labels, value panels and pane titles draw their texts over a fill of their own, and
    // drawing such a text again in those colours shows these very pixels (a copy instead of
    // a blend). A text often comes in two colours (a price above the reference and the same
    // price below it on another bar, or in a panel and on a label): it keeps two. A
    // character's mask keeps four: the digits of a value panel come in the rise, fall and
    // plain colours over the panel and in the label's colours beside it, all at every move
    // of the cursor. The first `copies` of them are used, the one written or found last
    // first. Empty until then; a text of several layers keeps none.
    struct Painted {
        std::vector<quint32> pixels;
        QRgb colour = 0, back = 0;
    };
    static constexpr int kMostPainted = 4;
    mutable Painted painted[kMostPainted];
    int copies = 2;
    size_t Bytes() const {
        size_t n = 0;
        for (const Layer& l : layers) n += l.coverage.size();
        return n;
    }
    // What the mask may come to hold: its coverage, and four bytes a pixel for each painted
    // copy of a one-layer mask.
    size_t Charge() const { return layers.size() == 1 ? size_t(1 + 4 * copies) * Bytes() : Bytes(); }
};

// Text shaped once and drawn many times: chart labels and tool figures repeat the same few
// strings at every paint, and laying text out anew is most of what drawing it costs.
struct ShapedText {
    int width = 0;  // the font metrics' advance of the whole text, once measured
    bool measured = false;
    bool shaped = false;  // runs were built (on the first drawing; measuring alone needs none)
    bool runsDrawable = false;  // the runs show the text exactly; else it is drawn afresh
    QList<QGlyphRun> runs;  // glyph positions relative to the left end of the baseline
    QRectF ink;             // what the runs' glyphs cover, from the same origin
    // the runs' mask, made once the text was drawn a few times straight into an image (a
    // mask costs a few drawings through the painter: texts drawn once or twice, such as
    // values changing while the chart scrolls, are not worth one)
    enum class Mask : uchar { NotMade, Made, None } maskState = Mask::NotMade;
    uchar draws = 0;  // drawings that asked for the mask, up to the number that makes it
    TextMask mask;
    // A text put together from characters of their own, each glyph on a whole pixel: the
    // characters and how far each is moved along the baseline. Until it has a mask of its
    // own it is written from the characters' masks (kept with their glyphs), glyph after
    // glyph as the engine blends them: a new figure goes straight into the image instead of
    // through the painter. Emptied once the text's mask is made.
    std::vector<std::pair<char16_t, int>> characters;
    std::list<ShapedText*>::iterator maskPlace;  // among its set's masked texts, while Made
};

// The shaped texts of one font on one thread, the least recently used dropped beyond a
// bound. Every DC holds the set of its selected font; a DC used from another thread than
// the one that made the set takes the set of that thread instead (glyph runs hold the
// thread's font engines).
class FontShapes {
public:
    explicit FontShapes(const QFont& font)
        : m_font(font), m_metrics(font), m_thread(std::this_thread::get_id()),
          m_ascent(m_metrics.ascent()), m_height(m_metrics.height()) {}
    bool OnThisThread() const { return m_thread == std::this_thread::get_id(); }
    const QFont& Font() const { return m_font; }
    const QFontMetrics& Metrics() const { return m_metrics; }
    int Ascent() const { return m_ascent; }
    int Height() const { return m_height; }
    // The entry of text, made (measured) if it is not there; drawing asks for the runs.
    const ShapedText& Get(const QString& text, bool forDrawing);
    // The same by the text's UTF-8 bytes, which a repeated text needs no conversion to find;
    // *text is set to the entry's text.
    const ShapedText& GetUtf8(const std::string& bytes, bool forDrawing, const QString** text);
    // The mask of a drawable entry's runs for one drawing; null where there is none (not
    // yet, see kDrawsBeforeMask; the glyphs are not plain coverage; the text is too large).
    const TextMask* Mask(const ShapedText& shaped);
    // For a text without its own mask that was put together from characters on whole
    // pixels: each character's one-layer mask and its move along the baseline, to be
    // blended one after the other; null where a character has none. Valid until the next
    // call on this set.
    const std::vector<std::pair<const TextMask*, int>>* CharacterMasks(const ShapedText& shaped);
    // The same for a text given by its UTF-8 bytes, without an entry of its own (neither
    // found nor kept): where each of its characters is a glyph of its own standing on a
    // whole pixel, every pair of neighbours shapes as the two do alone and every character
    // has its one-layer mask, the masks and moves, and in width the advance DrawText places
    // the text by; null otherwise. A figure changing at every step of a crosshair is
    // written once or twice: finding, keeping and dropping an entry for it costs more than
    // writing it. Valid until the next call on this set.
    const std::vector<std::pair<const TextMask*, int>>* CharacterRun(const std::string& bytes, int& width);
    // A chart shows a few dozen changing texts per bar (pane titles, the value panel's
    // figures, the hover labels): enough for a cursor moving back over some 150 bars to find
    // them again. An entry without its mask is about half a kilobyte.
    static constexpr int kCapacity = 4096;
    // of all the masks kept for the font (their charges: coverage and painted copies)
    static constexpr size_t kMaskBytes = 9 * 512 * 1024;
    static constexpr int kDrawsBeforeMask = 2;  // drawings through the painter first

private:
    struct Entry;
    using Iter = std::list<Entry>::iterator;
    struct Entry {
        QString text;
        ShapedText shaped;
        std::string utf8;  // the bytes it is found by besides its text, if any
        bool byUtf8 = false;
        Iter self;  // its place in m_order
        quint64 textHash = 0, utf8Hash = 0;  // of text and of utf8, as the tables hold them
    };
    Iter Find(const QString& text);
    // The entry was asked for: it moves to the front of the entries (and of the masked ones).
    void Touch(Entry& e);
    // The least recently used entry goes (its mask with it).
    void DropOldest();
    // The least recently used masks go until the masks' charges and `more` fit the bound
    // with an eighth of it to spare.
    void DropOldestMasks(const ShapedText& keep, size_t more);
    void DropMask(ShapedText& shaped);
    // Entries by their text and by their UTF-8 bytes: open addressing over a power-of-two
    // table, the hash kept beside each entry, so a look-up reads a slot and the entry it
    // names (and compares texts only where the hashes agree); the entry keeps its hashes,
    // so the one that goes is found without hashing its text again.
    struct Slot {
        quint64 hash = 0;
        Entry* entry = nullptr;  // null: free; kGone: an entry that went
    };
    static Entry* const kGone;
    struct Table {
        std::vector<Slot> cells;
        size_t used = 0;   // slots not free (entries and gone ones)
        size_t count = 0;  // entries
        template <class Same>
        Entry* Find(quint64 hash, Same same) const {
            if (cells.empty()) return nullptr;
            const size_t mask = cells.size() - 1;
            for (size_t i = size_t(hash >> 20) & mask;; i = (i + 1) & mask) {
                const Slot& slot = cells[i];
                if (!slot.entry) return nullptr;
                if (slot.entry != kGone && slot.hash == hash && same(*slot.entry)) return slot.entry;
            }
        }
        void Add(Entry* e, quint64 hash);
        void Remove(const Entry* e, quint64 hash);
    };
    static quint64 HashData(const char* data, size_t size);
    static quint64 HashBytes(const std::string& bytes) { return HashData(bytes.data(), bytes.size()); }
    static quint64 HashText(const QString& text) {
        return HashData(reinterpret_cast<const char*>(text.constData()), size_t(text.size()) * 2);
    }
    Table m_byText, m_byUtf8;
    // Shapes the entry for drawing (when asked) and measures it (when not yet done).
    void Complete(Entry& e, bool forDrawing);
    void Shape(ShapedText& out, const QString& text);
    // The width of a text that Compose would put together, from its characters' advances
    // (the sum the layout makes); false where it would not.
    bool ComposedWidth(const QString& text, int& width);
    // A text whose every character shapes to one glyph of its own and whose every pair of
    // neighbours shapes as the two do alone has the runs of its characters' glyphs put side
    // by side, advance after advance: what laying it out gives, without the layout. Values
    // that change at every step of a chart are such texts, each new one drawn once or twice.
    struct CharGlyph {
        bool ok = false;
        QRawFont font;
        quint32 index = 0;
        QPointF at;  // from the left end of the baseline
        qreal advance = 0;
        // the glyph's mask drawn alone (made when first asked for; None: it has none)
        ShapedText::Mask maskState = ShapedText::Mask::NotMade;
        TextMask mask;
    };
    // The mask of a character's glyph drawn alone at its place; null where it has none.
    const TextMask* CharMask(char16_t c);
    const TextMask* GlyphMask(CharGlyph& g);
    size_t m_charsEmptied = 0;  // times the kept glyphs were emptied
    // character masks made since then (with their four painted copies, a few kilobytes each)
    static constexpr size_t kCharMasks = 512;
    size_t m_charMasks = 0;
    std::vector<std::pair<const TextMask*, int>> m_characterMasks;
    static constexpr size_t kCharCapacity = 4096, kPairCapacity = 65536;
    const CharGlyph& Char(char16_t c);
    bool PairShapesAlone(char16_t a, char16_t b);
    // The same two found first in a small table of the last ones asked for, one place per
    // character (pair) by its value: a figure's few characters and pairs come back at every
    // figure, and the kept ones are many (titles, lists).
    CharGlyph& CharSeen(char16_t c);
    bool PairAloneSeen(char16_t a, char16_t b);
    struct CharSlot {
        char16_t c = 0;
        size_t emptied = 0;  // m_charsEmptied when glyph was found
        CharGlyph* glyph = nullptr;
    };
    struct PairSlot {
        uint32_t key = 0;
        size_t emptied = 0;  // m_pairsEmptied when it was found
        bool known = false, alone = false;
    };
    static constexpr size_t kCharSlots = 256;
    static constexpr int kPairSlotBits = 10;
    CharSlot m_charSlots[kCharSlots];
    PairSlot m_pairSlots[size_t(1) << kPairSlotBits];
    size_t m_pairsEmptied = 0;  // times the kept pairs were emptied
    // Characters whose shaping joins them (a kerned pair, a ligature: "AV", "fi", the
    // "AVO" of "MAVOL") are a piece laid out alone, kept by their text; pieces meet where
    // neighbours shape alone.
    struct Joined {
        bool ok = false;
        QList<QGlyphRun> runs;  // from the left end of the baseline
        qreal advance = 0;
    };
    static constexpr size_t kJoinedCapacity = 4096;
    static constexpr int kMostPieces = 256, kLongestJoined = 8;
    const Joined& JoinedPiece(QStringView piece);
    // The runs (where out is given) and advance of a text put together from its pieces;
    // false where it cannot be.
    bool PutTogether(const QString& text, ShapedText* out, qreal& advance);
    bool Compose(ShapedText& out, const QString& text);
    std::unordered_map<char16_t, CharGlyph> m_chars;
    std::unordered_map<uint32_t, bool> m_pairs;
    QHash<QString, Joined> m_joined;
    QFont m_font;
    QFontMetrics m_metrics;
    std::thread::id m_thread;
    int m_ascent, m_height;
    // Most recently used first: a text asked for again moves to the front and the one at
    // the back goes, so keeping the bound costs the same at any number of entries.
    std::list<Entry> m_order;
    std::list<ShapedText*> m_masked;  // the entries' masked texts, most recently used first
    // The last few entries found by their bytes, looked at before the table: a text is
    // mostly measured right after it is drawn, or drawn right after it is measured, and a few
    // come back at every figure ("0" for a digit's width, "%", units). An entry that goes
    // leaves an empty place.
    struct Recent {
        quint64 hash = 0;  // of the bytes it was found by
        Entry* entry = nullptr;
    };
    Recent m_recent[8];
    int m_recentNext = 0;
    size_t m_maskBytes = 0;
};
// The shapes of font on the calling thread (a bounded set of fonts per thread).
std::shared_ptr<FontShapes> ShapesForFont(const QFont& font);
// The font a LOGFONT makes and its shapes on the calling thread, the last few kept.
struct LogFontChoice {
    QFont font;
    std::shared_ptr<FontShapes> shapes;
};
const LogFontChoice& FontForLogFont(const LOGFONT& lf);
// Whether two LOGFONTs make the same font.
bool SameFont(const LOGFONT& a, const LOGFONT& b);
// Whether the raster engine blends glyphs as text masks are blended (TextShapes.cpp).
bool GlyphBlendingAsMasks();
// Whether drawing takes its shortcuts (shaped-text cache, batched and filled lines).
bool DrawingShortcuts();
// Counts a mask blended anew over one colour (TextShapingCounts::paintedCopiesMade).
void CountPaintedCopyMade();

// What the line writer of DrawSegments derives from a DC's image and clip, kept while
// those stay: figures draw hundreds of short runs of lines under one clip.
// The DC's clip as rectangles inside its image (device coordinates), with their bounding
// box, for what is written straight into the image (lines, arcs, text). Made again when the
// clip, the base or the image's size changed, found by comparing them.
struct ImageClip {
    bool valid = false, hasBase = false, hasClip = false;
    QRegion base, clip;
    QSize size;  // of the image
    std::vector<QRect> rects;
    QRect bounds;
};

// What the line writer takes from a pen (ThinLineWriter.h): whether it writes the pen's lines
// itself, their colour and the dash pattern in pixels. A DC keeps it for the last two pens it
// drew with: figures switch between their pen and a dotted one.
struct ThinPen {
    bool made = false;  // (else the rest is not)
    int style = 0, width = 0, rop = 0;  // what the pen was made from: see DCState::SetPen
    COLORREF color = 0;
    bool usable = false;
    quint32 pixel = 0;  // the lines' colour
    static constexpr int kMaxRuns = 16;
    int runs[kMaxRuns] = {};  // dash, gap, dash, ... in pixels; none: solid
    int runCount = 0, period = 0;
    quint64 onMask = 0;  // bit k: the pattern's pixel k is drawn
};

struct DCState {
    std::shared_ptr<Surface> surface;
    CWnd* wnd = nullptr;
    bool memory = false;
    CPen* pen = nullptr;
    CBrush* brush = nullptr;
    CFont* font = nullptr;
    CBitmap* bitmap = nullptr;
    // what the selected pen and brush were made as: a change of raster mode rebuilds from
    // these, since the objects themselves may be gone while still selected
    CPen penSpec;
    CBrush brushSpec;
    QPen qpen;
    QBrush qbrush;
    QFont qfont;
    std::unique_ptr<QFontMetrics> metrics;
    int fontAscent = 0, fontHeight = 0;  // of metrics, asked at every text call
    std::shared_ptr<FontShapes> shapes;   // of qfont; see Shapes()
    LOGFONT logFont;                      // what qfont was made from, when logFontKnown
    bool logFontKnown = false;
    ImageClip imageClip;  // see ClipInImage
    ThinPen thinPens[2];  // see ThinPen
    int thinPenNext = 0;
    const ImageClip& ClipInImage();  // needs the surface
    COLORREF text = 0, bk = RGB(255, 255, 255);
    int bkMode = OPAQUE, rop = R2_COPYPEN, fillMode = ALTERNATE, stretchMode = COLORONCOLOR;
    UINT textAlign = 0;
    QPoint org, cur;
    bool hasClip = false;
    QRegion clip;  // device coordinates
    QRegion lastRectClip;  // the last clip of one rectangle made, shared while it recurs
    void SetRectClip(const QRect& r);  // clip = r (device coordinates), hasClip left as it is
    bool hasBase = false;
    QRegion base;  // window DCs: the client area or the update region
    struct Saved {
        CPen* pen = nullptr;
        CBrush* brush = nullptr;
        CFont* font = nullptr;
        CPen penSpec;
        CBrush brushSpec;
        QPen qpen;
        QBrush qbrush;
        QFont qfont;
        COLORREF text = 0, bk = 0;
        int bkMode = 0, rop = 0, fillMode = 0;
        UINT textAlign = 0;
        QPoint org, cur;
        bool hasClip = false;
        QRegion clip;
    };
    std::vector<Saved> saved;  // the first savedCount are the saved states
    size_t savedCount = 0;
    // recently built pens and brushes: code that switches between a few colours per
    // shape (candles) would otherwise build one for every shape
    struct PenKey {
        int style, width;
        COLORREF color;
        int rop;
        QPen pen;
    };
    struct BrushKey {
        int style, hatch;
        COLORREF color;
        int rop;
        const void* pattern;
        QBrush brush;
    };
    PenKey penCache[4] = {};
    BrushKey brushCache[4] = {};
    int penNext = 0, brushNext = 0;

    void SetSurface(std::shared_ptr<Surface> s);
    QPainter* P();  // painter with this DC's state, or null without an image
    void Invalidate() {
        if (surface && surface->owner == this) surface->owner = nullptr;
    }
    void ApplyClip(QPainter& p);
    QRegion EffectiveClip() const;  // device coordinates; null region = unclipped
    bool Clipped() const { return hasClip || hasBase; }
    // qpen is always what this makes of penSpec's style, width and colour under rop
    // (RestoreDC brings the three back together): the line writer keeps what it takes from
    // qpen by those
    void SetPen(const CPen& pen);
    void SetBrush(const CBrush& brush);
    void BuildPen(const CPen& pen);
    void BuildBrush(const CBrush& brush);
    void SetFont(const LOGFONT& lf);
    void FontChanged();  // qfont was set: metrics and shapes follow
    FontShapes& Shapes();
    QPainter::CompositionMode Composition() const;
    QColor PenColor(COLORREF c) const;
    void MarkDirty(const QRect& deviceRect);
    // Gaps of styled pens and hatches take the background colour only in opaque mode;
    // the toolkit strokes differently in that mode, so it is switched on only for them.
    void Background(QPainter& p, const QPen* pen, const QBrush* brush) const;
    ~DCState();
};

class WndEventFilter;
class TimerHost;

// A registered window class; windows hold it for life, so unregistering the name leaves
// their traits as they were.
struct WndClassRecord {
    std::string name;
    std::atomic<UINT> style{0};
    HCURSOR cursor = nullptr;
    COLORREF background = CLR_INVALID;
    bool predefined = false;
};
// The class registered under name (case-insensitive), or null.
std::shared_ptr<WndClassRecord> FindWndClass(const char* name);
// The class a native control's widget belongs to ("Edit" for a line edit, ...), or null.
std::shared_ptr<WndClassRecord> NativeWndClass(const QWidget* widget);

struct WndPrivate {
    CWnd* q = nullptr;
    QPointer<QWidget> widget;
    bool native = false;
    std::shared_ptr<Surface> buffer;  // the persistent back-buffer (own windows)
    QRegion invalid;                  // waiting for WM_PAINT
    bool erase = false;
    QRegion paintRegion;  // during WM_PAINT
    bool inPaint = false;
    // Drawing outside WM_PAINT shows at the next paint: its rectangles are handed to the
    // toolkit as dirty. Each hand-over unites the rectangle with the toolkit's dirty
    // region, which costs more the more pieces that region holds, so the last few handed
    // over since the window painted are kept, and drawing inside one of them (a title's
    // texts in the band just filled) is not handed over again.
    QRect marked[8];
    int markedCount = 0, markedNext = 0;
    // CWnd::BeginDirectDraw's depth, and the rectangles drawn since it began (a piece
    // inside one of them adds none)
    int directDraws = 0;
    std::vector<QRect> drawnDirectly;
    // pictures shown over the window's contents (CWnd::SetOverlay), in the order they were
    // first set
    struct Overlay {
        int id = 0;
        std::shared_ptr<Surface> picture;
        QRect at;  // logical, in the client area
    };
    std::vector<Overlay> overlays;
    void MarkDirty(const QRect& r);
    void Painted() { markedCount = markedNext = 0; }
    bool paintBegun = false;  // a CPaintDC took the update region in this WM_PAINT
    bool destroying = false;  // DestroyWindow is sending the destruction messages
    COLORREF background = RGB(255, 255, 255);
    bool backgroundSet = false;   // SetBackgroundColor was called: the class's colour yields
    bool eraseBackground = true;  // the default WM_ERASEBKGND paints (a class may have none)
    DWORD style = 0, exStyle = 0;
    std::shared_ptr<WndClassRecord> cls;  // set at creation
    UINT id = 0;
    CWnd* parent = nullptr;
    CWnd* owner = nullptr;
    std::vector<CWnd*> children;
    std::string text;
    CFont* font = nullptr;
    WndEventFilter* eventFilter = nullptr;
    TimerHost* timers = nullptr;
    std::map<UINT_PTR, int> timerIds;  // window timer id -> toolkit timer id
    // current message, for Default()
    MSG cur{};
    QEvent* curEvent = nullptr;
    bool curEventDone = false;
    // mouse tracking
    DWORD trackFlags = 0;
    DWORD hoverTime = 400;
    bool inside = false;
    QPoint lastMouse;
    int hoverTimer = 0;
    // modal loop
    QEventLoop* loop = nullptr;
    int modalResult = -1;
    // Set by a dialog's DoModal: its loop runs as a modal window's, over the windows shown
    // before this count (ModalInput.cpp).
    quint64 modalSince = 0;
    bool modalWindow = false;
    // layered window
    bool colorKeyOn = false;
    QImage layered;      // per-pixel alpha content set by UpdateLayeredWindow
    QMargins ncMargins;  // native controls: the non-client insets WM_NCCALCSIZE asked for
    COLORREF colorKey = 0;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
    bool menuPopup = false;  // the layer's own popup menus
    bool fixedFrame = false;
    QRect restoreGeometry;  // a top-level window's geometry before SW_MAXIMIZE
    std::map<std::string, void*> props;  // keys in lower case
    LONG_PTR userData = 0;
    bool imePosSet = false;  // ImmSetCompositionWindow gave the input method a place
    QRect imeRect;
    bool composing = false;  // an input-method composition is under way  // a caption without a sizing border: the size is held
    // procedures put in front of WindowProc, oldest first
    std::vector<std::pair<int, std::shared_ptr<CWnd::WndProcHook>>> procHooks;
    int nextProcHook = 1;

    QWidget* ParentWidget() const;
    void EnsureBuffer(const QSize& size);  // logical size, at the widget's pixel ratio
    void BeginPaintMessage();
    void EndPaintMessage();
    void StartHoverTimer();
    void StopHoverTimer();
};

// The threading contract (UiThread.cpp). A scope of a UI-thread loop: exec, a modal or
// nested loop, a pump. Cross-thread sends are answered only while one runs.
class UiLoopScope {
public:
    UiLoopScope();
    ~UiLoopScope();
    UiLoopScope(const UiLoopScope&) = delete;
    UiLoopScope& operator=(const UiLoopScope&) = delete;
};
bool UiLoopRunning();
// The windows whose RunModalLoop runs now, outermost first (UI thread only).
std::vector<HWND>& ModalLoopWindows();

// Modal runs and the input they hold (ModalInput.cpp). A modal run is a window of ours
// running its loop as a modal window (a dialog's DoModal; a window whose loop runs while its
// owner is disabled), or a dialog of the toolkit's in the layer's loop (RunToolkitDialog: a
// message box, a file, colour or print dialog, the print preview). While one runs, the input
// of every window it covers is held: the target's top-level window must be the innermost
// run's window, a window it owns (directly or through others), a popup or tip of the
// toolkit's kind (menus, a combo box's list), or a window shown since the run began (what
// the run brings up: a calendar its field opens). So is the window system's request to close
// a window it covers (WndEventFilter.cpp). A run whose loop has been asked to end (a
// toolkit's dialog once hidden) holds nothing any more.
class ModalRunScope {
public:
    explicit ModalRunScope(CWnd* wnd, quint64 since);  // ours
    explicit ModalRunScope(QWidget* dialog);           // the toolkit's dialog
    ~ModalRunScope();
    ModalRunScope(const ModalRunScope&) = delete;
    ModalRunScope& operator=(const ModalRunScope&) = delete;

private:
    size_t m_index;
};
quint64 ShownCount();                   // top-level windows shown so far
void NoteWindowShown(QWidget* window);  // a top-level window the program showed
void ModalRunEnding(HWND wnd);          // the innermost run of wnd was asked to end
bool ModalRunActive();                  // some modal run holds input now
// Whether input aimed at target (any widget) is held by the innermost modal run.
bool InputHeldByModal(const QWidget* target);
// The window the innermost modal run shows, made active (a press on a window it covers
// brings it forward, as the system does).
void ActivateInnermostModal();
// Shows a dialog of the toolkit's and runs it as a modal run until it is hidden (answered,
// closed, cancelled) or a quit ends every loop; returns its result (QDialog::result). Not
// the toolkit's own modality: that drops the window system's close request for every
// window under the dialog before any filter of the layer sees it, so the request could not
// bring the dialog forward. The run holds what the toolkit's modality would.
int RunToolkitDialog(QDialog& dialog);
// Rejects the dialog of every toolkit run still up, innermost first (their loops end as
// the stack unwinds); whether there was any.
bool CancelToolkitRuns();
// The top-level widget of a window of the toolkit's, null for none of the program's.
QWidget* WidgetOfWindow(const QObject* window);
// A UI-thread call made from another thread: reported (and fatal in debug builds).
void UiThreadViolation(const char* call);
// False (after the report) when called off the UI thread: the call does nothing then.
inline bool CheckUiThread(const char* call) {
    if (IsUiThread() || !QCoreApplication::instance()) return true;
    UiThreadViolation(call);
    return false;
}
// The registry lookup without the thread check, for the calls that are safe anywhere.
CWnd* LookupWindow(HWND hwnd);
// SendMessage from a thread other than the UI thread.
LRESULT SendFromOtherThread(QObject* dispatcher, HWND hwnd, UINT msg, WPARAM wParam,
                            LPARAM lParam);

// dispatch of one message to a window, keeping the current message for Default()
LRESULT Dispatch(CWnd* wnd, UINT msg, WPARAM wParam, LPARAM lParam, QEvent* event = nullptr);
CWnd* WndFromWidget(const QWidget* w);  // the window whose widget is w or an ancestor of w
// A top-level widget that is none of the program's windows but is owned by one of them: a
// dialog of the toolkit's own (a message box, a file dialog), which takes its keys itself.
bool IsForeignOwnedWindow(const QWidget* top);
HWND RegisterWindow(CWnd* wnd);
void UnregisterWindow(HWND h);
std::vector<HWND> OwnedWindows(const CWnd* owner);  // top-level windows it owns, oldest first
// The top-level windows in the order the program stacked them, the bottom one first: a
// window made comes on top, and one raised comes on top with every window it owns above it
// (as the windowing system is asked to stack them).
std::vector<CWnd*>& TopLevelStack();
void RaiseTopLevel(CWnd* wnd);
void SetFocusWnd(CWnd* wnd);  // our focus bookkeeping with WM_KILLFOCUS/WM_SETFOCUS
void OnWindowDestroyed(CWnd* wnd);
void ReleaseWindow(CWnd* wnd);  // the end of DestroyWindow, after WM_NCDESTROY
void QueryMinMax(CWnd* wnd);
// The caret (Caret.cpp): drawn over the window when it is put on the screen.
void PaintCaret(CWnd* wnd, QPainter& p);
bool CaretShownIn(const CWnd* wnd);  // the caret is on and drawn over this window
void CaretWindowGone(CWnd* wnd);
bool ImeCursorRect(const CWnd* wnd, QRect& out);
// The back buffer's region of a top-level window copied straight into its backing store and
// put on the screen, without a paint event, where nothing else shows there (overlays, the
// caret, child widgets, a layered picture, a part waiting for WM_PAINT); false where it
// cannot, and nothing was done.
bool ShowBufferNow(WndPrivate& d, const QRegion& region);  // false: no place known
// An input-method event as the WM_IME_* messages and WM_CHAR.
void InputMethodEvent(CWnd* wnd, const QString& preedit, const QString& commit);
// The same for a native control: its WM_CHARs type into the widget by default, and the
// widget shows the composition. False when the event is left to the widget as it came
// (one that replaces text around the cursor).
bool NativeInputMethodEvent(CWnd* wnd, QInputMethodEvent* im);
void NativeNcCalc(CWnd* wnd);  // a native control's WM_NCCALCSIZE insets become its margins
// The styles that decide the system frame of a top-level window.
constexpr DWORD kFrameStyles = WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX |
                               WS_MAXIMIZEBOX | WS_BORDER | WS_DLGFRAME;
constexpr DWORD kFrameExStyles = WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_CLIENTEDGE;
// Gives a top-level window the system frame its styles ask for (WndFrame.cpp).
void ApplySystemFrame(CWnd* wnd);
// SWP_FRAMECHANGED: the frame from the styles, then WM_NCCALCSIZE and a repaint.
void FrameChanged(CWnd* wnd);
// Resizes the widget, also when its frame holds the size against the user.
void ResizeWidget(CWnd* wnd, int cx, int cy);
// Top-level windows without a system frame (FrameDrag.cpp). One the user may size
// (WS_THICKFRAME, neither maximised nor minimised) has sizing edges of its own, kSizingBand
// pixels deep inside its rectangle (kSizingCorner along each edge from a corner).
constexpr int kSizingBand = 5;
constexpr int kSizingCorner = 16;
bool SizesByOwnEdges(const CWnd* top);
// The sizing edge of such a window at a screen point (HTLEFT ... HTBOTTOMRIGHT), else
// HTNOWHERE.
LRESULT OwnSizingHit(const CWnd* top, QPoint global);
Qt::CursorShape SizingCursor(LRESULT hit);
// Moves (HTCAPTION) or sizes (a border's hit code) the window's top-level widget with the
// pointer, pressed at the screen point `at`: the window system's move or resize where it
// offers one, else the layer follows the pointer itself until the left button goes up.
void MoveOrSizeFrame(CWnd* wnd, LRESULT hit, QPoint at);
UINT KeyToVk(int qtKey, Qt::KeyboardModifiers mods);
int VkToQtKey(UINT vk);
// Key state (KeyState.cpp): what input events have said so far.
void UpdateKeyState(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons);
void NoteKeyEvent(const QKeyEvent* ke);  // a key press or release on its way to a window
void ForgetKeysDown();                   // the application lost the keyboard
// A key event starts on its way (not one a receiver ignored going on to the parents).
void NewKeyDelivery();
UINT MouseKeyFlags();
void ApplyCursorTo(CWnd* wnd);
bool MenuTrackingActive();
void CancelMenuTracking();
bool IsMenuWindow(const QWidget* w);
// A press of button outside the open menus ends them all, the press consumed: it and its
// release go no further (Menu.cpp).
void DismissMenusByPress(Qt::MouseButton button);
// Whether a mouse event is the release of the press that dismissed the menus, which is then
// taken. Any press forgets a release still awaited.
bool TakeDismissingRelease(const QMouseEvent* me);
}  // namespace platform
