// Mark-up text: tags, escapes, line breaking, ellipsis and the links it reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WinlessHost.h"
#include "ZipFixture.h"
#include "windowless/Label.h"
#include "windowless/Render.h"

using namespace WinlessUI;
using wltest::Host;
using wltest::Surface;

namespace {

// Bundles a host's paint manager with helpers that call DrawFormattedText and compare the results
// with plain font measurements. Each test builds its own Fmt, so fonts added to one manager never
// reach another test.
struct Fmt {
    Host host{200, 100};
    // pm is a reference into host, so it must be declared after host: members are initialised in
    // declaration order.
    CUIPaintManager& pm = host.pm;
    // The rectangle a calculating call gives for the text in a box of that size.
    RECT Calc(const char* text, UINT style = 0, int width = 9999, int height = 9999) {
        // Measuring needs only a device context, so the surface is 4x4. The default box of 9999
        // keeps text on one line unless a test narrows it.
        Surface s(4, 4);
        RECT rc{0, 0, width, height};
        // The link count is in/out: it gives the room in the rectangle and target arrays going in,
        // and the number reported coming out. Zero matches the null arrays here.
        int links = 0;
        // With DT_CALCRECT added, rc comes back as the text's extent, and callers read its right
        // and bottom as width and height.
        CRenderEngine::DrawFormattedText(&s.dc, &pm, rc, text, 0xFF000000, nullptr, nullptr, links,
                                         style | DT_CALCRECT);
        return rc;
    }
    std::vector<COLORREF> Draw(const char* text, UINT style = 0, int width = 200, int height = 40) {
        Surface s(width, height);
        RECT rc{0, 0, width, height};
        int links = 0;
        // Paints onto a surface the size of the box and returns every pixel, so two markups are
        // compared by whole-image equality.
        CRenderEngine::DrawFormattedText(&s.dc, &pm, rc, text, 0xFF000000, nullptr, nullptr, links, style);
        return s.Pixels();
    }
    // Measures plain text in a manager font chosen by index. The default -1 is the font the tests
    // treat as the one unformatted text is drawn in.
    int Extent(const std::string& text, int font = -1) {
        Surface s(4, 4);
        // The previous font is selected back so the surface's DC is left as it was found.
        CFont* old = s.dc.SelectObject(pm.GetFontInfo(font)->hFont.get());
        int cx = s.dc.GetTextExtent(text).cx;
        s.dc.SelectObject(old);
        return cx;
    }
    // One line in the default font is its height plus external leading; the line-count checks are
    // multiples of this.
    int LineHeight() {
        TFontInfo* f = pm.GetDefaultFontInfo();
        return f->tm.tmHeight + f->tm.tmExternalLeading;
    }
};

}  // namespace

// Each markup's measured width must equal the width of the text it shows. "<{>" and "{<}" are
// escapes for the brackets. The raw block shows its tags literally. A colour without '#' is still
// a tag. "<x 7>" inserts a 7-pixel gap.
TEST(FormattedText, TagsAndEscapesMeasureAsTheirText) {
    Fmt f;
    struct Case {
        const char* markup;
        std::string plain;  // what the default font shows
    } cases[] = {
        {"abc", "abc"},
        {"<{>a<}>", "{a}"},
        {"{<}b{>}", "<b>"},
        {"<r><b>x</b></r>", "<b>x</b>"},
        {"{r}<c #FF0000>y</c>{/r}", "<c #FF0000>y</c>"},
        {"a<c FF0000>b</c>c", "abc"},
        {"<s>sel</s>", "sel"},
        {"x<x 7>y", ""},  // measured below
        {"a < b", "a < b"},  // a bracket that opens no tag is text
    };
    for (const Case& c : cases) {
        RECT rc = f.Calc(c.markup);
        // An empty plain string marks the "<x 7>" case. Its width is x's extent plus 7 plus y's
        // extent: with x and y each 6 wide, 6 + 7 + 6 = 19.
        int expect = c.plain.empty() ? f.Extent("x") + 7 + f.Extent("y") : f.Extent(c.plain);
        EXPECT_EQ(rc.right - rc.left, expect) << c.markup;
        // No case breaks a line, so every bottom is a single line height.
        EXPECT_EQ(rc.bottom, f.LineHeight()) << c.markup;
    }
}

// A tag may open in one bracket style and close in the other. Pixel equality shows both styles
// render the same, and the last check proves bold had a visible effect.
TEST(FormattedText, BraceAndAngleTagsDrawTheSame) {
    Fmt f;
    auto angle = f.Draw("<b>bold</b> text");
    EXPECT_EQ(f.Draw("{b}bold{/b} text"), angle);
    EXPECT_EQ(f.Draw("<b>bold{/b} text"), angle);
    EXPECT_NE(f.Draw("bold text"), angle);  // and bold is not plain
}

// Three fonts are added so that index 2 exists. The tag's width and height must then match that
// font's own measurements.
TEST(FormattedText, FontsByIndexAndByName) {
    Fmt f;
    f.pm.AddFont("", 9, false, false, false);
    f.pm.AddFont("", 14, false, false, false);
    f.pm.AddFont("", 24, false, false, false);
    RECT rc = f.Calc("<f 2>abc</f>");
    EXPECT_EQ(rc.right, f.Extent("abc", 2));
    TFontInfo* big = f.pm.GetFontInfo(2);
    EXPECT_EQ(rc.bottom, big->tm.tmHeight + big->tm.tmExternalLeading);
    // After "</f>" the default font is back, so the two widths simply add.
    rc = f.Calc("<f 2>abc</f>abc");  // popped back to the default font
    EXPECT_EQ(rc.right, f.Extent("abc", 2) + f.Extent("abc"));

    CUIString face = CUIPaintManager::GetDefaultFontName();
    // The bold size-12 face is absent at first. Measuring a tag that names face, size and Bold
    // must register it with the manager, as the lookups after it show.
    EXPECT_EQ(f.pm.GetFont(face, 12, true, false, false), nullptr);
    std::string tag = "<f " + face.ToStd() + " 12 Bold>x</f>";
    f.Calc(tag.c_str());
    CFont* made = f.pm.GetFont(face, 12, true, false, false);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(f.pm.GetFontInfo(made)->bBold);
    EXPECT_EQ(f.pm.GetFontInfo(made)->iSize, 12);
}

TEST(FormattedText, LinesParagraphsWordBreakAndEllipsis) {
    Fmt f;
    const int line = f.LineHeight();
    // Both "<n>" and a newline start a new line; DT_SINGLELINE keeps everything on one line.
    EXPECT_EQ(f.Calc("a<n>b").bottom, 2 * line);
    EXPECT_EQ(f.Calc("a\nb").bottom, 2 * line);
    EXPECT_EQ(f.Calc("a<n>b", DT_SINGLELINE).bottom, line);
    // a, b and c fall on three lines, and the paragraph's 5 pixels are added once.
    EXPECT_EQ(f.Calc("a<p 5>b</p>c").bottom, 3 * line + 5);
    // "<y 30>" gives the line a height of 30 instead of the font's.
    EXPECT_EQ(f.Calc("<y 30>a").bottom, 30);

    // Word break keeps "bbb" whole on the second line.
    const int width = f.Extent("aaa bb");
    RECT rc = f.Calc("aaa bbb", DT_WORDBREAK, width);
    EXPECT_EQ(rc.bottom, 2 * line);
    // The first line's width includes its trailing space, and the box is as wide as the wider of
    // the two lines.
    EXPECT_EQ(rc.right, std::max(f.Extent("aaa "), f.Extent("bbb")));
    // Without it the line is cut where the width ends.
    rc = f.Calc("aaa bbb", 0, width);
    EXPECT_EQ(rc.bottom, 2 * line);
    EXPECT_EQ(rc.right, width);

    // The end ellipsis: what shows is the start of the text and "...", never past the edge.
    const int room = f.Extent("abcdefg");
    auto cut = f.Draw("abcdefghijkl", DT_SINGLELINE | DT_END_ELLIPSIS, room, 30);
    // Up to two characters make room for the dots.
    std::string expect = "abcde...";
    // How many letters fit beside the dots depends on glyph widths. The first candidate that fits
    // in room is expected, and "abcde..." is the fallback when neither does.
    for (const char* shown : {"abcdefg...", "abcdef..."})
        if (f.Extent(shown) <= room) {
            expect = shown;
            break;
        }
    EXPECT_EQ(cut, f.Draw(expect.c_str(), DT_SINGLELINE, room, 30)) << expect;
    // The ellipsis really changed the image: a plain single line clipped at the edge looks
    // different.
    EXPECT_NE(cut, f.Draw("abcdefghijkl", DT_SINGLELINE, room, 30));
}

TEST(FormattedText, LinksReportRectanglesAndHoverColour) {
    Fmt f;
    Surface s(200, 30);
    RECT rc{0, 0, 200, 30};
    RECT rects[2] = {};
    CUIString targets[2];
    // count starts as the capacity of rects and targets (2) and is overwritten with the number of
    // links found.
    int count = 2;
    CRenderEngine::DrawFormattedText(&s.dc, &f.pm, rc, "x<a go>link</a>y", 0xFF000000, rects, targets, count, 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(targets[0].ToStd(), "go");
    EXPECT_EQ(rects[0].left, f.Extent("x"));
    EXPECT_EQ(rects[0].top, 0);
    EXPECT_GT(rects[0].right, rects[0].left + f.Extent("link") - 2);  // underlined: at least as wide
    EXPECT_EQ(rects[0].bottom, f.LineHeight());
    // Blue is the link colour and the other value is the hover colour. The unhovered drawing must
    // contain none of the hover colour.
    const COLORREF link = RGB(0, 0, 255), hover = RGB(0xD3, 0x21, 0x5F);
    EXPECT_GT(s.Count(link), 0);
    EXPECT_EQ(s.Count(hover), 0);

    // The mouse over the link: drawn in the hover colour.
    f.host.Send(WM_MOUSEMOVE, 0, rects[0].left + 2, 5);
    Surface s2(200, 30);
    // count is reset to the array size because the previous call replaced it with the number
    // found.
    count = 2;
    CRenderEngine::DrawFormattedText(&s2.dc, &f.pm, rc, "x<a go>link</a>y", 0xFF000000, rects, targets, count, 0);
    EXPECT_EQ(s2.Count(link), 0);
    EXPECT_GT(s2.Count(hover), 0);

    // More links than room: all drawn, as many reported as fit.
    RECT one[1] = {};
    CUIString oneTarget[1];
    // With room for one, only the first link, "p", is reported, yet all three are still drawn in
    // the link colour.
    count = 1;
    Surface s3(200, 30);
    CRenderEngine::DrawFormattedText(&s3.dc, &f.pm, rc, "<a p>a</a><a q>b</a><a r>c</a>", 0xFF000000, one, oneTarget,
                                     count, 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(oneTarget[0].ToStd(), "p");
    EXPECT_GT(s3.Count(link), 0);
}

TEST(FormattedText, InlineImageFrames) {
    // The shared archive is reset before and after, so the in-memory zip does not reach other
    // tests.
    CUIPaintManager::ResetSharedArchiveForTests();
    std::vector<uint32_t> px(40 * 10);
    const uint32_t colours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF000000};
    // Builds a 40x10 strip of four 10-pixel bands, red, green, blue and black, chosen by x / 10.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 40; ++x) px[size_t(y) * 40 + x] = colours[x / 10];
    // The zip is static, so the bytes handed to the archive stay valid past the end of the test.
    static std::string zip = ziptest::Build({{"strip.png", ziptest::Png(40, 10, px)}});
    CUIPaintManager::UseArchiveInMemory((const unsigned char*)zip.data(), (unsigned)zip.size());
    Fmt f;
    Surface s(40, 40);
    RECT rc{0, 0, 40, 40};
    int count = 0;
    // "<i strip.png 4 1>" splits the strip into 4 frames and draws frame 1, the green band, at the
    // box's left.
    CRenderEngine::DrawFormattedText(&s.dc, &f.pm, rc, "<i strip.png 4 1>", 0xFF000000, nullptr, nullptr, count, 0);
    // The frame is as high as the strip, 10 rows, so the vertical offset works out to 0.
    const int top = std::max(0, (10 - 10) / 2);
    EXPECT_EQ(s.dc.GetPixel(5, top + 5), RGB(0, 255, 0));  // the second quarter
    // A frame is 10 pixels wide, so at x 15 only the white background shows.
    EXPECT_EQ(s.dc.GetPixel(15, top + 5), RGB(255, 255, 255));
    Surface s2(40, 40);
    CRenderEngine::DrawFormattedText(&s2.dc, &f.pm, rc, "<i strip.png 4 9>", 0xFF000000, nullptr, nullptr, count, 0);
    EXPECT_EQ(s2.dc.GetPixel(5, 5), RGB(255, 0, 0));  // an index out of range is the first frame
    RECT calc{0, 0, 999, 999};
    // Measuring a 4-frame image gives one frame's width, 40 / 4 = 10. The height is at least the
    // strip's 10 rows.
    CRenderEngine::DrawFormattedText(&s2.dc, &f.pm, calc, "<i strip.png 4>", 0, nullptr, nullptr, count, DT_CALCRECT);
    EXPECT_EQ(calc.right, 10);
    EXPECT_GE(calc.bottom, 10);
    CUIPaintManager::ResetSharedArchiveForTests();
}

// The brace-style link in the text attribute is counted and its target kept. A control showing a
// link reports exactly UIFLAG_SETCURSOR as its behaviour flags.
TEST(FormattedText, ShowHtmlTextControlReportsLinks) {
    Host host(300, 60);
    ASSERT_NE(host.Load("<Window><VerticalLayout><Text name=\"t\" showhtml=\"true\" height=\"40\" "
                        "text=\"see {a http://x}here{/a}\"/></VerticalLayout></Window>"),
              nullptr);
    auto* text = static_cast<CTextUI*>(host.Find("t"));
    ASSERT_EQ(text->GetLinkCount(), 1);
    EXPECT_EQ(text->GetLinkContent(0)->ToStd(), "http://x");
    EXPECT_EQ(text->GetBehaviourFlags(), (UINT)UIFLAG_SETCURSOR);
}

TEST(FormattedText, TextAfterALinkIsNoLongerUnderlined) {
    Fmt f;
    // The link's underline ends with it: what follows draws as plain text does.
    EXPECT_EQ(f.Draw("<a x>l</a>abc"), f.Draw("<a x>l</a><c #000000>abc</c>"));
    EXPECT_NE(f.Draw("<a x>l</a>abc"), f.Draw("<a x>l</a><u>abc</u>"));
}

TEST(FormattedText, LabelsAndButtonsDrawMarkupOnlyWithShowHtml) {
    Host host(200, 60);
    CControlUI* root = host.Load(
        "<Window><VerticalLayout><Label name=\"on\" height=\"20\" showhtml=\"true\" "
        "text=\"{c #FF0000}red{/c}\"/><Label name=\"off\" height=\"20\" text=\"{c #FF0000}red{/c}\"/>"
        "<Button name=\"b\" height=\"20\" showhtml=\"true\" text=\"{c #00FF00}go{/c}\"/></VerticalLayout></Window>");
    ASSERT_NE(root, nullptr);
    Surface s(200, 60);
    // The three controls are 20 high and stacked, so rows 0, 20 and 40 are the red label, the
    // plain label and the button.
    s.Paint(root);
    // Pixels of a row whose colour leans clearly to one channel (text edges are blended).
    auto count = [&](int top, int channel) {
        int n = 0;
        for (int y = top; y < top + 20; ++y)
            for (int x = 0; x < 200; ++x) {
                COLORREF p = s.dc.GetPixel(x, y);
                int c[3] = {GetRValue(p), GetGValue(p), GetBValue(p)};
                n += c[channel] - c[(channel + 1) % 3] > 100 && c[channel] - c[(channel + 2) % 3] > 100;
            }
        return n;
    };
    auto drawn = [&](int top) {
        int n = 0;
        for (int y = top; y < top + 20; ++y)
            for (int x = 0; x < 200; ++x) n += s.dc.GetPixel(x, y) != RGB(255, 255, 255);
        return n;
    };
    EXPECT_GT(count(0, 0), 0);
    EXPECT_EQ(count(20, 0), 0);  // the tags drawn as they stand, in the text colour
    // Without showhtml the label draws all the tag characters as well, so it inks more than the
    // single red word.
    EXPECT_GT(drawn(20), drawn(0));
    // Channel 1 is green, for the button's "{c #00FF00}".
    EXPECT_GT(count(40, 1), 0);
}

TEST(FormattedText, MalformedMarkupEndsCleanly) {
    Fmt f;
    const char* cases[] = {"<", "{", "</", "<a", "<a ", "<i", "<i >", "<f >", "<f x 99999999999>", "<p -5>a</p>",
                           "<y -10>a<n>b", "<x -1000>abc", "<r x>raw<b>", "{/a}{/b}{/c}{/p}{/s}", "<c>", "<c #zz>a",
                           "<i missing.png 0 -3>", "\n\n\n\n\n\n\n\n\n\n\n\n\n\n", "<n><n><n><n><n><n><n>"};
    // Each broken markup must measure within the 50-pixel box and draw centred. The test needs
    // only that both calls return.
    for (const char* text : cases) {
        RECT rc = f.Calc(text, DT_WORDBREAK, 50, 40);
        EXPECT_LE(rc.right, 50) << text;
        f.Draw(text, DT_WORDBREAK | DT_CENTER | DT_VCENTER, 50, 40);
    }
    // Random mixes of the characters that matter, drawn narrow enough to break lines often.
    const char alphabet[] = "<>{}/abcfinprsuxy 0123#'\n";
    // A fixed seed gives the same 300 strings on every run. The high bits of the generator pick
    // the character, and sizeof - 1 leaves out the terminating NUL.
    unsigned seed = 12345;
    for (int round = 0; round < 300; ++round) {
        std::string text;
        for (int i = 0; i < 40; ++i) {
            seed = seed * 1103515245u + 12345u;
            text += alphabet[(seed >> 16) % (sizeof(alphabet) - 1)];
        }
        RECT rc = f.Calc(text.c_str(), DT_WORDBREAK, 30, 60);
        EXPECT_LE(rc.right, 30) << text;
        f.Draw(text.c_str(), DT_SINGLELINE | DT_END_ELLIPSIS, 30, 20);
    }
    // Measured with no width limit, so the whole literal "raw<b>" sets the width.
    RECT narrow = f.Calc("<r x>raw<b>", 0);
    EXPECT_EQ(narrow.right, f.Extent("raw<b>"));  // raw with an argument is still raw
}
