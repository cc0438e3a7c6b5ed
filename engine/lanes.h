#pragma once

// The lane helpers that let one step of the voice be written once for a plain
// double and for a vector of lanes. Every helper has a form for `double` (and
// `bool` or `int`) and one for GCC's vector types, and each lane of a vector
// form gives exactly what the plain form gives.
//
// The helpers have internal linkage: the lane kernels are built once per
// instruction set from the same source, and a copy built for one set must
// never stand in for another's.

#include "engine/numeric.h"

#include <cfloat>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#if defined(__AVX__)
#include <immintrin.h>
#endif

namespace lanes {

template <typename T>
concept Vector = requires(T v) { v[0]; } && !std::is_pointer_v<T> && !std::is_arithmetic_v<T>;

template <int Bytes>
struct IntVector {
    typedef int type __attribute__((vector_size(Bytes)));
};

template <int Bytes>
struct DoubleVector {
    typedef double type __attribute__((vector_size(Bytes)));
};

// The value vector that an index vector addresses.
template <typename I>
using ValuesFor = typename DoubleVector<int(sizeof(I) * 2)>::type;

// What goes with a value type: the mask of its comparisons, a whole number
// kept in a value of the mask's width, and a 32-bit integer.
template <typename T>
struct Types {
    using Mask = bool;
    using Whole = int;
    using Phase = int;
};

template <Vector V>
struct Types<V> {
    using Mask = decltype(V{} < V{});
    using Whole = V;
    using Phase = typename IntVector<int(sizeof(V) / 2)>::type;
};

template <typename T>
using Mask = typename Types<T>::Mask;
template <typename T>
using Whole = typename Types<T>::Whole;
template <typename T>
using Phase = typename Types<T>::Phase;

namespace {

// A vector of f(0) .. f(lanes - 1), built whole: a vector read of separate
// scalar stores would stall on store forwarding.
template <Vector V, typename F, size_t... L>
inline V lanesOf(F f, std::index_sequence<L...>)
{
    return V{f(int(L))...};
}

template <Vector V, typename F>
inline V lanesOf(F f)
{
    return lanesOf<V>(f, std::make_index_sequence<sizeof(V) / sizeof(V{}[0])>());
}

template <typename T>
inline T splat(double x)
{
    if constexpr (Vector<T>)
        return T{} + x;
    else
        return x;
}

// A whole number as the value type keeps it: an int, or lanes of doubles.
template <typename T>
inline Whole<T> whole(int x)
{
    if constexpr (Vector<T>)
        return T{} + double(x);
    else
        return x;
}

// A whole number as a value of the value type.
inline double real(int x)
{
    return x;
}
template <Vector V>
inline V real(V x)
{
    return x;
}

// All lanes set.
template <typename T>
inline Mask<T> allSet()
{
    if constexpr (Vector<T>)
        return Mask<T>{} == Mask<T>{};
    else
        return true;
}

inline bool invert(bool m)
{
    return !m;
}
template <Vector M>
inline M invert(M m)
{
    return ~m;
}

template <typename T>
inline T select(bool m, T a, T b)
{
    return m ? a : b;
}
template <Vector M, Vector V>
inline V select(M m, V a, V b)
{
    return m ? a : b;
}

// Whether any or all lanes of a mask are set: one mask test where the
// processor has it, rather than a lane-by-lane reduction.
inline bool any(bool m)
{
    return m;
}
inline bool all(bool m)
{
    return m;
}

template <Vector M>
inline bool any(M m)
{
#if defined(__AVX512F__)
    if constexpr (sizeof(M) == 64)
        return _mm512_test_epi64_mask((__m512i)m, (__m512i)m) != 0;
#endif
#if defined(__AVX__)
    if constexpr (sizeof(M) == 32)
        return !_mm256_testz_si256((__m256i)m, (__m256i)m);
#endif
    long long r = 0;
    for (int lane = 0; lane < int(sizeof(M) / 8); ++lane)
        r |= m[lane];
    return r != 0;
}

template <Vector M>
inline bool all(M m)
{
#if defined(__AVX512F__)
    if constexpr (sizeof(M) == 64)
        return _mm512_test_epi64_mask((__m512i)m, (__m512i)m) == 0xFF;
#endif
#if defined(__AVX__)
    if constexpr (sizeof(M) == 32)
        return _mm256_movemask_pd((__m256d)m) == 0xF;
#endif
    long long r = -1;
    for (int lane = 0; lane < int(sizeof(M) / 8); ++lane)
        r &= m[lane];
    return r != 0;
}

inline double absolute(double v)
{
    return std::abs(v);
}
template <Vector V>
inline V absolute(V v)
{
    return (V)((Mask<V>)v & 0x7FFFFFFFFFFFFFFFLL);
}

// Neither zero, denormal, infinite nor not-a-number.
inline bool isNormal(double v)
{
    return numeric::isNormal(v);
}
template <Vector V>
inline Mask<V> isNormal(V v)
{
    const V a = absolute(v);
    return (a >= DBL_MIN) & (a <= DBL_MAX);
}

// Zero for a lane that is denormal, infinite or not a number.
inline double flushed(double v)
{
    return numeric::flushed(v);
}
template <Vector V>
inline V flushed(V v)
{
    return isNormal(v) ? v : V{};
}

// `a < b ? a : b` and `a > b ? a : b` lane by lane, NaN included: the
// instructions give their second operand where the comparison is false. The
// AVX-512 forms are the masked ones with all lanes set: the plain ones start
// from an undefined vector that the compiler warns about.
inline double minimum(double a, double b)
{
    return a < b ? a : b;
}
inline double maximum(double a, double b)
{
    return a > b ? a : b;
}

template <Vector V>
inline V minimum(V a, V b)
{
#if defined(__AVX512F__)
    if constexpr (sizeof(V) == 64)
        return (V)_mm512_maskz_min_pd(0xFF, (__m512d)a, (__m512d)b);
#endif
#if defined(__AVX__)
    if constexpr (sizeof(V) == 32)
        return (V)_mm256_min_pd((__m256d)a, (__m256d)b);
#endif
    return a < b ? a : b;
}

template <Vector V>
inline V maximum(V a, V b)
{
#if defined(__AVX512F__)
    if constexpr (sizeof(V) == 64)
        return (V)_mm512_maskz_max_pd(0xFF, (__m512d)a, (__m512d)b);
#endif
#if defined(__AVX__)
    if constexpr (sizeof(V) == 32)
        return (V)_mm256_max_pd((__m256d)a, (__m256d)b);
#endif
    return a > b ? a : b;
}

// std::clamp(v, lo, hi): (v < lo) ? lo : (hi < v) ? hi : v, NaN kept.
template <typename T>
inline T clamped(T v, double lo, double hi)
{
    return minimum(splat<T>(hi), maximum(splat<T>(lo), v));
}

// numeric::truncToInt, as the value type keeps whole numbers.
inline int truncated(double v)
{
    return numeric::truncToInt(v);
}
template <Vector V>
inline V truncated(V v)
{
    const V t = clamped(v == v ? v : V{}, double(INT_MIN), double(INT_MAX));
    return __builtin_convertvector(__builtin_convertvector(t, Phase<V>), V);
}

// numeric::roundToInt, as the value type keeps whole numbers.
inline int rounded(double v)
{
    return numeric::roundToInt(v);
}
template <Vector V>
inline V rounded(V v)
{
    const V whole = truncated(v);
    const V rest = v - whole;
    const Mask<V> up = (rest >= 0.5) & (whole < double(INT_MAX));
    const Mask<V> down = (rest <= -0.5) & (whole > double(INT_MIN));
    return up ? whole + 1.0 : (down ? whole - 1.0 : whole);
}

// A whole number clamped to 0..top, as an index.
inline int indexWithin(int v, int top)
{
    return v < 0 ? 0 : (top < v ? top : v);
}
template <Vector V>
inline Phase<V> indexWithin(V v, int top)
{
    return __builtin_convertvector(clamped(v, 0.0, double(top)), Phase<V>);
}

// table[i] in each lane, one read per lane.
inline double pick(const double* table, int i)
{
    return table[i];
}
template <Vector I>
inline auto pick(const double* table, I i)
{
    return lanesOf<ValuesFor<I>>([&](int lane) { return table[i[lane]]; });
}

// Rows of four doubles, one row per lane, turned into four vectors: the
// rows' first values lane by lane, their second values, and so on. Where the
// processor's registers hold a whole vector, whole rows are read and
// shuffled; wider vectors, made of several registers, are shuffled through
// memory, and there a read per value is faster.
template <Vector V>
struct Columns {
    V c[4];
};

#if defined(__AVX512F__)
inline constexpr size_t kRegisterBytes = 64;
#elif defined(__AVX__)
inline constexpr size_t kRegisterBytes = 32;
#else
inline constexpr size_t kRegisterBytes = 16;
#endif

// A vector read from memory that need not be aligned to its size.
template <Vector R>
inline R vectorAt(const double* p)
{
    R r;
    std::memcpy(&r, p, sizeof r);
    return r;
}

template <Vector V>
inline Columns<V> columns(const double* const* rows)
{
    constexpr int n = int(sizeof(V) / sizeof(double));
    if constexpr (sizeof(V) > kRegisterBytes) {
        Columns<V> out;
        for (int column = 0; column < 4; ++column)
            out.c[column] = lanesOf<V>([&](int lane) { return rows[lane][column]; });
        return out;
    } else if constexpr (n == 2) {
        const V a0 = vectorAt<V>(rows[0]), a1 = vectorAt<V>(rows[0] + 2);
        const V b0 = vectorAt<V>(rows[1]), b1 = vectorAt<V>(rows[1] + 2);
        return {{__builtin_shufflevector(a0, b0, 0, 2), __builtin_shufflevector(a0, b0, 1, 3),
                 __builtin_shufflevector(a1, b1, 0, 2), __builtin_shufflevector(a1, b1, 1, 3)}};
    } else if constexpr (n == 4) {
        const V a = vectorAt<V>(rows[0]), b = vectorAt<V>(rows[1]), c = vectorAt<V>(rows[2]), d = vectorAt<V>(rows[3]);
        // Pairs within each half first, then the halves.
        const V ab0 = __builtin_shufflevector(a, b, 0, 4, 2, 6), ab1 = __builtin_shufflevector(a, b, 1, 5, 3, 7);
        const V cd0 = __builtin_shufflevector(c, d, 0, 4, 2, 6), cd1 = __builtin_shufflevector(c, d, 1, 5, 3, 7);
        return {{__builtin_shufflevector(ab0, cd0, 0, 1, 4, 5), __builtin_shufflevector(ab1, cd1, 0, 1, 4, 5),
                 __builtin_shufflevector(ab0, cd0, 2, 3, 6, 7), __builtin_shufflevector(ab1, cd1, 2, 3, 6, 7)}};
    } else {
        using Half = typename DoubleVector<int(sizeof(V) / 2)>::type;
        const Columns<Half> lo = columns<Half>(rows), hi = columns<Half>(rows + n / 2);
        Columns<V> out;
        for (int i = 0; i < 4; ++i)
            out.c[i] = __builtin_shufflevector(lo.c[i], hi.c[i], 0, 1, 2, 3, 4, 5, 6, 7);
        return out;
    }
}

// Moving state between one object and one lane of its lane form. Objects
// with a state description (a static forEachState(a, b, visit)) are walked
// field by field; whatever else is one field. Booleans are masks of all ones
// or zero in their lanes.
template <typename L, typename S>
inline void loadLane(L& lanes, int lane, const S& one)
{
    if constexpr (std::is_class_v<L> && !Vector<L>) {
        L::forEachState(lanes, one, [lane](auto& l, const auto& s) { loadLane(l, lane, s); });
    } else {
        using Element = std::remove_cvref_t<decltype(lanes[0])>;
        if constexpr (std::is_same_v<S, bool>)
            lanes[lane] = one ? Element(-1) : Element(0);
        else
            lanes[lane] = Element(one);
    }
}

// All lanes of `lanes` at once from objects[0 .. lanes), each lane's fields
// read at the same place in its own object as in objects[0]. Each vector is
// built whole, as a vector read of separate lane stores would stall on store
// forwarding.
template <typename L, typename S, size_t N>
inline void loadLanes(L& lanes, const S& first, const char* const (&objects)[N])
{
    if constexpr (std::is_class_v<L> && !Vector<L>) {
        L::forEachState(lanes, first, [&](auto& l, const auto& s) { loadLanes(l, s, objects); });
    } else {
        using Element = std::remove_cvref_t<decltype(lanes[0])>;
        const std::ptrdiff_t at = reinterpret_cast<const char*>(&first) - objects[0];
        lanes = lanesOf<L>([&](int lane) {
            S one;
            std::memcpy(&one, objects[lane] + at, sizeof one);
            if constexpr (std::is_same_v<S, bool>)
                return one ? Element(-1) : Element(0);
            else
                return Element(one);
        });
    }
}

template <typename L, typename S>
inline void storeLane(const L& lanes, int lane, S& one)
{
    if constexpr (std::is_class_v<L> && !Vector<L>) {
        L::forEachState(lanes, one, [lane](const auto& l, auto& s) { storeLane(l, lane, s); });
    } else if constexpr (std::is_same_v<S, bool>) {
        one = lanes[lane] != 0;
    } else {
        one = static_cast<S>(lanes[lane]);
    }
}

} // namespace
} // namespace lanes
