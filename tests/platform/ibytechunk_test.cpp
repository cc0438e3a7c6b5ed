/*
 * Checks that a byte chunk stores raw values back to back and that a bad read fails without side
 * effects. The Put calls return the chunk's new size, while Get and GetBytes return the position
 * after what they read, or -1, so reads are chained by passing each result on as the next
 * position. The fixture refills a 13-byte chunk for each of its tests, and the positions in the
 * bad-read table are chosen around that size.
 */
#include "platform/iplug/ibytechunk.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>

namespace {

using iplug::IByteChunk;

// A chunk holding an int32, a double and a byte, in that order, the layout of
// a small stored state.
class FilledChunk : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Four different bytes make the storage order visible, and -0.625 is exact in binary, so
        // the double can be compared with plain equality.
        const int32_t version = 0x01020304;
        const double level = -0.625;
        const uint8_t flag = 0xA5;
        EXPECT_EQ(chunk.Put(&version), 4);
        EXPECT_EQ(chunk.Put(&level), 12);
        EXPECT_EQ(chunk.Put(&flag), 13);
    }
    IByteChunk chunk;
};

TEST_F(FilledChunk, TypedReadsReturnTheValuesAndTheNextPosition)
{
    int32_t version = 0;
    double level = 0.0;
    uint8_t flag = 0;
    int pos = chunk.Get(&version, 0);
    EXPECT_EQ(pos, 4);
    pos = chunk.Get(&level, pos);
    EXPECT_EQ(pos, 12);
    pos = chunk.Get(&flag, pos);
    EXPECT_EQ(pos, 13);
    EXPECT_EQ(version, 0x01020304);
    EXPECT_EQ(level, -0.625);
    EXPECT_EQ(flag, 0xA5);

    // Numbers are stored in the machine's (little-endian) order.
    EXPECT_EQ(chunk.GetData()[0], 0x04);
    EXPECT_EQ(chunk.GetData()[3], 0x01);
}

TEST_F(FilledChunk, ReadsAtAnyPositionInside)
{
    uint8_t flag = 0;
    EXPECT_EQ(chunk.Get(&flag, 12), 13);
    EXPECT_EQ(flag, 0xA5);
    int16_t low = 0;
    // The chunk keeps no record of types: reading two bytes of the int32 gives 04 03, which is
    // 0x0304 in little-endian order.
    EXPECT_EQ(chunk.Get(&low, 0), 2);
    EXPECT_EQ(low, 0x0304);
    // A read of nothing at the very end is allowed and moves nowhere.
    EXPECT_EQ(chunk.GetBytes(nullptr, 0, 13), 13);
}

// Arguments for GetBytes on the 13-byte chunk. For example, 4 bytes from position 10 would end at
// 14, one too far. INT_MAX from position 1 has a sum that does not fit an int, so it must be
// refused without relying on that sum.
struct BadRead {
    const char* name;
    int count;
    int position;
};

// Every read that would leave the chunk, including sums that overflow an int.
const BadRead kBadReads[] = {
    {"one byte past the end", 4, 10},
    {"starts past the end", 1, 14},
    {"starts far past the end", 1, INT_MAX},
    {"negative position", 4, -1},
    {"most negative position", 4, INT_MIN},
    {"negative count", -1, 0},
    {"count larger than the chunk", 14, 0},
    {"count that overflows with the position", INT_MAX, 1},
    {"largest count at the end", INT_MAX, 13},
};

TEST_F(FilledChunk, ReadsOutsideFailAndLeaveTheTargetUnchanged)
{
    for (const BadRead& c : kBadReads) {
        SCOPED_TRACE(c.name);
        uint8_t target[16];
        // 0x5C occurs nowhere in the chunk, so even a partly copied read would show.
        std::memset(target, 0x5C, sizeof target);
        EXPECT_EQ(chunk.GetBytes(target, c.count, c.position), -1);
        for (uint8_t b : target)
            ASSERT_EQ(b, 0x5C) << "target written by a failed read";
    }
    double level = 7.0;
    // Position 6 plus 8 bytes is 14, past the end at 13.
    EXPECT_EQ(chunk.Get(&level, 6), -1) << "typed read across the end";
    EXPECT_EQ(level, 7.0);
}

TEST(IByteChunk, PutStrWritesTheLengthThenTheBytesWithoutATerminator)
{
    IByteChunk chunk;
    EXPECT_EQ(chunk.PutStr("Brass"), 4 + 5);
    // An empty string still takes its 4-byte length, so the size goes from 9 to 13 and the second
    // length is read at 9.
    EXPECT_EQ(chunk.PutStr(""), 9 + 4);

    int32_t length = -1;
    ASSERT_EQ(chunk.Get(&length, 0), 4);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(std::memcmp(chunk.GetData() + 4, "Brass", 5), 0);
    ASSERT_EQ(chunk.Get(&length, 9), 13);
    EXPECT_EQ(length, 0);
}

TEST(IByteChunk, PutChunkAppendsAndResizeZeroesNewBytes)
{
    IByteChunk a, b;
    const uint16_t word = 0xBEEF;
    a.Put(&word);
    b.PutStr("x");
    // The other chunk's bytes are copied as they are, with no size in front: 2 for the word, then
    // 4 for the length and 1 for the letter. The length's low byte therefore sits at 2 and the
    // letter at 6.
    EXPECT_EQ(a.PutChunk(&b), 2 + 5);
    EXPECT_EQ(a.GetData()[2], 1);
    EXPECT_EQ(a.GetData()[6], 'x');

    EXPECT_EQ(a.Resize(10), 10);
    for (int i = 7; i < 10; ++i)
        EXPECT_EQ(a.GetData()[i], 0) << "byte " << i;
    EXPECT_EQ(a.Resize(-3), 0) << "a negative size empties the chunk";

    IByteChunk c, d;
    c.PutStr("same");
    d.PutStr("same");
    EXPECT_TRUE(c.IsEqual(d));
    d.PutBytes("!", 1);
    EXPECT_FALSE(c.IsEqual(d));
    EXPECT_EQ(d.PutBytes("ignored", -4), d.Size()) << "a negative count appends nothing";
}

} // namespace
