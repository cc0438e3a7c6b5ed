// The component state as a host saves and restores it: the program state
// chunk of the current program, then the bypass word.
#include "host/plugin_host.h"
#include "platform/vst3/vst3_strings.h"
#include "support/bundle_fixture.h"
#include "support/bytes.h"
#include "support/scratch_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace vst3;
using host::PluginHost;
using Note = PluginHost::Note;
using Point = PluginHost::ParamPoint;

constexpr ParamID kVolume = 0, kMode = 5, kVCFCutoff = 16, kEffectsMode = 34;
constexpr ParamID kBypassId = 65536, kProgramId = 65537;

// Plain values of all 51 parameters, each on its step and inside its range,
// so that the instrument keeps every one exactly: Chord mode, a chorus.
using Values = std::array<double, 51>;
const Values kValues = {
    0.75, 0.25, 5,   4.2, 1,   1,    4,    0.3, 0,   1,   3.5, 2.25, 2, 1, 3, 2.5, 40.5,
    2,    0.5,  3.25, 1,  1.5, 4,    8,    6,   0,   0.5, 5,   12,   3, 6, 1, 0.75, 0.5,
    1,    0.4,  -0.25, 0.5, 0.5, 0.3, 0.6, 9.2, 1.9, 0.92, 0, 1,    0, 1, 0, 0,   1,
};

// The program state chunk, field by field: magic, program number, name
// length and name, the 51 plain values, chord size and offsets.
Bytes programChunk(int index, const std::string& name, const Values& values, const std::vector<int>& chord)
{
    Bytes b;
    b.text("Morvax_1.0.0").i32(index).i32(int32_t(name.size())).text(name);
    for (double v : values)
        b.f64(v);
    b.i32(int32_t(chord.size()));
    for (int offset : chord)
        b.i32(offset);
    return b;
}

// What the host stores: the chunk, then the bypass word.
std::vector<uint8_t> hostState(int index, const std::string& name, const Values& values, const std::vector<int>& chord,
                               int bypass = 0)
{
    return programChunk(index, name, values, chord).i32(bypass).data;
}

const std::vector<uint8_t> kState = hostState(9, "Glass Organ", kValues, {4, 7, -5});

// A state offered to a restore, and whether the instrument takes it.
struct StateCase {
    const char* name;
    std::vector<uint8_t> state;
    bool accepted;
};

// A stream that logs every read (the bytes asked for and delivered) and
// every position sought. Reads
// deliver at most `maxRead` bytes and report failure once they reach byte
// `failAt`, handing over what lies before it, or everything when
// `deliverOnFailure`.
class RecordingStream final : public IBStream {
public:
    struct Read {
        int32 asked, delivered;
        bool operator==(const Read&) const = default;
    };
    explicit RecordingStream(std::vector<uint8_t> bytes) : data(std::move(bytes)) {}

    tresult queryInterface(const TUID queried, void** obj) override
    {
        const bool ours = iid::FUnknown.matches(queried) || iid::IBStream.matches(queried);
        *obj = ours ? this : nullptr;
        return ours ? kResultOk : kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        size_t n = std::min(size_t(std::clamp(numBytes, 0, maxRead)), data.size() - position);
        const bool failed = position + n > failAt;
        if (failed && !deliverOnFailure)
            n = failAt > position ? failAt - position : 0;
        std::memcpy(buffer, data.data() + position, n);
        position += n;
        if (numBytesRead)
            *numBytesRead = int32(n);
        reads.push_back({numBytes, int32(n)});
        return failed ? kResultFalse : kResultOk;
    }
    tresult write(void*, int32, int32* written) override
    {
        if (written)
            *written = 0;
        return kResultFalse;
    }
    tresult seek(int64 pos, int32 mode, int64* result) override
    {
        if (!seekable)
            return kNotImplemented;
        const int64 base = mode == kIBSeekCur ? int64(position) : mode == kIBSeekEnd ? int64(data.size()) : 0;
        if (base + pos < 0 || base + pos > int64(data.size()))
            return kInvalidArgument;
        position = size_t(base + pos);
        seeks.push_back(int64(position));
        if (result)
            *result = int64(position);
        return kResultOk;
    }
    tresult tell(int64* pos) override
    {
        if (!seekable)
            return kNotImplemented;
        *pos = int64(position);
        return kResultOk;
    }

    std::vector<uint8_t> data;
    size_t position = 0;
    int32 maxRead = 1 << 30;
    size_t failAt = size_t(-1);
    bool deliverOnFailure = false;
    bool seekable = true;     // a pipe-like stream can neither tell nor seek
    std::vector<Read> reads;
    std::vector<int64> seeks;
};

struct Audio {
    std::vector<double> left, right;
    bool operator==(const Audio&) const = default;
};

class StateTest : public BundleTest {
protected:
    // A started instance; the oscillators draw their start phases from rand
    // when the instance is built and when it learns its rate, so instances
    // opened with the same seed sound alike sample for sample.
    std::unique_ptr<PluginHost> open(const std::string& hostName = "Morvax Host", unsigned seed = 11)
    {
        std::srand(seed);
        auto h = std::make_unique<PluginHost>(*module, hostName);
        EXPECT_TRUE(h->valid());
        EXPECT_TRUE(h->start(48000, kBlock));
        return h;
    }

    static std::vector<uint8_t> saved(PluginHost& h)
    {
        std::vector<uint8_t> out;
        EXPECT_TRUE(h.saveState(out));
        return out;
    }

    static std::string programName(PluginHost& h, int index)
    {
        UnitInfo unit{};
        h.units->getUnitInfo(0, unit);
        String128 name{};
        EXPECT_EQ(h.units->getProgramName(unit.programListId, index, name), kResultOk);
        return fromUtf16(name);
    }

    // A few notes across blocks, and their release.
    static Audio play(PluginHost& h)
    {
        const std::vector<std::pair<int, std::vector<Note>>> blocks{
            {0, {{0, true, 60}}}, {2, {{100, true, 67}}}, {9, {{300, false, 60}, {301, false, 67}}}};
        Audio out;
        for (int b = 0; b < 16; ++b) {
            std::vector<Note> notes;
            for (const auto& [at, these] : blocks)
                if (at == b)
                    notes = these;
            h.process(kBlock, notes);
            out.left.insert(out.left.end(), h.left().begin(), h.left().begin() + kBlock);
            out.right.insert(out.right.end(), h.right().begin(), h.right().begin() + kBlock);
        }
        return out;
    }

    static bool audible(const Audio& a)
    {
        return std::any_of(a.left.begin(), a.left.end(), [](double x) { return x != 0.0; });
    }

    static constexpr int kBlock = 512;
    ScratchHome home;
};

TEST_F(StateTest, GetStateWritesTheProgramChunkThenTheBypassWord)
{
    auto h = open();
    ASSERT_EQ(h->loadState(kState), kResultOk);
    EXPECT_EQ(saved(*h), kState) << "what was restored is written back byte for byte";
    ASSERT_EQ(kState.size(), 432u + 11u + 3u * 4u + 4u);

    h->process(kBlock, {}, {{kVolume, 0, 0.25}, {kVCFCutoff, 7, 0.5}, {kMode, 100, 1.0}, {kBypassId, 0, 1.0}});
    Values edited = kValues;
    edited[kVolume] = 0.25;
    edited[kVCFCutoff] = 31.5;
    edited[kMode] = 2;
    EXPECT_EQ(saved(*h), hostState(9, "Glass Organ", edited, {4, 7, -5}, 1));
}

// A stream that takes none of the bytes is a save that failed, and the host
// hears so.
TEST_F(StateTest, GetStateReportsWhetherTheStreamTookTheState)
{
    auto h = open();
    ASSERT_EQ(h->loadState(kState), kResultOk);
    for (bool writesFail : {false, true}) {
        SCOPED_TRACE(writesFail ? "writes fail" : "writes succeed");
        host::MemoryStream stream;
        stream.writesFail = writesFail;
        EXPECT_EQ(h->component->getState(&stream) == kResultOk, !writesFail);
        EXPECT_EQ(stream.data, writesFail ? std::vector<uint8_t>{} : kState);
    }
}

TEST_F(StateTest, AStateRestoredIntoAFreshInstanceGivesTheSameProgramNameAndSound)
{
    auto a = open();
    ASSERT_EQ(a->loadState(kState), kResultOk);
    a->process(kBlock, {}, {{kVCFCutoff, 0, 0.75}, {kEffectsMode, 0, 1.0}});
    const std::vector<uint8_t> state = saved(*a);
    const Audio original = play(*a);
    ASSERT_TRUE(audible(original));

    auto b = open();
    ASSERT_EQ(b->loadState(state), kResultOk);
    b->process(kBlock);
    EXPECT_EQ(saved(*b), state);
    EXPECT_EQ(programName(*b, 9), "Glass Organ");
    EXPECT_DOUBLE_EQ(b->controller->getParamNormalized(kProgramId), 9 / 63.0) << "program 9 is current";
    EXPECT_DOUBLE_EQ(b->controller->getParamNormalized(kVCFCutoff), 0.75);
    EXPECT_TRUE(play(*b) == original);
}

TEST_F(StateTest, RestoringTheSameStateTwiceGivesWhatRestoringItOnceGives)
{
    auto once = open();
    ASSERT_EQ(once->loadState(kState), kResultOk);
    auto twice = open();
    ASSERT_EQ(twice->loadState(kState), kResultOk);
    ASSERT_EQ(twice->loadState(kState), kResultOk);
    EXPECT_EQ(saved(*twice), saved(*once));
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(programName(*twice, i), programName(*once, i)) << "program " << i;
    EXPECT_TRUE(play(*twice) == play(*once));
}

TEST_F(StateTest, TheStreamIsReadInBlocksUntilAReadDeliversNothingOrFails)
{
    const int size = int(kState.size());
    const auto wholeReads = [&](int perRead) { return (size + perRead - 1) / perRead + 1; };
    struct Case {
        const char* name;
        const char* hostName;
        int32 maxRead;
        size_t failAt;
        bool deliverOnFailure;
        bool accepted;
        int reads;
    };
    const size_t never = size_t(-1);
    const Case cases[] = {
        {"blocks of 128", "Morvax Host", 1 << 30, never, false, true, wholeReads(128)},
        {"blocks of 100", "Morvax Host", 100, never, false, true, wholeReads(100)},
        {"blocks of 7", "Morvax Host", 7, never, false, true, wholeReads(7)},
        {"single bytes", "Morvax Host", 1, never, false, true, wholeReads(1)},
        {"a failing read ends reading", "Morvax Host", 1 << 30, 200, false, false, 2},
        {"a failing read near the end", "Morvax Host", 7, size_t(size - 1), false, false, (size - 1) / 7 + 1},
        {"a failing read's bytes are dropped", "Morvax Host", 1 << 30, 200, true, false, 2},
        {"WaveLab reads on past failures", "WaveLab Pro 11", 1 << 30, 200, true, true, wholeReads(128)},
        {"WaveLab Elements does not", "WaveLab Elements 11", 1 << 30, 200, true, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto h = open(c.hostName);
        const std::vector<uint8_t> before = saved(*h);
        RecordingStream stream(kState);
        stream.maxRead = c.maxRead;
        stream.failAt = c.failAt;
        stream.deliverOnFailure = c.deliverOnFailure;
        const tresult result = h->component->setState(&stream);
        // Blocks of 128, then, for an accepted state, the bypass word's four
        // bytes, each read asking for what is still missing.
        const auto blockReads = std::count_if(stream.reads.begin(), stream.reads.end(),
                                              [](const RecordingStream::Read& r) { return r.asked == 128; });
        EXPECT_EQ(int(blockReads), c.reads);
        int32 missing = 4;
        for (auto r = stream.reads.begin() + blockReads; r != stream.reads.end(); ++r) {
            EXPECT_EQ(r->asked, missing);
            missing -= r->delivered;
        }
        EXPECT_EQ(missing, c.accepted ? 0 : 4);
        if (c.accepted) {
            EXPECT_EQ(result, kResultOk);
            EXPECT_EQ(saved(*h), kState);
        } else {
            EXPECT_NE(result, kResultOk);
            EXPECT_EQ(saved(*h), before);
        }
    }
}

TEST_F(StateTest, AFiveHundredByteStateIsReadInFourBlocksAndAnEmptyRead)
{
    const std::vector<uint8_t> state =
        hostState(12, "Five Hundred Bytes, Exactly Told", kValues, {3, 7, 10, 14, 17, 21, -12, -5});
    ASSERT_EQ(state.size(), 500u);
    auto h = open();
    RecordingStream stream(state);
    EXPECT_EQ(h->component->setState(&stream), kResultOk);
    const std::vector<RecordingStream::Read> expected{{128, 128}, {128, 128}, {128, 128},
                                                      {128, 116}, {128, 0},   {4, 4}};
    EXPECT_EQ(stream.reads, expected);
    EXPECT_EQ(saved(*h), state);
}

// The bypass word is read from the stream, sought to where the chunk ends,
// and the stream is left right after it; a state whose chunk is refused is
// never sought into for one.
TEST_F(StateTest, TheBypassWordIsReadFromTheStreamAtTheChunksEndLeavingItRightAfter)
{
    const int64 chunkEnd = int64(kState.size()) - 4;
    std::vector<uint8_t> followed = kState;
    followed.insert(followed.end(), 64, 0xEE);
    std::vector<uint8_t> late{0};
    late.insert(late.end(), kState.begin(), kState.end());
    const StateCase cases[] = {
        {"nothing after it", kState, true},
        {"more bytes after it", followed, true},
        {"a chunk one byte late", late, false},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto h = open();
        RecordingStream stream(c.state);
        stream.maxRead = 100;
        EXPECT_EQ(h->component->setState(&stream) == kResultOk, c.accepted);
        const bool bypassRead = std::any_of(stream.reads.begin(), stream.reads.end(),
                                            [](const RecordingStream::Read& r) { return r.asked == 4; });
        EXPECT_EQ(bypassRead, c.accepted);
        if (c.accepted) {
            EXPECT_EQ(stream.seeks, std::vector<int64>{chunkEnd});
            EXPECT_EQ(stream.position, kState.size());
        } else {
            EXPECT_TRUE(stream.seeks.empty());
        }
    }
}

// A host may hand over its stream anywhere inside what it stores: the
// state is read from where the stream stands, the bypass word is the one
// after the chunk, and the stream is left right after it for what the host
// stores next. A stream that cannot seek gives the same restore, and a state
// it cannot give whole is refused with nothing applied.
TEST_F(StateTest, AStateIsReadFromWhereTheHostsStreamStands)
{
    const std::vector<uint8_t> state = hostState(9, "Glass Organ", kValues, {4, 7, -5}, 1);
    const std::vector<uint8_t> next{0xA5, 0x5A, 0xC3, 0x3C};
    struct Case {
        const char* name;
        size_t offset;
        int32 maxRead;
        bool seekable;
        bool whole;
    };
    const Case cases[] = {
        {"at the start", 0, 1 << 30, true, true},
        {"at byte 16", 16, 1 << 30, true, true},
        {"at byte 16, reads of 7", 16, 7, true, true},
        {"at byte 16, single bytes", 16, 1, true, true},
        {"no seek", 0, 1 << 30, false, true},
        {"no seek, at byte 16, reads of 5", 16, 5, false, true},
        {"no seek, cut short", 16, 1 << 30, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto h = open();
        const std::vector<uint8_t> before = saved(*h);
        std::vector<uint8_t> stored(c.offset, 0xEE);
        stored.insert(stored.end(), state.begin(), c.whole ? state.end() : state.end() - 3);
        if (c.seekable)
            stored.insert(stored.end(), next.begin(), next.end());
        RecordingStream stream(stored);
        stream.position = c.offset;
        stream.maxRead = c.maxRead;
        stream.seekable = c.seekable;
        const tresult result = h->component->setState(&stream);
        if (!c.whole) {
            EXPECT_NE(result, kResultOk);
            EXPECT_EQ(saved(*h), before);
            EXPECT_EQ(h->controller->getParamNormalized(kBypassId), 0.0);
            continue;
        }
        EXPECT_EQ(result, kResultOk);
        EXPECT_EQ(saved(*h), state);
        EXPECT_EQ(h->controller->getParamNormalized(kBypassId), 1.0);
        if (c.seekable) {
            EXPECT_EQ(stream.position, c.offset + state.size()) << "left right after the bypass word";
            uint8_t after[4] = {};
            int32 got = 0;
            stream.maxRead = 4;
            stream.read(after, 4, &got);
            EXPECT_EQ(std::vector<uint8_t>(after, after + got), next);
        }
    }
}

// Whatever follows the bypass word is not the bypass word.
TEST_F(StateTest, TheBypassWordIsTheOneRightAfterTheChordsLastOffset)
{
    struct Case {
        const char* name;
        std::vector<int> chord;
        int bypass;
        std::vector<uint8_t> trailing;
    };
    const Case cases[] = {
        {"bypassed, no chord, a zero word after", {}, 1, {0, 0, 0, 0}},
        {"not bypassed, a chord, a one after", {4, 7, -5}, 0, {1, 0, 0, 0}},
        {"bypassed, one offset, much after", {12}, 1, std::vector<uint8_t>(64, 0)},
        {"not bypassed, nothing after", {5}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> state = hostState(9, "Glass Organ", kValues, c.chord, c.bypass);
        state.insert(state.end(), c.trailing.begin(), c.trailing.end());
        auto h = open();
        ASSERT_EQ(h->loadState(state), kResultOk);
        EXPECT_EQ(h->controller->getParamNormalized(kBypassId), c.bypass ? 1.0 : 0.0);
        EXPECT_EQ(saved(*h), hostState(9, "Glass Organ", kValues, c.chord, c.bypass)) << "the rest is not kept";
        EXPECT_EQ(audible(play(*h)), c.bypass == 0) << "a bypassed instrument is silent";
    }
}

// A state restored on the host's other thread changes values, the program
// and its name under the host's eyes: it is asked to read all of them again.
// A refused state changes nothing and asks nothing.
TEST_F(StateTest, ARestoredStateAsksTheHostToReadValuesAndNamesAgain)
{
    const StateCase cases[] = {
        {"a whole state", kState, true},
        {"a state cut short", std::vector<uint8_t>(kState.begin(), kState.end() - 2), false},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto h = open();
        h->process(kBlock);     // the audio thread is this one from now on
        h->handler.restarts.clear();     // what the set-up told the host
        tresult result = kInternalError;
        std::thread controllerThread([&] { result = h->loadState(c.state); });
        controllerThread.join();
        EXPECT_EQ(result == kResultOk, c.accepted);
        const std::vector<int32> restarts = c.accepted ? std::vector<int32>{kParamValuesChanged | kParamTitlesChanged}
                                                       : std::vector<int32>{};
        EXPECT_EQ(h->handler.restarts, restarts);
        EXPECT_TRUE(h->handler.edits.empty());
    }
}

// An instrument that refuses a state is left exactly as it was: its state
// and, against a twin that never saw the state, its sound.
class RefusedStateTest : public StateTest {
protected:
    void SetUp() override
    {
        StateTest::SetUp();
        const std::vector<uint8_t> base = hostState(2, "Base", kValues, {7});
        refusing = open();
        ASSERT_EQ(refusing->loadState(base), kResultOk);
        twin = open();
        ASSERT_EQ(twin->loadState(base), kResultOk);
        before = saved(*refusing);
    }
    void expectRefused(const std::vector<uint8_t>& state, int maxRead = 1 << 30)
    {
        EXPECT_NE(refusing->loadState(state, maxRead), kResultOk);
        EXPECT_EQ(saved(*refusing), before);
    }
    void TearDown() override
    {
        if (refusing && twin) {
            EXPECT_TRUE(play(*refusing) == play(*twin)) << "the refused states left the sound alone";
        }
    }

    std::unique_ptr<PluginHost> refusing, twin;
    std::vector<uint8_t> before;
};

TEST_F(RefusedStateTest, EveryStateCutShortIsRefused)
{
    for (size_t length = 0; length < kState.size(); ++length) {
        SCOPED_TRACE(::testing::Message() << length << " of " << kState.size() << " bytes");
        expectRefused(std::vector<uint8_t>(kState.begin(), kState.begin() + std::ptrdiff_t(length)), 100);
    }
}

TEST_F(RefusedStateTest, AStateThatIsNotOursIsRefused)
{
    const auto withInt = [](std::vector<uint8_t> s, size_t at, int32_t v) {
        std::memcpy(s.data() + at, &v, 4);
        return s;
    };
    const auto withByte = [](std::vector<uint8_t> s, size_t at, uint8_t v) {
        s[at] = v;
        return s;
    };
    std::vector<uint8_t> late{0};
    late.insert(late.end(), kState.begin(), kState.end());
    Bytes otherPlugin;
    otherPlugin.text("VstW").i32(8).i32(1).i32(0);
    for (int i = 0; i < 120; ++i)
        otherPlugin.f64(i * 0.125);
    Bytes bank;
    bank.text("CcnK").be32(1000).text("FBCh").be32(2).text("mvx4").be32(10000).be32(64).fill(400, 0);
    struct Case {
        const char* name;
        std::vector<uint8_t> state;
    };
    const Case cases[] = {
        {"nothing at all", {}},
        {"another version's magic", withByte(kState, 11, '1')},
        {"the magic in other letters", withByte(kState, 0, 'm')},
        {"another plug-in's state", otherPlugin.data},
        {"a bank file", bank.data},
        {"our state one byte late", late},
        {"a name longer than the state", withInt(kState, 16, 10000)},
        {"a negative name length", withInt(kState, 16, -1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRefused(c.state);
    }
}

// The host's state holds the current program only, with its number and name:
// restored, that program becomes current as saved, and the others stay.
TEST_F(StateTest, TheSavedProgramsNumberAndNameComeBackAndTheOtherProgramsStay)
{
    auto a = open();
    a->process(kBlock, {}, {{kProgramId, 0, 5 / 63.0}});
    a->process(kBlock, {}, {{kVCFCutoff, 0, 0.5}});
    const std::vector<uint8_t> fromFive = saved(*a);
    int32_t index = -1, length = -1;
    std::memcpy(&index, fromFive.data() + 12, 4);
    std::memcpy(&length, fromFive.data() + 16, 4);
    ASSERT_EQ(index, 5);
    EXPECT_EQ(std::string(fromFive.begin() + 20, fromFive.begin() + 20 + length), programName(*a, 5));

    // The same state under a name of its own.
    const std::string name = "Night Horn";
    std::vector<uint8_t> state(fromFive.begin(), fromFive.begin() + 16);
    Bytes renamed;
    renamed.i32(int32_t(name.size())).text(name);
    state.insert(state.end(), renamed.data.begin(), renamed.data.end());
    state.insert(state.end(), fromFive.begin() + 20 + length, fromFive.end());

    auto pristine = open();
    const std::vector<uint8_t> programZero = saved(*pristine);
    auto b = open();
    ASSERT_EQ(saved(*b), programZero) << "a fresh instance starts on program 0";
    const std::string nameZero = programName(*b, 0);

    ASSERT_EQ(b->loadState(state), kResultOk);
    EXPECT_EQ(saved(*b), state);
    EXPECT_DOUBLE_EQ(b->controller->getParamNormalized(kProgramId), 5 / 63.0);
    EXPECT_EQ(programName(*b, 5), name);
    EXPECT_EQ(programName(*b, 0), nameZero);

    b->process(kBlock, {}, {{kProgramId, 0, 0.0}});
    EXPECT_EQ(saved(*b), programZero) << "program 0 kept its sound and name";
    b->process(kBlock, {}, {{kProgramId, 0, 5 / 63.0}});
    EXPECT_EQ(saved(*b), state) << "program 5 holds the restored state";
}

} // namespace
