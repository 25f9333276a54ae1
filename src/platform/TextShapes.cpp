// Shaped text kept for reuse, per font and thread.
#include <QTextLayout>

#include "platform/PlatformPrivate.h"

namespace platform {

namespace {
std::atomic<bool> g_shortcuts{true};
thread_local TextShapingCounts t_counts;

// Texts the glyph runs of a layout draw exactly as the painter's own text call: no
// control characters (tabs, line breaks), nothing right-to-left or bidi-embedded.
bool RunsDrawable(const QString& text, const QFont& font) {
    if (font.underline() || font.strikeOut() || font.overline()) return false;
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
        switch (c.direction()) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirPDF:
        case QChar::DirRLI:
        case QChar::DirLRI:
        case QChar::DirFSI:
        case QChar::DirPDI:
            return false;
        default:
            break;
        }
        if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator || c.unicode() == 0x9c)
            return false;
    }
    return true;
}

// One line of text laid out as the painter's own text call lays it out: its glyph runs,
// positions relative to the left end of the baseline, and its advance. False where the
// layout does not hold the whole text on its line.
bool LayOut(const QString& text, const QFont& font, QList<QGlyphRun>& runs, qreal& advance) {
    ++t_counts.laidOut;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        layout.endLayout();
        return false;
    }
    line.setLineWidth(1e6);
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
    if (line.textLength() != text.size()) return false;
    // The line's advance is the metrics' advance of the text (both sum the advances of the
    // same shaping).
    advance = line.horizontalAdvance();
    // positions come below the line's top; the caller places the baseline
    const qreal ascent = line.ascent();
    runs = line.glyphRuns();
    for (QGlyphRun& run : runs) {
        QList<QPointF> pos = run.positions();
        for (QPointF& p : pos) p.ry() -= ascent;
        run.setPositions(pos);
        run.setBoundingRect(QRectF());  // the layout's line box, not the glyphs: measured anew
    }
    return true;
}

void SetRuns(ShapedText& out, QList<QGlyphRun> runs, qreal advance) {
    // a text drawn before it was measured is not shaped a second time for its width
    if (!out.measured) {
        out.width = qRound(advance);
        out.measured = true;
    }
    out.runs = std::move(runs);
    for (const QGlyphRun& run : out.runs) out.ink |= run.boundingRect();
}

struct ThreadFonts {
    static constexpr int kFonts = 32;
    std::list<std::shared_ptr<FontShapes>> fonts;  // most recently selected first
};
thread_local ThreadFonts t_fonts;
}  // namespace

void SetDrawingShortcuts(bool on) {
    g_shortcuts.store(on, std::memory_order_relaxed);
}
bool DrawingShortcuts() {
    return g_shortcuts.load(std::memory_order_relaxed);
}
TextShapingCounts TextShapingCountsOnThisThread() {
    return t_counts;
}
void CountPaintedCopyMade() {
    ++t_counts.paintedCopiesMade;
}

FontShapes::Entry* const FontShapes::kGone = reinterpret_cast<FontShapes::Entry*>(alignof(FontShapes::Entry));

quint64 FontShapes::HashData(const char* data, size_t size) {
    quint64 h = 0xcbf29ce484222325ull ^ size;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 w;
        std::memcpy(&w, data + i, 8);
        h = (h ^ w) * 0x100000001b3ull;
        h ^= h >> 29;
    }
    for (; i < size; ++i) h = (h ^ quint8(data[i])) * 0x100000001b3ull;
    h ^= h >> 32;
    return h * 0x9e3779b97f4a7c15ull;
}

void FontShapes::Table::Add(Entry* e, quint64 hash) {
    // at most half the cells taken, gone ones counted: a free slot is always near
    if (cells.empty() || 2 * (used + 1) > cells.size()) {
        std::vector<Slot> old;
        old.swap(cells);
        size_t size = 64;
        while (size < 4 * count + 4) size *= 2;
        cells.assign(size, Slot{});
        used = 0;
        count = 0;
        for (const Slot& slot : old)
            if (slot.entry && slot.entry != kGone) Add(slot.entry, slot.hash);
    }
    const size_t mask = cells.size() - 1;
    size_t i = size_t(hash >> 20) & mask;
    while (cells[i].entry) i = (i + 1) & mask;
    cells[i] = Slot{hash, e};
    ++used;
    ++count;
}

void FontShapes::Table::Remove(const Entry* e, quint64 hash) {
    if (cells.empty()) return;
    const size_t mask = cells.size() - 1;
    for (size_t i = size_t(hash >> 20) & mask; cells[i].entry; i = (i + 1) & mask)
        if (cells[i].entry == e) {
            cells[i].entry = kGone;
            --count;
            return;
        }
}

void FontShapes::Touch(Entry& e) {
    if (e.self != m_order.begin()) m_order.splice(m_order.begin(), m_order, e.self);
    if (e.shaped.maskState == ShapedText::Mask::Made && e.shaped.maskPlace != m_masked.begin())
        m_masked.splice(m_masked.begin(), m_masked, e.shaped.maskPlace);
}

void FontShapes::DropMask(ShapedText& shaped) {
    m_maskBytes -= shaped.mask.Charge();
    m_masked.erase(shaped.maskPlace);
    shaped.mask = TextMask();
    shaped.maskState = ShapedText::Mask::NotMade;
}

void FontShapes::DropOldest() {
    Entry& e = m_order.back();
    m_byText.Remove(&e, e.textHash);
    if (e.byUtf8) m_byUtf8.Remove(&e, e.utf8Hash);
    if (e.shaped.maskState == ShapedText::Mask::Made) DropMask(e.shaped);
    for (Recent& recent : m_recent)
        if (recent.entry == &e) recent.entry = nullptr;
    m_order.pop_back();
}

FontShapes::Iter FontShapes::Find(const QString& text) {
    const quint64 hash = HashText(text);
    if (Entry* e = m_byText.Find(hash, [&](const Entry& e) { return e.text == text; })) {
        Touch(*e);
        return e->self;
    }
    if ((int)m_order.size() >= kCapacity) DropOldest();
    ++t_counts.made;
    m_order.push_front(Entry{text, {}, {}, false, {}, hash, 0});
    Iter it = m_order.begin();
    it->self = it;
    m_byText.Add(&*it, hash);
    return it;
}

void FontShapes::Shape(ShapedText& out, const QString& text) {
    out.shaped = true;
    out.runsDrawable = RunsDrawable(text, m_font);
    if (!out.runsDrawable || text.isEmpty()) return;
    if (Compose(out, text)) return;
    QList<QGlyphRun> runs;
    qreal advance = 0;
    if (!LayOut(text, m_font, runs, advance)) {
        out.runsDrawable = false;
        return;
    }
    SetRuns(out, std::move(runs), advance);
}

const FontShapes::CharGlyph& FontShapes::Char(char16_t c) {
    auto found = m_chars.find(c);
    if (found != m_chars.end()) return found->second;
    if (m_chars.size() >= kCharCapacity) {
        m_chars.clear();
        m_pairs.clear();
        ++m_pairsEmptied;
        ++m_charsEmptied;
        m_charMasks = 0;
    }
    CharGlyph g;
    QList<QGlyphRun> runs;
    const QChar ch(c);
    // a character of its own: one glyph, neither a surrogate half nor a mark (which joins
    // the character before it), and one the runs draw as the painter does
    if (!ch.isSurrogate() && !ch.isMark() && RunsDrawable(QString(ch), m_font) &&
        LayOut(QString(ch), m_font, runs, g.advance) && runs.size() == 1 &&
        runs[0].glyphIndexes().size() == 1) {
        g.ok = true;
        g.font = runs[0].rawFont();
        g.index = runs[0].glyphIndexes()[0];
        g.at = runs[0].positions()[0];
    }
    return m_chars.emplace(c, std::move(g)).first->second;
}

bool FontShapes::PairShapesAlone(char16_t a, char16_t b) {
    const uint32_t key = uint32_t(a) << 16 | b;
    auto found = m_pairs.find(key);
    if (found != m_pairs.end()) return found->second;
    // copies: looking up the second may empty the kept glyphs
    const CharGlyph ga = Char(a);
    const CharGlyph gb = Char(b);
    bool alone = false;
    QList<QGlyphRun> runs;
    qreal advance = 0;
    if (ga.ok && gb.ok && LayOut(QString(QChar(a)) + QChar(b), m_font, runs, advance) &&
        advance == ga.advance + gb.advance) {
        // the pair's glyphs, fonts and places are each character's own, the second moved on
        // by the first's advance: no kerning, ligature or other shaping joins them
        std::vector<std::pair<const QGlyphRun*, int>> glyphs;
        for (const QGlyphRun& run : runs)
            for (int i = 0; i < run.glyphIndexes().size(); ++i) glyphs.emplace_back(&run, i);
        auto same = [](const std::pair<const QGlyphRun*, int>& got, const CharGlyph& want, qreal dx) {
            const QGlyphRun& run = *got.first;
            return run.rawFont() == want.font && run.glyphIndexes()[got.second] == want.index &&
                   run.positions()[got.second] == want.at + QPointF(dx, 0);
        };
        alone = glyphs.size() == 2 && same(glyphs[0], ga, 0) && same(glyphs[1], gb, ga.advance);
    }
    if (m_pairs.size() >= kPairCapacity) {
        m_pairs.clear();
        ++m_pairsEmptied;
    }
    m_pairs.emplace(key, alone);
    return alone;
}

const FontShapes::Joined& FontShapes::JoinedPiece(QStringView piece) {
    const QString key = piece.toString();
    auto found = m_joined.constFind(key);
    if (found != m_joined.cend()) return *found;
    if (size_t(m_joined.size()) >= kJoinedCapacity) m_joined.clear();
    Joined j;
    j.ok = LayOut(key, m_font, j.runs, j.advance);
    return *m_joined.insert(key, std::move(j));
}

bool FontShapes::PutTogether(const QString& text, ShapedText* out, qreal& advance) {
    // The pieces: characters of their own, and the characters their shaping joins (a pair
    // kerned, a ligature), each such run laid out alone; between two pieces the characters
    // shape as they do alone.
    const qsizetype n = text.size();
    qsizetype ends[kMostPieces];
    int pieces = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (!Char(text[i].unicode()).ok) return false;
        if (i && PairShapesAlone(text[i - 1].unicode(), text[i].unicode())) {
            if (pieces == kMostPieces) return false;
            ends[pieces++] = i;
        } else if (i && (pieces ? i - ends[pieces - 1] : i) >= kLongestJoined) {
            return false;
        }
    }
    if (pieces == kMostPieces) return false;
    ends[pieces++] = n;
    // (the pairs were checked after the characters: a capacity reached in between emptied
    // the kept glyphs, which are looked up again here)
    QList<QGlyphRun> runs;
    QList<quint32> indexes;
    QList<QPointF> positions;
    QRawFont font;
    qreal x = 0;
    // the characters and their moves while every glyph stands on a whole pixel
    std::vector<std::pair<char16_t, int>> characters;
    bool whole = out != nullptr;
    auto isWhole = [](qreal v) { return v == qreal(qRound(v)); };
    auto flush = [&] {
        if (indexes.isEmpty()) return;
        QGlyphRun run;
        run.setRawFont(font);
        run.setGlyphIndexes(indexes);
        run.setPositions(positions);
        runs.push_back(run);
        indexes.clear();
        positions.clear();
    };
    auto put = [&](const QRawFont& f, quint32 index, QPointF at) {
        if (!(f == font)) {
            flush();
            font = f;
        }
        indexes.push_back(index);
        positions.push_back(at + QPointF(x, 0));
    };
    for (int k = 0, start = 0; k < pieces; start = int(ends[k++])) {
        if (ends[k] - start == 1) {
            const CharGlyph g = Char(text[start].unicode());
            if (!g.ok) return false;
            if (out) put(g.font, g.index, g.at);
            if (whole && isWhole(x) && isWhole(g.at.x()) && isWhole(g.at.y()))
                characters.emplace_back(text[start].unicode(), qRound(x));
            else
                whole = false;
            x += g.advance;
            continue;
        }
        whole = false;
        // a copy: looking up the next may empty the kept pieces
        const Joined j = JoinedPiece(QStringView(text).mid(start, ends[k] - start));
        if (!j.ok) return false;
        if (out)
            for (const QGlyphRun& run : j.runs) {
                const QList<quint32> glyphs = run.glyphIndexes();
                const QList<QPointF> at = run.positions();
                for (qsizetype g = 0; g < glyphs.size(); ++g) put(run.rawFont(), glyphs[g], at[g]);
            }
        x += j.advance;
    }
    advance = x;
    if (out) {
        flush();
        SetRuns(*out, std::move(runs), x);
        if (whole) out->characters = std::move(characters);
    }
    return true;
}

bool FontShapes::Compose(ShapedText& out, const QString& text) {
    qreal advance = 0;
    return PutTogether(text, &out, advance);
}

bool FontShapes::ComposedWidth(const QString& text, int& width) {
    qreal advance = 0;
    if (text.isEmpty() || !RunsDrawable(text, m_font) || !PutTogether(text, nullptr, advance)) return false;
    // the rounding SetRuns gives a composed text drawn before it was measured
    width = qRound(advance);
    return true;
}

void FontShapes::Complete(Entry& e, bool forDrawing) {
    if (forDrawing && !e.shaped.shaped) Shape(e.shaped, e.text);
    if (!e.shaped.measured) {
        // A value measured before it is drawn (its width places it) is summed from its
        // characters where drawing would put it together from them: the same advances
        // the metrics add up, without laying the text out.
        if (!ComposedWidth(e.text, e.shaped.width)) {
            ++t_counts.laidOut;
            e.shaped.width = m_metrics.horizontalAdvance(e.text);
        }
        e.shaped.measured = true;
    }
}

const ShapedText& FontShapes::Get(const QString& text, bool forDrawing) {
    Iter it = Find(text);
    Complete(*it, forDrawing);
    return it->shaped;
}

const ShapedText& FontShapes::GetUtf8(const std::string& bytes, bool forDrawing,
                                      const QString** text) {
    // (by the hash first: the entries themselves are seldom in the cache when a figure's
    // labels come round again)
    const quint64 hash = HashBytes(bytes);
    for (const Recent& recent : m_recent)
        if (Entry* e = recent.entry; e && recent.hash == hash && e->byUtf8 && e->utf8 == bytes) {
            Touch(*e);
            Complete(*e, forDrawing);
            *text = &e->text;
            return e->shaped;
        }
    Entry* e = m_byUtf8.Find(hash, [&](const Entry& e) { return e.utf8 == bytes; });
    if (e) {
        Touch(*e);
    } else {
        e = &*Find(ToQ(bytes));
        // malformed UTF-8 of several spellings reads as one text: only the first is kept
        if (!e->byUtf8) {
            e->utf8 = bytes;
            e->byUtf8 = true;
            e->utf8Hash = hash;
            m_byUtf8.Add(e, hash);
        }
    }
    m_recent[m_recentNext] = Recent{hash, e};
    m_recentNext = (m_recentNext + 1) % int(std::size(m_recent));
    Complete(*e, forDrawing);
    *text = &e->text;
    return e->shaped;
}

namespace {
constexpr int kMaskMargin = 4;  // emboldened and slanted glyphs reach past their outlines
constexpr int kMaxMaskPixels = 64 * 1024;

// The pixels of one layer gathered in a buffer of the whole area, cut to what they cover.
void TakeLayer(TextMask& mask, std::vector<uchar>& buffer, const QRect& area) {
    const int w = area.width(), h = area.height();
    int left = w, right = -1, top = h, bottom = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (buffer[size_t(y) * w + x]) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    if (right < 0) return;
    TextMask::Layer layer;
    layer.rect = QRect(area.left() + left, area.top() + top, right - left + 1, bottom - top + 1);
    layer.coverage.reserve(size_t(layer.rect.width()) * layer.rect.height());
    for (int y = top; y <= bottom; ++y) {
        uchar* row = buffer.data() + size_t(y) * w;
        layer.coverage.insert(layer.coverage.end(), row + left, row + right + 1);
        std::fill(row + left, row + right + 1, uchar(0));
    }
    mask.layers.push_back(std::move(layer));
}

// Draws the runs glyph by glyph in white on black: what each glyph leaves in a colour
// channel is its coverage, as the engine blends a glyph of plain coverage (c * a + d * (1 -
// a) per channel). Glyphs of colour or of sub-pixel coverage leave the channels unequal:
// no mask then.
bool MakeMask(TextMask& mask, const ShapedText& shaped) {
    const QRect area = shaped.ink.toAlignedRect().adjusted(-kMaskMargin, -kMaskMargin,
                                                             kMaskMargin, kMaskMargin);
    if (area.isEmpty() || qint64(area.width()) * area.height() > kMaxMaskPixels) return false;
    QImage scratch(area.size(), QImage::Format_RGB32);
    std::vector<uchar> layer(size_t(area.width()) * area.height(), 0);
    std::vector<std::pair<int, uchar>> glyph;
    QPainter p(&scratch);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setPen(QColor(255, 255, 255));
    const QPointF origin(-area.left(), -area.top());
    for (const QGlyphRun& run : shaped.runs) {
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < indexes.size(); ++i) {
            p.fillRect(scratch.rect(), QColor(0, 0, 0));
            QGlyphRun one(run);
            one.setGlyphIndexes({indexes[i]});
            one.setPositions({positions[i]});
            p.drawGlyphRun(origin, one);
            glyph.clear();
            bool shared = false;
            for (int y = 0; y < area.height(); ++y) {
                const QRgb* row = reinterpret_cast<const QRgb*>(scratch.constScanLine(y));
                for (int x = 0; x < area.width(); ++x) {
                    const QRgb v = row[x] & 0xffffff;
                    if (!v) continue;
                    const int c = qRed(v);
                    if (qGreen(v) != c || qBlue(v) != c) return false;
                    // a glyph reaching the border may have been cut by it
                    if (x == 0 || y == 0 || x == area.width() - 1 || y == area.height() - 1)
                        return false;
                    const int k = y * area.width() + x;
                    if (layer[size_t(k)]) shared = true;
                    glyph.emplace_back(k, uchar(c));
                }
            }
            if (shared) TakeLayer(mask, layer, area);
            for (const auto& [k, c] : glyph) layer[size_t(k)] = c;
        }
    }
    TakeLayer(mask, layer, area);
    return true;
}
}  // namespace

bool GlyphBlendingAsMasks() {
    // Text drawn through the painter in a colour over a background, against its coverage
    // drawn in white on black, blended as the writer blends it: once per process, so that
    // a toolkit or font engine that blends its own way (with gamma correction, say) keeps
    // every text on the painter.
    static const bool known = [] {
        const QFont font = FontFromLogFont(DefaultLogFont());
        const QString text = QStringLiteral("Wg0.6%(");
        auto draw = [&](QRgb background, QRgb colour) {
            QImage image(80, 24, QImage::Format_RGB32);
            image.fill(background);
            QPainter p(&image);
            p.setRenderHint(QPainter::TextAntialiasing, true);
            p.setFont(font);
            p.setPen(QColor::fromRgb(colour));
            p.drawText(QPoint(2, 17), text);
            return image;
        };
        auto mul = [](int x, int a) {
            const int t = x * a;
            return (t + (t >> 8) + 0x80) >> 8;
        };
        const QImage mask = draw(0xff000000, 0xffffffff);
        const QRgb background = 0xff3a6b9c, colour = 0xffc86432;
        const QImage image = draw(background, colour);
        for (int y = 0; y < mask.height(); ++y)
            for (int x = 0; x < mask.width(); ++x) {
                const QRgb m = mask.pixel(x, y), v = image.pixel(x, y);
                const int a = qRed(m);
                if (qGreen(m) != a || qBlue(m) != a) return false;
                if (qRed(v) != mul(qRed(colour), a) + mul(qRed(background), 255 - a) ||
                    qGreen(v) != mul(qGreen(colour), a) + mul(qGreen(background), 255 - a) ||
                    qBlue(v) != mul(qBlue(colour), a) + mul(qBlue(background), 255 - a))
                    return false;
            }
        return true;
    }();
    return known;
}

const TextMask* FontShapes::CharMask(char16_t c) {
    auto found = m_chars.find(c);
    if (found == m_chars.end()) {
        Char(c);
        found = m_chars.find(c);
    }
    return GlyphMask(found->second);
}

const TextMask* FontShapes::GlyphMask(CharGlyph& g) {
    if (g.maskState == ShapedText::Mask::NotMade) {
        // (a few hundred characters make a page of figures and words; a font showing more
        // keeps its texts' own masks only)
        if (m_charMasks >= kCharMasks) return nullptr;
        ++m_charMasks;
        g.maskState = ShapedText::Mask::None;
        if (g.ok) {
            ShapedText alone;
            QGlyphRun run;
            run.setRawFont(g.font);
            run.setGlyphIndexes({g.index});
            run.setPositions({g.at});
            alone.runs = {run};
            alone.ink = run.boundingRect();
            if (MakeMask(g.mask, alone)) {
                g.maskState = ShapedText::Mask::Made;
                g.mask.copies = TextMask::kMostPainted;
            }
        }
    }
    return g.maskState == ShapedText::Mask::Made ? &g.mask : nullptr;
}

const std::vector<std::pair<const TextMask*, int>>* FontShapes::CharacterMasks(const ShapedText& shaped) {
    if (shaped.characters.empty()) return nullptr;
    m_characterMasks.clear();
    const size_t before = m_charsEmptied;
    for (const auto& [c, dx] : shaped.characters) {
        const TextMask* m = CharMask(c);
        if (!m || m->layers.size() > 1) return nullptr;
        m_characterMasks.emplace_back(m, dx);
    }
    // (the kept glyphs emptied on the way: the masks found before are gone)
    if (m_charsEmptied != before) return nullptr;
    ++t_counts.writtenByCharacters;
    return &m_characterMasks;
}

namespace {
// The UTF-16 unit of the character of bytes at i (moved past it); false for a character
// outside the basic plane, a surrogate or malformed bytes.
bool NextUnit(const std::string& bytes, size_t& i, char16_t& c) {
    const size_t n = bytes.size();
    const unsigned char b0 = static_cast<unsigned char>(bytes[i]);
    if (b0 < 0x80) {
        c = b0;
        i += 1;
        return true;
    }
    auto more = [&](size_t k) { return i + k < n && (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80; };
    if (b0 >= 0xC2 && b0 < 0xE0 && more(1)) {
        c = char16_t((b0 & 0x1F) << 6 | (bytes[i + 1] & 0x3F));
        i += 2;
        return true;
    }
    if (b0 >= 0xE0 && b0 < 0xF0 && more(1) && more(2)) {
        const unsigned v = unsigned(b0 & 0x0F) << 12 | unsigned(bytes[i + 1] & 0x3F) << 6 | unsigned(bytes[i + 2] & 0x3F);
        if (v < 0x800 || (v >= 0xD800 && v < 0xE000)) return false;  // overlong, surrogate
        c = char16_t(v);
        i += 3;
        return true;
    }
    return false;
}
}  // namespace

FontShapes::CharGlyph& FontShapes::CharSeen(char16_t c) {
    CharSlot& slot = m_charSlots[c % kCharSlots];
    if (slot.glyph && slot.c == c && slot.emptied == m_charsEmptied) return *slot.glyph;
    auto found = m_chars.find(c);
    if (found == m_chars.end()) {
        Char(c);
        found = m_chars.find(c);
    }
    // (elements of the map stay where they are until it is emptied, which `emptied` tells)
    slot = CharSlot{c, m_charsEmptied, &found->second};
    return found->second;
}

bool FontShapes::PairAloneSeen(char16_t a, char16_t b) {
    const uint32_t key = uint32_t(a) << 16 | b;
    PairSlot& slot = m_pairSlots[(key * 0x9e3779b1u) >> (32 - kPairSlotBits)];
    if (slot.known && slot.key == key && slot.emptied == m_pairsEmptied) return slot.alone;
    const bool alone = PairShapesAlone(a, b);
    slot = PairSlot{key, m_pairsEmptied, true, alone};
    return alone;
}

const std::vector<std::pair<const TextMask*, int>>* FontShapes::CharacterRun(const std::string& bytes, int& width) {
    if (bytes.empty()) return nullptr;
    m_characterMasks.clear();
    const size_t before = m_charsEmptied;
    qreal x = 0;
    char16_t previous = 0;
    auto isWhole = [](qreal v) { return v == qreal(qRound(v)); };
    for (size_t i = 0; i < bytes.size();) {
        char16_t c;
        if (!NextUnit(bytes, i, c)) return nullptr;
        // (as PutTogether puts such a text together: the pair first, then the character)
        if (!m_characterMasks.empty() && !PairAloneSeen(previous, c)) return nullptr;
        CharGlyph& g = CharSeen(c);
        if (!g.ok || !isWhole(x) || !isWhole(g.at.x()) || !isWhole(g.at.y())) return nullptr;
        const TextMask* m = GlyphMask(g);
        if (!m || m->layers.size() > 1) return nullptr;
        m_characterMasks.emplace_back(m, qRound(x));
        x += g.advance;
        previous = c;
    }
    // (the kept glyphs emptied on the way: the masks found before are gone)
    if (m_charsEmptied != before) return nullptr;
    // the rounding SetRuns gives the text put together
    width = qRound(x);
    ++t_counts.writtenByCharacters;
    return &m_characterMasks;
}

const TextMask* FontShapes::Mask(const ShapedText& constShaped) {
    // the entry is one of this set's own
    ShapedText& shaped = const_cast<ShapedText&>(constShaped);
    if (shaped.maskState == ShapedText::Mask::Made) return &shaped.mask;
    if (shaped.maskState == ShapedText::Mask::None || !shaped.runsDrawable) return nullptr;
    if (shaped.draws < kDrawsBeforeMask) {
        ++shaped.draws;
        return nullptr;
    }
    shaped.characters = {};
    TextMask mask;
    if (!MakeMask(mask, shaped)) {
        shaped.maskState = ShapedText::Mask::None;
        return nullptr;
    }
    const size_t bytes = mask.Charge();
    if (m_maskBytes + bytes > kMaskBytes) DropOldestMasks(shaped, bytes);
    if (m_maskBytes + bytes > kMaskBytes) {
        shaped.maskState = ShapedText::Mask::None;
        return nullptr;
    }
    m_maskBytes += bytes;
    shaped.mask = std::move(mask);
    shaped.maskState = ShapedText::Mask::Made;
    // (its entry was just asked for: the front of the masked ones is its place)
    m_masked.push_front(&shaped);
    shaped.maskPlace = m_masked.begin();
    return &shaped.mask;
}

void FontShapes::DropOldestMasks(const ShapedText& keep, size_t more) {
    // the least recently drawn give up their masks, down to seven eighths of the bound
    const size_t target = kMaskBytes - kMaskBytes / 8;
    auto it = m_masked.end();
    while (it != m_masked.begin() && m_maskBytes + more > target) {
        ShapedText& shaped = **--it;
        if (&shaped == &keep) continue;
        ++it;  // (the walk goes on from the one after, which stays)
        DropMask(shaped);
    }
}

std::shared_ptr<FontShapes> ShapesForFont(const QFont& font) {
    auto& fonts = t_fonts.fonts;
    for (auto it = fonts.begin(); it != fonts.end(); ++it)
        if ((*it)->Font() == font && (*it)->Font().hintingPreference() == font.hintingPreference()) {
            if (it != fonts.begin()) fonts.splice(fonts.begin(), fonts, it);
            return fonts.front();
        }
    if ((int)fonts.size() >= ThreadFonts::kFonts) fonts.pop_back();
    fonts.push_front(std::make_shared<FontShapes>(font));
    return fonts.front();
}

namespace {
struct ThreadLogFonts {
    static constexpr int kFonts = 8;
    struct Item {
        LOGFONT lf;
        LogFontChoice choice;
    };
    std::list<Item> items;  // most recently selected first
};
thread_local ThreadLogFonts t_logFonts;
}  // namespace

// the fields FontFromLogFont reads
bool SameFont(const LOGFONT& a, const LOGFONT& b) {
    return a.lfHeight == b.lfHeight && (a.lfWeight >= 600) == (b.lfWeight >= 600) &&
           (a.lfItalic != 0) == (b.lfItalic != 0) && (a.lfUnderline != 0) == (b.lfUnderline != 0) &&
           (a.lfStrikeOut != 0) == (b.lfStrikeOut != 0) && a.lfFaceName == b.lfFaceName;
}

const LogFontChoice& FontForLogFont(const LOGFONT& lf) {
    auto& items = t_logFonts.items;
    for (auto it = items.begin(); it != items.end(); ++it)
        if (SameFont(it->lf, lf)) {
            if (it != items.begin()) items.splice(items.begin(), items, it);
            return items.front().choice;
        }
    if ((int)items.size() >= ThreadLogFonts::kFonts) items.pop_back();
    QFont font = FontFromLogFont(lf);
    std::shared_ptr<FontShapes> shapes = ShapesForFont(font);
    items.push_front(ThreadLogFonts::Item{lf, LogFontChoice{std::move(font), std::move(shapes)}});
    return items.front().choice;
}

}  // namespace platform
