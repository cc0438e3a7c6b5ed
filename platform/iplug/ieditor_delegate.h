#pragma once

#include "platform/iplug/connections.h"
#include "platform/iplug/iparam.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace iplug {

namespace igraphics {
class EditorHost;
}

// Where a parameter change came from.
enum EParamSource { kReset, kHost, kPresetRecall, kUI, kDelegate, kUnknown };

// The parameters and the plug-in's side of the editor: the hooks the
// platform calls when parameters change and the calls that reach the
// editor's controls while one is open.
class IEditorDelegate {
public:
    explicit IEditorDelegate(int nParams);
    virtual ~IEditorDelegate();
    IEditorDelegate(const IEditorDelegate&) = delete;
    IEditorDelegate& operator=(const IEditorDelegate&) = delete;

    int NParams() const { return int(params.size()); }
    // None for an index outside the table: the editor's panel controls carry
    // negative ids where a parameter index would be.
    IParam* GetParam(int paramIdx) { return hasParam(paramIdx) ? params[size_t(paramIdx)].get() : nullptr; }
    const IParam* GetParam(int paramIdx) const { return hasParam(paramIdx) ? params[size_t(paramIdx)].get() : nullptr; }
    bool hasParam(int paramIdx) const { return paramIdx >= 0 && paramIdx < NParams(); }

    // A parameter changed; the plug-in applies it.
    virtual void OnParamChange(int paramIdx) { (void)paramIdx; }
    virtual void OnParamChange(int paramIdx, EParamSource source, int sampleOffset = -1);
    // After a parameter change, for the editor's side; nothing here.
    virtual void OnParamChangeUI(int paramIdx, EParamSource source);

    // Every parameter announced again in index order.
    void OnParamReset(EParamSource source);

    // Runs the hooks of one changed parameter: OnParamChange, then
    // OnParamChangeUI. The plug-in layer above may hand it to another thread.
    virtual void dispatchParamChange(int paramIdx, EParamSource source);

    // Gives the open editor's controls of `paramIdx` the value; nothing
    // without an editor. UI thread only.
    void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized);

    // The editor that is open, or none. Attached and detached on the UI
    // thread, which the plug-in then knows as such.
    void attachEditor(IEditorConnection* editor);
    IEditorConnection* editor() const { return openEditor.load(); }
    bool onUIThread() const { return uiThread.load() == std::this_thread::get_id(); }

    // An edit in the editor, as one gesture: begun at the press, the values
    // while the control moves, ended at the release, so that the host records
    // one undo step and one automation touch.
    virtual void BeginInformHostOfParamChangeFromUI(int paramIdx) { (void)paramIdx; }
    virtual void SendParameterValueFromUI(int paramIdx, double normalized);
    virtual void EndInformHostOfParamChangeFromUI(int paramIdx) { (void)paramIdx; }

    // What the host's editor view opens the editor through; none for a
    // plug-in without an editor.
    virtual igraphics::EditorHost* GetEditorHost() { return nullptr; }

private:
    std::vector<std::unique_ptr<IParam>> params;
    std::atomic<IEditorConnection*> openEditor{nullptr};
    std::atomic<std::thread::id> uiThread{};
};

} // namespace iplug
