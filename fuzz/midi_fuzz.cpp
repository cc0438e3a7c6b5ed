// Any bytes as a host's session: a sample rate and largest block, then blocks
// of random sizes carrying MIDI and parameter changes (not-a-number and
// infinities among the values), edits and program changes between blocks,
// and MIDI learn. Every sample the instrument writes is a finite number.
//
// Input: largest block (2 bytes), rate index (1 byte), then operations, each
// one byte of kind followed by its own bytes (see the functions below); the
// input ends where its bytes do.
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_instrument.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr double kRates[] = {44100, 48000, 96000, 22050, 8000, 11025.5, 1000, 999, 0};
constexpr int kMaxBlock = 4096;
// Enough for every path and still thousands of inputs a second.
constexpr int kMaxFramesPerInput = 1536;
constexpr int kMaxEvents = 32, kMaxPoints = 8;
// A program change costs as much as a long block: a few per input, by MIDI or
// by the editor, and the rest are left out.
constexpr int kMaxProgramChanges = 3;

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data(data), size(size) {}
    bool empty() const { return at >= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    int u16() { return byte() | byte() << 8; }
    double real()
    {
        constexpr double inf = std::numeric_limits<double>::infinity();
        const double special[] = {std::nan(""), inf, -inf, -0.0, 0.0, 1.0, 1e300, -1e300, 5e-324, 0.5};
        const uint8_t kind = byte();
        if (kind < std::size(special))
            return special[kind];
        if (kind < 128)
            return u16() / 65535.0;
        double v = 0;
        for (size_t i = 0; i < sizeof v; ++i)
            reinterpret_cast<uint8_t*>(&v)[i] = byte();
        return v;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

struct Session {
    Session(Morvax& plug, int maxBlock)
        : plug(plug), maxBlock(maxBlock), left(size_t(maxBlock)), right(size_t(maxBlock))
    {
    }

    Morvax& plug;
    int maxBlock;
    int framesLeft = kMaxFramesPerInput;
    int programChangesLeft = kMaxProgramChanges;
    std::vector<double> left, right;
};

// Frames (2 bytes), events (1 byte count, 5 bytes each: offset as a signed
// 16-bit number, status, data 1, data 2), parameter points (1 byte count,
// then an id byte and a value each).
void block(Session& s, Reader& in)
{
    const int frames = std::min({in.u16() % (s.maxBlock + 1), s.framesLeft});
    s.framesLeft -= std::max(frames, 1);
    std::vector<iplug::IMidiMsg> events;
    for (int n = in.byte() % (kMaxEvents + 1); n > 0; --n) {
        iplug::IMidiMsg e;
        e.mOffset = int16_t(in.u16());
        e.mStatus = in.byte();
        e.mData1 = in.byte();
        e.mData2 = in.byte();
        if (e.StatusMsg() != iplug::IMidiMsg::kProgramChange || s.programChangesLeft-- > 0)
            events.push_back(e);
    }
    std::vector<iplug::IPlugVST3::ParamPoint> points(size_t(in.byte() % (kMaxPoints + 1)));
    for (iplug::IPlugVST3::ParamPoint& p : points) {
        p.id = in.byte() % (kNumParams + 2) - 1;
        p.normalized = in.real();
    }
    std::fill_n(s.left.begin(), frames, 0.0);
    std::fill_n(s.right.begin(), frames, 0.0);
    double* outputs[2] = {s.left.data(), s.right.data()};
    s.plug.ProcessBuffers(outputs, frames, events.data(), int(events.size()), points.data(), int(points.size()));
    for (int i = 0; i < frames; ++i)
        FUZZ_CHECK(std::isfinite(s.left[size_t(i)]) && std::isfinite(s.right[size_t(i)]));
}

// An edit between blocks, as the editor or the host's controller makes it:
// an id byte and a value.
void edit(Session& s, Reader& in)
{
    const int id = in.byte() % kNumParams;
    s.plug.SetParameterValue(id, in.real());
}

// A program chosen outside the audio thread's MIDI: one byte, -1 to 64.
void programChange(Session& s, Reader& in)
{
    const int program = in.byte() % 66 - 1;
    if (s.programChangesLeft-- > 0)
        s.plug.changePreset(program);
}

// MIDI learn or unlearn armed or cancelled: one byte.
void learn(Session& s, Reader& in)
{
    const uint8_t b = in.byte();
    if (b & 2)
        s.plug.doMidiUnlearn(b & 1);
    else
        s.plug.doMidiLearn(b & 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInstrument& fuzz = FuzzInstrument::forNextInput();
    Reader in(data, size);
    Session s(fuzz.plug(), 1 + in.u16() % kMaxBlock);
    const double rate = kRates[in.byte() % std::size(kRates)];

    // Every voice and effect starts from silence, as after a new rate.
    s.plug.lastSampleRate = -1;
    s.plug.SetupProcessing(rate, s.maxBlock);
    s.plug.SetActive(true);
    s.plug.SetProcessing(true);
    while (!in.empty() && s.framesLeft > 0) {
        // Mostly blocks.
        switch (in.byte() % 16) {
        case 0:
        case 1: edit(s, in); break;
        case 2: programChange(s, in); break;
        case 3: learn(s, in); break;
        default: block(s, in); break;
        }
    }
    return 0;
}
