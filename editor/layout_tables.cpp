/*
 * Holds the editor's layout as constant tables: the skin's pictures with their frame sizes, the
 * control rows of each view, and the titled frames around groups of controls. Small constexpr
 * builders turn a position, a panel id or a parameter number into a full row, so nothing is
 * computed into the tables at run time. Callers take the tables as spans and ask boundsOf for a
 * row's rectangle. Where a row gives a position but no size, boundsOf looks its bitmap up in the
 * skin table, so a picture's frame size there also decides how large such a control is.
 */
#include "editor/layout_tables.h"

#include <cstring>
#include <string_view>

namespace Layout {

// The last two numbers are the width and height of one frame, which boundsOf uses as a control's
// size. The number before them fits the choices of a switch: switch4.png has 4 and its legend
// OFF|CHO|PHA|ENS has four entries. Keep the array size equal to the entries: with fewer entries
// than 24 the rest would be zeroed, and findSkinFile would hand their names to strcmp.
const SkinFile kSkinFiles[24] = {
    {"back.jpg", 1, kWidth, kHeight},
    {"back2.jpg", 1, kWidth, kHeight},
    {"button.png", 2, 72, 72},
    {"button2_off.png", 2, 60, 60},
    {"button2_on.png", 2, 60, 60},
    {"button2_w_off.png", 2, 60, 60},
    {"button2_w_on.png", 2, 60, 60},
    {"button_led_off.png", 2, 72, 72},
    {"button_led_on.png", 2, 72, 72},
    {"digits.png", 12, 50, 64},
    {"digits_green.png", 12, 50, 64},
    {"digits_small.png", 12, 22, 36},
    {"learn.png", 2, 74, 18},
    {"learn2.png", 2, 20, 20},
    {"knob.png", 65, 96, 96},
    {"knob_gray.png", 65, 96, 96},
    {"led_flat.png", 1, 28, 28},
    {"lever.png", 1, 76, kSliderLength},
    {"handle.png", 1, 76, 40},
    {"menu.png", 2, 120, 48},
    {"switch2.png", 2, 96, 44},
    {"switch3.png", 3, 96, 96},
    {"switch4.png", 4, 96, 96},
    {"switch5.png", 5, 96, 96},
};

// Searches the table from the top for an exact, case-sensitive name and returns a pointer into it,
// which stays valid for the whole run and is not the caller's to free. The answer is null for an
// unknown name, so callers must test it.
const SkinFile* findSkinFile(const char* name)
{
    // Rows without a picture carry a null bitmap, and boundsOf passes it on unchecked; strcmp must
    // not see it.
    if (name)
        for (const SkinFile& f : kSkinFiles)
            if (std::strcmp(f.name, name) == 0)
                return &f;
    return nullptr;
}

namespace {

// Added to the tags of the second view, so that a control shown in both views has two different
// tags. For the tags to stay apart, it must be larger than the span of panel ids and parameter
// numbers in use.
constexpr int kOffset = kSecondViewTagOffset;

// One builder per kind of row, so each table line reads as one control.
constexpr Rect at(int x, int y) { return {x, y, x, y}; }

// The base of all the other builders. A place made with at() has equal corners, so it holds only a
// position and leaves the size to boundsOf.
constexpr ControlRow row(Kind kind, Attach attach, Rect place, const char* bitmap, const char* bitmapOn,
                         int paramIdx, int tag, const char* label = nullptr, const char* legend = nullptr)
{
    // The values go in by position, so their order must match the fields of ControlRow. The 0.0f
    // is the gearing and the 0 the item; builders that need other values set them afterwards.
    return {kind, attach, place, bitmap, bitmapOn, paramIdx, tag, 0.0f, 0, label, legend};
}

// A row without place, bitmap, parameter or tag; boundsOf gives it an empty rectangle.
constexpr ControlRow clearLearn() { return row(Kind::ClearMidiLearn, Attach::None, {}, nullptr, nullptr, -1, -1); }

// Pellimor rows get the shifted tag, all others the plain id. HOLD, for example, is tagged
// kPanelHold in the first view and kPanelHold + kOffset in the second. Parameter numbers pass
// through here as well as panel ids, so the two ranges must not overlap if a tag is to mean one
// control.
constexpr int viewTag(Attach attach, int id) { return attach == Attach::Pellimor ? id + kOffset : id; }

// The row is Explicit and its tag is taken as given, so a text in the second view must add kOffset
// itself, as the version line there does.
constexpr ControlRow text(Rect r, int tag) { return row(Kind::Text, Attach::Explicit, r, nullptr, nullptr, -1, tag); }

// For controls that belong to no parameter. Without a bitmap the rectangle must have a real size,
// since boundsOf would find nothing to measure and return an empty one.
constexpr ControlRow panel(Kind kind, Attach view, Rect r, int id, const char* bitmap = nullptr,
                           const char* label = nullptr)
{
    // A panel id is stored negated in the parameter field, which keeps it apart from parameter
    // numbers, counted from 0 up. An id of 0 would read as parameter 0, and an id of 1 as the -1
    // of rows that have neither.
    return row(kind, view, r, bitmap, nullptr, -id, viewTag(view, id), label);
}

// Sized by its off picture alone: HOLD at 1304, 980 with a 72 by 72 frame covers 1304, 980 to
// 1376, 1052.
constexpr ControlRow button(Attach view, int x, int y, int id, const char* off, const char* on, const char* label)
{
    return row(Kind::Button, view, at(x, y), off, on, -id, viewTag(view, id), label);
}

// The bitmap must not be null here, because a string_view is made from it.
constexpr ControlRow knob(Attach view, int x, int y, const char* bitmap, int param, const char* label,
                          const char* legend = nullptr)
{
    ControlRow r = row(Kind::Knob, view, at(x, y), bitmap, nullptr, param, viewTag(view, param), label, legend);
    // The file name decides the gearing: switch4.png gets 1, knob.png and knob_gray.png get 4. A
    // stepped picture under a name that does not begin with "switch" would be geared like a knob.
    r.gearing = std::string_view(bitmap).starts_with("switch") ? 1.0f : 4.0f;
    return r;
}

// For parameter controls other than knobs and sliders; the gearing stays 0. The place may be a
// full rectangle, or a bare position if there is a bitmap to measure.
constexpr ControlRow param(Kind kind, Attach view, Rect r, const char* bitmap, int param, const char* label,
                           const char* legend = nullptr)
{
    return row(kind, view, r, bitmap, nullptr, param, viewTag(view, param), label, legend);
}

// Sliders exist in the first view only, so the tag is the plain parameter number. The two-digit
// code travels in the legend field: its first digit is the group and its second the place in it,
// so "23" is the third slider of DCO 2.
constexpr ControlRow slider(int x, int y, int param, const char* code, const char* label)
{
    return row(Kind::Slider, Attach::Corvane, at(x, y), "handle.png", "lever.png", param, param, label, code);
}

// Rows are 34 apart: row 0 starts at 685 and row 9 at 685 + 306 = 991. The tags run on from
// kPanelFileRow, so the ten ids from there must stay free for these rows.
constexpr ControlRow fileRow(int i)
{
    ControlRow r = row(Kind::FileRow, Attach::Explicit, at(1571, 685 + 34 * i), nullptr, nullptr, -1,
                       kPanelFileRow + i);
    r.item = i;
    return r;
}

constexpr ControlRow programCell(int column, int line)
{
    const int index = 13 * column + line;
    ControlRow r = row(Kind::ProgramCell, Attach::Explicit, at(57 + 416 * column, 685 + 34 * line), nullptr,
                       nullptr, -1, kPanelProgramRow + index);
    r.item = index;
    return r;
}

// Here the item field holds how many rows are visible at once, not an index as in fileRow and
// programCell.
constexpr ControlRow scrollBar(Rect r, int id, int visibleRows)
{
    ControlRow bar = row(Kind::ScrollBar, Attach::Explicit, r, nullptr, nullptr, -id, id);
    bar.item = visibleRows;
    return bar;
}

constexpr Attach C = Attach::Corvane;
// Of these three only P shifts a row's tag, through viewTag.
constexpr Attach P = Attach::Pellimor;
constexpr Attach X = Attach::Explicit;
// Both pictures of an off and on pair need the same frame size in kSkinFiles, since boundsOf
// measures only the off one. It is 72 by 72 for this pair and 60 by 60 for the two below.
constexpr const char* kLedOff = "button_led_off.png";
constexpr const char* kLedOn = "button_led_on.png";
constexpr const char* kOff2 = "button2_off.png";
constexpr const char* kOn2 = "button2_on.png";
constexpr const char* kWhiteOff = "button2_w_off.png";
constexpr const char* kWhiteOn = "button2_w_on.png";

constexpr ControlRow kShared[] = {
    row(Kind::Background, Attach::Explicit, {0, 0, kWidth, kHeight}, "back.jpg", nullptr, -kPanelBackground,
        kPanelBackground),
    row(Kind::Background, Attach::Explicit, {0, 0, kWidth, kHeight}, "back2.jpg", nullptr,
        -kPanelBackgroundAlt, kPanelBackgroundAlt),
    row(Kind::SizeArea, Attach::Shared, {0, 0, kWidth, kHeight}, nullptr, nullptr, -kPanelSizeMenu, -1),
    row(Kind::CornerResizer, Attach::Resizer, {0, 0, kWidth, kHeight}, nullptr, nullptr, -1, -1),
    row(Kind::HotSpot, Attach::Shared, {19, 2, 51, 54}, nullptr, nullptr, -kPanelViewSwitch, -1, "VIEW"),
};

// The slider positions step by about 112 in two lines, at 344 and 680. Each handle is 76 wide, so
// a step below that would make neighbours overlap.
constexpr ControlRow kFirstView[] = {
    text({44, 214, 300, 238}, kPanelVersion),
    panel(Kind::ProgramName, C, {558, 132, 1186, 184}, kPanelProgramName),
    panel(Kind::NumberDisplay, C, {94, 278, 238, 366}, kPanelProgramDisplay, "digits.png", "PROGRAM"),
    panel(Kind::NumberDisplay, C, {330, 278, 474, 366}, kPanelParamNumberDisplay, "digits.png", "PARAMETER"),
    panel(Kind::NumberDisplay, C, {330, 414, 474, 502}, kPanelValueDisplay, "digits_green.png", "VALUE"),
    panel(Kind::OptionMenu, C, at(60, 446), kPanelOptionMenu, "menu.png", "MENU"),
    panel(Kind::Lamp, C, at(130, 608), kPanelEditedLed, "led_flat.png", "EDITED"),
    button(C, 64, 696, kPanelDown, "button.png", "button.png", "\u2212"),
    button(C, 152, 696, kPanelUp, "button.png", "button.png", "+"),
    button(C, 342, 696, kPanelProgramMode, kLedOff, kLedOn, "PROG"),
    button(C, 430, 696, kPanelParamMode, kLedOff, kLedOn, "PARAM"),
    button(C, 140, 980, kPanelDigit1, "button.png", "button.png", "1"),
    button(C, 228, 980, kPanelDigit2, "button.png", "button.png", "2"),
    button(C, 316, 980, kPanelDigit3, "button.png", "button.png", "3"),
    button(C, 404, 980, kPanelDigit4, "button.png", "button.png", "4"),
    button(C, 492, 980, kPanelDigit5, "button.png", "button.png", "5"),
    button(C, 580, 980, kPanelDigit6, "button.png", "button.png", "6"),
    button(C, 668, 980, kPanelDigit7, "button.png", "button.png", "7"),
    button(C, 756, 980, kPanelDigit8, "button.png", "button.png", "8"),
    row(Kind::ProgramMenu, C, at(930, 980), "button.png", "button.png", -kPanelProgramMenu, kPanelProgramMenu,
        "LIST"),
    clearLearn(),
    button(C, 1018, 980, kPanelMidiLearn, kLedOff, kLedOn, "LEARN"),
    panel(Kind::Lamp, C, at(1017, 1068), kPanelMidiLearnLed, "learn.png"),
    button(C, 1304, 980, kPanelHold, kLedOff, kLedOn, "HOLD"),
    button(C, 1392, 980, kPanelChordMemory, kLedOff, kLedOn, "CHORD"),
    button(C, 1480, 980, kPanelPoly, kLedOff, kLedOn, "POLY"),
    button(C, 1568, 980, kPanelUnison, kLedOff, kLedOn, "UNISON"),
    knob(C, 1228, 98, "knob.png", kVolume, "VOLUME"),
    knob(C, 1340, 98, "knob.png", kTune, "TUNE"),
    knob(C, 1478, 98, "knob.png", kBend, "BEND"),
    param(Kind::TextToggle, C, {1576, 72, 1683, 96}, nullptr, kModWheelDestination, nullptr),
    knob(C, 1590, 98, "knob.png", kModWheelFrequency, "MOD RATE"),
    knob(C, 1752, 98, "switch4.png", kEffectsMode, "EFFECT", "OFF|CHO|PHA|ENS"),
    knob(C, 1905, 98, "knob.png", kEffectsSpeedIntensity, "SPEED"),
    param(Kind::Voices, C, {1768, 974, 1906, 1050}, "digits_small.png", kVoices, "VOICES"),
    knob(C, 1926, 980, "knob.png", kSpread, "SPREAD"),
    slider(560, 344, kDCO1Octave, "11", "OCTAVE"),
    slider(672, 344, kDCO1Waveform, "12", "WAVE"),
    slider(784, 344, kDCO1PWPWM, "13", "PW/PWM"),
    slider(896, 344, kDCO1PWMFrequency, "14", "PWM RATE"),
    slider(1012, 344, kDCO2Octave, "21", "OCTAVE"),
    slider(1124, 344, kDCO2Waveform, "22", "WAVE"),
    slider(1236, 344, kDCO2Interval, "23", "INTERVAL"),
    slider(1348, 344, kDCO2Detune, "24", "DETUNE"),
    slider(1464, 344, kVCFCutoff, "31", "CUTOFF"),
    slider(1576, 344, kVCFResonance, "32", "RESO"),
    slider(1688, 344, kVCFKBDTrack, "33", "KBD TRK"),
    slider(1800, 344, kVCFEGIntensity, "34", "EG INT"),
    slider(1912, 344, kVCFType, "35", "SLOPE"),
    slider(560, 680, kEG1Attack, "41", "ATTACK"),
    slider(672, 680, kEG1Decay, "42", "DECAY"),
    slider(784, 680, kEG1Sustain, "43", "SUSTAIN"),
    slider(896, 680, kEG1Release, "44", "RELEASE"),
    slider(1012, 680, kVCAEGMode, "51", "VCA EG"),
    slider(1124, 680, kEG2Attack, "52", "ATTACK"),
    slider(1236, 680, kEG2Decay, "53", "DECAY"),
    slider(1348, 680, kEG2Sustain, "54", "SUSTAIN"),
    slider(1460, 680, kEG2Release, "55", "RELEASE"),
    slider(1576, 680, kMGFrequency, "61", "RATE"),
    slider(1688, 680, kMGDelay, "62", "DELAY"),
    slider(1800, 680, kMGDCO, "63", "DCO"),
    slider(1912, 680, kMGVCF, "64", "VCF"),
};

// Each parameter with a row in kFirstView has one here too, under the same parameter number but a
// shifted tag. A parameter added to one view needs a row in the other to be reachable in both.
constexpr ControlRow kSecondView[] = {
    text({1422, 1068, 1678, 1092}, kPanelVersion + kOffset),
    panel(Kind::ProgramName, P, {988, 440, 1389, 476}, kPanelProgramName),
    panel(Kind::HotSpot, P, {1132, 496, 1172, 598}, kPanelDown, nullptr, "\u2212"),
    panel(Kind::NumberDisplay, P, {1188, 502, 1332, 590}, kPanelProgramDisplay, "digits.png", "PROGRAM"),
    panel(Kind::HotSpot, P, {1350, 496, 1390, 598}, kPanelUp, nullptr, "+"),
    panel(Kind::OptionMenu, P, {988, 506, 1096, 538}, kPanelOptionMenu, nullptr, "MENU"),
    clearLearn(),
    panel(Kind::Lamp, P, at(995, 572), kPanelMidiLearnLed, "learn2.png"),
    panel(Kind::HotSpot, P, {988, 566, 1096, 598}, kPanelMidiLearn, nullptr, "LEARN"),
    button(P, 344, 484, kPanelHold, kWhiteOff, kWhiteOn, "HOLD"),
    button(P, 416, 484, kPanelChordMemory, kOff2, kOn2, "CHORD"),
    button(P, 488, 484, kPanelPoly, kOff2, kOn2, "POLY"),
    button(P, 560, 484, kPanelUnison, kOff2, kOn2, "UNISON"),
    param(Kind::Voices, P, {654, 486, 792, 562}, "digits_small.png", kVoices, "VOICES"),
    knob(P, 838, 484, "knob.png", kSpread, "SPREAD"),
    button(P, 1444, 484, kPanelDigit1, kWhiteOff, kWhiteOn, "1"),
    button(P, 1516, 484, kPanelDigit2, kWhiteOff, kWhiteOn, "2"),
    button(P, 1588, 484, kPanelDigit3, kWhiteOff, kWhiteOn, "3"),
    button(P, 1660, 484, kPanelDigit4, kWhiteOff, kWhiteOn, "4"),
    button(P, 1732, 484, kPanelDigit5, kWhiteOff, kWhiteOn, "5"),
    button(P, 1804, 484, kPanelDigit6, kWhiteOff, kWhiteOn, "6"),
    button(P, 1876, 484, kPanelDigit7, kWhiteOff, kWhiteOn, "7"),
    button(P, 1948, 484, kPanelDigit8, kWhiteOff, kWhiteOn, "8"),
    knob(P, 52, 60, "knob_gray.png", kVolume, "VOLUME"),
    knob(P, 180, 60, "knob_gray.png", kTune, "TUNE"),
    knob(P, 52, 268, "knob_gray.png", kBend, "BEND"),
    param(Kind::TextToggle, P, {166, 224, 273, 248}, nullptr, kModWheelDestination, nullptr),
    knob(P, 180, 268, "knob_gray.png", kModWheelFrequency, "MOD RATE"),
    knob(P, 52, 484, "switch4.png", kEffectsMode, "EFFECT", "OFF|CHO|PHA|ENS"),
    knob(P, 180, 484, "knob.png", kEffectsSpeedIntensity, "SPEED"),
    knob(P, 342, 60, "switch3.png", kDCO1Octave, "OCTAVE", "16'|8'|4'"),
    knob(P, 470, 60, "switch3.png", kDCO1Waveform, "WAVE", "SAW|PW|PWM"),
    knob(P, 598, 60, "knob.png", kDCO1PWPWM, "PW/PWM"),
    knob(P, 726, 60, "knob.png", kDCO1PWMFrequency, "PWM RATE"),
    knob(P, 342, 268, "switch3.png", kDCO2Octave, "OCTAVE", "16'|8'|4'"),
    knob(P, 470, 268, "switch3.png", kDCO2Waveform, "WAVE", "OFF|SAW|SQR"),
    knob(P, 598, 268, "switch5.png", kDCO2Interval, "INTERVAL", "1|\u22123|3|4|5"),
    knob(P, 726, 268, "knob.png", kDCO2Detune, "DETUNE"),
    knob(P, 886, 60, "knob.png", kVCFCutoff, "CUTOFF"),
    knob(P, 1014, 60, "knob.png", kVCFResonance, "RESONANCE"),
    knob(P, 1142, 60, "knob.png", kVCFEGIntensity, "EG INT"),
    knob(P, 1270, 60, "knob.png", kVCFKBDTrack, "KBD TRACK"),
    param(Kind::Switch, P, at(1406, 80), "switch2.png", kVCFType, "SLOPE", "12dB|24dB"),
    knob(P, 1550, 60, "knob.png", kEG1Attack, "ATTACK"),
    knob(P, 1678, 60, "knob.png", kEG1Decay, "DECAY"),
    knob(P, 1806, 60, "knob.png", kEG1Sustain, "SUSTAIN"),
    knob(P, 1934, 60, "knob.png", kEG1Release, "RELEASE"),
    knob(P, 886, 268, "knob.png", kMGFrequency, "RATE"),
    knob(P, 1014, 268, "knob.png", kMGDelay, "DELAY"),
    knob(P, 1142, 268, "knob.png", kMGDCO, "DCO"),
    knob(P, 1270, 268, "knob.png", kMGVCF, "VCF"),
    param(Kind::Switch, P, at(1436, 288), "switch2.png", kVCAEGMode, "VCA EG", "EG2|EG1"),
    knob(P, 1550, 268, "knob.png", kEG2Attack, "ATTACK"),
    knob(P, 1678, 268, "knob.png", kEG2Decay, "DECAY"),
    knob(P, 1806, 268, "knob.png", kEG2Sustain, "SUSTAIN"),
    knob(P, 1934, 268, "knob.png", kEG2Release, "RELEASE"),
};

// The tags are plain, as these rows are Explicit. The counts given to the scroll bars, 10 and 39,
// must equal the number of file rows and program cells listed below them. The controls lie within
// the frames PROGRAMS, SOURCE and FILES of kSecondSections.
constexpr ControlRow kBrowser[] = {
    button(X, 1400, 682, kPanelFactoryPrograms, kOff2, kOn2, "FACTORY"),
    button(X, 1488, 682, kPanelFiles, kOff2, kOn2, "FILES"),
    button(X, 1444, 820, kPanelInternalPrograms, kOff2, kOn2, "INTERNAL"),
    row(Kind::Switch, X, at(1454, 944), "switch2.png", nullptr, -kPanelLoadMode, kPanelLoadMode, "ON CLICK",
        "COPY|GO"),
    scrollBar({1986, 684, 2018, 1024}, kPanelFileScroll, 10),
    scrollBar({1304, 684, 1336, 1126}, kPanelProgramScroll, 39),
    fileRow(0), fileRow(1), fileRow(2), fileRow(3), fileRow(4),
    fileRow(5), fileRow(6), fileRow(7), fileRow(8), fileRow(9),
    programCell(0, 0), programCell(0, 1), programCell(0, 2), programCell(0, 3), programCell(0, 4),
    programCell(0, 5), programCell(0, 6), programCell(0, 7), programCell(0, 8), programCell(0, 9),
    programCell(0, 10), programCell(0, 11), programCell(0, 12),
    programCell(1, 0), programCell(1, 1), programCell(1, 2), programCell(1, 3), programCell(1, 4),
    programCell(1, 5), programCell(1, 6), programCell(1, 7), programCell(1, 8), programCell(1, 9),
    programCell(1, 10), programCell(1, 11), programCell(1, 12),
    programCell(2, 0), programCell(2, 1), programCell(2, 2), programCell(2, 3), programCell(2, 4),
    programCell(2, 5), programCell(2, 6), programCell(2, 7), programCell(2, 8), programCell(2, 9),
    programCell(2, 10), programCell(2, 11), programCell(2, 12),
};

// Each entry is a title and its frame. Nothing ties a control to its section, so moving a group
// means changing both its rows and its rectangle here.
constexpr Section kFirstSections[] = {
    {"PROGRAM \u00b7 PARAMETER", {28, 262, 518, 884}},
    {"KEYPAD", {28, 912, 1158, 1150}},
    {"PLAY MODE", {1280, 912, 1664, 1150}},
    {"VOICES", {1690, 912, 2040, 1150}},
    {"MASTER", {1206, 40, 1704, 236}},
    {"EFFECTS", {1716, 40, 2040, 236}},
    {"DCO 1", {540, 262, 984, 546}},
    {"DCO 2", {992, 262, 1436, 546}},
    {"VCF", {1444, 262, 2040, 546}},
    {"EG 1", {540, 604, 984, 884}},
    {"VCA \u00b7 EG 2", {992, 604, 1556, 884}},
    {"MG", {1564, 604, 2040, 884}},
};

// The program block needs no title: the program's name heads it.
constexpr Section kSecondSections[] = {
    {"MASTER", {32, 30, 300, 404}},
    {"DCO 1", {322, 30, 858, 222}},
    {"DCO 2", {322, 248, 858, 404}},
    {"VCF", {866, 30, 1538, 222}},
    {"MG \u00b7 VCA", {866, 248, 1538, 404}},
    {"EG 1", {1546, 30, 2046, 222}},
    {"EG 2", {1546, 248, 2046, 404}},
    {"EFFECTS", {32, 462, 300, 636}},
    {"PLAY MODE", {322, 462, 968, 636}},
    {"", {976, 418, 1404, 636}},
    {"KEYPAD", {1424, 462, 2030, 636}},
    {"PROGRAMS", {32, 662, 1350, 1150}},
    {"SOURCE", {1370, 662, 1560, 1040}},
    {"FILES", {1562, 662, 2030, 1040}},
};

} // namespace

// The spans point into constant arrays that live as long as the program, so callers may keep them.
std::span<const ControlRow> sharedControls() { return kShared; }
std::span<const ControlRow> firstViewControls() { return kFirstView; }
std::span<const ControlRow> secondViewControls() { return kSecondView; }
std::span<const ControlRow> browserControls() { return kBrowser; }
std::span<const Section> firstViewSections() { return kFirstSections; }
std::span<const Section> secondViewSections() { return kSecondSections; }

// Settles a row's rectangle in a fixed order: kinds with their own rule first, then a place that
// already has a size, then the position widened by one frame of the bitmap. An empty result means
// there is nothing to measure.
Rect boundsOf(const ControlRow& row)
{
    const Rect& p = row.place;
    switch (row.kind) {
    case Kind::ClearMidiLearn:
        return {};
    // These rows have no bitmap, so their size comes from the scroll item constants. The tables
    // step them by 34; an item height above that would make each row overlap the next.
    case Kind::FileRow:
    case Kind::ProgramCell:
        return {p.left, p.top, p.left + kScrollItemWidth, p.top + kScrollItemHeight};
    // A slider's bitmap is its handle, whose frame is only 40 high, so the general rule would cut
    // off the travel. The width is the handle's and the height the whole lever's: the slider at
    // 560, 344 reaches right to 636 and down to 344 + kSliderLength.
    case Kind::Slider: {
        const SkinFile* handle = findSkinFile(row.bitmap);
        // A handle missing from the skin table gives a width of 0 instead of a null access.
        return {p.left, p.top, p.left + (handle ? handle->frameWidth : 0), p.top + kSliderLength};
    }
    default:
        break;
    }
    // A given size wins over the picture's: the PROGRAM display keeps its 144 by 88 although a
    // frame of digits.png is 50 by 64.
    if (!p.empty())
        return p;
    const SkinFile* file = findSkinFile(row.bitmap);
    if (!file)
        return {};
    // One frame, not the whole picture: the VOLUME knob at 1228, 98 ends at 1324, 194.
    return {p.left, p.top, p.left + file->frameWidth, p.top + file->frameHeight};
}

} // namespace Layout
