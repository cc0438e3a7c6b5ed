#include "platform/graphics/graphics_editor_host.h"

#include "platform/graphics/popup_presenters.h"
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
    if (retired && !retired->IsPresenting())
        retired.reset();
    open = std::make_unique<IGraphics>(delegate, width, height, fps, 1.f);
    open->SetResourcePath(resources);
    open->setIdleHook(idle);
    open->openWindow(&window);
    // Attached first: the layout runs on the UI thread, and what it fills at
    // its end (the browser's rows) is drawn only from the thread known as such.
    delegate.attachEditor(open.get());
    if (WindowPopups* popups = window.popups())
        installPopupPresenters(*open, *popups);
    if (layout)
        layout(open.get());
    return open.get();
}

void GraphicsEditorHost::closeEditor()
{
    if (!open)
        return;
    delegate.attachEditor(nullptr);
    open->closeWindow();
    // Closed from inside a popup (the host closed the editor meanwhile): the
    // popup's caller still runs in the context, which goes at the next opening.
    if (open->IsPresenting()) {
        retired = std::move(open);
        return;
    }
    removePopupPresenters(*open);
    open.reset();
}

} // namespace iplug::igraphics
