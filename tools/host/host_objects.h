#pragma once

// The host side of the VST3 interface: the objects a host hands a plug-in
// (streams, event lists, parameter changes, its own application and a
// component handler). They live on the host's stack or in its members, so
// their reference counts never free them.

#include "platform/vst3/vst3_interfaces.h"

#include <functional>
#include <string>
#include <vector>

namespace host {

// Reference counting for objects the host owns outright.
template <typename Interface>
class Owned : public Interface {
public:
    vst3::uint32 addRef() override { return 1; }
    vst3::uint32 release() override { return 1; }
};

// A stream over bytes in memory. Reads can be cut into blocks of at most
// `maxRead` bytes, and made to fail from byte `failAt` on, as some hosts'
// streams do.
class MemoryStream final : public Owned<vst3::IBStream> {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<uint8_t> bytes) : data(std::move(bytes)) {}

    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::tresult read(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesRead) override;
    vst3::tresult write(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesWritten) override;
    vst3::tresult seek(vst3::int64 pos, vst3::int32 mode, vst3::int64* result) override;
    vst3::tresult tell(vst3::int64* pos) override;

    std::vector<uint8_t> data;
    size_t position = 0;
    int maxRead = 1 << 30;
    size_t failAt = size_t(-1);
    bool reportFailureButDeliver = false;   // a failing read that still hands over its bytes
    int reads = 0;
    bool writesFail = false;
};

class EventList final : public Owned<vst3::IEventList> {
public:
    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::int32 getEventCount() override { return vst3::int32(events.size()); }
    vst3::tresult getEvent(vst3::int32 index, vst3::Event& e) override;
    vst3::tresult addEvent(vst3::Event& e) override;

    std::vector<vst3::Event> events;
};

class ParamValueQueue final : public Owned<vst3::IParamValueQueue> {
public:
    explicit ParamValueQueue(vst3::ParamID id) : id(id) {}
    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::ParamID getParameterId() override { return id; }
    vst3::int32 getPointCount() override { return vst3::int32(points.size()); }
    vst3::tresult getPoint(vst3::int32 index, vst3::int32& sampleOffset, vst3::ParamValue& value) override;
    vst3::tresult addPoint(vst3::int32 sampleOffset, vst3::ParamValue value, vst3::int32& index) override;

    vst3::ParamID id;
    std::vector<std::pair<vst3::int32, vst3::ParamValue>> points;
};

class ParameterChanges final : public Owned<vst3::IParameterChanges> {
public:
    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::int32 getParameterCount() override { return vst3::int32(queues.size()); }
    vst3::IParamValueQueue* getParameterData(vst3::int32 index) override;
    vst3::IParamValueQueue* addParameterData(const vst3::ParamID& id, vst3::int32& index) override;

    // Adds a point for `id`, making its queue when needed.
    void add(vst3::ParamID id, vst3::int32 offset, vst3::ParamValue value);
    void clear() { queues.clear(); }

    std::vector<ParamValueQueue> queues;
};

class HostApplication final : public Owned<vst3::IHostApplication> {
public:
    explicit HostApplication(std::string name = "Morvax Host") : name(std::move(name)) {}
    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::tresult getName(vst3::String128 out) override;
    vst3::tresult createInstance(vst3::TUID, vst3::TUID, void** obj) override;

    std::string name;
    vst3::IRunLoop* runLoop = nullptr;     // answered for when set
};

// Records the edits the plug-in reports.
class ComponentHandler final : public Owned<vst3::IComponentHandler> {
public:
    struct Edit {
        char kind;     // 'b' begin, 'p' perform, 'e' end
        vst3::ParamID id;
        vst3::ParamValue value;
    };
    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::tresult beginEdit(vst3::ParamID id) override;
    vst3::tresult performEdit(vst3::ParamID id, vst3::ParamValue valueNormalized) override;
    vst3::tresult endEdit(vst3::ParamID id) override;
    vst3::tresult restartComponent(vst3::int32 flags) override;

    std::vector<Edit> edits;
    std::vector<vst3::int32> restarts;     // the flags of each restartComponent
    // What the host does inside restartComponent, as hosts read values there.
    std::function<void(vst3::int32 flags)> onRestart;
    vst3::IRunLoop* runLoop = nullptr;     // answered for when set
};

} // namespace host
