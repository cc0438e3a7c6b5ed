#pragma once

#include "platform/iplug/ibytechunk.h"

namespace iplug {

// Reads a chunk field after field from a position. The first read that would
// pass the end fails the reader for good: it and every later read leave their
// targets unchanged, and the position is -1 from then on. A reader so keeps
// the chunk rule (the position after what it read, or -1 when any read
// failed) without testing after every field.
class ChunkReader {
public:
    ChunkReader(const IByteChunk& chunk, int pos) : chunk(chunk), pos(pos) {}

    template <typename T>
    bool read(T& value)
    {
        return readBytes(&value, int(sizeof(T)));
    }
    bool readBytes(void* data, int count)
    {
        pos = pos >= 0 ? chunk.GetBytes(data, count, pos) : -1;
        return pos >= 0;
    }
    // Passes over `count` bytes that must all be there.
    bool skip(int count)
    {
        pos = pos >= 0 && count >= 0 && count <= chunk.Size() - pos ? pos + count : -1;
        return pos >= 0;
    }
    // Fails the reader from outside, for a field read whole but not valid.
    void fail() { pos = -1; }

    bool ok() const { return pos >= 0; }
    int position() const { return pos; }
    // The bytes still to read, 0 once failed.
    int remaining() const { return pos >= 0 ? chunk.Size() - pos : 0; }

private:
    const IByteChunk& chunk;
    int pos;
};

} // namespace iplug
