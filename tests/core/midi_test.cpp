// MIDI intake: what each message does, at which sample of a block it acts,
// how control ticks run on across blocks, and MIDI learn.
#include "support/instrument_fixture.h"
#include "support/spectrum.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>

namespace {

using iplug::IMidiMsg;

constexpr double kRate = 44100.0;
constexpr int kTick = 44;   // samples per control tick at kRate
constexpr unsigned kSeed = 11;

IMidiMsg pitchBend(int lsb, int msb, int offset = 0)
{
    return {offset, 0xE0, uint8_t(lsb), uint8_t(msb)};
}
IMidiMsg programChange(int program, int offset = 0)
{
    return {offset, 0xC0, uint8_t(program), 0};
}
IMidiMsg channelPressure(int value, int offset = 0)
{
    return {offset, 0xD0, uint8_t(value), 0};
}
IMidiMsg onChannel(IMidiMsg m, int channel)
{
    m.mStatus = uint8_t((m.mStatus & 0xF0) | channel);
    return m;
}
IMidiMsg raw(int offset, int status, int data1, int data2)
{
    return {offset, uint8_t(status), uint8_t(data1), uint8_t(data2)};
}

bool sameMessage(const IMidiMsg& a, const IMidiMsg& b)
{
    return a.mOffset == b.mOffset && a.mStatus == b.mStatus && a.mData1 == b.mData1 && a.mData2 == b.mData2;
}

// The first sample that is not exactly zero, or -1.
int firstSound(const std::vector<double>& x, size_t from = 0)
{
    for (size_t i = from; i < x.size(); ++i)
        if (x[i] != 0.0)
            return int(i);
    return -1;
}

// The first sample where two renderings part, or -1.
int firstDifference(const std::vector<double>& a, const std::vector<double>& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return int(i);
    return a.size() == b.size() ? -1 : int(n);
}

double cents(double hz, double reference)
{
    return 1200.0 * std::log2(hz / reference);
}

double midiHz(double note)
{
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

// One block of a performance and the messages inside it.
struct Chunk {
    int frames;
    std::vector<IMidiMsg> midi;
};

// Instruments that start alike: the oscillators take random start phases at
// a reset, so the same seed before it lets two performances be compared
// sample for sample.
class MidiFixture : public InstrumentTest {
protected:
    void startAlike(double rate = kRate, const std::function<void()>& patch = {})
    {
        create();
        if (patch)
            patch();
        std::srand(kSeed);
        start(rate, 4096);
        host.edits.clear();
    }

    std::vector<double> play(const std::vector<Chunk>& chunks)
    {
        std::vector<double> out;
        for (const Chunk& c : chunks) {
            const Block b = render(c.frames, c.midi);
            out.insert(out.end(), b.left.begin(), b.left.end());
        }
        return out;
    }

    std::vector<double> perform(const std::vector<Chunk>& chunks, const std::function<void()>& patch = {},
                                double rate = kRate)
    {
        startAlike(rate, patch);
        return play(chunks);
    }

    std::vector<IMidiMsg> takeMidiOut()
    {
        std::vector<IMidiMsg> out(256);
        out.resize(size_t(plug->takeMidiOutput(out.data(), int(out.size()))));
        return out;
    }

    std::vector<iplug::IPlugAPIBase::OutputParamChange> takeParamChanges()
    {
        std::vector<iplug::IPlugAPIBase::OutputParamChange> out(64);
        out.resize(size_t(plug->takeOutputParamChanges(out.data(), int(out.size()))));
        return out;
    }

    bool sounding(const std::vector<double>& x, size_t lastN = 1024) const
    {
        return spectrum::rms(x, x.size() - lastN) > 1e-3;
    }
};

// --- The tick grid ------------------------------------------------------------

using TickGrid = MidiFixture;

TEST_F(TickGrid, TheCountdownCarriesATickIntoTheNextBlock)
{
    struct Step {
        int frames;
        int countdown;
    };
    struct Case {
        const char* name;
        double rate;
        std::vector<Step> steps;
    };
    static const Case cases[] = {
        {"44.1 kHz", 44100, {{100, 32}, {100, 20}, {7, 13}, {13, 0}, {44, 0}, {1, 43}, {43, 0}, {45, 43}, {88, 43}}},
        {"48 kHz", 48000, {{100, 44}, {100, 40}, {40, 0}, {48, 0}, {47, 1}}},
        {"96 kHz", 96000, {{100, 92}, {50, 42}, {42, 0}, {1000, 56}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAlike(c.rate);
        EXPECT_EQ(plug->samplesPerTick, int(c.rate) / 1000);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            render(c.steps[i].frames, {noteOn(60)});
            EXPECT_EQ(plug->tickCountdown, c.steps[i].countdown) << "after block " << i;
        }
        // Stopping the host restarts the grid: the next block begins with a tick.
        plug->SetProcessing(false);
        EXPECT_EQ(plug->tickCountdown, 0);
        plug->SetProcessing(true);
        render(c.steps[0].frames);
        EXPECT_EQ(plug->tickCountdown, c.steps[0].countdown);
    }
}

// A learned volume controller scales the output from the tick that releases
// it on; where the rendering first departs from one without it is the tick.
// After four whole ticks of a sounding note, block 0 (samples 0..99) starts
// ticks at 0, 44 and 88; block 1 (100..199) continues that tick for 32
// samples and starts ticks at 132 and 176; block 2 starts with 20 samples
// of the tick begun at 176.
TEST_F(TickGrid, AQueuedControllerActsAtTheTicksEachBlockStarts)
{
    struct Case {
        const char* name;
        int block;
        int offset;
        int actsAt;   // from the start of block 0
    };
    static const Case cases[] = {
        {"block 0, offset 0", 0, 0, 0},
        {"block 0, offset 43", 0, 43, 0},
        {"block 0, offset 44 is not held back", 0, 44, 44},
        {"block 0, offset 65, held to 87", 0, 65, 44},
        {"block 0, offset 66, held to 88", 0, 66, 88},
        {"block 0, offset 99, held to 121", 0, 99, 88},
        {"block 1, offset 0: the continuing tick releases nothing", 1, 0, 132},
        {"block 1, offset 43", 1, 43, 132},
        {"block 1, offset 44", 1, 44, 176},
        {"block 1, offset 65, held to 87", 1, 65, 176},
        {"block 1, offset 66, held to 88: the tick after the block", 1, 66, 220},
    };
    constexpr int warm = 4 * kTick;
    const auto patch = [this] { plug->ccMap[7].store(kVolume); };
    const std::vector<double> reference =
        perform({{warm, {noteOn(60)}}, {100, {}}, {100, {}}, {100, {}}}, patch);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Chunk> chunks = {{warm, {noteOn(60)}}, {100, {}}, {100, {}}, {100, {}}};
        // Full volume: twice the default gain, so the output doubles exactly.
        chunks[size_t(1 + c.block)].midi = {controller(7, 127, c.offset)};
        const std::vector<double> out = perform(chunks, patch);
        const int at = warm + c.actsAt;
        EXPECT_EQ(firstDifference(out, reference), at);
        ASSERT_NE(reference[size_t(at)], 0.0);
        for (size_t i = size_t(at); i < out.size(); ++i)
            ASSERT_EQ(out[i], 2.0 * reference[i]) << "sample " << i;
    }
}

// With the main MG sweeping the pitch at every tick, a block boundary that
// moved a tick would change the sound. Each event goes to the block that
// holds its sample, at its offset there; it must sound exactly as one long
// block with the event at `fires`. An event inside a tick that began in an
// earlier block waits for the next tick, and a run that continues a tick
// counts its index from 0 again, so an event released near a block's end
// can wait longer still, holding back the events behind it.
TEST_F(TickGrid, SplitBlocksPlaceEventsAsTheTicksRelease)
{
    struct Timed {
        int sample;
        IMidiMsg msg;
        int fires;
    };
    struct Case {
        const char* name;
        int blockSize;
        std::vector<Timed> events;
    };
    static const Case cases[] = {
        {"blocks of 1, note-off on a tick", 1, {{0, noteOn(60), 0}, {440, noteOff(60), 440}}},
        {"blocks of 1, note-off between ticks waits for the next", 1, {{0, noteOn(60), 0}, {450, noteOff(60), 484}}},
        {"blocks of 7, a block that starts on a tick", 7, {{0, noteOn(60), 0}, {308, noteOff(60), 308}}},
        {"blocks of 7, later in a block that starts on a tick", 7, {{0, noteOn(60), 0}, {310, noteOff(60), 310}}},
        // Released by the tick at 132, the last sample of block 126..132; the
        // next block's continuing run reaches index 2 at 135.
        {"blocks of 7, released in a block's last sample", 7, {{0, noteOn(60), 0}, {100, noteOff(60), 135}}},
        {"blocks of 100, the block's ticks start at 132 and 176", 100, {{0, noteOn(60), 0}, {150, noteOff(60), 182}}},
        // Released at 176 with index 26: the 24 samples left in block 1 and
        // the 20 that block 2 continues with do not reach it; the tick at
        // 220 does.
        {"blocks of 100, released by a tick the block cuts short", 100, {{0, noteOn(60), 0}, {170, noteOff(60), 246}}},
        {"blocks of 100, an event behind a waiting one waits a tick more",
         100,
         {{0, noteOn(60), 0}, {170, noteOff(60), 246}, {190, noteOn(64), 266}}},
        {"blocks of 441, the second block's ticks start at 484", 441, {{0, noteOn(60), 0}, {500, noteOff(60), 543}}},
        {"blocks of 441, released in the block's last two samples",
         441,
         {{0, noteOn(60), 0}, {880, noteOff(60), 967}}},
        {"blocks of 441, no event near a split", 441, {{0, noteOn(60), 0}, {0, noteOn(67), 0}}},
    };
    constexpr int total = 5 * 441;
    const auto patch = [this] {
        setPlain(kMGDCO, 7);
        setPlain(kMGFrequency, 15);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Chunk> whole = {{total, {}}};
        for (const Timed& e : c.events) {
            IMidiMsg m = e.msg;
            m.mOffset = e.fires;
            whole[0].midi.push_back(m);
        }
        std::vector<Chunk> split;
        for (int start = 0; start < total; start += c.blockSize) {
            Chunk chunk{std::min(c.blockSize, total - start), {}};
            for (const Timed& e : c.events) {
                if (e.sample >= start && e.sample < start + chunk.frames) {
                    IMidiMsg m = e.msg;
                    m.mOffset = e.sample - start;
                    chunk.midi.push_back(m);
                }
            }
            split.push_back(chunk);
        }
        const std::vector<double> expected = perform(whole, patch);
        const std::vector<double> out = perform(split, patch);
        EXPECT_EQ(firstDifference(out, expected), -1);
    }
}

// --- When messages act inside a block -----------------------------------------

using MidiTiming = MidiFixture;

TEST_F(MidiTiming, NoteOnsFireAtTheirSample)
{
    struct Case {
        const char* name;
        double rate;
        int frames;
        int offset;
    };
    static const Case cases[] = {
        {"first sample", 44100, 176, 0},
        {"last sample of the first tick", 44100, 176, 43},
        {"first sample of the second tick", 44100, 176, 44},
        {"second tick, run index 6", 44100, 176, 50},
        {"second tick, run index 26: a note is not held back", 44100, 176, 70},
        {"last sample of the block", 44100, 176, 175},
        {"48 kHz, second tick", 48000, 192, 50},
        {"96 kHz, first tick", 96000, 192, 95},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAlike(c.rate);
        const Block b = render(c.frames, {onChannel(noteOn(60, 100, c.offset), 3)});
        EXPECT_EQ(firstSound(b.left), c.offset);
        EXPECT_EQ(firstSound(b.right), c.offset);
    }
}

// A controller, channel pressure or bend beyond the first tick is held back
// half a tick, so that one sent with a note at the same offset acts after
// the note has started. Notes and the sustain pedal keep their offsets.
TEST_F(MidiTiming, ControllersPressureAndBendBeyondTheFirstTickAreQueuedHalfATickLater)
{
    struct Case {
        const char* name;
        double rate;
        IMidiMsg msg;
        int queuedAt;
    };
    static const Case cases[] = {
        {"note-on at 70", 44100, noteOn(60, 100, 70), 70},
        {"note-off at 70", 44100, noteOff(60, 70), 70},
        {"sustain at 70", 44100, controller(64, 127, 70), 70},
        {"mod wheel at 70", 44100, controller(1, 127, 70), 92},
        {"controller 7 at 70", 44100, controller(7, 100, 70), 92},
        {"controller 119 at 70", 44100, controller(119, 100, 70), 92},
        {"channel pressure at 70", 44100, channelPressure(90, 70), 92},
        {"pitch bend at 70", 44100, pitchBend(0, 0, 70), 92},
        {"pitch bend at 30", 44100, pitchBend(0, 0, 30), 30},
        {"pitch bend at 0", 44100, pitchBend(0, 0, 0), 0},
        {"pitch bend at 44 is not beyond the tick", 44100, pitchBend(0, 0, 44), 44},
        {"pitch bend at 45", 44100, pitchBend(0, 0, 45), 67},
        {"mod wheel at 48, 48 kHz", 48000, controller(1, 5, 48), 48},
        {"mod wheel at 49, 48 kHz", 48000, controller(1, 5, 49), 73},
        {"pitch bend at 100, 96 kHz", 96000, pitchBend(3, 64, 100), 148},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAlike(c.rate);
        plug->ProcessMidiMsg(c.msg);
        ASSERT_EQ(plug->midiQueue.ToDo(), 1);
        IMidiMsg expected = c.msg;
        expected.mOffset = c.queuedAt;
        EXPECT_TRUE(sameMessage(plug->midiQueue.at(0), expected));
    }
}

// What a held-back message does is what the same message does at the start
// of a block that begins at the tick that releases it.
TEST_F(MidiTiming, HeldBackMessagesActAtTheTickThatReleasesThem)
{
    struct Case {
        const char* name;
        IMidiMsg msg;
        int actsAt;
    };
    static const Case cases[] = {
        {"bend at 30: first tick", pitchBend(0, 0, 30), 0},
        {"bend at 44: second tick", pitchBend(0, 0, 44), 44},
        {"bend at 65, held to 87: second tick", pitchBend(0, 0, 65), 44},
        {"bend at 66, held to 88: third tick", pitchBend(0, 0, 66), 88},
        {"bend at 70, held to 92: third tick", pitchBend(0x7F, 0x7F, 70), 88},
        {"mod wheel at 30: first tick", controller(1, 127, 30), 0},
        {"mod wheel at 70: third tick", controller(1, 127, 70), 88},
        {"learned controller at 70: third tick", controller(7, 127, 70), 88},
        {"learned controller at 131, held to 153: fourth tick", controller(7, 127, 131), 132},
    };
    const auto patch = [this] { plug->ccMap[7].store(kVolume); };
    const std::vector<Chunk> none = {{4 * kTick, {noteOn(60)}}, {6 * kTick, {}}, {4096, {}}};
    const std::vector<double> untouched = perform(none, patch);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Chunk> late = none;
        late[1].midi = {c.msg};
        std::vector<Chunk> atTick = {none[0]};
        IMidiMsg m = c.msg;
        m.mOffset = 0;
        if (c.actsAt > 0)
            atTick.push_back({c.actsAt, {}});
        atTick.push_back({6 * kTick - c.actsAt, {m}});
        atTick.push_back(none[2]);
        const std::vector<double> out = perform(late, patch);
        EXPECT_EQ(firstDifference(out, perform(atTick, patch)), -1);
        EXPECT_NE(firstDifference(out, untouched), -1) << "the message must change the sound";
    }
}

// --- What messages do ---------------------------------------------------------

using MidiIntake = MidiFixture;

// A note is playing when a message arrives in the next block; the channel
// plays no part, nor does velocity, and ignored messages change nothing.
TEST_F(MidiIntake, MessagesThatMeanTheSameSoundTheSame)
{
    struct Case {
        const char* name;
        std::vector<IMidiMsg> midi;
        std::vector<IMidiMsg> sameAs;
        std::optional<std::vector<IMidiMsg>> notAs;   // shows that the scene hears the message
    };
    static const Case cases[] = {
        {"note-on with velocity 0 is a note-off", {noteOn(60, 0, 20)}, {noteOff(60, 20)}, std::vector<IMidiMsg>{}},
        {"velocity 0 on channel 10", {onChannel(noteOn(60, 0, 20), 9)}, {noteOff(60, 20)}, std::vector<IMidiMsg>{}},
        {"note-off with a release velocity", {raw(20, 0x80, 60, 90)}, {noteOff(60, 20)}, std::vector<IMidiMsg>{}},
        {"note-off on channel 16", {onChannel(noteOff(60, 20), 15)}, {noteOff(60, 20)}, std::vector<IMidiMsg>{}},
        {"note-on on channel 16", {onChannel(noteOn(64, 100, 20), 15)}, {noteOn(64, 100, 20)},
         std::vector<IMidiMsg>{}},
        {"velocity has no effect on the sound", {noteOn(64, 1, 20)}, {noteOn(64, 127, 20)}, std::vector<IMidiMsg>{}},
        {"sustain on channel 5",
         {onChannel(controller(64, 127, 10), 4), noteOff(60, 30)},
         {controller(64, 127, 10), noteOff(60, 30)},
         std::vector<IMidiMsg>{noteOff(60, 30)}},
        {"polyphonic pressure is ignored", {raw(20, 0xA0, 60, 100)}, {}, std::nullopt},
        {"channel pressure is ignored", {channelPressure(127, 20)}, {}, std::nullopt},
        {"a system message is ignored", {raw(20, 0xF8, 0, 0), raw(21, 0xF0, 60, 0)}, {}, std::nullopt},
        {"a data byte in place of a status is ignored", {raw(20, 0x45, 60, 0)}, {}, std::nullopt},
        {"controller 121 does nothing", {controller(121, 0, 20), controller(121, 127, 30)}, {}, std::nullopt},
        {"controller 122 does nothing", {controller(122, 0, 20), controller(122, 127, 30)}, {}, std::nullopt},
        {"controller 124 does nothing", {controller(124, 0, 20), controller(124, 127, 30)}, {}, std::nullopt},
        {"controller 125 does nothing", {controller(125, 0, 20), controller(125, 127, 30)}, {}, std::nullopt},
        {"controller 126 does nothing", {controller(126, 1, 20), controller(126, 127, 30)}, {}, std::nullopt},
        {"controller 127 does nothing", {controller(127, 0, 20), controller(127, 127, 30)}, {}, std::nullopt},
        {"an unmapped controller does nothing", {controller(20, 127, 20)}, {}, std::nullopt},
    };
    const auto scene = [](const std::vector<IMidiMsg>& midi) {
        return std::vector<Chunk>{{4 * kTick, {noteOn(60)}}, {2048, midi}, {2048, {}}};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> out = perform(scene(c.midi));
        EXPECT_EQ(plug->midiQueue.ToDo(), 0);
        EXPECT_EQ(firstDifference(out, perform(scene(c.sameAs))), -1);
        if (c.notAs) {
            EXPECT_NE(firstDifference(out, perform(scene(*c.notAs))), -1);
        }
    }
}

// Controller 64 fires at its sample among the notes, in the order received.
TEST_F(MidiIntake, Controller64HoldsTheKeysReleasedAfterIt)
{
    struct Case {
        const char* name;
        std::vector<IMidiMsg> midi;
        bool sustainAfter;
        bool stillSounding;
    };
    static const Case cases[] = {
        {"value 127 holds a key released later", {controller(64, 127, 10), noteOff(60, 30)}, true, true},
        {"value 1 is on", {controller(64, 1, 10), noteOff(60, 30)}, true, true},
        {"value 0 lets the held key go", {controller(64, 127, 10), noteOff(60, 30), controller(64, 0, 60)}, false,
         false},
        {"a key released before the pedal is not held", {noteOff(60, 10), controller(64, 127, 30)}, true, false},
        {"same offset, pedal first", {controller(64, 127, 10), noteOff(60, 10)}, true, true},
        {"same offset, key first", {noteOff(60, 10), controller(64, 127, 10)}, true, false},
        {"the pedal at 70 is not held back behind a note-off at 80",
         {controller(64, 127, 70), noteOff(60, 80)},
         true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> out = perform({{4 * kTick, {noteOn(60)}}, {4 * kTick, c.midi}, {8192, {}}});
        EXPECT_EQ(plug->sustain.load(), c.sustainAfter);
        EXPECT_EQ(sounding(out), c.stillSounding);
    }
}

// All sound off and all notes off release every voice, held or not, as
// soon as the message arrives: the release starts with the block's first
// sample, exactly as a pedal-up and note-offs at offset 0 would start it.
TEST_F(MidiIntake, AllNotesOffReleasesEverythingBeforeTheBlock)
{
    struct Case {
        const char* name;
        IMidiMsg msg;
    };
    static const Case cases[] = {
        {"123 at 0", controller(123, 0, 0)},
        {"123 at 57", controller(123, 0, 57)},
        {"123 at 440", controller(123, 0, 440)},
        {"123 on channel 12", onChannel(controller(123, 0, 200), 11)},
        {"120 at 0", controller(120, 0, 0)},
        {"120 at 300", controller(120, 127, 300)},
    };
    const std::vector<IMidiMsg> chord = {noteOn(48), noteOn(55), controller(64, 127, 0)};
    const std::vector<double> expected = perform(
        {{4 * kTick, chord}, {441, {controller(64, 0, 0), noteOff(48, 0), noteOff(55, 0)}}, {4096, {}}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> out = perform({{4 * kTick, chord}, {441, {c.msg}}, {4096, {}}});
        EXPECT_EQ(firstDifference(out, expected), -1);
        EXPECT_FALSE(plug->sustain.load());
        EXPECT_FALSE(plug->anyKeyPressed());
        EXPECT_EQ(plug->midiQueue.ToDo(), 0);
    }
}

// --- Controllers through the map ----------------------------------------------

using MidiControllers = MidiFixture;

TEST_F(MidiControllers, ModWheelAndSustainIgnoreTheMap)
{
    startAlike(kRate, [this] {
        setPlain(kVCFCutoff, 20);
        plug->ccMap[1].store(kVCFCutoff);
        plug->ccMap[64].store(kVCFCutoff);
    });
    render(kTick);
    takeParamChanges();
    render(3 * kTick, {controller(1, 127, 10), controller(64, 127, 20)});
    EXPECT_DOUBLE_EQ(plug->modWheel, 1.0);
    EXPECT_TRUE(plug->sustain.load());
    EXPECT_DOUBLE_EQ(plug->GetParam(kVCFCutoff)->Value(), 20.0);
    EXPECT_TRUE(takeParamChanges().empty());
    render(3 * kTick, {controller(1, 64, 0), controller(64, 0, 0)});
    EXPECT_DOUBLE_EQ(plug->modWheel, 64 / 127.0);
    EXPECT_FALSE(plug->sustain.load());
    EXPECT_DOUBLE_EQ(plug->GetParam(kVCFCutoff)->Value(), 20.0);
}

// A learned controller sets its parameter through the normal path: the
// parameter and the engine take the value, the host hears of it among the
// block's output changes (never through the controller-side connection),
// and the editor's controls get it at the next idle call, on the UI thread.
TEST_F(MidiControllers, ALearnedControllerSetsItsParameterOnceAndTellsHostAndEditor)
{
    startAlike(kRate, [this] { plug->ccMap[7].store(kVolume); });
    RecordingEditor editor;
    plug->attachEditor(&editor);   // this thread is now the UI thread
    plug->idle();
    editor.values.clear();
    const auto renderOnAudioThread = [this](int frames, const std::vector<IMidiMsg>& midi) {
        std::thread([&] { render(frames, midi); }).join();
    };
    renderOnAudioThread(kTick, {});
    takeParamChanges();

    renderOnAudioThread(2 * kTick, {controller(7, 64, 10)});
    EXPECT_DOUBLE_EQ(plug->GetParam(kVolume)->Value(), 64 / 127.0);
    EXPECT_DOUBLE_EQ(plug->volume, 0.5 * 64 / 127.0);
    EXPECT_DOUBLE_EQ(plug->outputGain, 0.5 * 64 / 127.0);
    const auto changes = takeParamChanges();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].id, kVolume);
    EXPECT_DOUBLE_EQ(changes[0].normalized, 64 / 127.0);
    EXPECT_TRUE(host.edits.empty());
    EXPECT_TRUE(editor.values.empty()) << "the audio thread does not reach the editor";
    plug->idle();
    ASSERT_FALSE(editor.values.empty());
    EXPECT_EQ(editor.values[0].paramIdx, kVolume);
    EXPECT_DOUBLE_EQ(editor.values[0].normalized, 64 / 127.0);

    // The same value again is no change at all.
    editor.values.clear();
    plug->uiDirty.store(false);
    renderOnAudioThread(2 * kTick, {controller(7, 64, 10)});
    EXPECT_TRUE(takeParamChanges().empty());
    EXPECT_FALSE(plug->uiDirty.load()) << "no parameter change ran";
    plug->idle();
    EXPECT_TRUE(editor.values.empty());
    EXPECT_TRUE(host.edits.empty());
}

TEST_F(MidiControllers, AMapEntryNamesTheParameterThatTheValueSets)
{
    struct Case {
        const char* name;
        int entry;
        int value;
        double plain;   // of parameter `entry`; ignored when nothing changes
        bool changes;
    };
    static const Case cases[] = {
        {"kVCFCutoff at the top", kVCFCutoff, 127, 63.0, true},
        {"kVCFCutoff at the bottom", kVCFCutoff, 0, 0.0, true},
        {"kVolume", kVolume, 64, 64 / 127.0, true},
        {"kVoices, stepped", kVoices, 64, 4.0, true},
        {"the last parameter", kReserved7, 127, 1.0, true},
        {"an entry just past the parameters", kNumParams, 127, 0, false},
        {"an unassigned entry", -1, 127, 0, false},
        {"a negative entry", -7, 127, 0, false},
        {"a large entry", 1000, 127, 0, false},
        {"the lowest entry", INT_MIN, 127, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAlike(kRate, [&] {
            setPlain(kVCFCutoff, 20);
            plug->ccMap[7].store(c.entry);
        });
        render(kTick);
        takeParamChanges();
        std::vector<double> before;
        for (int i = 0; i < kNumParams; ++i)
            before.push_back(plug->GetParam(i)->Value());
        render(2 * kTick, {controller(7, c.value, 5)});
        const auto changes = takeParamChanges();
        for (int i = 0; i < kNumParams; ++i) {
            const double expected = c.changes && i == c.entry ? c.plain : before[size_t(i)];
            EXPECT_DOUBLE_EQ(plug->GetParam(i)->Value(), expected) << "parameter " << i;
        }
        EXPECT_EQ(changes.size(), c.changes ? 1u : 0u);
    }
}

// Bend: 14 bits around 8192, scaled by the bend range; heard as the pitch.
TEST_F(MidiControllers, PitchBendSpansItsRange)
{
    struct Case {
        const char* name;
        int bendSemitones;
        int lsb, msb;
        double bend;
    };
    static const Case cases[] = {
        {"centre", 2, 0x00, 0x40, 0.0},
        {"top", 2, 0x7F, 0x7F, 8191 / 8192.0},
        {"bottom", 2, 0x00, 0x00, -1.0},
        {"one step below the centre", 2, 0x7F, 0x3F, -1 / 8192.0},
        {"bottom, an octave range", 12, 0x00, 0x00, -1.0},
        {"top, an octave range", 12, 0x7F, 0x7F, 8191 / 8192.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAlike(kRate, [&] { setPlain(kBend, c.bendSemitones); });
        Block b;
        renderInto(b, 4096 + 16384, 512, {noteOn(69), onChannel(pitchBend(c.lsb, c.msb), 6)});
        EXPECT_DOUBLE_EQ(plug->pitchBend, c.bend);
        EXPECT_DOUBLE_EQ(plug->pitchMod, c.bendSemitones * 128 * c.bend);
        const std::vector<double> window(b.left.end() - 16384, b.left.end());
        const double expected = midiHz(69 + c.bendSemitones * c.bend);
        const double hz = spectrum::analyse(window, kRate).peakHz(expected * 0.9, expected * 1.1);
        EXPECT_NEAR(cents(hz, expected), 0.0, 3.0) << hz << " Hz";
    }
}

// The default bend range of two semitones: the lowest position takes 256
// pitch units off every voice.
TEST_F(MidiControllers, TheLowestBendLowersThePitchModulationBy256)
{
    startAlike();
    render(kTick);
    const double unbent = plug->pitchMod;
    render(kTick, {pitchBend(0, 0)});
    EXPECT_DOUBLE_EQ(plug->pitchMod, unbent - 256.0);
}

// --- Program change and MIDI thru ---------------------------------------------

using MidiProgramChange = MidiFixture;

// Program 0 has cutoff 20, program 5 (current) cutoff 40.
TEST_F(MidiProgramChange, RestoresAProgramAtOnceUnlessIgnored)
{
    struct Case {
        const char* name;
        int number;
        bool ignore;
        int current;
        double cutoff;
    };
    static const Case cases[] = {
        {"program 0", 0, false, 0, 20},
        {"program 5, the current one", 5, false, 5, 40},
        {"a number with the high bit set counts by its low seven bits", 128, false, 0, 20},
        {"program 64 names no program", 64, false, 5, 40},
        {"program 127 names no program", 127, false, 5, 40},
        {"ignored", 0, true, 5, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAlike(kRate, [&] {
            setPlain(kVCFCutoff, 20);
            plug->changePreset(5);
            setPlain(kVCFCutoff, 40);
            plug->ModifyCurrentPreset();
            plug->ignoreProgramChange.store(c.ignore);
            plug->midiThru.store(true);
        });
        const double programParameter = plug->programParameterValue();
        render(kTick);
        takeMidiOut();
        // Straight from the intake, before any audio of the block.
        const IMidiMsg msg = onChannel(programChange(c.number, 300), 2);
        plug->ProcessMidiMsg(msg);
        EXPECT_EQ(plug->GetCurrentPresetIdx(), c.current);
        EXPECT_DOUBLE_EQ(plug->GetParam(kVCFCutoff)->Value(), c.cutoff);
        EXPECT_DOUBLE_EQ(plug->vcfCutoff, c.cutoff);
        EXPECT_EQ(plug->midiQueue.ToDo(), 0) << "nothing is queued";
        EXPECT_DOUBLE_EQ(plug->programParameterValue(), programParameter);
        const auto out = takeMidiOut();
        ASSERT_EQ(out.size(), 1u) << "forwarded whatever it does";
        EXPECT_TRUE(sameMessage(out[0], msg));
    }
}

TEST_F(MidiProgramChange, ThroughABlockTheNewProgramPlaysFromItsFirstSample)
{
    const auto patch = [this] {
        setPlain(kVCFCutoff, 20);
        setPlain(kVCFResonance, 5);
        plug->changePreset(5);
        setPlain(kVCFCutoff, 40);
        plug->ModifyCurrentPreset();
    };
    const std::vector<double> changed =
        perform({{4 * kTick, {noteOn(60)}}, {4096, {noteOn(64, 100, 0), programChange(0, 1000)}}}, patch);
    const std::vector<double> expected = perform(
        {{4 * kTick, {noteOn(60)}}, {0, {programChange(0, 0)}}, {4096, {noteOn(64, 100, 0)}}}, patch);
    EXPECT_EQ(plug->GetCurrentPresetIdx(), 0);
    EXPECT_EQ(firstDifference(changed, expected), -1);
}

using MidiThru = MidiFixture;

TEST_F(MidiThru, ForwardsEveryMessageUnchangedWhenOn)
{
    static const IMidiMsg messages[] = {
        noteOn(60, 100, 0),
        noteOn(60, 0, 3),
        noteOff(62, 5),
        raw(6, 0xA1, 60, 30),
        controller(7, 100, 7),
        controller(64, 127, 8),
        controller(20, 5, 9),
        controller(121, 0, 10),
        controller(123, 0, 11),
        raw(12, 0xB0, 200, 1),
        programChange(3, 13),
        programChange(100, 14),
        channelPressure(50, 15),
        pitchBend(1, 2, 16),
        raw(17, 0xF8, 0, 0),
        raw(18, 0x12, 0x34, 0x56),
        raw(19, 0x93, 200, 250),
        noteOn(60, 100, 70),
    };
    struct Case {
        const char* name;
        bool thru;
        bool learning;
        bool ignorePrograms;
    };
    static const Case cases[] = {
        {"thru", true, false, false},
        {"thru, also what learning and ignoring consume", true, true, true},
        {"off", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAlike(kRate, [&] {
            plug->midiThru.store(c.thru);
            plug->ignoreProgramChange.store(c.ignorePrograms);
            plug->ccMap[7].store(kVolume);
        });
        if (c.learning)
            plug->doMidiLearn(true);
        render(512, std::vector<IMidiMsg>(std::begin(messages), std::end(messages)));
        const auto out = takeMidiOut();
        if (!c.thru) {
            EXPECT_TRUE(out.empty());
            continue;
        }
        ASSERT_EQ(out.size(), std::size(messages));
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_TRUE(sameMessage(out[i], messages[i])) << "message " << i;
        EXPECT_TRUE(takeMidiOut().empty()) << "sent once";
    }
}

// --- Modulation at the tick ---------------------------------------------------

using MidiModulation = MidiFixture;

// Full MG depth to the DCO (128 pitch units) and the VCF (3968); kMGDelay 0
// gives a delay of one tick after the first key of a phrase.
TEST_F(MidiModulation, TheMainMGRestsForOneTickAfterTheFirstKey)
{
    enum Expect { Acts, Rests };
    struct Step {
        const char* name;
        std::vector<IMidiMsg> midi;
        Expect mg;
    };
    static const Step steps[] = {
        {"no key yet", {}, Acts},
        {"the tick before the first note-on", {noteOn(60)}, Acts},
        {"the tick after it", {}, Rests},
        {"then the MG acts", {}, Acts},
        {"a second key while one is held", {noteOn(64)}, Acts},
        {"the tick after it: no new delay", {}, Acts},
        {"all keys up", {noteOff(60), noteOff(64)}, Acts},
        {"a new phrase", {noteOn(67)}, Acts},
        {"the tick after it rests again", {}, Rests},
        {"and acts again", {}, Acts},
    };
    startAlike(kRate, [this] {
        setPlain(kMGDCO, 7);
        setPlain(kMGVCF, 7);
        setPlain(kMGDelay, 0);
        setPlain(kMGFrequency, 10);
        setPlain(kDCO1Waveform, 2);
        setPlain(kDCO1PWPWM, 7);
        setPlain(kDCO1PWMFrequency, 0);
    });
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        render(kTick, s.midi);   // exactly one tick
        const double m = s.mg == Acts ? plug->mgs[0].bipolar : 0.0;
        EXPECT_DOUBLE_EQ(plug->pitchMod, 128 * m);
        EXPECT_DOUBLE_EQ(plug->cutoffMod, 3968 * m);
        // Pulse-width modulation from the main MG runs through the ramp, which
        // one step completes.
        EXPECT_DOUBLE_EQ(plug->pulseWidthMod, 0.85 * plug->mgs[0].unipolar);
        if (s.mg == Acts) {
            EXPECT_NE(m, 0.0);
        }
    }
}

// A longer delay: pitch and cutoff modulation stay off until the ramp is
// complete, while the PWM that follows the main MG fades in along it.
TEST_F(MidiModulation, PulseWidthFadesInOverTheMGDelay)
{
    startAlike(kRate, [this] {
        setPlain(kMGDCO, 7);
        setPlain(kMGDelay, 0.03);
        setPlain(kDCO1Waveform, 2);
        setPlain(kDCO1PWPWM, 7);
        setPlain(kDCO1PWMFrequency, 0);
    });
    const double step = plug->mgDelayIncrement;
    ASSERT_GT(step, 0.01);
    ASSERT_LT(step, 0.2);
    render(kTick, {noteOn(60)});
    double ramp = 0.0;
    int restingTicks = 0;
    for (int tick = 0; ramp < 1.0; ++tick) {
        SCOPED_TRACE(tick);
        ramp = std::min(1.0, ramp + step);
        render(kTick);
        ++restingTicks;
        EXPECT_DOUBLE_EQ(plug->mgDelayRamp, ramp);
        EXPECT_DOUBLE_EQ(plug->pitchMod, 0.0);
        EXPECT_DOUBLE_EQ(plug->pulseWidthMod, 0.85 * ramp * plug->mgs[0].unipolar);
    }
    EXPECT_EQ(restingTicks, int(std::ceil(1.0 / step - 1e-9)));
    render(kTick);
    EXPECT_DOUBLE_EQ(plug->pitchMod, 128 * plug->mgs[0].bipolar);
    EXPECT_NE(plug->pitchMod, 0.0);
}

// Which source scales the pulse width, in the tick right after a note-on
// that began a long MG delay.
TEST_F(MidiModulation, ThePulseWidthSourceFollowsTheWaveform)
{
    enum Source { Fixed, MainMGThroughRamp, PwmLfo };
    struct Case {
        const char* name;
        int waveform;
        double pwmFrequency;
        Source source;
    };
    static const Case cases[] = {
        {"sawtooth", 0, 0, Fixed},
        {"PW", 1, 5, Fixed},
        {"PWM without its LFO", 2, 0, MainMGThroughRamp},
        {"PWM with its LFO", 2, 5, PwmLfo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAlike(kRate, [&] {
            setPlain(kMGDelay, 3);
            setPlain(kDCO1Waveform, c.waveform);
            setPlain(kDCO1PWPWM, 3.5);
            setPlain(kDCO1PWMFrequency, c.pwmFrequency);
        });
        render(kTick, {noteOn(60)});
        render(kTick);
        const double r = plug->mgDelayRamp;
        ASSERT_LT(r, 0.01);
        const double f = c.source == Fixed               ? 1.0
                         : c.source == MainMGThroughRamp ? r * plug->mgs[0].unipolar
                                                         : plug->mgs[2].unipolar;
        EXPECT_DOUBLE_EQ(plug->pulseWidthMod, 0.85 * 0.5 * f);
    }
}

// The wheel scales its own LFO: a semitone of pitch at full travel, or
// 3968 pitch units of cutoff when it is sent to the VCF.
TEST_F(MidiModulation, TheModWheelScalesItsLFOIntoPitchOrCutoff)
{
    struct Case {
        const char* name;
        int destination;
        int value;
    };
    static const Case cases[] = {
        {"to the DCO, full", 0, 127},
        {"to the DCO, half", 0, 64},
        {"to the VCF, full", 1, 127},
        {"to the VCF, off", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAlike(kRate, [&] { setPlain(kModWheelDestination, c.destination); });
        render(kTick, {controller(1, c.value), noteOn(60)});
        for (int tick = 0; tick < 3; ++tick) {
            render(kTick);
            const double w = c.value / 127.0, b = plug->mgs[1].bipolar;
            EXPECT_DOUBLE_EQ(plug->pitchMod, c.destination == 0 ? w * 128 * b : 0.0);
            EXPECT_DOUBLE_EQ(plug->cutoffMod, c.destination == 1 ? w * 3968 * b : 0.0);
        }
    }
}

// --- Messages and states that once went wrong -----------------------------------

using MidiRobustness = MidiFixture;

// Data bytes carry seven bits; a controller byte beyond them names no
// controller at all.
TEST_F(MidiRobustness, DataBytesAreReadAsSevenBits)
{
    struct Case {
        const char* name;
        std::vector<IMidiMsg> midi;
        std::vector<IMidiMsg> sameAs;
        std::vector<IMidiMsg> notAs;   // the reading that would be wrong
    };
    static const Case cases[] = {
        {"key and velocity", {raw(10, 0x90, 188, 228)}, {noteOn(60, 100, 10)}, {}},
        {"velocity 128 is velocity 0", {raw(10, 0x90, 48, 128)}, {noteOff(48, 10)}, {}},
        {"note-off key", {raw(10, 0x80, 176, 0)}, {noteOff(48, 10)}, {}},
        {"controller value", {raw(10, 0xB0, 64, 0x81), noteOff(48, 30)}, {controller(64, 1, 10), noteOff(48, 30)}, {}},
        {"bend", {raw(10, 0xE0, 0xFF, 0xFF)}, {pitchBend(0x7F, 0x7F, 10)}, {}},
        {"controller 192 is not sustain",
         {raw(10, 0xB0, 192, 127), noteOff(48, 30)},
         {noteOff(48, 30)},
         {controller(64, 127, 10), noteOff(48, 30)}},
        {"controller 251 is not all notes off", {raw(10, 0xB0, 251, 0)}, {}, {controller(123, 0, 10)}},
        {"controller 129 is not the mod wheel", {raw(10, 0xB0, 129, 127)}, {}, {controller(1, 127, 10)}},
    };
    const auto scene = [](const std::vector<IMidiMsg>& midi) {
        return std::vector<Chunk>{{4 * kTick, {noteOn(48)}}, {2048, midi}, {4096, {}}};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> out = perform(scene(c.midi));
        EXPECT_EQ(firstDifference(out, perform(scene(c.sameAs))), -1);
        if (!c.notAs.empty()) {
            EXPECT_NE(firstDifference(out, perform(scene(c.notAs))), -1);
        }
    }
}

// A note released by the last tick of a block at 96 kHz waits for run index
// 95. After a change to 44.1 kHz no run reaches that index; the note must
// not stay in front of every later one. The reset alone must see to it: the
// activation that usually follows (and reallocates) is left out.
TEST_F(MidiRobustness, AfterARateChangeNoLeftOverEventHoldsBackLaterNotes)
{
    startAlike(96000);
    render(100);
    render(100, {noteOn(72, 100, 95), controller(1, 127, 90), noteOn(74, 100, 5000)});
    ASSERT_EQ(plug->noteEvents.size(), 1) << "the note waits beyond the block";
    plug->SetupProcessing(44100, 512);
    Block b;
    renderInto(b, 8192, 512, {noteOn(60)});
    EXPECT_EQ(firstSound(b.left), 0);
    const std::vector<double> window(b.left.end() - 4096, b.left.end());
    // Key 60 sounds; the queued note far ahead of the block may come later,
    // but nothing holds key 60 back.
    EXPECT_NEAR(cents(spectrum::analyse(window, kRate).peakHz(240, 290), midiHz(60)), 0.0, 5.0);
}

// Without a tick length (no reset yet, or a rate below 1 kHz) the block
// stays silent and ends; the instrument plays once a proper rate arrives.
TEST_F(MidiRobustness, NoTickLengthRendersSilence)
{
    struct Case {
        const char* name;
        double rate;   // 0: no reset at all
    };
    static const Case cases[] = {
        {"before any reset", 0},
        {"500 Hz", 500},
        {"999.9 Hz", 999.9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        create();
        if (c.rate > 0)
            start(c.rate, 512);
        EXPECT_EQ(plug->samplesPerTick, 0);
        for (int i = 0; i < 4; ++i) {
            const Block b = render(512, {noteOn(60 + i), controller(1, 127, 100), pitchBend(0, 0, 200)});
            EXPECT_EQ(firstSound(b.left), -1);
            EXPECT_EQ(firstSound(b.right), -1);
        }
        start(kRate, 512);
        const Block b = render(512, {noteOn(72)});
        EXPECT_NE(firstSound(b.left), -1);
    }
}

// --- MIDI learn ----------------------------------------------------------------

class LearnSequence : public MidiFixture {
protected:
    // The panel's button arms or cancels (the other mouse button for an
    // unlearn); Arm* arm directly, whatever is pending.
    enum Action { PressLearn, PressUnlearn, ArmLearn, ArmUnlearn, Controller, Touch, Reset };
    struct Step {
        Action action;
        int n = 0;
    };

    void run(const Step& s)
    {
        switch (s.action) {
        case PressLearn: plug->doMidiLearn(!plug->midiLearnActive.load()); break;
        case PressUnlearn: plug->doMidiUnlearn(!plug->midiLearnActive.load()); break;
        case ArmLearn: plug->doMidiLearn(true); break;
        case ArmUnlearn: plug->doMidiUnlearn(true); break;
        case Controller: render(kTick, {onChannel(controller(s.n, 64, 3), s.n % 16)}); break;
        case Touch: {
            const iplug::IParam* p = plug->GetParam(s.n);
            setPlain(s.n, p->GetMin() + 0.25 * (p->GetMax() - p->GetMin()));
            break;
        }
        case Reset:
            plug->SetProcessing(false);
            plug->SetProcessing(true);
            break;
        }
    }
};

TEST_F(LearnSequence, ControllersAndParametersResolveAsTheyCome)
{
    using Entry = std::pair<int, int>;   // controller, parameter
    struct Case {
        const char* name;
        std::vector<Entry> before;
        std::vector<Step> steps;
        std::vector<Entry> changed;
        bool armedAfter;
    };
    static const Case cases[] = {
        {"controller, then parameter", {}, {{PressLearn}, {Controller, 20}, {Touch, kVCFCutoff}}, {{20, kVCFCutoff}},
         false},
        {"parameter, then controller", {}, {{PressLearn}, {Touch, kVCFCutoff}, {Controller, 20}}, {{20, kVCFCutoff}},
         false},
        {"the last controller counts",
         {{20, kTune}},
         {{PressLearn}, {Controller, 20}, {Controller, 21}, {Touch, kVCFCutoff}},
         {{21, kVCFCutoff}},
         false},
        {"the last parameter counts",
         {},
         {{PressLearn}, {Touch, kVCFResonance}, {Touch, kVCFCutoff}, {Controller, 20}},
         {{20, kVCFCutoff}},
         false},
        {"learning a parameter frees its other controllers",
         {{5, kVCFCutoff}, {7, kVCFCutoff}, {9, kTune}},
         {{PressLearn}, {Controller, 20}, {Touch, kVCFCutoff}},
         {{5, -1}, {7, -1}, {20, kVCFCutoff}},
         false},
        {"relearning a controller overwrites it",
         {{20, kTune}},
         {{PressLearn}, {Controller, 20}, {Touch, kVCFCutoff}},
         {{20, kVCFCutoff}},
         false},
        {"controller 0 and controller 119", {}, {{PressLearn}, {Controller, 0}, {Touch, kVolume}, {PressLearn},
                                                 {Controller, 119}, {Touch, kReserved7}},
         {{0, kVolume}, {119, kReserved7}}, false},
        {"controllers 1 and 64 can be learned too", {}, {{PressLearn}, {Controller, 64}, {Touch, kVCFCutoff}},
         {{64, kVCFCutoff}}, false},
        {"unlearn by controller",
         {{5, kVCFCutoff}, {7, kVCFCutoff}},
         {{PressUnlearn}, {Controller, 5}},
         {{5, -1}},
         false},
        {"unlearn by parameter",
         {{5, kVCFCutoff}, {7, kVCFCutoff}, {9, kTune}},
         {{PressUnlearn}, {Touch, kVCFCutoff}},
         {{5, -1}, {7, -1}},
         false},
        {"unlearn of a free controller", {{5, kTune}}, {{PressUnlearn}, {Controller, 30}}, {}, false},
        {"pressing learn again cancels", {}, {{PressLearn}, {Controller, 20}, {PressLearn}, {Touch, kVCFCutoff}}, {},
         false},
        {"pressing unlearn again cancels", {{5, kVCFCutoff}}, {{PressUnlearn}, {PressUnlearn}, {Controller, 5}}, {},
         false},
        {"arming anew forgets the controller seen",
         {},
         {{ArmLearn}, {Controller, 20}, {ArmLearn}, {Touch, kVCFCutoff}},
         {},
         true},
        {"a learn armed anew after a cancel completes with what follows",
         {},
         {{PressLearn}, {Controller, 20}, {PressLearn}, {PressLearn}, {Touch, kVCFCutoff}, {Controller, 21}},
         {{21, kVCFCutoff}},
         false},
        {"a reset ends a pending learn", {}, {{PressLearn}, {Controller, 20}, {Reset}, {Touch, kVCFCutoff}}, {},
         false},
        {"a learn turned into an unlearn",
         {{5, kTune}},
         {{ArmLearn}, {Controller, 20}, {ArmUnlearn}, {Controller, 5}},
         {{5, -1}},
         false},
        {"controllers 120 to 127 are never learned",
         {},
         {{PressLearn}, {Controller, 120}, {Controller, 121}, {Controller, 127}, {Touch, kVCFCutoff}},
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAlike(kRate, [&] {
            for (const Entry& e : c.before)
                plug->ccMap[size_t(e.first)].store(e.second);
        });
        render(kTick);
        std::vector<int> expected(Synth::kLearnableControllers, -1);
        for (const Entry& e : c.before)
            expected[size_t(e.first)] = e.second;
        for (const Entry& e : c.changed)
            expected[size_t(e.first)] = e.second;
        for (const Step& s : c.steps)
            run(s);
        for (int cc = 0; cc < Synth::kLearnableControllers; ++cc)
            EXPECT_EQ(plug->ccMap[size_t(cc)].load(), expected[size_t(cc)]) << "controller " << cc;
        EXPECT_EQ(plug->midiLearnActive.load(), c.armedAfter);
    }
}

using LearnCapture = LearnSequence;

// While armed, controllers 0..119 only name the controller to learn; none
// reaches the queue, a parameter, the mod wheel or the pedal.
TEST_F(LearnCapture, ArmedControllersGoNoFurther)
{
    struct Case {
        const char* name;
        int cc;
    };
    static const Case cases[] = {
        {"a mapped controller", 7},
        {"the mod wheel", 1},
        {"the sustain pedal", 64},
        {"controller 0", 0},
        {"controller 119", 119},
    };
    const auto patch = [this] { plug->ccMap[7].store(kVolume); };
    const Chunk warm = {4 * kTick, {noteOn(60)}};
    const std::vector<double> expected = perform({warm, {4 * kTick, {noteOff(60, 50)}}, {4096, {}}}, patch);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAlike(kRate, patch);
        std::vector<double> out = play({warm});
        takeParamChanges();
        plug->doMidiLearn(true);
        const std::vector<double> rest = play({{4 * kTick, {controller(c.cc, 127, 10), noteOff(60, 50)}}, {4096, {}}});
        out.insert(out.end(), rest.begin(), rest.end());
        EXPECT_EQ(plug->learnCC.load(), c.cc);
        EXPECT_TRUE(plug->midiLearnActive.load());
        EXPECT_EQ(plug->midiQueue.ToDo(), 0);
        EXPECT_DOUBLE_EQ(plug->GetParam(kVolume)->Value(), 0.5);
        EXPECT_DOUBLE_EQ(plug->modWheel, 0.0);
        EXPECT_FALSE(plug->sustain.load());
        EXPECT_TRUE(takeParamChanges().empty());
        EXPECT_EQ(firstDifference(out, expected), -1);
    }
}

// Controllers above 119 keep their meaning while a learn waits.
TEST_F(LearnCapture, AllNotesOffStillActsWhileArmed)
{
    startAlike();
    render(4 * kTick, {noteOn(60), controller(64, 127, 0)});
    plug->doMidiLearn(true);
    const Block b = render(4096, {controller(123, 0, 30)});
    EXPECT_EQ(plug->learnCC.load(), -1);
    EXPECT_TRUE(plug->midiLearnActive.load());
    EXPECT_FALSE(plug->sustain.load());
    EXPECT_EQ(b.left.back(), 0.0) << "released and faded out";
}

// Every parameter change counts as the touched parameter, whether the user
// made it or not: host automation, a program recall (from MIDI, the panel or
// the host's state) and the re-announcement at activation. With the
// controller seen first, the learn completes with the first parameter so
// changed; with the parameter first, the last one announced counts.
TEST_F(LearnCapture, ChangesTheUserDidNotMakeCompleteALearn)
{
    struct Case {
        const char* name;
        bool controllerFirst;
        std::function<void()> change;
        int learned;
    };
    const auto activate = [this] { plug->SetActive(true); };
    const auto restoreState = [this] {
        iplug::IByteChunk state;
        plug->SerializeState(state);
        plug->unserializeBrasswickState(state, 0);
    };
    const Case cases[] = {
        {"host automation", true,
         [this] {
             const iplug::IPlugVST3::ParamPoint point{kVCFCutoff, 0.3};
             double left[kTick], right[kTick];
             double* outputs[2] = {left, right};
             plug->ProcessBuffers(outputs, kTick, nullptr, 0, &point, 1);
         },
         kVCFCutoff},
        {"program change from MIDI", true, [this] { render(kTick, {{0, 0xC0, 3, 0}}); }, kVolume},
        {"program change on the panel", true, [this] { plug->changePreset(9); }, kVolume},
        {"host state restore", true, restoreState, kVolume},
        {"activation", true, activate, kVolume},
        {"program change from MIDI, then the controller", false, [this] { render(kTick, {{0, 0xC0, 3, 0}}); },
         kNumParams - 1},
        {"activation, then the controller", false, activate, kNumParams - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAlike();
        plug->doMidiLearn(true);
        if (c.controllerFirst)
            render(kTick, {controller(20, 5)});
        c.change();
        if (!c.controllerFirst)
            render(kTick, {controller(20, 5)});
        EXPECT_EQ(plug->ccMap[20].load(), c.learned);
        EXPECT_FALSE(plug->midiLearnActive.load());
    }
}

// A reset ends the armed operation but leaves what it had seen and which
// kind it was; parameters changed while nothing is armed do not touch what
// was seen, and the next arming starts afresh.
TEST_F(LearnCapture, AResetEndsTheLearnButKeepsWhatItSaw)
{
    startAlike();
    render(kTick);
    plug->doMidiLearn(true);
    setPlain(kVCFCutoff, 10);
    plug->SetupProcessing(kRate, 512);
    EXPECT_FALSE(plug->midiLearnActive.load());
    EXPECT_EQ(plug->learnParam.load(), kVCFCutoff);
    setPlain(kVCFResonance, 3);
    render(kTick, {controller(20, 1)});
    EXPECT_EQ(plug->learnParam.load(), kVCFCutoff);
    EXPECT_EQ(plug->learnCC.load(), -1) << "not armed: controller 20 is no learn controller";
    EXPECT_EQ(plug->ccMap[20].load(), -1);

    plug->doMidiLearn(true);
    EXPECT_EQ(plug->learnCC.load(), -1);
    EXPECT_EQ(plug->learnParam.load(), -1);
    render(kTick, {controller(20, 1)});
    plug->SetProcessing(false);
    EXPECT_EQ(plug->learnCC.load(), 20);
    plug->SetProcessing(true);

    plug->doMidiUnlearn(true);
    plug->SetProcessing(false);
    EXPECT_FALSE(plug->midiLearnActive.load());
    EXPECT_TRUE(plug->midiUnlearn.load());
}

} // namespace

namespace {

// Offsets a host should never send: before the block, or far beyond it. A
// note at either must neither hold back later notes nor overflow.
TEST_F(InstrumentTest, MidiOffsetsOutsideTheBlockStillPlay)
{
    start(48000, 480);
    render(480, {noteOn(60, 100, -5)});
    render(480, {noteOn(64, 100, 2147483647)});
    const Block b = render(480, {noteOn(67, 100, 10)});
    double energy = 0;
    for (double x : b.left)
        energy += x * x;
    EXPECT_GT(energy, 0.0);
    EXPECT_GT(plug->pressedVelocity(60), 0) << "the early note played at once";
    EXPECT_GT(plug->pressedVelocity(67), 0) << "a later note is not held back";
    EXPECT_EQ(plug->pressedVelocity(64), 0) << "the far one waits its turn";
}

} // namespace
