#pragma once

#include "platform/graphics/editor_window.h"
#include "platform/graphics/igraphics.h"

#include <functional>
#include <memory>
#include <string>

namespace iplug {
class IEditorDelegate;
}

namespace iplug::igraphics {

// The plug-in's side of the editor view: at each opening a fresh graphics
// context of the plug-in's size at draw scale 1, shown in the window, with
// the layout run while the window is open; at closing the context and all
// its controls are destroyed. One editor at a time.
class GraphicsEditorHost : public EditorHost {
public:
    using LayoutFunc = std::function<void(IGraphics* graphics)>;
    using SizeFunc = std::function<void(int& width, int& height)>;

    GraphicsEditorHost(IEditorDelegate& delegate, int width, int height, int fps = 60);
    ~GraphicsEditorHost() override;

    void setLayout(LayoutFunc f) { layout = std::move(f); }
    void setResourcePath(const std::string& folder) { resources = folder; }
    // The plug-in's idle work, run at each tick of the window's timer.
    void setIdle(std::function<void()> f) { idle = std::move(f); }
    // The window's pixel size while no editor is open.
    void setClosedSize(SizeFunc f) { closedSize = std::move(f); }

    // The open editor's context, or none.
    IGraphics* graphics() const { return open.get(); }

    void editorPixelSize(int& width, int& height) const override;
    WindowClient* openEditor(WindowSystem& window) override;
    void closeEditor() override;

private:
    IEditorDelegate& delegate;
    int width, height, fps;
    std::string resources;
    LayoutFunc layout;
    SizeFunc closedSize;
    std::function<void()> idle;
    std::unique_ptr<IGraphics> open;
    // A context closed while it showed a popup, kept until the next opening.
    std::unique_ptr<IGraphics> retired;
};

} // namespace iplug::igraphics
