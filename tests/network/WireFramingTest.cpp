// Framing of the byte stream into messages, and the chunk collector of table downloads.

#include <event2/buffer.h>
#include <gtest/gtest.h>

#include "common/ServerHarness.h"
#include "foundation/Buffer.h"
#include "net/ChunkedDownload.h"
#include "net/WireProtocol.h"

namespace {

// Owns a libevent buffer to feed TakeMessage; Add appends bytes[from, to), with to clamped to the
// size, so Add(m, 30) appends from byte 30 to the end.
struct Input {
    evbuffer* m_p = evbuffer_new();
    ~Input() { evbuffer_free(m_p); }
    void Add(const std::vector<uint8_t>& bytes, size_t from = 0, size_t to = SIZE_MAX) {
        to = std::min(to, bytes.size());
        evbuffer_add(m_p, bytes.data() + from, to - from);
    }
};

TEST(WireFraming, MessageSplitAcrossReadsIsTakenOnceComplete) {
    auto message = MakeMessage(10901, 7, {1, 2, 3, 4, 5});
    Input input;
    CDataHead head;
    CBuffer body;
    // The message is 33 bytes, a 28-byte header and a 5-byte body, so the cuts fall inside the
    // header, one byte before its end, exactly at its end and one byte before the end of the body.
    for (size_t cut : {1u, 27u, 28u, 32u}) {
        Input partial;
        partial.Add(message, 0, cut);
        EXPECT_EQ(wire::TakeMessage(partial.m_p, head, body), wire::FrameResult::kNeedMore) << cut;
        EXPECT_EQ(evbuffer_get_length(partial.m_p), cut)
            << "nothing is consumed before the whole message";
    }
    // The message arrives in two parts, split at byte 30 inside the body, and is taken only once
    // the second part is in.
    input.Add(message, 0, 30);
    ASSERT_EQ(wire::TakeMessage(input.m_p, head, body), wire::FrameResult::kNeedMore);
    input.Add(message, 30);
    ASSERT_EQ(wire::TakeMessage(input.m_p, head, body), wire::FrameResult::kMessage);
    EXPECT_EQ(head.m_wCommand, 10901);
    EXPECT_EQ(head.m_nSerial, 7);
    EXPECT_EQ(std::vector<uint8_t>(body.GetData(), body.GetData() + body.GetLength()),
              (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(evbuffer_get_length(input.m_p), 0u);
}

TEST(WireFraming, TwoMessagesInOneReadAndAnEmptyBodyAreAllTaken) {
    Input input;
    input.Add(MakeMessage(100, 1, {}));
    input.Add(MakeMessage(13001, 2, {9}));
    CDataHead head;
    CBuffer body;
    ASSERT_EQ(wire::TakeMessage(input.m_p, head, body), wire::FrameResult::kMessage);
    EXPECT_EQ(head.m_nSerial, 1);
    EXPECT_EQ(body.GetLength(), 0u);
    ASSERT_EQ(wire::TakeMessage(input.m_p, head, body), wire::FrameResult::kMessage);
    EXPECT_EQ(head.m_nSerial, 2);
    EXPECT_EQ(body.GetLength(), 1u);
    // With both taken the buffer is empty, so the next call asks for more.
    EXPECT_EQ(wire::TakeMessage(input.m_p, head, body), wire::FrameResult::kNeedMore);
}

TEST(WireFraming, WrongMarkerAndOversizedLengthAreRejectedWithoutAllocating) {
    auto bad = MakeMessage(10201, 1, {1});
    // The first two bytes are overwritten, so the marker no longer matches.
    bad[0] = 0x16;
    bad[1] = 0x88;
    Input wrong;
    wrong.Add(bad);
    CDataHead head;
    CBuffer body;
    EXPECT_EQ(wire::TakeMessage(wrong.m_p, head, body), wire::FrameResult::kBadMarker);

    auto huge = MakeMessage(10201, 1, {});
    uint32_t length = wire::kMaxBodyLength + 1;
    // Offset 14 is where this test places the body length; it is set one past kMaxBodyLength.
    std::memcpy(&huge[14], &length, 4);
    Input oversized;
    oversized.Add(huge);
    EXPECT_EQ(wire::TakeMessage(oversized.m_p, head, body), wire::FrameResult::kOversized);
    // The oversized length is refused from the header alone, before any body bytes arrive.
    EXPECT_EQ(body.GetCapacity(), 0u) << "no storage for a body that will never come";
}

TEST(ChunkedDownload, CollectsUpToTheAnnouncedTotalAndNoFurther) {
    CChunkedDownload download;
    ASSERT_TRUE(download.Begin(5));
    ASSERT_TRUE(download.Add({1, 2, 3}));
    EXPECT_FALSE(download.IsComplete());
    // A refused chunk adds nothing: received stays at 3, and a fitting 2-byte chunk still
    // completes the total of 5.
    EXPECT_FALSE(download.Add({4, 5, 6})) << "would pass the total";
    EXPECT_EQ(download.GetReceived(), 3u);
    ASSERT_TRUE(download.Add({4, 5}));
    EXPECT_TRUE(download.IsComplete());
    EXPECT_EQ(download.Take(), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
}

TEST(ChunkedDownload, RejectsChunksWithoutStartAndHugeTotals) {
    CChunkedDownload download;
    // Add before any Begin is refused, and so is a total one past kMaxDownloadLength.
    EXPECT_FALSE(download.Add({1}));
    EXPECT_FALSE(download.Begin(wire::kMaxDownloadLength + 1));
    EXPECT_FALSE(download.Add({1})) << "a refused total starts nothing";
    EXPECT_EQ(download.GetReceived(), 0u);
}

}  // namespace
