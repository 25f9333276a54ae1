#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <vector>

#include "common/ScratchDir.h"
#include "foundation/AtomicFile.h"
#include "foundation/Config.h"

namespace {

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override { ResetConfig(); }
    void TearDown() override { ResetConfig(); }
    ScratchDir dir{ScratchDir::Enter};  // appconfig.xml is relative to the current directory
};

}  // namespace

TEST_F(ConfigTest, MissingFileReadsDefaultsAndWritesNothing) {
    EXPECT_FALSE(LoadConfig());
    EXPECT_EQ(GetConfigInt("system", "host", "port", 7709), 7709);
    EXPECT_EQ(GetConfigString("system", "host", "address", "dflt"), "dflt");
    SetConfigInt("system", "host", "port", 1, true);
    EXPECT_EQ(GetConfigInt("system", "host", "port", 7709), 7709);
    EXPECT_TRUE(ReadFile("appconfig.xml").empty());
}

TEST_F(ConfigTest, DefaultCoversOnlyMissingElements) {
    WriteFile("appconfig.xml",
              "<config><system><host address=\"a.b\" port=\"x1\"/></system></config>");
    ASSERT_TRUE(LoadConfig());
    EXPECT_EQ(GetConfigInt("system", "host", "rempwd", 5), 0) << "element there, attribute not";
    EXPECT_EQ(GetConfigInt("system", "host", "port", 5), 0) << "not numeric";
    EXPECT_EQ(GetConfigString("system", "host", "username", "u"), "");
    EXPECT_EQ(GetConfigString("system", "host", "address", "u"), "a.b");
    EXPECT_EQ(GetConfigInt("system", "nokey", "port", 5), 5);
    EXPECT_EQ(GetConfigInt("nosection", "host", "port", 6), 6);
}

TEST_F(ConfigTest, WriteCreatesSectionThenKeyAtTheEndAndSavesBatches) {
    WriteFile("appconfig.xml",
              "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<config><system/></config>");
    ASSERT_TRUE(LoadConfig());
    SetConfigInt("self", "freqPeriod", "size", 2, false);
    SetConfigString("system", "host", "username", "张三", false);
    EXPECT_NE(ReadFile("appconfig.xml").find("<system/>"), std::string::npos)
        << "nothing saved before the flagged write";
    SetConfigInt("self", "freqPeriod", "p1", 65540, true);

    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.LoadFile("appconfig.xml"), tinyxml2::XML_SUCCESS);
    auto* root = doc.RootElement();
    ASSERT_STREQ(root->FirstChildElement()->Name(), "system");
    ASSERT_STREQ(root->LastChildElement()->Name(), "self");
    auto* freq = root->LastChildElement()->FirstChildElement("freqPeriod");
    ASSERT_NE(freq, nullptr);
    EXPECT_STREQ(freq->Attribute("size"), "2");
    EXPECT_STREQ(freq->Attribute("p1"), "65540");
    // The file declares gb2312, so the name is stored in GBK.
    EXPECT_STREQ(
        root->FirstChildElement("system")->FirstChildElement("host")->Attribute("username"),
        "\xD5\xC5\xC8\xFD");

    ResetConfig();
    ASSERT_TRUE(LoadConfig());
    EXPECT_EQ(GetConfigString("system", "host", "username", ""), "张三");
    SetConfigInt("self", "freqPeriod", "size", 3, false);  // replaces, does not add
    EXPECT_EQ(GetConfigInt("self", "freqPeriod", "size", 0), 3);
}

// The failure is remembered until a save gets the values to the file, so the exit can
// say that they are not there.
TEST_F(ConfigTest, FailedSaveKeepsOldFileAndNewValuesInMemory) {
    const std::string original = "<config><system><host port=\"1\"/></system></config>";
    WriteFile("appconfig.xml", original);
    ASSERT_TRUE(LoadConfig());
    {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit lim = saved;
        lim.rlim_cur = 8;
        setrlimit(RLIMIT_FSIZE, &lim);
        SetConfigString("system", "host", "address", std::string(500, 'h'), true);
        setrlimit(RLIMIT_FSIZE, &saved);
    }
    EXPECT_EQ(ReadFile("appconfig.xml"), original);
    EXPECT_EQ(GetConfigString("system", "host", "address", ""), std::string(500, 'h'));
    EXPECT_TRUE(ConfigSavePending());
    SetConfigInt("system", "host", "port", 2, false);
    EXPECT_TRUE(ConfigSavePending()) << "a change not saved leaves the failure standing";
    ASSERT_TRUE(SaveConfig());
    EXPECT_FALSE(ConfigSavePending());
    ResetConfig();
    ASSERT_TRUE(LoadConfig());
    EXPECT_EQ(GetConfigString("system", "host", "address", ""), std::string(500, 'h'));
}

// A file that does not parse, and files that parse but that the writer cannot write back
// as they were read. Taken as loaded, each setting changed afterwards was lost without a word.
TEST_F(ConfigTest, DamagedFileIsNeverOverwritten) {
    const std::string files[] = {
        "<config><system>",
        // A gb2312 declaration behind a processing instruction holding a byte-order mark, a
        // byte of which is no GBK character: written back in GBK it becomes a character
        // reference that pushes the declaration out of the loader's sight, so the writer
        // refused every save.
        "<?&xml \xEF\xBB\xBF<?xmlencoding\"gb2312\"?>\n<H/>",
        // Read as UTF-8 by a "?>" that the writer leaves out (it was text beside the root):
        // written back, the file has no declaration and a byte that is no UTF-8, and the
        // next start read it, and the settings saved in it, as GBK.
        "<!<?xmlencoding\" \">?><\xA2/>",
        // Read as UTF-8 by a declaration after the root, near enough to the head while the
        // root is empty: the first setting saved pushed it out of the loader's sight.
        "<H/><!\xBB<?xmlencoding\"2\"?>",
    };
    for (const std::string& text : files) {
        SCOPED_TRACE(text);
        ResetConfig();
        WriteFile("appconfig.xml", text);
        XmlLoadResult result = XmlLoadResult::Ok;
        EXPECT_FALSE(LoadConfig(kConfigFileName, &result));
        EXPECT_EQ(result, XmlLoadResult::Damaged);
        SetConfigInt("system", "host", "port", 9, true);
        EXPECT_EQ(GetConfigInt("system", "host", "port", 7), 7);
        EXPECT_EQ(ReadFile("appconfig.xml"), text);
        EXPECT_FALSE(ConfigSavePending()) << "nothing loaded, nothing to save";
    }
}

// Whatever the loader accepts is saved back as a file the loader accepts again, with the
// settings it held: text beside the root element, which the parser lets through, is not
// written out.
TEST_F(ConfigTest, AFileTheLoaderAcceptsIsSavedAsOneItAcceptsAgain) {
    const char* const tails[] = {
        "ax</D>",                       // text, then a stray end tag
        "\n' </T\n>#",                  // quotes and a broken end tag
        "&</x>",                        // a bare ampersand
        "></xT>]",                      // a bare '>'
        "<!-- kept -->\n;C</T>=",       // a comment, then text
        "",                             // nothing: the plain case
    };
    for (const char* tail : tails) {
        SCOPED_TRACE(tail);
        ResetConfig();
        WriteFile("appconfig.xml",
                  std::string("<?xml version=\"1.0\" encoding=\"gb2312\"?>\n"
                              "<config><system><host address=\"a.b\" port=\"7709\"/></system></config>") +
                      tail);
        ASSERT_TRUE(LoadConfig()) << "the loader accepts this file";
        SetConfigString("system", "host", "username", "trader", true);
        ResetConfig();
        ASSERT_TRUE(LoadConfig()) << "saved as:\n" << ReadFile("appconfig.xml");
        EXPECT_EQ(GetConfigString("system", "host", "address", ""), "a.b");
        EXPECT_EQ(GetConfigInt("system", "host", "port", 0), 7709);
        EXPECT_EQ(GetConfigString("system", "host", "username", ""), "trader");
    }
}

// A settings file declared gb2312 whose markup has bytes that are no GBK character: the
// damaged names are left out, and the next save writes a file that loads again with every
// other setting in it (written back as they were read, the names made the file unreadable
// and every setting was lost at the next start).
TEST_F(ConfigTest, DamagedNamesInAGbkFileDoNotCostTheOtherSettings) {
    WriteFile("appconfig.xml",
              "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<config>"
              "<system><login user=\"\xD5\xC5\xC8\xFD\"/><item\xFF\xFF name=\"x\"/></system>"
              "<proxy><server port=\"8080\" type\xFF=\"1\"/></proxy></config>");
    ASSERT_TRUE(LoadConfig());
    SetConfigString("system", "host", "address", "127.0.0.1", true);
    ResetConfig();
    ASSERT_TRUE(LoadConfig()) << "saved as:\n" << ReadFile("appconfig.xml");
    EXPECT_EQ(GetConfigString("system", "login", "user", ""), "张三");
    EXPECT_EQ(GetConfigInt("proxy", "server", "port", 0), 8080);
    EXPECT_EQ(GetConfigString("system", "host", "address", ""), "127.0.0.1");
}

// What the loader makes of a settings file: one that cannot be read (a folder of that name,
// a file this user may not read) or that has no root element to keep a setting in is not
// taken, and says so, where it was taken as missing (or loaded with nowhere to put a
// setting) and each setting changed in the run was dropped without a word. Every kind of
// good file still loads as it is, with its settings.
TEST_F(ConfigTest, FilesThatCannotBeTakenAreToldApartAndGoodFilesStillLoad) {
    const std::string host = "<system><host address=\"a.b\" port=\"7709\"/></system>";
    const std::string plain = "<config>" + host + "</config>";
    const struct Case {
        const char* kind;
        std::string text;       // the file's bytes; none: a folder of that name
        int readRefused;        // the error number the system refuses to read it with
        XmlLoadResult result;
        int errorCode;
    } cases[] = {
        {"a folder", {}, 0, XmlLoadResult::Unreadable, EISDIR},
        {"a file this user may not read", plain, EACCES, XmlLoadResult::Unreadable, EACCES},
        {"a read error", plain, EIO, XmlLoadResult::Unreadable, EIO},
        {"a declaration only", "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n", 0, XmlLoadResult::Damaged, 0},
        {"comments only", "<?xml version=\"1.0\"?>\n<!-- " + plain + " -->\n", 0, XmlLoadResult::Damaged, 0},
        {"a doctype only", "<!DOCTYPE config>\n", 0, XmlLoadResult::Damaged, 0},
        {"no file", "-", 0, XmlLoadResult::Missing, 0},
        // Good files.
        {"plain", plain, 0, XmlLoadResult::Ok, 0},
        {"gb2312", "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<config>" + host +
                       "<login user=\"\xD5\xC5\xC8\xFD\"/></config>", 0, XmlLoadResult::Ok, 0},
        {"GBK upper case", "<?xml version=\"1.0\" encoding=\"GBK\"?>\n" + plain, 0, XmlLoadResult::Ok, 0},
        {"gb18030", "<?xml version=\"1.0\" encoding=\"gb18030\"?>\n" + plain, 0, XmlLoadResult::Ok, 0},
        {"utf-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>" + host +
                      "<login user=\"张三\"/></config>", 0, XmlLoadResult::Ok, 0},
        {"byte-order mark", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + plain, 0,
         XmlLoadResult::Ok, 0},
        {"byte-order mark, no declaration", "\xEF\xBB\xBF" + plain, 0, XmlLoadResult::Ok, 0},
        {"GBK bytes, no declaration", "<config>" + host + "<login user=\"\xD5\xC5\xC8\xFD\"/></config>", 0,
         XmlLoadResult::Ok, 0},
        {"CR LF", "<?xml version=\"1.0\"?>\r\n<config>\r\n  " + host + "\r\n</config>\r\n", 0, XmlLoadResult::Ok, 0},
        {"lone CR", "<?xml version=\"1.0\"?>\r<config>\r" + host + "\r</config>\r", 0, XmlLoadResult::Ok, 0},
        {"tabs and blank lines", "\n\n<config>\n\t" + host + "\n\n</config>\n\n", 0, XmlLoadResult::Ok, 0},
        {"comments", "<!-- settings -->\n<config><!-- s -->" + host + "<!-- e --></config>\n<!-- end -->", 0,
         XmlLoadResult::Ok, 0},
        {"unknown elements", "<config><extra a=\"1\"><deep/></extra>" + host + "<more/></config>", 0,
         XmlLoadResult::Ok, 0},
        {"doctype", "<?xml version=\"1.0\"?>\n<!DOCTYPE config>\n" + plain, 0, XmlLoadResult::Ok, 0},
        {"processing instruction", "<?xml version=\"1.0\"?>\n<?app keep?>\n" + plain, 0, XmlLoadResult::Ok, 0},
        {"standalone declaration", "<?xml version=\"1.0\" encoding=\"gb2312\" standalone=\"yes\"?>" + plain, 0,
         XmlLoadResult::Ok, 0},
        {"another root name", "<settings>" + host + "</settings>", 0, XmlLoadResult::Ok, 0},
        {"single quotes", "<config><system><host address='a.b' port='7709'/></system></config>", 0,
         XmlLoadResult::Ok, 0},
        {"references", "<config><system><host address=\"a&#46;b\" port=\"&#55;709\" note=\"&lt;&amp;&gt;\"/>"
                       "</system></config>", 0, XmlLoadResult::Ok, 0},
        {"CDATA and text", "<config><note><![CDATA[<x>]]> text </note>" + host + "</config>", 0,
         XmlLoadResult::Ok, 0},
        {"end tags written out", "<config><system><host address=\"a.b\" port=\"7709\"></host></system></config>",
         0, XmlLoadResult::Ok, 0},
        {"a second section of the name", "<config>" + host + "<system><host port=\"1\"/></system></config>", 0,
         XmlLoadResult::Ok, 0},
        {"spaces inside tags", "<config ><system ><host address = \"a.b\"  port=\"7709\" /></system ></config >", 0,
         XmlLoadResult::Ok, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ResetConfig();
        std::filesystem::remove_all(kConfigFileName);
        if (c.text.empty()) {
            std::filesystem::create_directory(kConfigFileName);
            WriteFile(std::filesystem::path(kConfigFileName) / "inside.txt", "kept");
        } else if (c.text != "-") {
            WriteFile(kConfigFileName, c.text);
        }
        static int s_refused;
        s_refused = c.readRefused;
        atomic_file_testing::SetReadFailureHook([](const std::string& path) {
            return path == kConfigFileName ? s_refused : 0;
        });
        XmlLoadResult result = XmlLoadResult::Ok;
        int errorCode = -1;
        const bool loaded = LoadConfig(kConfigFileName, &result, &errorCode);
        atomic_file_testing::SetReadFailureHook(nullptr);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(errorCode, c.errorCode);
        EXPECT_EQ(loaded, c.result == XmlLoadResult::Ok);
        EXPECT_EQ(IsConfigLoaded(), loaded);
        if (!loaded) continue;
        EXPECT_EQ(GetConfigString("system", "host", "address", ""), "a.b");
        EXPECT_EQ(GetConfigInt("system", "host", "port", 0), 7709);
        // A setting saved into it is there at the next load, and so is everything it had.
        SetConfigString("system", "host", "username", "trader", true);
        EXPECT_FALSE(ConfigSavePending());
        ResetConfig();
        ASSERT_TRUE(LoadConfig()) << ReadFile(kConfigFileName);
        EXPECT_EQ(GetConfigString("system", "host", "username", ""), "trader");
        EXPECT_EQ(GetConfigInt("system", "host", "port", 0), 7709);
    }
}

// The run's settings when the file could not be taken: the shipped ones (or none), saved to
// the settings' path. What is there is set aside by the first save, never written over; a
// save that cannot set it aside fails, its reason left for the exit's question, and the
// settings stay pending until a save gets them to the file.
TEST_F(ConfigTest, SettingsInsteadOfAFileThatCouldNotBeTakenNeverWriteOverIt) {
    WriteFile("shipped.xml", "<config><system><host address=\"127.0.0.1\" port=\"17709\"/></system></config>");
    const struct Case {
        const char* kind;
        std::string there;  // what is at the settings' path; none: a folder
        const char* source;
        bool taken;
    } cases[] = {
        {"a folder", {}, "shipped.xml", true},
        {"a damaged file", "<config><system>", "shipped.xml", true},
        {"nothing (set aside at start)", "-", "shipped.xml", true},
        {"nothing shipped", "<config", "none.xml", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ResetConfig();
        std::filesystem::remove_all(kConfigFileName);
        for (const auto& e : std::filesystem::directory_iterator("."))
            if (e.path().filename().string().rfind("appconfig.xml.bad-", 0) == 0) std::filesystem::remove_all(e);
        if (c.there.empty()) {
            std::filesystem::create_directory(kConfigFileName);
            WriteFile(std::filesystem::path(kConfigFileName) / "inside.txt", "kept");
        } else if (c.there != "-") {
            WriteFile(kConfigFileName, c.there);
        }
        EXPECT_EQ(LoadConfigInstead(c.source), c.taken);
        ASSERT_TRUE(IsConfigLoaded());
        EXPECT_EQ(GetConfigString("system", "host", "address", "none"), c.taken ? "127.0.0.1" : "none");
        // A read-only disk: nothing can be set aside, nothing is written.
        atomic_file_testing::SetWriteFailureHook([](const std::string&) { return EROFS; });
        SetConfigString("system", "host", "username", "trader", true);
        atomic_file_testing::SetWriteFailureHook(nullptr);
        EXPECT_TRUE(ConfigSavePending());
        EXPECT_EQ(LastWriteError(), EROFS);
        if (c.there.empty()) {
            EXPECT_EQ(ReadFile(std::filesystem::path(kConfigFileName) / "inside.txt"), "kept");
        } else if (c.there != "-") {
            EXPECT_EQ(ReadFile(kConfigFileName), c.there);
        }
        EXPECT_EQ(GetConfigString("system", "host", "username", ""), "trader");
        // Once the disk takes it, what was there goes aside whole, and the settings are saved.
        ASSERT_TRUE(SaveConfig());
        EXPECT_FALSE(ConfigSavePending());
        std::vector<std::filesystem::path> aside;
        for (const auto& e : std::filesystem::directory_iterator("."))
            if (e.path().filename().string().rfind("appconfig.xml.bad-", 0) == 0) aside.push_back(e.path());
        if (c.there == "-") {
            EXPECT_TRUE(aside.empty());
        } else {
            ASSERT_EQ(aside.size(), 1u);
            if (c.there.empty()) {
                EXPECT_EQ(ReadFile(aside[0] / "inside.txt"), "kept");
            } else {
                EXPECT_EQ(ReadFile(aside[0]), c.there);
            }
        }
        ResetConfig();
        ASSERT_TRUE(LoadConfig());
        EXPECT_EQ(GetConfigString("system", "host", "username", ""), "trader");
        EXPECT_EQ(GetConfigInt("system", "host", "port", -1), c.taken ? 17709 : 0);
    }
}

// Settings kept elsewhere through a link are saved at the link's end, owner-only, and the
// link stays (it was replaced by a plain file, and the user's own file kept the old
// settings). Settings that stand in for a file that may be a good one (held: a read error
// kept it from being read) touch nothing there: a run that set none has nothing to save;
// once one is set each save fails and stays pending, until the user's word has the file
// read again and what the run set put into it, the user's others kept. Every value set is
// the run's, one set to what the stand-in held too; a group goes in whole, as it was set
// last; a setting set again goes in as it was set last.
TEST_F(ConfigTest, ALinkedFileIsSavedAtItsEndAndAHeldOneIsNotTouched) {
    namespace fs = std::filesystem;
    const std::string mine = "<config><system><host address=\"a.b\"/></system></config>";
    WriteFile("disk/appconfig.xml", mine);
    fs::create_symlink("disk/appconfig.xml", kConfigFileName);
    ASSERT_TRUE(LoadConfig());
    SetConfigString("system", "host", "username", "trader", true);
    EXPECT_FALSE(ConfigSavePending());
    EXPECT_TRUE(fs::is_symlink(kConfigFileName));
    EXPECT_NE(ReadFile("disk/appconfig.xml").find("trader"), std::string::npos);
    EXPECT_EQ(fs::status("disk/appconfig.xml").permissions() & fs::perms::all, fs::perms(0600));

    ResetConfig();
    fs::remove(kConfigFileName);
    WriteFile(kConfigFileName, mine);
    WriteFile("shipped.xml", "<config><system><host address=\"127.0.0.1\" userpwd=\"\" rempwd=\"0\"/></system></config>");
    ASSERT_TRUE(LoadConfigInstead("shipped.xml", kConfigFileName, true));
    EXPECT_TRUE(ConfigSaveHeld());
    // Nothing set: nothing to save, nor to ask about.
    EXPECT_TRUE(SaveConfig());
    EXPECT_FALSE(ConfigSavePending());
    EXPECT_EQ(ReadFile(kConfigFileName), mine);
    // A value set to what the stand-in held is the run's all the same.
    SetConfigInt("system", "host", "rempwd", 0, true);
    EXPECT_TRUE(ConfigSavePending());
    EXPECT_FALSE(SaveConfig());
    EXPECT_EQ(ReadFile(kConfigFileName), mine);
    SetConfigString("system", "host", "username", "trader", true);
    // The server chosen in the dialog: its address as the stand-in had it, a port of its own.
    SetConfigGroup("server", {{"system", "host", "address", "127.0.0.1"}, {"system", "host", "port", 45655}});
    // A setting set again: the latest goes in, the stand-in's value though it is.
    SetConfigInt("DrawTool", "lineset", "linewidth", 3, false);
    SetConfigInt("DrawTool", "lineset", "linewidth", 1, true);
    // A group set again takes the place of its earlier setting whole.
    SetConfigGroup("proxy", {{"system", "Socket", "ProxyAddress", "10.0.0.9"}, {"system", "Socket", "ProxyName", "bob"}});
    SetConfigGroup("proxy", {{"system", "Socket", "ProxyAddress", "10.0.0.8"}});
    auto setAside = [] {
        std::vector<fs::path> aside;
        for (const auto& e : fs::directory_iterator("."))
            if (e.path().filename().string().rfind("appconfig.xml.bad-", 0) == 0) aside.push_back(e.path());
        return aside;
    };
    EXPECT_TRUE(setAside().empty());
    EXPECT_EQ(ReadFile(kConfigFileName), mine);
    // Meanwhile the user's file has come to hold more of the user's.
    const std::string theirs =
        "<config><system><host address=\"a.b\" username=\"me\" userpwd=\"c2VjcmV0\" rempwd=\"1\"/>"
        "<Socket ProxyName=\"alice\"/></system><DrawTool><lineset linetype=\"4\" linewidth=\"2\"/></DrawTool>"
        "<self><freqPeriod size=\"1\" p1=\"65540\"/></self></config>";
    WriteFile(kConfigFileName, theirs);
    ReleaseConfigHold();
    EXPECT_FALSE(ConfigSaveHeld());
    ASSERT_TRUE(SaveConfig());
    EXPECT_FALSE(ConfigSavePending());
    EXPECT_TRUE(setAside().empty());
    EXPECT_EQ(GetConfigString("system", "host", "userpwd", ""), "c2VjcmV0") << "the settings in memory are the file's";
    ResetConfig();
    ASSERT_TRUE(LoadConfig());
    EXPECT_EQ(GetConfigString("system", "host", "address", ""), "127.0.0.1") << "the server chosen goes whole";
    EXPECT_EQ(GetConfigInt("system", "host", "port", 0), 45655);
    EXPECT_EQ(GetConfigString("system", "host", "username", ""), "trader") << "the run's";
    EXPECT_EQ(GetConfigInt("system", "host", "rempwd", 1), 0) << "the run's, as the stand-in had it";
    EXPECT_EQ(GetConfigString("system", "host", "userpwd", ""), "c2VjcmV0") << "not the run's";
    EXPECT_EQ(GetConfigInt("DrawTool", "lineset", "linewidth", 0), 1);
    EXPECT_EQ(GetConfigInt("DrawTool", "lineset", "linetype", 0), 4);
    EXPECT_EQ(GetConfigString("system", "Socket", "ProxyAddress", ""), "10.0.0.8");
    EXPECT_EQ(GetConfigString("system", "Socket", "ProxyName", ""), "alice") << "no longer the group's";
    EXPECT_EQ(GetConfigInt("self", "freqPeriod", "p1", 0), 65540);
}

// The held settings once the user has said 重试: a file that still cannot be read holds them
// again (nothing written, the reason kept); a file damaged by then goes aside whole and the
// run's settings take its place; where nothing is, they are written.
TEST_F(ConfigTest, SettingsReleasedFromAHoldReadTheFileAsItIsThen) {
    namespace fs = std::filesystem;
    WriteFile("shipped.xml", "<config><system><host address=\"127.0.0.1\"/></system></config>");
    const struct {
        const char* kind;
        std::string there;  // "-": nothing
        int readError;      // the read refused so; 0: read
        bool saved, aside;
    } cases[] = {
        {"still unreadable", "<config><system><host address=\"a.b\"/></system></config>", EIO, false, false},
        {"damaged by then", "<config><system>", 0, true, true},
        {"nothing there", "-", 0, true, false},
    };
    static int s_readError;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ResetConfig();
        for (const auto& e : fs::directory_iterator("."))
            if (e.path().filename().string().rfind("appconfig.xml", 0) == 0) fs::remove_all(e);
        if (c.there != "-") WriteFile(kConfigFileName, c.there);
        ASSERT_TRUE(LoadConfigInstead("shipped.xml", kConfigFileName, true, EIO));
        SetConfigString("system", "host", "username", "trader", true);
        ReleaseConfigHold();
        s_readError = c.readError;
        atomic_file_testing::SetReadFailureHook([](const std::string&) { return s_readError; });
        EXPECT_EQ(SaveConfig(), c.saved);
        atomic_file_testing::SetReadFailureHook(nullptr);
        int readError = 0;
        EXPECT_EQ(ConfigSaveHeld(&readError), !c.saved);
        EXPECT_EQ(readError, c.saved ? 0 : c.readError);
        size_t aside = 0;
        for (const auto& e : fs::directory_iterator("."))
            if (e.path().filename().string().rfind("appconfig.xml.bad-", 0) == 0) {
                ++aside;
                EXPECT_EQ(ReadFile(e.path()), c.there);
            }
        EXPECT_EQ(aside, c.aside ? 1u : 0u);
        if (c.saved) {
            EXPECT_NE(ReadFile(kConfigFileName).find("trader"), std::string::npos);
        } else {
            EXPECT_EQ(ReadFile(kConfigFileName), c.there);
        }
    }
}

// A save that fails leaves the file as it was, its mode too (it was made owner-only before
// the save was tried); one that succeeds keeps the file's owner and group and makes it the
// owner's alone, for the remembered password in it.
TEST_F(ConfigTest, AFailedSaveChangesNothingAndASavedFileIsTheOwnersAlone) {
    namespace fs = std::filesystem;
    WriteFile(kConfigFileName, "<config><system/></config>");
    fs::permissions(kConfigFileName, fs::perms(0644));
    const bool root = ::geteuid() == 0;
    const uid_t owner = root ? 65534 : ::geteuid();
    const gid_t group = root ? 65534 : ::getegid();
    if (root) {
        ASSERT_EQ(::chown(kConfigFileName, owner, group), 0);
    }
    ASSERT_TRUE(LoadConfig());
    atomic_file_testing::SetWriteFailureHook([](const std::string&) { return EROFS; });
    SetConfigString("system", "host", "username", "trader", true);
    atomic_file_testing::SetWriteFailureHook(nullptr);
    EXPECT_TRUE(ConfigSavePending());
    struct stat st {};
    ASSERT_EQ(::stat(kConfigFileName, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(ReadFile(kConfigFileName), "<config><system/></config>");
    ASSERT_TRUE(SaveConfig());
    ASSERT_EQ(::stat(kConfigFileName, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_gid, group);
    EXPECT_NE(ReadFile(kConfigFileName).find("trader"), std::string::npos);
}
