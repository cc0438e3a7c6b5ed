#pragma once

#include <algorithm>

namespace iplug::igraphics {

// A rectangle in layout units: left, top, right, bottom. Contains takes the
// left and top edges in and leaves the right and bottom ones out, so that
// neighbouring rectangles never both claim a point; an empty rectangle
// contains nothing.
struct IRECT {
    float L = 0.f, T = 0.f, R = 0.f, B = 0.f;

    IRECT() = default;
    IRECT(float l, float t, float r, float b) : L(l), T(t), R(r), B(b) {}
    static IRECT MakeXYWH(float x, float y, float w, float h) { return {x, y, x + w, y + h}; }

    float W() const { return R - L; }
    float H() const { return B - T; }
    float MW() const { return 0.5f * (L + R); }
    float MH() const { return 0.5f * (T + B); }
    bool Empty() const { return !(R > L) || !(B > T); }

    bool Contains(float x, float y) const { return !Empty() && x >= L && x < R && y >= T && y < B; }
    bool Intersects(const IRECT& o) const { return !Empty() && !o.Empty() && L < o.R && o.L < R && T < o.B && o.T < B; }

    // Moved in by the amounts (negative amounts move out).
    IRECT GetPadded(float l, float t, float r, float b) const { return {L + l, T + t, R - r, B - b}; }
    IRECT GetPadded(float all) const { return GetPadded(all, all, all, all); }
    IRECT GetTranslated(float x, float y) const { return {L + x, T + y, R + x, B + y}; }
    // A w x h rectangle with the same centre.
    IRECT GetCentredInside(float w, float h) const
    {
        const float l = MW() - 0.5f * w, t = MH() - 0.5f * h;
        return {l, t, l + w, t + h};
    }
    IRECT GetScaled(float s) const { return {L * s, T * s, R * s, B * s}; }
    IRECT Union(const IRECT& o) const
    {
        if (Empty())
            return o;
        if (o.Empty())
            return *this;
        return {std::min(L, o.L), std::min(T, o.T), std::max(R, o.R), std::max(B, o.B)};
    }

    bool operator==(const IRECT&) const = default;
};

} // namespace iplug::igraphics
