/*
 * Fixes the memory layouts, numbers and ids that plugin and host exchange as raw binary data. Text
 * sits inside the structs in fixed arrays, while audio buffers, events and parameter changes are
 * reached through pointers in ProcessData. ProcessSetup names the sample size before any block,
 * and in each Event the type tells which member of the union to read. Field order, widths and enum
 * values are therefore part of the contract. The assertions at the end turn many layout slips into
 * compile errors, but not a swap of two equally wide fields that no offset check names.
 */
#pragma once

// The VST3 binary interface as a Linux x86-64 host speaks it: basic types,
// result codes, interface ids and the structs passed across it. Declared here
// from the interface's published layout; every size and offset is checked.

#include <cstddef>
#include <cstdint>

namespace vst3 {

using tresult = int32_t;
using int8 = int8_t;
using uint8 = uint8_t;
using int16 = int16_t;
using uint16 = uint16_t;
using int32 = int32_t;
using uint32 = uint32_t;
using int64 = int64_t;
using uint64 = uint64_t;
using TBool = uint8_t;
using ParamID = uint32_t;
using ParamValue = double;
using SampleRate = double;
using TChar = char16_t;
using String128 = TChar[128];
using TUID = char[16];
using FIDString = const char*;
using SpeakerArrangement = uint64_t;
using CtrlNumber = int16_t;

constexpr tresult kNoInterface = -1;
constexpr tresult kResultOk = 0;
// Shares the value 0 with kResultOk, so one comparison covers both success and yes. A bare truth
// test on a tresult reads backwards: kResultFalse is the non-zero one.
constexpr tresult kResultTrue = 0;
constexpr tresult kResultFalse = 1;
constexpr tresult kInvalidArgument = 2;
constexpr tresult kNotImplemented = 3;
constexpr tresult kInternalError = 4;
constexpr tresult kNotInitialized = 5;
constexpr tresult kOutOfMemory = 6;

// An interface or class id: four 32-bit words, each stored most significant
// byte first.
struct Uid {
    // Kept as bytes, not words, because a little-endian machine would store each word reversed:
    // 0x22888DDB has to lie in memory as 22 88 8D DB.
    uint8_t bytes[16];
    constexpr Uid(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
        : bytes{uint8_t(a >> 24), uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a),
                uint8_t(b >> 24), uint8_t(b >> 16), uint8_t(b >> 8), uint8_t(b),
                uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c),
                uint8_t(d >> 24), uint8_t(d >> 16), uint8_t(d >> 8), uint8_t(d)}
    {
    }
    bool matches(const void* tuid) const;
    // Writes exactly 16 bytes and no terminator. As a parameter, TUID is a plain char pointer, so
    // the compiler does not check that the target has the room.
    void copyTo(TUID out) const;
};

namespace iid {
// Ids are compared byte for byte, so one wrong digit makes an interface impossible to find,
// without any error at compile time.
inline constexpr Uid FUnknown{0x00000000, 0x00000000, 0xC0000000, 0x00000046};
inline constexpr Uid IPluginBase{0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625};
inline constexpr Uid IPluginFactory{0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F};
inline constexpr Uid IPluginFactory2{0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB};
inline constexpr Uid IPluginFactory3{0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931};
inline constexpr Uid IComponent{0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802};
inline constexpr Uid IAudioProcessor{0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D};
inline constexpr Uid IProcessContextRequirements{0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0};
inline constexpr Uid IEditController{0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E};
inline constexpr Uid IEditController2{0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038};
inline constexpr Uid IComponentHandler{0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6};
inline constexpr Uid IComponentHandler2{0xF040B4B3, 0xA36045EC, 0xABCDC045, 0xB4D5A2CC};
inline constexpr Uid IMidiMapping{0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5};
inline constexpr Uid IUnitInfo{0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1};
inline constexpr Uid IProgramListData{0x8683B01F, 0x7B354F70, 0xA2651DEC, 0x353AF4FF};
inline constexpr Uid IConnectionPoint{0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1};
inline constexpr Uid IBStream{0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B};
inline constexpr Uid IEventList{0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44};
inline constexpr Uid IParameterChanges{0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D};
inline constexpr Uid IParamValueQueue{0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA};
inline constexpr Uid IHostApplication{0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5};
inline constexpr Uid IPlugView{0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29};
inline constexpr Uid IPlugFrame{0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3};
inline constexpr Uid IPlugViewContentScaleSupport{0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F};
inline constexpr Uid IRunLoop{0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389};
inline constexpr Uid IEventHandler{0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983};
inline constexpr Uid ITimerHandler{0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9};
} // namespace iid

// --- Factory structs ----------------------------------------------------------

struct PFactoryInfo {
    // Single bits, to be or-ed together in flags.
    enum { kClassesDiscardable = 1, kLicenseCheck = 2, kComponentNonDiscardable = 8, kUnicode = 16 };
    char vendor[64];
    char url[256];
    char email[128];
    int32 flags;
};

struct PClassInfo {
    enum { kManyInstances = 0x7FFFFFFF };
    TUID cid;
    int32 cardinality;
    char category[32];
    char name[64];
};

// Begins with the fields of PClassInfo at the same offsets and continues at 116, where that struct
// ends.
struct PClassInfo2 {
    TUID cid;
    int32 cardinality;
    char category[32];
    char name[64];
    uint32 classFlags;
    char subCategories[128];
    char vendor[64];
    char version[64];
    char sdkVersion[64];
};

// Only name, vendor and the two versions are UTF-16; category and subCategories stay char. The
// wide name takes 128 bytes instead of 64, which moves classFlags from 116 to 180.
struct PClassInfoW {
    TUID cid;
    int32 cardinality;
    char category[32];
    TChar name[64];
    uint32 classFlags;
    char subCategories[128];
    TChar vendor[64];
    TChar version[64];
    TChar sdkVersion[64];
};

// --- Component and processor structs ------------------------------------------

enum MediaType : int32 { kAudio = 0, kEvent = 1 };
// Structs hold these enums as plain int32 fields, so a number from the host that has no enumerator
// here can still be stored and compared.
enum BusDirection : int32 { kInput = 0, kOutput = 1 };
enum BusType : int32 { kMain = 0, kAux = 1 };

struct BusInfo {
    enum { kDefaultActive = 1 };
    int32 mediaType;
    int32 direction;
    int32 channelCount;
    // 128 units of two bytes make 256 bytes, so busType lands at 12 + 256 = 268.
    String128 name;
    int32 busType;
    uint32 flags;
};

struct RoutingInfo {
    int32 mediaType;
    int32 busIndex;
    int32 channel;
};

enum ProcessMode : int32 { kRealtime = 0, kPrefetch = 1, kOffline = 2 };
enum SymbolicSampleSize : int32 { kSample32 = 0, kSample64 = 1 };

struct ProcessSetup {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 maxSamplesPerBlock;
    // The three int32 before it end at 12; the double's alignment adds four bytes of padding and
    // puts it at 16.
    SampleRate sampleRate;
};

struct AudioBusBuffers {
    int32 numChannels;
    // One bit per channel, set for a channel that is silent throughout. Clearing the field makes
    // no claim of silence, which holds for any buffer content.
    uint64 silenceFlags;
    void** channelBuffers;    // float** or double**, by the sample size
};

// Declarations are enough here, since ProcessData holds only pointers to these types.
class IParameterChanges;
class IEventList;
struct ProcessContext;

// Five int32 end at 20, padding brings the first pointer to 24, and seven pointers of eight bytes
// end at 80. The block processing tests the outputs, event lists and parameter changes for null
// before it uses them, as a host may leave them out.
struct ProcessData {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 numSamples;
    int32 numInputs;
    int32 numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};

// Four bytes in all: in ProcessContext it fills 88 to 92, and smpteOffsetSubframes follows without
// a gap.
struct Chord {
    uint8 keyNote;
    uint8 rootNote;
    int16 chordMask;
};

struct FrameRate {
    uint32 framesPerSecond;
    uint32 flags;
};

struct ProcessContext {
    // Its bits tell which of the other fields the host has filled in; a field whose bit is clear
    // holds nothing to rely on.
    uint32 state;
    double sampleRate;
    int64 projectTimeSamples;
    int64 systemTime;
    int64 continousTimeSamples;
    double projectTimeMusic;
    double barPositionMusic;
    double cycleStartMusic;
    double cycleEndMusic;
    double tempo;
    int32 timeSigNumerator;
    int32 timeSigDenominator;
    Chord chord;
    int32 smpteOffsetSubframes;
    FrameRate frameRate;
    // Ends at 108; the struct's 8-byte alignment pads the total to 112.
    int32 samplesToNextClock;
};

struct NoteOnEvent {
    int16 channel;
    int16 pitch;
    float tuning;
    float velocity;
    int32 length;
    // An id of -1 means the note has none and is known by channel and pitch alone.
    int32 noteId;
};

// The order differs from NoteOnEvent: velocity comes straight after pitch, and tuning comes last.
// outputEvent fills both structs by position, so moving a field here would put values in the wrong
// place there.
struct NoteOffEvent {
    int16 channel;
    int16 pitch;
    float velocity;
    int32 noteId;
    float tuning;
};

struct LegacyMIDICCOutEvent {
    // Unsigned because the numbers go past 127: channel pressure, pitch bend and program change
    // use 128 to 130.
    uint8 controlNumber;
    int8 channel;
    int8 value;
    // Used for pitch bend, where value carries the low seven bits and value2 the high seven: the
    // centre, 8192, is 0 and 64. The other messages leave it 0.
    int8 value2;
};

struct Event {
    enum EventTypes : uint16 {
        kNoteOnEvent = 0,
        kNoteOffEvent = 1,
        kDataEvent = 2,
        kPolyPressureEvent = 3,
        kNoteExpressionValueEvent = 4,
        kNoteExpressionTextEvent = 5,
        kChordEvent = 6,
        kScaleEvent = 7,
        // The largest number the 16-bit type field can hold.
        kLegacyMIDICCOutEvent = 65535,
    };
    int32 busIndex;
    // Counted in samples from the start of the block. The processing code clamps it in both
    // directions, so an offset of 600 in a block of 512 becomes 511.
    int32 sampleOffset;
    double ppqPosition;
    uint16 flags;
    // Says which union member is valid, so it must be tested before any of them is read.
    uint16 type;
    // Some event kinds carry pointers and doubles: the union is 8-aligned.
    union alignas(8) {
        NoteOnEvent noteOn;
        NoteOffEvent noteOff;
        LegacyMIDICCOutEvent midiCCOut;
        // Four bytes more than NoteOnEvent, the largest of the three structs. The header fields
        // end at 20, alignment starts the union at 24, and 24 more bytes give the 48 that a host
        // steps by in an array of events.
        uint8 padding[24];
    };
};

// --- Controller structs -------------------------------------------------------

struct ParameterInfo {
    enum ParameterFlags : int32 {
        kNoFlags = 0,
        kCanAutomate = 1,
        kIsReadOnly = 2,
        kIsWrapAround = 4,
        kIsList = 8,
        kIsHidden = 16,
        kIsProgramChange = 1 << 15,
        kIsBypass = 1 << 16,
    };
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    // Zero means a continuous parameter and n means n + 1 states, so an on/off switch has 1.
    int32 stepCount;
    // Falls on 776, a multiple of eight, right after stepCount, so no padding is needed.
    ParamValue defaultNormalizedValue;
    int32 unitId;
    int32 flags;
};

struct UnitInfo {
    int32 id;
    int32 parentUnitId;
    String128 name;
    // Refers to the id of a ProgramListInfo, not to a position in a list.
    int32 programListId;
};

struct ProgramListInfo {
    int32 id;
    String128 name;
    int32 programCount;
};

struct ViewRect {
    int32 left, top, right, bottom;
};

// Each speaker is one bit, so the number of set bits is the channel count: 3 is binary 11, two
// channels. setBusArrangements relies on this when it accepts any arrangement with a single bit as
// mono.
constexpr SpeakerArrangement kStereo = 3;
// The one-speaker (mono) arrangement hosts offer for a mono track.
constexpr SpeakerArrangement kMono = SpeakerArrangement(1) << 19;
constexpr int32 kRootUnitId = 0;
constexpr int32 kNoParentUnitId = -1;
constexpr ParamID kNoParamId = 0xFFFFFFFF;
// Continues after the MIDI controllers 0 to 127, so one number covers them all. On input, the
// processing code sends those below 128 out as control changes, 128 as channel pressure and what
// lies above as pitch bend.
constexpr CtrlNumber kAfterTouch = 128;
constexpr CtrlNumber kPitchBend = 129;
// The controller number under which a program change leaves as a legacy
// controller-out event, the program number as its value.
constexpr CtrlNumber kProgramChangeOut = 130;
// What restartComponent asks the host to read again: every parameter's
// value, and the titles and value texts (the program names among them).
enum RestartFlags : int32 { kParamValuesChanged = 4, kParamTitlesChanged = 16 };

// The sizes and offsets a host relies on.
static_assert(sizeof(PFactoryInfo) == 452 && offsetof(PFactoryInfo, flags) == 448);
// 16 + 4 + 32 + 64 = 116, with no padding, since int32 is the strictest alignment in it.
static_assert(sizeof(PClassInfo) == 116 && offsetof(PClassInfo, cardinality) == 16 &&
              offsetof(PClassInfo, category) == 20 && offsetof(PClassInfo, name) == 52);
static_assert(sizeof(PClassInfo2) == 440 && offsetof(PClassInfo2, classFlags) == 116 &&
              offsetof(PClassInfo2, subCategories) == 120 && offsetof(PClassInfo2, vendor) == 248 &&
              offsetof(PClassInfo2, version) == 312 && offsetof(PClassInfo2, sdkVersion) == 376);
static_assert(sizeof(PClassInfoW) == 696 && offsetof(PClassInfoW, name) == 52 &&
              offsetof(PClassInfoW, classFlags) == 180 && offsetof(PClassInfoW, subCategories) == 184 &&
              offsetof(PClassInfoW, vendor) == 312 && offsetof(PClassInfoW, version) == 440 &&
              offsetof(PClassInfoW, sdkVersion) == 568);
static_assert(sizeof(BusInfo) == 276 && offsetof(BusInfo, name) == 12 && offsetof(BusInfo, busType) == 268 &&
              offsetof(BusInfo, flags) == 272);
static_assert(sizeof(RoutingInfo) == 12);
static_assert(sizeof(ProcessSetup) == 24 && offsetof(ProcessSetup, sampleRate) == 16);
static_assert(sizeof(AudioBusBuffers) == 24 && offsetof(AudioBusBuffers, silenceFlags) == 8 &&
              offsetof(AudioBusBuffers, channelBuffers) == 16);
static_assert(sizeof(ProcessData) == 80 && offsetof(ProcessData, inputs) == 24 &&
              offsetof(ProcessData, outputs) == 32 && offsetof(ProcessData, inputParameterChanges) == 40 &&
              offsetof(ProcessData, outputParameterChanges) == 48 && offsetof(ProcessData, inputEvents) == 56 &&
              offsetof(ProcessData, outputEvents) == 64 && offsetof(ProcessData, processContext) == 72);
static_assert(sizeof(ProcessContext) == 112 && offsetof(ProcessContext, tempo) == 72 &&
              offsetof(ProcessContext, chord) == 88 && offsetof(ProcessContext, frameRate) == 96 &&
              offsetof(ProcessContext, samplesToNextClock) == 104);
// The offset of noteOn stands for the whole union, as all its members start at the same address.
static_assert(sizeof(Event) == 48 && offsetof(Event, sampleOffset) == 4 && offsetof(Event, ppqPosition) == 8 &&
              offsetof(Event, flags) == 16 && offsetof(Event, type) == 18 && offsetof(Event, noteOn) == 24);
static_assert(sizeof(NoteOnEvent) == 20 && offsetof(NoteOnEvent, velocity) == 8 &&
              offsetof(NoteOnEvent, noteId) == 16);
static_assert(sizeof(NoteOffEvent) == 16 && offsetof(NoteOffEvent, tuning) == 12);
// Each String128 takes 256 bytes, so the texts start at 4, 260 and 516, and stepCount follows at
// 772.
static_assert(sizeof(ParameterInfo) == 792 && offsetof(ParameterInfo, shortTitle) == 260 &&
              offsetof(ParameterInfo, units) == 516 && offsetof(ParameterInfo, stepCount) == 772 &&
              offsetof(ParameterInfo, defaultNormalizedValue) == 776 && offsetof(ParameterInfo, unitId) == 784 &&
              offsetof(ParameterInfo, flags) == 788);
static_assert(sizeof(UnitInfo) == 268 && offsetof(UnitInfo, programListId) == 264);
static_assert(sizeof(ProgramListInfo) == 264 && offsetof(ProgramListInfo, programCount) == 260);
static_assert(sizeof(ViewRect) == 16);

} // namespace vst3
