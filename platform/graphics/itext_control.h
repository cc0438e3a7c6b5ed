#pragma once

#include "platform/graphics/icontrol.h"

#include <string>

namespace iplug::igraphics {

// A line of text on an optional background colour.
class ITextControl : public IControl {
public:
    ITextControl(const IRECT& bounds, const char* str = "", const IText& text = {},
                 const IColor& bgColor = COLOR_TRANSPARENT, bool fitToText = false);

    void Draw(IGraphics& g) override;
    void SetStr(const char* str);
    const char* GetStr() const { return str.c_str(); }

private:
    std::string str;
    IColor bgColor;
};

} // namespace iplug::igraphics
