#pragma once

#include <string>
#include <vector>

namespace host {

// One step of what the headless host does with an open editor: the pointer,
// keys, the host's own resizes, waiting, pictures and measuring.
struct EditorStep {
    enum class Kind {
        click, rightClick, doubleClick, press, release, drag, key, keyDown, keyUp, wheel,
        wait, size, sizeScale, contentScale, hide, show, reopen, set, screenshot, screenshotScreen, idleCpu,
    };
    Kind kind;
    std::vector<double> numbers; // positions, times, scales, or a parameter id and value
    std::string text;            // a key's name or a file
};

// A step from its option name (without the dashes) and its value (empty for
// steps that take none); false with `error` for an unknown name or a value
// that does not fit it.
bool parseEditorStep(const std::string& name, const std::string& value, EditorStep& step, std::string& error);
// Whether the step of that name takes a value.
bool editorStepTakesValue(const std::string& name);
// Steps from a file, one a line ("click 120,40"; "#" starts a comment).
bool readEditorScript(const std::string& path, std::vector<EditorStep>& steps, std::string& error);

} // namespace host
