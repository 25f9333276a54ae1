// The skinned dialog toolkit: skin keys of a dialog, the factory, the XML layout, the
// skinned button (state choice, press sequences, radio groups, image quarters), the combo
// box, the edit, the progress bar, the skinned scroll bar, and a dialog from the shipped
// "DlgConfig.xml" as a picture.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include <tinyxml2.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "GridTestSupport.h"
#include "common/PipeUnblocker.h"
#include "common/ScratchDir.h"
#include "common/TestPlatform.h"
#include "platform/App.h"
#include "platform/Input.h"
#include "platform/Services.h"
#include "ui/dialog/CtrlLayout.h"
#include "ui/dialog/DlgTemplate.h"
#include "ui/dialog/ScrollControlWnd.h"
#include "ui/dialog/SkinControls.h"
#include "ui/dialog/SkinScroll.h"
#include "ui/element/ElementWnd.h"

using grid_test::Canvas;

namespace {

// Exercises the skinned dialog classes through their public members and through input injected by
// the platform layer. Most tests write a small config body into one temporary file per process, so
// every write replaces the last, and load it into the shared factory before creating a dialog.
// TestDlg then reads its looks from the element it names. CommandHost records the commands and
// notices that controls send to their parent. Results are checked on member state, on returned
// geometry, or on pixels of a captured window, and posted notices are awaited with
// ProcessPendingEvents or PumpUntil.
std::string WriteConfig(const std::string& body) {
    auto path = std::filesystem::temp_directory_path() / ("dlgconfig_" + std::to_string(::getpid()) + ".xml");
    std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DlgConfig>\n" << body << "</DlgConfig>\n";
    return path.string();
}

// A dialog that names its element and may preset what the skin must not replace.
struct TestDlg : CDlgTemplate {
    // Name of the child of the config root that this dialog's skin is read from; a name absent
    // from the file leaves the dialog's presets as they are.
    std::string element;
    explicit TestDlg(std::string name) : element(std::move(name)) {}
    // Routes the skin load to the named element; the geometry test shows that Create then takes
    // its size from that element.
    void LoadSkin() override { LoadSkinNode(element); }
};

// A window that records the commands its children send.
struct CommandHost : HostWnd {
    std::vector<WPARAM> commands;
    std::vector<UINT> posted;
    // Defaults to a visible 300 by 200 window, large enough for every control rectangle the tests
    // place in it.
    CommandHost(int w = 300, int h = 200) : HostWnd(w, h, WS_VISIBLE) {}
    // WM_COMMAND is recorded and swallowed with 0, while the combo and edit notices are recorded
    // and still passed to the base procedure.
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
        if (msg == WM_COMMAND) {
            commands.push_back(wp);
            return 0;
        }
        if (msg == UM_COMBO_CHOSEN || msg == UM_EDIT_RETURN) posted.push_back(msg);
        return CWnd::WindowProc(msg, wp, lp);
    }
};

// Returns null if the text does not parse; the element belongs to doc, so doc must outlive every
// use of the pointer.
tinyxml2::XMLElement* Parse(tinyxml2::XMLDocument& doc, const std::string& xml) {
    doc.Parse(xml.c_str());
    return doc.RootElement();
}

}  // namespace

// ---------------------------------------------------------------- skin keys, factory

TEST(DlgTemplateSkin, KeyRules) {
    // Two elements: "Full" sets every key, with an empty close colour and an all-zero title band,
    // and "Bad" holds a colour cut off after its first number and an alignment other than LEFT.
    ASSERT_TRUE(GetDlgFactory()->LoadDlgConfigFile(WriteConfig(
        "<Full text=\"标题\" width=\"300\" height=\"200\" titleAlign=\"LEFT\" colorbk=\"RGB(1,2,3)\""
        " colorborder=\"RGB(4,5,6)\" colorclose=\"\" titlebk=\"RGB(0,0,0)\"/>\n"
        "<Bad colorbk=\"RGB(9,8,7)\" colorbk2=\"RGB(5\" titleAlign=\"right\"/>\n")));
    // Each case presets title and size as a dialog might before its skin loads, then lists what
    // must hold after LoadSkinNode.
    struct Case {
        const char* element;
        std::string presetTitle;
        int presetWidth, presetHeight;
        std::string title;
        int width, height;
        bool left;
    } cases[] = {
        {"Full", "", 0, 0, "标题", 300, 200, true},
        {"Full", "自定", 0, 0, "自定", 300, 200, true},   // a title set before stays
        {"Full", "", 120, 0, "标题", 120, 200, true},     // a width set before stays
        {"Full", "", 0, 90, "标题", 300, 90, true},
        {"Bad", "", 0, 0, "", 0, 0, false},              // any other alignment centres
        {"Missing", "x", 0, 0, "x", 0, 0, false},
    };
    // A fresh dialog per case, so no case sees colours or sizes left by another.
    for (const Case& c : cases) {
        TestDlg dlg(c.element);
        dlg.m_strTitle = c.presetTitle;
        dlg.m_nWidth = c.presetWidth;
        dlg.m_nHeight = c.presetHeight;
        // Kept so the empty close key can be compared against the dialog's own default rather than
        // a fixed colour.
        COLORREF closeBefore = dlg.m_clrClose;
        tinyxml2::XMLElement* e = dlg.LoadSkinNode(c.element);
        // LoadSkinNode returns the element it read, or null when the root has no child of that
        // name; the "Missing" case then keeps its preset title "x" and zero size.
        EXPECT_EQ(e != nullptr, std::string(c.element) != "Missing");
        EXPECT_EQ(dlg.m_strTitle, c.title) << c.element;
        EXPECT_EQ(dlg.m_nWidth, c.width) << c.element;
        EXPECT_EQ(dlg.m_nHeight, c.height) << c.element;
        EXPECT_EQ(dlg.IsTitleLeft(), c.left) << c.element;
        // Only the colours of "Full" are checked here; "Bad" sets neither width nor height, so its
        // presets of 0 stay.
        if (std::string(c.element) == "Full") {
            EXPECT_EQ(dlg.m_clrBk, RGB(1, 2, 3));
            EXPECT_EQ(dlg.m_clrBorder, RGB(4, 5, 6));
            EXPECT_EQ(dlg.m_clrClose, closeBefore);  // empty: unchanged
            EXPECT_EQ(dlg.m_clrTitleBk, 0u);          // all zero: no band fill
        }
        // Worked case: colorbk leaves RGB(9,8,7); "RGB(5" then supplies only red 5, and green 8
        // and blue 7 stay from before, giving RGB(5,8,7).
        if (std::string(c.element) == "Bad") {
            // A colour that parses only in part keeps what the key before it left.
            EXPECT_EQ(dlg.m_clrBk2, RGB(5, 8, 7));
        }
    }
}

// The dialogs' looks are read as every home file is: a pipe of that name is not waited for
// and gives no looks (the dialogs then keep their own sizes).
TEST(DlgTemplateSkin, APipeNamedLikeTheLooksIsNotWaitedFor) {
    // The scratch directory gives the pipe a fresh path, so the load meets a pipe and not an
    // earlier regular file.
    ScratchDir dir;
    const std::string path = dir.File("DlgConfig.xml");
    // The test stops if the pipe cannot be made, since the load below would then test nothing;
    // 0600 gives the owner read and write.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    PipeUnblocker unblock(path);
    // Returning false here, rather than blocking on the open, is the point of the test.
    EXPECT_FALSE(GetDlgFactory()->LoadDlgConfigFile(path));
}

TEST(DlgTemplateSkin, WindowGeometryCloseAndDragStrip) {
    ASSERT_TRUE(GetDlgFactory()->LoadDlgConfigFile(WriteConfig("<Geo width=\"300\" height=\"200\" text=\"t\"/>\n")));
    // HitTest always answers HTBOTTOM, so any point that OnNcHitTest does not settle itself shows
    // up as HTBOTTOM below.
    struct Dlg : TestDlg {
        Dlg() : TestDlg("Geo") {}
        LRESULT HitTest(CPoint) override { return HTBOTTOM; }
    } dlg;
    ASSERT_TRUE(dlg.Create(CDlgTemplate::kTemplateId, nullptr));
    dlg.ShowWindow(SW_SHOW);
    CRect rc;
    dlg.GetClientRect(&rc);
    EXPECT_EQ(rc.Width(), 300);
    // The cross is a 7 by 7 square whose left side lies 19 pixels in from the right edge: 300
    // minus 19 gives 281.
    EXPECT_EQ(dlg.m_rcClose, CRect(281, 8, 288, 15));
    dlg.SetWindowPos(nullptr, 0, 0, 400, 250, SWP_NOMOVE | SWP_NOZORDER);
    // 100 pixels wider moves the cross 100 pixels right, to 381, so the cross must be placed again
    // on every size change.
    EXPECT_EQ(dlg.m_rcClose, CRect(381, 8, 388, 15));  // follows the right edge
    // OnNcHitTest takes screen coordinates, as WM_NCHITTEST does, so client points are converted
    // first.
    auto hit = [&](int x, int y) {
        CPoint p(x, y);
        dlg.ClientToScreen(&p);
        return dlg.OnNcHitTest(p);
    };
    // Row 29 lies inside the top drag strip and answers HTCAPTION, which lets the window be
    // dragged by it.
    EXPECT_EQ(hit(100, 29), HTCAPTION);
    EXPECT_EQ(hit(100, 31), HTBOTTOM);  // the strip is 30 pixels, the band 34
    // Point (384,11) lies inside the moved cross, 381..388 by 8..15, which is carved out of the
    // drag strip.
    EXPECT_EQ(hit(384, 11), HTCLIENT);   // the cross stays clickable
    dlg.DestroyWindow();
}

TEST(DlgTemplateSkin, CloseCrossCancelsOnlyOnReleaseInside) {
    ASSERT_TRUE(GetDlgFactory()->LoadDlgConfigFile(WriteConfig("<C width=\"200\" height=\"100\"/>\n")));
    struct Dlg : TestDlg {
        int cancels = 0;
        Dlg() : TestDlg("C") {}
        void OnCancel() override { ++cancels; }
    } dlg;
    ASSERT_TRUE(dlg.Create(CDlgTemplate::kTemplateId, nullptr));
    dlg.ShowWindow(SW_SHOW);
    // Press on the cross at (184,11), which is inside 181..188 by 8..15 for a width of 200, then
    // release away from it: no cancel.
    dlg.OnLButtonDown(0, CPoint(184, 11));
    dlg.OnLButtonUp(0, CPoint(100, 60));
    EXPECT_EQ(dlg.cancels, 0);
    // Press elsewhere and release on the cross: one cancel, so only the place of the release
    // decides.
    dlg.OnLButtonDown(0, CPoint(100, 60));
    dlg.OnLButtonUp(0, CPoint(184, 11));
    EXPECT_EQ(dlg.cancels, 1);
    dlg.DestroyWindow();
}

namespace {
// Counts calls of MakeFirst so the test can see that CreateDlg ran the registered creator exactly
// once.
int g_created = 0;
// Creates the dialog's window before returning it; the element "none" is not in any config the
// tests write, so the dialog keeps its own defaults.
CDlgTemplate* MakeFirst(CWnd* parent) {
    ++g_created;
    auto* d = new TestDlg("none");
    d->Create(CDlgTemplate::kTemplateId, parent);
    return d;
}
// Registered only to show that a second creator for an id already taken is refused.
CDlgTemplate* MakeSecond(CWnd*) { return nullptr; }
}  // namespace

TEST(DlgFactoryTest, RegistersCreatesAndDestroys) {
    DlgFactory f;
    EXPECT_TRUE(f.Register(77, MakeFirst));
    EXPECT_FALSE(f.Register(77, MakeSecond));  // the first creator stays
    // An id with no creator gives null.
    EXPECT_EQ(f.CreateDlg(78, nullptr), nullptr);
    g_created = 0;
    auto dlg = f.CreateDlg(77, nullptr);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(g_created, 1);
    EXPECT_TRUE(dlg->m_hWnd != nullptr);
    int hidden = 0;
    // The dialog is created but never shown, and ForEachDialog still visits it once.
    f.ForEachDialog([&](CDlgTemplate* d) { hidden += d == dlg.get(); });
    EXPECT_EQ(hidden, 1);
    {
        // The factory's record alone does not keep a dialog alive.
        auto other = f.CreateDlg(77, nullptr);
        // Both dialogs are recorded while "other" lives; once it goes out of scope below,
        // ForEachDialog skips its record.
        EXPECT_EQ(f.RecordCount(), 2u);
    }
    int alive = 0;
    f.ForEachDialog([&](CDlgTemplate*) { ++alive; });
    EXPECT_EQ(alive, 1);
    // DestroyAll empties the records and destroys the windows of the dialogs still alive, which
    // leaves dlg's m_hWnd null.
    f.DestroyAll();
    EXPECT_EQ(f.RecordCount(), 0u);
    EXPECT_EQ(dlg->m_hWnd, nullptr);
}

TEST(DlgFactoryTest, MissingFileLeavesNoRootAndDefaults) {
    DlgFactory f;
    // A path that cannot be opened fails and leaves no root, so GetRoot callers must handle null.
    EXPECT_FALSE(f.LoadDlgConfigFile("/nonexistent/DlgConfig.xml"));
    EXPECT_EQ(f.GetRoot(), nullptr);
    // Malformed XML fails the same way.
    EXPECT_FALSE(f.LoadDlgConfigFile(WriteConfig("<Broken")));
}

// ---------------------------------------------------------------- layout

TEST(CtrlLayoutTest, KindsInFixedOrderAndLookups) {
    // Elements are written in the order edit, button, static, button, progress, so the checks
    // below show that the written order is not the stored order.
    tinyxml2::XMLDocument doc;
    auto* e = Parse(doc,
                    "<D><edit rect=\"10,10,80,20\" commandid=\"5\"/>"
                    "<button rect=\"0,0,40,20\" commandid=\"5\"/><static text=\"a\" staticID=\"3\" rect=\"1,2,30,10\"/>"
                    "<button rect=\"50,0,40,20\" commandid=\"IDCANCEL\"/><Progress rect=\"0,40,100,10\" commandid=\"9\"/></D>");
    CtrlLayout layout;
    layout.LoadFromXml(e);
    ASSERT_EQ(layout.m_statics.size(), 1u);
    // A rect key is left, top, width, height: 1+30 gives right 31 and 2+10 gives bottom 12.
    EXPECT_EQ(layout.m_statics[0]->m_rect, CRect(1, 2, 31, 12));
    // Statics are kept apart; the four controls come buttons first in written order, then edits,
    // then progress bars.
    ASSERT_EQ(layout.m_controls.size(), 4u);
    EXPECT_NE(dynamic_cast<MyButton*>(layout.m_controls[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<MyButton*>(layout.m_controls[1].get()), nullptr);
    EXPECT_NE(dynamic_cast<CMyEditCtrl*>(layout.m_controls[2].get()), nullptr);
    EXPECT_NE(dynamic_cast<CMyProgressCtrl*>(layout.m_controls[3].get()), nullptr);
    // Both the edit and the first button carry id 5, and the button wins because it is stored
    // first.
    EXPECT_EQ(layout.GetControl(5), layout.m_controls[0]);  // the first of two with id 5
    // The symbolic name IDCANCEL is resolved to the standard id.
    EXPECT_EQ(static_cast<MyButton*>(layout.GetControl(IDCANCEL).get()), layout.m_controls[1].get());
    EXPECT_EQ(layout.GetControl(9), layout.m_controls[3]);
    EXPECT_EQ(layout.GetControl(42), nullptr);
    EXPECT_EQ(layout.GetStatic(3), layout.m_statics[0]);
    EXPECT_EQ(layout.GetStatic(4), nullptr);

    CommandHost host;
    // Windows are made only here, as children of the host; LoadFromXml alone builds the objects
    // without windows.
    layout.CreateControls(&host);
    for (auto& c : layout.m_controls) EXPECT_TRUE(c->m_hWnd != nullptr);
    EXPECT_EQ(layout.m_controls[0]->GetDlgCtrlID(), 5u);
    // The button's window id is its commandid, while the progress bar gets one of 1000 or above,
    // yet GetControl(9) still finds it; lookups use commandid, not the window id.
    EXPECT_GE(int(layout.m_controls[3]->GetDlgCtrlID()), 1000);  // from the shared counter
    // Destroys the windows but keeps the objects, so m_controls still holds all four.
    layout.DestroyControls();
    for (auto& c : layout.m_controls) EXPECT_EQ(c->m_hWnd, nullptr);
}

// Two rich edits, one without a commandid, and a button.
TEST(CtrlLayoutTest, RichEditsGetScrollFramesAtTheEnd) {
    tinyxml2::XMLDocument doc;
    auto* e = Parse(doc,
                    "<D><RichEdit rect=\"0,0,100,60\" commandid=\"7\"/><RichEdit rect=\"0,70,100,60\"/>"
                    "<button rect=\"0,140,40,20\"/></D>");
    CommandHost host(200, 200);
    CtrlLayout layout;
    layout.LoadFromXml(e);
    layout.CreateControls(&host);
    // Five after creation: the button, the two rich edits, and one scroll frame per rich edit
    // appended at the end.
    ASSERT_EQ(layout.m_controls.size(), 5u);
    EXPECT_NE(dynamic_cast<CSkinScrollWnd*>(layout.m_controls[3].get()), nullptr);
    EXPECT_NE(dynamic_cast<CSkinScrollWnd*>(layout.m_controls[4].get()), nullptr);
    // Index 1 is the first rich edit, right after the button, and it is marked as framed.
    EXPECT_TRUE(static_cast<MyRichEditCtrl*>(layout.m_controls[1].get())->m_bFramed);
    // The id finds the rich edit itself, not its frame.
    EXPECT_EQ(layout.GetControl(7), layout.m_controls[1]);
}

// ---------------------------------------------------------------- button

TEST(MyButtonTest, StateChoice) {
    // Priority shown by the cases: disabled, then checked, then pressed, then hover, then normal.
    // Look bit 1 allows the pressed state and bit 2 the hover state; a state whose bit is off
    // falls through to the next one.
    struct Case {
        bool enabled;
        int checked, pressed, hover;
        unsigned look;
        int state;
    } cases[] = {
        {false, 1, 1, 1, 3, MyButton::kDisabled},
        {true, 1, 1, 1, 3, MyButton::kChecked},
        {true, 0, 1, 1, 3, MyButton::kPressed},
        {true, 0, 1, 1, 2, MyButton::kHover},  // no pressed look
        {true, 0, 0, 1, 2, MyButton::kHover},
        {true, 0, 0, 1, 1, MyButton::kNormal},  // no hover look
        {true, 0, 0, 0, 3, MyButton::kNormal},
    };
    CommandHost host;
    for (const Case& c : cases) {
        MyButton b;
        // Each case gets its own button so no state carries over between cases.
        ASSERT_TRUE(b.Create("", 0, CRect(0, 0, 20, 20), &host, 1));
        b.EnableWindow(c.enabled);
        b.m_nChecked = c.checked;
        b.m_bPressed = c.pressed;
        b.m_bHover = c.hover;
        b.m_nLook = c.look;
        EXPECT_EQ(b.ChooseState(), c.state);
    }
}

TEST(MyButtonTest, PressSequences) {
    struct Case {
        const char* name;
        // Coordinates are in the button's own client space, so (90,90) lies outside the 40 by 30
        // button.
        std::vector<std::tuple<UINT, int, int>> events;  // message, x, y in button coordinates
        size_t commands;
    } cases[] = {
        {"click", {{WM_LBUTTONDOWN, 5, 5}, {WM_LBUTTONUP, 6, 6}}, 1},
        {"drag off", {{WM_LBUTTONDOWN, 5, 5}, {WM_MOUSEMOVE, 90, 90}, {WM_LBUTTONUP, 90, 90}}, 0},
        {"drag off and back", {{WM_LBUTTONDOWN, 5, 5}, {WM_MOUSEMOVE, 90, 90}, {WM_LBUTTONUP, 10, 10}}, 1},
    };
    for (const Case& c : cases) {
        CommandHost host;
        MyButton b;
        b.m_nCommandId = 31;
        b.m_nLook = MyButton::kLookPressed;
        // The button covers (10,10)-(50,40) in the host, a 40 by 30 client area.
        ASSERT_TRUE(b.Create("", 0, CRect(10, 10, 50, 40), &host, 31));
        // The third case never moves back inside; the release at (10,10) alone makes it a click.
        for (auto [msg, x, y] : c.events) platform::InjectMouse(&b, msg, x, y);
        // Flushes anything the button posted before the results are read.
        platform::ProcessPendingEvents();
        EXPECT_EQ(host.commands.size(), c.commands) << c.name;
        // Every sequence must end unpressed, including a release off the button, or the button
        // would keep drawing its pressed look.
        EXPECT_EQ(b.m_bPressed, 0) << c.name;  // never stuck pressed
        EXPECT_EQ(b.ChooseState(), MyButton::kNormal) << c.name;
        // The low word of wParam carries the command id.
        if (c.commands) { EXPECT_EQ(LOWORD(host.commands[0]), 31) << c.name; }
    }
    // A release over the button after a press elsewhere is no click.
    CommandHost host;
    MyButton b;
    ASSERT_TRUE(b.Create("", 0, CRect(10, 10, 50, 40), &host, 31));
    // The press goes to the host at (150,150), outside the button, so the button never sees it;
    // the release is then sent to the button directly.
    platform::InjectMouse(&host, WM_LBUTTONDOWN, 150, 150);
    b.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_TRUE(host.commands.empty());
}

TEST(MyButtonTest, RadioGroupsAndChecks) {
    CommandHost host;
    MyButton r1, r2, r3, chk, other;
    // The three radios share a type; only r1 and other set m_bGroup.
    r1.m_nType = r2.m_nType = r3.m_nType = MyButton::kRadio;
    chk.m_nType = MyButton::kCheck;
    r1.m_bGroup = 1;
    other.m_nType = MyButton::kRadio;
    // Creation runs r1, r2, chk, r3, other, so r1's group covers the buttons created after it and
    // ends before other, which starts its own.
    other.m_bGroup = 1;  // a group of its own
    r1.m_nCommandId = 1, r2.m_nCommandId = 2, r3.m_nCommandId = 3, chk.m_nCommandId = 4, other.m_nCommandId = 5;
    int x = 0;
    for (MyButton* b : {&r1, &r2, &chk, &r3, &other}) {
        // Each button's window id equals its command id.
        ASSERT_TRUE(b->Create("", 0, CRect(x, 0, x + 20, 20), &host, UINT(b->m_nCommandId)));
        x += 30;
    }
    r1.m_nChecked = 1;
    chk.m_nChecked = 1;
    other.m_nChecked = 1;
    // A full click on r2 must clear r1's check, set r2's, and leave chk and other untouched.
    platform::InjectMouse(&r2, WM_LBUTTONDOWN, 5, 5);
    platform::InjectMouse(&r2, WM_LBUTTONUP, 5, 5);
    EXPECT_EQ(r1.m_nChecked, 0);
    EXPECT_EQ(r2.m_nChecked, 1);
    EXPECT_EQ(chk.m_nChecked, 1);    // check buttons of the group are left alone
    EXPECT_EQ(other.m_nChecked, 1);  // another group is untouched
    ASSERT_FALSE(host.commands.empty());
    // The high word carries the button's new check state.
    EXPECT_EQ(host.commands.back(), MAKEWPARAM(2, 1));  // the new state travels with it
    // A check button toggles on each click, here from 1 to 0.
    platform::InjectMouse(&chk, WM_LBUTTONDOWN, 5, 5);
    platform::InjectMouse(&chk, WM_LBUTTONUP, 5, 5);
    EXPECT_EQ(chk.m_nChecked, 0);
    EXPECT_EQ(host.commands.back(), MAKEWPARAM(4, 0));
    // BM_GETCHECK reads the same state the click changed.
    EXPECT_EQ(chk.SendMessage(BM_GETCHECK), 0);
}

// Strip 225 is cut into four equal parts, each drawn whole into the 16 by 16 button; the centre
// pixel shows which part was chosen.
TEST(MyButtonTest, ImageStripQuarters) {
    CommandHost host;
    struct Case {
        bool enabled;
        int checked, pressed, hover;
        COLORREF colour;
    } cases[] = {
        {true, 0, 0, 0, RGB(255, 0, 0)},   // normal: quarter 0
        {true, 0, 0, 1, RGB(255, 0, 0)},   // hover draws quarter 0 too
        {true, 0, 1, 0, RGB(0, 255, 0)},   // pressed: quarter 1
        {true, 1, 1, 1, RGB(0, 0, 255)},   // checked wins over hover and pressed: quarter 2
        {false, 1, 0, 0, RGB(255, 255, 0)},  // disabled: quarter 3
    };
    for (const Case& c : cases) {
        MyButton b;
        b.m_nDrawType = MyButton::kDrawImage;
        // Both looks are enabled, so a missing hover part is not caused by a missing look bit.
        b.m_nLook = MyButton::kLookPressed | MyButton::kLookHover;
        // The strip is loaded before Create.
        ASSERT_TRUE(b.LoadImageStrip(225));
        ASSERT_TRUE(b.Create("", 0, CRect(0, 0, 16, 16), &host, 9));
        b.EnableWindow(c.enabled);
        b.m_nChecked = c.checked;
        b.m_bPressed = c.pressed;
        b.m_bHover = c.hover;
        Canvas canvas(16, 16);
        b.DrawButton(&canvas.dc);
        EXPECT_EQ(canvas.Pixel(8, 8), c.colour);
    }
    // A strip that fails to load leaves the button drawing nothing but the erase fill that
    // follows.
    MyButton missing;
    missing.m_nDrawType = MyButton::kDrawImage;
    EXPECT_FALSE(missing.LoadImageStrip(9999));
    missing.m_bErase = 1;
    missing.m_clrErase = RGB(1, 2, 3);
    ASSERT_TRUE(missing.Create("", 0, CRect(0, 0, 16, 16), &host, 9));
    Canvas canvas(16, 16);
    missing.DrawButton(&canvas.dc);
    EXPECT_EQ(canvas.Pixel(8, 8), RGB(1, 2, 3));  // only the erase fill
}

TEST(MyButtonTest, ColourKeysRepeatTheLastColour) {
    tinyxml2::XMLDocument doc;
    // There is no hover text colour and no clrBK key, which exercises both fallbacks.
    auto* e = Parse(doc,
                    "<button drawtype=\"color\" colornormal=\"RGB(10,20,30)\" colornormaltext=\"RGB(1,1,1)\""
                    " colorHover=\"RGB(40,50,60)\" colordisable=\"RGB(7,7,7)\" colordisabletext=\"RGB(8,8,8)\""
                    " type=\"radio\" group=\"true\" commandid=\"IDOK\" BtnText=\"确定\"/>");
    MyButton b;
    b.LoadFromXml(e);
    // Three pairs: normal, hover and disabled, each holding a background and a text colour.
    ASSERT_EQ(b.m_colors.size(), 3u);
    EXPECT_EQ(b.m_colors[1].text, RGB(40, 50, 60));  // no hover text: the hover background
    EXPECT_EQ(b.m_clrErase, RGB(8, 8, 8));           // no "clrBK": the last colour parsed
    EXPECT_EQ(b.m_nType, MyButton::kRadio);
    // The string "true" is read as 1.
    EXPECT_EQ(b.m_bGroup, 1);
    EXPECT_EQ(b.m_nCommandId, IDOK);
    EXPECT_EQ(b.m_strText, "确定");
}

// ---------------------------------------------------------------- combo box

namespace {
// %d is filled with the drop list's height; rows are 20 pixels tall and there is one column.
const char* kCombo =
    "<combobox rect=\"10,10,100,24\" commandid=\"12\" comboBK=\"RGB(255,255,255)\">"
    "<combolist rect=\"0,0,100,%d\"><GridUI lineheight=\"20\" columnsize=\"1\"/></combolist></combobox>";

std::unique_ptr<MyComboBox> MakeCombo(CWnd* parent, int listHeight, int items) {
    char xml[512];
    // 512 bytes hold the template with any int substituted.
    std::snprintf(xml, sizeof xml, kCombo, listHeight);
    tinyxml2::XMLDocument doc;
    // doc is destroyed when this function returns, so the combo may keep nothing from it by
    // pointer.
    doc.Parse(xml);
    auto combo = std::make_unique<MyComboBox>();
    combo->LoadFromXml(doc.RootElement());
    // The grid gets its one 100-pixel column before the windows are made and items added.
    combo->m_list.m_grid.AddTitle("", 100);
    combo->CreateCombo(parent);
    for (int i = 0; i < items; ++i) combo->AddItem("item" + std::to_string(i));
    return combo;
}
}  // namespace

TEST(MyComboBoxTest, DropHeight) {
    CommandHost host;
    struct Case {
        int listHeight, items, height;
    } cases[] = {{100, 3, 62}, {100, 10, 100}, {100, 0, 0}, {0, 5, 0}};  // rows + 2 border pixels
    for (const Case& c : cases) {
        auto combo = MakeCombo(&host, c.listHeight, c.items);
        EXPECT_EQ(combo->DropHeight(), c.height) << c.listHeight << "/" << c.items;
        ASSERT_TRUE(combo->m_hWnd && combo->m_list.m_hWnd);
        combo->ToggleDropDown();
        // ToggleDropDown opens the list only when DropHeight is above zero.
        EXPECT_EQ(bool(combo->IsDroppedDown()), c.height > 0);
        combo->ToggleDropDown();  // a second click closes it
        EXPECT_FALSE(combo->IsDroppedDown());
    }
}

TEST(MyComboBoxTest, HoverHighlightsClickChooses) {
    CommandHost host;
    auto combo = MakeCombo(&host, 100, 3);
    // The current item is 0 before the list opens, so a hover that changed it would show.
    combo->SetCurSel(0);
    combo->ToggleDropDown();
    ASSERT_TRUE(combo->IsDroppedDown());
    MyComboList& list = combo->m_list;
    CRect rc;
    list.GetClientRect(&rc);
    // The client area includes the 2 border pixels, 3 × 20 + 2 = 62.
    EXPECT_EQ(rc.Height(), 62);
    EXPECT_EQ(list.m_grid.m_nPageRows, 3);  // every row fits
    // y=31 lies in the second 20-pixel row, index 1.
    platform::InjectMouse(&list, WM_MOUSEMOVE, 50, 31);  // over row 1
    EXPECT_EQ(list.m_grid.m_nSelectedRow, 1);
    EXPECT_EQ(combo->GetCurSel(), 0);  // hovering only highlights
    // y=51 lies in the third row, index 2; the release chooses it and closes the list.
    platform::InjectMouse(&list, WM_LBUTTONDOWN, 50, 51);
    platform::InjectMouse(&list, WM_LBUTTONUP, 50, 51);  // row 2
    EXPECT_EQ(combo->GetCurSel(), 2);
    EXPECT_EQ(combo->GetCurText(), "item2");
    EXPECT_FALSE(combo->IsDroppedDown());
    // The chosen notice is posted, not sent, so it is awaited for up to 2000 ms.
    platform::PumpUntil([&] { return !host.posted.empty(); }, 2000);
    ASSERT_EQ(host.posted.size(), 1u);
    EXPECT_EQ(host.posted[0], UM_COMBO_CHOSEN);

    // A release over no row keeps the item and posts nothing.
    combo->ToggleDropDown();
    // With no highlighted row, a release below the rows chooses nothing, leaves item 2 current and
    // posts nothing.
    list.m_grid.m_nSelectedRow = -1;
    list.OnLButtonUp(0, CPoint(50, 200));
    EXPECT_EQ(combo->GetCurSel(), 2);
    platform::ProcessPendingEvents();
    EXPECT_EQ(host.posted.size(), 1u);
    // An index past the three items leaves no text.
    combo->SetCurSel(7);
    EXPECT_EQ(combo->GetCurText(), "");
}

// ---------------------------------------------------------------- edit, progress

TEST(MyEditTest, ReturnAndEscape) {
    // A template with no element name, so it keeps its default looks.
    struct Dlg : CDlgTemplate {
        int cancels = 0;
        void OnCancel() override { ++cancels; }
    } dlg;
    ASSERT_TRUE(dlg.Create(CDlgTemplate::kTemplateId, nullptr));
    dlg.ShowWindow(SW_SHOW);
    tinyxml2::XMLDocument doc;
    // "TRUE" in capitals is accepted for hasborder, as "true" is elsewhere.
    auto* e = Parse(doc, "<edit rect=\"10,40,100,24\" hasborder=\"TRUE\" TranslateReturn=\"1\" commandid=\"100\"/>");
    CMyEditCtrl edit;
    edit.LoadFromXml(e);
    EXPECT_TRUE(edit.m_bHasBorder);
    EXPECT_TRUE(edit.m_bTranslateReturn);
    ASSERT_TRUE(edit.CreateEdit(&dlg));
    EXPECT_EQ(edit.GetDlgCtrlID(), 100u);
    // A bordered edit is inset by 2 pixels on the left and top and bottom.
    EXPECT_EQ(edit.m_nLeftInset, 2);
    EXPECT_EQ(edit.m_nVertInset, 2);
    bool returned = false;
    struct Watch {
        bool* flag;
    };
    // Sees every message the dialog receives, notes the edit's return notice, and passes all of
    // them on; the cookie removes the hook at the end of the test.
    int cookie = dlg.SubclassWindowProc([&](UINT m, WPARAM w, LPARAM l, const CWnd::WndProcPrevious& prev) {
        if (m == UM_EDIT_RETURN) returned = true;
        return prev(m, w, l);
    });
    edit.SetFocus();
    // Escape sent to the focused edit moves the focus to the dialog without cancelling it.
    platform::InjectKey(VK_ESCAPE, "", 0, false, &edit);
    platform::ProcessPendingEvents();
    // Escape in the edit leaves it for the dialog, which stays open; a second Escape is the
    // dialog's own and cancels.
    EXPECT_EQ(dlg.cancels, 0);
    EXPECT_EQ(CWnd::GetFocus(), &dlg);
    // This Escape goes to the dialog itself and cancels it.
    platform::InjectKey(VK_ESCAPE);
    platform::ProcessPendingEvents();
    EXPECT_EQ(dlg.cancels, 1);
    edit.SetFocus();
    // With TranslateReturn, Return becomes a posted UM_EDIT_RETURN to the parent, which is awaited
    // for up to 2000 ms.
    platform::InjectKey(VK_RETURN, "\r", 0, false, &edit);
    platform::PumpUntil([&] { return returned; }, 2000);
    EXPECT_TRUE(returned);
    EXPECT_EQ(edit.GetWindowText().find('\n'), std::string::npos);  // consumed, not typed
    dlg.RestoreWindowProc(cookie);

    CMyEditCtrl plain;  // no "hasborder": no insets, even with an icon id
    tinyxml2::XMLDocument doc2;
    // The key is spelled icondid; with no border the insets stay 0.
    plain.LoadFromXml(Parse(doc2, "<edit rect=\"10,80,100,24\" icondid=\"225\"/>"));
    ASSERT_TRUE(plain.CreateEdit(&dlg));
    EXPECT_EQ(plain.m_nLeftInset, 0);
    dlg.DestroyWindow();

    // In another window Escape leaves the edit for that window.
    CommandHost host;
    CMyEditCtrl field;
    tinyxml2::XMLDocument doc3;
    field.LoadFromXml(Parse(doc3, "<edit rect=\"10,10,100,24\"/>"));
    // The parent is a plain window, not a dialog template.
    ASSERT_TRUE(field.CreateEdit(&host));
    field.SetFocus();
    platform::InjectKey(VK_ESCAPE, "", 0, false, &field);
    EXPECT_EQ(CWnd::GetFocus(), &host);
}

namespace {
// Shows the dialog at that size with the controls of the layout read from e.
bool ShowLaidOut(TestDlg& dlg, CtrlLayout& layout, tinyxml2::XMLElement* e, int width, int height) {
    // Fails only when Create does; the size is set and the dialog shown before the controls exist.
    if (!dlg.Create(CDlgTemplate::kTemplateId, nullptr)) return false;
    dlg.SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
    dlg.ShowWindow(SW_SHOW);
    layout.LoadFromXml(e);
    // The controls become children of the dialog, so Tab and focus work between them.
    layout.CreateControls(&dlg);
    return true;
}
}  // namespace

// A bordered edit's frame is highlighted while the edit has the focus or the pointer hovers
// over it: Tab in a dialog takes the highlight on with the focus, and the box left behind
// is framed plainly again until the pointer hovers over it anew. Checked on the screen.
TEST(MyEditTest, TheHighlightedFrameGoesWithTheFocus) {
    tinyxml2::XMLDocument doc;
    // The same attributes serve both edits; only rect and commandid differ.
    const char* kEdit = " hasborder=\"true\" colorBK=\"RGB(20,22,28)\" colorText=\"RGB(235,235,235)\""
                        " hicolorborder=\"RGB(47,111,208)\" normalcolorborder=\"RGB(84,90,108)\""
                        " disablecolorborder=\"RGB(60,60,60)\"";
    auto* e = Parse(doc, (std::string("<D><edit rect=\"40,40,100,24\" commandid=\"100\"") + kEdit +
                          "/><edit rect=\"40,80,100,24\" commandid=\"101\"" + kEdit + "/></D>")
                             .c_str());
    TestDlg dlg("none");
    CtrlLayout layout;
    ASSERT_TRUE(ShowLaidOut(dlg, layout, e, 300, 160));
    CMyEditCtrl* boxes[2] = {dynamic_cast<CMyEditCtrl*>(layout.GetControl(100).get()),
                             dynamic_cast<CMyEditCtrl*>(layout.GetControl(101).get())};
    ASSERT_TRUE(boxes[0] && boxes[1]);
    constexpr COLORREF kHigh = RGB(47, 111, 208), kNormal = RGB(84, 90, 108);
    // The move is injected, and the hover notice is sent directly so the test does not wait for
    // the system's hover delay.
    auto hover = [&](CMyEditCtrl* box) {
        platform::InjectMouse(box, WM_MOUSEMOVE, 10, 10);
        box->SendMessage(WM_MOUSEHOVER, 0, MAKELPARAM(10, 10));  // the pointer rests there
    };
    // Each step acts, and the expected highlight of each box is checked afterwards.
    const struct {
        const char* step;
        std::function<void()> act;
        bool high[2];
    } steps[] = {
        {"click into the first", [&] {
             hover(boxes[0]);
             platform::InjectMouse(boxes[0], WM_LBUTTONDOWN, 10, 10);
             platform::InjectMouse(boxes[0], WM_LBUTTONUP, 10, 10);
         }, {true, false}},
        {"Tab", [&] { platform::InjectKey(VK_TAB); }, {false, true}},
        {"the pointer over the first again", [&] { hover(boxes[0]); }, {true, true}},
        {"and off it", [&] { platform::InjectMouseLeave(boxes[0]); }, {false, true}},
        {"Shift+Tab", [&] { platform::InjectKey(VK_TAB, "", MK_SHIFT); }, {true, false}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        s.act();
        // Repaints must run before the capture, or the shot would show the previous state.
        platform::ProcessPendingEvents();
        CBitmap shot;
        ASSERT_TRUE(platform::CaptureShownWindow(&dlg, shot));
        for (int i = 0; i < 2; ++i) {
            CRect rc;
            boxes[i]->GetWindowRect(&rc);
            // Box rectangles are taken into dialog coordinates, since the shot is of the dialog.
            dlg.ScreenToClient(&rc);
            // The top edge of the frame and its left side.
            const COLORREF want = s.high[i] ? kHigh : kNormal;
            int n = 0;
            for (int x = rc.left; x < rc.right; ++x) n += shot.GetPixel(x, rc.top) == want;
            for (int y = rc.top; y < rc.bottom; ++y) n += shot.GetPixel(rc.left, y) == want;
            // The top row and the left column together hold width plus height pixels, the corner
            // counted in both, and every one must match.
            EXPECT_EQ(n, rc.Width() + rc.Height()) << "box " << i;
        }
    }
    dlg.DestroyWindow();
}

// Tab walks a skinned dialog's controls in the order its element lists them, edits
// included, whatever their kinds; Shift+Tab walks back. A focused button shows it.
TEST(CtrlLayoutTest, TabWalksTheControlsInTheirWrittenOrder) {
    tinyxml2::XMLDocument doc;
    // The static is not a tab stop; the five real controls are written edit, edit, check button,
    // push button, push button.
    auto* e = Parse(doc,
                    "<D><static rect=\"0,0,30,20\" text=\"a\"/>"
                    "<edit rect=\"40,40,100,24\" commandid=\"100\"/>"
                    "<edit rect=\"40,70,100,24\" commandid=\"101\"/>"
                    "<button rect=\"40,100,80,22\" type=\"check\" drawtype=\"color\" colornormal=\"RGB(30,33,40)\""
                    " colorHover=\"RGB(47,111,208)\" colordisable=\"RGB(44,46,52)\" commandid=\"102\"/>"
                    "<button rect=\"40,130,80,30\" drawtype=\"color\" colornormal=\"RGB(52,58,72)\""
                    " colornormaltext=\"RGB(230,230,230)\" colorHover=\"RGB(47,111,208)\""
                    " colorHovertext=\"RGB(255,255,255)\" colordisable=\"RGB(44,46,52)\" commandid=\"103\"/>"
                    "<button rect=\"130,130,80,30\" drawtype=\"color\" commandid=\"104\"/></D>");
    TestDlg dlg("none");
    CtrlLayout layout;
    ASSERT_TRUE(ShowLaidOut(dlg, layout, e, 300, 240));
    const std::vector<int> written = {100, 101, 102, 103, 104};
    std::vector<CWnd*> stops;
    for (int id : written) stops.push_back(layout.GetControl(id).get());
    // The walk starts on the first edit, and each list begins with 100 for that reason.
    stops[0]->SetFocus();
    std::vector<int> forward = {100}, backward = {100};
    for (size_t i = 0; i < written.size(); ++i) {
        platform::InjectKey(VK_TAB);
        // After each Tab the focused control's id is recorded, with 0 if nothing has the focus.
        forward.push_back(int(CWnd::GetFocus() ? CWnd::GetFocus()->GetDlgCtrlID() : 0));
    }
    for (size_t i = 0; i < written.size(); ++i) {
        platform::InjectKey(VK_TAB, "", MK_SHIFT);
        backward.push_back(int(CWnd::GetFocus() ? CWnd::GetFocus()->GetDlgCtrlID() : 0));
    }
    // Five Tabs visit 101 to 104 and wrap back to 100; Shift+Tab walks the same ring backwards.
    EXPECT_EQ(forward, (std::vector<int>{100, 101, 102, 103, 104, 100}));
    EXPECT_EQ(backward, (std::vector<int>{100, 104, 103, 102, 101, 100}));

    // the focused button wears a frame in its hover text colour inside its edge
    stops[3]->SetFocus();
    platform::ProcessPendingEvents();
    CBitmap shot;
    ASSERT_TRUE(platform::CaptureWindow(stops[3], shot));
    // Two pixels in, the frame uses the hover text colour; four pixels further in, the normal
    // background shows.
    EXPECT_EQ(shot.GetPixel(2, 15), RGB(255, 255, 255));
    EXPECT_EQ(shot.GetPixel(6, 15), RGB(52, 58, 72));
    stops[4]->SetFocus();
    platform::ProcessPendingEvents();
    // Once the focus has moved to 104, button 103 shows no frame.
    ASSERT_TRUE(platform::CaptureWindow(stops[3], shot));
    EXPECT_EQ(shot.GetPixel(2, 15), RGB(52, 58, 72));
    layout.DestroyControls();
    dlg.DestroyWindow();
}

// The bar is inset 2 pixels on each side; its right edge is (width − 4) × (position − minimum) ÷
// (maximum − minimum), and a right edge at or before 2 gives an empty rectangle.
TEST(MyProgressTest, BarGeometry) {
    struct Case {
        int width, height, minimum, maximum, position;
        CRect bar;
    } cases[] = {
        {104, 20, 0, 100, 100, CRect(2, 2, 100, 18)},  // full: width - 4
        {104, 20, 0, 100, 50, CRect(2, 2, 50, 18)},
        {104, 20, 10, 20, 15, CRect(2, 2, 50, 18)},
        {104, 20, 5, 5, 5, CRect(0, 0, 0, 0)},        // no range: no bar, no division by zero
        {104, 20, 0, 100, 1, CRect(0, 0, 0, 0)},       // not past x = 2: no bar
    };
    // Worked: 100 × 50 ÷ 100 = 50 for 0..100 at 50, and 10..20 at 15 is the same half; 0..100 at 1
    // gives 1, not past 2, so no bar.
    for (const Case& c : cases)
        EXPECT_EQ(CMyProgressCtrl::BarRect(c.width, c.height, c.minimum, c.maximum, c.position), c.bar)
            << c.minimum << ".." << c.maximum << " @" << c.position;
}

// ---------------------------------------------------------------- scroll bar

TEST(SkinScrollBarTest, ThumbGeometryAndDragClamp) {
    CommandHost host;
    CSkinScrollBar bar;
    // A vertical bar 19 pixels wide and 200 long, which m_nLength records.
    ASSERT_TRUE(bar.Create(SBS_VERT | WS_VISIBLE, CRect(0, 0, 19, 200), &host, 101));
    EXPECT_EQ(bar.m_nLength, 200);
    // Thumb length is m_nLength × page ÷ (maximum − minimum + 1), e.g. 200 × 50 ÷ 100 = 100, and
    // at least 6; 200 × 10 ÷ 1000 = 2 is raised to 6.
    struct Case {
        int minimum, maximum;
        UINT page;
        int position;
        int thumb, offset;
    } cases[] = {
        {0, 99, 50, 0, 100, 0},
        {0, 99, 50, 50, 100, 100},
        {0, 999, 10, 0, 6, 0},  // never below 6 pixels
        {10, 109, 50, 60, 100, 100},
        {0, 9, 10, 0, 200, 0},
    };
    for (const Case& c : cases) {
        // Range, page and position are set together, and the bar is redrawn.
        SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, c.minimum, c.maximum, c.page, c.position, 0};
        bar.SetScrollInfo(&si, TRUE);
        EXPECT_EQ(bar.ThumbLength(), c.thumb) << c.maximum;
        // At the last position, 50 of 0..99, the thumb sits at 100 and its end touches the bar's
        // end at 200.
        EXPECT_EQ(bar.ThumbOffset(), c.offset) << c.maximum;
    }
    // A drag far past the end stops at the largest position, minimum + range.
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 10, 109, 50, 10, 0};
    bar.SetScrollInfo(&si, TRUE);
    // A drag measures from this stored start position.
    bar.m_nDragStartPos = 10;
    // With range 10..109 and page 50 the largest position is 60, and the smallest is 10.
    EXPECT_EQ(bar.DragPosition(1000), 60);
    EXPECT_EQ(bar.DragPosition(-1000), 10);
    // 100 free pixels of track carry 50 positions, so 50 pixels are worth 25 positions, and 10 +
    // 25 gives 35.
    EXPECT_EQ(bar.DragPosition(50), 35);
    // The thumb covers 0..100 at position 10, so y=10 is on it and y=150 is in the page-down part
    // below it; x=40 lies outside the 19-pixel width.
    EXPECT_EQ(bar.HitTest(CPoint(9, 10)), SB_THUMBTRACK);
    EXPECT_EQ(bar.HitTest(CPoint(9, 150)), SB_PAGEDOWN);
    EXPECT_EQ(bar.HitTest(CPoint(40, 150)), -1);

    // A real drag far past the end, then a release.
    platform::InjectMouse(&bar, WM_LBUTTONDOWN, 9, 10);
    platform::InjectMouse(&bar, WM_MOUSEMOVE, 9, 500);
    platform::InjectMouse(&bar, WM_LBUTTONUP, 9, 500);
    // The release ends the drag: the track position goes back to -1 and the dragging flag is
    // cleared.
    EXPECT_EQ(bar.m_si.nTrackPos, -1);
    EXPECT_FALSE(bar.m_bDragging);
    // A double click on the thumb is handled, returning 1.
    EXPECT_EQ(bar.SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(9, 10)), 1);
}

// ---------------------------------------------------------------- picture

TEST(DialogPicture, SampleFromShippedConfig) {
    // The shipped config is found through the source directory macro.
    ASSERT_TRUE(GetDlgFactory()->LoadDlgConfigFile(std::string(TARROW_SOURCE_DIR) + "/resources/DlgConfig.xml"));
    static const char* const names[] = {"DlgLogin", "DlgDownload", "NetHost", "ConfigHost", "DlgAbout",
                                        "editGridDlg", "DlgTrainingBS", "DlgSelStockTip", "DlgSetPeriod",
                                        "FormulaEdit", "FormulaParam", "forbidPeriod", "insertfunc",
                                        "mostUsedInd", "picLineSetting", "texttool", "valuebar"};
    // Each name must be a child of the loaded root.
    for (const char* n : names) EXPECT_NE(GetDlgFactory()->GetRoot()->FirstChildElement(n), nullptr) << n;
    TestDlg dlg("DlgSample");
    ASSERT_TRUE(dlg.Create(CDlgTemplate::kTemplateId, nullptr));
    dlg.ShowWindow(SW_SHOW);
    // DlgSample must lay out at least six controls.
    ASSERT_GE(dlg.m_pLayout->m_controls.size(), 6u);
    // The combo and progress bar are filled only when ids 20 and 40 have those kinds, so the
    // picture shows them with content.
    if (auto combo = std::dynamic_pointer_cast<MyComboBox>(dlg.m_pLayout->GetControl(20))) {
        combo->AddItem("日线");
        combo->AddItem("周线");
        combo->SetCurSel(0);
    }
    if (auto p = std::dynamic_pointer_cast<CMyProgressCtrl>(dlg.m_pLayout->GetControl(40))) {
        p->m_nMax = 100;
        p->m_nPos = 60;
    }
    dlg.Invalidate();
    dlg.UpdateWindow();
    platform::ProcessPendingEvents();
    CBitmap shot;
    ASSERT_TRUE(platform::CaptureWindow(&dlg, shot));
    // The shot is saved only when TARROW_TEST_SHOTS names a directory.
    if (const char* dir = std::getenv("TARROW_TEST_SHOTS")) shot.SavePng(std::string(dir) + "/dialog_sample.png");
    CSize size = shot.GetSize();
    EXPECT_GT(size.cx, 0);
    // Background and border from the skin.
    EXPECT_EQ(shot.GetPixel(size.cx / 2, size.cy - 5), dlg.m_clrBk);
    EXPECT_EQ(shot.GetPixel(0, size.cy / 2), dlg.m_clrBorder);
    dlg.DestroyWindow();
}

TEST(SkinScrollWndTest, MirrorsTheControlAndScrollsIt) {
    tinyxml2::XMLDocument doc;
    // One rich edit of 200 by 80 at (10,10) with a commandid.
    auto* e = Parse(doc, "<D><RichEdit rect=\"10,10,200,80\" richEditbk=\"RGB(20,22,28)\" commandid=\"7\"/></D>");
    CommandHost host(300, 200);
    CtrlLayout layout;
    layout.LoadFromXml(e);
    layout.CreateControls(&host);
    // The rich edit and the frame made for it.
    ASSERT_EQ(layout.m_controls.size(), 2u);
    auto* rich = static_cast<MyRichEditCtrl*>(layout.m_controls[0].get());
    auto* frame = static_cast<CSkinScrollWnd*>(layout.m_controls[1].get());
    CRect rc;
    frame->GetWindowRect(&rc);
    host.ScreenToClient(&rc);
    // The frame takes the control's place: 10+200 gives 210 and 10+80 gives 90.
    EXPECT_EQ(rc, CRect(10, 10, 210, 90));  // in the control's place
    // The rich edit now lives inside the frame's clipping child.
    EXPECT_EQ(rich->GetParent(), &frame->m_wndLimit);
    CRect limit;
    frame->m_wndLimit.GetClientRect(&limit);
    // 181 pixels wide, so the rich edit's own 19-pixel bar falls outside the clip.
    EXPECT_EQ(limit.Width(), 200 - 19);  // the control's own bar lies past the edge
    platform::ProcessPendingEvents();
    EXPECT_FALSE(frame->m_sbVert.IsWindowVisible());  // short text: no bar
    std::string text;
    for (int i = 0; i < 60; ++i) text += "line " + std::to_string(i) + "\n";
    // Sixty lines overflow 80 pixels, and the frame then shows its bar once it notices, which is
    // awaited.
    rich->SetWindowText(text);
    rich->Invalidate();
    rich->UpdateWindow();
    platform::PumpUntil([&] { return bool(frame->m_sbVert.IsWindowVisible()); }, 2000);
    // Copies the rich edit's scroll state into the skinned bar.
    frame->Mirror();
    ASSERT_TRUE(frame->m_sbVert.IsWindowVisible());
    SCROLLINFO before{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    rich->GetScrollInfo(SB_VERT, &before, SIF_ALL);
    EXPECT_EQ(frame->m_sbVert.m_si.nMax, before.nMax);
    // A page-down sent to the frame as if from its bar scrolls the rich edit.
    frame->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0), (LPARAM)frame->m_sbVert.m_hWnd);
    SCROLLINFO after{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    rich->GetScrollInfo(SB_VERT, &after, SIF_ALL);
    EXPECT_GT(after.nPos, before.nPos);                 // the control scrolled
    EXPECT_EQ(frame->m_sbVert.m_si.nPos, after.nPos);  // and the bar follows
    // The corner square and a hidden bar's place take the skin's background, not white.
    CBitmap shot;
    ASSERT_TRUE(platform::CaptureWindow(frame, shot));
    // Near the top-right corner the pixel must not be white.
    EXPECT_NE(shot.GetPixel(shot.GetSize().cx - 2, 2), RGB(255, 255, 255));
}

// A page element that becomes lower than its content after it was framed (its workspace
// made smaller) gains its own bar then: the frame hides that one and shows its skinned bar
// in the skin's colours.
TEST(SkinScrollWndTest, APageThatOutgrowsItsPlaceShowsTheSkinnedBarNotItsOwn) {
    struct TallPage : ScrollElementWnd {
        // After the base layout, SyncScroll runs so the page's own scroll bar appears or goes as
        // the height changes.
        void RecalcLayout() override {
            ScrollElementWnd::RecalcLayout();
            SyncScroll();
        }
        void RepositionControls() override {}
        void DrawClient(CDC* dc) override { dc->FillSolidRect(&m_rcContent, RGB(16, 18, 22)); }
    };
    CommandHost host(300, 1200);
    TallPage page;
    // 1000 pixels of content in a page 1100 tall, so nothing needs scrolling at first.
    page.m_nContentHeight = 1000;
    ASSERT_TRUE(page.Create(&host));
    page.MoveWindow(0, 0, 240, 1100);
    CSkinScrollWnd frame;
    // Framing the page puts the frame in its place with the skinned bar.
    ASSERT_TRUE(frame.AttachCtrl(&page));
    frame.m_sbVert.m_clrBk = RGB(35, 51, 67);
    frame.m_sbVert.m_clrThumb = RGB(90, 110, 130);
    platform::ProcessPendingEvents();
    EXPECT_FALSE(page.GetStyle() & WS_VSCROLL) << "tall enough: nothing to scroll";
    EXPECT_FALSE(frame.m_sbVert.IsWindowVisible());

    // At 400 pixels the content no longer fits, so the page gains WS_VSCROLL after the layout
    // runs.
    frame.MoveWindow(0, 0, 240, 400);
    platform::ProcessPendingEvents();
    ASSERT_TRUE(page.GetStyle() & WS_VSCROLL);
    CRect limit;
    frame.m_wndLimit.GetClientRect(&limit);
    EXPECT_EQ(limit.Width(), 240 - 19) << "its own bar lies past the clipping edge";
    EXPECT_TRUE(frame.m_sbVert.IsWindowVisible());
    frame.m_sbVert.RedrawWindow();
    page.RedrawWindow();
    platform::ProcessPendingEvents();
    CBitmap shot;
    ASSERT_TRUE(platform::CaptureWindow(&frame, shot));
    // x = 231 lies inside the skinned bar's 19 pixels at the right; at position 0 the thumb is at
    // the top and the track shows further down.
    EXPECT_EQ(shot.GetPixel(240 - 9, 20), RGB(90, 110, 130)) << "the skinned thumb at the top";
    EXPECT_EQ(shot.GetPixel(240 - 9, 390), RGB(35, 51, 67)) << "its track below";

    // Back to 1100 pixels the content fits again, the page's own bar goes, and the clip widens to
    // the full 240.
    frame.MoveWindow(0, 0, 240, 1100);  // tall again: the bar goes, the page takes the width
    platform::ProcessPendingEvents();
    EXPECT_FALSE(page.GetStyle() & WS_VSCROLL);
    frame.m_wndLimit.GetClientRect(&limit);
    EXPECT_EQ(limit.Width(), 240);
    EXPECT_FALSE(frame.m_sbVert.IsWindowVisible());
    frame.DestroyWindow();
}

TEST(SkinScrollBarTest, PageRepeatStopsUnderTheCursorPart) {
    CommandHost host;
    CSkinScrollBar bar;
    ASSERT_TRUE(bar.Create(SBS_VERT | WS_VISIBLE, CRect(0, 0, 19, 200), &host, 101));
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 50, 0, 0};
    bar.SetScrollInfo(&si, TRUE);
    // With the thumb over 0..100, y=150 is the page-down part, which the press records.
    platform::InjectMouse(&bar, WM_LBUTTONDOWN, 9, 150);  // page-down part
    EXPECT_EQ(bar.m_nPressedPart, SB_PAGEDOWN);
    // After the first delay the 100 ms repeat takes over.
    bar.SendMessage(WM_TIMER, CSkinScrollBar::kTimerDelay, 0);
    EXPECT_TRUE(bar.m_bRepeating);
    // x=60 is off the bar, so the repeat pauses without being cancelled, and moving back resumes
    // it.
    platform::InjectMouse(&bar, WM_MOUSEMOVE, 60, 150);  // off the pressed part: pauses
    EXPECT_TRUE(bar.m_bOutside);
    platform::InjectMouse(&bar, WM_MOUSEMOVE, 9, 150);
    EXPECT_FALSE(bar.m_bOutside);
    // The release clears the pressed part and stops the repeat.
    platform::InjectMouse(&bar, WM_LBUTTONUP, 9, 150);
    EXPECT_EQ(bar.m_nPressedPart, -1);
    EXPECT_FALSE(bar.m_bRepeating);
}

// Every dialog finds, in its element of the shipped layouts, the controls it looks up by id.
TEST(ShippedDlgConfig, DialogsFindTheControlsTheyLookUp) {
    ASSERT_TRUE(GetDlgFactory()->LoadDlgConfigFile(std::string(TARROW_SOURCE_DIR) + "/resources/DlgConfig.xml"));
    // Push, Check and Radio are all MyButton, told apart by m_nType.
    enum Kind { Edit, Rich, Push, Check, Radio, Progress, Combo };
    struct Need {
        const char* dialog;
        std::vector<std::pair<int, Kind>> controls;
        std::vector<int> statics;
        // Must match exactly whether the element has a Grid child, so an unexpected grid fails
        // too.
        bool grid;
    } needs[] = {
        {"DlgLogin", {{100, Edit}, {101, Edit}, {102, Check}, {103, Push}, {104, Push}}, {}, false},
        {"DlgDownload", {{101, Progress}}, {1}, false},
        {"FormulaEdit",
         {{100, Rich}, {110, Rich}, {109, Edit}, {103, Push}, {104, Push}, {105, Push}, {106, Push},
          {107, Check}, {108, Push}, {IDOK, Push}},
         {1},
         false},
        {"FormulaParam", {{IDOK, Push}, {IDCANCEL, Push}}, {}, true},
        {"DlgTrainingBS",
         {{100, Radio}, {101, Radio}, {102, Radio}, {103, Radio}, {104, Radio}, {105, Radio}, {111, Edit},
          {112, Edit}, {IDOK, Push}},
         {},
         false},
        {"NetHost", {{100, Push}, {IDOK, Push}}, {}, true},
        {"ConfigHost",
         {{100, Edit}, {101, Edit}, {102, Edit}, {103, Edit}, {104, Edit}, {105, Edit}, {106, Edit},
          {107, Check}, {108, Radio}, {109, Radio}, {110, Radio}, {IDOK, Push}},
         {2, 10},
         true},
        {"picLineSetting",
         {{100, Radio}, {101, Radio}, {102, Radio}, {103, Radio}, {104, Radio}, {105, Radio}, {106, Radio},
          {107, Radio}, {108, Radio}, {109, Radio}, {110, Check}, {111, Check}, {112, Check}, {IDOK, Push}},
         {},
         false},
        {"texttool", {{100, Push}, {101, Push}, {102, Push}, {103, Push}, {104, Rich}, {105, Combo}, {IDOK, Push}}, {}, false},
    };
    for (const Need& n : needs) {
        // Each listed dialog must exist in the shipped root.
        const tinyxml2::XMLElement* node = GetDlgFactory()->GetRoot()->FirstChildElement(n.dialog);
        ASSERT_NE(node, nullptr) << n.dialog;
        CtrlLayout layout;
        // Only LoadFromXml runs: kinds and ids are checked without creating any window.
        layout.LoadFromXml(node);
        for (auto [id, kind] : n.controls) {
            std::shared_ptr<CWnd> c = layout.GetControl(id);
            ASSERT_NE(c, nullptr) << n.dialog << " " << id;
            auto* button = dynamic_cast<MyButton*>(c.get());
            switch (kind) {
                case Edit: EXPECT_NE(dynamic_cast<CMyEditCtrl*>(c.get()), nullptr) << n.dialog << " " << id; break;
                case Rich: EXPECT_NE(dynamic_cast<MyRichEditCtrl*>(c.get()), nullptr) << n.dialog << " " << id; break;
                case Combo: EXPECT_NE(dynamic_cast<MyComboBox*>(c.get()), nullptr) << n.dialog << " " << id; break;
                case Progress:
                    EXPECT_NE(dynamic_cast<CMyProgressCtrl*>(c.get()), nullptr) << n.dialog << " " << id;
                    break;
                case Push:
                case Check:
                case Radio:
                    // A button kind that is not a MyButton stops the dialog's check, since m_nType
                    // is read next.
                    ASSERT_NE(button, nullptr) << n.dialog << " " << id;
                    EXPECT_EQ(button->m_nType, kind == Push    ? MyButton::kPush
                                               : kind == Check ? MyButton::kCheck
                                                               : MyButton::kRadio)
                        << n.dialog << " " << id;
                    break;
            }
        }
        for (int id : n.statics) EXPECT_NE(layout.GetStatic(id), nullptr) << n.dialog << " static " << id;
        EXPECT_EQ(node->FirstChildElement("Grid") != nullptr, n.grid) << n.dialog;
    }
    // The function dialog's two grids and description box.
    const tinyxml2::XMLElement* insert = GetDlgFactory()->GetRoot()->FirstChildElement("insertfunc");
    ASSERT_NE(insert, nullptr);
    ASSERT_NE(insert->FirstChildElement("Grid"), nullptr);
    // A second Grid sibling must follow the first.
    EXPECT_NE(insert->FirstChildElement("Grid")->NextSiblingElement("Grid"), nullptr);
    {
        CtrlLayout layout;
        layout.LoadFromXml(insert);
        EXPECT_NE(dynamic_cast<MyRichEditCtrl*>(layout.GetControl(101).get()), nullptr);
    }
    // The most-used indicators dialog builds its two strips from these children.
    const tinyxml2::XMLElement* most = GetDlgFactory()->GetRoot()->FirstChildElement("mostUsedInd");
    ASSERT_NE(most, nullptr);
    for (const char* child : {"IndGroup", "mostUsedIndResult"}) {
        CScrollControlWnd strip;
        // Each strip reads its place, column count and line height from its own child element.
        strip.LoadSkin(most->FirstChildElement(child));
        EXPECT_FALSE(strip.m_rcPlace.IsRectEmpty()) << child;
        EXPECT_GT(strip.m_scroll.m_nColumnCount, 0) << child;
        EXPECT_GT(strip.m_scroll.m_nLineHeight, 0) << child;
    }
    // The value panel reads its close-box colour under its own key, and nothing else of the
    // node is read: no other key belongs there.
    const tinyxml2::XMLElement* valuebar = GetDlgFactory()->GetRoot()->FirstChildElement("valuebar");
    ASSERT_NE(valuebar, nullptr);
    // colorClose is spelled with a capital C, unlike the dialog key colorclose in the first test;
    // the valuebar element must carry exactly these four attributes.
    const std::set<std::string> panelKeys = {"colorbk", "colorborder", "colorClose", "text"};
    for (const std::string& key : panelKeys) EXPECT_NE(valuebar->Attribute(key.c_str()), nullptr) << key;
    for (const tinyxml2::XMLAttribute* a = valuebar->FirstAttribute(); a; a = a->Next())
        EXPECT_TRUE(panelKeys.count(a->Name())) << "valuebar carries " << a->Name();
    // It has no child elements.
    EXPECT_EQ(valuebar->FirstChildElement(), nullptr);
    // The period note has no commands of its own: it tells by static texts alone.
    const tinyxml2::XMLElement* note = GetDlgFactory()->GetRoot()->FirstChildElement("forbidPeriod");
    ASSERT_NE(note, nullptr);
    int statics = 0;
    // Every child must be a static, and at least two must have non-empty text.
    for (const tinyxml2::XMLElement* c = note->FirstChildElement(); c; c = c->NextSiblingElement()) {
        EXPECT_STREQ(c->Name(), "static") << "forbidPeriod holds a " << c->Name();
        if (std::string(c->Name()) == "static" && c->Attribute("text") && *c->Attribute("text")) ++statics;
    }
    EXPECT_GE(statics, 2);
}

// A skinned dialog's place: across the middle of the screen and half its own height down,
// as long as that lies on the work area; otherwise moved up or in just enough, and to the
// work area's corner when it is larger than the area.
TEST(DialogPlacementTable, HalfItsHeightDownUnlessThatLeavesTheWorkArea) {
    // x is (screen − width) ÷ 2 and the top is height ÷ 2, e.g. (1600 − 640) ÷ 2 = 480 and 470 ÷ 2
    // = 235, bottom 705. When the bottom passes the area's bottom the dialog moves up, 700 − 470 =
    // 230; when the top lies above the area's top it moves down, 100 to 120. A dialog taller than
    // the area goes to its top, and one wider than the screen goes to its left edge.
    const struct {
        int width, height, screen;
        CRect area, expected;
    } cases[] = {
        {640, 470, 1600, CRect(0, 0, 1600, 1000), CRect(480, 235, 1120, 705)},   // as ever
        {640, 470, 1024, CRect(0, 0, 1024, 700), CRect(192, 230, 832, 700)},     // moved up
        {640, 470, 1024, CRect(0, 0, 1024, 650), CRect(192, 180, 832, 650)},     // a panel below
        {300, 200, 1024, CRect(0, 120, 1024, 700), CRect(362, 120, 662, 320)},   // a panel above
        {640, 900, 1024, CRect(0, 0, 1024, 700), CRect(192, 0, 832, 900)},       // taller than the area
        {1200, 300, 1024, CRect(0, 0, 1024, 700), CRect(0, 150, 1200, 450)},     // wider than the screen
    };
    for (const auto& c : cases) {
        // Takes only sizes and rectangles, so placement is tested without a window or a real
        // screen.
        const CRect rc = DialogPlacement(c.width, c.height, c.screen, c.area);
        EXPECT_EQ(rc, c.expected) << c.width << "x" << c.height << " on " << c.area.Width() << "x" << c.area.Height();
    }
}

