#include "editor/morvax.editor.h"

#include "core/morvax.h"
#include "editor/panel_ids.h"
#include "platform/graphics/graphics_editor_host.h"
#include "platform/graphics/ibitmap_control.h"
#include "platform/graphics/igraphics.h"

#include <cmath>
#include <cstdlib>

using iplug::igraphics::GraphicsEditorHost;
using iplug::igraphics::IBitmapControl;
using iplug::igraphics::IControl;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IRECT;

namespace GUI {

float scaleForSize(int size)
{
    static constexpr float scales[] = {0.25f, 0.375f, 0.5f, 0.70710677f, 1.0f, 2.0f};
    return size >= Size50 && size <= Size800 ? scales[size] : 0.f;
}

} // namespace GUI

namespace {

IControl* attachWithTag(IGraphics* g, IControl* control, int offset)
{
    return g->AttachControl(control, std::abs(control->GetParamIdx()) + offset, "");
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
    g->Resize(Layout::kWidth, Layout::kHeight, instrument.editorScale, true);
    return skin;
}

void layoutEditor(Morvax& instrument, IGraphics* g)
{
    const GUI::Skin skin = prepareEditor(instrument, g);
    const IRECT bounds(0, 0, float(g->Width()), float(g->Height()));
    g->AttachControl(new IBitmapControl(bounds, skin[GUI::kBack], -kPanelBackground), kPanelBackground);
    g->AttachControl(new IBitmapControl(bounds, skin[GUI::kBack2], -kPanelBackgroundAlt), kPanelBackgroundAlt);
    instrument.switchView();
}

// --- The instrument's side of the editor -----------------------------------------

void Morvax::createGraphics()
{
    editorHost = std::make_unique<GraphicsEditorHost>(*this, config().plugWidth, config().plugHeight);
    editorHost->setResourcePath(resourcePath());
    editorHost->setLayout([this](IGraphics* g) { layoutEditor(*this, g); });
    editorHost->setIdle([this] { idle(); });
    editorHost->setClosedSize([this](int& w, int& h) {
        const float scale = std::clamp(editorScale, GUI::kMinScale, GUI::kMaxScale);
        w = int(Layout::kWidth * scale + 1e-4f);
        h = int(Layout::kHeight * scale + 1e-4f);
    });
}

iplug::igraphics::EditorHost* Morvax::GetEditorHost()
{
    return editorHost.get();
}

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
    return editorOpen() ? GetUI()->GetDrawScale() : editorScale;
}

void Morvax::switchView()
{
    IGraphics* g = GetUI();
    if (!editorOpen())
        return;
    if (altView)
        fillBrowser();
    const auto hide = [g](int tag, bool hidden) {
        if (IControl* c = g->GetControlWithTag(tag))
            c->Hide(hidden);
    };
    hide(kPanelBackground, altView);
    hide(kPanelBackgroundAlt, !altView);
    for (int i = 0; i <= 43; ++i) {
        hide(i, altView);
        hide(i + kSecondViewTagOffset, !altView);
    }
    for (int i = kPanelVersion; i <= kPanelUnison; ++i) {
        hide(i, altView);
        hide(i + kSecondViewTagOffset, !altView);
    }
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
    uiDirty.store(true);
    if (onEditorThread() && editorOpen()) {
        GetUI()->SetAllControlsDirty();
        uiDirty.store(false);
    }
}

void Morvax::OnIdle()
{
    if (repeatDue.exchange(false))
        sendButtonUpdate();
    if (uiPushPending.exchange(false))
        pushValuesToUI();
    if (restorePending.exchange(false))
        restoreWork();
    if (uiDirty.load() && editor()) {
        editor()->setAllControlsDirty();
        uiDirty.store(false);
    }
}
