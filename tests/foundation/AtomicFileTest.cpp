#include <gtest/gtest.h>
#include <sys/resource.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <new>
#include <string_view>
#include <vector>

#include "common/ScratchDir.h"
#include "foundation/AtomicFile.h"
#include "foundation/XmlFile.h"

namespace fs = std::filesystem;

namespace {

size_t CountEntries(const std::string& dir) {
    size_t n = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir)) ++n;
    return n;
}

// Makes every write past `limit` bytes fail with EFBIG, even for root.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit lim = m_saved;
        lim.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_saved); }

private:
    rlimit m_saved{};
};

}  // namespace

TEST(AtomicFile, WritesNewFileCreatingParentDirectories) {
    ScratchDir dir;
    std::string path = dir.File("a/b/c.txt");
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(path, "hello", &error)) << error;
    EXPECT_EQ(ReadFile(path), "hello");
    EXPECT_EQ(CountEntries(dir.File("a/b")), 1u) << "temporary file left behind";
}

TEST(AtomicFile, ReplacesContentsAndKeepsMode) {
    ScratchDir dir;
    std::string path = dir.File("x.dat");
    WriteFile(path, "old contents that are longer");
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(WriteFileAtomic(path, std::string("new\0bytes", 9)));
    EXPECT_EQ(ReadFile(path), std::string("new\0bytes", 9));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST(AtomicFile, FailedWriteLeavesOldFileAndNoTemporary) {
    ScratchDir dir;
    std::string path = dir.File("keep.xml");
    WriteFile(path, "<old/>");
    std::string error;
    {
        FileSizeLimit limit(16);
        EXPECT_FALSE(WriteFileAtomic(path, std::string(4096, 'x'), &error));
    }
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadFile(path), "<old/>");
    EXPECT_EQ(CountEntries(dir.Path().string()), 1u);
}

// A file given in pieces: more pieces than one call takes, empty ones among them; a size
// limit cuts a call short in the middle of a piece and fails the next.
TEST(AtomicFile, PiecesLandInOrderOrNotAtAll) {
    ScratchDir dir;
    std::string path = dir.File("pieces.xml");
    std::vector<std::string> pieces;
    std::string whole;
    for (int i = 0; i < 1000; ++i) {
        pieces.push_back(i % 7 == 3 ? std::string()
                                    : std::string(size_t(i % 13) + 1, char('a' + i % 26)));
        whole += pieces.back();
    }
    pieces.push_back(std::string(300000, 'z'));
    whole += pieces.back();
    const std::vector<std::string_view> views(pieces.begin(), pieces.end());
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(path, views, &error)) << error;
    EXPECT_EQ(ReadFile(path), whole);

    // Other bytes than the file's (the same ones would leave it as it is).
    std::vector<std::string_view> changed = views;
    const std::string other(300000, 'y');
    changed.back() = other;
    {
        FileSizeLimit limit(whole.size() - 1000);
        EXPECT_FALSE(WriteFileAtomic(path, changed, &error));
    }
    EXPECT_EQ(ReadFile(path), whole);
    EXPECT_EQ(CountEntries(dir.Path().string()), 1u);
}

// Bytes made while the file is written land whole, in order; a save that runs out of room
// part-way (its producer told to stop), one its producer gives up, and one whose producer
// throws all keep the old file and leave no temporary behind.
TEST(AtomicFile, ProducedPiecesLandWholeOrTheOldFileStays) {
    ScratchDir dir;
    const std::string path = dir.File("cq.dat");
    std::string whole;
    int made = 0;
    char first = 'a';  // another letter makes other bytes than the file's
    auto produce = [&](const AtomicFileSink& write) {
        made = 0;
        for (int i = 0; i < 200; ++i) {
            ++made;
            if (!write(std::string(size_t(i) * 37 % 5000, char(first + i % 26)))) return false;
        }
        return true;
    };
    for (int i = 0; i < 200; ++i) whole += std::string(size_t(i) * 37 % 5000, char('a' + i % 26));
    std::string error;
    int code = -1;
    ASSERT_TRUE(WriteFileAtomic(path, produce, &error, &code)) << error;
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadFile(path), whole);

    first = 'A';
    {
        FileSizeLimit limit(whole.size() / 2);
        EXPECT_FALSE(WriteFileAtomic(path, produce, &error, &code));
    }
    EXPECT_EQ(code, EFBIG);
    EXPECT_LT(made, 200) << "the producer was not told to stop";
    EXPECT_FALSE(WriteFileAtomic(
        path, [](const AtomicFileSink& write) { return write("half") && false; }, &error, &code));
    EXPECT_EQ(code, ECANCELED);
    EXPECT_THROW(WriteFileAtomic(path,
                                 [](const AtomicFileSink& write) -> bool {
                                     write("half");
                                     throw std::bad_alloc();
                                 }),
                 std::bad_alloc);
    EXPECT_EQ(ReadFile(path), whole);
    EXPECT_EQ(CountEntries(dir.Path().string()), 1u);
}

// An append that fails (the size limit cuts it in the middle, or the disk is full) leaves
// the file as it was: no torn piece stands in front of the appends after it. Writes that
// fail say why with the system's error number, which reads as the user's words.
TEST(AtomicFile, AFailedAppendLeavesNothingBehindAndSaysWhy) {
    ScratchDir dir;
    const std::string path = dir.File("journal");
    const std::string_view first[] = {"#1 ", "first\n"};
    std::string error;
    int code = -1;
    ASSERT_TRUE(AppendToFile(path, first, &error, &code)) << error;
    EXPECT_EQ(code, 0);
    {
        FileSizeLimit limit(12);
        const std::string_view torn[] = {"#2 ", std::string_view("a longer second entry\n")};
        EXPECT_FALSE(AppendToFile(path, torn, &error, &code));
        EXPECT_EQ(code, EFBIG);
    }
    EXPECT_EQ(ReadFile(path), "#1 first\n");
    const std::string_view second[] = {"#2 second\n"};
    ASSERT_TRUE(AppendToFile(path, second));
    EXPECT_EQ(ReadFile(path), "#1 first\n#2 second\n");

    // A full disk, as the write-failure hook makes one: nothing changes anywhere.
    atomic_file_testing::SetWriteFailureHook([](const std::string&) { return ENOSPC; });
    EXPECT_FALSE(AppendToFile(path, second, &error, &code));
    EXPECT_EQ(code, ENOSPC);
    const std::string target = dir.File("record.xml");
    WriteFile(target, "<old/>");
    EXPECT_FALSE(WriteFileAtomic(target, "<new/>", &error, &code));
    EXPECT_EQ(code, ENOSPC);
    EXPECT_FALSE(CanCreateFilesIn(dir.Path().string(), &code));
    EXPECT_EQ(code, ENOSPC);
    atomic_file_testing::SetWriteFailureHook(nullptr);
    EXPECT_EQ(ReadFile(path), "#1 first\n#2 second\n");
    EXPECT_EQ(ReadFile(target), "<old/>");
    EXPECT_EQ(CountEntries(dir.Path().string()), 2u);
    EXPECT_TRUE(CanCreateFilesIn(dir.Path().string(), &code));
    EXPECT_FALSE(CanCreateFilesIn(dir.File("missing"), &code));
    EXPECT_EQ(code, ENOENT);

    EXPECT_EQ(FileErrorReason(ENOSPC), "磁盘空间已满");
    EXPECT_EQ(FileErrorReason(EROFS), "所在磁盘只能读取，不能写入");
    EXPECT_EQ(FileErrorReason(EACCES), "没有写入权限");
    EXPECT_EQ(FileErrorReason(ETXTBSY), "文件正被执行，不能写入");
}

// A save of the bytes the file already holds leaves the file itself in place (no new file,
// no temporary), in a batch too, where its folder is still flushed. New bytes that differ
// anywhere, in a piece given whole or in one made by a producer, replace it whole: the
// equal start the old file gave is copied in before the rest.
TEST(AtomicFile, UnchangedBytesLeaveTheFileAndAnyChangeLandsWhole) {
    ScratchDir dir;
    const std::string path = dir.File("sub/table.dat");
    std::string old;
    for (int i = 0; old.size() < 200000; ++i) old += std::to_string(i) + ",";
    struct Case {
        const char* name;
        std::string bytes;
    };
    auto at = [&old](size_t pos, char c) {
        std::string s = old;
        s[pos] = c;
        return s;
    };
    const Case cases[] = {
        {"the same", old},
        {"first byte", at(0, 'x')},
        {"past the first block", at(70000, 'x')},
        {"last byte", at(old.size() - 1, 'x')},
        {"longer", old + "tail"},
        {"shorter", old.substr(0, old.size() - 1)},
        {"empty", ""},
    };
    for (const bool produced : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (produced ? ", produced" : ", given"));
            ASSERT_TRUE(WriteFileAtomic(path, old));
            const auto inode = [&path] {
                struct stat st {};
                return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
            };
            const auto before = inode();
            bool written = false;
            int folders = 0;
            {
                CAtomicWriteBatch batch;
                const int syncs = atomic_file_testing::DirectorySyncCount();
                // Pieces of uneven sizes, across the blocks the comparison reads.
                std::vector<std::string_view> pieces;
                for (size_t at = 0, n = 1; at < c.bytes.size(); at += n, n = n * 3 + 7)
                    pieces.push_back(std::string_view(c.bytes).substr(at, n));
                if (produced) {
                    written = WriteFileAtomic(path, [&pieces](const AtomicFileSink& write) {
                        for (const std::string_view piece : pieces)
                            if (!write(piece)) return false;
                        return true;
                    });
                } else {
                    written = WriteFileAtomic(path, pieces);
                }
                folders = atomic_file_testing::DirectorySyncCount() - syncs;
            }
            ASSERT_TRUE(written);
            EXPECT_EQ(folders, 0) << "the folder is flushed by the batch, at its end";
            EXPECT_EQ(ReadFile(path), c.bytes);
            EXPECT_EQ(inode() == before, c.bytes == old) << "replaced or not";
            EXPECT_EQ(CountEntries(dir.File("sub")), 1u) << "temporary file left behind";
        }
    }
    // The batch flushes the folder of a file left as it was, too.
    const int syncs = atomic_file_testing::DirectorySyncCount();
    {
        CAtomicWriteBatch batch;
        ASSERT_TRUE(WriteFileAtomic(path, ""));
    }
    EXPECT_EQ(atomic_file_testing::DirectorySyncCount(), syncs + 1);
}

// A batch of saves flushes each folder once, after all of them, and nested batches leave it
// to the outermost; the files are in place either way.
TEST(AtomicFile, BatchFlushesEachFolderOnceAtItsEnd) {
    ScratchDir dir;
    const auto a = dir.Path() / "a", b = dir.Path() / "sub" / "b";
    const int before = atomic_file_testing::DirectorySyncCount();
    {
        CAtomicWriteBatch batch;
        {
            CAtomicWriteBatch inner;
            ASSERT_TRUE(WriteFileAtomic((a / "one.xml").string(), "1"));
        }
        ASSERT_TRUE(WriteFileAtomic((a / "two.xml").string(), "2"));
        ASSERT_TRUE(WriteFileAtomic((b / "three.xml").string(), "3"));
        ASSERT_TRUE(WriteFileAtomic((a / "one.xml").string(), "one"));
        ASSERT_TRUE(WriteFileAtomic((a / "." / "four.xml").string(), "4"));  // a, spelled apart
        EXPECT_EQ(atomic_file_testing::DirectorySyncCount(), before);        // all deferred
    }
    EXPECT_EQ(atomic_file_testing::DirectorySyncCount(), before + 2);  // a and sub/b
    std::string text;
    ASSERT_TRUE(ReadWholeFile((a / "one.xml").string(), text));
    EXPECT_EQ(text, "one");
    ASSERT_TRUE(ReadWholeFile((b / "three.xml").string(), text));
    EXPECT_EQ(text, "3");
    ASSERT_TRUE(WriteFileAtomic((a / "two.xml").string(), "2"));  // no batch: at once
    EXPECT_EQ(atomic_file_testing::DirectorySyncCount(), before + 3);
}

TEST(AtomicFile, KeepAsideRenamesDamagedFileWithoutClobbering) {
    ScratchDir dir;
    std::string path = dir.File("cfg.xml");
    EXPECT_EQ(KeepAside(path), "") << "missing file";
    WriteFile(path, "first");
    std::string first = KeepAside(path);
    ASSERT_FALSE(first.empty());
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(ReadFile(first), "first");
    EXPECT_NE(first.find("cfg.xml.bad-"), std::string::npos);
    WriteFile(path, "second");
    std::string second = KeepAside(path);
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(ReadFile(first), "first");
    EXPECT_EQ(ReadFile(second), "second");
}

// The reasons the program's messages give for a file it could not write or read are its
// own words for what the user can set right (a folder in the file's place, no permission, a
// read-only or full disk): the system's text, in English, was "写入出错（Is a directory）".
TEST(AtomicFile, ReasonsAreTheProgramsOwnWords) {
    const struct {
        int errorCode;
        const char* written;
        const char* read;
    } reasons[] = {
        {EISDIR, "同名的是一个文件夹，不是文件", "同名的是一个文件夹，不是文件"},
        {EACCES, "没有写入权限", "没有读取权限"},
        {EPERM, "没有写入权限", "没有读取权限"},
        {EROFS, "所在磁盘只能读取，不能写入", nullptr},
        {ENOSPC, "磁盘空间已满", nullptr},
        {EIO, "磁盘读写出错", "磁盘读写出错"},
        {ELOOP, "路径中的符号链接过多或循环", "路径中的符号链接过多或循环"},
        {EINTR, "写入被系统中断", "读取被系统中断"},
        {ETIMEDOUT, "磁盘或网络存储没有响应", "磁盘或网络存储没有响应"},
        {ESTALE, "网络存储上的文件已失效，需要重新挂载", "网络存储上的文件已失效，需要重新挂载"},
        {EHOSTDOWN, "网络存储所在的主机无法访问", "网络存储所在的主机无法访问"},
        {ENOENT, "所在文件夹不存在", "文件不存在"},
    };
    for (const auto& r : reasons) {
        SCOPED_TRACE(r.errorCode);
        EXPECT_EQ(FileErrorReason(r.errorCode), r.written);
        if (r.read) {
            EXPECT_EQ(FileErrorReason(r.errorCode, FileAccess::Read), r.read);
        }
    }
    // Whatever the error, the user reads it in the program's words, never the system's
    // English: one without words of its own is told by its number.
    for (int e = 1; e < 134; ++e) {
        for (const FileAccess access : {FileAccess::Read, FileAccess::Write}) {
            const std::string reason = FileErrorReason(e, access);
            EXPECT_TRUE(std::none_of(reason.begin(), reason.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }))
                << e << ": " << reason;
        }
    }
    EXPECT_EQ(FileErrorReason(EL2HLT, FileAccess::Read), "读取出错（错误 " + std::to_string(EL2HLT) + "）");
    EXPECT_EQ(FileErrorReason(EL2HLT), "写入出错（错误 " + std::to_string(EL2HLT) + "）");
}

// A folder, or a file this user may not read, goes aside as a damaged file does, all it
// holds kept; a disk that renames nothing (read-only) leaves it and says why.
TEST(AtomicFile, KeepAsideTakesFoldersWholeAndSaysWhyItCannot) {
    ScratchDir dir;
    const std::string path = dir.File("appconfig.xml");
    WriteFile(fs::path(path) / "inside.txt", "kept");
    int errorCode = -1;
    atomic_file_testing::SetWriteFailureHook([](const std::string&) { return EROFS; });
    EXPECT_EQ(KeepAside(path, &errorCode), "");
    EXPECT_EQ(errorCode, EROFS);
    EXPECT_EQ(LastWriteError(), EROFS);
    atomic_file_testing::SetWriteFailureHook(nullptr);
    EXPECT_EQ(ReadFile(fs::path(path) / "inside.txt"), "kept");
    const std::string aside = KeepAside(path, &errorCode);
    ASSERT_FALSE(aside.empty());
    EXPECT_EQ(errorCode, 0);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(ReadFile(fs::path(aside) / "inside.txt"), "kept");
    EXPECT_EQ(KeepAside(path, &errorCode), "");
    EXPECT_EQ(errorCode, ENOENT);
}

TEST(XmlFile, Gb2312DeclaredFileRoundTripsAsGbkOnDisk) {
    ScratchDir dir;
    std::string path = dir.File("t.xml");
    tinyxml2::XMLDocument doc;
    AddXmlDeclaration(doc);
    tinyxml2::XMLElement* root = doc.NewElement("root");
    doc.InsertEndChild(root);
    root->SetAttribute("name", "浦发银行");
    root->SetAttribute("note", "a😀b&c");  // no GBK form: kept as a character reference
    ASSERT_TRUE(SaveXmlFile(doc, path));

    std::string bytes = ReadFile(path);
    EXPECT_NE(bytes.find("encoding=\"gb2312\""), std::string::npos);
    EXPECT_NE(bytes.find("\xC6\xD6\xB7\xA2\xD2\xF8\xD0\xD0"), std::string::npos) << "GBK bytes";
    EXPECT_EQ(bytes.find("浦发"), std::string::npos) << "no UTF-8 on disk";

    tinyxml2::XMLDocument back;
    ASSERT_EQ(LoadXmlFile(back, path), XmlLoadResult::Ok);
    EXPECT_STREQ(back.RootElement()->Attribute("name"), "浦发银行");
    EXPECT_STREQ(back.RootElement()->Attribute("note"), "a😀b&c");
}

TEST(XmlFile, Utf8FileStaysUtf8AndBadFilesAreReported) {
    ScratchDir dir;
    std::string path = dir.File("u.xml");
    WriteFile(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r a=\"涨\"/>");
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(LoadXmlFile(doc, path), XmlLoadResult::Ok);
    EXPECT_STREQ(doc.RootElement()->Attribute("a"), "涨");
    ASSERT_TRUE(SaveXmlFile(doc, path));
    EXPECT_NE(ReadFile(path).find("涨"), std::string::npos);

    EXPECT_EQ(LoadXmlFile(doc, dir.File("none.xml")), XmlLoadResult::Missing);
    WriteFile(path, "<r><unclosed></r>");
    EXPECT_EQ(LoadXmlFile(doc, path), XmlLoadResult::Damaged);
    EXPECT_EQ(doc.RootElement(), nullptr);
}

// XML has no escape for a name, so a name GBK cannot hold can never be written to a GBK
// file. Loaded from bytes that are no GBK character, such elements and attributes are left
// out (the rest of the file is kept and saves as a file that loads again); put there by a
// caller, they make the save fail and leave the old file as it was.
TEST(XmlFile, NamesAGbkFileCannotHoldAreNeverWritten) {
    ScratchDir dir;
    const std::string path = dir.File("n.xml");
    WriteFile(path,
              "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n"
              "<config><system><host port=\"7709\"/><item\xFF\xFF name=\"x\"><in a=\"1\"/></item\xFF\xFF>"
              "<login user=\"\xD5\xC5\" bad\xFF=\"1\"/><\xD5\xC5\xC8\xFD v=\"2\"/></system></config>");
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(LoadXmlFile(doc, path), XmlLoadResult::Ok);
    tinyxml2::XMLElement* system = doc.RootElement()->FirstChildElement("system");
    ASSERT_NE(system, nullptr);
    std::vector<std::string> names;
    for (auto* e = system->FirstChildElement(); e; e = e->NextSiblingElement()) names.push_back(e->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"host", "login", "张三"}));
    const tinyxml2::XMLElement* login = system->FirstChildElement("login");
    ASSERT_NE(login, nullptr);
    EXPECT_STREQ(login->Attribute("user"), "张");
    EXPECT_EQ(login->FirstAttribute()->Next(), nullptr) << "the damaged attribute is gone";

    ASSERT_TRUE(SaveXmlFile(doc, path));
    tinyxml2::XMLDocument back;
    ASSERT_EQ(LoadXmlFile(back, path), XmlLoadResult::Ok) << ReadFile(path);
    system = back.RootElement()->FirstChildElement("system");
    EXPECT_EQ(system->FirstChildElement("host")->IntAttribute("port"), 7709);
    EXPECT_EQ(system->FirstChildElement("张三")->IntAttribute("v"), 2);

    // A name given by the program that GBK lacks: nothing is written.
    const std::string saved = ReadFile(path);
    for (const char* name : {"snow☃", "\xEF\xBF\xBD"}) {
        SCOPED_TRACE(name);
        tinyxml2::XMLElement* e = back.RootElement()->InsertNewChildElement(name);
        std::string error;
        EXPECT_FALSE(SaveXmlFile(back, path, &error));
        EXPECT_NE(error.find(name), std::string::npos) << error;
        EXPECT_EQ(ReadFile(path), saved);
        back.RootElement()->DeleteChild(e);
        e = back.RootElement()->FirstChildElement("system");
        e->SetAttribute(name, "1");
        EXPECT_FALSE(SaveXmlFile(back, path));
        EXPECT_EQ(ReadFile(path), saved);
        e->DeleteAttribute(name);
    }
    // The same names in a UTF-8 file are written as they are.
    tinyxml2::XMLDocument utf8;
    ASSERT_EQ(ParseXmlText(utf8, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r><snow☃ a\xEF\xBF\xBD=\"1\"/></r>"),
              XmlLoadResult::Ok);
    ASSERT_TRUE(SaveXmlFile(utf8, path));
    ASSERT_EQ(LoadXmlFile(utf8, path), XmlLoadResult::Ok);
    ASSERT_NE(utf8.RootElement()->FirstChildElement("snow☃"), nullptr);
    EXPECT_EQ(utf8.RootElement()->FirstChildElement("snow☃")->IntAttribute("a\xEF\xBF\xBD"), 1);
}

// A bare '&' after a reference in the same value: the parser, having shortened the value in
// place, used to leave a stale byte where the '&' was ("a&#9;b&c" read as "a\tb9c").
TEST(XmlFile, BareAmpersandsReadAsThemselvesWhereverTheyStand) {
    struct Case {
        const char* what;
        const char* xml;
        const char* attr;  // the root's attribute "a", or null
        const char* text;  // the root's text, or null
    } cases[] = {
        {"after a character reference", "<r a=\"a&#9;b&c\"/>", "a\tb&c", nullptr},
        {"after a named entity", "<r a=\"&lt;x& y &amp;\"/>", "<x& y &", nullptr},
        {"a half entity", "<r a=\"&#10;&amp &lt\"/>", "\n&amp &lt", nullptr},
        {"in single quotes, beside a '>'", "<r a='&#65;>&'/>", "A>&", nullptr},
        {"in text", "<r>&#65;&b&gt;&</r>", nullptr, "A&b>&"},
        {"in CDATA, left as written", "<r><![CDATA[&#9;&x&amp;]]></r>", nullptr, "&#9;&x&amp;"},
        {"after a comment holding quotes", "<r a=\"&#9;&\"><!-- \" & ' --></r>", "\t&", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tinyxml2::XMLDocument doc;
        ASSERT_EQ(ParseXmlText(doc, c.xml), XmlLoadResult::Ok);
        const tinyxml2::XMLElement* root = doc.RootElement();
        if (c.attr) { EXPECT_STREQ(root->Attribute("a"), c.attr); }
        if (c.text) { EXPECT_STREQ(root->GetText(), c.text); }
    }
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(ParseXmlText(doc, "<r><!-- a&#9;b&c --></r>"), XmlLoadResult::Ok);
    EXPECT_STREQ(doc.RootElement()->FirstChild()->Value(), " a&#9;b&c ") << "comments keep theirs";
}

// The file is written in the encoding the loader will read it in: a declared gb2312 behind a
// byte-order mark is written as UTF-8 (the loader goes by the mark).
TEST(XmlFile, SavedInTheEncodingTheLoaderWillReadItIn) {
    ScratchDir dir;
    const std::string path = dir.File("e.xml");
    const std::string value = "值 涨停";
    struct Case {
        const char* what;
        std::string head;
        bool gbkOnDisk;
    } cases[] = {
        {"declared gb2312", "<?xml version=\"1.0\" encoding=\"gb2312\"?>", true},
        {"a byte-order mark before the declaration", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"gb2312\"?>", false},
        {"blanks before the declaration", std::string(24, ' ') + "<?xml version=\"1.0\" encoding=\"gb2312\"?>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(path, c.head + "<r a=\"x\"/>");
        tinyxml2::XMLDocument doc;
        ASSERT_EQ(LoadXmlFile(doc, path), XmlLoadResult::Ok);
        doc.RootElement()->SetAttribute("a", value.c_str());
        ASSERT_TRUE(SaveXmlFile(doc, path));
        const std::string bytes = ReadFile(path);
        EXPECT_EQ(bytes.find("\xD6\xB5") != std::string::npos, c.gbkOnDisk) << bytes;
        tinyxml2::XMLDocument back;
        ASSERT_EQ(LoadXmlFile(back, path), XmlLoadResult::Ok);
        EXPECT_STREQ(back.RootElement()->Attribute("a"), value.c_str()) << bytes;
    }
}

// A file the user keeps elsewhere through a symbolic link (on another disk, say): a save
// replaces the file at the end of the link's chain, each link read relative to its own
// folder, from a temporary file in that file's folder, and every link stays (the link was
// replaced by a plain file, and the user's file kept the old bytes). A link that leads into
// a folder that is not there (a disk not mounted) is not written through and the folder is
// not made; one that leads to a folder, or round in a loop, is not written either; each
// says why.
TEST(AtomicFile, AWriteThroughALinkReplacesTheFileAtItsEndAndKeepsTheLink) {
    ScratchDir dir;
    const fs::path home = dir.Path() / "home", disk = dir.Path() / "disk";
    fs::create_directories(home);
    fs::create_directories(disk / "folder");
    WriteFile(disk / "cfg.xml", "old");
    fs::permissions(disk / "cfg.xml", fs::perms(0640));
    fs::create_symlink("../disk/hop.xml", home / "cfg.xml");
    fs::create_symlink("cfg.xml", disk / "hop.xml");
    fs::create_symlink("../disk/new.xml", home / "new.xml");         // its folder is there
    fs::create_symlink("../unmounted/gone.xml", home / "gone.xml");  // its folder is not
    fs::create_symlink(disk / "folder", home / "folder.xml");
    fs::create_symlink("loop-b.xml", home / "loop-a.xml");
    fs::create_symlink("loop-a.xml", home / "loop-b.xml");
    static std::vector<std::string> s_temps;
    atomic_file_testing::SetTempFileHook([](const std::string& temp, bool locked) {
        if (!locked) s_temps.push_back(temp);
    });
    const struct {
        const char* link;
        int error;
        fs::path written;    // the file that gets the bytes
        std::string reason;  // why it could not be written
    } cases[] = {
        {"cfg.xml", 0, disk / "cfg.xml", {}},
        {"new.xml", 0, disk / "new.xml", {}},
        {"gone.xml", ENOENT, {}, "链接指向的文件不存在：" + fs::weakly_canonical(dir.Path() / "unmounted" / "gone.xml").string()},
        {"folder.xml", EISDIR, {}, "链接指向的是一个文件夹，不是文件：" + fs::canonical(disk / "folder").string()},
        {"loop-a.xml", ELOOP, {}, "路径中的符号链接过多或循环"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const fs::path link = home / c.link;
        const fs::path text = fs::read_symlink(link);
        s_temps.clear();
        int errorCode = -1;
        EXPECT_EQ(WriteFileAtomic(link.string(), "new bytes", nullptr, &errorCode), c.error == 0);
        EXPECT_EQ(errorCode, c.error);
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), text);
        if (c.error == 0) {
            EXPECT_EQ(ReadFile(c.written), "new bytes");
            ASSERT_EQ(s_temps.size(), 1u);
            EXPECT_TRUE(fs::equivalent(fs::path(s_temps[0]).parent_path(), c.written.parent_path())) << s_temps[0];
        } else {
            EXPECT_EQ(FileErrorReasonAt(link.string(), errorCode), c.reason);
        }
    }
    atomic_file_testing::SetTempFileHook(nullptr);
    EXPECT_EQ(fs::status(disk / "cfg.xml").permissions() & fs::perms::all, fs::perms(0640)) << "its mode kept";
    EXPECT_TRUE(fs::is_symlink(disk / "hop.xml"));
    EXPECT_FALSE(fs::exists(dir.Path() / "unmounted"));
    EXPECT_EQ(CountEntries((disk / "folder").string()), 0u);
    EXPECT_EQ(CountEntries(home.string()), 6u) << "no temporary file left";
    EXPECT_EQ(CountEntries(disk.string()), 4u) << "no temporary file left";
}

// Setting aside what is reached through a link: the plain file at its end goes aside in its
// own folder and the link stays, so that the next save puts the new file there; a link to a
// folder goes aside itself, the user's folder never moved through it; a link that leads
// nowhere stays as it is, and a save that must first set aside what is in its place waits.
TEST(AtomicFile, KeepAsideNeverMovesALinkOfTheUsersNorAFolderThroughOne) {
    ScratchDir dir;
    const fs::path home = dir.Path() / "home", disk = dir.Path() / "disk";
    WriteFile(disk / "cfg.xml", "damaged");
    WriteFile(disk / "folder" / "inside.txt", "kept");
    fs::create_directories(home);
    fs::create_symlink("../disk/cfg.xml", home / "cfg.xml");
    fs::create_symlink(disk / "folder", home / "folder.xml");
    fs::create_symlink("../unmounted/gone.xml", home / "gone.xml");

    int errorCode = -1;
    const std::string file = KeepAside((home / "cfg.xml").string(), &errorCode);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(errorCode, 0);
    EXPECT_TRUE(fs::equivalent(fs::path(file).parent_path(), disk)) << file;
    EXPECT_EQ(ReadFile(file), "damaged");
    EXPECT_TRUE(fs::is_symlink(home / "cfg.xml"));
    EXPECT_FALSE(fs::exists(disk / "cfg.xml"));
    ASSERT_TRUE(WriteFileAtomic((home / "cfg.xml").string(), "new"));
    EXPECT_EQ(ReadFile(disk / "cfg.xml"), "new");
    EXPECT_TRUE(fs::is_symlink(home / "cfg.xml"));

    const std::string link = KeepAside((home / "folder.xml").string(), &errorCode);
    ASSERT_FALSE(link.empty());
    EXPECT_EQ(fs::path(link).parent_path(), home);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), disk / "folder");
    EXPECT_EQ(ReadFile(disk / "folder" / "inside.txt"), "kept");
    EXPECT_FALSE(SomethingAt((home / "folder.xml").string()));

    const std::string gone = (home / "gone.xml").string();
    EXPECT_EQ(KeepAside(gone, &errorCode), "");
    EXPECT_EQ(errorCode, ENOENT);
    EXPECT_TRUE(fs::is_symlink(gone));
    EXPECT_TRUE(SomethingAt(gone));
    bool inTheWay = true;
    EXPECT_FALSE(SetAsideFileInTheWay(gone, inTheWay, nullptr, &errorCode));
    EXPECT_EQ(errorCode, ENOENT);
    EXPECT_TRUE(inTheWay) << "what comes to be at its end was not taken either";
    EXPECT_TRUE(fs::is_symlink(gone));
}

// A passing refusal of the system's (too many files open, memory short, an interrupted
// call, a resource busy for the moment) says nothing of the file: the read is tried again,
// and a good file reads (it was judged unreadable, and set aside). A refusal that lasts is
// given in the end; an error of the file itself is given at once.
// A passing want of the system's, or a disk that did not answer for a moment (a network or
// USB disk), says nothing of the file: the read is tried again, whether the file would not
// open or its bytes would not come. What lasts is given; what tells of the file (no
// permission) is given at once.
TEST(AtomicFile, AReadThatMaySucceedLaterIsTriedAgain) {
    ScratchDir dir;
    const std::string path = dir.File("Sys.xml");
    WriteFile(path, "<IndClass/>");
    static int s_error, s_times, s_calls;
    auto refuse = [](const std::string&) { return ++s_calls <= s_times ? s_error : 0; };
    const struct {
        int error;
        int times;  // the attempts it refuses
        bool read;
    } cases[] = {
        {EMFILE, 1, true},     {ENFILE, 1, true},   {EINTR, 1, true},      {ENOMEM, 2, true},
        {EAGAIN, 1, true},     {EIO, 1, true},      {ETIMEDOUT, 1, true},  {ESTALE, 2, true},
        {EHOSTDOWN, 1, true},  {EMFILE, 1000, false}, {EIO, 1000, false},  {EACCES, 1, false},
    };
    for (const bool opening : {true, false}) {
        if (opening)
            atomic_file_testing::SetReadFailureHook(refuse);
        else
            atomic_file_testing::SetReadBytesFailureHook(refuse);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(opening ? "open " : "read ") + std::to_string(c.error) + " x" +
                         std::to_string(c.times));
            s_error = c.error;
            s_times = c.times;
            s_calls = 0;
            std::string bytes;
            int errorCode = -1;
            EXPECT_EQ(ReadWholeFile(path, bytes, nullptr, &errorCode), c.read);
            EXPECT_EQ(errorCode, c.read ? 0 : c.error);
            EXPECT_EQ(bytes, c.read ? "<IndClass/>" : "");
            if (c.read) {
                EXPECT_EQ(s_calls, c.times + 1 + (opening ? 0 : 1)) << "once more to see the end";
            } else if (!MayReadLater(c.error)) {
                EXPECT_EQ(s_calls, 1);
            } else {
                EXPECT_GT(s_calls, 1);
            }
        }
        atomic_file_testing::SetReadFailureHook(nullptr);
        atomic_file_testing::SetReadBytesFailureHook(nullptr);
    }
}

// What a loader that writes its file back makes of a link and of a passing error. A link
// that leads nowhere (its disk not mounted) is a file that cannot be reached now, not a
// missing one (taken as missing, the exit wrote over the link), and a file that a passing
// error still keeps from being read may be a good one: both stay as they are (held). A link
// to a file that cannot be taken has that file set aside at the link's end, the link kept;
// a link to a folder is set aside itself.
TEST(XmlFile, ALoaderThatWritesBackHoldsWhatMayBeGoodAndKeepsLinks) {
    ScratchDir dir;
    const fs::path home = dir.Path() / "home", disk = dir.Path() / "disk";
    fs::create_directories(home);
    WriteFile(disk / "damaged.xml", "<IndClass>");
    WriteFile(disk / "folder" / "inside.txt", "kept");
    WriteFile(home / "busy.xml", "<IndClass/>");
    WriteFile(disk / "away.xml", "<IndClass/>");
    fs::create_symlink("../disk/away.xml", home / "away.xml");  // its disk stops answering
    fs::create_symlink("loop.xml", home / "loop.xml");
    fs::create_symlink("../unmounted/Sys.xml", home / "gone.xml");
    fs::create_symlink("../disk/damaged.xml", home / "damaged.xml");
    fs::create_symlink("../disk/folder", home / "folder.xml");
    static std::string s_busy, s_away;
    s_busy = (home / "busy.xml").string();
    s_away = (home / "away.xml").string();
    atomic_file_testing::SetReadFailureHook([](const std::string& p) {
        return p == s_busy ? EMFILE : p == s_away ? EIO : 0;
    });
    const struct {
        const char* name;
        XmlLoadResult result;
        int readError;
        bool linked, held;
        const char* asideIn;  // the folder of what went aside; none: nothing did
    } cases[] = {
        {"gone.xml", XmlLoadResult::Unreadable, ENOENT, true, true, nullptr},
        {"busy.xml", XmlLoadResult::Unreadable, EMFILE, false, true, nullptr},
        {"away.xml", XmlLoadResult::Unreadable, EIO, true, true, nullptr},
        {"loop.xml", XmlLoadResult::Unreadable, ELOOP, false, true, nullptr},
        {"damaged.xml", XmlLoadResult::Damaged, 0, true, false, "disk"},
        {"folder.xml", XmlLoadResult::Unreadable, EISDIR, true, false, "home"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = home / c.name;
        const bool wasLink = fs::is_symlink(path);
        tinyxml2::XMLDocument doc;
        const XmlLoadReport report = LoadXmlFileToRewrite(doc, path.string());
        EXPECT_EQ(report.result, c.result);
        EXPECT_EQ(report.readError, c.readError);
        EXPECT_EQ(!report.target.empty(), c.linked);
        EXPECT_EQ(report.held, c.held);
        if (!c.asideIn) {
            EXPECT_TRUE(report.aside.empty());
            EXPECT_EQ(fs::is_symlink(path), wasLink);
            EXPECT_TRUE(SomethingAt(path.string()));
        } else {
            ASSERT_FALSE(report.aside.empty());
            EXPECT_TRUE(fs::equivalent(fs::path(report.aside).parent_path(), dir.Path() / c.asideIn)) << report.aside;
        }
    }
    atomic_file_testing::SetReadFailureHook(nullptr);
    EXPECT_EQ(ReadFile(home / "busy.xml"), "<IndClass/>");
    EXPECT_EQ(ReadFile(disk / "away.xml"), "<IndClass/>");
    EXPECT_TRUE(fs::is_symlink(home / "damaged.xml")) << "the link stays; its file went aside";
    EXPECT_EQ(ReadFile(disk / "folder" / "inside.txt"), "kept");
    EXPECT_FALSE(fs::exists(dir.Path() / "unmounted"));
}

// A file replaced keeps its owner and group where this user may give them (a shared disk's
// file stays its group's, another user's stays that user's for root) and its mode, or takes
// the mode asked for; a write that fails changes none of them.
TEST(AtomicFile, TheFilesOwnerGroupAndModeStayAndAFailedWriteChangesNothing) {
    ScratchDir dir;
    const std::string path = dir.File("appconfig.xml");
    WriteFile(path, "old");
    fs::permissions(path, fs::perms(0644));
    const bool root = ::geteuid() == 0;
    const uid_t owner = root ? 65534 : ::geteuid();
    const gid_t group = root ? 65534 : ::getegid();
    if (root) {
        ASSERT_EQ(::chown(path.c_str(), owner, group), 0);
    }
    auto expect = [&](mode_t mode, const std::string& bytes) {
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(st.st_uid, owner);
        EXPECT_EQ(st.st_gid, group);
        EXPECT_EQ(ReadFile(path), bytes);
    };
    atomic_file_testing::SetWriteFailureHook([](const std::string&) { return EROFS; });
    EXPECT_FALSE(WriteFileAtomic(path, "new", nullptr, nullptr, 0600));
    atomic_file_testing::SetWriteFailureHook(nullptr);
    expect(0644, "old");
    ASSERT_TRUE(WriteFileAtomic(path, "newer"));
    expect(0644, "newer");
    ASSERT_TRUE(WriteFileAtomic(path, "newest", nullptr, nullptr, 0600));
    expect(0600, "newest");
    // The bytes as they are: the file stays, and only takes the mode.
    fs::permissions(path, fs::perms(0640));
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    ASSERT_TRUE(WriteFileAtomic(path, "newest", nullptr, nullptr, 0600));
    expect(0600, "newest");
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(CountEntries(dir.Path().string()), 1u);
}

namespace {
// Runs `check` as a user that is neither the files' owner nor root (in a child process when
// this one is root), and gives its result.
bool AsAnotherUser(const std::function<bool()>& check) {
    if (::geteuid() != 0) return check();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const bool dropped = ::setgroups(0, nullptr) == 0 && ::setresgid(65534, 65534, 65534) == 0 &&
                             ::setresuid(65534, 65534, 65534) == 0;
        ::_exit(dropped && check() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
}  // namespace

// A file this user may not write (root's, mode 0644), in a folder this user may write, is
// not replaced: the rename would get past the file's own permission. It is kept, and the
// reason names it, at a link's end as in the folder of its own name.
TEST(AtomicFile, AFileThisUserMayNotWriteIsKeptAndToldAsSuch) {
    ScratchDir dir;
    const fs::path home = dir.Path() / "home", disk = dir.Path() / "disk";
    fs::create_directories(home);
    fs::create_directories(disk);
    for (const fs::path& d : {dir.Path(), home, disk}) fs::permissions(d, fs::perms(0777));
    WriteFile(disk / "Sys.xml", "<IndClass/>");
    WriteFile(home / "HostInfo.xml", "<HostInfo/>");
    fs::create_symlink("../disk/Sys.xml", home / "Sys.xml");
    const bool root = ::geteuid() == 0;
    for (const fs::path& f : {disk / "Sys.xml", home / "HostInfo.xml"})
        fs::permissions(f, root ? fs::perms(0644) : fs::perms(0444));
    static std::string s_linked, s_plain, s_shown;
    s_linked = (home / "Sys.xml").string();
    s_plain = (home / "HostInfo.xml").string();
    s_shown = fs::canonical(disk / "Sys.xml").string();
    EXPECT_TRUE(AsAnotherUser([] {
        int linked = 0, plain = 0;
        return !WriteFileAtomic(s_linked, "mine", nullptr, &linked) && linked == EACCES &&
               !WriteFileAtomic(s_plain, "mine", nullptr, &plain) && plain == EACCES &&
               FileErrorReasonAt(s_linked, linked) == "文件不允许本用户写入：" + s_shown &&
               FileErrorReasonAt(s_plain, plain) == "没有写入权限";
    }));
    EXPECT_EQ(ReadFile(disk / "Sys.xml"), "<IndClass/>");
    EXPECT_EQ(ReadFile(home / "HostInfo.xml"), "<HostInfo/>");
    EXPECT_TRUE(fs::is_symlink(home / "Sys.xml"));
    EXPECT_EQ(CountEntries(disk.string()), 1u);
    EXPECT_EQ(CountEntries(home.string()), 2u);
}

// A write through a link whose folder this user may not write (a read-only disk, say) names
// that folder, not the link's in a home that takes files.
TEST(AtomicFile, AWriteRefusedAtALinksEndNamesThePlaceThatRefused) {
    ScratchDir dir;
    WriteFile(dir.Path() / "disk" / "conf" / "appconfig.xml", "<config/>");
    fs::create_directories(dir.Path() / "home");
    fs::create_symlink("../disk/conf/appconfig.xml", dir.Path() / "home" / "appconfig.xml");
    const std::string link = (dir.Path() / "home" / "appconfig.xml").string();
    const std::string folder = fs::canonical(dir.Path() / "disk" / "conf").string();
    EXPECT_EQ(FileErrorReasonAt(link, EROFS), "所在磁盘只能读取，不能写入，所在文件夹：" + folder);
    EXPECT_EQ(FileErrorReasonAt(link, ENOSPC), "磁盘空间已满，所在文件夹：" + folder);
    EXPECT_EQ(FileErrorReasonAt((dir.Path() / "disk" / "conf" / "appconfig.xml").string(), EROFS),
              "所在磁盘只能读取，不能写入");
}
