// The lane helpers give in every lane what their plain forms give, for the
// values where the rules are easy to get wrong: halves, the int range's ends,
// zeros of both signs, denormals, infinities and not-a-number.
#include "engine/lanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using V2 = double __attribute__((vector_size(16)));
using V4 = double __attribute__((vector_size(32)));

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

const std::vector<double> kValues = {
    0.0, -0.0, 0.5, -0.5, 1.5, -1.5, 2.4999999999999996, -2.5000000000000004, 17280.5, -17280.5,
    2147483646.5, 2147483647.0, 2147483647.5, 1e10, -2147483648.0, -2147483648.5, -1e10,
    1e-310, -1e-310, 2.2250738585072014e-308, 1.7976931348623157e308, kInf, -kInf, kNaN,
};

bool sameBits(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Each value in every lane of a four-lane vector, next to three others.
template <typename Check>
void forEachValueInEveryLane(Check check)
{
    for (size_t i = 0; i < kValues.size(); ++i)
        for (int lane = 0; lane < 4; ++lane) {
            V4 v{kValues[(i + 1) % kValues.size()], kValues[(i + 2) % kValues.size()],
                 kValues[(i + 3) % kValues.size()], kValues[(i + 4) % kValues.size()]};
            v[lane] = kValues[i];
            check(v, lane, kValues[i]);
        }
}

TEST(Lanes, TruncationAndRoundingMatchThePlainFormsInEveryLane)
{
    forEachValueInEveryLane([](V4 v, int lane, double x) {
        EXPECT_EQ(lanes::truncated(v)[lane], double(numeric::truncToInt(x))) << x;
        EXPECT_EQ(lanes::rounded(v)[lane], double(numeric::roundToInt(x))) << x;
    });
}

TEST(Lanes, ClampKeepsNotANumberAndSignedZerosAsTheStandardClampDoes)
{
    forEachValueInEveryLane([](V4 v, int lane, double x) {
        const double expected = x != x ? x : std::clamp(x, -3.0, 3.0);
        EXPECT_TRUE(sameBits(lanes::clamped(v, -3.0, 3.0)[lane], expected)) << x;
        EXPECT_TRUE(sameBits(lanes::clamped(x, -3.0, 3.0), expected)) << x;
    });
}

TEST(Lanes, NormalityAndFlushMatchThePlainFormsInEveryLane)
{
    forEachValueInEveryLane([](V4 v, int lane, double x) {
        EXPECT_EQ(lanes::isNormal(v)[lane] != 0, numeric::isNormal(x)) << x;
        EXPECT_TRUE(sameBits(lanes::flushed(v)[lane], numeric::flushed(x))) << x;
        EXPECT_TRUE(sameBits(lanes::absolute(v)[lane], std::abs(x))) << x;
    });
}

TEST(Lanes, AnyAndAllLookAtEveryLane)
{
    for (int lane = 0; lane < 2; ++lane) {
        V2 one{};
        one[lane] = 1.0;
        EXPECT_TRUE(lanes::any(one != 0.0)) << lane;
        EXPECT_FALSE(lanes::all(one != 0.0)) << lane;
    }
    for (int lane = 0; lane < 4; ++lane) {
        V4 allButOne = V4{} + 1.0;
        allButOne[lane] = 0.0;
        EXPECT_TRUE(lanes::any(allButOne != 0.0)) << lane;
        EXPECT_FALSE(lanes::all(allButOne != 0.0)) << lane;
    }
    EXPECT_FALSE(lanes::any(V4{} != 0.0));
    EXPECT_TRUE(lanes::all((V4{} + 1.0) != 0.0));
}

TEST(Lanes, IndicesAreClampedIntoTheTable)
{
    forEachValueInEveryLane([](V4 v, int lane, double x) {
        if (x != x || x != double(numeric::roundToInt(x)))
            return;     // only whole numbers are ever used as indices
        const int whole = numeric::roundToInt(x);
        EXPECT_EQ(lanes::indexWithin(v, 17280)[lane], lanes::indexWithin(whole, 17280)) << x;
    });
}

// Rows of four values, one row per lane, read at odd places in a table.
template <typename V>
void expectColumnsOfRows()
{
    constexpr int n = int(sizeof(V) / sizeof(double));
    std::vector<double> table(4 * 40);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = double(i);
    const double* rows[n];
    for (int lane = 0; lane < n; ++lane)
        rows[lane] = &table[4 * ((lane * 7) % 40) + 1];   // not aligned to a row, out of order
    const lanes::Columns<V> c = lanes::columns<V>(rows);
    for (int column = 0; column < 4; ++column)
        for (int lane = 0; lane < n; ++lane)
            EXPECT_EQ(c.c[column][lane], rows[lane][column]) << n << " lanes, column " << column << ", lane " << lane;
}

TEST(Lanes, ColumnsHoldEachRowInItsLane)
{
    expectColumnsOfRows<V2>();
    expectColumnsOfRows<V4>();
    expectColumnsOfRows<double __attribute__((vector_size(64)))>();
}

} // namespace
