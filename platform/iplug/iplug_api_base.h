#pragma once

#include "platform/iplug/config.h"
#include "platform/iplug/connections.h"
#include "platform/iplug/iplugin_base.h"
#include "platform/iplug/request_queue.h"

#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace iplug {

// The plug-in as its host and its editor see it: parameter edits that inform
// the host, and the rule for which thread applies a parameter change.
//
// While the host processes, the audio thread owns the sound engine. A
// parameter change that arrives on another thread then stores its value at
// once (parameter values are atomic) and is queued, in order with the
// plug-in's own requests (deferRequest); the audio thread runs them at the
// start of its next block, all of them as one handover that no program
// restore on another thread can interleave with. On the audio thread, and
// whenever the host is not processing, a change is applied at once on the
// calling thread.
class IPlugAPIBase : public IPluginBase {
public:
    explicit IPlugAPIBase(const Config& config);

    // Sets a parameter from its normalised value, informs the host and
    // applies the change (OnParamChange) by the rule above.
    void SetParameterValue(int paramIdx, double normalizedValue);

    // Tells the host of an edit: from the audio thread as one of the block's
    // output parameter changes, from any other through the host connection.
    void InformHostOfParamChange(int id, double normalizedValue);
    void InformHostOfPresetChange();

    // An editor's gesture reaches the host as begin, perform and end.
    void BeginInformHostOfParamChangeFromUI(int paramIdx) override;
    void SendParameterValueFromUI(int paramIdx, double normalized) override;
    void EndInformHostOfParamChangeFromUI(int paramIdx) override;

    // Gives the editor's controls of a parameter a value changed on another
    // thread (the audio thread): queued, and delivered by the next idle call.
    // Nothing while no editor is open.
    void SendParameterValueFromAPI(int paramIdx, double value, bool normalized);

    // The editor's timer, on the UI thread: delivers the queued control
    // values, then runs OnIdle.
    void idle();
    virtual void OnIdle() {}

    void setHost(IHostConnection* connection) { host = connection; }

    // A program was restored on the audio thread since the last call: the
    // host, which hears of it only through the block's output changes, must
    // be told from its UI thread that all values changed.
    bool takeValuesChangedForHost() { return valuesChangedForHost.exchange(false); }

    // Whether the host is processing, and which thread is its audio thread;
    // set by the layer that drives the plug-in.
    void setProcessing(bool on) { processing.store(on); }
    bool isProcessing() const { return processing.load(); }
    void enterAudioThread() { audioThread.store(std::this_thread::get_id()); }
    bool onAudioThread() const override;
    // True when work on the sound engine must wait for the audio thread.
    bool mustDefer() const { return isProcessing() && !onAudioThread(); }

    // A thread that sets many parameters as one (a program restore) holds
    // the program lock for it, so that the audio thread's handover at the
    // start of a block finds either none or all of the changes. The audio
    // thread only tries the lock; it holds it already when it restores a
    // program itself. Nests.
    class Batch {
    public:
        explicit Batch(IPlugAPIBase& plug) : program(plug.holdPresets()) {}
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        std::unique_lock<std::recursive_mutex> program;
    };

    // Work of the plug-in's own for the audio thread: queued behind every
    // change asked for before it, and run by runRequest there. Kinds from
    // kFirstPluginRequest on are the plug-in's.
    // False when the queue was full: the request is dropped, and the next
    // block makes up for it (requestsLost).
    static constexpr int kFirstPluginRequest = 1;
    bool deferRequest(int kind, int arg = 0);
    virtual void runRequest(int kind, int arg) { (void)kind, (void)arg; }
    // Some requests found the queue full and were dropped: every parameter
    // has been applied again; the plug-in brings the rest up to date.
    virtual void requestsLost() {}

    // One change the plug-in made on the audio thread, for the host, at the
    // sample of the block where what caused it came.
    struct OutputParamChange {
        int offset;
        int id;
        double normalized;
    };
    // Takes the output changes of the current block; audio thread only.
    int takeOutputParamChanges(OutputParamChange* out, int capacity);
    // The sample of the host's block where the part about to be rendered
    // starts; set by the layer that cuts the block. The changes the audio
    // thread makes from now on are reported there.
    void setChangeOffset(int offset) { changeOffset = partStart = offset; }
    // The renderer has come `frames` samples into that part: what it changes
    // now (a learned controller at a tick) is reported at that sample.
    void setChangeFrame(int frames) { changeOffset = partStart + frames; }

    const Config& config() const { return plugConfig; }

    // The id of the host's program-selection parameter, and its value as
    // the plug-in last set it (index / (programs - 1)).
    static constexpr int kProgramParamId = 65537;
    void setProgramParameter(double normalized) { programParameter.store(normalized); }
    double programParameterValue() const { return programParameter.load(); }

    void dispatchParamChange(int paramIdx, EParamSource source) override;

protected:
    // On the audio thread the host hears of every value the program changed
    // through the block; elsewhere the callers tell it that all may have.
    void presetRestored(const double* before) override;

    // The audio thread's handover at the start of a block: a program change
    // it had to put off, then every queued request in order. Skipped whole,
    // until the next block, while another thread holds the program lock.
    void beginBlock();
    // Runs the queued requests in order; the caller holds the program lock.
    void runRequests();

private:
    // Room for a few program changes in one block, each of which may change
    // every parameter.
    static constexpr int kMaxOutputChanges = 1024;
    static constexpr int kEditorQueueSize = 512;
    static constexpr int kParamRequest = 0;

    struct ControlValue {
        int paramIdx;
        double normalized;
    };
    void deliverControlValues();

    Config plugConfig;
    IHostConnection* host = nullptr;
    std::atomic<bool> processing{false};
    std::atomic<std::thread::id> audioThread{};
    std::atomic<double> programParameter{0.0};
    std::atomic<bool> valuesChangedForHost{false};
    RequestQueue requests;
    std::atomic<bool> requestsDropped{false};
    std::array<OutputParamChange, kMaxOutputChanges> outputChanges{};
    int nOutputChanges = 0;
    int changeOffset = 0;
    int partStart = 0;
    // One producer (the audio thread), one consumer (the UI thread). When it
    // overflows, the next idle call sends every parameter's value instead.
    std::array<ControlValue, kEditorQueueSize> editorQueue{};
    std::atomic<int> editorQueueWrite{0};
    std::atomic<int> editorQueueRead{0};
    std::atomic<bool> editorQueueOverflow{false};
};

} // namespace iplug
