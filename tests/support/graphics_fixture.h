#pragma once

#include "platform/graphics/editor_window.h"
#include "platform/graphics/igraphics.h"
#include "platform/iplug/ieditor_delegate.h"
#include "support/scratch_folder.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// The window as the graphics context sees it: what it was asked for.
struct FakeWindow : iplug::igraphics::WindowSystem {
    std::vector<iplug::igraphics::Cursor> cursors;
    std::vector<std::pair<int, int>> resizes;
    double scale = 1.0;

    void setCursor(iplug::igraphics::Cursor c) override { cursors.push_back(c); }
    void requestResize(int w, int h) override { resizes.emplace_back(w, h); }
    double contentScale() const override { return scale; }
};

// A plug-in's parameters and what its editor told the host, in order.
struct GestureDelegate : iplug::IEditorDelegate {
    GestureDelegate() : IEditorDelegate(4) {}
    std::vector<std::string> log; // "begin 1", "perform 1 0.5", "end 1"

    void BeginInformHostOfParamChangeFromUI(int p) override { log.push_back("begin " + std::to_string(p)); }
    void SendParameterValueFromUI(int p, double n) override
    {
        IEditorDelegate::SendParameterValueFromUI(p, n);
        log.push_back("perform " + std::to_string(p));
    }
    void EndInformHostOfParamChangeFromUI(int p) override { log.push_back("end " + std::to_string(p)); }
};

// A scratch folder of resources for one test, removed afterwards.
class ScratchResources {
public:
    const std::string& path() const { return folder.path(); }
    // A vertical strip of flat frames, frame i in colours[i] (0xRRGGBB).
    void writeStrip(const std::string& name, int frameW, int frameH, const std::vector<uint32_t>& colours) const;
    void writeBytes(const std::string& name, const std::string& bytes) const;
    // Roboto from the system's fonts package, as the bundle carries it.
    void copyFont(const std::string& name) const;

private:
    ScratchFolder folder{"morvax-resources"};
};

// A context shown in a fake window, painted into an image surface.
class GraphicsTest : public ::testing::Test {
protected:
    GraphicsTest();
    ~GraphicsTest() override;

    // Paints the whole editor at the window's pixel size.
    void paint();
    // The pixel at window pixel (x, y) as 0xRRGGBB (opaque paint only).
    uint32_t pixel(int x, int y) const;
    void send(iplug::igraphics::PointerEvent::Kind kind, double x, double y, int button = 1);

    ScratchResources resources;
    GestureDelegate delegate;
    FakeWindow window;
    iplug::igraphics::IGraphics g;
    cairo_surface_t* surface = nullptr;
};
