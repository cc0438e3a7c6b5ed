/*
 * Builds the instrument's editor from layout tables and keeps it in step with the instrument. When
 * the host runs the layout callback, the skin is loaded, each table row becomes a control or a
 * one-off action, and controls are attached under numeric tags. Both views live in one graphics
 * context, and switching between them only hides and shows controls by tag, so the tags given at
 * attachment must match the ranges the switch walks. Redraw and update requests travel through
 * atomic flags that the idle call collects.
 */
#include "editor/morvax.editor.h"
#include "editor/desktop_services.h"

#include "core/morvax.h"
#include "editor/morvax.browser_controls.h"
#include "editor/morvax.controls.h"
#include "editor/panel_ids.h"
#include "platform/graphics/graphics_editor_host.h"
#include "platform/graphics/ibitmap_control.h"
#include "platform/graphics/igraphics.h"
#include "platform/graphics/itext_control.h"

#include <cmath>
#include <cstdlib>

using iplug::igraphics::GraphicsEditorHost;
using namespace iplug::igraphics;
using Layout::Attach;
using Layout::ControlRow;
using Layout::Kind;

namespace GUI {

float scaleForSize(int size)
{
    static constexpr float scales[] = {0.25f, 0.375f, 0.5f, 0.70710677f, 1.0f, 2.0f};
    // The size is the table index itself, so the range test must come before the read, and the
    // enum values must stay in step with the six entries.
    return size >= Size50 && size <= Size800 ? scales[size] : 0.f;
}

} // namespace GUI

namespace {

// A control built for panel id 110 holds parameter index -110, so it gets tag 110 with offset 0
// and tag 247 with the second view's offset of 137. Parameter 5 gets 5 and 142 in the same way.
IControl* attachWithTag(IGraphics* g, IControl* control, int offset)
{
    const auto* button = dynamic_cast<const IBWButtonKick*>(control);
    const int id = button ? button->GetId() : std::abs(control->GetParamIdx());
    return g->AttachControl(control, id + offset, "");
}

} // namespace

IControl* attachCorvane(IGraphics* g, IControl* control)
{
    return attachWithTag(g, control, 0);
}

IControl* attachPellimor(IGraphics* g, IControl* control)
{
    return attachWithTag(g, control, kSecondViewTagOffset);
}

namespace {

const IBitmap& skinBitmap(const GUI::Skin& skin, const char* name)
{
    // Static because a reference to it is returned: an unknown name yields this empty bitmap,
    // which must outlive the call.
    static const IBitmap none;
    const Layout::SkinFile* file = Layout::findSkinFile(name);
    // The entry's distance from the start of the table is its index in the skin, which holds only
    // while prepareEditor loads the bitmaps in table order.
    return file ? skin[size_t(file - Layout::kSkinFiles)] : none;
}

IRECT rectOf(const Layout::Rect& r)
{
    return IRECT(float(r.left), float(r.top), float(r.right), float(r.bottom));
}

// The version text of both views: white at half opacity, on no background.
IControl* versionText(const ControlRow& row)
{
    const IText style(24.f, IColor(128, 255, 255, 255), Layout::kFontFile, EAlign::Near, EVAlign::Middle);
    return new ITextControl(rectOf(row.place), Layout::kVersionText, style, COLOR_TRANSPARENT, false);
}

// The control a row builds; none for a row that builds no control here.
IControl* buildControl(const ControlRow& row, const GUI::Skin& skin)
{
    const IRECT r = rectOf(row.place);
    const float x = r.L, y = r.T;
    const IBitmap& bitmap = skinBitmap(skin, row.bitmap);
    const IBitmap& second = skinBitmap(skin, row.bitmapOn);
    switch (row.kind) {
    case Kind::Background: return new IBitmapControl(r, bitmap, row.paramIdx);
    case Kind::Text: return versionText(row);
    case Kind::SizeArea: return new IBWSizeContextControl(r, row.paramIdx);
    case Kind::HotSpot: return new IBWUtilityKick(r, row.paramIdx);
    case Kind::ProgramName: return new IBWPresetName(r, row.paramIdx);
    case Kind::NumberDisplay: return new IBWNumberDisplay(r, bitmap, row.paramIdx);
    // With a bitmap the menu is placed by its top left corner alone; without one it takes the
    // row's whole rectangle.
    case Kind::OptionMenu:
        return row.bitmap ? new IBWOptionMenu(x, y, bitmap, row.paramIdx) : new IBWOptionMenu(r, row.paramIdx);
    case Kind::Lamp: return new IBWBitmapControl(x, y, row.paramIdx, bitmap);
    case Kind::Button: return new IBWButtonKick(x, y, row.paramIdx, bitmap, second);
    case Kind::ProgramMenu: return new IBWPresetMenu(x, y, row.paramIdx, bitmap, second);
    case Kind::Knob: return new IBWKnobControl(x, y, bitmap, row.paramIdx, row.gearing);
    case Kind::TextToggle: return new IBWTextToggle(r, row.paramIdx);
    case Kind::Voices: return new IBWVoicesControl(r, bitmap, row.paramIdx);
    case Kind::Slider: return new IBWParamPanelControl(x, y, bitmap, second, row.paramIdx);
    case Kind::Switch: return new IBWSwitchControl(x, y, bitmap, row.paramIdx);
    // These three kinds are handed on to the builder of the browser's list controls.
    case Kind::ScrollBar:
    case Kind::FileRow:
    case Kind::ProgramCell: return buildBrowserList(row);
    default: return nullptr;
    }
}

// Shared controls get tag -1, which switchView never looks up, so they stay as they are in both
// views. A row of no listed attachment brings its own tag.
void attachRow(IGraphics* g, const ControlRow& row, IControl* control)
{
    switch (row.attach) {
    case Attach::Shared: g->AttachControl(control, -1, ""); break;
    case Attach::Corvane: attachCorvane(g, control); break;
    case Attach::Pellimor: attachPellimor(g, control); break;
    default: g->AttachControl(control, row.tag, ""); break;
    }
}

} // namespace

void attachRows(Morvax& instrument, IGraphics* g, const GUI::Skin& skin, std::span<const ControlRow> rows)
{
    for (const ControlRow& row : rows) {
        // Two kinds of row are actions rather than tagged controls, handled here before
        // buildControl is asked. A row for which that returns null attaches nothing.
        if (row.kind == Kind::ClearMidiLearn) {
            instrument.clearMidiLearn();
        } else if (row.kind == Kind::CornerResizer) {
            // The bounds come from the context's current size, so prepareEditor's resize has to
            // run before the rows are attached.
            g->AttachCornerResizer(new IBWCornerResizer(IRECT(0, 0, float(g->Width()), float(g->Height())),
                                                        float(Layout::kCornerResizerSize)),
                                   EUIResizerMode::Scale, false);
        } else if (IControl* control = buildControl(row, skin)) {
            attachRow(g, row, control);
        }
    }
}

GUI::Skin prepareEditor(Morvax& instrument, IGraphics* g)
{
    GUI::Skin skin;
    for (size_t i = 0; i < skin.size(); ++i)
        skin[i] = g->LoadBitmap(Layout::kSkinFiles[i].name, Layout::kSkinFiles[i].frames, false);
    g->LoadFont(Layout::kFontFile, Layout::kFontFile);
    g->EnableMouseOver(true);
    g->EnableTooltips(false);
    g->EnableMultiTouch(g->PlatformSupportsMultiTouch());
    g->SetScaleConstraints(GUI::kMinScale, GUI::kMaxScale);
    // The layout size stays fixed and only the scale varies, so the tables' coordinates hold at
    // every scale. The limits are set first, so they are in force when the stored scale arrives.
    g->Resize(Layout::kWidth, Layout::kHeight, instrument.editorScale, true);
    return skin;
}

void layoutEditor(Morvax& instrument, IGraphics* g)
{
    const GUI::Skin skin = prepareEditor(instrument, g);
    attachRows(instrument, g, skin, Layout::sharedControls());
    attachRows(instrument, g, skin, Layout::firstViewControls());
    // Comes last because it finds controls by tag: one attached after it would keep its initial
    // visibility whatever the view.
    instrument.switchView();
}

// --- The instrument's side of the editor -----------------------------------------

void Morvax::createGraphics()
{
    editorHost = std::make_unique<GraphicsEditorHost>(*this, config().plugWidth, config().plugHeight);
    editorHost->setResourcePath(resourcePath());
    editorHost->setLayout([this](IGraphics* g) {
        connectDesktopServices(*g);
        layoutEditor(*this, g);
    });
    editorHost->setIdle([this] { idle(); });
    editorHost->setClosedSize([this](int& w, int& h) {
        // The stored scale is clamped here too, as no graphics context applies the limits for a
        // closed editor.
        const float scale = std::clamp(editorScale, GUI::kMinScale, GUI::kMaxScale);
        // The small addition keeps truncation from losing a pixel to float rounding: a product of
        // 599.99994 gives 600, not 599.
        w = int(Layout::kWidth * scale + 1e-4f);
        h = int(Layout::kHeight * scale + 1e-4f);
    });
}

iplug::igraphics::EditorHost* Morvax::GetEditorHost()
{
    return editorHost.get();
}

// Null before createGraphics has made the host, and whenever the host has no graphics context, so
// callers test it or go through editorOpen.
IGraphics* Morvax::GetUI() const
{
    return editorHost ? editorHost->graphics() : nullptr;
}

bool Morvax::editorOpen() const
{
    const IGraphics* g = GetUI();
    return g && g->WindowIsOpen();
}

float Morvax::currentEditorScale() const
{
    // An open window may have been rescaled since the stored value was set, so its own draw scale
    // wins.
    return editorOpen() ? GetUI()->GetDrawScale() : editorScale;
}

void Morvax::switchView()
{
    IGraphics* g = GetUI();
    // A button held down is hidden now and hears no release.
    repeatCountdown.store(-1);
    // The countdown above is stopped even with no window. Past this test g is known to be
    // non-null, which the lambda below relies on.
    if (!editorOpen())
        return;
    // The browser is filled before its controls are shown further down.
    if (altView)
        fillBrowser();
    // Tags without a control are skipped, so the loops may cover ranges with gaps.
    const auto hide = [g](int tag, bool hidden) {
        if (IControl* c = g->GetControlWithTag(tag))
            c->Hide(hidden);
    };
    hide(kPanelBackground, altView);
    hide(kPanelBackgroundAlt, !altView);
    // With altView set, tags 0 to 43 are hidden and 137 to 180 shown; otherwise the reverse.
    for (int i = 0; i <= 43; ++i) {
        hide(i, altView);
        hide(i + kSecondViewTagOffset, !altView);
    }
    // The same pairing for panel ids 110 to 136 and their twins at 247 to 273. Id 109, the view
    // switch, lies in none of the ranges and is left alone.
    for (int i = kPanelVersion; i <= kPanelUnison; ++i) {
        hide(i, altView);
        hide(i + kSecondViewTagOffset, !altView);
    }
    // Ids 52 to 106, the file and program browser, have no twin in the first view: they appear
    // under their plain ids only when altView is set.
    for (int i = kPanelFiles; i < kPanelBackground; ++i)
        hide(i, !altView);
}

void Morvax::resizeUI(GUI::GUISize size)
{
    Synth::resizeUI(GUI::scaleForSize(size));
}

void Morvax::resizeEditorWindow(float scale)
{
    if (editorOpen())
        GetUI()->Resize(Layout::kWidth, Layout::kHeight, scale, true);
}

// Only marks the editor for redrawing: the idle call draws it, and the idle
// work (whose auto-repeat step ends here again) never runs from here.
void Morvax::updateUI()
{
    // Raised first, so a call from another thread or with the window closed leaves the request
    // standing for OnIdle.
    uiDirty.store(true);
    if (onEditorThread() && editorOpen()) {
        GetUI()->SetAllControlsDirty();
        uiDirty.store(false);
    }
}

void Morvax::OnIdle()
{
    // Each exchange clears its flag before the work starts, so a request raised during the work is
    // kept for the next idle call.
    if (repeatDue.exchange(false))
        sendButtonUpdate();
    if (uiPushPending.exchange(false))
        pushValuesToUI();
    if (restorePending.exchange(false))
        restoreWork();
    // Tested last, so a redraw requested by the steps above is served in this same call. Without
    // an editor the flag stays raised.
    if (uiDirty.load() && editor()) {
        editor()->setAllControlsDirty();
        uiDirty.store(false);
    }
}
