#include "platform/graphics/graphics_editor_host.h"

#include "platform/iplug/ieditor_delegate.h"

namespace iplug::igraphics {

GraphicsEditorHost::GraphicsEditorHost(IEditorDelegate& delegate, int width, int height, int fps)
    : delegate(delegate), width(width), height(height), fps(fps)
{
}

GraphicsEditorHost::~GraphicsEditorHost()
{
    closeEditor();
}

void GraphicsEditorHost::editorPixelSize(int& w, int& h) const
{
    if (open) {
        open->windowPixelSize(w, h);
        return;
    }
    w = width;
    h = height;
    if (closedSize)
        closedSize(w, h);
}

WindowClient* GraphicsEditorHost::openEditor(WindowSystem& window)
{
    if (open)
        return nullptr;
    open = std::make_unique<IGraphics>(delegate, width, height, fps, 1.f);
    open->SetResourcePath(resources);
    open->setIdleHook(idle);
    open->openWindow(&window);
    if (layout)
        layout(open.get());
    delegate.attachEditor(open.get());
    return open.get();
}

void GraphicsEditorHost::closeEditor()
{
    if (!open)
        return;
    delegate.attachEditor(nullptr);
    open->closeWindow();
    open.reset();
}

} // namespace iplug::igraphics
