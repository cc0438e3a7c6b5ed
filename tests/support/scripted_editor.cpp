#include "support/scripted_editor.h"

#include "editor/morvax.commands.h"
#include "platform/graphics/igraphics.h"

using iplug::igraphics::IGraphics;

namespace {

// Draws nothing; it exists to give runCommand() a control in the open editor.
struct MenuStandIn : iplug::igraphics::IControl {
    MenuStandIn() : IControl(iplug::igraphics::IRECT(0, 0, 10, 10), -111) {}
    void Draw(IGraphics&) override {}
};

} // namespace

void ScriptedEditorTest::SetUp()
{
    InstrumentTest::SetUp();
    forgetCommandFoldersForTesting();
    // Set before the prompt exists, because the prompt's questions come back through this pointer.
    replaceBoxes.test = this;
    prompt = std::make_unique<iplug::igraphics::FilePrompt>(std::vector<iplug::igraphics::FileDialogBackend*>{&dialog},
                                                            replaceBoxes);
    open();
}

void ScriptedEditorTest::TearDown()
{
    close();
}

void ScriptedEditorTest::open()
{
    plug->GetEditorHost()->openEditor(window);
    IGraphics* g = plug->GetUI();
    ASSERT_NE(g, nullptr);
    g->setMessageBoxPresenter([this](const char* text, const char* caption, int type) {
        boxes.push_back({text, caption, type});
        if (answers.empty())
            return type == IGraphics::kMB_YESNO ? int(IGraphics::kNO) : int(IGraphics::kOK);
        const int a = answers.front();
        answers.pop_front();
        return a;
    });
    g->setUrlOpener([this](const char* url) {
        urls.push_back(url);
        return true;
    });
    g->setFilePromptPresenter(
        [this](WDL_String& name, WDL_String& folder, iplug::igraphics::EFileAction action, const char* extension) {
            prompt->PromptForFile(name, folder, action, extension);
        });
    menu = g->AttachControl(new MenuStandIn);
}

void ScriptedEditorTest::close()
{
    // Lets a test close the editor itself, although TearDown() closes again.
    if (plug && plug->GetUI())
        plug->GetEditorHost()->closeEditor();
    // The control went with the editor, so the pointer must not outlive it.
    menu = nullptr;
}

void ScriptedEditorTest::run(int command)
{
    runCommand(plug.get(), menu, File::Command(command));
}

int ScriptedEditorTest::Boxes::ShowMessageBox(const char* text, const char* caption, int type)
{
    // Goes through the open editor's own box, so replace questions use the same answers and land
    // in the same list as the others.
    return test->plug->GetUI()->ShowMessageBox(text, caption, type);
}
