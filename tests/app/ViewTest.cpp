// The workspace view: key gathering with an injected clock, Tab order between panes, and
// typed text reaching the active pane; a changed layout that cannot be saved.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/LayoutTestHost.h"
#include "app/TarrowView.h"
#include "common/ScratchDir.h"
#include "foundation/AtomicFile.h"
#include "platform/CommonDialogs.h"
#include "platform/App.h"

namespace {

// A view holding (A | (B | C)) of recording panes, with a clock and modifiers of the test's.
struct ViewFixture {
    ScratchDir dir;
    CWnd parent;
    C_Tarrow_View* view = new C_Tarrow_View();
    DWORD now = 1000;
    UINT mods = 0;
    CRecordingElement *a = nullptr, *b = nullptr, *c = nullptr;

    ViewFixture() {
        RegisterRecordingElement();
        parent.CreateEx(0, nullptr, "frame", WS_OVERLAPPED, CRect(0, 0, 900, 500), nullptr, 0);
        parent.ShowWindow(SW_SHOW);
        view->CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 900, 500), &parent, 1);
        view->m_clock = [this] { return now; };
        view->m_modifiers = [this] { return mods; };
        std::ofstream(dir.File("keys.xlay"))
            << "<view><ViewProp/><Split Type=\"1\" Style=\"1\" LeftSize=\"1\" RightSize=\"2\">"
               "<Split Type=\"0\"><Element wndtype=\"RecordingElement\" uuid=\"1\"/></Split>"
               "<Split Type=\"1\" Style=\"1\" LeftSize=\"1\" RightSize=\"1\">"
               "<Split Type=\"0\"><Element wndtype=\"RecordingElement\" uuid=\"2\"/></Split>"
               "<Split Type=\"0\"><Element wndtype=\"RecordingElement\" uuid=\"3\"/></Split>"
               "</Split></Split></view>";
        view->LoadLayout(dir.File("keys.xlay"));
        a = dynamic_cast<CRecordingElement*>(view->GetRoot()->FindLeafById(1));
        b = dynamic_cast<CRecordingElement*>(view->GetRoot()->FindLeafById(2));
        c = dynamic_cast<CRecordingElement*>(view->GetRoot()->FindLeafById(3));
    }
    ~ViewFixture() {
        if (parent.m_hWnd) parent.DestroyWindow();
    }
    void Key(UINT vk, UINT repeat = 1) { view->SendMessage(WM_KEYDOWN, vk, repeat); }
};

TEST(ViewKeys, HeldKeysAreGatheredByCountAndTime) {
    ViewFixture f;
    ASSERT_TRUE(f.a && f.b && f.c);
    ASSERT_EQ(f.view->GetActiveElement(), f.a);  // the first leaf starts active
    using Keys = std::vector<std::pair<UINT, UINT>>;

    f.Key(VK_DOWN);  // a new key goes at once
    EXPECT_EQ(f.a->keys, (Keys{{VK_DOWN, 1}}));
    for (int i = 0; i < 9; ++i) {  // nine repeats within 100 ms: gathered
        f.now += 5;
        f.Key(VK_DOWN);
    }
    EXPECT_EQ(f.a->keys.size(), 1u);
    f.now += 5;
    f.Key(VK_DOWN);  // the tenth: more than nine gathered
    EXPECT_EQ(f.a->keys.back(), std::make_pair(UINT(VK_DOWN), 10u));
    f.now += 5;
    f.Key(VK_DOWN);  // the gathering was emptied: this one goes at once
    EXPECT_EQ(f.a->keys.back(), std::make_pair(UINT(VK_DOWN), 1u));
    f.now += 50;
    f.Key(VK_DOWN, 2);
    EXPECT_EQ(f.a->keys.size(), 3u);
    f.now += 51;  // more than 100 ms since the last dispatch
    f.Key(VK_DOWN);
    EXPECT_EQ(f.a->keys.back(), std::make_pair(UINT(VK_DOWN), 3u));

    // Another key first delivers what was gathered of the held one.
    f.Key(VK_DOWN);  // new again: at once
    f.now += 1;
    f.Key(VK_DOWN, 2);
    f.Key(VK_UP);
    ASSERT_EQ(f.a->keys.size(), 7u);
    EXPECT_EQ(f.a->keys[5], std::make_pair(UINT(VK_DOWN), 2u));
    EXPECT_EQ(f.a->keys[6], std::make_pair(UINT(VK_UP), 1u));

    // The same key with other modifiers: what was gathered goes first, with the modifiers
    // it was pressed with, and the new press at once.
    f.Key(VK_UP);
    f.mods = 1;
    f.Key(VK_UP);
    ASSERT_EQ(f.a->keys.size(), 9u);
    EXPECT_EQ(f.a->keys[7], std::make_pair(UINT(VK_UP), 1u));
    EXPECT_EQ(f.a->flags.at(7), 0u);
    EXPECT_EQ(f.a->keys[8], std::make_pair(UINT(VK_UP), 1u));
    EXPECT_EQ(f.a->flags.at(8), 1u);
}

// Quick presses are acted on without waiting for another key: whatever was gathered goes
// as soon as the queue is empty, with its count.
TEST(ViewKeys, GatheredPressesGoOnceTheQueueIsEmpty) {
    ViewFixture f;
    using Keys = std::vector<std::pair<UINT, UINT>>;
    for (int i = 0; i < 3; ++i) {  // three presses within the gather time
        f.Key(VK_LEFT);
        f.now += 5;
    }
    EXPECT_EQ(f.a->keys, (Keys{{VK_LEFT, 1}}));  // the first at once, two gathered
    platform::ProcessPendingEvents();
    EXPECT_EQ(f.a->keys, (Keys{{VK_LEFT, 1}, {VK_LEFT, 2}}));  // three in all, no later key
    platform::ProcessPendingEvents();
    EXPECT_EQ(f.a->keys.size(), 2u);  // nothing is carried out twice
    f.Key(VK_LEFT);  // the gathering was emptied: the next press goes at once
    EXPECT_EQ(f.a->keys.back(), std::make_pair(UINT(VK_LEFT), 1u));
    f.Key(VK_DOWN, 3);  // a held zoom key
    f.Key(VK_DOWN, 2);
    platform::ProcessPendingEvents();
    EXPECT_EQ(f.a->keys, (Keys{{VK_LEFT, 1}, {VK_LEFT, 2}, {VK_LEFT, 1}, {VK_DOWN, 3}, {VK_DOWN, 2}}));
}

TEST(ViewKeys, TabMovesBetweenPanesAndWraps) {
    ViewFixture f;
    f.view->SetActiveElement(f.b);
    f.Key(VK_TAB);  // Tab: the previous pane
    EXPECT_EQ(f.view->GetActiveElement(), f.a);
    f.Key(VK_ESCAPE);
    f.Key(VK_TAB);
    EXPECT_EQ(f.view->GetActiveElement(), f.c);  // wraps
    f.view->SetActiveElement(f.b);
    f.mods = 4;
    f.Key(VK_TAB);  // Shift+Tab: the next pane
    EXPECT_EQ(f.view->GetActiveElement(), f.c);
    f.Key(VK_ESCAPE);
    f.Key(VK_TAB);
    EXPECT_EQ(f.view->GetActiveElement(), f.a);
    EXPECT_TRUE(f.a->m_bActive);
    EXPECT_FALSE(f.c->m_bActive);
    // Tab is the view's: the panes never see it.
    for (auto* e : {f.a, f.b, f.c})
        for (auto& k : e->keys) EXPECT_NE(k.first, UINT(VK_TAB));
}

TEST(ViewKeys, TypedTextGoesToTheActivePaneThenToAll) {
    ViewFixture f;
    f.view->SetActiveElement(f.b);
    f.c->acceptText = 1;
    f.view->OnViewNotify(1, "60");
    // b did not take it: offered to every pane, left to right, until one does.
    EXPECT_EQ(f.b->typed, (std::vector<std::string>{"60", "60"}));
    EXPECT_EQ(f.a->typed, std::vector<std::string>{"60"});
    EXPECT_EQ(f.c->typed, std::vector<std::string>{"60"});
    f.b->acceptText = 1;
    f.view->OnViewNotify(1, "61");
    EXPECT_EQ(f.b->typed.back(), "61");
    EXPECT_EQ(f.a->typed.size(), 1u);
    EXPECT_EQ(f.c->typed.size(), 1u);
}

TEST(ViewKeys, AnUnusedWheelPagesTheActivePane) {
    ViewFixture f;
    f.view->SetActiveElement(f.c);
    CRect rc;
    f.b->GetWindowRect(&rc);
    // Over b, towards the user: b does not use it, so the view pages the active pane.
    f.b->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(short)-120),
                     MAKELPARAM(rc.left + 5, rc.top + 5));
    Pump();
    ASSERT_FALSE(f.c->keys.empty());
    EXPECT_EQ(f.c->keys.back().first, UINT(VK_NEXT));
    f.b->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(rc.left + 5, rc.top + 5));
    Pump();
    EXPECT_EQ(f.c->keys.back().first, UINT(VK_PRIOR));
    EXPECT_TRUE(f.b->keys.empty());
}

TEST(ViewLayout, ResetLeavesOnePlainPaneAndNoPath) {
    ViewFixture f;
    EXPECT_EQ(f.view->GetLayoutKey(), "keys");
    f.view->LoadLayout("");
    EXPECT_EQ(f.view->GetLayoutKey(), "");
    EXPECT_EQ(f.view->GetLayoutPath(), "");
    ASSERT_TRUE(f.view->GetRoot()->IsLeaf());
    ASSERT_NE(f.view->GetRoot()->m_pWnd, nullptr);
    EXPECT_EQ(f.view->GetRoot()->m_pWnd->GetTypeName(), "CElementWnd");
    EXPECT_EQ(f.view->GetActiveElement(), f.view->GetRoot()->m_pWnd);
}

// A layout the user changed and that cannot be saved (a read-only disk) is told with the file
// and the reason: "重试" saves it once the disk takes it, "取消" gives the change up, and
// either way the workspace goes on to the next layout.
TEST(ViewLayout, AChangedLayoutThatCannotBeSavedIsToldAndTriedAgain) {
    for (const bool retry : {true, false}) {
        SCOPED_TRACE(retry ? "retry" : "cancel");
        ViewFixture f;
        const std::string path = f.view->GetLayoutPath();
        const auto before = std::filesystem::last_write_time(path);
        std::ifstream in(path);
        const std::string shipped((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        f.view->SetLayoutModified();
        static bool s_readOnly;
        s_readOnly = true;
        atomic_file_testing::SetWriteFailureHook([](const std::string&) { return s_readOnly ? EROFS : 0; });
        std::vector<std::string> asked;
        SetMessageBoxHook([&](const std::string& text, const std::string&, UINT type) {
            EXPECT_EQ(type & 0xF, UINT(MB_RETRYCANCEL));
            asked.push_back(text);
            if (!retry) return IDCANCEL;
            s_readOnly = asked.size() < 2;  // the second try finds room
            return IDRETRY;
        });
        f.view->LoadLayout("");
        SetMessageBoxHook(nullptr);
        atomic_file_testing::SetWriteFailureHook(nullptr);
        ASSERT_EQ(asked.size(), retry ? 2u : 1u);
        EXPECT_NE(asked[0].find(path), std::string::npos) << asked[0];
        EXPECT_NE(asked[0].find("所在磁盘只能读取"), std::string::npos) << asked[0];
        EXPECT_EQ(f.view->GetLayoutPath(), "") << "the workspace went on to the next layout";
        EXPECT_FALSE(f.view->IsLayoutModified());
        std::ifstream again(path);
        const std::string now((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
        if (retry)
            EXPECT_NE(now, shipped) << "the changed layout was written";
        else
            EXPECT_EQ(std::filesystem::last_write_time(path), before);
    }
}

}  // namespace

namespace {
std::atomic<int> g_refuseWrites{0};
std::mutex g_writerThreadsLock;
std::vector<std::thread::id> g_writerThreads;
int NoteWritingThread(const std::string&) {
    std::lock_guard<std::mutex> lock(g_writerThreadsLock);
    g_writerThreads.push_back(std::this_thread::get_id());
    return g_refuseWrites.load() ? EROFS : 0;
}
std::string FileText(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
}  // namespace

// The quiet save a while after a change is written off the window's thread: the layout counts
// as changed until the file holds it, and one the disk refuses stays changed, so closing the
// workspace saves it again in the foreground (where a refusal is told).
TEST(ViewLayout, TheQuietSaveIsWrittenOffTheWindowsThreadAndARefusedOneIsSavedAgainOnClosing) {
    ViewFixture f;
    const std::string path = f.view->GetLayoutPath();
    const std::string shipped = FileText(path);
    f.view->m_nAutoSaveDelayMs = 1;
    atomic_file_testing::SetWriteFailureHook(NoteWritingThread);

    f.view->m_bThinSplitter = 1;
    f.view->SetLayoutModified();
    EXPECT_EQ(f.view->IsLayoutModified(), 1);
    ASSERT_TRUE(platform::PumpUntil([&] { return f.view->IsLayoutModified() == 0; }, 5000));
    const std::string written = FileText(path);
    EXPECT_NE(written, shipped) << "on disk once no longer counted as changed";
    {
        std::lock_guard<std::mutex> lock(g_writerThreadsLock);
        ASSERT_FALSE(g_writerThreads.empty());
        for (std::thread::id id : g_writerThreads) EXPECT_NE(id, std::this_thread::get_id());
        g_writerThreads.clear();
    }

    // Refused by the disk: still changed, the file as it was.
    g_refuseWrites = 1;
    f.view->m_bThinSplitter = 0;
    f.view->SetLayoutModified();
    ASSERT_TRUE(platform::PumpUntil([&] {
        std::lock_guard<std::mutex> lock(g_writerThreadsLock);
        return !g_writerThreads.empty();
    }, 5000));
    platform::PumpUntil([] { return false; }, 50);
    EXPECT_EQ(f.view->IsLayoutModified(), 1);
    EXPECT_EQ(FileText(path), written);

    // Closing saves it in the foreground, once the disk takes it.
    g_refuseWrites = 0;
    std::vector<std::string> asked;
    SetMessageBoxHook([&](const std::string& text, const std::string&, UINT) {
        asked.push_back(text);
        return IDCANCEL;
    });
    EXPECT_TRUE(f.view->SaveModifiedLayout());
    SetMessageBoxHook(nullptr);
    atomic_file_testing::SetWriteFailureHook(nullptr);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(f.view->IsLayoutModified(), 0);
    const std::string saved = FileText(path);
    EXPECT_NE(saved, written) << "the refused change reached the file";
    EXPECT_EQ(saved.find("bThinSplitter=\"1\""), std::string::npos) << saved;
    EXPECT_NE(written.find("bThinSplitter=\"1\""), std::string::npos) << written;
}
