/*
 * Places a handle bitmap along a track and converts between its position and a normalized value.
 * GetHandleRECT and followPointer are inverses built on GetTrackRECT, so a change to one needs the
 * same change in the other. Without a stepped parameter the handle jumps to the pointer at the
 * press and follows it; with one, the press only notes the value and the drag works by relative
 * travel.
 */
#include "platform/graphics/ibslider_control.h"

#include "platform/graphics/igraphics.h"
#include "platform/iplug/iparam.h"

namespace iplug::igraphics {

// The bounds are as thick as one handle frame and as long as asked. The base is built before the
// members, so its arguments use the constructor's parameters.
IBSliderControl::IBSliderControl(float x, float y, float length, const IBitmap& handle, const IBitmap& track,
                                 int paramIdx, EDirection direction, double gearing)
    : IControl(direction == EDirection::Vertical ? IRECT(x, y, x + float(handle.FW()), y + length)
                                                 : IRECT(x, y, x + length, y + float(handle.FH())),
               paramIdx),
      mHandleBitmap(handle), mTrackBitmap(track), direction(direction), gearing(gearing > 0.0 ? gearing : 1.0)
{
}

IRECT IBSliderControl::GetTrackRECT() const
{
    if (mTrackBitmap.IsValid())
        return rect.GetCentredInside(float(mTrackBitmap.FW()), float(mTrackBitmap.FH()));
    if (direction == EDirection::Vertical)
        return rect.GetCentredInside(float(mHandleBitmap.FW()), rect.H());
    return rect.GetCentredInside(rect.W(), float(mHandleBitmap.FH()));
}

IRECT IBSliderControl::GetHandleRECT(double normalized) const
{
    const IRECT track = GetTrackRECT();
    const float hw = float(mHandleBitmap.FW()), hh = float(mHandleBitmap.FH());
    const double d = std::clamp(normalized, 0.0, 1.0);
    if (direction == EDirection::Vertical) {
        // The handle travels the track less its own height, with 1 at the top: on a track of 100
        // from T = 0 with a handle of 20, value 0.75 gives top = 80 * 0.25 = 20.
        const float top = track.T + float((track.H() - hh) * (1.0 - d));
        return IRECT::MakeXYWH(track.L, top, hw, hh);
    }
    const float left = track.L + float((track.W() - hw) * d);
    return IRECT::MakeXYWH(left, track.T, hw, hh);
}

namespace {

bool isStepped(const IControl& c)
{
    const IParam* p = c.GetParam();
    return p && p->Stepped();
}

} // namespace

// The handle's centre follows the pointer along the track.
void IBSliderControl::followPointer(float x, float y)
{
    const IRECT track = GetTrackRECT();
    double v = 0.0;
    if (direction == EDirection::Vertical) {
        const float span = track.H() - float(mHandleBitmap.FH());
        // Half the handle is taken off so that its centre meets the pointer: in that same track y
        // = 30 gives (100 - 10 - 30) / 80 = 0.75. A handle as long as the track leaves no span,
        // and the value is 0.
        v = span > 0 ? (track.B - 0.5f * float(mHandleBitmap.FH()) - y) / span : 0.0;
    } else {
        const float span = track.W() - float(mHandleBitmap.FW());
        v = span > 0 ? (x - track.L - 0.5f * float(mHandleBitmap.FW())) / span : 0.0;
    }
    const double next = snapToStep(v);
    // Pointer moves that leave the value as it is send no user input.
    if (next != value)
        SetValueFromUserInput(next);
}

void IBSliderControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
    if (mod.R)
        PromptUserInput();
    else if (isStepped(*this))
        dragValue = value;
    else
        followPointer(x, y);
}

void IBSliderControl::OnMouseUp(float, float, const IMouseMod&)
{
    SetDirty(false);
}

void IBSliderControl::OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod)
{
    if (!isStepped(*this)) {
        followPointer(x, y);
        return;
    }
    const IRECT track = GetTrackRECT();
    const double length = direction == EDirection::Vertical ? track.H() : track.W();
    const double travel = direction == EDirection::Vertical ? -dY : dX;
    if (length <= 0.0)
        return;
    dragBy(dragValue, travel, length, gearing, mod);
}

void IBSliderControl::OnMouseWheel(float, float, const IMouseMod& mod, float d)
{
    const double step = mod.S || mod.C ? 0.001 : 0.01;
    SetValueFromUserInput(snapToStep(value + d * step));
}

void IBSliderControl::Draw(IGraphics& g)
{
    // The track goes first so that the handle lies over it.
    if (mTrackBitmap.IsValid())
        g.DrawBitmap(mTrackBitmap, GetTrackRECT(), 1);
    g.DrawBitmap(mHandleBitmap, GetHandleRECT(value), 1);
}

} // namespace iplug::igraphics
