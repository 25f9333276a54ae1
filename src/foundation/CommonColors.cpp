/*
 * Holds the 65-slot common colour table's skin keys and dark-theme defaults, both laid out by slot
 * position, plus helpers for colour text and readable contrast. SetDefaultCommonColours fills
 * every slot from the defaults, and LoadCommonColours refills the keyed slots from a skin lookup.
 * Both write the eight fixed indicator line colours into slots 39-46 last. ParseColorText and
 * FormatColorText convert between a COLORREF and its "RGB(r,g,b)" text. ContrastRatio ranks colour
 * pairs, and ReadableColourOn uses it to nudge a text colour toward black or white until it reads.
 */
#include "foundation/CommonColors.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

// The formula engine indexes the table by these positions.
static_assert(CommonColor::uniRise == 12 && CommonColor::uniPic_CurPic_Price == 38);
// These anchors sit on both sides of the line-colour gap and at the last slot, so an enum entry
// added or removed would shift kKeys and kDefaults out of line with the indices and fail here.
static_assert(CommonColor::uniSplitter_Arrow == 47 && CommonColor::uniDlgTemplateClose == 64);

namespace {

// Entry i is the skin key for slot i. The null entries for 39-46 make LoadCommonColours and
// CommonColorKey skip the line colours.
constexpr const char* kKeys[kCommonColorCount] = {
    "uniTransParent",
    "uniBackGround",
    "uniHigh_BackGround",
    "uniTitle",
    "uniText",
    "uniTextShadow",
    "uniWnd_Border",
    "uniName",
    "uniCode",
    "uniValue_Explain",
    "uniDate_Time",
    "uniDate_Time1",
    "uniRise",
    "uniEqual",
    "uniFall",
    "uniVolume",
    "uniCur_Volume",
    "uniTurnover",
    "uniSocket_Tip",
    "uniBenefitWndBK",
    "uniSmallTitle",
    "uniStatus_Back",
    "uniStatus_Back2",
    "uniStatus_Text",
    "uniPic_Minute",
    "uniPic_OtherPeriod",
    "uniPic_Text",
    "uniPic_Axe",
    "uniPic_Rise",
    "uniPic_Fall",
    "uniPic_Tool",
    "uniPic_AxeBackGround",
    "uniPic_GridLine",
    "uniPic_CheckLine",
    "uniPic_BackGround",
    "uniPic_CurPicBack_Begin",
    "uniPic_CurPicBack_End",
    "uniPic_CurPic_AvePrice",
    "uniPic_CurPic_Price",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "uniSplitter_Arrow",
    "uniSplitter_Active_Arrow",
    "uniSplitter_Back",
    "uniSplitter_Active",
    "uniScrollBar_Back",
    "uniScrollBar_ThumbBack",
    "uniMenuBar_Back",
    "uniMenuBar_Active",
    "uniMenuBar_Mouse",
    "uniMenuBar_MouseActive",
    "uniMenuBar_Text",
    "uniMenuBar_TextActive",
    "uniMenuBar_Hover",
    "uniMenuBar_Title",
    "uniMenuBar_ButtonBorder",
    "uniDlgTemplateBK",
    "uniDlgTemplateBORDER",
    "uniDlgTemplateClose",
};

// Red rises and green falls, as Chinese quotes show them, on a near-black ground.
constexpr COLORREF kDefaults[kCommonColorCount] = {
    RGB(255, 0, 255),    // uniTransParent: a key colour no skin paints with
    RGB(0, 0, 0),        // uniBackGround
    RGB(32, 32, 48),     // uniHigh_BackGround
    RGB(255, 255, 255),  // uniTitle
    RGB(192, 192, 192),  // uniText
    RGB(0, 0, 0),        // uniTextShadow
    RGB(96, 0, 0),       // uniWnd_Border
    RGB(255, 255, 0),    // uniName
    RGB(0, 255, 255),    // uniCode
    RGB(160, 160, 160),  // uniValue_Explain
    RGB(192, 192, 192),  // uniDate_Time
    RGB(128, 128, 128),  // uniDate_Time1
    RGB(255, 60, 57),    // uniRise
    RGB(255, 255, 255),  // uniEqual
    RGB(0, 230, 0),      // uniFall
    RGB(255, 255, 0),    // uniVolume
    RGB(255, 128, 0),    // uniCur_Volume
    RGB(0, 255, 255),    // uniTurnover
    RGB(255, 255, 0),    // uniSocket_Tip
    RGB(16, 16, 24),     // uniBenefitWndBK
    RGB(220, 220, 220),  // uniSmallTitle
    RGB(24, 24, 32),     // uniStatus_Back
    RGB(40, 40, 52),     // uniStatus_Back2
    RGB(200, 200, 200),  // uniStatus_Text
    RGB(255, 255, 255),  // uniPic_Minute
    RGB(255, 255, 0),    // uniPic_OtherPeriod
    RGB(192, 192, 192),  // uniPic_Text
    RGB(176, 0, 0),      // uniPic_Axe
    RGB(255, 60, 57),    // uniPic_Rise
    RGB(84, 255, 255),   // uniPic_Fall
    RGB(255, 255, 255),  // uniPic_Tool
    RGB(0, 0, 0),        // uniPic_AxeBackGround
    RGB(64, 0, 0),       // uniPic_GridLine
    RGB(255, 255, 255),  // uniPic_CheckLine
    RGB(0, 0, 0),        // uniPic_BackGround
    RGB(16, 16, 40),     // uniPic_CurPicBack_Begin
    RGB(0, 0, 0),        // uniPic_CurPicBack_End
    RGB(255, 255, 0),    // uniPic_CurPic_AvePrice
    RGB(255, 255, 255),  // uniPic_CurPic_Price
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,                   // fixed line colours, written from kFixedLineColors
    RGB(160, 160, 160),  // uniSplitter_Arrow
    RGB(255, 255, 255),  // uniSplitter_Active_Arrow
    RGB(48, 48, 56),     // uniSplitter_Back
    RGB(96, 96, 112),    // uniSplitter_Active
    RGB(32, 32, 40),     // uniScrollBar_Back
    RGB(88, 88, 100),    // uniScrollBar_ThumbBack
    RGB(28, 28, 36),     // uniMenuBar_Back
    RGB(60, 60, 76),     // uniMenuBar_Active
    RGB(48, 48, 64),     // uniMenuBar_Mouse
    RGB(72, 72, 92),     // uniMenuBar_MouseActive
    RGB(210, 210, 210),  // uniMenuBar_Text
    RGB(255, 255, 255),  // uniMenuBar_TextActive
    RGB(80, 110, 160),   // uniMenuBar_Hover
    RGB(255, 200, 80),   // uniMenuBar_Title
    RGB(100, 100, 120),  // uniMenuBar_ButtonBorder
    RGB(36, 36, 44),     // uniDlgTemplateBK
    RGB(90, 90, 110),    // uniDlgTemplateBORDER
    RGB(220, 80, 80),    // uniDlgTemplateClose
};

}  // namespace

// Written as raw 0x00BBGGRR values rather than RGB() calls, so each literal's low byte is red.
const COLORREF kFixedLineColors[kLineColorCount] = {
    0xFFFFFF, 0x40FFFF, 0xFF60FF, 0x6060FF, 0xFFFF00, 0x60FF00, 0xFF8000, 0x808080,
};

const char* CommonColorKey(int index) {
    // Rejects out-of-range slots before indexing. The gap slots still return null through the
    // table itself.
    if (index < 0 || index >= kCommonColorCount) return nullptr;
    return kKeys[index];
}

std::optional<COLORREF> ParseColorText(std::string_view text) {
    // Copied because sscanf needs a NUL-terminated string, which a string_view does not promise.
    std::string s(text);
    int r, g, b, end = -1;
    // %n is only stored once the closing parenthesis matches, so end stays -1 for text like
    // "RGB(1,2,3" even though three numbers were read. The literal letters must match case
    // exactly.
    if (std::sscanf(s.c_str(), " RGB ( %d , %d , %d )%n", &r, &g, &b, &end) != 3 || end < 0)
        return std::nullopt;
    // Trailing blanks are allowed, but "RGB(1,2,3)x" is rejected.
    for (size_t i = static_cast<size_t>(end); i < s.size(); ++i)
        if (!std::isspace(static_cast<unsigned char>(s[i]))) return std::nullopt;
    if (r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255) return std::nullopt;
    return RGB(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
}

std::string FormatColorText(COLORREF color) {
    // The longest output, "RGB(255,255,255)", is 16 characters, well inside 32.
    char buf[32];
    std::snprintf(buf, sizeof buf, "RGB(%d,%d,%d)", GetRValue(color), GetGValue(color),
                  GetBValue(color));
    return buf;
}

namespace {
double RelativeLuminance(COLORREF c) {
    // Linearises the gamma-encoded channel before weighting, giving 0 for black up to 1 for white.
    auto channel = [](uint8_t v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(GetRValue(c)) + 0.7152 * channel(GetGValue(c)) + 0.0722 * channel(GetBValue(c));
}
}  // namespace

double ContrastRatio(COLORREF a, COLORREF b) {
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    // The +0.05 keeps the divisor nonzero, so white against black gives 1.05/0.05 = 21. Argument
    // order does not matter.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

COLORREF ReadableTextOn(COLORREF background) {
    const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0);
    // On a tie, white is chosen.
    return ContrastRatio(white, background) >= ContrastRatio(black, background) ? white : black;
}

COLORREF ReadableColourOn(COLORREF text, COLORREF background, double ratio) {
    if (ContrastRatio(text, background) >= ratio) return text;
    const COLORREF target = ReadableTextOn(background);
    auto mix = [&](int step) {  // step of 64 toward the target
        // Integer arithmetic truncates toward zero. Moving red 100 toward 255 at step 32 gives
        // 100+155*32/64 = 177, and 200 toward 0 at step 1 gives 200-3 = 197.
        auto channel = [&](uint8_t from, uint8_t to) { return uint8_t(from + (int(to) - int(from)) * step / 64); };
        return RGB(channel(GetRValue(text), GetRValue(target)), channel(GetGValue(text), GetGValue(target)),
                   channel(GetBValue(text), GetBValue(target)));
    };
    // Returns the first of 63 evenly spaced blends that meets the ratio, so the hue is kept as far
    // as possible. If none does, the pure target is returned even when it falls short too.
    for (int step = 1; step < 64; ++step)
        if (ContrastRatio(mix(step), background) >= ratio) return mix(step);
    return target;
}

void SetDefaultCommonColours(CommonColorTable& table) {
    for (int i = 0; i < kCommonColorCount; ++i) table[i] = kDefaults[i];
    // Replaces the zero placeholders that kDefaults holds for slots 39-46.
    for (int i = 0; i < kLineColorCount; ++i) table[kFirstLineColor + i] = kFixedLineColors[i];
}

void LoadCommonColours(CommonColorTable& table, const ColorLookup& lookup) {
    for (int i = 0; i < kCommonColorCount; ++i) {
        if (const char* key = kKeys[i]) {
            // An empty lookup function, like a key the lookup lacks, leaves nullopt, so every
            // keyed slot becomes 0.
            std::optional<COLORREF> c = lookup ? lookup(key) : std::nullopt;
            table[i] = c.value_or(0);
        }
    }
    // The first loop never touches the line slots, so this is what sets them after a skin load.
    for (int i = 0; i < kLineColorCount; ++i) table[kFirstLineColor + i] = kFixedLineColors[i];
}
