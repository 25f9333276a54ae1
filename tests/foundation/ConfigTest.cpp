#include <gtest/gtest.h>
#include <sys/resource.h>
#include <tinyxml2.h>

#include <csignal>

#include "common/ScratchDir.h"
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
