// Drawing's shortcuts (shaped text kept for reuse, text written straight into the image,
// runs of lines drawn in one go) change nothing on screen: every scene is drawn with them
// off, then on four times (laying out; reusing the layout; making masks of texts drawn
// before and writing from them; reusing the masks), and the pixels compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/App.h"
#include "platform/Gdi.h"

namespace {

constexpr int kW = 700, kH = 560;

struct Dib {
    CBitmap bmp;
    CDC dc;
    void* bits = nullptr;
    explicit Dib(bool fill = true) {
        dc.CreateCompatibleDC(nullptr);
        bmp.CreateDIBSection(kW, kH, &bits);
        dc.SelectObject(&bmp);
        if (fill) dc.FillSolidRect(CRect(0, 0, kW, kH), RGB(20, 30, 40));
    }
};

// What scenes are drawn on: a DIB section (32-bit premultiplied) filled with one colour or
// left transparent, or a bitmap compatible with a memory DC (32-bit opaque), whose pixels
// are copied into a DIB section to be compared.
enum class Target { Dib, TransparentDib, Compatible };
const char* const kTargetNames[] = {"dib", "transparent dib", "compatible bitmap"};

// Stripes of many colours under the right half of the image.
void Stripes(CDC& dc) {
    for (int x = kW / 2; x < kW; x += 5)
        dc.FillSolidRect(x, 0, 5, kH, RGB(x * 37 % 256, x * 91 % 256, x * 13 % 256));
}

struct Canvas {
    Dib dib;
    CDC mem;
    CBitmap bmp;
    Target target;
    explicit Canvas(Target t) : dib(t == Target::Dib), target(t) {
        if (t != Target::Compatible) return;
        mem.CreateCompatibleDC(nullptr);
        bmp.CreateCompatibleBitmap(&mem, kW, kH);
        mem.SelectObject(&bmp);
        mem.FillSolidRect(CRect(0, 0, kW, kH), RGB(20, 30, 40));
    }
    CDC& Dc() { return target == Target::Compatible ? mem : dib.dc; }
    const uint32_t* Pixels() {
        if (target == Target::Compatible) dib.dc.BitBlt(0, 0, kW, kH, &mem, 0, 0, SRCCOPY);
        return static_cast<const uint32_t*>(dib.bits);
    }
};

struct ShortcutsOn {
    ~ShortcutsOn() { platform::SetDrawingShortcuts(true); }
};

// Pixels that differ between the scene drawn without shortcuts and with them (each of four
// times); the first differing pixel in *where.
int Differences(const std::function<void(CDC&)>& scene, std::string* where,
                Target target = Target::Dib) {
    ShortcutsOn restore;
    platform::SetDrawingShortcuts(false);
    Canvas plain(target);
    scene(plain.Dc());
    const auto* a = plain.Pixels();
    platform::SetDrawingShortcuts(true);
    int diff = 0;
    for (int round = 0; round < 4; ++round) {
        Canvas fast(target);
        scene(fast.Dc());
        const auto* b = fast.Pixels();
        for (int i = 0; i < kW * kH; ++i)
            if (a[i] != b[i]) {
                if (!diff++ && where)
                    *where = "round " + std::to_string(round) + " at (" + std::to_string(i % kW) +
                             "," + std::to_string(i / kW) + ")";
            }
    }
    return diff;
}

struct FontCase {
    const char* name;
    int height, weight;
    bool italic, underline;
    const char* face;
};

const FontCase kFonts[] = {
    {"stock", 0, 0, false, false, nullptr},
    {"song 12", -12, 400, false, false, "宋体"},
    {"song 24", -24, 400, false, false, "宋体"},
    {"bold 13", -13, 700, false, false, "Arial"},
    {"italic 16", -16, 400, true, false, "Times New Roman"},
    {"underlined 14", -14, 400, false, true, "宋体"},
};

const char* const kTexts[] = {
    "0.618(42.22)", "压力位", "MA5: 51.23", "混合 Mixed 文本 text", "  leading and trailing  ",
    "a&b&&c",       "tab\there", "", "العربية 12", "e\xcc\x81\xcc\x81 fi ffl", "2020/01/02",
};

// Makes `font` of the face and selects it into dc.
void SelectFace(CDC& dc, CFont& font, const char* face, int height, int weight = 400,
                bool italic = false, bool underline = false) {
    LOGFONT lf;
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfUnderline = underline;
    lf.lfFaceName = face;
    font.CreateFontIndirect(&lf);
    dc.SelectObject(&font);
}

TEST(DrawingShortcuts, TextLooksTheSameLaidOutAgainOrReused) {
    for (const FontCase& f : kFonts) {
        SCOPED_TRACE(f.name);
        auto scene = [&](CDC& dc) {
            CFont font;
            if (f.face) {
                SelectFace(dc, font, f.face, f.height, f.weight, f.italic, f.underline);
            }
            dc.SetTextColor(RGB(250, 240, 10));
            dc.SetBkColor(RGB(90, 0, 90));
            int y = 2, k = 0;
            for (const char* text : kTexts) {
                dc.SetBkMode(k % 3 == 0 ? OPAQUE : TRANSPARENT);
                const UINT align[] = {TA_LEFT | TA_TOP, TA_CENTER | TA_BASELINE, TA_RIGHT | TA_BOTTOM};
                dc.SetTextAlign(align[k % 3]);
                dc.TextOut(k % 3 == 0 ? 3 : k % 3 == 1 ? 80 : 158, y + (k % 3 ? 14 : 0), text);
                CRect rc(162, y, 318, y + 18);
                const UINT formats[] = {DT_SINGLELINE | DT_VCENTER | DT_CENTER,
                                        DT_SINGLELINE | DT_RIGHT | DT_END_ELLIPSIS,
                                        DT_LEFT | DT_NOPREFIX | DT_EXPANDTABS, DT_SINGLELINE | DT_NOCLIP};
                dc.DrawText(text, &rc, formats[k % 4]);
                // a rectangle of just the text's extent, as labels are placed
                const CSize ext = dc.GetTextExtent(text);
                CRect tight(330 + k % 4, y, 330 + k % 4 + ext.cx, y + ext.cy);
                dc.DrawText(text, &tight, DT_SINGLELINE | DT_LEFT | DT_NOPREFIX);
                y += 17;
                ++k;
            }
            dc.SetTextAlign(TA_LEFT | TA_TOP);
            // wrapped lines and a viewport moved by a few pixels
            dc.SetViewportOrg(3, -2);
            CRect wrap(4, y, 150, kH);
            dc.DrawText("第一行很长的文字会折行 and words wrap here\n第二行", &wrap, DT_WORDBREAK);
            // texts cut by their rectangle and by the DC's clip, of one rectangle or of several
            dc.IntersectClipRect(0, 0, 500, 400);
            for (int k = 0; k < 2; ++k) {
                if (k) dc.ExcludeClipRect(420, 0, 440, 560);
                CRect cut(380 + 5 * k, 10 + 40 * k, 470, 22 + 40 * k);
                dc.DrawText("0.618(42.22) 压力位 cut", &cut, DT_SINGLELINE | DT_LEFT);
                CRect over(430, 30 + 40 * k, 520, 60 + 40 * k);
                dc.DrawText("1.500(39.25)", &over, DT_SINGLELINE | DT_LEFT);
            }
            dc.SelectClipRgn(nullptr);
            dc.SetViewportOrg(0, 0);
        };
        std::string where;
        EXPECT_EQ(Differences(scene, &where), 0) << where;
    }
}

TEST(DrawingShortcuts, TextDrawnAgainOverFillsShowsWhatTheToolkitDraws) {
    // Labels as a value panel and hover labels draw them: the same few texts again and
    // again over fills of their own, the text's colour and the fill's changing between
    // drawings, a fill with one odd pixel under the text, a fill the clip or the text's
    // rectangle cuts the text out of, a fill too small for the text, and no fill at all.
    const char* const texts[] = {"12.34", "开盘", "2026/11/09,一", "-0.66%", "89.54"};
    const COLORREF inks[] = {RGB(255, 255, 255), RGB(255, 60, 60), RGB(0, 230, 0)};
    const COLORREF fills[] = {RGB(0, 0, 0), RGB(16, 16, 48), RGB(200, 200, 200)};
    for (const FontCase& f : kFonts) {
        SCOPED_TRACE(f.name);
        auto scene = [&](CDC& dc) {
            Stripes(dc);
            CFont font;
            if (f.face) SelectFace(dc, font, f.face, f.height, f.weight, f.italic, f.underline);
            dc.SetBkMode(TRANSPARENT);
            // colours change every second pass; the second of each pair has an odd pixel
            // in the middle of the text
            for (int pass = 0; pass < 6; ++pass)
                for (int k = 0; k < 5; ++k) {
                    const int x = 8 + 120 * (k % 5), y = 6 + 30 * pass + 200 * (k % 2);
                    CRect box(x, y, x + 100, y + 24);
                    dc.FillSolidRect(&box, fills[(pass / 2 + k) % 3]);
                    const int w = dc.GetTextExtent(texts[k]).cx;
                    const int middle[] = {x + 50, x + 100 - w / 2, x + w / 2};
                    if (pass % 2) dc.SetPixel(middle[k % 3], y + 12, RGB(1, 2, 3));
                    dc.SetTextColor(inks[(pass / 2 + 2 * k) % 3]);
                    CRect at = box;
                    const UINT formats[] = {DT_SINGLELINE | DT_VCENTER | DT_CENTER,
                                            DT_SINGLELINE | DT_VCENTER | DT_RIGHT,
                                            DT_SINGLELINE | DT_VCENTER | DT_LEFT};
                    dc.DrawText(texts[k], &at, formats[k % 3]);
                    dc.TextOut(x + 2, y + 420 - 200 * (k % 2), texts[k]);
                }
            // one text in colours that alternate, come back after a third, and change with
            // the fill under them (a figure red on one bar, green on the next, white on a
            // label): each drawing over a fresh fill where the one before it was
            const int inkOrder[] = {0, 1, 0, 1, 2, 0, 2, 1, 1, 0};
            const int fillOrder[] = {0, 0, 0, 0, 0, 0, 1, 1, 0, 1};
            for (int i = 0; i < 10; ++i) {
                CRect box(596, 20 + 22 * (i % 5), 690, 40 + 22 * (i % 5));
                dc.FillSolidRect(&box, fills[fillOrder[i]]);
                dc.SetTextColor(inks[inkOrder[i]]);
                dc.DrawText(texts[0], &box, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
            }
            // cut by the clip and by a rectangle narrower than the text, over fills
            dc.IntersectClipRect(0, 0, 630, 540);
            for (int k = 0; k < 5; ++k) {
                CRect box(600, 400 + 20 * k, 680, 418 + 20 * k);
                dc.FillSolidRect(&box, fills[k % 3]);
                dc.SetTextColor(inks[k % 3]);
                dc.DrawText(texts[k], &box, DT_SINGLELINE | DT_LEFT);
                CRect narrow(20, 480 + 14 * (k % 4), 36, 494 + 14 * (k % 4));
                dc.FillSolidRect(&narrow, fills[k % 3]);
                dc.DrawText(texts[k], &narrow, DT_SINGLELINE | DT_LEFT);
            }
            dc.SelectClipRgn(nullptr);
        };
        std::string where;
        EXPECT_EQ(Differences(scene, &where), 0) << where;
    }
}

TEST(DrawingShortcuts, TextInRectanglesOfItsExtentShowsNothingPastThem) {
    // every printable ASCII character, common CJK ones and labels, each in a rectangle of
    // just its extent (where the glyphs fit, the rectangle's clip is left out): a glyph
    // reaching past its measured ink would show outside with the shortcut
    std::vector<std::string> texts;
    for (char c = 33; c < 127; ++c) texts.push_back(std::string(1, c));
    for (const char* t : {"国", "压", "力", "位", "日", "线", "量", "第", "二", "行", "、", "。", "（", "）",
                          "黄", "金", "分", "割", "周", "期", "趋", "势", "通", "道", "回", "归", "带", "箱", "体",
                          "0.618(42.22)", "100.0%(43.50)", "-9.38%", "MA5: 51.23", "ÀÉÎÕÜ", "gjpqy|"})
        texts.push_back(t);
    struct Face {
        const char* face;
        int height, weight;
        bool italic;
    };
    const Face faces[] = {{"宋体", -12, 400, false},           {"宋体", -16, 700, false},
                          {"Arial", -13, 400, false},          {"Times New Roman", -15, 400, true},
                          {"Arial", -22, 700, false},          {"宋体", -9, 400, false},
                          {"", -12, 400, false},               {"", -13, 400, false},
                          {"", -14, 400, false},               {"", -18, 400, false},
                          {"", 16, 400, false},                {"宋体", -11, 400, false},
                          {"宋体", -14, 400, false},           {"宋体", -20, 400, false},
                          {"宋体", -30, 400, false},           {"Times New Roman", -17, 400, false},
                          {"Courier New", -13, 400, false},    {"黑体", -15, 400, false}};
    for (const Face& f : faces) {
        SCOPED_TRACE(std::string(f.face) + " " + std::to_string(f.height));
        auto scene = [&](CDC& dc) {
            CFont font;
            SelectFace(dc, font, f.face, f.height, f.weight, f.italic);
            dc.SetBkMode(TRANSPARENT);
            dc.SetTextColor(RGB(255, 255, 255));
            int x = 2, y = 2;
            for (const std::string& t : texts) {
                const CSize ext = dc.GetTextExtent(t);
                if (x + ext.cx + 4 > kW) {
                    x = 2;
                    y += ext.cy + 3;
                }
                for (UINT format : {UINT(DT_LEFT), UINT(DT_CENTER), UINT(DT_RIGHT)}) {
                    CRect rc(x, y, x + ext.cx, y + ext.cy);
                    dc.DrawText(t, &rc, DT_SINGLELINE | DT_NOPREFIX | format);
                }
                x += ext.cx + 4;
            }
        };
        std::string where;
        EXPECT_EQ(Differences(scene, &where), 0) << where;
    }
}

TEST(DrawingShortcuts, TextWrittenIntoTheImageBlendsAsTheToolkitDoes) {
    // texts of several fonts and colours over backgrounds of many colours, with the
    // background opaque and transparent, unclipped and clipped (to one rectangle, to several,
    // and by the text's own rectangle), on images of every kind the writer takes; glyphs that
    // share pixels (combining marks, slanted letters) among them
    struct Colours {
        COLORREF text, bk;
    };
    const Colours colours[] = {{RGB(255, 255, 255), RGB(0, 0, 0)},
                               {RGB(250, 240, 10), RGB(90, 0, 90)},
                               {RGB(0, 0, 0), RGB(255, 255, 255)},
                               {RGB(17, 200, 133), RGB(240, 10, 60)}};
    struct Face {
        const char* face;
        int height, weight;
        bool italic;
    };
    const Face faces[] = {{"宋体", -12, 400, false},
                          {"Arial", -13, 700, false},
                          {"Times New Roman", -16, 400, true},
                          {"", -14, 400, false},
                          {"黑体", -15, 700, false}};
    const char* const texts[] = {"0.618(42.22) 压力位", "MA5: 51.23 第二行", "fffl VAW To",
                                 "e\xcc\x81\xcc\x81\x61\xcc\x88 \xe2\x80\x9cq\xe2\x80\x9d", "黄金分割 100.0%"};
    for (int t = 0; t < 3; ++t)
        for (const Face& f : faces) {
            SCOPED_TRACE(std::string(kTargetNames[t]) + " " + f.face + " " + std::to_string(f.height));
            auto scene = [&](CDC& dc) {
                Stripes(dc);
                CFont font;
                SelectFace(dc, font, f.face, f.height, f.weight, f.italic);
                for (int ci = 0; ci < 4; ++ci)
                    for (int cm = 0; cm < 3; ++cm) {
                        const int x0 = 6 + cm * 232, y0 = 6 + ci * 136;
                        dc.SetTextColor(colours[ci].text);
                        dc.SetBkColor(colours[ci].bk);
                        if (cm) dc.IntersectClipRect(x0 + 20, y0 + 5, x0 + 170, y0 + 110);
                        if (cm == 2) {
                            dc.ExcludeClipRect(x0 + 60, y0, x0 + 75, y0 + 136);
                            dc.SetViewportOrg(3, -2);
                        }
                        int y = y0;
                        for (int k = 0; k < 5; ++k, y += 22) {
                            const char* text = texts[(k + ci) % 5];
                            dc.SetBkMode((k + cm) % 2 ? OPAQUE : TRANSPARENT);
                            const UINT align[] = {TA_LEFT | TA_TOP, TA_CENTER | TA_BASELINE,
                                                  TA_RIGHT | TA_BOTTOM};
                            dc.SetTextAlign(align[(k + ci) % 3]);
                            dc.TextOut(x0 + 100, y + 12, text);
                            dc.SetTextAlign(TA_LEFT | TA_TOP);
                            // its extent, a rectangle cutting it, none at all
                            const CSize ext = dc.GetTextExtent(text);
                            CRect tight(x0 + 2 + k, y + 10, x0 + 2 + k + ext.cx, y + 10 + ext.cy);
                            dc.DrawText(text, &tight, DT_SINGLELINE | DT_LEFT | DT_NOPREFIX);
                            CRect cut(x0 + 40, y + 4, x0 + 40 + ext.cx / 2, y + 4 + ext.cy - 3);
                            dc.DrawText(text, &cut, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
                            CRect none(x0 + 150, y + 6, x0 + 160, y + 8);
                            dc.DrawText(text, &none, DT_SINGLELINE | DT_RIGHT | DT_NOCLIP);
                        }
                        dc.SelectClipRgn(nullptr);
                        dc.SetViewportOrg(0, 0);
                    }
            };
            std::string where;
            EXPECT_EQ(Differences(scene, &where, Target(t)), 0) << where;
        }
}

TEST(DrawingShortcuts, TextOfMoreMaskThanIsKeptStaysRight) {
    // large texts, many of them and one too large to be kept as a mask at all: the oldest
    // masks go and come back, the largest is drawn from its runs
    auto scene = [](CDC& dc) {
        CFont font;
        SelectFace(dc, font, "宋体", -40);
        dc.SetBkMode(TRANSPARENT);
        for (int i = 0; i < 400; ++i) {
            dc.SetTextColor(RGB(255 - i % 200, i % 256, 90));
            dc.TextOut(i * 37 % 500 - 40, i * 13 % 520 - 10, "压力位 " + std::to_string(i * 7919));
        }
        dc.TextOut(-30, 200, std::string(60, 'W') + " 一条很长很长很长很长很长很长的文字");
    };
    std::string where;
    EXPECT_EQ(Differences(scene, &where), 0) << where;
}

TEST(DrawingShortcuts, TextFarOffOrAtTheImagesEdgesStaysRight) {
    // texts reaching past every edge of the image, and texts and rectangles far off it
    auto scene = [](CDC& dc) {
        dc.SetBkColor(RGB(0, 80, 160));
        dc.SetTextColor(RGB(230, 230, 200));
        for (int k = 0; k < 3; ++k) {
            dc.SetBkMode(k % 2 ? OPAQUE : TRANSPARENT);
            for (const char* text : {"0.618(42.22) 压力位", "MA5: 51.23"}) {
                dc.TextOut(-20, 100 + 20 * k, text);
                dc.TextOut(kW - 30, 200 + 20 * k, text);
                dc.TextOut(300, -6, text);
                dc.TextOut(200 + 90 * k, kH - 5, text);
                CRect edge(kW - 40, kH - 10, kW + 40, kH + 10);
                dc.DrawText(text, &edge, DT_SINGLELINE | DT_LEFT);
                dc.TextOut(1 << 30, 1 << 30, text);
                dc.TextOut(-(1 << 30), 50, text);
                CRect far(-(1 << 30), 10, 1 << 30, 40);
                dc.DrawText(text, &far, DT_SINGLELINE | DT_LEFT);
                CRect below(10, 1 << 29, 100, (1 << 29) + 20);
                dc.DrawText(text, &below, DT_SINGLELINE | DT_LEFT | DT_NOCLIP);
            }
        }
    };
    std::string where;
    EXPECT_EQ(Differences(scene, &where), 0) << where;
}

TEST(DrawingShortcuts, SelectingAFontFollowsWhatItWasMadeAs) {
    // a font object made again while selected, selected again: the new font, also after
    // a saved state brought an older one back
    ShortcutsOn restore;
    auto measure = [](int height, int weight) {
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CFont font;
        SelectFace(dc, font, "Arial", height, weight);
        return dc.GetTextExtent("0.618(42.22) Wide");
    };
    const CSize small = measure(-11, 400), large = measure(-24, 400), bold = measure(-24, 700);
    ASSERT_NE(small, large);
    ASSERT_NE(large, bold);
    for (bool shortcuts : {false, true}) {
        SCOPED_TRACE(shortcuts);
        platform::SetDrawingShortcuts(shortcuts);
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CFont font;
        LOGFONT lf;
        lf.lfHeight = -11;
        lf.lfFaceName = "Arial";
        font.CreateFontIndirect(&lf);
        dc.SelectObject(&font);
        EXPECT_EQ(dc.GetTextExtent("0.618(42.22) Wide"), small);
        font.DeleteObject();
        lf.lfHeight = -24;
        font.CreateFontIndirect(&lf);
        dc.SelectObject(&font);
        EXPECT_EQ(dc.GetTextExtent("0.618(42.22) Wide"), large);
        const int saved = dc.SaveDC();
        CFont other;
        lf.lfWeight = 700;
        other.CreateFontIndirect(&lf);
        dc.SelectObject(&other);
        EXPECT_EQ(dc.GetTextExtent("0.618(42.22) Wide"), bold);
        dc.RestoreDC(saved);
        EXPECT_EQ(dc.GetTextExtent("0.618(42.22) Wide"), large);
        dc.SelectObject(&other);
        EXPECT_EQ(dc.GetTextExtent("0.618(42.22) Wide"), bold);
    }
}

TEST(DrawingShortcuts, MeasuredTextAgreesWithAndWithout) {
    ShortcutsOn restore;
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CFont font;
    SelectFace(dc, font, "宋体", -15);
    for (const char* text : kTexts) {
        SCOPED_TRACE(text);
        platform::SetDrawingShortcuts(false);
        const CSize plain = dc.GetTextExtent(text);
        CRect plainRc(0, 0, 60, 0);
        dc.DrawText(text, &plainRc, DT_CALCRECT | DT_WORDBREAK);
        platform::SetDrawingShortcuts(true);
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(dc.GetTextExtent(text), plain);
            CRect rc(0, 0, 60, 0);
            dc.DrawText(text, &rc, DT_CALCRECT | DT_WORDBREAK);
            EXPECT_EQ(rc, plainRc);
        }
    }
}

// A text drawn before anything measured it takes its width from the layout that drawing
// made; it is the width measuring alone gives (measured here on a thread of its own, whose
// kept texts are its own), in several faces, sizes and weights.
TEST(DrawingShortcuts, TextDrawnBeforeItIsMeasuredHasTheMeasuredWidth) {
    ShortcutsOn restore;
    struct Face {
        const char* name;
        int height, weight;
        bool italic;
    };
    const Face faces[] = {{"宋体", -12, 400, false}, {"宋体", -15, 700, false}, {"Sans", -13, 400, true},
                          {"Monospace", -16, 400, false}, {"Serif", -18, 700, false}};
    std::vector<std::string> texts(std::begin(kTexts), std::end(kTexts));
    for (const char* more : {"MACD(12,26,9)", "VOL: 1250 ", " 12.50%", "1,234,567.89", "Tj' AV fi"})
        texts.push_back(more);
    for (const Face& f : faces) {
        SCOPED_TRACE(f.name + std::to_string(f.height));
        // a mark of this test on every text, so that none was kept from earlier tests
        std::vector<std::string> marked;
        for (const std::string& t : texts) marked.push_back(t + " #" + std::to_string(f.height) + "w");
        std::vector<CSize> measured;
        std::thread([&] {
            CDC dc;
            dc.CreateCompatibleDC(nullptr);
            CFont font;
            SelectFace(dc, font, f.name, f.height, f.weight, f.italic);
            for (const std::string& t : marked) measured.push_back(dc.GetTextExtent(t));
        }).join();
        Dib canvas;
        CFont font;
        SelectFace(canvas.dc, font, f.name, f.height, f.weight, f.italic);
        for (size_t i = 0; i < marked.size(); ++i) {
            canvas.dc.TextOut(10, 10 + int(i) * 20, marked[i]);
            EXPECT_EQ(canvas.dc.GetTextExtent(marked[i]), measured[i]) << marked[i];
        }
    }
}

// Texts put together from their characters' glyphs (those whose neighbours shape as they do
// alone) look as laid out: in faces that kern, join letters into ligatures and fall back to
// another face for Chinese, with values no test drew before, each text placed after the one
// before by its measured extent.
TEST(DrawingShortcuts, TextPutTogetherFromItsCharactersLooksLaidOut) {
    struct Face {
        const char* name;
        int height, weight;
    };
    const Face faces[] = {{"DejaVu Sans", -13, 400}, {"DejaVu Serif", -16, 700}, {"Nimbus Sans", -14, 400},
                          {"宋体", -12, 400},         {"Noto Mono", -15, 400}};
    const char* const words[] = {"AV Wa To Ty LT P. Yo", "fi fl ffi ffl office", "MA5: 12.34",
                                 "VOL 1,250",            "涨跌幅 -3.21%",        "r, y. F. 'A' \"T\"",
                                 "Tj Te Vo We Av",       "11 17 71 77 1.1",     "日线 600519 浦发银行"};
    int seed = 0;
    for (const Face& f : faces) {
        ++seed;
        SCOPED_TRACE(f.name);
        auto scene = [&](CDC& dc) {
            CFont font;
            SelectFace(dc, font, f.name, f.height, f.weight);
            dc.SetTextColor(RGB(250, 240, 10));
            dc.SetBkMode(TRANSPARENT);
            int x = 4, y = 4;
            auto put = [&](const std::string& text) {
                const CSize ext = dc.GetTextExtent(text);
                if (x + ext.cx > kW - 4) x = 4, y += ext.cy + 2;
                if (y + ext.cy > kH) return;
                if ((x + y) % 2)
                    dc.TextOut(x, y, text);
                else {
                    CRect rc(x, y, x + ext.cx, y + ext.cy);
                    dc.DrawText(text, &rc, DT_SINGLELINE | DT_LEFT | DT_NOPREFIX);
                }
                x += ext.cx + 3;
            };
            for (const char* w : words) put(w);
            // values the kept texts do not hold yet (the first drawing with shortcuts puts
            // them together, the later ones find them)
            for (int i = 0; i < 120; ++i) {
                char v[64];
                std::snprintf(v, sizeof v, "%.2f", (seed * 131 + i * 7919 % 10007) / 100.0);
                put(v);
                std::snprintf(v, sizeof v, "MA%d: %.3f", i % 60, (seed * 17 + i * 31) / 7.0);
                put(v);
                // kerned pairs and ligatures among characters of their own
                std::snprintf(v, sizeof v, ",MAVOL%d=%d Tofi", i % 3, seed * 7 + i * 8191 % 99991);
                put(v);
            }
        };
        std::string where;
        EXPECT_EQ(Differences(scene, &where), 0) << where;
    }
}

TEST(DrawingShortcuts, TextDrawnOnceInCellsShowsWhatTheToolkitDraws) {
    // A table's cells as a list pages into rows never shown: every text new (written from its
    // characters' masks, or drawn from its shaped runs through the painter, before it has a
    // mask of its own), in cells that hold it, cells narrower than it, cells it only just fits (its
    // glyphs reaching past them by a pixel), with the background opaque and transparent,
    // each alignment, no clip, in fonts plain, bold and slanted, on a DC clipped and moved.
    const UINT formats[] = {DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX,
                            DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX,
                            DT_SINGLELINE | DT_BOTTOM | DT_RIGHT | DT_NOPREFIX,
                            DT_SINGLELINE | DT_LEFT | DT_NOCLIP | DT_NOPREFIX, DT_LEFT | DT_NOPREFIX};
    struct Face {
        const char* face;
        int height, weight;
        bool italic;
    };
    const Face faces[] = {{"", -12, 400, false}, {"宋体", -14, 700, false}, {"Times New Roman", -15, 400, true}};
    unsigned long long composed = 0;
    for (const Face& f : faces)
        for (int moved = 0; moved < 2; ++moved) {
            SCOPED_TRACE(std::string(f.face) + " " + std::to_string(f.height) + (moved ? " moved" : ""));
            static int generation = 0;
            const int g = ++generation;  // texts of their own for each scene
            auto scene = [&](CDC& dc) {
                Stripes(dc);
                CFont font;
                SelectFace(dc, font, f.face, f.height, f.weight, f.italic);
                dc.SetTextColor(RGB(250, 240, 10));
                dc.SetBkColor(RGB(90, 0, 90));
                if (moved) {
                    dc.SetViewportOrg(5, -4);
                    dc.IntersectClipRect(20, 10, 640, 500);
                    dc.ExcludeClipRect(300, 100, 340, 300);
                }
                for (int row = 0; row < 26; ++row)
                    for (int col = 0; col < 6; ++col) {
                        char text[64];
                        if (col % 3 == 2)
                            std::snprintf(text, sizeof text, "成交 %d 手 %d", g * 1000 + row, col);
                        else if (col == 1)  // kerned pairs and a ligature: laid out, not put together
                            std::snprintf(text, sizeof text, "AVATAR fi %d", g * 1000 + row);
                        else
                            std::snprintf(text, sizeof text, "%d.%d", g * 100003 + row * 7 + col, col);
                        const int k = row * 6 + col;
                        dc.SetBkMode(k % 4 == 1 ? OPAQUE : TRANSPARENT);
                        const int width = dc.GetTextExtent(text).cx;
                        // wide enough, too narrow, and just the text's extent
                        const int cell = k % 3 == 0 ? 110 : k % 3 == 1 ? width / 2 : width;
                        CRect rc(4 + col * 115, 4 + row * 20, 4 + col * 115 + cell, 4 + row * 20 + 18);
                        dc.DrawText(text, &rc, formats[k % 5]);
                    }
                dc.SelectClipRgn(nullptr);
                dc.SetViewportOrg(0, 0);
            };
            const auto composedBefore = platform::TextShapingCountsOnThisThread().writtenByCharacters;
            std::string where;
            EXPECT_EQ(Differences(scene, &where), 0) << where;
            composed += platform::TextShapingCountsOnThisThread().writtenByCharacters - composedBefore;
        }
    // figures were written from their characters' masks (else this compared only the
    // painter's drawing with itself)
    EXPECT_GT(composed, 0u);
    // more characters than keep masks of their own, each new text of three of them: those
    // past the bound go through the painter, the others are written from their masks
    static int round = 0;
    const int first = 0x4E00 + 700 * ++round;
    auto many = [&](CDC& dc) {
        CFont font;
        SelectFace(dc, font, "宋体", -13);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(RGB(255, 255, 255));
        for (int i = 0; i < 600; ++i) {
            char text[16];
            const int c = first + i;
            std::snprintf(text, sizeof text, "%c%c%c%d", 0xE0 | (c >> 12), 0x80 | ((c >> 6) & 0x3F),
                          0x80 | (c & 0x3F), i % 10);
            CRect rc(4 + (i % 20) * 34, 4 + (i / 20) * 18, 4 + (i % 20) * 34 + 34, 22 + (i / 20) * 18);
            dc.DrawText(text, &rc, DT_SINGLELINE | DT_LEFT | DT_NOPREFIX);
        }
    };
    std::string where;
    EXPECT_EQ(Differences(many, &where), 0) << where;
}

// Figures under a moving cursor (a value panel's rows, a hover label) written from their
// characters' masks without being kept: what DrawText draws through the toolkit, in each
// alignment, opaque and transparent, clipped to their cell or not, in plain, bold and slanted
// faces, on a DC moved and clipped, over stripes and over a fill; each figure new, and the
// same ones drawn again. Texts the characters cannot give (kerned pairs, a ligature, a tab,
// a prefix) are refused with nothing drawn, and no text is kept for those written.
TEST(DrawingShortcuts, FiguresWrittenFromTheirCharactersShowWhatTheToolkitDraws) {
    const UINT formats[] = {DT_SINGLELINE | DT_VCENTER | DT_RIGHT, DT_SINGLELINE | DT_VCENTER | DT_CENTER,
                            DT_SINGLELINE | DT_BOTTOM | DT_LEFT | DT_NOPREFIX, DT_SINGLELINE | DT_RIGHT | DT_NOCLIP,
                            DT_LEFT | DT_NOPREFIX};
    struct Face {
        const char* face;
        int height, weight;
        bool italic;
    };
    const Face faces[] = {{"", -12, 400, false}, {"宋体", -12, 400, false}, {"宋体", -14, 700, false},
                          {"Times New Roman", -15, 400, true}};
    static int generation = 0;
    unsigned long long written = 0, refused = 0;
    for (const Face& f : faces)
        for (int moved = 0; moved < 2; ++moved) {
            SCOPED_TRACE(std::string(f.face) + " " + std::to_string(f.height) + (moved ? " moved" : ""));
            const int g = ++generation;  // figures of their own for each scene
            bool counting = false;
            auto scene = [&](CDC& dc) {
                Stripes(dc);
                CFont font;
                SelectFace(dc, font, f.face, f.height, f.weight, f.italic);
                dc.SetBkColor(RGB(90, 0, 90));
                if (moved) {
                    dc.SetViewportOrg(7, -3);
                    dc.IntersectClipRect(20, 10, 640, 500);
                    dc.ExcludeClipRect(300, 100, 340, 300);
                }
                for (int row = 0; row < 25; ++row)
                    for (int col = 0; col < 6; ++col) {
                        char text[64];
                        const int k = row * 6 + col, v = g * 7919 + k * 37;
                        switch (k % 6) {
                        case 0: std::snprintf(text, sizeof text, "%d.%02d", v % 10000, v % 100); break;
                        case 1: std::snprintf(text, sizeof text, "-%d.%02d%%", v % 100, v % 97); break;
                        case 2: std::snprintf(text, sizeof text, "%d万", v); break;
                        case 3: std::snprintf(text, sizeof text, "20%02d/%02d/%02d,五", v % 100, v % 12 + 1, v % 28 + 1); break;
                        case 4: std::snprintf(text, sizeof text, "%d.%d亿", v % 1000, v % 10); break;
                        default: std::snprintf(text, sizeof text, "+%d:%02d", v % 24, v % 60); break;
                        }
                        // the same figure again every few rows, as a sweep back over bars
                        if (row % 5 == 4) std::snprintf(text, sizeof text, "%d.%02d", (g * 7919) % 10000, 0);
                        dc.SetTextColor(k % 3 == 0 ? RGB(250, 60, 60) : k % 3 == 1 ? RGB(0, 230, 0) : RGB(230, 230, 230));
                        dc.SetBkMode(k % 4 == 1 ? OPAQUE : TRANSPARENT);
                        // wide enough, too narrow, and just the text's extent, over a fill
                        // of one colour in the left half (as a panel's row)
                        const int width = dc.GetTextExtent(text).cx;
                        const int cell = k % 3 == 0 ? 110 : k % 3 == 1 ? width / 2 : width;
                        CRect rc(4 + col * 115, 4 + row * 20, 4 + col * 115 + cell, 4 + row * 20 + 18);
                        if (col < 3) dc.FillSolidRect(&rc, RGB(0, 0, 40));
                        const UINT fmt = formats[k % 5];
                        const bool byCharacters = dc.DrawTextByCharacters(text, &rc, fmt) != FALSE;
                        if (!byCharacters) dc.DrawText(text, &rc, fmt);
                        if (counting) (byCharacters ? written : refused) += 1;
                    }
                dc.SelectClipRgn(nullptr);
                dc.SetViewportOrg(0, 0);
            };
            std::string where;
            EXPECT_EQ(Differences(scene, &where), 0) << where;
            // with the shortcuts on: every figure of these faces is written from its characters,
            // and none of them is kept
            const platform::TextShapingCounts before = platform::TextShapingCountsOnThisThread();
            Dib canvas;
            counting = true;
            scene(canvas.dc);
            counting = false;
            const platform::TextShapingCounts after = platform::TextShapingCountsOnThisThread();
            EXPECT_EQ(after.writtenByCharacters - before.writtenByCharacters, written);
            EXPECT_EQ(after.made - before.made, 0u) << "a figure written from its characters was kept";
            EXPECT_EQ(refused, 0u);
            written = refused = 0;
        }
    // the same figures before and after more characters than a font keeps went through it
    // (the kept characters start afresh): the figures after are their own
    auto afresh = [&](CDC& dc) {
        CFont font;
        SelectFace(dc, font, "宋体", -12);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(RGB(240, 240, 240));
        auto figures = [&](int top) {
            for (int i = 0; i < 40; ++i) {
                const std::string text = std::to_string(i * 7) + "." + std::to_string(i % 10) + "%";
                CRect rc(4 + (i % 8) * 80, top + (i / 8) * 18, 80 + (i % 8) * 80, top + 18 + (i / 8) * 18);
                if (!dc.DrawTextByCharacters(text, &rc, DT_SINGLELINE | DT_RIGHT)) dc.DrawText(text, &rc, DT_SINGLELINE | DT_RIGHT);
            }
        };
        figures(4);
        std::string many;
        for (int c = 0x4E00; c < 0x4E00 + 4200; ++c) {
            const char bytes[] = {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
            many.append(bytes, 3);
            if (many.size() >= 3 * 50) {
                dc.GetTextExtent(many);
                many.clear();
            }
        }
        figures(200);
    };
    std::string where;
    EXPECT_EQ(Differences(afresh, &where), 0) << where;
    // refused, with nothing drawn: a kerned text, a tab, a prefix, an empty text, a text
    // outside the basic plane, malformed bytes, a measure
    Dib canvas;
    CFont font;
    SelectFace(canvas.dc, font, "Times New Roman", -15);
    canvas.dc.SetTextColor(RGB(255, 255, 255));
    canvas.dc.SetBkMode(OPAQUE);
    const auto* bits = static_cast<const uint32_t*>(canvas.bits);
    const std::vector<uint32_t> blank(bits, bits + kW * kH);
    for (const char* text : {"AVATAR", "1\t2", "1&2", "", "1\xF0\x9F\x98\x80", "1\xC3", "12\xE4\xB8"}) {
        SCOPED_TRACE(text);
        CRect rc(10, 10, 200, 40);
        const UINT fmt = std::string(text) == "1&2" ? DT_SINGLELINE | DT_LEFT : DT_SINGLELINE | DT_LEFT | DT_NOPREFIX;
        EXPECT_FALSE(canvas.dc.DrawTextByCharacters(text, &rc, fmt));
        EXPECT_TRUE(std::equal(blank.begin(), blank.end(), bits));
    }
    // measured from their characters, on a bitmap and on a context without one: the extent
    // the toolkit measures, nothing drawn, nothing kept; a kerned text is refused
    CDC bare;
    bare.CreateCompatibleDC(nullptr);
    CFont song;
    SelectFace(bare, song, "宋体", -12);
    for (CDC* dc : {&canvas.dc, &bare})
        for (const char* text : {"12.34", "-0.05%", "1325万", "2024/01/07,日", "100000000.00"}) {
            SCOPED_TRACE(text);
            const std::string own = std::to_string(++generation) + text;
            ShortcutsOn restore;
            platform::SetDrawingShortcuts(false);
            CRect plain(10, 10, 11, 11);
            dc->DrawText(own, &plain, DT_SINGLELINE | DT_LEFT | DT_CALCRECT);
            platform::SetDrawingShortcuts(true);
            const platform::TextShapingCounts before = platform::TextShapingCountsOnThisThread();
            CRect measured(10, 10, 11, 11);
            ASSERT_TRUE(dc->DrawTextByCharacters(own, &measured, DT_SINGLELINE | DT_LEFT | DT_CALCRECT));
            EXPECT_EQ(measured, plain);
            EXPECT_EQ(platform::TextShapingCountsOnThisThread().made, before.made);
        }
    EXPECT_TRUE(std::equal(blank.begin(), blank.end(), bits));
    CRect kerned(10, 10, 11, 11);
    EXPECT_FALSE(canvas.dc.DrawTextByCharacters("AVATAR", &kerned, DT_SINGLELINE | DT_CALCRECT));
}

// Figures a crosshair writes at every move, in each of the colours a value panel and a label
// beside it give them (rise, fall and plain over the panel, plain over the label, one colour
// more than a character keeps copies of), round after round in that order, opaque and not:
// what the toolkit draws each time, and after the first round those in the colours of the
// first four are copied from the characters' painted copies, none blended anew.
TEST(DrawingShortcuts, FiguresInAPanelsColoursComeBackAsTheirPaintedCopies) {
    struct Look {
        COLORREF ink, back;
    };
    const Look looks[] = {{RGB(250, 60, 60), RGB(0, 0, 40)},
                          {RGB(0, 230, 0), RGB(0, 0, 40)},
                          {RGB(230, 230, 230), RGB(0, 0, 40)},
                          {RGB(230, 230, 230), RGB(60, 60, 90)},
                          {RGB(255, 255, 0), RGB(90, 20, 20)}};
    const char* const figures[] = {"1234.56", "-0.98%", "7890万", "2024/03/15"};
    auto scene = [&](int rounds, size_t lookCount) {
        return [=, &looks, &figures](CDC& dc) {
            CFont font;
            SelectFace(dc, font, "宋体", -12);
            int y = 4;
            for (int round = 0; round < rounds; ++round)
                for (size_t l = 0; l < lookCount; ++l)
                    for (size_t f = 0; f < std::size(figures); ++f) {
                        CRect rc(4 + int(f) * 110, y, 110 + int(f) * 110, y + 16);
                        dc.FillSolidRect(&rc, looks[l].back);
                        dc.SetTextColor(looks[l].ink);
                        dc.SetBkColor(looks[l].back);
                        dc.SetBkMode(round % 2 ? OPAQUE : TRANSPARENT);
                        if (!dc.DrawTextByCharacters(figures[f], &rc, DT_SINGLELINE | DT_VCENTER | DT_RIGHT))
                            dc.DrawText(figures[f], &rc, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
                        if (f + 1 == std::size(figures)) y = y + 16 > kH - 20 ? 4 : y + 16;
                    }
        };
    };
    std::string where;
    EXPECT_EQ(Differences(scene(6, std::size(looks)), &where), 0) << where;
    // the first four looks again and again: after the first round nothing is blended anew
    Dib canvas;
    scene(1, 4)(canvas.dc);
    const platform::TextShapingCounts before = platform::TextShapingCountsOnThisThread();
    scene(5, 4)(canvas.dc);
    const platform::TextShapingCounts after = platform::TextShapingCountsOnThisThread();
    EXPECT_GT(after.writtenByCharacters - before.writtenByCharacters, 0u);
    EXPECT_EQ(after.paintedCopiesMade - before.paintedCopiesMade, 0u);
}

TEST(DrawingShortcuts, TextKeptForManyTextsStaysRightBeyondTheBound) {
    // more distinct texts than are kept: the oldest go and come back laid out anew
    auto scene = [](CDC& dc) {
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(RGB(255, 255, 255));
        for (int i = 0; i < 700; ++i) dc.TextOut(i * 37 % 300, i * 13 % 190, std::to_string(i * 7919));
    };
    std::string where;
    EXPECT_EQ(Differences(scene, &where), 0) << where;
    // more than a font keeps at all, each measured after it is drawn, a digit and an older
    // text between: what was last found goes while still among the last found
    auto many = [](CDC& dc) {
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(RGB(255, 255, 255));
        for (int i = 0; i < 4700; ++i) {
            const std::string text = std::to_string(i * 7919);
            CRect rc(i * 37 % 600, i * 13 % 520, 700, 560);
            dc.DrawText(text, &rc, DT_SINGLELINE | DT_LEFT);
            const int w = dc.GetTextExtent(text).cx + dc.GetTextExtent("0").cx;
            if (i % 50 == 0) {
                CRect again(w, i * 7 % 520, 700, 560);
                dc.DrawText(std::to_string((i / 2) * 7919), &again, DT_SINGLELINE | DT_LEFT);
            }
        }
    };
    EXPECT_EQ(Differences(many, &where), 0) << where;
}

// A text measured before it was drawn, where drawing would put it together from its
// characters, takes the sum of their advances for its width: it is the width the metrics
// lay out, over many values and words in faces that kern, join ligatures and fall back to
// another face for Chinese, at several sizes and weights (on a thread of its own, whose
// kept texts are its own). Values like a chart's figures are measured without a layout.
TEST(DrawingShortcuts, TextMeasuredFromItsCharactersHasTheLaidOutWidth) {
    ShortcutsOn restore;
    struct Face {
        const char* name;
        int height, weight;
        bool italic;
    };
    const Face faces[] = {{"宋体", -12, 400, false},      {"宋体", -15, 700, false},
                          {"DejaVu Sans", -13, 400, false}, {"DejaVu Serif", -16, 700, false},
                          {"Nimbus Sans", -11, 400, true},  {"Noto Mono", -15, 400, false},
                          {"Sans", -23, 400, false}};
    std::vector<std::string> texts = {"AV Wa To Ty LT P. Yo", "fi fl ffi ffl office", "Tj Te Vo We Av",
                                      "r, y. F. 'A' \"T\"",     "涨跌幅 -3.21%",        "日线 600519 浦发银行",
                                      "MACD(12,26,9)",         "e\xcc\x81 mark",       "tab\there"};
    for (int i = 0; i < 150; ++i) {
        char v[64];
        std::snprintf(v, sizeof v, "%.2f", (i * 7919 % 100003) / 100.0);
        texts.push_back(v);
        std::snprintf(v, sizeof v, "MA%d: %.3f", i % 60, (i * 31) / 7.0);
        texts.push_back(v);
        std::snprintf(v, sizeof v, "%+.2f%% 量%d万", (i * 37 % 2001 - 1000) / 100.0, i * 131);
        texts.push_back(v);
    }
    for (const Face& f : faces) {
        SCOPED_TRACE(f.name + std::to_string(f.height));
        std::thread([&] {
            CDC dc;
            dc.CreateCompatibleDC(nullptr);
            CFont font;
            SelectFace(dc, font, f.name, f.height, f.weight, f.italic);
            for (const std::string& t : texts) {
                platform::SetDrawingShortcuts(false);
                const CSize laidOut = dc.GetTextExtent(t);
                platform::SetDrawingShortcuts(true);
                EXPECT_EQ(dc.GetTextExtent(t), laidOut) << t;
            }
            // new values of characters already seen, and of kerned pairs ("AV", "VO", "To")
            // already seen: measured, and drawn, with none laid out
            for (int d = 0; d < 100; ++d) dc.GetTextExtent(",MAVOL2=" + std::to_string(d % 10) + std::to_string(d / 10) + " To");
            const platform::TextShapingCounts before = platform::TextShapingCountsOnThisThread();
            Dib canvas;
            canvas.dc.SelectObject(&font);
            for (int i = 0; i < 50; ++i) {
                const std::string value = std::to_string(1000003 + i * 7);
                dc.GetTextExtent(value);
                canvas.dc.TextOut(0, 0, ",MAVOL2=" + value + " To");
            }
            const platform::TextShapingCounts after = platform::TextShapingCountsOnThisThread();
            EXPECT_EQ(after.made - before.made, 100u);
            EXPECT_EQ(after.laidOut, before.laidOut);
        }).join();
    }
}

// A font keeps its most recently used texts: one asked for again stays when a new text
// comes beyond the bound, and the least recently used goes, alone.
TEST(DrawingShortcuts, KeptTextsAreTheMostRecentlyUsed) {
    std::thread([] {
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CFont font;
        SelectFace(dc, font, "宋体", -12);
        auto made = [] { return platform::TextShapingCountsOnThisThread().made; };
        auto text = [](int i) { return "k" + std::to_string(i); };
        constexpr int kKept = 4096;  // texts a font keeps
        const unsigned long long start = made();
        for (int i = 0; i < kKept; ++i) dc.GetTextExtent(text(i));
        ASSERT_EQ(made() - start, unsigned(kKept));
        // all kept; the first is used again, then a new text comes
        for (int i : {0, kKept - 1, kKept / 2}) {
            const unsigned long long n = made();
            dc.GetTextExtent(text(i));
            EXPECT_EQ(made(), n) << i;
        }
        dc.GetTextExtent("new");
        unsigned long long n = made();
        for (int i : {0, 2, 3, kKept / 2, kKept - 1}) dc.GetTextExtent(text(i));
        EXPECT_EQ(made(), n) << "a text used since the oldest went";
        dc.GetTextExtent(text(1));
        EXPECT_EQ(made(), n + 1) << "the least recently used stayed";
        // (it came back in the place of the then oldest, the fourth) a drawn text counts as
        // used: drawing the oldest, the fifth, keeps it past the next new text
        Dib canvas;
        canvas.dc.SelectObject(&font);
        n = made();
        canvas.dc.TextOut(0, 0, text(5));
        EXPECT_EQ(made(), n);
        canvas.dc.GetTextExtent("newer");
        canvas.dc.GetTextExtent(text(5));
        EXPECT_EQ(made(), n + 1) << "the drawn text went";
        canvas.dc.GetTextExtent(text(6));
        EXPECT_EQ(made(), n + 2) << "the oldest stayed";
    }).join();
}

// Segments every way: along rows and columns both ways, diagonals of many slopes, points,
// lines reaching out of the image and out of the clip.
std::vector<POINT> Segments() {
    std::vector<POINT> ends;
    auto add = [&](int xa, int ya, int xb, int yb) {
        ends.push_back(POINT{xa, ya});
        ends.push_back(POINT{xb, yb});
    };
    for (int k = 0; k < 6; ++k) {
        add(10 + k, 10 + 5 * k, 200 - 7 * k, 10 + 5 * k);   // rightwards
        add(300 - k, 40 + 5 * k, 120 + 3 * k, 40 + 5 * k);  // leftwards
        add(10 + 6 * k, 80, 10 + 6 * k, 190 - 9 * k);       // downwards
        add(60 + 6 * k, 190, 60 + 6 * k, 90 + 4 * k);       // upwards
    }
    for (int k = 0; k < 24; ++k) {
        const int dx = (k % 7 - 3) * 23 + 1, dy = (k % 5 - 2) * 31 + (k % 2);
        add(160, 110, 160 + dx, 110 + dy);
        add(160 + dx, 110 - dy, 160, 110);
    }
    // many slopes at random, short and long (past 512 pixels the steps are divided in
    // 64 bits), some at exactly 45 degrees
    unsigned seed = 12345;
    auto next = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % unsigned(n));
    };
    for (int k = 0; k < 400; ++k) {
        const int xa = next(kW), ya = next(kH);
        const int len = k % 4 == 0 ? 600 : 40;
        int xb = xa + next(2 * len + 1) - len, yb = ya + next(2 * len + 1) - len;
        if (k % 17 == 0) yb = ya + (xb - xa);
        add(xa, ya, xb, yb);
    }
    // from beyond each side of the image inwards, and back out (cut where they start)
    const POINT beyond[] = {{-60, 120}, {kW + 45, 300}, {250, -75}, {420, kH + 33}, {-20, -35}};
    const POINT within[] = {{200, 150}, {480, 260}, {90, 400}, {610, 90}};
    for (const POINT& o : beyond)
        for (const POINT& in : within) {
            add(o.x, o.y, in.x, in.y);
            add(in.x + 3, in.y + 5, o.x, o.y);
        }
    // far beyond the image
    add(-100000, 200, 100000, 260);
    add(320, 100000, 300, -100000);
    add(-50000, -50000, 60000, 70000);
    add(-100000, 300, 100000, 300);
    add(100000, 310, -100000, 310);
    add(50, 50, 50, 50);                                        // a point: nothing
    add(-40, 150, 400, 150);                                    // across and beyond
    add(250, -30, 250, 260);
    add(-100, -60, 500, 300);
    add(330, 20, 500, 20);                                      // wholly outside
    add(5, 199, 5, 240);
    return ends;
}

TEST(DrawingShortcuts, SegmentsLookAsLinesDrawnOneByOne) {
    struct PenCase {
        const char* name;
        int style, width, rop, bkMode;
    };
    const PenCase pens[] = {
        {"solid", PS_SOLID, 1, R2_COPYPEN, TRANSPARENT},
        {"solid opaque", PS_SOLID, 0, R2_COPYPEN, OPAQUE},
        {"dotted", PS_DOT, 1, R2_COPYPEN, TRANSPARENT},
        {"dotted opaque", PS_DOT, 1, R2_COPYPEN, OPAQUE},
        {"dashed", PS_DASH, 1, R2_COPYPEN, TRANSPARENT},
        {"dash-dot", PS_DASHDOT, 1, R2_COPYPEN, TRANSPARENT},
        {"dash-dot-dot", PS_DASHDOTDOT, 1, R2_COPYPEN, TRANSPARENT},
        {"dashed opaque", PS_DASH, 1, R2_COPYPEN, OPAQUE},
        {"wide", PS_SOLID, 3, R2_COPYPEN, TRANSPARENT},
        {"xor", PS_SOLID, 1, R2_XORPEN, TRANSPARENT},
        {"not xor dotted", PS_DOT, 1, R2_NOTXORPEN, TRANSPARENT},
        {"black", PS_SOLID, 1, R2_BLACK, TRANSPARENT},
        {"null", PS_NULL, 1, R2_COPYPEN, TRANSPARENT},
    };
    const std::vector<POINT> ends = Segments();
    for (const PenCase& pc : pens)
        for (int clipped = 0; clipped < 3; ++clipped) {
            SCOPED_TRACE(std::string(pc.name) + (clipped == 1 ? " clipped" : clipped ? " holed" : ""));
            auto scene = [&](CDC& dc) {
                CPen pen(pc.style, pc.width, RGB(240, 200, 30));
                dc.SelectObject(&pen);
                dc.SetROP2(pc.rop);
                dc.SetBkMode(pc.bkMode);
                dc.SetBkColor(RGB(0, 90, 200));
                if (clipped) {
                    dc.SetViewportOrg(7, 3);
                    dc.IntersectClipRect(30, 20, 600, 470);
                }
                if (clipped == 2) dc.ExcludeClipRect(100, 60, 180, 300);  // a clip of many rectangles
                dc.MoveTo(1, 2);
                dc.DrawSegments(ends.data(), int(ends.size() / 2));
                // the current position is where it was
                dc.LineTo(100, 2);
            };
            std::string where;
            EXPECT_EQ(Differences(scene, &where), 0) << where;
        }
}

// What the writer of lines keeps from one call to the next (the image, the origin, the clip)
// follows every change of them.
TEST(DrawingShortcuts, SegmentsFollowTheClipOriginAndImageFromCallToCall) {
    const std::vector<POINT> all = Segments();
    const std::vector<POINT> ends(all.begin(), all.begin() + 200);
    for (int style : {PS_SOLID, PS_DOT, PS_DASHDOT}) {
        SCOPED_TRACE(style);
        auto scene = [&](CDC& dc) {
            dc.SetBkMode(TRANSPARENT);
            // each time in a colour of its own, over what the times before drew
            std::vector<std::unique_ptr<CPen>> pens;
            auto draw = [&] {
                const int k = int(pens.size());
                pens.push_back(
                    std::make_unique<CPen>(style, 1, RGB(40 + 13 * k, 250 - 11 * k, 90 + 7 * k)));
                dc.SelectObject(pens.back().get());
                dc.DrawSegments(ends.data(), int(ends.size() / 2));
            };
            draw();
            dc.IntersectClipRect(40, 30, 500, 400);
            draw();
            const int saved = dc.SaveDC();
            dc.ExcludeClipRect(100, 60, 180, 300);
            dc.SetViewportOrg(11, -7);
            draw();
            dc.RestoreDC(saved);
            draw();
            CRgn again;  // the clip it has, made anew
            again.CreateRectRgn(40, 30, 500, 400);
            dc.SelectClipRgn(&again);
            draw();
            dc.IntersectClipRect(200, 100, 420, 300);
            draw();
            dc.OffsetViewportOrg(-13, 6);
            draw();
            CRgn rgn;
            rgn.CreateRectRgn(300, 200, 650, 520);
            dc.SelectClipRgn(&rgn);
            draw();
            // other images, one of the same size and one smaller, then back
            CBitmap* own = dc.GetCurrentBitmap();
            void* bits = nullptr;
            CBitmap same, small;
            same.CreateDIBSection(kW, kH, &bits);
            small.CreateDIBSection(150, 120, &bits);
            for (CBitmap* other : {&same, &small}) {
                dc.SelectObject(other);
                draw();
                dc.SelectObject(own);
                draw();
            }
            dc.SelectClipRgn(nullptr);
            dc.SetViewportOrg(-5, 9);
            draw();
        };
        std::string where;
        EXPECT_EQ(Differences(scene, &where), 0) << where;
    }
}

// What the writer of lines keeps of the pens it drew with follows the pen, the raster mode and
// the background from one call to the next: pens switched back and forth (a figure's pen
// and its dotted one), pens alike but for their style or colour, a pen made again while
// selected, the background's colour and mode changed under a dashed pen.
TEST(DrawingShortcuts, SegmentsFollowThePenFromCallToCall) {
    const std::vector<POINT> all = Segments();
    const std::vector<POINT> ends(all.begin(), all.begin() + 240);
    auto scene = [&](CDC& dc) {
        CPen red(PS_SOLID, 1, RGB(240, 40, 40)), redDots(PS_DOT, 1, RGB(240, 40, 40));
        CPen blueDots(PS_DOT, 1, RGB(40, 40, 240)), redDashes(PS_DASH, 1, RGB(240, 40, 40));
        CPen redAgain(PS_SOLID, 1, RGB(240, 40, 40)), wide(PS_SOLID, 2, RGB(240, 40, 40));
        dc.SetBkColor(RGB(0, 90, 200));
        dc.SetBkMode(TRANSPARENT);
        int k = 0;
        auto draw = [&](CPen* pen) {
            dc.SelectObject(pen);
            dc.SetViewportOrg(k % 5 * 3, k % 3 * 4);  // each call a little apart
            dc.DrawSegments(ends.data(), int(ends.size() / 2));
            ++k;
        };
        for (int round = 0; round < 2; ++round) {
            draw(&red);
            draw(&redDots);
            draw(&red);
            draw(&redDots);
            draw(&blueDots);
            draw(&redDashes);
            draw(&redAgain);
            draw(&wide);
            draw(&red);
        }
        dc.SetBkMode(OPAQUE);
        draw(&redDots);
        dc.SetBkColor(RGB(200, 200, 0));
        draw(&redDots);
        draw(&blueDots);
        dc.SetROP2(R2_XORPEN);
        draw(&redDots);
        dc.SetROP2(R2_COPYPEN);
        draw(&redDots);
        redAgain.DeleteObject();
        redAgain.CreatePen(PS_DOT, 1, RGB(10, 250, 120));  // made again while selected
        draw(&redAgain);
        draw(&red);
        draw(&redAgain);
        dc.SetViewportOrg(0, 0);
    };
    std::string where;
    EXPECT_EQ(Differences(scene, &where), 0) << where;
}

// Two DCs on DIB sections of the same size, one drawing without shortcuts and one with them,
// step after step; after each step the images they draw on are compared.
struct Lockstep {
    Dib plain, fast;
    std::string firstDifference;
    int differences = 0;
    void Step(const std::string& what, const std::function<void(CDC&)>& step) {
        ShortcutsOn restore;
        platform::SetDrawingShortcuts(false);
        step(plain.dc);
        platform::SetDrawingShortcuts(true);
        step(fast.dc);
        CBitmap *a = plain.dc.GetCurrentBitmap(), *b = fast.dc.GetCurrentBitmap();
        const CSize size = plain.dc.GetSurfaceSize();
        const auto* pa = static_cast<const uint32_t*>(a->GetBits());
        const auto* pb = static_cast<const uint32_t*>(b->GetBits());
        int diff = 0;
        for (int i = 0; i < size.cx * size.cy; ++i) diff += pa[i] != pb[i];
        if (diff && !differences) firstDifference = what;
        differences += diff;
    }
};

// A run of lines drawn again and again from the same array is written again from what was
// kept of it: the second drawing under one state keeps it, the ones after write it. Each
// drawing must set the pixels the toolkit sets, whatever changed since the last: the pen's
// colour (written in the new one), the origin, the clip (made anew alike, or other), the
// pattern, the background's colour and mode, the ends in the array, how many lines, the
// image (another of the same size, a smaller one), and states alternating.
TEST(DrawingShortcuts, SegmentsDrawnAgainFollowWhatTheyDependOn) {
    const std::vector<POINT> all = Segments();
    std::vector<POINT> ends(all.begin(), all.begin() + 300);
    // long lines leaving the image at its bottom (where the image ends decides where the
    // toolkit's steps fall)
    for (int k = 0; k < 10; ++k) {
        ends.push_back(POINT{70 + 37 * k, 40 + 3 * k});
        ends.push_back(POINT{73 + 78 * k, 900 + 13 * k});
    }
    // lines along rows and columns, long and short, some leaving the image
    for (int k = 0; k < 12; ++k) {
        ends.push_back(POINT{20 + 13 * k, 300 + 7 * k});
        ends.push_back(POINT{k % 2 ? 690 : 160, 300 + 7 * k});
        ends.push_back(POINT{400 + 9 * k, k % 3 ? 20 : 555});
        ends.push_back(POINT{400 + 9 * k, 250 - 5 * k});
    }
    const int count = int(ends.size() / 2);
    // and lines along rows and columns alone, each way, whose first pixels show in the clips
    // below (a dashed pen's in opaque mode are then all written without the toolkit)
    std::vector<POINT> straight;
    for (int k = 0; k < 16; ++k) {
        const int x = 260 + 11 * k, y = 70 + 9 * k;
        straight.insert(straight.end(), {POINT{x, y}, POINT{k % 2 ? x + 300 : x - 50, y}});
        straight.insert(straight.end(), {POINT{x + 5, y}, POINT{x + 5, k % 2 ? y + 200 : y - 60}});
    }
    Lockstep ls;
    std::vector<std::unique_ptr<CPen>> pens;
    int k = 0;
    auto pen = [&](int style) {
        pens.push_back(std::make_unique<CPen>(style, 1, RGB(40 + 37 * k % 200, 250 - 23 * k % 200,
                                                           90 + 51 * k % 160)));
        ++k;
        return pens.back().get();
    };
    auto drawOf = [&](const std::vector<POINT>& run, const std::string& what, int style, int times,
                      int lines) {
        for (int i = 0; i < times; ++i) {
            CPen* p = pen(style);
            ls.Step(what + " #" + std::to_string(i + 1), [&](CDC& dc) {
                dc.SelectObject(p);
                dc.DrawSegments(run.data(), lines);
            });
        }
    };
    auto draw = [&](const std::string& what, int style, int times, int lines) {
        drawOf(ends, what, style, times, lines);
    };
    auto change = [&](const std::string& what, const std::function<void(CDC&)>& f) {
        ls.Step(what, f);
    };
    CBitmap otherPlain, otherFast, smallPlain, smallFast, lowPlain, lowFast;
    void* bits = nullptr;
    otherPlain.CreateDIBSection(kW, kH, &bits);
    otherFast.CreateDIBSection(kW, kH, &bits);
    smallPlain.CreateDIBSection(150, 120, &bits);
    smallFast.CreateDIBSection(150, 120, &bits);
    lowPlain.CreateDIBSection(kW, 420, &bits);  // the clip inside it as in the first
    lowFast.CreateDIBSection(kW, 420, &bits);
    auto image = [&](CBitmap* p, CBitmap* f) {
        return [&ls, p, f](CDC& dc) { dc.SelectObject(&dc == &ls.plain.dc ? p : f); };
    };
    CBitmap* ownPlain = ls.plain.dc.GetCurrentBitmap();
    CBitmap* ownFast = ls.fast.dc.GetCurrentBitmap();

    change("transparent", [](CDC& dc) {
        dc.SetBkMode(TRANSPARENT);
        dc.SetBkColor(RGB(0, 90, 200));
    });
    draw("solid", PS_SOLID, 3, count);
    draw("solid, another colour", PS_SOLID, 1, count);
    change("origin moved", [](CDC& dc) { dc.SetViewportOrg(13, -7); });
    draw("solid, moved", PS_SOLID, 3, count);
    change("clipped", [](CDC& dc) { dc.IntersectClipRect(40, 30, 500, 400); });
    draw("solid, clipped", PS_SOLID, 3, count);
    change("a hole", [](CDC& dc) { dc.ExcludeClipRect(100, 60, 180, 300); });
    draw("solid, holed", PS_SOLID, 3, count);
    change("the clip made anew alike", [](CDC& dc) {
        CRgn rgn, hole;
        rgn.CreateRectRgn(53, 23, 513, 393);  // (40, 30, 500, 400) from the origin
        hole.CreateRectRgn(113, 53, 193, 293);
        rgn.CombineRgn(&rgn, &hole, RGN_DIFF);
        dc.SelectClipRgn(&rgn);
    });
    draw("solid, holed alike", PS_SOLID, 2, count);
    draw("dotted", PS_DOT, 3, count);
    draw("dotted, another colour", PS_DOT, 1, count);
    change("opaque", [](CDC& dc) { dc.SetBkMode(OPAQUE); });
    draw("dotted opaque", PS_DOT, 3, count);
    change("another background", [](CDC& dc) { dc.SetBkColor(RGB(200, 30, 120)); });
    draw("dotted opaque, another background", PS_DOT, 1, count);
    draw("dashed opaque (slanted lines to the toolkit)", PS_DASH, 3, count);
    const int straightCount = int(straight.size() / 2);
    drawOf(straight, "rows and columns dotted opaque", PS_DOT, 3, straightCount);
    change("a third background", [](CDC& dc) { dc.SetBkColor(RGB(20, 230, 20)); });
    drawOf(straight, "rows and columns dotted opaque, another background", PS_DOT, 1, straightCount);
    drawOf(straight, "rows and columns dash-dot-dot opaque", PS_DASHDOTDOT, 3, straightCount);
    drawOf(straight, "rows and columns dashed opaque (as long a pattern)", PS_DASH, 3, straightCount);
    change("transparent again, another background", [](CDC& dc) {
        dc.SetBkMode(TRANSPARENT);  // (what opaque gaps would show differs from what they showed)
        dc.SetBkColor(RGB(250, 250, 0));
    });
    drawOf(straight, "rows and columns dashed", PS_DASH, 3, straightCount);
    drawOf(straight, "rows and columns dash-dot-dot", PS_DASHDOTDOT, 3, straightCount);
    draw("solid, to change the ends", PS_SOLID, 3, count);
    ends[14].x += 3, ends[15].y -= 40, ends[3].x = ends[2].x;  // in place
    straight[5].y += 1;
    draw("solid, ends changed", PS_SOLID, 3, count);
    drawOf(straight, "rows and columns dash-dot-dot, ends changed", PS_DASHDOTDOT, 2, straightCount);
    draw("fewer lines", PS_SOLID, 3, count - 30);
    change("another image", image(&otherPlain, &otherFast));
    draw("solid on another image", PS_SOLID, 3, count);
    change("an image less tall (the clip the same)", image(&lowPlain, &lowFast));
    draw("solid on an image less tall", PS_SOLID, 3, count);
    change("a smaller image", image(&smallPlain, &smallFast));
    draw("solid on a smaller image", PS_SOLID, 3, count);
    change("the first image", image(ownPlain, ownFast));
    draw("solid on the first image", PS_SOLID, 2, count);
    for (int i = 0; i < 6; ++i) {
        change("origins alternating", [i](CDC& dc) { dc.SetViewportOrg(i % 2 ? 5 : -4, 2); });
        draw("solid, origins alternating", PS_SOLID, 1, count);
    }
    EXPECT_EQ(ls.differences, 0) << "first at: " << ls.firstDifference;
}

// A caller that keeps its ends gives a stamp for them, taking a new one when they change:
// the stamp stands for the ends, which are not compared again while it is the same. Runs under
// stamps must still follow the ends (changed in place under a new stamp, or without one), the
// part of the array a run is, and every state the runs were kept under, with more states
// coming and going than are told apart at a time.
TEST(DrawingShortcuts, SegmentsDrawnAgainUnderAStampFollowTheirEnds) {
    const std::vector<POINT> all = Segments();
    std::vector<POINT> ends(all.begin(), all.begin() + 200);
    for (int k = 0; k < 8; ++k) {  // rows and columns too
        ends.push_back(POINT{30 + 17 * k, 200 + 9 * k});
        ends.push_back(POINT{k % 2 ? 600 : 90, 200 + 9 * k});
        ends.push_back(POINT{300 + 11 * k, 40});
        ends.push_back(POINT{300 + 11 * k, k % 2 ? 380 : 90});
    }
    const int count = int(ends.size() / 2);
    Lockstep ls;
    CPen solid(PS_SOLID, 1, RGB(250, 200, 30)), dots(PS_DOT, 1, RGB(30, 220, 250));
    auto draw = [&](const std::string& what, CPen* pen, int first, int lines, uint64_t stamp, int times) {
        for (int i = 0; i < times; ++i)
            ls.Step(what + " #" + std::to_string(i + 1), [&](CDC& dc) {
                dc.SelectObject(pen);
                dc.DrawSegments(ends.data() + 2 * first, lines, stamp);
            });
    };
    auto change = [&](const std::string& what, const std::function<void(CDC&)>& f) { ls.Step(what, f); };
    uint64_t stamp = platform::NewSegmentsStamp();
    EXPECT_NE(stamp, 0u);
    EXPECT_NE(platform::NewSegmentsStamp(), stamp);
    draw("stamped", &solid, 0, count, stamp, 3);
    draw("stamped, part of the array", &dots, 10, count - 20, stamp, 3);
    ends[7].x += 5, ends[40].y -= 30, ends[2 * count - 1].y += 60;  // in place
    stamp = platform::NewSegmentsStamp();
    draw("ends changed, a new stamp", &solid, 0, count, stamp, 3);
    draw("ends changed, part of the array, a new stamp", &dots, 10, count - 20, stamp, 2);
    draw("no stamp", &solid, 0, count, 0, 2);
    ends[11].x -= 9;
    draw("ends changed, no stamp", &solid, 0, count, 0, 2);
    stamp = platform::NewSegmentsStamp();
    draw("kept without a stamp, then given one", &solid, 0, count, stamp, 2);
    ends[3].y += 4;
    const uint64_t newer = platform::NewSegmentsStamp();
    draw("ends changed, another new stamp", &solid, 0, count, newer, 2);
    draw("the stamp before, the ends compared", &solid, 0, count, stamp, 2);
    change("clipped", [](CDC& dc) { dc.IntersectClipRect(20, 15, 480, 330); });
    draw("stamped, clipped", &solid, 0, count, newer, 3);
    for (int i = 0; i < 24; ++i) {  // more states than are told apart, coming round again
        change("origins in turn", [i](CDC& dc) { dc.SetViewportOrg(i % 11 - 5, i % 3); });
        draw("stamped, origins in turn", i % 2 ? &solid : &dots, 0, count, newer, 1);
    }
    EXPECT_EQ(ls.differences, 0) << "first at: " << ls.firstDifference;
}

// More runs than are kept, each drawn three times, interleaved: the least recently drawn go
// and are kept again.
TEST(DrawingShortcuts, SegmentsOfMoreRunsThanAreKeptStayRight) {
    const std::vector<POINT> all = Segments();
    // runs of 1 to 4 lines from one array, each its own place in it
    std::vector<std::pair<int, int>> runs;  // first line, lines
    for (int first = 0, i = 0; i < 6000; ++i) {
        const int lines = 1 + i % 4;
        if (2 * (first + lines) > int(all.size())) first = 0;
        runs.emplace_back(first, lines);
        first += 1;
    }
    auto scene = [&](CDC& dc) {
        CPen a(PS_SOLID, 1, RGB(250, 250, 250)), b(PS_DOT, 1, RGB(240, 40, 90));
        for (int round = 0; round < 3; ++round)
            for (size_t i = 0; i < runs.size(); ++i) {
                dc.SelectObject(i % 3 ? &a : &b);
                dc.DrawSegments(all.data() + 2 * runs[i].first, runs[i].second);
            }
    };
    std::string where;
    EXPECT_EQ(Differences(scene, &where), 0) << where;
}

// A straight copy under a clip of several rectangles (what a window repainting a few of its
// parts does) is copied piece by piece; the pixels are those the toolkit copies under the
// whole clip: from an opaque bitmap and from a DIB section with translucent pixels, under
// clips with a hole, of scattered rectangles and of one rectangle, with origins moved on
// both sides, from places partly outside the source and onto places partly outside the
// image.
TEST(DrawingShortcuts, CopiesCopyWhatTheToolkitCopiesWhateverTheClip) {
    struct Source {
        CDC dc;
        CBitmap bmp;
        void* bits = nullptr;
        explicit Source(bool dib) {
            dc.CreateCompatibleDC(nullptr);
            if (dib)
                bmp.CreateDIBSection(kW, kH, &bits);
            else
                bmp.CreateCompatibleBitmap(&dc, kW, kH);
            dc.SelectObject(&bmp);
            for (int y = 0; y < kH; y += 4)
                for (int x = 0; x < kW; x += 6)
                    dc.FillSolidRect(x, y, 6, 4, RGB(x * 7 % 256, y * 5 % 256, (x + y) % 256));
            if (dib) {  // a translucent band: premultiplied pixels with less than full alpha
                auto* px = static_cast<uint32_t*>(bits);
                for (int y = 100; y < 200; ++y)
                    for (int x = 0; x < kW; ++x) px[y * kW + x] = 0x80402010u + uint32_t(x % 16);
            }
        }
    };
    enum Clip { kHole, kScattered, kOne, kNone };
    const char* const clipNames[] = {"hole", "scattered", "one rectangle", "none"};
    for (bool dib : {false, true})
        for (Target target : {Target::Dib, Target::Compatible})
            for (Clip clip : {kHole, kScattered, kOne, kNone}) {
                SCOPED_TRACE(std::string(dib ? "dib source, " : "bitmap source, ") +
                             kTargetNames[int(target)] + ", " + clipNames[clip]);
                Source src(dib);
                auto scene = [&](CDC& dc) {
                    if (clip == kHole) {
                        dc.IntersectClipRect(20, 10, 640, 520);
                        dc.ExcludeClipRect(100, 60, 180, 300);
                    } else if (clip == kScattered) {
                        CRgn all, part;
                        all.CreateRectRgn(11, 14, 129, 40);
                        for (const RECT& r : {RECT{31, 49, 96, 61}, RECT{169, 48, 300, 64},
                                              RECT{60, 107, 110, 121}, RECT{400, 300, 690, 555},
                                              RECT{79, 296, 229, 310}, RECT{0, 540, 700, 560}}) {
                            part.CreateRectRgn(r.left, r.top, r.right, r.bottom);
                            all.CombineRgn(&all, &part, RGN_OR);
                        }
                        dc.SelectClipRgn(&all);
                    } else if (clip == kOne) {
                        dc.IntersectClipRect(50, 40, 600, 500);
                    }
                    dc.BitBlt(0, 0, kW, kH, &src.dc, 0, 0, SRCCOPY);
                    // small pieces, as labels put back and save them
                    for (int k = 0; k < 12; ++k)
                        dc.BitBlt(k * 57 - 20, k * 43 - 9, 1 + k * 7, 3 + k * 5, &src.dc, k * 31, k * 29, SRCCOPY);
                    dc.SetViewportOrg(9, -5);
                    src.dc.SetViewportOrg(-3, 7);
                    dc.BitBlt(30, 20, 300, 400, &src.dc, 250, 60, SRCCOPY);
                    dc.BitBlt(500, 400, 400, 300, &src.dc, 0, 0, SRCCOPY);    // past the image
                    dc.BitBlt(-40, 200, 200, 120, &src.dc, 600, 500, SRCCOPY);  // past the source
                    src.dc.SetViewportOrg(0, 0);
                };
                std::string where;
                EXPECT_EQ(Differences(scene, &where, target), 0) << where;
            }
}

TEST(DrawingShortcuts, SegmentsDrawWhatMoveToAndLineToDraw) {
    const std::vector<POINT> ends = Segments();
    for (int style : {PS_SOLID, PS_DOT}) {
        SCOPED_TRACE(style);
        Dib lines, segments;
        CPen pen(style, 1, RGB(10, 250, 120));
        for (CDC* dc : {&lines.dc, &segments.dc}) dc->SelectObject(&pen);
        for (size_t i = 0; i + 1 < ends.size(); i += 2) {
            lines.dc.MoveTo(ends[i].x, ends[i].y);
            lines.dc.LineTo(ends[i + 1].x, ends[i + 1].y);
        }
        segments.dc.DrawSegments(ends.data(), int(ends.size() / 2));
        EXPECT_EQ(std::memcmp(lines.bits, segments.bits, size_t(kW) * kH * 4), 0);
        EXPECT_FALSE(segments.dc.DrawSegments(nullptr, 1));
        EXPECT_TRUE(segments.dc.DrawSegments(ends.data(), 0));
    }
}

// Lines of every length up to a few dozen pixels, and some longer, in every direction of
// whole-pixel steps, each way: fans from points in the clip, from points on each edge and
// corner of the clip and a pixel inside and outside of it, and towards such points. Lines
// with both ends in a clip of one rectangle are written without cutting or clipping, short
// ones without dividing; those reaching out of it step from where they enter. Each length is
// a scene of its own, each fan in a colour of its own (fans lie apart): a pixel too many or
// too few shows.
TEST(DrawingShortcuts, SegmentsOfEveryLengthAndDirectionLookTheSameAtTheClipsEdges) {
    struct PenCase {
        const char* name;
        int style, bkMode;
    };
    const PenCase pens[] = {
        {"solid", PS_SOLID, TRANSPARENT},
        {"dotted", PS_DOT, TRANSPARENT},
        {"dotted opaque", PS_DOT, OPAQUE},
        {"dash-dot-dot", PS_DASHDOTDOT, TRANSPARENT},
        {"dashed opaque", PS_DASH, OPAQUE},
    };
    enum Clip { kImage, kOne, kHoled };
    const char* const clipNames[] = {"image", "one rectangle", "holed"};
    std::vector<int> lengths;
    for (int len = 1; len <= 20; ++len) lengths.push_back(len);
    for (int len : {31, 47, 90}) lengths.push_back(len);
    for (const PenCase& pc : pens)
        for (Clip clip : {kImage, kOne, kHoled})
            for (int len : lengths) {
                SCOPED_TRACE(std::string(pc.name) + ", " + clipNames[clip] + ", length " +
                             std::to_string(len));
                auto scene = [&](CDC& dc) {
                    Stripes(dc);
                    dc.SetBkMode(pc.bkMode);
                    dc.SetBkColor(RGB(0, 90, 200));
                    // the clip's rectangle in logical coordinates
                    CRect frame(0, 0, kW, kH);
                    if (clip != kImage) {
                        dc.SetViewportOrg(7, 3);
                        frame = CRect(93, 77, 593, 457);
                        dc.IntersectClipRect(&frame);
                    }
                    if (clip == kHoled) dc.ExcludeClipRect(300, 200, 380, 300);
                    const int l = frame.left, t = frame.top, r = frame.right - 1,
                              b = frame.bottom - 1, mx = (l + r) / 2, my = (t + b) / 2;
                    // fan centres: inside, the corners, and on each edge at, inside and
                    // outside of it (kept apart along the edge)
                    std::vector<POINT> centres = {{mx - 60, my - 50}, {mx + 70, my + 60},
                                                  {l, t}, {r, t}, {l, b}, {r, b}};
                    for (int off = -1; off <= 1; ++off) {
                        const int along = 100 * (off + 2);
                        centres.push_back({l + along, t + off});
                        centres.push_back({l + along + 40, b - off});
                        centres.push_back({l + off, t + along * 3 / 5});
                        centres.push_back({r - off, t + along * 3 / 5 + 30});
                    }
                    std::vector<std::unique_ptr<CPen>> pens;
                    std::vector<POINT> ends;
                    int k = 0;
                    for (const POINT& c : centres) {
                        ends.clear();
                        // every direction of whole steps: the ring of points len away, the
                        // lines along rows and columns last (their neighbours would cover
                        // them near the centre)
                        for (bool straight : {false, true})
                            for (int i = -len; i < len; ++i)
                                for (const POINT& d : {POINT{i, -len}, POINT{len, i},
                                                       POINT{-i, len}, POINT{-len, -i}}) {
                                    if ((i == 0) != straight) continue;
                                    const POINT far{c.x + d.x, c.y + d.y};
                                    ends.push_back(k % 2 ? far : c);
                                    ends.push_back(k % 2 ? c : far);
                                }
                        pens.push_back(std::make_unique<CPen>(
                            pc.style, 1, RGB(40 + 37 * k % 200, 250 - 23 * k % 200, 90 + 51 * k % 160)));
                        dc.SelectObject(pens.back().get());
                        dc.DrawSegments(ends.data(), int(ends.size() / 2));
                        ++k;
                    }
                    dc.SelectClipRgn(nullptr);
                    dc.SetViewportOrg(0, 0);
                };
                std::string where;
                EXPECT_EQ(Differences(scene, &where), 0) << where;
            }
}

// Arcs drawn again from what was kept of them: boxes of many sizes (odd and even, of one
// pixel and of none, inside out), angles every way round, each drawn at several places
// (the same arc again and again), over stripes of colour, touching the image's edges,
// reaching out of it and far off it, clipped by one rectangle and by several, on images of
// both kinds and on a second, smaller image.
TEST(DrawingShortcuts, SmallPolygonsLookAsTheToolkitFillsThem) {
    // arrows and markers of a few points, each drawn at many places (the second drawing of a
    // shape makes its stamp): triangles pointing every way, a diamond, a concave arrow, a
    // star crossing itself under both fill rules, one of two points and one too big to be
    // kept; with and without an outline of the brush's colour, in pens that are left to the
    // toolkit (dotted, wide, XOR), unclipped, clipped, holed and at the image's edges
    const std::vector<std::vector<POINT>> shapes = {
        {{0, 0}, {-3, 4}, {3, 4}},
        {{0, 4}, {-3, 0}, {3, 0}},
        {{0, 0}, {5, 3}, {0, 6}},
        {{0, 0}, {4, 4}, {0, 8}, {-4, 4}},
        {{0, 0}, {6, 5}, {2, 5}, {2, 12}, {-2, 12}, {-2, 5}, {-6, 5}},
        {{0, 0}, {3, 9}, {-5, 3}, {5, 3}, {-3, 9}},
        {{0, 0}, {7, 1}},
        {{0, 0}, {90, 10}, {20, 80}},
    };
    struct PenCase {
        const char* name;
        int style, width, rop;
        bool sameColour;
    };
    const PenCase pens[] = {{"solid", PS_SOLID, 1, R2_COPYPEN, false},
                            {"solid of the brush's colour", PS_SOLID, 1, R2_COPYPEN, true},
                            {"dotted", PS_DOT, 1, R2_COPYPEN, false},
                            {"wide", PS_SOLID, 3, R2_COPYPEN, false},
                            {"xor", PS_SOLID, 1, R2_XORPEN, false}};
    for (int target : {0, 2})
        for (const PenCase& pc : pens)
            for (int clipped = 0; clipped < 3; ++clipped) {
                SCOPED_TRACE(std::string(kTargetNames[target]) + " " + pc.name +
                             (clipped == 1 ? " clipped" : clipped ? " holed" : ""));
                auto scene = [&](CDC& dc) {
                    Stripes(dc);
                    if (clipped) {
                        dc.SetViewportOrg(7, 3);
                        dc.IntersectClipRect(30, 20, 600, 470);
                    }
                    if (clipped == 2) dc.ExcludeClipRect(100, 60, 180, 300);
                    for (int rule : {ALTERNATE, WINDING}) {
                        dc.SetPolyFillMode(rule);
                        int k = 0;
                        for (const auto& shape : shapes)
                            for (int place = 0; place < 9; ++place, ++k) {
                                const COLORREF fill = RGB(40 * (k % 6), 255 - 30 * (k % 8), 90);
                                CPen pen(pc.style, pc.width, pc.sameColour ? fill : RGB(250, 20, 20));
                                CBrush brush(fill);
                                dc.SelectObject(&pen);
                                dc.SelectObject(&brush);
                                dc.SetROP2(pc.rop);
                                // inside, across the clip's edges, and at the image's edges
                                const int x = place < 6 ? 25 + 97 * place + 3 * k % 40 : place == 6 ? 1 : kW - 3;
                                const int y = place < 6 ? 18 + 61 * (k % 8) + 50 * (rule == WINDING) : kH - 6 - place;
                                std::vector<POINT> pts;
                                for (const POINT& p : shape) pts.push_back({p.x + x, p.y + y});
                                dc.Polygon(pts.data(), int(pts.size()));
                            }
                    }
                    dc.SelectStockObject(BLACK_PEN);
                    dc.SelectStockObject(WHITE_BRUSH);
                    dc.SetROP2(R2_COPYPEN);
                    dc.SetPolyFillMode(ALTERNATE);
                    dc.SelectClipRgn(nullptr);
                    dc.SetViewportOrg(0, 0);
                };
                std::string where;
                EXPECT_EQ(Differences(scene, &where, Target(target)), 0) << where;
            }
}

TEST(DrawingShortcuts, ArcsLookAsTheToolkitDrawsThem) {
    struct PenCase {
        const char* name;
        int style, width, rop, bkMode;
    };
    const PenCase pens[] = {
        {"solid", PS_SOLID, 1, R2_COPYPEN, TRANSPARENT},
        {"solid opaque", PS_SOLID, 0, R2_COPYPEN, OPAQUE},
        {"dotted", PS_DOT, 1, R2_COPYPEN, TRANSPARENT},
        {"dotted opaque", PS_DOT, 1, R2_COPYPEN, OPAQUE},
        {"dashed opaque", PS_DASH, 1, R2_COPYPEN, OPAQUE},
        {"dash-dot", PS_DASHDOT, 1, R2_COPYPEN, TRANSPARENT},
        {"dash-dot-dot opaque", PS_DASHDOTDOT, 1, R2_COPYPEN, OPAQUE},
        {"wide", PS_SOLID, 3, R2_COPYPEN, TRANSPARENT},
        {"xor", PS_SOLID, 1, R2_XORPEN, TRANSPARENT},
    };
    struct Box {
        int w, h;
    };
    const Box boxes[] = {{0, 0},    {1, 1},     {1, 7},    {2, 2},   {3, 3},   {4, 9},
                         {5, 5},    {8, 8},     {9, 6},    {16, 17}, {33, 20}, {64, 64},
                         {101, 57}, {250, 180}, {-12, 20}, {15, -9}};
    // the rays' directions from the box's middle: the whole ellipse (one ray twice), quarters
    // and halves both ways round, and slants
    struct Rays {
        int x3, y3, x4, y4;
    };
    const Rays rays[] = {{1, 0, 1, 0},  {1, 0, 0, -1}, {0, -1, 1, 0},   {-1, 0, 1, 0},
                         {1, 0, -1, 0}, {0, 1, 0, -1}, {3, -1, -2, -5}, {-4, 1, 5, 3}};
    for (int target : {0, 2})
        for (const PenCase& pc : pens)
            for (int clipped = 0; clipped < 3; ++clipped) {
                SCOPED_TRACE(std::string(kTargetNames[target]) + " " + pc.name +
                             (clipped == 1 ? " clipped"
                              : clipped    ? " holed"
                                           : ""));
                auto scene = [&](CDC& dc) {
                    Stripes(dc);
                    CPen pen(pc.style, pc.width, RGB(240, 200, 30));
                    dc.SelectObject(&pen);
                    dc.SetROP2(pc.rop);
                    dc.SetBkMode(pc.bkMode);
                    dc.SetBkColor(RGB(0, 90, 200));
                    if (clipped) {
                        dc.SetViewportOrg(7, 3);
                        dc.IntersectClipRect(30, 20, 600, 470);
                    }
                    if (clipped == 2) dc.ExcludeClipRect(100, 60, 180, 300);
                    dc.MoveTo(1, 2);
                    auto arc = [&](int x, int y, const Box& b, const Rays& ry) {
                        const int cx = x + b.w / 2, cy = y + b.h / 2;
                        dc.Arc(x, y, x + b.w, y + b.h, cx + 50 * ry.x3, cy + 50 * ry.y3,
                               cx + 50 * ry.x4, cy + 50 * ry.y4);
                    };
                    int k = 0;
                    for (const Box& b : boxes)
                        for (const Rays& ry : rays) {
                            ++k;
                            const int w = std::abs(b.w), h = std::abs(b.h);
                            // within the image, at four places
                            for (int m : {97, 131, 53, 211})
                                arc(10 + k * m % (kW - w - 20), 5 + k * (m + 6) % (kH - h - 10), b,
                                    ry);
                            // its extent at the image's edges, then past them
                            const int ex = b.w < 0 ? -b.w - 1 : 0, ey = b.h < 0 ? -b.h - 1 : 0;
                            const int y = k * 29 % (kH - h), x = k * 43 % (kW - w);
                            arc(ex, y, b, ry);
                            arc(kW - w + ex, y, b, ry);
                            arc(x, ey, b, ry);
                            arc(x, kH - h + ey, b, ry);
                            // (twice each: a stamp holds for one such place only)
                            for (int twice = 0; twice < 2; ++twice) {
                                arc(-w / 2 - 1, y, b, ry);
                                arc(kW - w / 2, y, b, ry);
                                arc(x, -h / 2 - 1, b, ry);
                                arc(x, kH - h / 2, b, ry);
                                arc(-w / 3 - 1, kH - 2 * h / 3, b, ry);
                                arc(-w / 2 - 1, y, b, ry);
                            }
                            // wholly outside and far off
                            arc(-w - 40, y, b, ry);
                            arc(1 << 30, y, b, ry);
                            arc(-(1 << 30), y, b, ry);
                            arc(x, 1 << 29, b, ry);
                        }
                    // boxes wider and taller than the image
                    for (const Rays& ry : rays)
                        for (int twice = 0; twice < 2; ++twice) {
                            arc(-60, 100, Box{kW + 150, 300}, ry);
                            arc(200, -40, Box{250, kH + 90}, ry);
                            arc(-30, -20, Box{kW + 61, kH + 47}, ry);
                        }
                    // the current position is where it was
                    dc.LineTo(100, 2);
                    // a smaller image, then back
                    CBitmap* own = dc.GetCurrentBitmap();
                    void* bits = nullptr;
                    CBitmap small;
                    small.CreateDIBSection(150, 120, &bits);
                    for (CBitmap* image : {&small, own}) {
                        dc.SelectObject(image);
                        for (int i = 0; i < 12; ++i) arc(i * 11, i * 7, boxes[i % 14], rays[i % 8]);
                    }
                    dc.SelectClipRgn(nullptr);
                    dc.SetViewportOrg(0, 0);
                };
                std::string where;
                EXPECT_EQ(Differences(scene, &where, Target(target)), 0) << where;
            }
}

TEST(DrawingShortcuts, ArcsOfMoreStampsThanAreKeptStayRight) {
    // more arcs of distinct boxes, and more of their pixels, than are kept (a few thousand
    // stamps, a million pixels): the oldest go and are made again; each is drawn three times,
    // with two pens in two modes
    auto scene = [](CDC& dc) {
        CPen solid(PS_SOLID, 1, RGB(250, 250, 250)), dotted(PS_DOT, 1, RGB(240, 40, 90));
        dc.SetBkColor(RGB(0, 90, 200));
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < 2600; ++i) {
                // every other one a whole ellipse of a large box
                const bool whole = i % 2 == 0;
                const int w = whole ? 500 + i % 190 : 20 + i % 660;
                const int h = whole ? 400 + i * 7 % 150 : 10 + i * 7 % 530;
                dc.SelectObject(i % 3 ? &solid : &dotted);
                dc.SetBkMode(i % 4 < 2 ? OPAQUE : TRANSPARENT);
                for (int k = 0; k < 3; ++k) {
                    const int x = (i * 13 + k * 5) % (kW - w), y = (i * 7 + k * 3) % (kH - h);
                    if (whole)
                        dc.Arc(x, y, x + w, y + h, x, y, x, y);
                    else
                        dc.Arc(x, y, x + w, y + h, x + w, y + i % h, x + i % w, y);
                }
            }
    };
    std::string where;
    EXPECT_EQ(Differences(scene, &where), 0) << where;
}

}  // namespace

// Solid fills written straight into the image store what the toolkit's fill stores: the
// rectangle's pixels the clip lets through, in every corner order, empty, touching the
// image's edges, reaching out of it and far off it, under an origin and a clip of one
// rectangle and of several, between shapes the painter draws (whose state the fill must
// leave as the painter wants it), on images of every kind.
TEST(DrawingShortcuts, SolidFillsStoreWhatTheToolkitStores) {
    const RECT rects[] = {
        {10, 10, 60, 40},      {60, 40, 10, 10},     {0, 0, kW, 1},         {5, 5, 5, 90},
        {-30, -20, 40, 30},    {kW - 20, kH - 10, kW + 50, kH + 9}, {-100000000, 200, 100000000, 230},
        {300, -2000000000, 330, 2000000000}, {200, 100, 201, 101}, {150, 300, 640, 520},
    };
    for (Target target : {Target::Dib, Target::TransparentDib, Target::Compatible})
        for (int clipped = 0; clipped < 3; ++clipped) {
            SCOPED_TRACE(std::string(kTargetNames[int(target)]) +
                         (clipped == 1 ? " clipped" : clipped ? " holed" : ""));
            auto scene = [&](CDC& dc) {
                Stripes(dc);
                CPen pen(PS_SOLID, 1, RGB(250, 250, 250));
                CBrush brush(RGB(90, 20, 160));
                dc.SelectObject(&pen);
                dc.SelectObject(&brush);
                if (clipped) {
                    dc.SetViewportOrg(7, 3);
                    dc.IntersectClipRect(30, 20, 600, 470);
                }
                if (clipped == 2) dc.ExcludeClipRect(100, 60, 180, 300);
                int k = 0;
                for (const RECT& r : rects) {
                    dc.FillSolidRect(&r, RGB(30 + 20 * k, 200 - 15 * k, 60 + 17 * k));
                    // the painter's turn: background, clip and origin as the DC has them
                    dc.SetBkMode(k % 2 ? OPAQUE : TRANSPARENT);
                    CBrush hatch(HS_DIAGCROSS, RGB(255, 255, 0));
                    CBrush* old = dc.SelectObject(&hatch);
                    dc.Rectangle(r.left + 3, r.top + 3, r.left + 25, r.top + 21);
                    dc.SelectObject(old);
                    dc.Rectangle(r.right - 12, r.bottom - 9, r.right + 8, r.bottom + 6);
                    ++k;
                }
                dc.FillSolidRect(20, 400, 300, 50, RGB(1, 2, 3));
                dc.TextOut(25, 405, "0.618(42.22)");
            };
            std::string where;
            EXPECT_EQ(Differences(scene, &where, target), 0) << where;
        }
}

namespace {

// Rectangles of every kind the drawing tools and the chart draw - framed by a one-pixel pen
// over no fill or a solid one, and the frames the toolkit strokes (wider, dotted, other raster
// modes, hatched or no pen) beside them - each the same with the shortcuts as without:
// tiny ones, reversed corners, partly outside the image, far out, clipped, holed and moved.
TEST(DrawingShortcuts, RectanglesLookAsTheToolkitDrawsThem) {
    struct Look {
        const char* name;
        int penStyle, penWidth;
        int brush;  // 0: none, 1: solid, 2: hatched
        int rop;
    } looks[] = {
        {"thin frame", PS_SOLID, 1, 0, R2_COPYPEN},
        {"thin frame, filled", PS_SOLID, 1, 1, R2_COPYPEN},
        {"pen of width 0", PS_SOLID, 0, 1, R2_COPYPEN},
        {"hatched", PS_SOLID, 1, 2, R2_COPYPEN},
        {"wide", PS_SOLID, 3, 1, R2_COPYPEN},
        {"dotted", PS_DOT, 1, 0, R2_COPYPEN},
        {"no pen", PS_NULL, 1, 1, R2_COPYPEN},
        {"xor", PS_SOLID, 1, 1, R2_XORPEN},
        {"not xor, hollow", PS_SOLID, 1, 0, R2_NOTXORPEN},
    };
    const RECT rects[] = {
        {10, 10, 60, 40},   {60, 40, 10, 10},   {100, 100, 101, 101}, {120, 100, 122, 102},
        {130, 100, 133, 103}, {140, 100, 144, 140}, {150, 100, 190, 103}, {-30, -20, 40, 30},
        {kW - 20, kH - 10, kW + 50, kH + 9}, {-100000000, 200, 100000000, 230}, {250, 250, 650, 520},
    };
    for (Target target : {Target::Dib, Target::TransparentDib, Target::Compatible})
        for (const Look& look : looks)
            for (int clipped = 0; clipped < 3; ++clipped) {
                SCOPED_TRACE(std::string(kTargetNames[int(target)]) + ", " + look.name +
                             (clipped == 1 ? ", clipped" : clipped ? ", holed" : ""));
                auto scene = [&](CDC& dc) {
                    Stripes(dc);
                    if (clipped) {
                        dc.SetViewportOrg(7, -3);
                        dc.IntersectClipRect(30, 20, 600, 470);
                    }
                    if (clipped == 2) dc.ExcludeClipRect(100, 60, 180, 300);
                    dc.SetROP2(look.rop);
                    int k = 0;
                    for (const RECT& r : rects) {
                        CPen pen(look.penStyle, look.penWidth, RGB(250 - 20 * k, 40 + 17 * k, 200));
                        CBrush solid(RGB(30 + 19 * k, 200 - 15 * k, 60));
                        CBrush hatch(HS_DIAGCROSS, RGB(255, 255, 0));
                        CBrush hollow;
                        hollow.CreateStockNull();
                        CPen* oldPen = dc.SelectObject(&pen);
                        CBrush* oldBrush =
                            dc.SelectObject(look.brush == 1 ? &solid : look.brush == 2 ? &hatch : &hollow);
                        dc.Rectangle(&r);
                        dc.SelectObject(oldBrush);
                        dc.SelectObject(oldPen);
                        ++k;
                    }
                    dc.SetROP2(R2_COPYPEN);
                };
                std::string where;
                EXPECT_EQ(Differences(scene, &where, target), 0) << where;
            }
}

}  // namespace
