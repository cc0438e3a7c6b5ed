#pragma once
// An instrument with its editor open in a window of the test's own, whose
// message boxes, file dialogs and web pages are answered from a script and
// recorded, and the option menu's commands run as its menu runs them.
#include "core/properties.h"
#include "platform/dialogs/file_prompt.h"
#include "platform/dialogs/scripted_file_dialog.h"
#include "support/graphics_fixture.h"
#include "support/instrument_fixture.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

class ScriptedEditorTest : public InstrumentTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens the editor of the current instrument and connects the script.
    void open();
    void close();
    void run(int command);

    struct Box {
        std::string text, caption;
        int type;
    };
    // The boxes shown so far, in order.
    std::vector<Box> boxes;
    // Answers in order; once used up a question is answered No and a box OK.
    std::deque<int> answers;
    void answer(int a) { answers.push_back(a); }
    std::vector<std::string> urls;
    iplug::igraphics::ScriptedFileDialog dialog;
    FakeWindow window;
    iplug::igraphics::IControl* menu = nullptr;

private:
    // The file prompt asks before replacing a file through the editor's box.
    struct Boxes : iplug::igraphics::MessageBoxPresenter {
        ScriptedEditorTest* test = nullptr;
        int ShowMessageBox(const char* text, const char* caption, int type) override;
    } replaceBoxes;
    std::unique_ptr<iplug::igraphics::FilePrompt> prompt;
};
