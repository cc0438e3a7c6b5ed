// The chunk reader: once one read fails, every later one fails too and
// leaves its target alone, and the position stays -1.
#include "platform/iplug/chunk_reader.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

iplug::IByteChunk chunkOf(int32_t a, int32_t b)
{
    iplug::IByteChunk c;
    c.Put(&a);
    c.Put(&b);
    return c;
}

TEST(ChunkReader, ReadsFieldAfterFieldAndGivesThePositionAfterThem)
{
    const iplug::IByteChunk c = chunkOf(7, 9);
    iplug::ChunkReader in(c, 0);
    int32_t a = 0, b = 0;
    EXPECT_TRUE(in.read(a));
    EXPECT_EQ(in.remaining(), 4);
    EXPECT_TRUE(in.read(b));
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 9);
    EXPECT_EQ(in.position(), 8);
    EXPECT_TRUE(in.ok());
}

// A read past the end, a skip past the end, a failure from outside and a
// start that is already -1: each fails the reader for good.
TEST(ChunkReader, AFailureSticks)
{
    const iplug::IByteChunk c = chunkOf(7, 9);
    struct Case {
        const char* what;
        int start;
        void (*fail)(iplug::ChunkReader&);
    };
    const Case cases[] = {
        {"a read past the end", 6, [](iplug::ChunkReader& in) { int32_t v; in.read(v); }},
        {"a skip past the end", 0, [](iplug::ChunkReader& in) { in.skip(9); }},
        {"a negative skip", 0, [](iplug::ChunkReader& in) { in.skip(-1); }},
        {"a field found invalid", 0, [](iplug::ChunkReader& in) { in.fail(); }},
        {"a start of -1", -1, [](iplug::ChunkReader&) {}},
    };
    for (const Case& c0 : cases) {
        SCOPED_TRACE(c0.what);
        iplug::ChunkReader in(c, c0.start);
        c0.fail(in);
        int32_t v = 42;
        EXPECT_FALSE(in.read(v)) << "a later read that would fit fails too";
        EXPECT_EQ(v, 42) << "the target is left alone";
        EXPECT_FALSE(in.skip(0));
        EXPECT_EQ(in.position(), -1);
        EXPECT_EQ(in.remaining(), 0);
    }
}

} // namespace
