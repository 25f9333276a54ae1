/*
 * These tests fix CBuffer's observable behaviour. They cover block sizing: a page-multiple
 * minimum, doubling growth, and moving unread bytes to the front instead of growing. They cover
 * the little-endian integer and u16-counted string formats, and short or refused reads that throw
 * CParseError while leaving length, read offset and peek cursor untouched. They also cover peek
 * mode, shrinking after reads under a floor and a lock, and saving to or appending from files.
 * Tests set the public fields m_bShrinkLocked, m_bPeekMode, m_nShrinkFloor and m_nPeekCursor
 * directly before the calls they affect.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/Buffer.h"

namespace {

// Only the unread bytes are copied, from GetData() for GetLength() bytes, so anything already
// consumed at the front is left out.
std::vector<uint8_t> Contents(const CBuffer& b) {
    return std::vector<uint8_t>(b.GetData(), b.GetData() + b.GetLength());
}

// One Write call; the size is narrowed to uint32_t, the buffer's length type.
CBuffer FromBytes(const std::vector<uint8_t>& bytes) {
    CBuffer b;
    b.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return b;
}

// Reads the file whole in binary; the default-constructed iterator marks end of stream, so a file
// that cannot be opened gives an empty string.
std::string ReadFileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class TempDir {
public:
    TempDir() {
        // mkdtemp rewrites the XXXXXX in place, which is why the writable buffer from tmpl.data()
        // is passed rather than a literal.
        std::string tmpl = (std::filesystem::temp_directory_path() / "bufXXXXXX").string();
        path_ = mkdtemp(tmpl.data());
    }
    // remove_all takes the directory and anything a test left in it.
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::filesystem::path operator/(const char* name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace

// The minimum is the smallest page multiple not below 8192: 8192 on 4 KB pages, 16384 on 16 KB
// pages; the last check keeps it within one page of 8192.
TEST(Buffer, MinimumBlockSizeIsPageMultipleOfAtLeast8K) {
    uint32_t page = static_cast<uint32_t>(sysconf(_SC_PAGESIZE));
    uint32_t min = CBuffer::MinimumBlockSize();
    EXPECT_GE(min, 8192u);
    EXPECT_EQ(min % page, 0u);
    EXPECT_LT(min - 8192, page);
}

TEST(Buffer, ReserveGrowsFromMinimumBlockByDoubling) {
    const uint32_t min = CBuffer::MinimumBlockSize();
    struct Case {
        uint32_t total, expected;
    } cases[] = {{1, min}, {min, min}, {min + 1, 2 * min}, {20000, min == 8192 ? 32768u : 0u}};
    for (const Case& c : cases) {
        if (c.expected == 0) continue;  // the 20,000 case assumes 4 KB pages
        CBuffer b;
        EXPECT_EQ(b.Reserve(c.total), c.expected) << c.total;
        EXPECT_EQ(b.GetCapacity(), c.expected);
        // Reserve returns the new capacity when it had to act and 0 when the room was already
        // there.
        EXPECT_EQ(b.Reserve(c.total), 0u) << "room already there";
    }
}

TEST(Buffer, ReserveMovesContentsToFrontWhenRoomIsBehindThem) {
    CBuffer b;
    // The lock keeps the block from shrinking after the 7000-byte read, so the free room ends up
    // behind the contents.
    b.m_bShrinkLocked = true;
    std::vector<uint8_t> data(8000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    b.Write(data.data(), 8000);
    const uint32_t cap = b.GetCapacity();
    // A null destination discards the bytes without copying them.
    b.Read(nullptr, 7000);
    EXPECT_EQ(b.GetReadOffset(), 7000u);
    // 1000 left + 2000 new fits the block only once the contents move to the front.
    EXPECT_EQ(b.Reserve(3000), cap);
    EXPECT_EQ(b.GetReadOffset(), 0u);
    EXPECT_EQ(Contents(b), std::vector<uint8_t>(data.begin() + 7000, data.end()));
}

TEST(Buffer, WritesAreLittleEndianAndReadBack) {
    CBuffer b;
    b.WriteUInt8(0xAB);
    b.WriteUInt16(0x1234);
    b.WriteUInt32(0x89ABCDEF);
    b.WriteUInt64(0x0102030405060708ull);
    b.WriteInt64(-2);
    b.WriteInt32(-3);
    // Least significant byte first: -2 as int64 is 0xFE then seven 0xFF, -3 as int32 is 0xFD then
    // three 0xFF, 27 bytes in all.
    std::vector<uint8_t> expected = {0xAB, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89, 8,    7,
                                     6,    5,    4,    3,    2,    1,    0xFE, 0xFF, 0xFF,
                                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFD, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(Contents(b), expected);
    EXPECT_EQ(b.ReadUInt8(), 0xAB);
    EXPECT_EQ(b.ReadUInt16(), 0x1234);
    EXPECT_EQ(b.ReadUInt32(), 0x89ABCDEFu);
    EXPECT_EQ(b.ReadUInt64(), 0x0102030405060708ull);
    EXPECT_EQ(b.ReadInt64(), -2);
    EXPECT_EQ(b.ReadInt32(), -3);
    EXPECT_TRUE(b.IsEmpty());
}

TEST(Buffer, ShortReadThrowsMinusOneAndLeavesStateUnchanged) {
    std::string s;
    uint8_t sink[16];
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::function<void(CBuffer&)> read;
    } cases[] = {
        {"u8 of 0", {}, [](CBuffer& b) { b.ReadUInt8(); }},
        {"u16 of 1", {1}, [](CBuffer& b) { b.ReadUInt16(); }},
        {"u32 of 3", {1, 2, 3}, [](CBuffer& b) { b.ReadUInt32(); }},
        {"u64 of 7", {1, 2, 3, 4, 5, 6, 7}, [](CBuffer& b) { b.ReadInt64(); }},
        {"Read 5 of 4", {1, 2, 3, 4}, [&](CBuffer& b) { b.Read(sink, 5); }},
        {"string length only", {1}, [&](CBuffer& b) { b.ReadString(s); }},
        {"string longer than rest", {5, 0, 'a', 'b', 'c'}, [&](CBuffer& b) { b.ReadString(s); }},
        {"string 0x7FFF of 3", {0xFF, 0x7F, 'a', 'b', 'c'}, [&](CBuffer& b) { b.ReadString(s); }},
        // A record is checked whole: the fields it could have read are not taken either.
        {"record 13 of 12",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         [](CBuffer& b) { b.ReadRecord<uint32_t, int64_t, uint8_t>(); }},
        {"record 1 of 0", {}, [](CBuffer& b) { b.ReadRecord<uint8_t>(); }},
    };
    for (const Case& c : cases) {
        // Each case runs consuming and in peek mode, and the snapshot taken here must survive the
        // throw.
        for (bool peek : {false, true}) {
            // One byte consumed first, so the read offset is not trivially 0.
            std::vector<uint8_t> bytes = {0xEE};
            bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
            CBuffer b = FromBytes(bytes);
            b.ReadUInt8();
            b.m_bPeekMode = peek;
            const uint32_t len = b.GetLength(), off = b.GetReadOffset(), cur = b.m_nPeekCursor;
            try {
                c.read(b);
                ADD_FAILURE() << c.name << ": no throw";
            } catch (const CParseError& e) {
                // rfind with position 0 tests that the problem text starts with "short read".
                EXPECT_EQ(e.Problem().rfind("short read", 0), 0u) << c.name << ": " << e.what();
            }
            EXPECT_EQ(b.GetLength(), len) << c.name;
            EXPECT_EQ(b.GetReadOffset(), off) << c.name;
            EXPECT_EQ(b.m_nPeekCursor, cur) << c.name;
            // The 0xEE was consumed before the snapshot, so the unread bytes must equal the case's
            // bytes exactly.
            EXPECT_EQ(Contents(b), c.bytes) << c.name;
        }
    }
}

TEST(Buffer, ReadRecordGivesTheFieldsReadOneByOne) {
    // Mixed widths and signs, a record after a lone byte (an odd offset), in a buffer of a
    // few megabytes that gives its pages back as it is read and one locked against it, and
    // in peek mode: each way the record's fields equal the same bytes read field by field.
    CBuffer source;
    source.WriteUInt8(0xEE);
    // Each record is 8 + 4 + 2 + 8 + 1 = 23 bytes, so with the leading byte the buffer holds
    // 2,300,001 bytes.
    constexpr int kRecords = 100000;
    for (int i = 0; i < kRecords; ++i) {
        source.WriteInt64(-int64_t(i) * 1000003);
        // The product wraps modulo 2^32, spreading the values over the whole range.
        source.WriteUInt32(uint32_t(i) * 2654435761u);
        source.WriteInt16(int16_t(-i));
        source.WriteDouble(i * 0.25);
        source.WriteUInt8(uint8_t(i));
    }
    const std::vector<uint8_t> bytes = Contents(source);
    for (const bool locked : {false, true}) {
        CBuffer byRecord = FromBytes(bytes), byField = FromBytes(bytes);
        byRecord.m_bShrinkLocked = byField.m_bShrinkLocked = locked;
        byRecord.ReadUInt8();
        byField.ReadUInt8();
        // Taken after the first byte is read and before any record, so the unlocked case can show
        // the block got smaller.
        const uint32_t capacity = byRecord.GetCapacity();
        for (int i = 0; i < kRecords; ++i) {
            const auto [a, b, c, d, e] = byRecord.ReadRecord<int64_t, uint32_t, int16_t, double, uint8_t>();
            ASSERT_EQ(a, byField.ReadInt64()) << i;
            ASSERT_EQ(b, byField.ReadUInt32()) << i;
            ASSERT_EQ(c, byField.ReadInt16()) << i;
            ASSERT_EQ(d, byField.ReadDouble()) << i;
            ASSERT_EQ(e, byField.ReadUInt8()) << i;
            // Equal lengths after each record show a record read consumes exactly the sum of its
            // field widths.
            ASSERT_EQ(byRecord.GetLength(), byField.GetLength()) << i;
        }
        EXPECT_TRUE(byRecord.IsEmpty());
        // Unlocked, the block was given back as the records were read, as with field reads.
        if (locked)
            EXPECT_EQ(byRecord.GetCapacity(), capacity);
        else
            EXPECT_LT(byRecord.GetCapacity(), capacity);
    }
    CBuffer peek = FromBytes({1, 0, 0, 0, 2, 0, 3});
    peek.m_bPeekMode = true;
    EXPECT_EQ(peek.ReadRecord<uint32_t>(), std::make_tuple(1u));
    EXPECT_EQ((peek.ReadRecord<uint16_t, uint8_t>()), std::make_tuple(uint16_t(2), uint8_t(3)));
    // In peek mode the cursor advances 4, then 2 + 1, to 7 while the length stays 7; the next byte
    // lies past the end.
    EXPECT_EQ(peek.m_nPeekCursor, 7u);
    EXPECT_EQ(peek.GetLength(), 7u);
    EXPECT_THROW(peek.ReadRecord<uint8_t>(), CParseError);
}

TEST(Buffer, PeekModeCopiesWithoutConsuming) {
    CBuffer b = FromBytes({1, 0, 0, 0, 2, 0});
    b.m_bPeekMode = true;
    EXPECT_EQ(b.ReadUInt32(), 1u);
    EXPECT_EQ(b.ReadUInt16(), 2u);
    EXPECT_EQ(b.GetLength(), 6u);
    // The cursor stands at 4 + 2 = 6, the end, so any further read is short.
    EXPECT_EQ(b.m_nPeekCursor, 6u);
    EXPECT_THROW(b.ReadUInt8(), CParseError);
    // Leaving peek mode reads from the unconsumed front again.
    b.m_bPeekMode = false;
    // The cursor is reset by hand; after the consuming u32 read, 6 - 4 = 2 bytes remain.
    b.m_nPeekCursor = 0;
    EXPECT_EQ(b.ReadUInt32(), 1u);
    EXPECT_EQ(b.GetLength(), 2u);
}

TEST(Buffer, ShrinkAfterReadHonoursFloorAndLock) {
    struct Case {
        uint32_t floor;
        bool locked;
        uint32_t expected;
    } cases[] = {{0, false, 128}, {8192, false, 8192}, {0, true, 65536}, {65536, false, 65536}};
    for (const Case& c : cases) {
        CBuffer b;
        b.m_nShrinkFloor = c.floor;
        b.m_bShrinkLocked = c.locked;
        ASSERT_EQ(b.Reserve(65536), 65536u);
        std::vector<uint8_t> data(101);
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
        b.Write(data.data(), 101);
        EXPECT_EQ(b.ReadUInt8(), 0);
        EXPECT_EQ(b.GetCapacity(), c.expected) << "floor " << c.floor << " locked " << c.locked;
        EXPECT_EQ(Contents(b), std::vector<uint8_t>(data.begin() + 1, data.end()));
    }
}

TEST(Buffer, LargeBufferGrowsAndShrinksKeepingContents) {
    // Megabyte blocks grow in place and give pages back from both ends as they are read.
    const uint32_t page = static_cast<uint32_t>(sysconf(_SC_PAGESIZE));
    std::vector<uint8_t> data(3 * 1024 * 1024 + 123);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 + (i >> 12));
    CBuffer b;
    // Writing a byte, reserving 300 KB and reading the byte leaves a large block whose read offset
    // is 1.
    b.WriteUInt8(0);
    b.Reserve(300 * 1024);
    b.ReadUInt8();
    // Growing with unread bytes not at the front of a large block.
    b.m_bShrinkLocked = true;
    b.Write(data.data(), 1000);
    b.Read(nullptr, 500);
    // About 3 MB arrive while 500 unread bytes sit past the front, which must grow the block to 4
    // MB without losing them.
    b.Write(data.data() + 1000, static_cast<uint32_t>(data.size() - 1000));
    b.m_bShrinkLocked = false;
    size_t consumed = 500;
    EXPECT_EQ(b.GetCapacity(), 4u * 1024 * 1024);
    std::vector<uint32_t> capacities;
    // The steps total 3,090,777, plus the 500 read earlier, leaving 3,145,851 - 3,091,277 = 54,574
    // bytes, hence the final heap-sized block.
    for (uint32_t step : {777u, 1500000u, 400000u, 300000u, 100000u, 600000u, 190000u}) {
        b.Read(nullptr, step);
        consumed += step;
        ASSERT_EQ(b.GetLength(), data.size() - consumed);
        ASSERT_EQ(0, std::memcmp(b.GetData(), data.data() + consumed, b.GetLength()));
        EXPECT_LT(b.GetReadOffset(), b.GetCapacity());
        EXPECT_LE(b.GetReadOffset() + b.GetLength(), b.GetCapacity());
        // The capacity the halving rule asks for, give or take the page that spares a move.
        EXPECT_LT(b.GetCapacity(),
                  std::max<uint64_t>(2ull * b.GetLength() + page, 4u * 1024 * 1024));
        capacities.push_back(b.GetCapacity());
    }
    EXPECT_LT(b.GetCapacity(), 128u * 1024) << "ends on a heap block";
    // After the 1,500,000-byte step about 1.64 MB remain, and 2 * length plus a page is under 4
    // MB, so the block must already have shrunk.
    EXPECT_LT(capacities[1], 4u * 1024 * 1024);
    // Still a working buffer after the moves.
    b.WriteUInt32(0xA1B2C3D4);
    // Everything but the four new bytes is discarded, so the u32 is read back from wherever the
    // moves left it.
    b.Read(nullptr, b.GetLength() - 4);
    EXPECT_EQ(b.ReadUInt32(), 0xA1B2C3D4u);
}

TEST(Buffer, EmptiedBufferKeepsItsBlockAndOffset) {
    CBuffer b;
    b.Reserve(65536);
    b.WriteUInt32(7);
    b.ReadUInt32();
    // Emptying by reads keeps both the 64 KB block and the offset 4; nothing is reset.
    EXPECT_EQ(b.GetCapacity(), 65536u);
    EXPECT_EQ(b.GetReadOffset(), 4u);
    EXPECT_EQ(b.Shrink(0), 0u) << "an empty buffer with no floor keeps its block";
    b.WriteUInt8(1);
    EXPECT_EQ(b.Shrink(0), 0u) << "shrinking below the contents is refused";
}

TEST(Buffer, WriteStringBytes) {
    struct Case {
        std::string text;
        std::vector<uint8_t> bytes;
    } cases[] = {{"", {0, 0}}, {"abc", {3, 0, 'a', 'b', 'c'}}};
    for (const Case& c : cases) {
        CBuffer b;
        // The return counts the 2-byte count plus the text, so "" writes {0, 0} and returns 2.
        EXPECT_EQ(b.WriteString(c.text), static_cast<int32_t>(c.bytes.size()));
        EXPECT_EQ(Contents(b), c.bytes);
    }
    // Nothing is written that the reader would refuse: 32,767 bytes at most.
    for (size_t n : {size_t(0x8000), size_t(70000)}) {
        CBuffer b;
        // The throw comes before anything is written, not even the count; 70000 would not fit a
        // u16 either.
        EXPECT_THROW(b.WriteString(std::string(n, 'x')), std::length_error) << n;
        EXPECT_TRUE(b.IsEmpty()) << n;
    }
    CBuffer b;
    // 0x7FFF text bytes plus the 2-byte count is 32,769.
    EXPECT_EQ(b.WriteString(std::string(0x7FFF, 'x')), 0x7FFF + 2);
}

TEST(Buffer, ReadStringRefusesLengthsOf0x8000AndMoreNamingTheField) {
    for (uint16_t len : {uint16_t(0x8000), uint16_t(0x8001), uint16_t(0xFFFF)}) {
        for (bool peek : {false, true}) {
            // Every announced byte is there: the length alone makes the string malformed.
            std::vector<uint8_t> bytes = {uint8_t(len & 0xFF), uint8_t(len >> 8)};
            bytes.resize(bytes.size() + len, 'x');
            CBuffer b = FromBytes(bytes);
            b.m_bPeekMode = peek;
            std::string out = "stale";
            try {
                b.ReadString(out, "name");
                ADD_FAILURE() << len << ": no throw";
            } catch (const CParseError& e) {
                EXPECT_EQ(e.Field(), "name") << len;
                EXPECT_NE(e.Problem().find(std::to_string(len)), std::string::npos) << e.what();
                EXPECT_NE(e.Problem().find("0x8000"), std::string::npos) << e.what();
                EXPECT_NE(std::string(e.what()).find("name: "), std::string::npos) << e.what();
            }
            // A refused string clears the output, consumes nothing and leaves the peek cursor at
            // 0.
            EXPECT_TRUE(out.empty()) << len;
            EXPECT_EQ(b.GetLength(), bytes.size()) << "nothing consumed";
            EXPECT_EQ(b.m_nPeekCursor, 0u);
        }
    }
    // A short string names the field too.
    CBuffer b = FromBytes({5, 0, 'a'});
    std::string out;
    try {
        b.ReadString(out, "code");
        ADD_FAILURE() << "no throw";
    } catch (const CParseError& e) {
        EXPECT_EQ(e.Field(), "code");
    }
}

TEST(Buffer, ReadStringLengthsUpTo0x7FFFAndStopAtNul) {
    struct Case {
        std::string stored;  // written with its u16 count
        std::string expected;
    } cases[] = {
        {"", ""},
        {"abc", "abc"},
        {std::string("ab\0cd", 5), "ab"},
        {std::string(0x7FFF, 'y'), std::string(0x7FFF, 'y')},
    };
    for (const Case& c : cases) {
        CBuffer b;
        b.WriteString(c.stored);
        // This marker shows that a read stopping at the NUL still consumes the whole stored count
        // plus 2.
        b.WriteUInt8(0x5A);  // what follows the string must stay in place
        std::string out = "stale";
        EXPECT_EQ(b.ReadString(out), static_cast<int32_t>(c.stored.size() + 2));
        EXPECT_EQ(out, c.expected);
        EXPECT_EQ(b.ReadUInt8(), 0x5A);
    }
}

TEST(Buffer, ExtendAppendsZeroedBytesToFillLater) {
    CBuffer b;
    b.WriteUInt8(1);
    // The returned pointer addresses the new bytes at the old end of the contents, which start
    // zeroed.
    uint8_t* p = b.Extend(4);
    EXPECT_EQ(b.GetLength(), 5u);
    EXPECT_EQ(p, b.GetData() + 1);
    p[3] = 9;
    EXPECT_EQ(Contents(b), (std::vector<uint8_t>{1, 0, 0, 0, 9}));
}

TEST(Buffer, MoveTransfersStorage) {
    CBuffer a = FromBytes({1, 2, 3});
    a.m_bShrinkLocked = true;
    // The move carries the contents and the shrink lock, and leaves the source with length and
    // capacity 0.
    CBuffer b(std::move(a));
    EXPECT_EQ(Contents(b), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(b.m_bShrinkLocked);
    EXPECT_EQ(a.GetLength(), 0u);
    EXPECT_EQ(a.GetCapacity(), 0u);
    a = std::move(b);
    EXPECT_EQ(Contents(a), (std::vector<uint8_t>{1, 2, 3}));
    a.WriteUInt8(4);  // the moved-to buffer stays usable
    EXPECT_EQ(a.GetLength(), 4u);
}

TEST(Buffer, SaveToFileReplacesFileAndKeepsContents) {
    TempDir dir;
    auto path = dir / "code.dat";
    std::ofstream(path) << "old contents";
    CBuffer empty;
    // SaveToFile returns 1 on success; an empty buffer still replaces the old file with an empty
    // one.
    EXPECT_EQ(empty.SaveToFile(path.string()), 1);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);

    CBuffer b = FromBytes({'x', 'y', 'z'});
    EXPECT_EQ(b.SaveToFile(path.string()), 1);
    EXPECT_EQ(ReadFileBytes(path), "xyz");
    EXPECT_EQ(b.GetLength(), 3u) << "saving does not consume";
    // dir / "" names the directory itself; a single entry means the temporary file used for the
    // replacement is gone.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / ""),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file left behind";

    // A missing parent directory makes the save return 0.
    EXPECT_EQ(b.SaveToFile((dir / "missing/dir/file").string()), 0);
}

TEST(Buffer, SaveToFileReportsWriteErrorAndKeepsOldFile) {
    TempDir dir;
    auto path = dir / "cq.dat";
    std::ofstream(path) << "precious";
    std::vector<uint8_t> big(100000, 0x42);
    CBuffer b = FromBytes(big);

    // A file-size limit makes the write fail part-way, as a full disk would.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    // Beyond the size limit the write fails with EFBIG, but SIGXFSZ would end the process unless
    // ignored first.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int result = b.SaveToFile(path.string());
    // The limit and handler are restored before any assertion, so a failing check cannot leave
    // them in force.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(result, 0);
    // The failed save leaves the old file whole and no temporary file beside it.
    EXPECT_EQ(ReadFileBytes(path), "precious");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / ""),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(Buffer, AppendFileAddsWholeFile) {
    TempDir dir;
    auto path = dir / "cq.dat";
    std::string bytes(20000, '\0');
    // Multiplying by 13 and truncating to char includes NUL bytes, so only a binary-exact append
    // matches.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13);
    std::ofstream(path, std::ios::binary) << bytes;

    CBuffer b = FromBytes({'h'});
    EXPECT_EQ(b.AppendFile(path.string()), 1);
    ASSERT_EQ(b.GetLength(), 20001u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.GetData()) + 1, 20000), bytes);

    EXPECT_EQ(b.AppendFile((dir / "absent").string()), 0);
    EXPECT_EQ(b.AppendFile((dir / "").string()), 0) << "a directory is not a file";
    // Neither failed append added anything to the buffer.
    EXPECT_EQ(b.GetLength(), 20001u);
}
