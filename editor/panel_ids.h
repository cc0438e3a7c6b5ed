#pragma once

// The front panel's element ids. A panel control carries the negated id as
// its parameter index, so it never names a parameter; the first view attaches
// it under the id itself, the second view under the id + kSecondViewTagOffset.
enum EPanelIds : int {
    kPanelFiles = 52,
    kPanelInternalPrograms,
    kPanelFactoryPrograms,
    kPanelLoadMode,
    kPanelFileScroll,
    kPanelProgramScroll,
    kPanelFileRow = 58,     // the ten file rows, 58 to 67
    kPanelProgramRow = 68,  // the 39 program cells, 68 to 106
    kPanelBackground = 107,
    kPanelBackgroundAlt,
    kPanelViewSwitch,
    kPanelVersion,
    kPanelOptionMenu,
    kPanelProgramMenu,
    kPanelProgramName,
    kPanelProgramDisplay,
    kPanelParamNumberDisplay,
    kPanelValueDisplay,
    kPanelEditedLed,
    kPanelMidiLearn,
    kPanelMidiLearnLed,
    kPanelSizeMenu,
    kPanelDown,
    kPanelUp,
    kPanelProgramMode,
    kPanelParamMode,
    kPanelDigit1,
    kPanelDigit2,
    kPanelDigit3,
    kPanelDigit4,
    kPanelDigit5,
    kPanelDigit6,
    kPanelDigit7,
    kPanelDigit8,
    kPanelHold,
    kPanelChordMemory,
    kPanelPoly,
    kPanelUnison,
    kNumPanelIds
};

// One more than the highest panel id, so the two views' tags never meet.
constexpr int kSecondViewTagOffset = kPanelUnison + 1;
static_assert(kSecondViewTagOffset == 137);
static_assert(kPanelDigit8 == 132 && kPanelSizeMenu == 120);
