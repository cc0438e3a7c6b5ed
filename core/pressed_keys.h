#pragma once

#include <array>
#include <cstddef>

// The keys held down, each with its note-on velocity (0 for a key that is
// up). Owned by the audio thread.
class PressedKeys {
public:
    static constexpr int kKeys = 128;

    // Keys outside 0..127 are ignored.
    void add(int key, int velocity);
    void remove(int key);
    void clear() { velocities.fill(0); }
    bool any() const { return highest() >= 0; }
    // The highest key held, or -1.
    int highest() const;
    int velocity(int key) const { return valid(key) ? velocities[size_t(key)] : 0; }

private:
    static bool valid(int key) { return key >= 0 && key < kKeys; }

    std::array<int, kKeys> velocities{};
};
