// The steps of the headless host's editor mode, from the command line and
// from a script file: every step's syntax, and the values that must be
// refused before anything opens.
#include "host/editor_script.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using host::EditorStep;
using Kind = EditorStep::Kind;

// One row of the table: a step's name and value as typed, and what parsing must make of them. Key
// names and file names are expected in the text, coordinates and other quantities in the numbers,
// and the unused one of the two must stay empty.
struct Accepted {
    const char* name;
    const char* value;
    Kind kind;
    std::vector<double> numbers;
    std::string text;
};

TEST(EditorScript, EveryStepParsesItsValue)
{
    const Accepted cases[] = {
        {"click", "120,40", Kind::click, {120, 40}, ""},
        {"right-click", "1,2", Kind::rightClick, {1, 2}, ""},
        {"double-click", "3.5,4", Kind::doubleClick, {3.5, 4}, ""},
        {"press", "10,20", Kind::press, {10, 20}, ""},
        {"release", "", Kind::release, {}, ""},
        {"drag", "10,20,30,-5", Kind::drag, {10, 20, 30, -5}, ""},
        {"wheel", "5,6,-2", Kind::wheel, {5, 6, -2}, ""},
        {"key", "plus", Kind::key, {}, "plus"},
        {"key-down", "Return", Kind::keyDown, {}, "Return"},
        {"key-up", "a", Kind::keyUp, {}, "a"},
        {"wait", "0", Kind::wait, {0}, ""},
        {"size", "774,441", Kind::size, {774, 441}, ""},
        {"size-scale", "2", Kind::sizeScale, {2}, ""},
        {"content-scale", "1.5", Kind::contentScale, {1.5}, ""},
        {"hide", "", Kind::hide, {}, ""},
        {"reopen", "", Kind::reopen, {}, ""},
        {"set", "65537=0.5", Kind::set, {65537, 0.5}, ""},
        {"show", "", Kind::show, {}, ""},
        {"screenshot", "shot.png", Kind::screenshot, {}, "shot.png"},
        {"screenshot-screen", "all.png", Kind::screenshotScreen, {}, "all.png"},
        {"idle-cpu", "2000", Kind::idleCpu, {2000}, ""},
    };
    for (const Accepted& c : cases) {
        EditorStep step;
        std::string error;
        // An assertion, because the fields of a step that did not parse say nothing.
        ASSERT_TRUE(host::parseEditorStep(c.name, c.value, step, error)) << c.name << ": " << error;
        EXPECT_EQ(step.kind, c.kind) << c.name;
        // Compared without tolerance: the values chosen, such as 3.5 and 65537, are exact as
        // doubles.
        EXPECT_EQ(step.numbers, c.numbers) << c.name;
        EXPECT_EQ(step.text, c.text) << c.name;
        // The same table tells which steps take a value: an empty value in a row, as for release
        // or hide, means the step must report that it takes none.
        EXPECT_EQ(host::editorStepTakesValue(c.name), *c.value != '\0') << c.name;
    }
}

TEST(EditorScript, MalformedStepsAreRefused)
{
    // Some rows are well-formed numbers refused just for their range, such as 1e9 for a wait or
    // 1.5 for a normalised parameter value.
    const std::pair<const char*, const char*> cases[] = {
        {"tap", "1,2"},          // no such step
        {"click", "1"},          // too few numbers
        {"click", "1,2,3"},      // too many
        {"click", "1,,2"},       // an empty number
        {"click", "x,2"},        // no number
        {"click", "1,2px"},      // trailing text
        {"click", "nan,2"},      // not finite
        {"drag", "1,2,3"},
        {"wait", "-1"},          // time runs forward
        {"wait", "1e9"},         // longer than any script needs
        {"size", "0,100"},       // no window without pixels
        {"size", "100000,100"},  // larger than X allows
        {"size-scale", "0"},
        {"content-scale", "-1"},
        {"idle-cpu", "inf"},
        {"set", "1,0.5"},        // an id, "=", a value
        {"set", "1=1.5"},        // normalised values
        {"set", "-1=0.5"},       // ids are unsigned
        {"set", "1.5=0.5"},      // and whole
        {"release", "1,2"},      // takes no value
        {"key", ""},             // needs a key
        {"screenshot", ""},      // needs a file
    };
    for (const auto& [name, value] : cases) {
        // Step and error are new for each row, so a message left by an earlier row cannot satisfy
        // the check below.
        EditorStep step;
        std::string error;
        EXPECT_FALSE(host::parseEditorStep(name, value, step, error)) << name << " " << value;
        EXPECT_FALSE(error.empty()) << name << " " << value;
    }
}

class EditorScriptFile : public testing::Test {
protected:
    std::string write(const std::string& text)
    {
        // The name is the same at each call, so a second script in one test replaces the first.
        const std::string path = folder.path() + "/steps.txt";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed to the reader.
        std::ofstream(path) << text;
        return path;
    }
    ScratchFolder folder;
};

TEST_F(EditorScriptFile, StepsComeInOrderWithCommentsAndBlankLinesSkipped)
{
    std::vector<EditorStep> steps;
    std::string error;
    // Of the five lines, the comment and the blank one yield nothing. The indented wait checks
    // that leading spaces and a trailing comment are dropped, leaving 100 as its value.
    ASSERT_TRUE(host::readEditorScript(write("# open the menu\n\nclick 10,20\n  wait 100   # settle\nhide\n"),
                                       steps, error))
        << error;
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].kind, Kind::click);
    EXPECT_EQ(steps[1].kind, Kind::wait);
    EXPECT_EQ(steps[1].numbers, std::vector<double>{100});
    EXPECT_EQ(steps[2].kind, Kind::hide);
}

TEST_F(EditorScriptFile, ABadLineNamesItsFileAndLine)
{
    std::vector<EditorStep> steps;
    std::string error;
    // The first line is valid and the second has a word too many, so the message must say 2: lines
    // are counted from 1.
    const std::string path = write("click 1,2\nclick 1,2 3,4\n");
    EXPECT_FALSE(host::readEditorScript(path, steps, error));
    EXPECT_NE(error.find(path + ":2:"), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(host::readEditorScript(write("wait soon\n"), steps, error));
    EXPECT_NE(error.find(":1:"), std::string::npos) << error;
    // A file that cannot be opened is refused as well, not read as an empty script.
    EXPECT_FALSE(host::readEditorScript(folder.path() + "/missing.txt", steps, error));
}

} // namespace
