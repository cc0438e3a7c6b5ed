/*
 * Drives one instrument as a host would and moves its parameters in bulk. create() builds it and
 * connects the recording host, start() readies it for audio, and render() then processes single
 * blocks, which renderInto() strings together. spread(), setValues() and values() share one array
 * layout, indexed by parameter, so their results can be compared directly.
 */
#include "support/instrument_fixture.h"

void InstrumentTest::create()
{
    // The old instrument is destroyed first; plain assignment would build the new one while the
    // old still lived.
    plug.reset();
    plug = std::make_unique<Morvax>(iplug::InstanceInfo{});
    plug->setHost(&host);
}

void InstrumentTest::start(double sampleRate, int blockSize)
{
    plug->SetupProcessing(sampleRate, blockSize);
    plug->SetActive(true);
    plug->SetProcessing(true);
}

InstrumentTest::Block InstrumentTest::render(int frames, const std::vector<iplug::IMidiMsg>& midi)
{
    Block b{std::vector<double>(size_t(frames)), std::vector<double>(size_t(frames))};
    double* outputs[2] = {b.left.data(), b.right.data()};
    plug->ProcessBuffers(outputs, frames, midi.data(), int(midi.size()), nullptr, 0);
    return b;
}

void InstrumentTest::renderInto(Block& out, int frames, int blockSize, const std::vector<iplug::IMidiMsg>& midiAtStart)
{
    // The last block may be shorter: 1000 frames in blocks of 512 run as 512 and 488. The MIDI
    // goes to the first block alone, so its offsets must fall inside that one.
    for (int done = 0; done < frames; done += blockSize) {
        const int n = std::min(blockSize, frames - done);
        const Block b = render(n, done == 0 ? midiAtStart : std::vector<iplug::IMidiMsg>{});
        out.left.insert(out.left.end(), b.left.begin(), b.left.end());
        out.right.insert(out.right.end(), b.right.begin(), b.right.end());
    }
}

void InstrumentTest::setPlain(int paramIdx, double plain)
{
    plug->SetParameterValue(paramIdx, plug->GetParam(paramIdx)->ToNormalized(plain));
}

InstrumentTest::Values InstrumentTest::spread(double where) const
{
    Values v{};
    for (int i = 0; i < kNumParams; ++i) {
        const iplug::IParam* p = plug->GetParam(i);
        v[size_t(i)] = p->Constrain(p->GetMin() + where * (p->GetMax() - p->GetMin()));
    }
    return v;
}

void InstrumentTest::setValues(const Values& v)
{
    for (int i = 0; i < kNumParams; ++i)
        plug->GetParam(i)->Set(v[size_t(i)]);
    // Sent once after the loop, so the instrument reacts to the complete set and not to a
    // half-changed one.
    plug->OnParamReset(iplug::kPresetRecall);
}

InstrumentTest::Values InstrumentTest::values() const
{
    Values v{};
    for (int i = 0; i < kNumParams; ++i)
        v[size_t(i)] = plug->GetParam(i)->Value();
    return v;
}
