// The instrument under concurrent use: blocks render on one thread while the
// editor's thread and the host's thread change the sound. Run under
// ThreadSanitizer, these must report nothing.
#include "support/instrument_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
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

    // The host's thread saves and restores the state meanwhile.
    std::thread hostThread([this] {
        for (int i = 0; i < 60 && !stop.load(); ++i) {
            iplug::IByteChunk state;
            plug->SerializeState(state);
            plug->unserializeBrasswickState(state, 0);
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

// What the editor's thread changes reaches the engine between blocks: the
// allocation it asked for holds once the audio thread has started a block.
TEST_F(ThreadsConcurrency, ChangesFromAnotherThreadTakeEffectAtTheNextBlock)
{
    start(48000, 256);
    std::thread audio([this] { renderUntilStopped(false); });
    waitForBlocks(1);
    setPlain(kMode, Properties::Unison);
    setPlain(kVoices, 0);
    const int chord[] = {3, 7};
    plug->setChord(chord, 2);
    waitForBlocks(2);
    stop.store(true);
    audio.join();
    EXPECT_EQ(plug->playMode.load(), Properties::Unison);
    EXPECT_EQ(plug->voicesPerNote, 8);
    EXPECT_EQ(plug->voicesInUse, 8);
    EXPECT_EQ(plug->chordSize(), 2);
}

} // namespace
