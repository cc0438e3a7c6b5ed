/*
 * Each key has one slot, so a repeated press overwrites the velocity, one removal frees the key,
 * and the search for the highest runs downward.
 */
#include "core/pressed_keys.h"

#include <algorithm>

void PressedKeys::add(int key, int velocity)
{
    if (valid(key))
        velocities[size_t(key)] = std::max(velocity, 0);
}

void PressedKeys::remove(int key)
{
    if (valid(key))
        velocities[size_t(key)] = 0;
}

int PressedKeys::highest() const
{
    for (int key = kKeys - 1; key >= 0; --key)
        if (velocities[size_t(key)] > 0)
            return key;
    return -1;
}
