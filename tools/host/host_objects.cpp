/*
 * Gives the plug-in host-side objects to call: a byte stream, an event list, parameter changes,
 * the application and the component handler. Interface requests go through one shared helper, and
 * the two objects that can carry a run loop check for that first. The contents sit in public
 * vectors, so the host fills them before a call or reads them after it. Parameter changes hold one
 * queue per parameter id, and each queue keeps its points in the order they were added.
 */
#include "host/host_objects.h"

#include "platform/vst3/vst3_strings.h"

#include <algorithm>
#include <cstring>

namespace host {

namespace {

// Matches the object's own interface or FUnknown. No reference is counted here, because Owned
// objects report a constant count and belong to the host.
template <typename Interface>
vst3::tresult answer(Interface* self, const vst3::Uid& own, const vst3::TUID iid, void** obj)
{
    if (!obj)
        return vst3::kInvalidArgument;
    if (vst3::iid::FUnknown.matches(iid) || own.matches(iid)) {
        *obj = self;
        return vst3::kResultOk;
    }
    *obj = nullptr;
    return vst3::kNoInterface;
}

// Besides its own interface, an object may answer for the host's run loop.
template <typename Interface>
vst3::tresult answerWithRunLoop(Interface* self, const vst3::Uid& own, vst3::IRunLoop* runLoop, const vst3::TUID iid,
                                void** obj)
{
    // A null `obj` or an unset run loop falls through to `answer`, which refuses the first and
    // treats the run loop's id as an unknown interface.
    if (runLoop && obj && vst3::iid::IRunLoop.matches(iid)) {
        *obj = runLoop;
        return vst3::kResultOk;
    }
    return answer<Interface>(self, own, iid, obj);
}

} // namespace

vst3::tresult MemoryStream::queryInterface(const vst3::TUID iid, void** obj)
{
    return answer<vst3::IBStream>(this, vst3::iid::IBStream, iid, obj);
}

vst3::tresult MemoryStream::read(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesRead)
{
    ++reads;
    // A negative count becomes 0, and a request for 100 bytes with `maxRead` 16 becomes 16.
    const size_t want = size_t(std::max(0, std::min(numBytes, vst3::int32(maxRead))));
    // `seek` may have left the position past the end; the inner min then makes the remainder 0
    // instead of letting the unsigned subtraction wrap.
    size_t n = std::min(want, data.size() - std::min(position, data.size()));
    bool failed = false;
    // With `failAt` 10, position 8 and 4 bytes wanted, 12 is over 10: the read fails but still
    // hands over the 2 bytes before the mark, or all 4 with `reportFailureButDeliver`.
    if (position + n > failAt) {
        failed = true;
        if (!reportFailureButDeliver)
            n = failAt > position ? failAt - position : 0;
    }
    if (n > 0)
        std::memcpy(buffer, data.data() + position, n);
    position += n;
    if (numBytesRead)
        *numBytesRead = vst3::int32(n);
    // Reaching the end of the data is no failure: the call succeeds with fewer bytes, or 0, in
    // `numBytesRead`.
    return failed ? vst3::kResultFalse : vst3::kResultOk;
}

vst3::tresult MemoryStream::write(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesWritten)
{
    if (writesFail || numBytes < 0) {
        if (numBytesWritten)
            *numBytesWritten = 0;
        return vst3::kResultFalse;
    }
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    // Writing inside the data overwrites it in place and keeps what follows. Writing past the end
    // fills the gap with zeros: 2 bytes at position 6 of a 4-byte stream make it 8 long, with
    // bytes 4 and 5 zero.
    if (position + size_t(numBytes) > data.size())
        data.resize(position + size_t(numBytes));
    std::copy(bytes, bytes + numBytes, data.begin() + std::ptrdiff_t(position));
    position += size_t(numBytes);
    if (numBytesWritten)
        *numBytesWritten = numBytes;
    return vst3::kResultOk;
}

vst3::tresult MemoryStream::seek(vst3::int64 pos, vst3::int32 mode, vst3::int64* result)
{
    // A mode other than current or end counts from the start.
    const vst3::int64 base = mode == kIBSeekCur ? vst3::int64(position) : mode == kIBSeekEnd ? vst3::int64(data.size()) : 0;
    const vst3::int64 target = base + pos;
    // A target before the start leaves the position as it was. One past the end is accepted;
    // `read` and `write` deal with it.
    if (target < 0)
        return vst3::kInvalidArgument;
    position = size_t(target);
    if (result)
        *result = target;
    return vst3::kResultOk;
}

vst3::tresult MemoryStream::tell(vst3::int64* pos)
{
    if (!pos)
        return vst3::kInvalidArgument;
    *pos = vst3::int64(position);
    return vst3::kResultOk;
}

vst3::tresult EventList::queryInterface(const vst3::TUID iid, void** obj)
{
    return answer<vst3::IEventList>(this, vst3::iid::IEventList, iid, obj);
}

vst3::tresult EventList::getEvent(vst3::int32 index, vst3::Event& e)
{
    if (index < 0 || size_t(index) >= events.size())
        return vst3::kInvalidArgument;
    e = events[size_t(index)];
    return vst3::kResultOk;
}

vst3::tresult EventList::addEvent(vst3::Event& e)
{
    events.push_back(e);
    return vst3::kResultOk;
}

vst3::tresult ParamValueQueue::queryInterface(const vst3::TUID iid, void** obj)
{
    return answer<vst3::IParamValueQueue>(this, vst3::iid::IParamValueQueue, iid, obj);
}

vst3::tresult ParamValueQueue::getPoint(vst3::int32 index, vst3::int32& sampleOffset, vst3::ParamValue& value)
{
    if (index < 0 || size_t(index) >= points.size())
        return vst3::kInvalidArgument;
    sampleOffset = points[size_t(index)].first;
    value = points[size_t(index)].second;
    return vst3::kResultOk;
}

vst3::tresult ParamValueQueue::addPoint(vst3::int32 sampleOffset, vst3::ParamValue value, vst3::int32& index)
{
    // The new point's index is the old size, as points go at the end whatever their offset; equal
    // offsets are both kept.
    index = vst3::int32(points.size());
    points.emplace_back(sampleOffset, value);
    return vst3::kResultOk;
}

vst3::tresult ParameterChanges::queryInterface(const vst3::TUID iid, void** obj)
{
    return answer<vst3::IParameterChanges>(this, vst3::iid::IParameterChanges, iid, obj);
}

vst3::IParamValueQueue* ParameterChanges::getParameterData(vst3::int32 index)
{
    return index >= 0 && size_t(index) < queues.size() ? &queues[size_t(index)] : nullptr;
}

vst3::IParamValueQueue* ParameterChanges::addParameterData(const vst3::ParamID& id, vst3::int32& index)
{
    // An id that already has a queue gets that queue back, so its points gather in one place.
    for (size_t i = 0; i < queues.size(); ++i)
        if (queues[i].id == id) {
            index = vst3::int32(i);
            return &queues[i];
        }
    index = vst3::int32(queues.size());
    queues.emplace_back(id);
    return &queues.back();
}

void ParameterChanges::add(vst3::ParamID id, vst3::int32 offset, vst3::ParamValue value)
{
    vst3::int32 index = 0, point = 0;
    addParameterData(id, index)->addPoint(offset, value, point);
}

vst3::tresult HostApplication::queryInterface(const vst3::TUID iid, void** obj)
{
    return answerWithRunLoop<vst3::IHostApplication>(this, vst3::iid::IHostApplication, runLoop, iid, obj);
}

vst3::tresult HostApplication::getName(vst3::String128 out)
{
    vst3::toUtf16(name.c_str(), out, 128);
    return vst3::kResultOk;
}

vst3::tresult HostApplication::createInstance(vst3::TUID, vst3::TUID, void** obj)
{
    // The pointer is cleared as well, so a caller that looks only at it sees that nothing was
    // made.
    if (obj)
        *obj = nullptr;
    return vst3::kNotImplemented;
}

vst3::tresult ComponentHandler::queryInterface(const vst3::TUID iid, void** obj)
{
    return answerWithRunLoop<vst3::IComponentHandler>(this, vst3::iid::IComponentHandler, runLoop, iid, obj);
}

vst3::tresult ComponentHandler::beginEdit(vst3::ParamID id)
{
    // A begin or an end has no value, so 0 fills the field; the order of `edits` is the order of
    // the calls.
    edits.push_back({'b', id, 0});
    return vst3::kResultOk;
}

vst3::tresult ComponentHandler::performEdit(vst3::ParamID id, vst3::ParamValue valueNormalized)
{
    edits.push_back({'p', id, valueNormalized});
    return vst3::kResultOk;
}

vst3::tresult ComponentHandler::endEdit(vst3::ParamID id)
{
    edits.push_back({'e', id, 0});
    return vst3::kResultOk;
}

vst3::tresult ComponentHandler::restartComponent(vst3::int32 flags)
{
    // Recorded before the callback runs, so `onRestart` already finds these flags last in
    // `restarts`.
    restarts.push_back(flags);
    if (onRestart)
        onRestart(flags);
    return vst3::kResultOk;
}

} // namespace host
