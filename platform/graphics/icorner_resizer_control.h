#pragma once

#include "platform/graphics/icontrol.h"

namespace iplug::igraphics {

// The drag handle in the editor's lower-right corner: a square of `size`
// screen points, kept in the corner at every draw scale. Dragging it
// changes the draw scale; a double click returns to the size it was built
// for at scale 1.
class ICornerResizerControl : public IControl {
public:
    ICornerResizerControl(const IRECT& graphicsBounds, float size, const IColor& color = {64, 255, 255, 255},
                          const IColor& mouseOverColor = {128, 255, 255, 255},
                          const IColor& dragColor = {192, 255, 255, 255});

    void OnMouseDown(float x, float y, const IMouseMod& mod) override;
    void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;
    void OnMouseOver(float x, float y, const IMouseMod& mod) override;
    void OnMouseOut() override;
    void OnRescale() override;
    void Draw(IGraphics& g) override;

protected:
    IRECT initialBounds;
    float size;
    IColor color, mouseOverColor, dragColor;
    int previousCursor = 0;
};

} // namespace iplug::igraphics
