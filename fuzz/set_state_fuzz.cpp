// The host's restore of the component state, through the module's factory as
// a host reaches it, from a stream that starts the state anywhere in it,
// delivers short reads, fails part-way and may refuse to seek or tell. A
// restore either succeeds, having found the whole state and the bypass word
// after it in the stream (and, where the stream can seek, leaving it right
// after that word), or fails and changes nothing the host can save.
//
// Input: a header of five bytes (where the state starts in the stream; the
// longest read, 0 for no limit; the byte after the state's start where reads
// fail, 16 bits, 0xFFFF for never; flags: 1 failing reads still deliver, 2
// seeking fails, 4 telling fails, 8 the host is WaveLab), then the stream's
// bytes from the state's start.
#include "fuzz/fuzz_check.h"
#include "host/host_objects.h"
#include "platform/vst3/vst3_interfaces.h"
#include "support/scratch_home.h"

#include <cstring>
#include <vector>

extern "C" vst3::IPluginFactory* GetPluginFactory();

namespace {

constexpr size_t kHeader = 5;
constexpr int kValues = 51;

// A stream that may refuse to seek or to tell where it is; reads as the
// host's memory stream does.
class HostileStream final : public host::Owned<vst3::IBStream> {
public:
    host::MemoryStream memory;
    bool seekFails = false;
    bool tellFails = false;

    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override
    {
        const vst3::tresult r = memory.queryInterface(iid, obj);
        if (r == vst3::kResultOk)
            *obj = this;
        return r;
    }
    vst3::tresult read(void* buffer, vst3::int32 n, vst3::int32* delivered) override
    {
        return memory.read(buffer, n, delivered);
    }
    vst3::tresult write(void* buffer, vst3::int32 n, vst3::int32* written) override
    {
        return memory.write(buffer, n, written);
    }
    vst3::tresult seek(vst3::int64 pos, vst3::int32 mode, vst3::int64* result) override
    {
        return seekFails ? vst3::kResultFalse : memory.seek(pos, mode, result);
    }
    vst3::tresult tell(vst3::int64* pos) override
    {
        return tellFails ? vst3::kNotImplemented : memory.tell(pos);
    }
};

// The length of the program state chunk at the start of `b`, read by the
// layout alone, or -1 when it holds none whole.
long chunkLength(const uint8_t* b, size_t size)
{
    const auto int32At = [&](size_t at, int& v) {
        if (at + 4 > size)
            return false;
        std::memcpy(&v, b + at, 4);
        return true;
    };
    int nameLength = 0, chordSize = 0;
    if (size < 12 || std::memcmp(b, "Morvax_1.0.0", 12) != 0 || !int32At(16, nameLength) || nameLength < 0)
        return -1;
    const size_t sizeAt = 20 + size_t(nameLength) + 8 * kValues;
    if (!int32At(sizeAt, chordSize))
        return -1;
    const size_t end = sizeAt + 4 + 4 * size_t(chordSize > 0 ? chordSize : 0);
    return end <= size ? long(end) : -1;
}

struct Instance {
    vst3::IComponent* component = nullptr;
    std::vector<uint8_t> baseline;

    explicit Instance(vst3::FUnknown* context)
    {
        vst3::IPluginFactory* factory = GetPluginFactory();
        vst3::PClassInfo info{};
        FUZZ_CHECK(factory->getClassInfo(0, &info) == vst3::kResultOk);
        FUZZ_CHECK(factory->createInstance(info.cid, reinterpret_cast<const char*>(vst3::iid::IComponent.bytes),
                                           reinterpret_cast<void**>(&component)) == vst3::kResultOk);
        FUZZ_CHECK(component->initialize(context) == vst3::kResultOk);
        baseline = saved();
    }

    std::vector<uint8_t> saved()
    {
        host::MemoryStream out;
        FUZZ_CHECK(component->getState(&out) == vst3::kResultOk);
        return out.data;
    }

    void reset()
    {
        host::MemoryStream in(baseline);
        FUZZ_CHECK(component->setState(&in) == vst3::kResultOk);
    }
};

struct Process {
    ScratchHome home;
    host::HostApplication wavelabApplication{"WaveLab 11"};
    Instance plain{nullptr};
    Instance wavelab{&wavelabApplication};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kHeader || size > 1 << 16)
        return 0;
    static Process process;
    const size_t start = data[0];
    const int longestRead = data[1];
    const size_t failAfter = size_t(data[2] | data[3] << 8);
    const uint8_t flags = data[4];
    const uint8_t* state = data + kHeader;
    const size_t stateSize = size - kHeader;

    Instance& instance = flags & 8 ? process.wavelab : process.plain;
    instance.reset();
    const std::vector<uint8_t> before = instance.saved();

    HostileStream stream;
    stream.memory.data.assign(start, 0xEE);
    stream.memory.data.insert(stream.memory.data.end(), state, state + stateSize);
    stream.memory.position = start;
    if (longestRead > 0)
        stream.memory.maxRead = longestRead;
    if (failAfter != 0xFFFF)
        stream.memory.failAt = start + failAfter;
    stream.memory.reportFailureButDeliver = flags & 1;
    stream.seekFails = flags & 2;
    stream.tellFails = flags & 4;

    const vst3::tresult result = instance.component->setState(&stream);
    const std::vector<uint8_t> after = instance.saved();
    if (result != vst3::kResultOk) {
        FUZZ_CHECK(after == before);
        return 0;
    }
    const long length = chunkLength(state, stateSize);
    FUZZ_CHECK(length >= 0 && size_t(length) + 4 <= stateSize);
    const size_t stateEnd = start + size_t(length) + 4;
    if (!stream.seekFails && !stream.tellFails)
        FUZZ_CHECK(stream.memory.position == stateEnd);
    FUZZ_CHECK((flags & 8) || stateEnd <= stream.memory.failAt);
    int32_t bypass = 0;
    std::memcpy(&bypass, state + length, 4);
    int32_t savedBypass = -1;
    std::memcpy(&savedBypass, after.data() + after.size() - 4, 4);
    FUZZ_CHECK(savedBypass == (bypass != 0 ? 1 : 0));
    return 0;
}
