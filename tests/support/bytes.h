/*
 * Appends fields to a growing byte vector in call order. The writers return the object itself, so
 * a layout reads as one chain of calls, while cut and chunk return copies and leave the original
 * as it was.
 */
#pragma once

#include "platform/iplug/ibytechunk.h"

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

// Bytes written field by field, so that a layout is checked against something
// that shares nothing with the instrument's own writers. Little-endian unless
// the field's name says otherwise.
struct Bytes {
    std::vector<uint8_t> data;

    // Writes neither length nor terminator; a layout that needs one adds it itself.
    Bytes& text(const std::string& s)
    {
        data.insert(data.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& u8(uint8_t b)
    {
        data.push_back(b);
        return *this;
    }
    Bytes& i32(int32_t v)
    {
        // Shifting the unsigned value keeps negatives in two's complement: -2 gives FE FF FF FF.
        for (int k = 0; k < 4; ++k)
            data.push_back(uint8_t(uint32_t(v) >> (8 * k)));
        return *this;
    }
    Bytes& be32(uint32_t v)
    {
        for (int k = 3; k >= 0; --k)
            data.push_back(uint8_t(v >> (8 * k)));
        return *this;
    }
    Bytes& f64(double v)
    {
        // Takes the exact bit pattern, with no rounding.
        const uint64_t bits = std::bit_cast<uint64_t>(v);
        for (int k = 0; k < 8; ++k)
            data.push_back(uint8_t(bits >> (8 * k)));
        return *this;
    }
    Bytes& fill(size_t n, uint8_t b)
    {
        data.insert(data.end(), n, b);
        return *this;
    }
    Bytes& append(const Bytes& other)
    {
        data.insert(data.end(), other.data.begin(), other.data.end());
        return *this;
    }
    // A size beyond the current length pads with zeros instead of cutting.
    Bytes cut(size_t size) const
    {
        Bytes b = *this;
        b.data.resize(size);
        return b;
    }
    iplug::IByteChunk chunk() const
    {
        iplug::IByteChunk c;
        c.PutBytes(data.data(), int(data.size()));
        return c;
    }
};
