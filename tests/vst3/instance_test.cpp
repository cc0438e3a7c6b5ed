// One instance of the VST3 layer around the instrument, driven directly:
// the UI work it defers to the host's UI thread, the run loop an editor's
// frame hands over, and MIDI thru of a program change.
#include "host/host_objects.h"
#include "host/run_loop.h"
#include "support/audio_thread.h"
#include "support/instrument_fixture.h"
#include "platform/vst3/vst3_plugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

using namespace vst3;

constexpr int kBlock = 256;

// The instance as a host holds it, with this thread as the host's UI
// thread, the editor open, and a thread of its own for the audio.
class InstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        morvax = new Morvax(iplug::InstanceInfo{});
        instance = new PluginInstance(morvax, nullptr);
        instance->initialize(nullptr);
        instance->setComponentHandler(&handler);
        ProcessSetup setup{kRealtime, kSample32, kBlock, 48000};
        instance->setupProcessing(setup);
        instance->setActive(1);
        instance->setProcessing(1);
        process();     // the audio thread is known from its first block on
        morvax->attachEditor(&editor);
        handler.restarts.clear();
    }
    void TearDown() override
    {
        morvax->attachEditor(nullptr);
        instance->setProcessing(0);
        instance->setActive(0);
        instance->terminate();
        static_cast<IComponent*>(instance)->release();
    }

    // One block on the audio thread; MIDI messages reach the instrument
    // first, as the host's events would.
    void process(const std::vector<iplug::IMidiMsg>& midi = {})
    {
        audio.run([&] {
            for (const iplug::IMidiMsg& m : midi)
                morvax->ProcessMidiMsg(m);
            std::vector<float> left(kBlock), right(kBlock);
            void* channels[2] = {left.data(), right.data()};
            AudioBusBuffers bus{2, 0, channels};
            ProcessData data{};
            data.symbolicSampleSize = kSample32;
            data.numSamples = kBlock;
            data.numOutputs = 1;
            data.outputs = &bus;
            data.outputEvents = &out;
            instance->process(data);
        });
    }

    // Every parameter's control was given its value.
    bool everyControlSet() const
    {
        std::vector<bool> set(kNumParams, false);
        for (const RecordingEditor::Value& v : editor.values)
            set.at(size_t(v.paramIdx)) = true;
        return std::all_of(set.begin(), set.end(), [](bool b) { return b; });
    }

    const iplug::IMidiMsg kProgram5{0, 0xC0, 5, 0};

    ScratchHome home;
    Morvax* morvax = nullptr;
    PluginInstance* instance = nullptr;
    host::ComponentHandler handler;
    RecordingEditor editor;
    host::EventList out;
    host::RunLoop loop;
    AudioThread audio;
};

// A MIDI program change restores the program on the audio thread; the
// editor's controls follow on the UI thread, and the host is told.
TEST_F(InstanceTest, WithoutARunLoopDeferredUiWorkRunsAtTheHostsNextCallOnItsUiThread)
{
    process({kProgram5});
    EXPECT_TRUE(editor.values.empty()) << "nothing from the audio thread";
    instance->getParamNormalized(0);
    EXPECT_TRUE(everyControlSet());
    EXPECT_TRUE(handler.restarts.empty()) << "a plain call tells the host nothing";
    instance->setProcessing(0);
    EXPECT_EQ(handler.restarts, std::vector<int32>{kParamValuesChanged});
}

TEST_F(InstanceTest, TheRunLoopAnEditorsFrameHandsOverRunsTheIdleWorkUntilTerminated)
{
    instance->offerRunLoop(&loop);
    EXPECT_EQ(loop.timerIntervals(), std::vector<uint64>{20});
    host::RunLoop second;
    instance->offerRunLoop(&second);
    EXPECT_EQ(second.timerCount(), 0u) << "one timer for the instance's life";

    process({kProgram5});
    instance->getParamNormalized(0);
    EXPECT_TRUE(editor.values.empty()) << "with a run loop the work waits for its timer";
    loop.advance(20);
    EXPECT_TRUE(everyControlSet());
    EXPECT_EQ(handler.restarts, std::vector<int32>{kParamValuesChanged});

    instance->terminate();
    EXPECT_EQ(loop.timerCount(), 0u);
}

TEST_F(InstanceTest, MidiThruSendsAProgramChangeAsControllerOutEvent130)
{
    morvax->midiThru.store(true);
    process({{0, 0xC3, 5, 0}});
    ASSERT_EQ(out.events.size(), 1u);
    const Event& e = out.events[0];
    EXPECT_EQ(e.type, Event::kLegacyMIDICCOutEvent);
    EXPECT_EQ(e.midiCCOut.controlNumber, 130);
    EXPECT_EQ(e.midiCCOut.channel, 3);
    EXPECT_EQ(e.midiCCOut.value, 5);
}

} // namespace

// A drag in the editor reaches the host as one gesture: one begin, its
// values, one end, so the host records one undo step.
TEST_F(InstanceTest, AnEditFromTheEditorReachesTheHostAsOneGesture)
{
    morvax->BeginInformHostOfParamChangeFromUI(kVCFCutoff);
    for (double v : {0.2, 0.3, 0.4})
        morvax->SendParameterValueFromUI(kVCFCutoff, v);
    morvax->EndInformHostOfParamChangeFromUI(kVCFCutoff);

    using Step = std::pair<char, ParamID>;
    std::vector<Step> steps;
    for (const host::ComponentHandler::Edit& e : handler.edits)
        steps.push_back({e.kind, e.id});
    const ParamID id = kVCFCutoff;
    EXPECT_EQ(steps, (std::vector<Step>{{'b', id}, {'p', id}, {'p', id}, {'p', id}, {'e', id}}));
}
