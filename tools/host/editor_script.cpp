/*
 * Turns step names and their values into EditorStep records, singly or from a script file. One
 * table says for each name what kind it is, how many numbers it takes and what separates them.
 * parseEditorStep() looks the name up there, then checks the value's form and after that its
 * range. readEditorScript() passes each line through the same function and stops at the first bad
 * one, putting the path and line number before the message.
 */
#include "host/editor_script.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace host {

namespace {

using Kind = EditorStep::Kind;

struct StepSyntax {
    const char* name;
    Kind kind;
    int numbers; // -1: the value is text; 0: no value
    char separator = ',';
};

// A name missing here is unknown to the parser, so a new Kind needs a row. Only "set" replaces the
// comma: "set 12=0.5" gives the numbers 12 and 0.5.
constexpr StepSyntax kSteps[] = {
    {"click", Kind::click, 2},          {"right-click", Kind::rightClick, 2},
    {"double-click", Kind::doubleClick, 2}, {"press", Kind::press, 2},
    {"release", Kind::release, 0},      {"drag", Kind::drag, 4},
    {"key", Kind::key, -1},             {"key-down", Kind::keyDown, -1},
    {"key-up", Kind::keyUp, -1},        {"wheel", Kind::wheel, 3},
    {"wait", Kind::wait, 1},            {"size", Kind::size, 2},
    {"size-scale", Kind::sizeScale, 1},
    {"content-scale", Kind::contentScale, 1}, {"hide", Kind::hide, 0},
    {"show", Kind::show, 0},            {"reopen", Kind::reopen, 0},
    {"set", Kind::set, 2, '='},         {"screenshot", Kind::screenshot, -1},
    {"screenshot-screen", Kind::screenshotScreen, -1},
    {"idle-cpu", Kind::idleCpu, 1},
};

// The result points into the constant table, so it stays valid; null means an unknown name.
const StepSyntax* syntaxOf(const std::string& name)
{
    for (const StepSyntax& s : kSteps)
        if (name == s.name)
            return &s;
    return nullptr;
}

// Numbers separated by `separator`, exactly `count` of them, all finite.
bool parseNumbers(const std::string& text, int count, char separator, std::vector<double>& out)
{
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, separator)) {
        char* end = nullptr;
        const double v = std::strtod(item.c_str(), &end);
        // An empty item needs its own test, since strtod would read it as 0 with nothing left
        // over. "12px" fails at the "p", and "1e999" overflows to infinity and fails as well.
        if (item.empty() || *end != '\0' || !std::isfinite(v))
            return false;
        out.push_back(v);
    }
    return int(out.size()) == count;
}

constexpr double kLongestMs = 600000, kLargestSide = 16384, kLargestScale = 8, kLargestId = 4294967295.0;

// Times and scales must be positive; positions may be anything the window
// holds or not.
bool valuesFit(Kind kind, const std::vector<double>& n)
{
    // Indexes without checking the size, so the count must have been verified first. A wait of 0
    // passes but a scale of 0 does not; a parameter id must be whole, so 12.5 is refused.
    switch (kind) {
    case Kind::wait:
    case Kind::idleCpu: return n[0] >= 0 && n[0] <= kLongestMs;
    case Kind::size: return n[0] >= 1 && n[1] >= 1 && n[0] <= kLargestSide && n[1] <= kLargestSide;
    case Kind::sizeScale:
    case Kind::contentScale: return n[0] > 0 && n[0] <= kLargestScale;
    case Kind::set: return n[0] >= 0 && n[0] <= kLargestId && n[0] == std::floor(n[0]) && n[1] >= 0 && n[1] <= 1;
    default: return true;
    }
}

} // namespace

// An unknown name also gives false.
bool editorStepTakesValue(const std::string& name)
{
    const StepSyntax* s = syntaxOf(name);
    return s && s->numbers != 0;
}

bool parseEditorStep(const std::string& name, const std::string& value, EditorStep& step, std::string& error)
{
    const StepSyntax* s = syntaxOf(name);
    if (!s) {
        error = "unknown step \"" + name + "\"";
        return false;
    }
    // Clears what an earlier parse left in the step; parseNumbers() appends and then compares the
    // total count, so old numbers would make it fail.
    step = {s->kind, {}, {}};
    if (s->numbers < 0 && value.empty()) {
        error = "\"" + name + "\" needs a value";
        return false;
    }
    if (s->numbers < 0)
        step.text = value;
    else if (s->numbers == 0 && !value.empty()) {
        error = "\"" + name + "\" takes no value";
        return false;
    } else if (s->numbers > 0 && (!parseNumbers(value, s->numbers, s->separator, step.numbers) || !valuesFit(s->kind, step.numbers))) {
        error = "\"" + name + " " + value + "\": expected " + std::to_string(s->numbers) + " number(s) apart by '" +
                s->separator + "' in range";
        return false;
    }
    return true;
}

bool readEditorScript(const std::string& path, std::vector<EditorStep>& steps, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // Without a "#", find() returns npos and the whole line is kept. A "#" inside a file name
        // cuts it off too.
        line = line.substr(0, line.find('#'));
        std::stringstream words(line);
        std::string name, value, extra;
        // Blank and comment lines are skipped but still counted, so reported numbers match the
        // file.
        if (!(words >> name))
            continue;
        words >> value >> extra;
        EditorStep step;
        if (!extra.empty() || !parseEditorStep(name, value, step, error)) {
            error = path + ":" + std::to_string(number) + ": " + (extra.empty() ? error : "one value a step");
            return false;
        }
        // Steps read before a bad line stay in the vector when the function returns false.
        steps.push_back(step);
    }
    return true;
}

} // namespace host
