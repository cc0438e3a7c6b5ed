#pragma once

#include "platform/graphics/icontrol.h"

namespace iplug::igraphics {

// A push button: value 1 while pressed, 0 again at the release.
class IButtonControlBase : public IControl {
public:
    explicit IButtonControlBase(const IRECT& bounds, IActionFunction action = nullptr);

    void OnMouseDown(float x, float y, const IMouseMod& mod) override;
    void OnMouseUp(float x, float y, const IMouseMod& mod) override;
};

} // namespace iplug::igraphics
