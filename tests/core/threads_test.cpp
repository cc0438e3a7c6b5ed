// The instrument under concurrent use: blocks render on one thread while the
// editor's thread and the host's thread change the sound. Run under
// ThreadSanitizer, these must report nothing.
#include "support/audio_thread.h"
#include "support/instrument_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <random>
#include <thread>

namespace {

class ThreadsConcurrency : public InstrumentTest {
protected:
    // Renders blocks with notes (and, if asked, program changes) until told
    // to stop; checks every sample.
    void renderUntilStopped(bool programChanges)
    {
        std::vector<double> left(256), right(256);
        double* outputs[2] = {left.data(), right.data()};
        unsigned block = 0;
        while (!stop.load()) {
            const int key = 36 + int(block % 48);
            // Now and then a program change, which restores a program on this thread.
            const iplug::IMidiMsg midi[] = {noteOn(key, 100, int(block % 200)), noteOff(key - 7, 3),
                                            controller(64, block % 17 == 0 ? 127 : 0, 5),
                                            {7, 0xC0, uint8_t(block % 64), 0}};
            plug->ProcessBuffers(outputs, 256, midi, programChanges && block % 11 == 0 ? 4 : 3, nullptr, 0);
            for (int i = 0; i < 256; ++i)
                if (!std::isfinite(left[size_t(i)]) || !std::isfinite(right[size_t(i)]))
                    nonFinite.store(true);
            if (plug->voicesInUse > Morvax::kNumVoices)
                tooManyVoices.store(true);
            ++block;
            blocks.store(block);
        }
    }

    void waitForBlocks(unsigned n)
    {
        const unsigned target = blocks.load() + n;
        while (blocks.load() < target)
            std::this_thread::yield();
    }

    std::atomic<bool> stop{false};
    std::atomic<bool> nonFinite{false};
    std::atomic<bool> tooManyVoices{false};
    std::atomic<unsigned> blocks{0};
};

TEST_F(ThreadsConcurrency, EditsProgramsAndStateWhileBlocksRender)
{
    RecordingEditor editor;
    plug->attachEditor(&editor);
    start(48000, 256);
    std::thread audio([this] { renderUntilStopped(true); });

    // The host's thread meanwhile saves and restores the state, selects
    // programs, stores chords and plays with the pedal and all notes off.
    std::thread hostThread([this] {
        const int chord[] = {5, 9, 12};
        for (int i = 0; i < 60 && !stop.load(); ++i) {
            iplug::IByteChunk state;
            plug->SerializeState(state);
            plug->unserializeBrasswickState(state, 0);
            plug->setChord(chord, i % 4);
            plug->RestorePreset(i % 64);
            plug->setSustain(i % 2 == 0);
            if (i % 5 == 0)
                plug->allNotesOff();
            std::this_thread::yield();
        }
    });

    // The editor's thread: mode, voices, hold, chord, programs, clipboard.
    std::mt19937 rng(3);
    const int chord[] = {4, 7, 11, 14};
    for (int step = 0; step < 1000; ++step) {
        switch (rng() % 9) {
        case 0: setPlain(kMode, double(rng() % 3)); break;
        case 1: setPlain(kVoices, double(rng() % 8)); break;
        case 2: plug->setSustain(rng() % 2 == 0); break;
        case 3:
            plug->setChord(chord, int(rng() % 5));
            plug->setVoices();
            break;
        case 4: plug->changePreset(int(rng() % 64)); break;
        case 5:
            plug->copyPreset();
            plug->pastePreset();
            break;
        case 6: plug->initPreset(); break;
        case 7: {
            iplug::IByteChunk bank;
            plug->SerializePresets(bank);
            plug->UnserializePresets(bank, 0);
            break;
        }
        default: setPlain(kSpread, (rng() % 100) / 100.0); break;
        }
        plug->idle();
        if (step % 50 == 0)
            waitForBlocks(1);
    }
    hostThread.join();
    waitForBlocks(2);
    stop.store(true);
    audio.join();

    EXPECT_FALSE(nonFinite.load());
    EXPECT_FALSE(tooManyVoices.load());
}

// The front panel reads the allocation and the held notes while the audio
// thread plays, and changes the chord only through the audio thread.
TEST_F(ThreadsConcurrency, TheFrontPanelWorksWhileBlocksRender)
{
    RecordingEditor editor;
    plug->attachEditor(&editor);
    start(48000, 256);
    std::thread audio([this] { renderUntilStopped(false); });
    const int presses[] = {134, 135, 136, 134, 133, 125, 127, 121, 122, 124, 129, 130, 123};
    unsigned shown = 0;
    for (int step = 0; step < 600; ++step) {
        plug->onButtonPressed(presses[step % std::size(presses)], false);
        shown += plug->getVoicesDigits() + plug->getDigits(-114) + plug->getDigits(-116);
        shown += unsigned(plug->getButtonState(117)) + unsigned(plug->publishedAllocation().maxChordSetting());
        plug->idle();
        if (step % 40 == 0)
            waitForBlocks(1);
    }
    waitForBlocks(2);
    stop.store(true);
    audio.join();
    EXPECT_GT(shown, 0u);
    EXPECT_FALSE(nonFinite.load());
    EXPECT_FALSE(tooManyVoices.load());
}

// The host's audio thread played in steps by a thread of its own, while the
// test's thread plays the editor's: what the editor asks for must leave the
// engine alone until the audio thread starts its next block.
class HandoverConcurrency : public InstrumentTest {
protected:
    void SetUp() override
    {
        InstrumentTest::SetUp();
        start(48000, 256);
        renderOnAudio();
    }

    Block renderOnAudio(const std::vector<iplug::IMidiMsg>& midi = {})
    {
        Block b;
        audio.run([&] { b = render(256, midi); });
        return b;
    }

    AudioThread audio;
};

// The allocation, the chord, the pedal and all notes off from the editor's
// thread: the engine unchanged before the block boundary, changed after it.
TEST_F(HandoverConcurrency, ChangesFromAnotherThreadTakeEffectAtTheNextBlock)
{
    renderOnAudio({noteOn(60)});
    ASSERT_GT(plug->pressedVelocity(60), 0);

    setPlain(kMode, Properties::Unison);
    setPlain(kVoices, 0);
    const int chord[] = {3, 7};
    plug->setChord(chord, 2);
    plug->setSustain(true);
    EXPECT_EQ(plug->playMode.load(), Properties::Poly) << "before the block";
    EXPECT_EQ(plug->voicesPerNote, 1);
    EXPECT_EQ(plug->voicesInUse, 6);
    EXPECT_FALSE(plug->sustain.load());
    EXPECT_GT(plug->pressedVelocity(60), 0);

    renderOnAudio();
    EXPECT_EQ(plug->playMode.load(), Properties::Unison) << "after the block";
    EXPECT_EQ(plug->voicesPerNote, 8);
    EXPECT_EQ(plug->voicesInUse, 8);
    EXPECT_EQ(plug->chordSize(), 2);
    EXPECT_TRUE(plug->sustain.load()) << "the pedal went down after the allocation";
    EXPECT_EQ(plug->pressedVelocity(60), 0) << "the allocation released the key";

    renderOnAudio({noteOn(64)});
    plug->allNotesOff();
    EXPECT_TRUE(plug->sustain.load()) << "before the block";
    EXPECT_GT(plug->pressedVelocity(64), 0);
    renderOnAudio();
    EXPECT_FALSE(plug->sustain.load()) << "after the block";
    EXPECT_EQ(plug->pressedVelocity(64), 0);
}

// Requests from the editor's thread run as if they had run in the order
// they were made, whatever their kind.
TEST_F(HandoverConcurrency, RequestsKeepTheirOrder)
{
    struct Case {
        const char* name;
        std::function<void(Morvax&)> steps;
        bool sustainAfter;
        int voicesPerNoteAfter;
    };
    const int chord[] = {4, 7};
    const Case cases[] = {
        {"hold, then all notes off", [](Morvax& m) { m.setSustain(true), m.allNotesOff(); }, false, 1},
        {"all notes off, then hold", [](Morvax& m) { m.allNotesOff(), m.setSustain(true); }, true, 1},
        {"hold, then voices", [](Morvax& m) { m.setSustain(true), m.SetParameterValue(kVoices, 0.0); }, false, 1},
        {"voices, then hold", [](Morvax& m) { m.SetParameterValue(kVoices, 0.0), m.setSustain(true); }, true, 1},
        {"hold, then mode", [](Morvax& m) { m.setSustain(true), m.SetParameterValue(kMode, 1.0); }, false, 6},
        {"mode, then hold", [](Morvax& m) { m.SetParameterValue(kMode, 1.0), m.setSustain(true); }, true, 6},
        {"chord mode, chord, allocation",
         [&](Morvax& m) { m.SetParameterValue(kMode, 0.5), m.setChord(chord, 2), m.setVoices(); }, false, 3},
        {"chord mode, allocation, chord",
         [&](Morvax& m) { m.SetParameterValue(kMode, 0.5), m.setVoices(), m.setChord(chord, 2); }, false, 1},
        {"hold on, off, on", [](Morvax& m) { m.setSustain(true), m.setSustain(false), m.setSustain(true); }, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        create();
        start(48000, 256);
        renderOnAudio();
        c.steps(*plug);
        renderOnAudio();
        EXPECT_EQ(plug->sustain.load(), c.sustainAfter);
        EXPECT_EQ(plug->voicesPerNote, c.voicesPerNoteAfter);
    }
}

// More requests between two blocks than the queue holds: the ones that did
// not fit were the latest, and the block ends as they asked.
TEST_F(HandoverConcurrency, RequestsBeyondTheQueueEndAsTheLastAskedFor)
{
    struct Case {
        const char* name;
        bool notesOffLast;
        bool sustainAfter;
    };
    static const Case cases[] = {{"ending with the pedal down", false, true}, {"ending with all notes off", true, false}};
    const int chord[] = {4, 7};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        create();
        start(48000, 256);
        renderOnAudio({noteOn(60)});
        for (int i = 0; i < 5000; ++i)
            plug->setSustain(i % 2 == 0);
        setPlain(kMode, Properties::Chord);
        setPlain(kVoices, 4);
        plug->setChord(chord, 2);
        plug->setVoices();
        plug->setSustain(true);
        if (c.notesOffLast)
            plug->allNotesOff();
        renderOnAudio();
        EXPECT_EQ(plug->playMode.load(), Properties::Chord);
        EXPECT_EQ(plug->voicesPerNote, 3);
        EXPECT_EQ(plug->voicesInUse, 18);
        EXPECT_EQ(plug->sustain.load(), c.sustainAfter);
        EXPECT_EQ(plug->pressedVelocity(60), 0) << "the allocation released the key";
    }
}

// A whole-program change held open on the editor's thread (here: inside
// Init Program, while it tells the host of parameter 16): the block rendered
// meanwhile applies nothing of it; the first block after it applies all.
TEST_F(HandoverConcurrency, ARestoreUnderWayIsAppliedWholeOrNotAtAll)
{
    plug->SetProcessing(false);
    setPlain(kMode, Properties::Unison);
    setPlain(kVoices, 0);
    setPlain(kVolume, 0.9);
    setPlain(kMGDCO, 10);
    plug->SetProcessing(true);
    renderOnAudio();
    const double depthBefore = plug->mgDcoDepth;

    Gate reached, release;
    bool held = false;
    host.onEdit = [&](int id, double) {
        if (id == kVCFCutoff && !held) {
            held = true;
            reached.open();
            release.waitOpen();
        }
    };
    std::thread editorThread([this] { plug->initPreset(); });
    reached.waitOpen();
    renderOnAudio();
    EXPECT_EQ(plug->playMode.load(), Properties::Unison) << "while the restore is under way";
    EXPECT_EQ(plug->voicesPerNote, 8);
    EXPECT_DOUBLE_EQ(plug->volume, 0.45);
    EXPECT_DOUBLE_EQ(plug->mgDcoDepth, depthBefore) << "not even the parameters before the one held";

    release.open();
    editorThread.join();
    EXPECT_EQ(plug->voicesPerNote, 8) << "still nothing before the block";
    renderOnAudio();
    EXPECT_EQ(plug->playMode.load(), Properties::Poly) << "all of it at the next block";
    EXPECT_EQ(plug->voicesPerNote, 1);
    EXPECT_EQ(plug->voicesInUse, 6);
    EXPECT_DOUBLE_EQ(plug->volume, 0.25);
    EXPECT_DOUBLE_EQ(plug->mgDcoDepth, 0.0);
}

// The host hands the program parameter's edit of a program switch back to
// the audio thread before the switch is done: the program is applied once,
// and an edit made right after the switch survives.
TEST_F(HandoverConcurrency, AProgramSwitchHandedBackInBetweenIsAppliedOnce)
{
    host.onEdit = [this](int id, double normalized) {
        if (id == iplug::IPlugAPIBase::kProgramParamId)
            audio.run([&] { plug->RestorePreset(int(std::lround(normalized * 63))); });
    };
    plug->changePreset(5);
    host.onEdit = nullptr;
    EXPECT_EQ(plug->GetCurrentPresetIdx(), 5);
    setPlain(kVCFCutoff, 3);
    renderOnAudio();
    renderOnAudio();
    EXPECT_DOUBLE_EQ(plug->GetParam(kVCFCutoff)->Value(), 3.0) << "the program was not restored again";
}

// A cancel on the editor's thread against a completion on the audio thread:
// once the cancel has returned, the controller map no longer changes.
TEST_F(HandoverConcurrency, ACancelledLearnIsNeverCompletedAfterwards)
{
    for (int round = 0; round < 300; ++round) {
        plug->ccMap[20].store(-1);
        plug->doMidiLearn(true);
        setPlain(kVCFCutoff, round % 2 ? 10 : 20);
        audio.start([this] { plug->setMidiLearnCC(20); });
        plug->doMidiLearn(false);
        const int afterCancel = plug->ccMap[20].load();
        audio.wait();
        ASSERT_EQ(plug->ccMap[20].load(), afterCancel) << "round " << round;
        ASSERT_FALSE(plug->midiLearnActive.load());
    }
}

// Program changes from MIDI store their programs' chords on the audio
// thread while the host's thread saves the state: every saved chord is one
// of the two whole chords, never a mix.
TEST_F(HandoverConcurrency, TheSavedChordIsAlwaysAWholeOne)
{
    plug->SetProcessing(false);
    const std::vector<int> chords[2] = {std::vector<int>(5, 5), std::vector<int>(9, 9)};
    for (int program = 0; program < 2; ++program) {
        plug->changePreset(program);
        plug->setChord(chords[program].data(), int(chords[program].size()));
        plug->ModifyCurrentPreset();
    }
    plug->SetProcessing(true);
    std::atomic<bool> stop{false};
    audio.start([&] {
        for (int block = 0; !stop.load(); ++block)
            render(64, {{0, 0xC0, uint8_t(block % 2), 0}});
    });
    for (int i = 0; i < 2000; ++i) {
        iplug::IByteChunk state;
        plug->SerializeState(state);
        // The chord closes the state: its size, then as many offsets.
        int pos = 12 + 4;
        int nameLength = 0;
        pos = state.Get(&nameLength, pos) + nameLength + kNumParams * 8;
        int count = 0;
        pos = state.Get(&count, pos);
        ASSERT_TRUE(count == 5 || count == 9) << count;
        for (int k = 0; k < count; ++k) {
            int offset = 0;
            pos = state.Get(&offset, pos);
            ASSERT_EQ(offset, count) << "offset " << k;
        }
    }
    stop.store(true);
    audio.wait();
}

// Control values the audio thread gives the editor wait in a bounded queue
// for the UI thread's idle call; with no editor they go nowhere.
TEST_F(HandoverConcurrency, ControlValuesReachOnlyAnOpenEditor)
{
    const auto sendFromAudio = [this](int count) {
        audio.run([this, count] {
            for (int i = 0; i < count; ++i)
                plug->SendParameterValueFromAPI(i % kNumParams, (i % 100) / 100.0, true);
        });
    };
    // The editor opens once and serves what construction left for it, then
    // closes.
    RecordingEditor editor;
    plug->attachEditor(&editor);
    plug->idle();
    plug->attachEditor(nullptr);
    editor.values.clear();

    sendFromAudio(10);
    plug->SendParameterValueFromDelegate(kVolume, 0.2, true);
    plug->attachEditor(&editor);
    plug->idle();
    EXPECT_TRUE(editor.values.empty()) << "sent while no editor was open";

    sendFromAudio(3);
    plug->idle();
    ASSERT_EQ(editor.values.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(editor.values[size_t(i)].paramIdx, i);
        EXPECT_DOUBLE_EQ(editor.values[size_t(i)].normalized, i / 100.0);
    }

    // More than the queue holds: what fitted, then every parameter's value.
    editor.values.clear();
    sendFromAudio(2000);
    plug->idle();
    ASSERT_GT(editor.values.size(), size_t(kNumParams));
    const size_t queued = editor.values.size() - kNumParams;
    ASSERT_LT(queued, 2000u);
    for (size_t i = 0; i < queued; ++i) {
        ASSERT_EQ(editor.values[i].paramIdx, int(i % kNumParams)) << "value " << i;
        ASSERT_DOUBLE_EQ(editor.values[i].normalized, (i % 100) / 100.0) << "value " << i;
    }
    for (int i = 0; i < kNumParams; ++i) {
        EXPECT_EQ(editor.values[queued + size_t(i)].paramIdx, i);
        EXPECT_EQ(editor.values[queued + size_t(i)].normalized, plug->GetParam(i)->GetNormalized());
    }
    editor.values.clear();
    plug->idle();
    EXPECT_TRUE(editor.values.empty()) << "the overflow is served once";
}

} // namespace
