/*
 * Follows the editor's size through the draw scale: requests from the program, resizes by the user
 * and drags of the corner. The layout stays 200 x 100, and the window's pixels are the layout
 * times the draw scale times the desktop's content scale. The fake window records the sizes and
 * cursors asked of it, so tests read the last entry after each step.
 */
#include "platform/graphics/icorner_resizer_control.h"
#include "support/graphics_fixture.h"

#include <cmath>

using namespace iplug::igraphics;
using Kind = PointerEvent::Kind;
using Size = std::pair<int, int>;

class ResizeTest : public GraphicsTest {
protected:
    ResizeTest()
    {
        g.EnableMouseOver(true);
        // The limits explain the ends of the ranges below: scales under 0.25 or over 2 are pulled
        // back to them.
        g.SetScaleConstraints(0.25f, 2.f);
        g.AttachCornerResizer(new ICornerResizerControl(IRECT(0, 0, 200, 100), 10));
    }
};

TEST_F(ResizeTest, ResizeKeepsTheScaleWithinItsLimitsAndAsksTheWindow)
{
    struct Case {
        float scale;
        Size pixels;
    };
    // A scale of 0.1 becomes 0.25, giving 50 x 25. Fractions of a pixel are cut off: 200 x 0.7071
    // = 141.4 gives 141.
    for (const Case& c : {Case{0.5f, {100, 50}}, {0.1f, {50, 25}}, {3.f, {400, 200}}, {0.70710677f, {141, 70}}}) {
        g.Resize(200, 100, c.scale);
        EXPECT_EQ(window.resizes.back(), c.pixels) << c.scale;
    }
    const size_t asked = window.resizes.size();
    // A scale that is not a number is ignored, so the window receives no request; nor does it with
    // the last argument false.
    g.Resize(200, 100, std::nanf(""));
    g.Resize(200, 100, 1.f, false);
    EXPECT_EQ(window.resizes.size(), asked);
}

TEST_F(ResizeTest, TheDesktopsContentScaleMultipliesThePixels)
{
    window.scale = 2.0;
    g.Resize(200, 100, 0.5f);
    EXPECT_EQ(window.resizes.back(), Size(200, 100));
    paint();
    // Layout point (150, 75) is window pixel (150, 75) at 0.5 x 2.
    EXPECT_FLOAT_EQ(g.GetTotalScale(), 1.f);
}

TEST_F(ResizeTest, AUsersResizeOfTheWindowScalesTheLayout)
{
    g.onWindowResized(100, 50);
    EXPECT_FLOAT_EQ(g.GetDrawScale(), 0.5f);
    // The width alone would allow 5, the height only 0.5, and the whole layout has to fit.
    g.onWindowResized(1000, 50); // the smaller fit wins
    EXPECT_FLOAT_EQ(g.GetDrawScale(), 0.5f);
    g.onWindowResized(10, 5);
    EXPECT_FLOAT_EQ(g.GetDrawScale(), 0.25f);
}

TEST_F(ResizeTest, DraggingTheCornerChangesTheDrawScale)
{
    ICornerResizerControl* corner = g.GetCornerResizer();
    EXPECT_EQ(corner->GetRECT(), IRECT(190, 90, 200, 100));
    send(Kind::Move, 195, 95);
    EXPECT_EQ(window.cursors.back(), Cursor::ResizeCorner);
    send(Kind::Down, 195, 95);
    EXPECT_TRUE(g.CornerResizeInProgress());
    send(Kind::Move, 295, 145); // the window grows by half
    EXPECT_FLOAT_EQ(g.GetDrawScale(), 1.5f);
    EXPECT_EQ(window.resizes.back(), Size(300, 150));
    // The drag sets the size while it lasts; taking a late report as the user's resize would throw
    // the scale back to 1.
    g.onWindowResized(200, 100); // the window trailing behind
    EXPECT_FLOAT_EQ(g.GetDrawScale(), 1.5f);
    send(Kind::Move, 995, 995);
    EXPECT_FLOAT_EQ(g.GetDrawScale(), 2.f);
    send(Kind::Up, 995, 995);
    EXPECT_FALSE(g.CornerResizeInProgress());
    EXPECT_EQ(window.cursors.back(), Cursor::Arrow);
    // The corner stays a square of its size in screen points.
    EXPECT_EQ(corner->GetRECT(), IRECT(195, 95, 200, 100));
}

TEST_F(ResizeTest, ADoubleClickOnTheCornerReturnsToScaleOne)
{
    g.Resize(200, 100, 0.5f);
    // At scale 0.5 the window is 100 x 50 pixels, so (98, 48) lies inside the corner.
    send(Kind::DoubleClick, 98, 48);
    send(Kind::Up, 98, 48);
    EXPECT_FLOAT_EQ(g.GetDrawScale(), 1.f);
    EXPECT_EQ(window.resizes.back(), Size(200, 100));
}
