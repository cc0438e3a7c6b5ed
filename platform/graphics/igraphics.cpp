/*
 * Owns an editor's controls, routes window events to them and paints them with cairo. Pointer
 * positions are turned from window pixels into layout units; a press captures the topmost control
 * under it, which then gets the drags until the release. Menus and text entries are stored when
 * requested and shown from onTimer, outside the event that asked for them. Controls mark
 * themselves dirty, needsRepaint reports it, and paint redraws the whole editor and clears the
 * marks. Drawing calls do nothing outside paint, which sets the cairo context they share;
 * MeasureText makes its own.
 */
#include "platform/graphics/igraphics.h"

#include "platform/graphics/icorner_resizer_control.h"
#include "platform/graphics/ipopup_menu.h"
#include "platform/iplug/ieditor_delegate.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

namespace iplug::igraphics {

namespace {

Cursor windowCursor(ECursor cursor)
{
    switch (cursor) {
    case HAND:
        return Cursor::Hand;
    case SIZENWSE:
    case SIZENESW:
        return Cursor::ResizeCorner;
    default:
        return Cursor::Arrow;
    }
}

// Window pixels of a layout length: whole pixels, cut as the size table
// of the editor counts them (1176 at 0.70710677 is 831).
int pixels(int units, double scale)
{
    // The small addition keeps a product just under a whole number from losing a pixel: 1000 at
    // the float 0.7 is 699.99999 and has to give 700. The lower limit of 1 prevents an empty size.
    return std::max(1, int(double(units) * scale + 1e-4));
}

} // namespace

IGraphics::IGraphics(IEditorDelegate& dlg, int w, int h, int fps, float scale)
    : delegate(dlg), width(w), height(h), fps(fps), drawScale(scale)
{
}

IGraphics::~IGraphics()
{
    RemoveAllControls();
}

void IGraphics::openWindow(WindowSystem* system)
{
    window = system;
    allDirty = true;
}

// Closing ends a press that is under way with its release, so that nothing
// stays pressed and no gesture stays open in the host.
void IGraphics::closeWindow()
{
    // The release runs while window is still set, so a control's hook can still reach it.
    if (captured)
        pointerUp(lastX, lastY, IMouseMod());
    window = nullptr;
}

IBitmap IGraphics::LoadBitmap(const char* name, int nStates, bool framesAreHorizontal)
{
    const std::string file = name ? name : "";
    // Without a name or a resource path the bitmap is built on null data, and DrawBitmap skips a
    // bitmap that has none.
    return IBitmap(file.empty() || resourcePath.empty() ? nullptr : BitmapData::load(resourcePath + "/" + file), nStates,
                   framesAreHorizontal, file);
}

bool IGraphics::LoadFont(const char* fontID, const char* fileName)
{
    if (!fontID || !fileName || resourcePath.empty())
        return false;
    std::unique_ptr<FontFace> face = FontFace::load(resourcePath + "/" + fileName);
    if (!face)
        return false;
    // A face loaded under an ID already in use replaces the earlier one; a failed load has
    // returned before this and leaves that one in place.
    fonts[fontID] = std::move(face);
    return true;
}

IControl* IGraphics::AttachControl(IControl* control, int tag, const char* group)
{
    if (!control)
        return nullptr;
    // The list takes ownership, and its order is the drawing order, so a later control lies on
    // top. attachTo has to precede OnInit, which may use the delegate and the graphics context.
    controls.emplace_back(control);
    control->attachTo(*this, delegate, tag, group);
    control->OnInit();
    return control;
}

void IGraphics::AttachCornerResizer(ICornerResizerControl* control, EUIResizerMode mode, bool layoutOnResize)
{
    (void)layoutOnResize; // the layout is built once per opening; resizing only rescales it
    if (cornerResizer.get() == mouseOver || cornerResizer.get() == captured)
        mouseOver = captured = nullptr;
    cornerResizer.reset(control);
    resizerMode = mode;
    if (!control)
        return;
    control->attachTo(*this, delegate, -1, "");
    control->OnInit();
    // The constructor placed the handle without knowing the draw scale, so it is placed again now
    // that the context is attached.
    control->OnRescale();
}

IControl* IGraphics::GetControlWithTag(int tag) const
{
    // -1 marks a control without a tag, so it finds none. When two controls share a tag, the one
    // attached first is returned.
    if (tag == -1)
        return nullptr;
    for (const auto& c : controls)
        if (c->GetTag() == tag)
            return c.get();
    return nullptr;
}

IControl* IGraphics::GetControl(int index) const
{
    return index >= 0 && index < NControls() ? controls[size_t(index)].get() : nullptr;
}

void IGraphics::RemoveAllControls()
{
    // The host gesture is closed while the control still exists. After that, captured, mouseOver
    // and the pending requests are cleared before the controls are destroyed, so none of them
    // keeps a dangling pointer.
    if (captured)
        captured->endPress();
    captured = mouseOver = nullptr;
    cornerResizing = false;
    pendingMenu = {};
    pendingEntry = {};
    controls.clear();
    cornerResizer.reset();
}

void IGraphics::SetAllControlsDirty()
{
    // Passing false asks for a redraw without sending values to the plug-in or running actions.
    for (const auto& c : controls)
        c->SetDirty(false);
    if (cornerResizer)
        cornerResizer->SetDirty(false);
    allDirty = true;
}

void IGraphics::SetScaleConstraints(float lo, float hi)
{
    // Written as negations so that NaN is refused too, since a comparison with it is false. Resize
    // relies on the limits being in order when it clamps.
    if (!(lo > 0.f) || !(hi >= lo))
        return;
    minScale = lo;
    maxScale = hi;
}

void IGraphics::Resize(int w, int h, float scale, bool needsPlatformResize)
{
    // Clamping would let NaN through, so it is stopped first.
    if (!std::isfinite(scale) || w <= 0 || h <= 0)
        return;
    scale = std::clamp(scale, minScale, maxScale);
    width = w;
    height = h;
    drawScale = scale;
    // OnRescale hooks read the size and the scale, so both are set before this call.
    rescaleControls();
    allDirty = true;
    // The request comes last: when the window reports its new size, onWindowResized compares it
    // with the size computed from the values stored above.
    if (needsPlatformResize && window) {
        int pw = 0, ph = 0;
        windowPixelSize(pw, ph);
        window->requestResize(pw, ph);
    }
}

void IGraphics::rescaleControls()
{
    for (const auto& c : controls)
        c->OnRescale();
    if (cornerResizer)
        cornerResizer->OnRescale();
}

float IGraphics::GetScreenScale() const
{
    // The result is a positive finite number even without a window, because callers divide by it.
    const double s = window ? window->contentScale() : 1.0;
    return s > 0.0 && std::isfinite(s) ? float(s) : 1.f;
}

void IGraphics::windowPixelSize(int& w, int& h) const
{
    w = pixels(width, GetTotalScale());
    h = pixels(height, GetTotalScale());
}

void IGraphics::StartDragResize()
{
    cornerResizing = true;
    resizeStartScale = drawScale;
    // onPointer stores the position before it calls the press hook, so this is the point where the
    // press grabbed the corner.
    resizeGrabX = lastX;
    resizeGrabY = lastY;
}

// The corner follows the pointer: the scale grows with the distance of the
// pointer from the layout's top-left corner, measured from where it grabbed.
void IGraphics::dragResize(float x, float y)
{
    // x is measured at the current scale, which changes during the drag, so it is brought back to
    // the scale at the grab. With width 1000, start scale 1 and a grab at 990, pixel 1090 gives
    // (1090 + 10) / 1000 = 1.1. Once the scale is 1.1 the same pixel reads as 990.9, and times 1.1
    // it is 1090 again, so a resting pointer does not make the size drift.
    const float toStart = drawScale / resizeStartScale; // layout units now, in units at the grab
    const float sx = (x * toStart + (width - resizeGrabX)) / width;
    const float sy = (y * toStart + (height - resizeGrabY)) / height;
    // The axis that asks for the larger scale leads, and both sides keep their proportion.
    const float scale = std::clamp(resizeStartScale * std::max(sx, sy), minScale, maxScale);
    if (scale != drawScale)
        Resize(width, height, scale, true);
}

void IGraphics::SetMouseCursor(ECursor next)
{
    if (next == cursor)
        return;
    cursor = next;
    if (window)
        window->setCursor(windowCursor(next));
}

// --- Input ----------------------------------------------------------------------

IControl* IGraphics::controlAt(float x, float y) const
{
    // The resizer is painted last, so it is tested first.
    if (cornerResizer && !cornerResizer->IsHidden() && cornerResizer->GetRECT().Contains(x, y))
        return cornerResizer.get();
    // Running against the drawing order finds the topmost control. Hidden and disabled ones are
    // passed over, so a control beneath them gets the event.
    for (auto it = controls.rbegin(); it != controls.rend(); ++it)
        if (!(*it)->IsHidden() && !(*it)->IsDisabled() && (*it)->GetRECT().Contains(x, y))
            return it->get();
    return nullptr;
}

void IGraphics::onPointer(const PointerEvent& e)
{
    const float s = GetTotalScale();
    // Pixel 300 at a total scale of 1.5 is layout position 200.
    const float x = float(e.x) / s, y = float(e.y) / s;
    const bool press = e.kind == PointerEvent::Down || e.kind == PointerEvent::DoubleClick ||
                       e.kind == PointerEvent::Up;
    // The button that the event is about counts as well as those held, so the hook for a release
    // can still tell which button it was.
    const IMouseMod mod(e.left || (press && e.button == 1), e.right || (press && e.button == 3), e.shift,
                        e.control, e.alt);
    // The old position is kept for the drag distance. The new one is stored before any hook runs,
    // because StartDragResize and onKey read it.
    const float fromX = lastX, fromY = lastY;
    lastX = x;
    lastY = y;
    switch (e.kind) {
    case PointerEvent::Down:
    case PointerEvent::DoubleClick:
        pointerDown(e, x, y, e.kind == PointerEvent::DoubleClick);
        break;
    case PointerEvent::Up:
        // The button that began the press is the one that ends it; releasing another is ignored.
        if (captured && e.button == captureButton)
            pointerUp(x, y, mod);
        break;
    case PointerEvent::Move:
        // During a corner resize the moves go to dragResize and not to the captured control's
        // OnMouseDrag.
        if (cornerResizing)
            dragResize(x, y);
        else if (captured)
            captured->OnMouseDrag(x, y, x - fromX, y - fromY, mod);
        else
            trackMouseOver(x, y, mod);
        break;
    case PointerEvent::Wheel:
        // A turn of the wheel is wrapped as a short press of its own, so the values it sends form
        // one gesture. It is ignored during a real press, because endPress would close that
        // press's gesture too early.
        if (!captured && e.wheelDelta != 0.0)
            if (IControl* c = controlAt(x, y)) {
                c->beginPress();
                c->OnMouseWheel(x, y, mod, float(e.wheelDelta));
                c->endPress();
            }
        break;
    case PointerEvent::Enter:
        if (!captured)
            trackMouseOver(x, y, mod);
        break;
    case PointerEvent::Leave:
        // While a control is captured, leaving the window keeps the hover as it is; pointerUp
        // brings it up to date.
        if (!captured && mouseOver) {
            IControl* was = mouseOver;
            mouseOver = nullptr;
            was->OnMouseOut();
        }
        break;
    case PointerEvent::CaptureLost:
        // No matching release can be counted on now, so the press ends here with no button held,
        // whichever button began it.
        if (captured)
            pointerUp(x, y, IMouseMod(false, false, e.shift, e.control, e.alt));
        break;
    }
}

void IGraphics::pointerDown(const PointerEvent& e, float x, float y, bool doubleClick)
{
    if (captured)
        return; // a second button while one is held
    IControl* c = controlAt(x, y);
    if (!c)
        return;
    const IMouseMod mod(e.left || e.button == 1, e.right || e.button == 3, e.shift, e.control, e.alt);
    // Capture and beginPress come before the hook: a value the hook sends then joins this press's
    // gesture, and a hook that hides the control finds a press to end.
    captured = c;
    captureButton = e.button;
    c->beginPress();
    // A double click calls one hook or the other, so a control that takes it as a reset does not
    // also see a press.
    if (doubleClick && !c->GetDblAsSingleClick())
        c->OnMouseDblClick(x, y, mod);
    else
        c->OnMouseDown(x, y, mod);
}

void IGraphics::pointerUp(float x, float y, const IMouseMod& mod)
{
    // Callers check that captured is set; it is used here without a test.
    IControl* c = captured;
    const bool resized = cornerResizing;
    cornerResizing = false;
    c->OnMouseUp(x, y, mod);
    // OnMouseUp may hide the control or remove all controls. Either clears captured and ends the
    // press, and after a removal c is gone, so c is used again only when it is still the captured
    // one.
    if (captured == c) {
        captured = nullptr;
        c->endPress();
    }
    if (resized)
        SetAllControlsDirty();
    // Hover is not followed during a press, so it catches up with the pointer here.
    trackMouseOver(x, y, mod);
}

void IGraphics::trackMouseOver(float x, float y, const IMouseMod& mod)
{
    if (!mouseOverEnabled)
        return;
    IControl* c = controlAt(x, y);
    if (c != mouseOver) {
        IControl* was = mouseOver;
        // The new hover is stored before OnMouseOut runs. If that hook hides or removes the
        // control, mouseOver is cleared, and the test below then keeps c from being used.
        mouseOver = c;
        if (was)
            was->OnMouseOut();
    }
    if (c && mouseOver == c)
        c->OnMouseOver(x, y, mod);
}

void IGraphics::controlHidden(IControl& control)
{
    // A hidden control gets no release, so its gesture is closed here. Clearing captured stops
    // further drags and makes the later button release do nothing.
    if (captured == &control) {
        captured = nullptr;
        cornerResizing = false;
        control.endPress();
    }
    if (mouseOver == &control)
        mouseOver = nullptr;
}

bool IGraphics::onKey(const KeyEvent& event)
{
    // Keys go to the held control or else to the one under the pointer; there is no separate
    // focus. False tells the caller that the key was not used.
    IControl* c = captured ? captured : controlAt(lastX, lastY);
    if (!c)
        return false;
    return event.down ? c->OnKeyDown(lastX, lastY, event) : c->OnKeyUp(lastX, lastY, event);
}

// A resize the user made on the host's window scales the layout, as the
// corner does; our own requests come back here at the size already set.
// While the corner is dragged the window trails behind our requests, so its
// reports then are no resize of the user's.
void IGraphics::onWindowResized(int pixelWidth, int pixelHeight)
{
    allDirty = true;
    int w = 0, h = 0;
    windowPixelSize(w, h);
    if ((w == pixelWidth && h == pixelHeight) || pixelWidth <= 0 || pixelHeight <= 0 || cornerResizing)
        return;
    const float cs = GetScreenScale();
    // The smaller ratio makes the whole layout fit: 1000 by 500 units in a window of 1500 by 1000
    // at content scale 1 gives min(1.5, 2) = 1.5.
    const float scale = std::min(pixelWidth / (width * cs), pixelHeight / (height * cs));
    // The window already has its size, so passing false avoids answering its report with another
    // request.
    Resize(width, height, scale, false);
}

void IGraphics::onTimer()
{
    showPendingMenu();
    showPendingTextEntry();
    if (idleHook)
        idleHook();
}

bool IGraphics::attached(const IControl* control) const
{
    if (control && control == cornerResizer.get())
        return true;
    // This compares addresses without following the pointer, so it can be asked about a control
    // that has since been deleted.
    return std::any_of(controls.begin(), controls.end(), [control](const auto& c) { return c.get() == control; });
}

void IGraphics::CreatePopupMenu(IControl& control, IPopupMenu& menu, const IRECT& anchor, int valIdx)
{
    // The menu and the control are kept by address. The menu has to live until the timer shows it,
    // while the control may go, since it is looked up again first. A second request before the
    // timer replaces the first.
    pendingMenu = {&control, &menu, anchor, valIdx};
}

void IGraphics::CreateTextEntry(IControl& control, const IText& text, const IRECT& bounds, const char* str, int valIdx)
{
    pendingEntry = {&control, text, bounds, str ? str : "", valIdx};
}

int IGraphics::ShowMessageBox(const char* text, const char* caption, int type)
{
    // With nothing to show the box, the caller gets the answer OK at once.
    if (!messageBoxPresenter)
        return kOK;
    PresentingScope scope(*this);
    return messageBoxPresenter(text ? text : "", caption ? caption : "", type);
}

bool IGraphics::OpenURL(const char* url)
{
    return url && urlOpener && urlOpener(url);
}

void IGraphics::showPendingMenu()
{
    // The request is taken out before the menu is shown, so a timer call during the showing does
    // not open it twice, and a request made meanwhile is not wiped out.
    const PendingMenu p = pendingMenu;
    pendingMenu = {};
    if (!attached(p.control))
        return;
    // Resetting the index keeps an earlier choice from being taken as the new one.
    p.menu->SetChosenItemIdx(-1);
    IPopupMenu* chosen = nullptr;
    if (menuPresenter) {
        PresentingScope scope(*this);
        // The anchor is in layout units and the presenter is given window pixels.
        chosen = menuPresenter(*p.menu, p.anchor.GetScaled(GetTotalScale()));
    }
    // The control, or the whole editor, may have gone while the menu was shown.
    if (WindowIsOpen() && attached(p.control))
        p.control->OnPopupMenuSelection(chosen, p.valIdx);
}

// The entry is cut to the control's length in characters, never inside one.
void IGraphics::showPendingTextEntry()
{
    const PendingEntry p = pendingEntry;
    pendingEntry = {};
    if (!attached(p.control) || !textEntryPresenter)
        return;
    const int length = p.control->GetTextEntryLength();
    std::string result;
    {
        PresentingScope scope(*this);
        // A cancelled entry ends here, and the control's completion hook is not called.
        if (!textEntryPresenter(p.style, p.bounds.GetScaled(GetTotalScale()), p.initial, length, result))
            return;
    }
    result = validUtf8(result.c_str());
    size_t end = 0;
    // n counts characters and end counts bytes: with a limit of 2, a two-byte letter followed by
    // "ab" is cut after byte 3. The text was made valid UTF-8 first so that the steps fall on
    // character boundaries.
    for (int n = 0; end < result.size() && n < length; ++n)
        end = nextCharacter(result, end);
    result.resize(end);
    if (WindowIsOpen() && attached(p.control))
        p.control->OnTextEntryCompletion(result.c_str(), p.valIdx);
}

void IGraphics::setControlValue(int paramIdx, double normalized)
{
    // Negative indices name no parameter, so controls that hold one are not matched.
    if (paramIdx < 0)
        return;
    for (const auto& c : controls)
        if (c->GetParamIdx() == paramIdx)
            c->SetValueFromDelegate(normalized);
}

// --- Drawing --------------------------------------------------------------------

bool IGraphics::needsRepaint() const
{
    if (allDirty || (cornerResizer && cornerResizer->IsDirty()))
        return true;
    return std::any_of(controls.begin(), controls.end(), [](const auto& c) { return c->IsDirty(); });
}

void IGraphics::paint(cairo_t* target)
{
    cr = target;
    cairo_save(cr);
    // SOURCE replaces what the target held, including its alpha; OVER is then set so that the
    // controls blend onto the black.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_font_options_t* options = cairo_font_options_create();
    // Without hinting, glyph shapes and advances are not fitted to the pixel grid, so text keeps
    // its proportions as the scale changes.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    for (const auto& c : controls) {
        if (!c->IsHidden())
            c->Draw(*this);
        // Hidden controls are cleared as well; a mark left on one would keep needsRepaint true
        // after each paint.
        c->ClearDirty();
    }
    if (cornerResizer) {
        if (!cornerResizer->IsHidden())
            cornerResizer->Draw(*this);
        cornerResizer->ClearDirty();
    }
    allDirty = false;
    cairo_restore(cr);
    // Drawing calls test cr, so a call made after this returns without drawing.
    cr = nullptr;
}

void IGraphics::setSource(const IColor& color, const IBlend* blend)
{
    // The weight multiplies the colour's own alpha: alpha 128 with weight 0.5 draws at about a
    // quarter.
    const double weight = blend ? std::clamp(double(blend->mWeight), 0.0, 1.0) : 1.0;
    cairo_set_source_rgba(cr, color.R / 255.0, color.G / 255.0, color.B / 255.0, color.A / 255.0 * weight);
}

template <typename Path>
void IGraphics::fillPath(const IColor& color, const IBlend* blend, Path&& path)
{
    if (!cr || color.A <= 0)
        return;
    cairo_save(cr);
    cairo_scale(cr, GetTotalScale(), GetTotalScale());
    // The path is built after the scaling, so its coordinates are layout units.
    path();
    setSource(color, blend);
    cairo_fill(cr);
    cairo_restore(cr);
}

// A bitmap's frames are scaled once per scale (with a good filter) and then
// copied at whole pixels, which keeps a full repaint fast.
void IGraphics::DrawBitmap(const IBitmap& bitmap, const IRECT& bounds, int frame, const IBlend* blend)
{
    BitmapData* data = bitmap.GetData();
    if (!cr || !data || bitmap.FW() <= 0 || bitmap.FH() <= 0)
        return;
    const double s = GetTotalScale();
    // ClampFrame counts from 1, while the offsets below need an index from 0.
    const int f = bitmap.ClampFrame(frame) - 1;
    int cellW = bitmap.FW(), cellH = bitmap.FH();
    // At scale 1 the bitmap's own surface serves. Otherwise a scaled one is used, and the cell
    // size goes along so that the sums below are in its pixels.
    cairo_surface_t* source = s == 1.0 ? data->surface()
                                       : data->scaledCells(s, bitmap.N(), bitmap.GetFramesAreHorizontal(), f, cellW, cellH);
    // The edges are rounded, not the size, so neighbours meet without a gap: at scale 1.5, units 1
    // to 4 cover pixels 2 to 6, and a bitmap starting at 4 begins at pixel 6. Limiting the size to
    // the cell keeps the next frame out of view.
    const double dx = std::round(bounds.L * s), dy = std::round(bounds.T * s);
    const double w = std::min<double>(cellW, std::round(bounds.R * s) - dx);
    const double h = std::min<double>(cellH, std::round(bounds.B * s) - dy);
    if (w <= 0 || h <= 0)
        return;
    // The sheet is shifted so that the wanted cell lies at the target: frame index 2 with cells 40
    // wide moves it 80 pixels left, and the rectangle shows that cell alone.
    const double sx = bitmap.GetFramesAreHorizontal() ? f * cellW : 0, sy = bitmap.GetFramesAreHorizontal() ? 0 : f * cellH;
    cairo_save(cr);
    cairo_set_source_surface(cr, source, dx - sx, dy - sy);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr, dx, dy, w, h);
    if (blend && blend->mWeight < 1.f) {
        // cairo_fill takes no opacity of its own, so the rectangle becomes a clip and the source
        // is painted through it with the weight as alpha.
        cairo_clip(cr);
        cairo_paint_with_alpha(cr, std::max(0.0, double(blend->mWeight)));
    } else {
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

void IGraphics::DrawText(const IText& text, const char* str, const IRECT& bounds, const IBlend* blend)
{
    if (!cr || !str || !*str || text.mFGColor.A <= 0)
        return;
    // A font ID that was not loaded draws nothing, and MeasureText returns 0 for it.
    const auto font = fonts.find(text.mFont);
    if (font == fonts.end())
        return;
    const std::string utf8 = validUtf8(str);
    cairo_save(cr);
    cairo_scale(cr, GetTotalScale(), GetTotalScale());
    cairo_set_font_face(cr, font->second->face());
    cairo_set_font_size(cr, text.mSize);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    cairo_text_extents_t te;
    cairo_text_extents(cr, utf8.c_str(), &te);
    double x = bounds.L;
    // Alignment uses the advance and not the inked width, so trailing spaces count.
    if (text.mAlign == EAlign::Center)
        x = bounds.MW() - te.x_advance / 2;
    else if (text.mAlign == EAlign::Far)
        x = bounds.R - te.x_advance;
    // y is the baseline. With ascent 12, descent 4 and the middle at 50 it is 54, so the line
    // spans 42 to 58, evenly around the middle.
    double y = bounds.MH() + (fe.ascent - fe.descent) / 2;
    if (text.mVAlign == EVAlign::Top)
        y = bounds.T + fe.ascent;
    else if (text.mVAlign == EVAlign::Bottom)
        y = bounds.B - fe.descent;
    cairo_move_to(cr, x, y);
    // The current point is already set, so the text turns about its starting point; the alignment
    // was worked out for the unturned text.
    if (text.mAngle != 0.f)
        cairo_rotate(cr, text.mAngle * M_PI / 180.0);
    setSource(text.mFGColor, blend);
    cairo_show_text(cr, utf8.c_str());
    cairo_restore(cr);
}

float IGraphics::MeasureText(const IText& text, const char* str)
{
    const auto font = fonts.find(text.mFont);
    if (font == fonts.end() || !str)
        return 0.f;
    // Nothing is drawn, so one pixel is enough to get a context, and text can be measured outside
    // paint. No scale is applied, so the width is in layout units.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* m = cairo_create(scratch);
    cairo_set_font_face(m, font->second->face());
    cairo_set_font_size(m, text.mSize);
    cairo_text_extents_t te;
    const std::string utf8 = validUtf8(str);
    cairo_text_extents(m, utf8.c_str(), &te);
    cairo_destroy(m);
    cairo_surface_destroy(scratch);
    return float(te.x_advance);
}

void IGraphics::FillRect(const IColor& color, const IRECT& b, const IBlend* blend)
{
    fillPath(color, blend, [&] { cairo_rectangle(cr, b.L, b.T, b.W(), b.H()); });
}

void IGraphics::FillRoundRect(const IColor& color, const IRECT& b, float radius, const IBlend* blend)
{
    // A radius above half the shorter side would make the corner arcs overlap.
    const double r = std::clamp(double(radius), 0.0, std::min(b.W(), b.H()) / 2.0);
    fillPath(color, blend, [&] {
        // The new sub-path keeps a line from being drawn to the first arc. Each later arc is
        // joined to the one before by a straight line, which forms the sides.
        cairo_new_sub_path(cr);
        cairo_arc(cr, b.R - r, b.T + r, r, -M_PI / 2, 0);
        cairo_arc(cr, b.R - r, b.B - r, r, 0, M_PI / 2);
        cairo_arc(cr, b.L + r, b.B - r, r, M_PI / 2, M_PI);
        cairo_arc(cr, b.L + r, b.T + r, r, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
    });
}

void IGraphics::FillTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3,
                             const IBlend* blend)
{
    fillPath(color, blend, [&] {
        cairo_move_to(cr, x1, y1);
        cairo_line_to(cr, x2, y2);
        cairo_line_to(cr, x3, y3);
        cairo_close_path(cr);
    });
}

void IGraphics::DrawRect(const IColor& color, const IRECT& b, const IBlend* blend, float thickness)
{
    if (!cr || color.A <= 0)
        return;
    cairo_save(cr);
    cairo_scale(cr, GetTotalScale(), GetTotalScale());
    cairo_rectangle(cr, b.L, b.T, b.W(), b.H());
    // The stroke is centred on the edge, so a thickness of 2 reaches one layout unit outside the
    // rectangle.
    cairo_set_line_width(cr, thickness);
    setSource(color, blend);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void IGraphics::PromptForFile(WDL_String& fileName, WDL_String& folder, EFileAction action, const char* extension)
{
    if (!filePromptPresenter) {
        // An empty file name tells the caller that nothing was chosen; the folder is left as it
        // was.
        fileName.Clear();
        return;
    }
    PresentingScope scope(*this);
    filePromptPresenter(fileName, folder, action, extension ? extension : "");
}

} // namespace iplug::igraphics
