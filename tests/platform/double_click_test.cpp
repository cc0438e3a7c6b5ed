#include "platform/graphics/double_click.h"
#include "platform/graphics/repaint_pacer.h"

#include <gtest/gtest.h>

namespace {

TEST(DoubleClick, CountsAcrossTheServerClockWrap)
{
    DoubleClickDetector clicks;
    EXPECT_FALSE(clicks.press(1, 0xFFFFFF00ul, 10, 10));
    EXPECT_TRUE(clicks.press(1, 0x00000050ul, 10, 10)) << "0x150 ms later, across the wrap";
}

TEST(DoubleClick, AResetForgetsTheFirstPress)
{
    DoubleClickDetector clicks;
    clicks.press(1, 1000, 0, 0);
    clicks.reset();
    EXPECT_FALSE(clicks.press(1, 1100, 0, 0));
}

TEST(RepaintPacer, AtMostSixtyFramesASecondOnAnyTimer)
{
    struct Case {
        const char* name;
        double tickMs;
        int minFrames, maxFrames;
    };
    const Case cases[] = {
        {"a 16.7 ms host timer paints every tick", 16.7, 59, 60},
        {"a 16 ms timer", 16.0, 30, 60},
        {"a 1 ms timer", 1.0, 59, 61},
        {"a 40 ms timer paints every tick", 40.0, 25, 25},
    };
    for (const Case& c : cases) {
        RepaintPacer pacer;
        int frames = 0;
        for (double t = 0; t < 1000.0; t += c.tickMs)
            frames += pacer.allow(t);
        EXPECT_GE(frames, c.minFrames) << c.name;
        EXPECT_LE(frames, c.maxFrames) << c.name;
    }
}

TEST(RepaintPacer, NoBurstAfterAQuietSpell)
{
    RepaintPacer pacer;
    EXPECT_TRUE(pacer.allow(0));
    EXPECT_TRUE(pacer.allow(5000));
    EXPECT_FALSE(pacer.allow(5001));
    EXPECT_FALSE(pacer.allow(5010));
    EXPECT_TRUE(pacer.allow(5017));
}

} // namespace
