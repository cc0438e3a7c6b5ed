#pragma once

// The front panel's elements. A panel control carries its id negated as its
// parameter index, which names no parameter.
enum EPanelIds {
    kPanelFiles = 52,
    kPanelInternalPrograms,
    kPanelFactoryPrograms,
    kPanelLoadMode,
    kPanelFileScroll,
    kPanelProgramScroll,
    kPanelFileRow,                 // 58 to 67: the ten file rows
    kPanelProgramRow = 68,         // 68 to 106: the 39 program cells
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
};
