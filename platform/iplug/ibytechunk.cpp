/*
 * Appends end up in PutBytes, which grows one vector at its end; reads are bounds-checked copies
 * that return the next position for the following read.
 */
#include "platform/iplug/ibytechunk.h"

#include <algorithm>

namespace iplug {

int IByteChunk::PutBytes(const void* data, int count)
{
    if (count > 0) {
        const auto* first = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), first, first + count);
    }
    return Size();
}

int IByteChunk::PutStr(const char* text)
{
    // The terminating zero is not stored: "abc" becomes the int32 3 and three bytes.
    const int length = int(std::strlen(text));
    Put(&length);
    return PutBytes(text, length);
}

int IByteChunk::PutChunk(const IByteChunk* other)
{
    return PutBytes(other->GetData(), other->Size());
}

int IByteChunk::GetBytes(void* data, int count, int position) const
{
    // Written so that no sum can overflow, whatever the caller passes.
    if (position < 0 || count < 0 || position > Size() || count > Size() - position)
        return -1;
    // An empty vector may have a null data pointer, which memcpy must not get.
    if (count > 0)
        std::memcpy(data, bytes.data() + position, size_t(count));
    return position + count;
}

int IByteChunk::Resize(int size)
{
    bytes.resize(size_t(std::max(size, 0)), 0);
    return Size();
}

} // namespace iplug
