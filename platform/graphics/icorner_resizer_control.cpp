/*
 * Draws the corner triangle and turns mouse events on it into calls on the graphics context. A
 * press starts the resize, and the context then handles the moves itself without calling this
 * control. Each change of scale comes back through OnRescale, which puts the handle into the
 * corner again.
 */
#include "platform/graphics/icorner_resizer_control.h"

#include "platform/graphics/igraphics.h"

namespace iplug::igraphics {

ICornerResizerControl::ICornerResizerControl(const IRECT& graphicsBounds, float size, const IColor& color,
                                             const IColor& mouseOverColor, const IColor& dragColor)
    : IControl(graphicsBounds.GetPadded(graphicsBounds.W() - size, graphicsBounds.H() - size, 0, 0)),
      initialBounds(graphicsBounds), size(size), color(color), mouseOverColor(mouseOverColor), dragColor(dragColor)
{
}

void ICornerResizerControl::OnRescale()
{
    IGraphics* g = GetUI();
    if (!g)
        return;
    // rect is in layout units: a size of 20 at draw scale 2 becomes 10 units, which still covers
    // 20 points.
    const float s = size / g->GetDrawScale();
    const float w = float(g->Width()), h = float(g->Height());
    rect = IRECT(w - s, h - s, w, h);
}

void ICornerResizerControl::OnMouseDown(float, float, const IMouseMod&)
{
    GetUI()->StartDragResize();
}

void ICornerResizerControl::OnMouseDblClick(float, float, const IMouseMod&)
{
    GetUI()->Resize(int(initialBounds.W()), int(initialBounds.H()), 1.f, true);
}

void ICornerResizerControl::OnMouseOver(float x, float y, const IMouseMod& mod)
{
    // The cursor is saved on entry alone; saving it on later moves would store the resize cursor
    // and OnMouseOut could not restore the former one.
    if (!GetMouseIsOver()) {
        previousCursor = GetUI()->GetMouseCursor();
        GetUI()->SetMouseCursor(SIZENWSE);
    }
    IControl::OnMouseOver(x, y, mod);
}

void ICornerResizerControl::OnMouseOut()
{
    GetUI()->SetMouseCursor(ECursor(previousCursor));
    IControl::OnMouseOut();
}

void ICornerResizerControl::Draw(IGraphics& g)
{
    const IColor& c = g.CornerResizeInProgress() ? dragColor : GetMouseIsOver() ? mouseOverColor : color;
    g.FillTriangle(c, rect.L, rect.B, rect.R, rect.T, rect.R, rect.B);
}

} // namespace iplug::igraphics
