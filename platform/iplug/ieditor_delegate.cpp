/*
 * Holds the parameter table and passes changes both ways. An edit from the editor is stored in its
 * parameter first and then announced by index, so the hooks read the new value from the parameter.
 * Values for the controls go to whichever editor is attached.
 */
#include "platform/iplug/ieditor_delegate.h"

namespace iplug {

IEditorDelegate::IEditorDelegate(int nParams)
{
    params.reserve(size_t(nParams));
    for (int i = 0; i < nParams; ++i)
        params.push_back(std::make_unique<IParam>());
}

IEditorDelegate::~IEditorDelegate() = default;

void IEditorDelegate::OnParamChange(int paramIdx, EParamSource, int)
{
    // Source and offset are dropped here, so a plug-in that needs neither overrides just the
    // one-argument form.
    OnParamChange(paramIdx);
}

void IEditorDelegate::OnParamChangeUI(int, EParamSource) {}

void IEditorDelegate::OnParamReset(EParamSource source)
{
    for (int i = 0; i < NParams(); ++i)
        dispatchParamChange(i, source);
}

void IEditorDelegate::dispatchParamChange(int paramIdx, EParamSource source)
{
    OnParamChange(paramIdx, source);
    OnParamChangeUI(paramIdx, source);
}

void IEditorDelegate::SendParameterValueFromDelegate(int paramIdx, double value, bool normalized)
{
    IEditorConnection* open = editor();
    if (!open || paramIdx < 0 || paramIdx >= NParams())
        return;
    open->setControlValue(paramIdx, normalized ? value : GetParam(paramIdx)->ToNormalized(value));
}

void IEditorDelegate::SendParameterValueFromUI(int paramIdx, double normalized)
{
    if (!hasParam(paramIdx))
        return;
    GetParam(paramIdx)->SetNormalized(normalized);
    dispatchParamChange(paramIdx, kUI);
}

void IEditorDelegate::attachEditor(IEditorConnection* editor)
{
    // Stored before the editor, so a thread that sees the new pointer also sees its UI thread.
    uiThread.store(std::this_thread::get_id());
    openEditor.store(editor);
}

} // namespace iplug
