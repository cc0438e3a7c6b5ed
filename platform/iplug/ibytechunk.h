#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

namespace iplug {

// A growable run of bytes with typed appends and reads. Numbers are stored in
// the machine's order (little-endian on every platform we build for). A read
// at `position` gives the position after what it read, or -1 when it would
// pass the end (or the position or count is negative); the target is then
// left unchanged.
class IByteChunk {
public:
    template <typename T>
    int Put(const T* value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        return PutBytes(value, int(sizeof(T)));
    }

    template <typename T>
    int Get(T* value, int position) const
    {
        static_assert(std::is_trivially_copyable_v<T>);
        return GetBytes(value, int(sizeof(T)), position);
    }

    // Appends `count` bytes; returns the new size.
    int PutBytes(const void* data, int count);
    // Appends a string's bytes and its length before them (int32).
    int PutStr(const char* text);
    // Appends another chunk's bytes.
    int PutChunk(const IByteChunk* other);

    int GetBytes(void* data, int count, int position) const;

    int Size() const { return int(bytes.size()); }
    // Changes the size; new bytes are zero. Returns the new size.
    int Resize(int size);
    // Clearing keeps the storage: a chunk reserved once can be rewritten on
    // the audio thread without allocating.
    void Clear() { bytes.clear(); }
    void Reserve(int size) { bytes.reserve(size_t(size > 0 ? size : 0)); }
    uint8_t* GetData() { return bytes.data(); }
    const uint8_t* GetData() const { return bytes.data(); }
    bool IsEqual(const IByteChunk& other) const { return bytes == other.bytes; }

private:
    std::vector<uint8_t> bytes;
};

} // namespace iplug
