// The rich edit over the native text control: Enter handling, limits, read-only, password
// masking, notifications and the tip shown while the text is empty.
#include <gtest/gtest.h>

#include <string>

#include "WinlessHost.h"
#include "platform/Controls.h"
#include "platform/Input.h"
#include "windowless/RichEdit.h"

using namespace WinlessUI;
using wltest::Host;
using wltest::Surface;

namespace {

// Builds a window with the rich edit named "e" followed by a button named "b", so a test has a
// second control to move the focus to. Returns null if the markup fails to load.
CRichEditUI* LoadEdit(Host& h, const std::string& attrs) {
    std::string xml = "<Window><VerticalLayout><RichEdit name=\"e\" " + attrs + "/><Button name=\"b\"/></VerticalLayout></Window>";
    if (h.Load(xml.c_str()) == nullptr) return nullptr;
    return static_cast<CRichEditUI*>(h.Find("e"));
}

// Sends each character as a key to the edit's native host window. '\r' goes as VK_RETURN and
// carries `modifiers`; any other character goes as text with no virtual key and no modifiers. So
// for "a\rb" with MK_CONTROL, only the Enter press is a Ctrl+Enter.
void Type(CRichEditUI* e, const char* text, UINT modifiers = 0) {
    for (const char* p = text; *p; ++p) {
        if (*p == '\r') platform::InjectKey(VK_RETURN, "\r", modifiers, false, e->GetHostWindow());
        else platform::InjectKey(0, std::string(1, *p), 0, false, e->GetHostWindow());
    }
}

}  // namespace

// Each case gets its own Host, so the recorder counts only that case's notifications.
TEST(RichEdit, EnterLimitsReadOnlyAndNotifications) {
    // Each case gives the attributes, the keys typed, the text expected and how many "return"
    // notifications are expected. For example, with wantreturn off, Enter raises one "return"
    // notification and inserts nothing, so typing "ab\rc" leaves "abc".
    struct Case {
        const char* attrs;
        const char* typed;
        const char* text;
        int returns;
        // Only the Ctrl+Enter case sets this; the rest keep 0.
        UINT modifiers = 0;
    } cases[] = {
        {"wantctrlreturn=\"false\"", "a\rb", "ab", 1, MK_CONTROL},
        {"", "ab\rc", "ab\nc", 0},
        {"wantreturn=\"false\"", "ab\rc", "abc", 1},
        {"multiline=\"false\"", "a\rb", "ab", 1},
        {"maxchar=\"3\"", "abcd", "abc", 0},
        {"readonly=\"true\"", "abc", "", 0},
    };
    for (const Case& c : cases) {
        Host h(300, 200);
        CRichEditUI* e = LoadEdit(h, c.attrs);
        ASSERT_NE(e, nullptr) << c.attrs;
        ASSERT_NE(e->GetHostWindow(), nullptr);
        wltest::Recorder& r = h.recorder;
        e->SetFocus();
        Type(e, c.typed, c.modifiers);
        // A line break may come back as '\r'. Turning it into '\n' lets the expected text be
        // written with "\n".
        std::string text = e->GetText().ToStd();
        for (auto& ch : text)
            if (ch == '\r') ch = '\n';
        EXPECT_EQ(text, c.text) << c.attrs;
        EXPECT_EQ(r.Count("return:e"), c.returns) << c.attrs;
        // Any case that ends with text must have raised textchanged at least once. The read-only
        // case ends empty and must have raised none.
        if (std::string(c.text).size() > 0) EXPECT_GE(r.Count("textchanged:e"), 1) << c.attrs;
        else EXPECT_EQ(r.Count("textchanged:e"), 0) << c.attrs;
    }
}

TEST(RichEdit, TextOperationsAndPasswordMask) {
    Host h(300, 200);
    CRichEditUI* e = LoadEdit(h, "");
    ASSERT_NE(e, nullptr);
    e->SetText("hello");
    EXPECT_STREQ(e->GetText().GetData(), "hello");
    EXPECT_EQ(e->GetTextLength(), 5);
    e->SetSel(0, 1);
    e->ReplaceSel("J");
    EXPECT_STREQ(e->GetText().GetData(), "Jello");
    // The text is "Jello" (5 characters) here, so a sixth character getting in shows that the
    // limit of 0 did not block typing.
    e->SetLimitText(0);
    Type(e, "!");
    EXPECT_EQ(e->GetTextLength(), 6) << "a limit of 0 means the default, not nothing";

    // A second host gives the password edit its own native control. The dynamic_cast checks that
    // this control is a CEdit, whose password character can then be read.
    Host h2(300, 200);
    CRichEditUI* p = LoadEdit(h2, "password=\"true\"");
    ASSERT_NE(p, nullptr);
    auto* edit = dynamic_cast<CEdit*>(p->GetHostWindow());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->GetPasswordChar(), '*') << "a password field masks what is typed";
    p->SetFocus();
    Type(p, "pw");
    // Masking changes only what is shown: GetText still returns the characters that were typed.
    EXPECT_STREQ(p->GetText().GetData(), "pw");
}

TEST(RichEdit, TipWhileEmpty) {
    Host h(300, 200);
    CRichEditUI* e = LoadEdit(h, "height=\"40\" tipvalue=\"请输入\" bkcolor=\"#FFFFFFFF\"");
    ASSERT_NE(e, nullptr);
    // Moving the focus to the button leaves the empty edit unfocused, which is the state in which
    // the tip should show over a hidden native window.
    h.Find("b")->SetFocus();
    EXPECT_TRUE(e->IsTipShown());
    EXPECT_FALSE(e->GetHostWindow()->IsWindowVisible()) << "the tip is not covered";
    // The tip's grey text is the only thing drawn on the white field.
    auto inked = [&](Surface& s) {
        RECT rc = e->GetPos();
        int n = 0;
        for (int y = rc.top + 1; y < rc.bottom - 1; ++y)
            for (int x = rc.left + 1; x < rc.right - 1; ++x) n += s.dc.GetPixel(x, y) != RGB(255, 255, 255);
        return n;
    };
    Surface s(300, 200);
    s.Paint(h.pm.GetRoot());
    // More than 10 inked pixels is taken as the tip's text having been drawn.
    EXPECT_GT(inked(s), 10);
    e->SetFocus();
    EXPECT_FALSE(e->IsTipShown());
    EXPECT_TRUE(e->GetHostWindow()->IsWindowVisible());
    Type(e, "x");
    h.Find("b")->SetFocus();
    EXPECT_FALSE(e->IsTipShown()) << "text hides the tip";
    // After "x" is typed and the focus leaves, painting the control tree leaves no ink in the
    // field: neither the tip nor the typed text is drawn by this paint.
    Surface s2(300, 200);
    s2.Paint(h.pm.GetRoot());
    EXPECT_EQ(inked(s2), 0);
}

TEST(RichEdit, AFullControlRefusesTypingWhereverTheCaretIs) {
    struct Case {
        const char* name;
        int selStart, selEnd;
        const char* typed;
        const char* text;
    } cases[] = {
        {"caret at the start", 0, 0, "x", "abc"},
        {"caret in the middle", 1, 1, "x", "abc"},
        {"a selection is replaced", 0, 1, "x", "xbc"},
        {"a selection makes room", 1, 3, "xyz", "axy"},
        {"backspace still edits", 3, 3, "\b", "ab"},
    };
    // The field is full ("abc" with maxchar 3). In "a selection makes room", selecting 1..3 and
    // typing "xyz" works like this: x replaces "bc" to give "ax", y gives "axy", and z is refused.
    for (const Case& c : cases) {
        Host h(300, 200);
        CRichEditUI* e = LoadEdit(h, "maxchar=\"3\"");
        ASSERT_NE(e, nullptr);
        e->SetFocus();
        e->SetText("abc");
        e->SetSel(c.selStart, c.selEnd);
        for (const char* p = c.typed; *p; ++p) {
            // '\b' is sent as VK_BACK so it deletes; every other character is sent as plain text.
            if (*p == '\b') platform::InjectKey(VK_BACK, "\b", 0, false, e->GetHostWindow());
            else platform::InjectKey(0, std::string(1, *p), 0, false, e->GetHostWindow());
        }
        EXPECT_STREQ(e->GetText().GetData(), c.text) << c.name;
    }
}

TEST(RichEdit, ADoubleByteCharacterIsOneCharacter) {
    Host h(300, 200);
    CRichEditUI* e = LoadEdit(h, "maxchar=\"2\"");
    ASSERT_NE(e, nullptr);
    e->SetFocus();
    // Each character is injected as one multi-byte string. The limit counts characters, not bytes,
    // so the third character is refused and the length is 2.
    for (const char* ch : {"中", "文", "字"}) platform::InjectKey(0, ch, 0, false, e->GetHostWindow());
    EXPECT_STREQ(e->GetText().GetData(), "中文");
    EXPECT_EQ(e->GetTextLength(), 2);
}

TEST(RichEdit, ScrollingMovesTheTextInsideTheNativeControl) {
    Host h(300, 200);
    CRichEditUI* e = LoadEdit(h, "height=\"60\" vscrollbar=\"true\"");
    ASSERT_NE(e, nullptr);
    e->SetText("one line");
    // The scroll range is read only after the host has laid out again.
    h.Layout();
    EXPECT_EQ(e->GetScrollRange().cy, 0) << "a short text has nothing to scroll";
    std::string lines;
    for (int i = 0; i < 40; ++i) lines += "line " + std::to_string(i) + "\n";
    e->SetText(lines.c_str());
    h.Layout();
    const int range = e->GetScrollRange().cy;
    ASSERT_GT(range, 0) << "forty lines overflow a 60-pixel field";
    e->ScrollToTop();
    EXPECT_EQ(e->GetScrollPos().cy, 0);
    e->LineDown();
    const int line = e->GetScrollPos().cy;
    EXPECT_GT(line, 0);
    e->PageDown();
    EXPECT_GT(e->GetScrollPos().cy, line);
    e->ScrollToBottom();
    EXPECT_EQ(e->GetScrollPos().cy, range);
    e->LineUp();
    EXPECT_LT(e->GetScrollPos().cy, range);
    // SetScrollPos takes any value within the range as it is, and a larger value stops at the
    // range's end.
    e->SetScrollPos(SIZE{0, range / 2});
    EXPECT_EQ(e->GetScrollPos().cy, range / 2);
    e->SetScrollPos(SIZE{0, range + 1000});
    EXPECT_EQ(e->GetScrollPos().cy, range) << "clamped to the end";
    // Shortening the text brings both the range and the position back to 0.
    e->SetText("short again");
    h.Layout();
    EXPECT_EQ(e->GetScrollRange().cy, 0);
    EXPECT_EQ(e->GetScrollPos().cy, 0);
}

TEST(RichEdit, PasswordCharacterChosenAfterCreation) {
    Host h(300, 200);
    CRichEditUI* p = LoadEdit(h, "password=\"true\"");
    ASSERT_NE(p, nullptr);
    auto* edit = dynamic_cast<CEdit*>(p->GetHostWindow());
    ASSERT_NE(edit, nullptr);
    p->SetPasswordChar('#');
    EXPECT_EQ(edit->GetPasswordChar(), '#');
    // A password character of 0 is stored as kDefaultPasswordChar, not as "no mask".
    p->SetPasswordChar(0);
    EXPECT_EQ(edit->GetPasswordChar(), CRichEditUI::kDefaultPasswordChar) << "no choice masks with the default";
}

TEST(RichEdit, TabStaysInTheTextOnlyWhenWanted) {
    for (bool want : {true, false}) {
        Host h(300, 200);
        CRichEditUI* e = LoadEdit(h, want ? "" : "wanttab=\"false\"");
        ASSERT_NE(e, nullptr);
        h.Find("b")->SetAttribute("text", "b");
        e->SetFocus();
        // Tab goes straight to the edit's host window. With wanttab off, Tab is not inserted and
        // the focus moves to button "b", the next control in the layout.
        platform::InjectKey(VK_TAB, "\t", 0, false, e->GetHostWindow());
        if (want) {
            EXPECT_STREQ(e->GetText().GetData(), "\t");
            EXPECT_EQ(h.pm.GetFocusControl(), e);
        } else {
            EXPECT_STREQ(e->GetText().GetData(), "") << "Tab is not typed";
            EXPECT_EQ(h.pm.GetFocusControl(), h.Find("b")) << "Tab moves on to the next control";
        }
    }
}
