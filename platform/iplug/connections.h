#pragma once

namespace iplug {

// What the plug-in tells its host from the controller side (not the audio
// thread): edits of a parameter and changes of the program list. The VST3
// layer implements it with the component handler; tests record the calls.
class IHostConnection {
public:
    virtual void paramChanged(int id, double normalized) = 0;
    // One edit from the editor in steps: begun, its values, ended. A host
    // link that knows no gestures reports each value as a whole edit.
    virtual void beginEdit(int id) { (void)id; }
    virtual void performEdit(int id, double normalized) { paramChanged(id, normalized); }
    virtual void endEdit(int id) { (void)id; }
    virtual void presetsChanged() = 0;

protected:
    ~IHostConnection() = default;
};

// The open editor as the plug-in reaches it: its controls' values and a
// redraw. Called on the UI thread only. The editor layer implements it;
// tests record the calls.
class IEditorConnection {
public:
    virtual void setControlValue(int paramIdx, double normalized) = 0;
    virtual void setAllControlsDirty() = 0;

protected:
    ~IEditorConnection() = default;
};

} // namespace iplug
