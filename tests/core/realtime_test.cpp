// The audio thread never allocates: a block with everything a host and the
// other threads can hand it is rendered while every heap allocation made on
// the audio thread is counted.
#include "editor/panel_ids.h"
#include "host/host_objects.h"
#include "platform/graphics/editor_window.h"
#include "platform/graphics/igraphics.h"
#include "platform/vst3/vst3_interfaces.h"
#include "support/audio_thread.h"
#include "support/instrument_fixture.h"
#include "support/scratch_home.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

extern "C" vst3::IPluginFactory* GetPluginFactory();

namespace {

// Counting is switched on for one thread at a time, for the span of one
// block.
thread_local bool countAllocations = false;
std::atomic<int> allocations{0};

void* allocate(std::size_t size)
{
    if (countAllocations)
        allocations.fetch_add(1);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

class RealTimeTest : public InstrumentTest {
protected:
    // Allocations on the audio thread while it renders this block.
    int allocationsIn(int frames, const std::vector<iplug::IMidiMsg>& midi,
                      const std::vector<iplug::IPlugVST3::ParamPoint>& points)
    {
        int counted = 0;
        audio.run([&] {
            std::vector<double> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
            double* outputs[2] = {left.data(), right.data()};
            allocations.store(0);
            countAllocations = true;
            plug->ProcessBuffers(outputs, frames, midi.data(), int(midi.size()), points.data(), int(points.size()));
            countAllocations = false;
            counted = allocations.load();
        });
        return counted;
    }

    AudioThread audio;
};

TEST_F(RealTimeTest, ABlockWithEverythingInItAllocatesNothing)
{
    RecordingEditor editor;
    plug->attachEditor(&editor);
    plug->ccMap[20].store(kVCFCutoff);
    plug->ccMap[21].store(kVoices);
    start(48000, 512);
    // The count must see what it is there to see.
    audio.run([] {
        countAllocations = true;
        delete new int(1);
        countAllocations = false;
    });
    ASSERT_GT(allocations.load(), 0);
    ASSERT_EQ(allocationsIn(512, {}, {}), 0) << "a quiet block";

    struct Case {
        const char* name;
        std::function<void()> fromOtherThreads;
        std::vector<iplug::IMidiMsg> midi;
        std::vector<iplug::IPlugVST3::ParamPoint> points;
    };
    const int chord[] = {4, 7, 11};
    const Case cases[] = {
        {"notes, pedal, wheel and bend", nullptr,
         {noteOn(60, 100, 0), noteOn(64, 90, 10), controller(64, 127, 20), controller(1, 90, 30),
          {40, 0xE0, 0x00, 0x60}, noteOff(60, 300), controller(64, 0, 400)},
         {}},
        {"learned controllers", nullptr, {controller(20, 30, 0), controller(21, 127, 100), controller(20, 90, 200)}, {}},
        {"program changes from MIDI", nullptr, {{0, 0xC0, 5, 0}, noteOn(62, 100, 50), {100, 0xC0, 37, 0}}, {}},
        {"host automation", nullptr, {noteOn(67)},
         {{kVolume, 0.3}, {kMode, 1.0}, {kVoices, 0.5}, {kSpread, 0.7}, {kDCO2Octave, 1.0}, {kEffectsMode, 1.0}}},
        {"work from the editor's thread",
         [&] {
             setPlain(kMode, Properties::Chord);
             plug->setChord(chord, 3);
             plug->setVoices();
             plug->setSustain(true);
             plug->allNotesOff();
         },
         {noteOn(48)}, {}},
        {"all notes off from MIDI", nullptr, {noteOn(50), controller(123, 0, 10)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fromOtherThreads)
            c.fromOtherThreads();
        EXPECT_EQ(allocationsIn(512, c.midi, c.points), 0);
    }
    // The blocks did what they were given.
    EXPECT_EQ(plug->GetCurrentPresetIdx(), 37);
    EXPECT_DOUBLE_EQ(plug->GetParam(kVCFCutoff)->GetNormalized(), 90 / 127.0);
    EXPECT_EQ(plug->voicesPerNote, 4) << "the chord from the editor's thread";
}

// A window that asks nothing of anyone.
struct QuietWindow : iplug::igraphics::WindowSystem {
    void setCursor(iplug::igraphics::Cursor) override {}
    void requestResize(int, int) override {}
    double contentScale() const override { return 1.0; }
};

TEST_F(RealTimeTest, AnOpenEditorWith64VoicesPlayingAllocatesNothing)
{
    QuietWindow window;
    iplug::igraphics::WindowClient* client = plug->GetEditorHost()->openEditor(window);
    ASSERT_NE(client, nullptr);
    setPlain(kVoices, 7);
    start(48000, 512);
    std::vector<iplug::IMidiMsg> notes;
    for (int k = 0; k < Morvax::kNumVoices; ++k)
        notes.push_back(noteOn(30 + k, 100, k));
    ASSERT_EQ(allocationsIn(512, notes, {}), 0);
    ASSERT_EQ(plug->voicesInUse, 64);
    // The panel at work meanwhile: the plus button held in parameter mode,
    // the chord memory, the displays and the idle call.
    plug->onButtonPressed(kPanelParamMode, false);
    plug->repeatCountdown.store(3);
    for (int block = 0; block < 8; ++block) {
        plug->onButtonPressed(block % 2 ? kPanelChordMemory : kPanelPoly, false);
        plug->getVoicesDigits();
        plug->getDigits(-kPanelValueDisplay);
        EXPECT_EQ(allocationsIn(512, {}, {}), 0) << "block " << block;
        client->onTimer();
    }
    EXPECT_TRUE(plug->chordSize() > 0);
    plug->GetEditorHost()->closeEditor();
}

// The component's process call as a host makes it, the module linked in: a
// block whose notes, controllers and automation arrive out of sample order
// is put in order without allocating.
constexpr vst3::int32 kBlock = 256;

vst3::Event hostNoteOn(vst3::int16 pitch, vst3::int32 offset)
{
    vst3::Event e{};
    e.type = vst3::Event::kNoteOnEvent;
    e.sampleOffset = offset;
    e.noteOn = {0, pitch, 0.0f, 0.8f, 0, -1};
    return e;
}

TEST(RealTimeProcess, ABlockGivenOutOfOrderIsRenderedWithoutAllocating)
{
    const ScratchHome home;
    vst3::IPluginFactory* factory = GetPluginFactory();
    vst3::PClassInfo info{};
    ASSERT_EQ(factory->getClassInfo(0, &info), vst3::kResultOk);
    vst3::IComponent* component = nullptr;
    ASSERT_EQ(factory->createInstance(info.cid, reinterpret_cast<const char*>(vst3::iid::IComponent.bytes),
                                      reinterpret_cast<void**>(&component)),
              vst3::kResultOk);
    auto* processor = vst3::query<vst3::IAudioProcessor>(component, vst3::iid::IAudioProcessor);
    ASSERT_NE(processor, nullptr);
    ASSERT_EQ(component->initialize(nullptr), vst3::kResultOk);
    vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, kBlock, 48000.0};
    ASSERT_EQ(processor->setupProcessing(setup), vst3::kResultOk);
    component->setActive(true);
    processor->setProcessing(true);

    std::vector<float> left(kBlock), right(kBlock);
    void* channels[2] = {left.data(), right.data()};
    vst3::AudioBusBuffers output{2, 0, channels};
    host::EventList events;
    host::ParameterChanges changes;
    vst3::ProcessData data{vst3::kRealtime, vst3::kSample32, kBlock, 0, 1, nullptr, &output, &changes,
                           nullptr, &events, nullptr, nullptr};
    processor->process(data);     // the first block settles what a first block settles

    // Later samples first, in the events, across parameters and within the
    // controllers the host sends as parameters.
    events.events = {hostNoteOn(64, 200), hostNoteOn(60, 10), hostNoteOn(67, 100)};
    changes.add(0, 150, 0.3);
    changes.add(1, 20, 0.6);
    changes.add(0x1000 + 1, 120, 0.5);
    changes.add(0x1000 + 129, 30, 0.7);
    // The count must see what it is there to see.
    countAllocations = true;
    delete new int(1);
    countAllocations = false;
    ASSERT_GT(allocations.load(), 0);
    allocations.store(0);
    countAllocations = true;
    processor->process(data);
    countAllocations = false;
    EXPECT_EQ(allocations.load(), 0);

    processor->setProcessing(false);
    component->setActive(false);
    component->terminate();
    processor->release();
    component->release();
}

} // namespace
