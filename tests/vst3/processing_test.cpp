// The built bundle rendering through our host: pitch, the timing of notes and
// changes inside and across blocks, MIDI thru, and input a host should not
// send.
#include "host/plugin_host.h"
#include "support/bundle_fixture.h"
#include "support/scratch_home.h"
#include "support/spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace vst3;
using host::PluginHost;
using Note = PluginHost::Note;
using Point = PluginHost::ParamPoint;

constexpr ParamID kVolume = 0, kTune = 1, kMode = 5, kSpread = 7, kDCO1Octave = 8, kDCO1Waveform = 9, kDCO2Waveform = 13,
                  kVCFCutoff = 16, kVCFResonance = 17, kVCFEGIntensity = 19, kMGFrequency = 30, kMGDelay = 31,
                  kMGDCO = 32, kMGVCF = 33, kEffectsMode = 34;
constexpr ParamID kBypassId = 65536, kProgramId = 65537, kMidiBase = 0x1000;
constexpr int kSustain = 64, kPressure = 128, kPitchBend = 129;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

struct Audio {
    std::vector<double> left, right;
};

class ProcessingTest : public BundleTest {
protected:
    // A started instance. The oscillators draw their start phases from rand
    // when the instance is built and when it learns its rate, so two
    // instances opened with the same seed sound alike sample for sample.
    std::unique_ptr<PluginHost> open(double rate, int maxBlock, int sampleSize = kSample32, unsigned seed = 7)
    {
        std::srand(seed);
        auto h = std::make_unique<PluginHost>(*module);
        EXPECT_TRUE(h->valid());
        EXPECT_TRUE(h->start(rate, maxBlock, sampleSize));
        return h;
    }

    // Every parameter at its default, as points at sample 0, so that the
    // program the instance started with plays no part: DCO1 a sawtooth at
    // 8', DCO2 off, the filter open with no envelope, no modulation, no
    // effect, Poly with 6 voices.
    static std::vector<Point> patch(PluginHost& h, const std::map<ParamID, double>& overrides = {})
    {
        std::map<ParamID, double> values{{kDCO1Octave, 0.5},    {kDCO1Waveform, 0.0}, {kDCO2Waveform, 0.0},
                                         {kVCFCutoff, 1.0},     {kVCFResonance, 0.0}, {kVCFEGIntensity, 0.5},
                                         {kMGDCO, 0.0},         {kMGVCF, 0.0},        {kEffectsMode, 0.0},
                                         {kTune, 0.5},          {kMode, 0.0},         {kVolume, 0.5}};
        for (const auto& [id, v] : overrides)
            values[id] = v;
        std::vector<Point> points;
        for (int32 i = 0; i < h.controller->getParameterCount(); ++i) {
            ParameterInfo info{};
            h.controller->getParameterInfo(i, info);
            if (info.id >= 51)
                continue;
            const auto set = values.find(info.id);
            points.push_back({info.id, 0, set != values.end() ? set->second : info.defaultNormalizedValue});
        }
        EXPECT_EQ(points.size(), 51u);
        return points;
    }

    // `total` samples in blocks of `block`; notes and points at absolute
    // samples, each handed to the block that holds it.
    static Audio render(PluginHost& h, int total, int block, const std::vector<Note>& notes,
                        const std::vector<Point>& points)
    {
        Audio out;
        for (int start = 0; start < total; start += block) {
            const int n = std::min(block, total - start);
            std::vector<Note> blockNotes;
            for (Note note : notes)
                if (note.offset >= start && note.offset < start + n) {
                    note.offset -= start;
                    blockNotes.push_back(note);
                }
            std::vector<Point> blockPoints;
            for (Point p : points)
                if (p.offset >= start && p.offset < start + n) {
                    p.offset -= start;
                    blockPoints.push_back(p);
                }
            h.process(n, blockNotes, blockPoints);
            out.left.insert(out.left.end(), h.left().begin(), h.left().begin() + n);
            out.right.insert(out.right.end(), h.right().begin(), h.right().begin() + n);
        }
        return out;
    }

    ScratchHome home;
};

int firstSound(const std::vector<double>& x)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i] != 0.0)
            return int(i);
    return -1;
}

int firstDifference(const Audio& a, const Audio& b)
{
    for (size_t i = 0; i < std::min(a.left.size(), b.left.size()); ++i)
        if (a.left[i] != b.left[i] || a.right[i] != b.right[i])
            return int(i);
    return -1;
}

bool allZeroFrom(const Audio& a, size_t from)
{
    for (size_t i = from; i < a.left.size(); ++i)
        if (a.left[i] != 0.0 || a.right[i] != 0.0)
            return false;
    return true;
}

double peakHz(const std::vector<double>& x, size_t from, size_t n, double rate, double lo, double hi)
{
    const std::vector<double> window(x.begin() + std::ptrdiff_t(from), x.begin() + std::ptrdiff_t(from + n));
    return spectrum::analyse(window, rate).peakHz(lo, hi);
}

double cents(double hz, double reference)
{
    return 1200.0 * std::log2(hz / reference);
}

// Where a note the host sends at absolute sample `at` fires, when it renders
// in blocks of `block` samples from a reset, with control ticks of `tick`
// samples (1 ms: the rate in Hz / 1000).
//
// What the tick rules imply: ticks start every `tick` samples counted from
// the reset, whatever the blocks; a tick that a block end cuts runs on at the
// start of the next block. A note enters the queue with its offset in its
// own block, and every tick that starts from then on either releases it (its
// offset is below one tick) or lowers its offset by one tick. Samples are
// rendered in runs that end at the next tick or at the end of a block, and a
// released note fires that offset into the first run, from its tick's first
// on, that is long enough to reach it. So in a block that does not begin on
// a tick, notes fire late by the samples left of the tick that runs on into
// it; and a note released by a tick that the block's end cuts short, at an
// offset beyond the cut, fires that far into the continuing run in the next
// block or, when that is too short as well, into a later tick's run. With
// blocks that are whole ticks, or one block, a note fires at its own sample.
int noteFiresAt(int at, int block, int tick)
{
    int offset = at % block;
    int fireIndex = -1;
    for (int runStart = at - offset;;) {
        const int blockEnd = (runStart / block + 1) * block;
        const int runEnd = std::min(blockEnd, (runStart / tick + 1) * tick);
        if (runStart % tick == 0 && fireIndex < 0) {
            if (offset < tick)
                fireIndex = offset;
            else
                offset -= tick;
        }
        if (fireIndex >= 0 && fireIndex < runEnd - runStart)
            return runStart + fireIndex;
        runStart = runEnd;
    }
}

// The model's own cases, worked by hand from the rules above at 44.1 kHz.
TEST(TickRules, TheModelAgreesWithWorkedCases)
{
    struct Case {
        int at, block, firesAt;
    };
    const Case cases[] = {
        {1001, 70633, 1001},     // one block: its own sample
        {1001, 4400, 1001},      // blocks of whole ticks
        {1001, 1, 1012},         // single samples: the next tick
        {1012, 1, 1012},
        {1001, 64, 1009},        // block 960..1023 continues a tick to 968
        {100, 100, 132},         // block 100..199 continues a tick to 132
        {140, 100, 172},         // released at 132, fires 40 into its run
        {190, 100, 222},         // offset 90: lowered at 132 and 176, released
                                 // at 220 with 2
        {180, 100, 256},         // released at 176 with 36, but that tick's run
                                 // ends at 200 and goes on for 20 only: the
                                 // next tick's run reaches 36
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "note at " << c.at << ", blocks of " << c.block);
        EXPECT_EQ(noteFiresAt(c.at, c.block, 44), c.firesAt);
    }
}

// --- Pitch and onsets -----------------------------------------------------------

TEST_F(ProcessingTest, AnA4Is440HzAtEveryRateBlockSizeAndSampleSizeAndStartsWhereTheTicksSay)
{
    constexpr int kAt = 1001, kSettle = 4096, kWindow = 65536;
    constexpr int kTotal = kAt + kSettle + kWindow + 256;
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        const int tick = int(rate) / 1000;
        for (int size : {kSample32, kSample64}) {
            auto one = open(rate, kTotal, size);
            const Audio reference = render(*one, kTotal, kTotal, {{kAt, true, 69}}, patch(*one));
            const int latency = firstSound(reference.left) - kAt;
            ASSERT_GE(latency, 0);
            ASSERT_LT(latency, 4);
            for (int block : {1, 64, 4096}) {
                SCOPED_TRACE(::testing::Message() << rate << " Hz, blocks of " << block << ", "
                                                  << (size == kSample64 ? "64" : "32") << "-bit");
                auto h = open(rate, block, size);
                const Audio a = render(*h, kTotal, block, {{kAt, true, 69}}, patch(*h));
                const int fires = noteFiresAt(kAt, block, tick);
                const int onset = firstSound(a.left);
                EXPECT_EQ(onset, fires + latency);
                const double hz = peakHz(a.left, size_t(onset + kSettle), kWindow, rate, 400, 480);
                EXPECT_NEAR(cents(hz, 440.0), 0.0, 1.0) << hz << " Hz";
                EXPECT_NEAR(cents(hz, peakHz(reference.left, size_t(kAt + latency + kSettle), kWindow, rate, 400, 480)),
                            0.0, 0.01);
                // Where the note fires at its own sample, the tick grid runs
                // on across the blocks exactly as inside one block.
                if (fires == kAt) {
                    EXPECT_EQ(firstDifference(a, reference), -1);
                }
            }
        }
    }
}

// Notes on and off in blocks of many sizes: each starts and ends where the
// tick rules put it, against the same notes in one block.
TEST_F(ProcessingTest, SplitBlocksMoveNotesOnlyAsTheTickRulesSay)
{
    constexpr int kOn = 500, kTotal = 6000;
    for (double rate : {44100.0, 48000.0}) {
        const int tick = int(rate) / 1000;
        for (int off : {1001, 2203, 3333}) {
            auto oneOn = open(rate, kTotal);
            const Audio held = render(*oneOn, kTotal, kTotal, {{kOn, true, 69}}, patch(*oneOn));
            auto oneBoth = open(rate, kTotal);
            const Audio released = render(*oneBoth, kTotal, kTotal, {{kOn, true, 69}, {off, false, 69}}, patch(*oneBoth));
            const int onLatency = firstSound(held.left) - kOn;
            const int offLatency = firstDifference(released, held) - off;
            ASSERT_GE(onLatency, 0);
            ASSERT_GE(offLatency, 0);
            for (int block : {1, 7, 64, 100, 441, 1000, 1024}) {
                SCOPED_TRACE(::testing::Message() << rate << " Hz, note off at " << off << ", blocks of " << block);
                auto hOn = open(rate, block);
                const Audio a = render(*hOn, kTotal, block, {{kOn, true, 69}}, patch(*hOn));
                auto hBoth = open(rate, block);
                const Audio b = render(*hBoth, kTotal, block, {{kOn, true, 69}, {off, false, 69}}, patch(*hBoth));
                EXPECT_EQ(firstSound(a.left), noteFiresAt(kOn, block, tick) + onLatency);
                EXPECT_EQ(firstDifference(b, a), noteFiresAt(off, block, tick) + offLatency);
            }
        }
    }
}

// --- Changes at their sample ------------------------------------------------------

// Two programs written by the host's own state restore (a restore of another
// program number rewrites that program): program 5 silent, program 3 the
// test sound, and program 3 current.
void setUpPrograms(PluginHost& h, const std::vector<Point>& sound, int frames)
{
    h.process(frames, {}, sound);
    std::vector<uint8_t> state;
    ASSERT_TRUE(h.saveState(state));
    int32_t nameLength = 0;
    std::memcpy(&nameLength, state.data() + 16, 4);
    const auto program = [&](int32_t index, double volume) {
        std::vector<uint8_t> s = state;
        std::memcpy(s.data() + 12, &index, 4);
        std::memcpy(s.data() + 20 + nameLength, &volume, 8);     // kVolume, the first value
        return s;
    };
    ASSERT_EQ(h.loadState(program(5, 0.0)), kResultOk);
    ASSERT_EQ(h.loadState(program(3, 0.5)), kResultOk);
}

TEST_F(ProcessingTest, ProgramChangesActAtTheirSample)
{
    constexpr int kBlock = 2048, kTotal = 2 * kBlock;
    struct Case {
        int at;
        int program;
        bool silences;     // program 5 is silent; selecting the current one changes nothing
    };
    const Case cases[] = {{1, 5, true},    {777, 5, true}, {2047, 5, true},
                          {2048, 5, true}, {3001, 5, true}, {777, 3, false}};
    auto r = open(44100, kBlock);
    setUpPrograms(*r, patch(*r), 440);     // ten ticks: the next block starts on one
    const Audio reference = render(*r, kTotal, kBlock, {{0, true, 69}}, {});
    ASSERT_EQ(firstSound(reference.left), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "program " << c.program << " at " << c.at);
        auto h = open(44100, kBlock);
        setUpPrograms(*h, patch(*h), 440);
        const Audio a = render(*h, kTotal, kBlock, {{0, true, 69}}, {{kProgramId, c.at, c.program / 63.0}});
        if (c.silences) {
            EXPECT_EQ(firstDifference(a, reference), c.at);
            EXPECT_TRUE(allZeroFrom(a, size_t(c.at)));
            EXPECT_EQ(h->controller->getParamNormalized(kVolume), 0.0);
        } else {
            EXPECT_EQ(firstDifference(a, reference), -1);
        }
        EXPECT_DOUBLE_EQ(h->controller->getParamNormalized(kProgramId), c.program / 63.0);
    }
}

// Each queue of a block's output parameter changes, by id.
std::map<ParamID, std::vector<std::pair<int32, double>>> outputChanges(const PluginHost& h)
{
    std::map<ParamID, std::vector<std::pair<int32, double>>> byId;
    for (const auto& q : h.outputChanges.queues)
        byId[q.id].insert(byId[q.id].end(), q.points.begin(), q.points.end());
    return byId;
}

// Controllers and bend wait for the tick nearest their sample: half a tick
// late (once past the first tick), so that one sent with a note acts after
// it, then released by the first tick that finds them within one tick. The
// host hears of a learned controller's change at that tick's sample.
TEST_F(ProcessingTest, ALearnedControllerActsAtTheTickItsOffsetFallsTo)
{
    struct Case {
        double rate;
        int at;     // in the second block, which starts on a tick
        int tick;   // the tick start that applies it
    };
    const Case cases[] = {
        {44100, 0, 0},   {44100, 30, 0},  {44100, 43, 0},  {44100, 44, 44},     {44100, 45, 44},
        {44100, 65, 44}, {44100, 66, 88}, {44100, 70, 88}, {44100, 1000, 1012}, {48000, 70, 48},
        {48000, 100, 96}, {96000, 100, 96}, {96000, 150, 192},
    };
    home.writeIni("[MIDI Control]\nCC7=0\n");     // controller 7 drives kVolume
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rate << " Hz, controller at " << c.at);
        const int block = 100 * (int(c.rate) / 1000);
        auto r = open(c.rate, block);
        const Audio reference = render(*r, 2 * block, block, {{0, true, 69}}, patch(*r));
        auto h = open(c.rate, block);
        auto points = patch(*h);
        points.push_back({h->midiParam(7), block + c.at, 0.0});
        const Audio a = render(*h, 2 * block, block, {{0, true, 69}}, points);
        EXPECT_EQ(firstDifference(a, reference), block + c.tick);
        EXPECT_TRUE(allZeroFrom(a, size_t(block + c.tick)));
        const auto reported = outputChanges(*h)[kVolume];
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0].first, c.tick) << "the host hears of it at the sample where it acts";
    }
}

TEST_F(ProcessingTest, PitchBendActsAtTheTickItsOffsetFallsToAndPressureDoesNothing)
{
    constexpr double kRate = 44100;
    constexpr int kBlock = 4400, kAt = 70, kTick = 88, kSettle = 4096, kWindow = 32768;
    constexpr int kTotal = kBlock + kTick + kSettle + kWindow;
    struct Case {
        const char* name;
        int controller;
        double value;
        double hz;     // 0: the sound does not change
    };
    const Case cases[] = {
        {"bend fully down", kPitchBend, 0.0, 440.0 * std::pow(2.0, -2.0 / 12)},
        // 8191/8192 of the two semitones, in whole 1/128 semitone steps
        {"bend fully up", kPitchBend, 1.0, 440.0 * std::pow(2.0, 255.0 / 1536)},
        {"bend at its centre", kPitchBend, 0.5, 0},
        {"channel pressure", kPressure, 1.0, 0},
    };
    auto r = open(kRate, kBlock);
    const Audio reference = render(*r, kTotal, kBlock, {{0, true, 69}}, patch(*r));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto h = open(kRate, kBlock);
        auto points = patch(*h);
        points.push_back({h->midiParam(c.controller), kBlock + kAt, c.value});
        const Audio a = render(*h, kTotal, kBlock, {{0, true, 69}}, points);
        if (c.hz == 0) {
            EXPECT_EQ(firstDifference(a, reference), -1);
            continue;
        }
        // The oscillator's new step shows from the sample after the tick's first.
        EXPECT_EQ(firstDifference(a, reference), kBlock + kTick + 1);
        const double hz = peakHz(a.left, kBlock + kTick + kSettle, kWindow, kRate, 350, 540);
        EXPECT_NEAR(cents(hz, c.hz), 0.0, 1.0) << hz << " Hz";
    }
}

// The hidden MIDI parameters rest where their controls rest, the bend wheel
// at its centre, and report what the host last sent them.
TEST_F(ProcessingTest, HiddenMidiParametersStartAtTheirControlsRestAndKeepTheLastValue)
{
    struct Case {
        int controller;
        double rest, sent;
    };
    const Case cases[] = {{1, 0.0, 0.25}, {7, 0.0, 100 / 127.0}, {kSustain, 0.0, 1.0}, {kPressure, 0.0, 0.5},
                          {kPitchBend, 0.5, 0.75}};
    auto h = open(48000, 512);
    std::map<ParamID, ParameterInfo> byId;
    for (int32 i = 0; i < h->controller->getParameterCount(); ++i) {
        ParameterInfo info{};
        h->controller->getParameterInfo(i, info);
        byId[info.id] = info;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "controller " << c.controller);
        const ParamID id = h->midiParam(c.controller);
        ASSERT_EQ(byId.count(id), 1u);
        EXPECT_EQ(byId[id].defaultNormalizedValue, c.rest);
        EXPECT_EQ(h->controller->getParamNormalized(id), c.rest);
        h->process(512, {}, {{id, 100, c.sent}});
        EXPECT_EQ(h->controller->getParamNormalized(id), c.sent);
        h->process(512);
        EXPECT_EQ(h->controller->getParamNormalized(id), c.sent) << "until the host sends another";
    }
}

// A host that puts every parameter back to its default sends the hidden MIDI
// parameters theirs as well: a note played afterwards is not bent.
TEST_F(ProcessingTest, HiddenMidiParametersSentTheirDefaultsChangeNothing)
{
    constexpr int kBlock = 4400, kTotal = 3 * kBlock;
    const std::vector<Note> note{{kBlock, true, 69}};
    auto r = open(44100, kBlock);
    const Audio reference = render(*r, kTotal, kBlock, note, patch(*r));
    auto h = open(44100, kBlock);
    auto points = patch(*h);
    int hidden = 0;
    for (int32 i = 0; i < h->controller->getParameterCount(); ++i) {
        ParameterInfo info{};
        h->controller->getParameterInfo(i, info);
        if (info.flags & ParameterInfo::kIsHidden) {
            points.push_back({info.id, 0, info.defaultNormalizedValue});
            ++hidden;
        }
    }
    EXPECT_EQ(hidden, 130);
    EXPECT_EQ(firstDifference(render(*h, kTotal, kBlock, note, points), reference), -1);
}

// The pedal acts at its own sample, as notes do: a key released under the
// pedal sounds on until the pedal lifts, exactly as if it were released then.
TEST_F(ProcessingTest, SustainHoldsAReleasedKeyUntilThePedalLiftsAtItsSample)
{
    constexpr double kRate = 44100;
    constexpr int kBlock = 512, kTotal = 16000, kDown = 1000, kKeyUp = 3000, kPedalUp = 5000;
    struct Case {
        double down, up;
    };
    const Case cases[] = {{1.0, 0.0}, {1.0 / 127, 0.0}, {0.5, 0.3 / 127}};
    auto r = open(kRate, kBlock);
    const Audio lateRelease = render(*r, kTotal, kBlock, {{0, true, 69}, {kPedalUp, false, 69}}, patch(*r));
    auto e = open(kRate, kBlock);
    const Audio earlyRelease = render(*e, kTotal, kBlock, {{0, true, 69}, {kKeyUp, false, 69}}, patch(*e));
    const int released = firstDifference(earlyRelease, lateRelease);
    EXPECT_GE(released, kKeyUp);
    EXPECT_LT(released, kKeyUp + 64);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "pedal down " << c.down << ", up " << c.up);
        auto h = open(kRate, kBlock);
        auto points = patch(*h);
        points.push_back({h->midiParam(kSustain), kDown, c.down});
        points.push_back({h->midiParam(kSustain), kPedalUp, c.up});
        const Audio a = render(*h, kTotal, kBlock, {{0, true, 69}, {kKeyUp, false, 69}}, points);
        EXPECT_EQ(firstDifference(a, lateRelease), -1);
    }
}

// A controller learned for a parameter changes it on the audio thread; the
// host hears of it as an output parameter change of that block, once.
TEST_F(ProcessingTest, ALearnedControllersChangeReachesTheHostAsAnOutputChangeOfItsBlock)
{
    home.writeIni("[MIDI Control]\nCC74=16\n");     // controller 74 drives kVCFCutoff
    auto h = open(48000, 512);
    h->process(512, {}, patch(*h));
    h->handler.edits.clear();

    const auto changesOf = [&](ParamID id) {
        std::vector<std::pair<int32, double>> points;
        for (auto& q : h->outputChanges.queues)
            if (q.id == id)
                points.insert(points.end(), q.points.begin(), q.points.end());
        return points;
    };
    h->process(512, {}, {{h->midiParam(74), 100, 64 / 127.0}});
    const auto points = changesOf(kVCFCutoff);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_GE(points[0].first, 0);
    EXPECT_LT(points[0].first, 512);
    EXPECT_NEAR(points[0].second, 64 / 127.0, 1e-12);
    EXPECT_NEAR(h->controller->getParamNormalized(kVCFCutoff), 64 / 127.0, 1e-12);
    EXPECT_TRUE(changesOf(h->midiParam(74)).empty()) << "the hidden parameter is the host's own";

    struct Case {
        const char* name;
        int controller;
        double value;
    };
    const Case quiet[] = {{"the same value again", 74, 64 / 127.0}, {"a controller nobody learned", 75, 0.25}};
    for (const Case& c : quiet) {
        SCOPED_TRACE(c.name);
        h->process(512, {}, {{h->midiParam(c.controller), 10, c.value}});
        EXPECT_TRUE(h->outputChanges.queues.empty());
    }
    for (const auto& edit : h->handler.edits)
        EXPECT_NE(edit.id, kVCFCutoff) << "the audio thread reports through the block only";
}

// A volume change acts at its own sample, in whichever block it falls.
TEST_F(ProcessingTest, AVolumeChangeActsAtItsSample)
{
    constexpr int kBlock = 2048, kTotal = 2 * kBlock;
    auto r = open(44100, kBlock);
    const Audio reference = render(*r, kTotal, kBlock, {{0, true, 69}}, patch(*r));
    ASSERT_EQ(firstSound(reference.left), 0);
    for (int at : {1, 45, 777, 2047, 2048, 3001}) {
        SCOPED_TRACE(::testing::Message() << "volume 0 at " << at);
        auto h = open(44100, kBlock);
        auto points = patch(*h);
        points.push_back({kVolume, at, 0.0});
        const Audio a = render(*h, kTotal, kBlock, {{0, true, 69}}, points);
        EXPECT_EQ(firstDifference(a, reference), at);
        EXPECT_TRUE(allZeroFrom(a, size_t(at)));
    }
}

// --- What the host hears of changes -----------------------------------------------

std::vector<double> instrumentValues(PluginHost& h)
{
    std::vector<double> v;
    for (ParamID id = 0; id < 51; ++id)
        v.push_back(h.controller->getParamNormalized(id));
    return v;
}

// A program the host selects inside a block is changed on the audio thread,
// also in the very first block and with a host that never announces
// processing: the host hears of the program and of every value that changed
// through the block's output changes, at the program change's sample, and
// nothing through the component handler, which belongs to other threads.
TEST_F(ProcessingTest, AProgramChangeInABlockIsReportedWithTheBlockAtItsSample)
{
    struct Case {
        const char* name;
        bool announcesProcessing;
        bool firstBlock;
        int at;
    };
    const Case cases[] = {
        {"in the first block", true, true, 0},
        {"in the first block, late", true, true, 300},
        {"in a later block", true, false, 300},
        {"without processing announced, first block", false, true, 200},
        {"without processing announced, later block", false, false, 511},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PluginHost h(*module);
        h.announcesProcessing = c.announcesProcessing;
        ASSERT_TRUE(h.start(48000, 512));
        if (!c.firstBlock)
            h.process(512);
        h.handler.restarts.clear();     // what the set-up told the host
        const std::vector<double> before = instrumentValues(h);
        h.process(512, {}, {{kProgramId, c.at, 5 / 63.0}});
        const std::vector<double> after = instrumentValues(h);
        auto changes = outputChanges(h);
        const std::vector<std::pair<int32, double>> program{{c.at, 5 / 63.0}};
        EXPECT_EQ(changes[kProgramId], program);
        changes.erase(kProgramId);
        std::map<ParamID, std::vector<std::pair<int32, double>>> changed;
        for (ParamID id = 0; id < 51; ++id)
            if (after[id] != before[id])
                changed[id] = {{c.at, after[id]}};
        EXPECT_FALSE(changed.empty()) << "programs 0 and 5 differ";
        EXPECT_EQ(changes, changed);
        EXPECT_TRUE(h.handler.edits.empty());
        EXPECT_TRUE(h.handler.restarts.empty());
    }
}

// A host that renders after activation without announcing processing is
// rendering all the same: a learned controller reaches it with the block.
TEST_F(ProcessingTest, WithoutProcessingAnnouncedALearnedControllerIsStillReportedWithTheBlock)
{
    home.writeIni("[MIDI Control]\nCC74=16\n");     // controller 74 drives kVCFCutoff
    PluginHost h(*module);
    h.announcesProcessing = false;
    ASSERT_TRUE(h.start(48000, 512));
    h.process(512, {}, {{h.midiParam(74), 100, 64 / 127.0}});
    // At the tick that takes a controller sent at sample 100 (48 samples a tick).
    const std::vector<std::pair<int32, double>> cutoff{{96, 64 / 127.0}};
    EXPECT_EQ(outputChanges(h)[kVCFCutoff], cutoff);
    EXPECT_TRUE(h.handler.edits.empty());
}

// An instance that is not active has no renderer beside the caller: a change
// applies at once on the calling thread and is an edit the component handler
// hears as begin, perform, end.
TEST_F(ProcessingTest, WithoutActivationAChangeIsAnEditTheHandlerHearsWhole)
{
    home.writeIni("[MIDI Control]\nCC74=16\n");
    PluginHost h(*module);
    h.activates = false;
    h.announcesProcessing = false;
    ASSERT_TRUE(h.start(48000, 512));
    h.process(512, {}, {{h.midiParam(74), 100, 64 / 127.0}});
    ASSERT_EQ(h.handler.edits.size(), 3u);
    const char kinds[] = {'b', 'p', 'e'};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(h.handler.edits[i].kind, kinds[i]);
        EXPECT_EQ(h.handler.edits[i].id, kVCFCutoff);
    }
    EXPECT_NEAR(h.handler.edits[1].value, 64 / 127.0, 1e-12);
    EXPECT_TRUE(h.outputChanges.queues.empty());
}

// Activation recalls every parameter for the rate set up just before it: an
// MG delay set while the instance was inactive delays the vibrato exactly as
// one set in the first block does; without activation it would not.
TEST_F(ProcessingTest, ActivationRecallsTheParametersForTheNewRate)
{
    constexpr int kBlock = 512, kTotal = 40 * kBlock;
    const std::map<ParamID, double> vibrato{{kMGFrequency, 1.0}, {kMGDelay, 0.5}, {kMGDCO, 1.0}};
    auto r = open(48000, kBlock);
    const Audio reference = render(*r, kTotal, kBlock, {{0, true, 69}}, patch(*r, vibrato));
    struct Case {
        const char* name;
        bool activates;
        bool likeReference;
    };
    const Case cases[] = {{"activated", true, true}, {"never activated", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::srand(7);     // as open() does
        PluginHost h(*module);
        h.activates = c.activates;
        for (const Point& p : patch(h, vibrato))
            h.controller->setParamNormalized(p.id, p.value);
        ASSERT_TRUE(h.start(48000, kBlock));
        const Audio a = render(h, kTotal, kBlock, {{0, true, 69}}, {});
        EXPECT_EQ(firstDifference(a, reference) == -1, c.likeReference);
    }
}

// --- MIDI thru --------------------------------------------------------------------

struct OutEvent {
    int32 offset;
    uint16 type;
    int channel;
    int a, b, c;     // key and velocity, or controller number and both data bytes
    bool operator==(const OutEvent&) const = default;
};

std::vector<OutEvent> outputEvents(const PluginHost& h)
{
    std::vector<OutEvent> out;
    for (const Event& e : h.outputEvents.events) {
        switch (e.type) {
        case Event::kNoteOnEvent:
            out.push_back({e.sampleOffset, e.type, e.noteOn.channel, e.noteOn.pitch, int(std::lround(e.noteOn.velocity * 127)), 0});
            break;
        case Event::kNoteOffEvent:
            out.push_back({e.sampleOffset, e.type, e.noteOff.channel, e.noteOff.pitch, int(std::lround(e.noteOff.velocity * 127)), 0});
            break;
        case Event::kLegacyMIDICCOutEvent:
            out.push_back({e.sampleOffset, e.type, e.midiCCOut.channel, e.midiCCOut.controlNumber, e.midiCCOut.value,
                           e.midiCCOut.value2});
            break;
        default: out.push_back({e.sampleOffset, e.type, 0, 0, 0, 0});
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const OutEvent& x, const OutEvent& y) { return x.offset < y.offset; });
    return out;
}

// MIDI thru is a setting of the instrument's settings file, which the host
// side reaches through the user's home. What comes in goes out at the sample
// it came at, also when a parameter change cuts the block: notes unchanged,
// on their own channel; controllers, pressure and bend, which the host hands
// over as parameters that carry no channel, on the first channel.
TEST_F(ProcessingTest, MidiThruForwardsWhatComesInAtItsSample)
{
    struct Case {
        const char* name;
        const char* ini;
        bool forwards;
    };
    const Case cases[] = {
        {"thru on", "[MIDI Global]\nMIDI Thru=true\n", true},
        {"thru off", "[MIDI Global]\nMIDI Thru=false\n", false},
        {"no setting", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        home.writeIni(c.ini);
        auto h = open(48000, 512);
        h->process(512, {}, patch(*h));
        const std::vector<Note> notes{{10, true, 60, 0.8f, 3}, {150, true, 64, 1.0f, 0}, {300, false, 60, 0.8f, 3}};
        const std::vector<Point> points{{kVolume, 100, 0.4},
                                        {h->midiParam(7), 200, 1.0},
                                        {h->midiParam(kPitchBend), 250, 0.75},
                                        {h->midiParam(kPressure), 260, 0.5},
                                        {kVCFCutoff, 280, 0.9}};
        h->process(512, notes, points);
        const auto events = outputEvents(*h);
        if (!c.forwards) {
            EXPECT_TRUE(events.empty());
            continue;
        }
        // 0.75 of the 14-bit bend range is 12287: least significant seven
        // bits 127, most significant 95.
        const std::vector<OutEvent> expected{
            {10, Event::kNoteOnEvent, 3, 60, 102, 0},
            {150, Event::kNoteOnEvent, 0, 64, 127, 0},
            {200, Event::kLegacyMIDICCOutEvent, 0, 7, 127, 0},
            {250, Event::kLegacyMIDICCOutEvent, 0, kPitchBend, 127, 95},
            {260, Event::kLegacyMIDICCOutEvent, 0, kPressure, 64, 0},
            {300, Event::kNoteOffEvent, 3, 60, 102, 0},
        };
        EXPECT_EQ(events, expected);
    }
}

// However softly a key goes down, it sounds: a note-on's MIDI velocity is at
// least 1 (0 would make it a note-off), as MIDI thru shows.
TEST_F(ProcessingTest, ANoteOnOfAnyPositiveVelocitySoundsWithAVelocityOfAtLeastOne)
{
    struct Case {
        float velocity;
        int midi;
    };
    const Case cases[] = {{1e-7f, 1}, {0.001f, 1}, {1.0f / 254 - 1e-4f, 1}, {1.4f / 127, 1}, {1.6f / 127, 2}, {1.0f, 127}};
    home.writeIni("[MIDI Global]\nMIDI Thru=true\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "velocity " << c.velocity);
        auto h = open(48000, 512);
        h->process(512, {}, patch(*h, {{kVolume, 1.0}}));
        h->process(512, {{0, true, 69, c.velocity}});
        const auto events = outputEvents(*h);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].type, Event::kNoteOnEvent);
        EXPECT_EQ(events[0].b, c.midi);
        double energy = 0;
        for (int i = 0; i < 8; ++i) {
            h->process(512);
            for (double x : h->left())
                energy += x * x;
        }
        EXPECT_GT(energy, 0.0);
    }
}

// --- Output channels ----------------------------------------------------------------

// On a mono track the one channel carries the mean of the two the instrument
// renders, sample for sample (64-bit, so that nothing rounds in between).
TEST_F(ProcessingTest, AMonoOutputCarriesTheMeanOfBothChannels)
{
    constexpr int kBlock = 512, kTotal = 16 * kBlock;
    const std::vector<Note> chord{{0, true, 60}, {0, true, 64}, {100, true, 67}};
    const std::map<ParamID, double> spread{{kSpread, 1.0}, {kEffectsMode, 1.0 / 3}};
    auto s = open(48000, kBlock, kSample64);
    const Audio stereo = render(*s, kTotal, kBlock, chord, patch(*s, spread));
    ASSERT_NE(stereo.left, stereo.right) << "the spread sets the channels apart";

    std::srand(7);     // as open() does
    PluginHost m(*module);
    ASSERT_TRUE(m.start(48000, kBlock, kSample64, kMono));
    const Audio mono = render(m, kTotal, kBlock, chord, patch(m, spread));
    int differing = 0;
    for (int i = 0; i < kTotal; ++i)
        differing += mono.left[size_t(i)] != 0.5 * (stereo.left[size_t(i)] + stereo.right[size_t(i)]);
    EXPECT_EQ(differing, 0);
}

// --- Input a host should not send ---------------------------------------------------

// One block handed to the processor directly, with buffers the host filled
// with NaN first: whatever the plug-in leaves unwritten shows.
struct RawBlock {
    int numSamples;
    int bufferFrames;
    std::vector<Event> events;
    std::vector<Point> points;
    bool withLists = true;
    bool withOutputs = true;
};

Event noteEvent(int offset, bool on, int pitch)
{
    Event e{};
    e.sampleOffset = offset;
    if (on) {
        e.type = Event::kNoteOnEvent;
        e.noteOn = {0, int16(pitch), 0.0f, 0.8f, 0, -1};
    } else {
        e.type = Event::kNoteOffEvent;
        e.noteOff = {0, int16(pitch), 0.8f, -1, 0.0f};
    }
    return e;
}

bool processRaw(PluginHost& h, int sampleSize, const RawBlock& block)
{
    host::EventList events;
    events.events = block.events;
    host::ParameterChanges changes;
    for (const Point& p : block.points)
        changes.add(p.id, p.offset, p.value);
    host::EventList outEvents;
    host::ParameterChanges outChanges;
    const size_t frames = size_t(std::max(block.bufferFrames, 1));
    std::vector<double> d[2]{std::vector<double>(frames, kNaN), std::vector<double>(frames, kNaN)};
    std::vector<float> f[2]{std::vector<float>(frames, float(kNaN)), std::vector<float>(frames, float(kNaN))};
    void* channels[2] = {sampleSize == kSample64 ? static_cast<void*>(d[0].data()) : f[0].data(),
                         sampleSize == kSample64 ? static_cast<void*>(d[1].data()) : f[1].data()};
    AudioBusBuffers output{2, 0, channels};
    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = sampleSize;
    data.numSamples = block.numSamples;
    data.numOutputs = block.withOutputs ? 1 : 0;
    data.outputs = block.withOutputs ? &output : nullptr;
    data.inputParameterChanges = block.withLists ? &changes : nullptr;
    data.outputParameterChanges = block.withLists ? &outChanges : nullptr;
    data.inputEvents = block.withLists ? &events : nullptr;
    data.outputEvents = block.withLists ? &outEvents : nullptr;
    h.processor->process(data);
    if (!block.withOutputs)
        return true;
    for (int i = 0; i < block.numSamples; ++i)
        for (int ch = 0; ch < 2; ++ch)
            if (!std::isfinite(sampleSize == kSample64 ? d[ch][size_t(i)] : double(f[ch][size_t(i)])))
                return false;
    return true;
}

TEST_F(ProcessingTest, InputAHostShouldNotSendIsIgnoredOrClampedNeverHarmful)
{
    constexpr int kMax = 512;
    enum Sound { kSilent, kSounds, kAny };
    struct Case {
        const char* name;
        RawBlock block;
        bool stateUnchanged;
        std::vector<std::pair<ParamID, double>> normalized;     // expected afterwards
        Sound after;                                             // the next blocks
    };
    const Case cases[] = {
        {"unknown parameter ids",
         {kMax, kMax, {}, {{51, 0, 0.3}, {999, 5, 1}, {65538, 10, 1}, {kMidiBase + 130, 5, 1}, {0x0FFF, 0, 1},
                          {0xFFFFFFFF, 0, 0.5}}},
         true, {}, kSilent},
        {"values that are no numbers",
         {kMax, kMax, {}, {{kVolume, 0, kNaN}, {kVCFCutoff, 10, kInf}, {kProgramId, 0, kNaN}, {kBypassId, 0, kNaN},
                          {kMidiBase + 7, 0, kNaN}, {kMidiBase + kPitchBend, 0, -kInf}}},
         true, {}, kSilent},
        {"values beyond 0..1 are clamped",
         {kMax, kMax, {}, {{kVolume, 3, 7.5}, {kVCFCutoff, 9, -3.0}}}, false, {{kVolume, 1.0}, {kVCFCutoff, 0.0}}, kSilent},
        {"a program value beyond 1 selects the last program",
         {kMax, kMax, {}, {{kProgramId, 0, 3.0}}}, false, {{kProgramId, 1.0}}, kAny},
        {"offsets beyond the block and before it",
         {kMax, kMax, {noteEvent(100000, true, 60), noteEvent(-50, true, 64)}, {{kVolume, 100000, 0.25}, {kVCFCutoff, -20, 0.5}}},
         false, {{kVolume, 0.25}, {kVCFCutoff, 0.5}}, kSounds},
        {"notes that are no keys",
         {kMax, kMax, {noteEvent(0, true, 128), noteEvent(10, true, 300), noteEvent(20, true, -1)}, {}}, true, {}, kSilent},
        {"a block of no samples with changes",
         {0, kMax, {noteEvent(0, true, 60)}, {{kVolume, 0, 0.25}, {kVCFCutoff, 30, 0.5}}},
         false, {{kVolume, 0.25}, {kVCFCutoff, 0.5}}, kAny},
        {"a negative sample count", {-5, kMax, {noteEvent(0, true, 60)}, {{kVolume, 0, 0.25}}}, false, {{kVolume, 0.25}}, kAny},
        {"a block longer than the largest", {kMax + 300, kMax + 300, {noteEvent(10, true, 60)}, {}}, false, {}, kSounds},
        {"no lists and no outputs", {kMax, kMax, {}, {}, false, false}, true, {}, kSilent},
    };
    for (int size : {kSample32, kSample64}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << ", " << (size == kSample64 ? "64" : "32") << "-bit");
            auto h = open(48000, kMax, size);
            h->process(kMax, {}, patch(*h));
            std::vector<uint8_t> before, after;
            ASSERT_TRUE(h->saveState(before));
            EXPECT_TRUE(processRaw(*h, size, c.block)) << "every sample of the block is finite";
            ASSERT_TRUE(h->saveState(after));
            if (c.stateUnchanged) {
                EXPECT_EQ(after, before);
            }
            for (const auto& [id, value] : c.normalized)
                EXPECT_DOUBLE_EQ(h->controller->getParamNormalized(id), value) << "parameter " << id;
            double energy = 0;
            for (int i = 0; i < 4; ++i) {
                EXPECT_TRUE(processRaw(*h, size, {kMax, kMax, {}, {}}));
                h->process(kMax);
                for (double x : h->left())
                    energy += x * x;
            }
            EXPECT_TRUE(std::isfinite(energy));
            if (c.after == kSilent) {
                EXPECT_EQ(energy, 0.0);
            } else if (c.after == kSounds) {
                EXPECT_GT(energy, 0.0);
            }
        }
    }
}

} // namespace
