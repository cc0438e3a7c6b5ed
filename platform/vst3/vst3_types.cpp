/*
 * Compares and copies interface ids as sixteen raw bytes; a null id matches none.
 */
#include "platform/vst3/vst3_types.h"

#include <cstring>

namespace vst3 {

bool Uid::matches(const void* tuid) const
{
    return tuid && std::memcmp(tuid, bytes, sizeof bytes) == 0;
}

void Uid::copyTo(TUID out) const
{
    std::memcpy(out, bytes, sizeof bytes);
}

} // namespace vst3
