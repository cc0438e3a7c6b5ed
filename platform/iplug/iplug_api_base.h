#pragma once

#include "platform/iplug/config.h"
#include "platform/iplug/connections.h"
#include "platform/iplug/iplugin_base.h"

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
// once (parameter values are atomic) and marks its index; the audio thread
// runs OnParamChange for every marked index at the start of its next block.
// On the audio thread, and whenever the host is not processing, a change is
// applied at once on the calling thread.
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

    // Gives the editor's controls of a parameter a value changed on another
    // thread (the audio thread): queued, and delivered by the next idle call.
    // Nothing while no editor is open.
    void SendParameterValueFromAPI(int paramIdx, double value, bool normalized);

    // The editor's timer, on the UI thread: delivers the queued control
    // values, then runs OnIdle.
    void idle();
    virtual void OnIdle() {}

    void setHost(IHostConnection* connection) { host = connection; }

    // Whether the host is processing, and which thread is its audio thread;
    // set by the layer that drives the plug-in.
    void setProcessing(bool on) { processing.store(on); }
    bool isProcessing() const { return processing.load(); }
    void enterAudioThread() { audioThread.store(std::this_thread::get_id()); }
    bool onAudioThread() const override;
    // True when work on the sound engine must wait for the audio thread.
    bool mustDefer() const { return isProcessing() && !onAudioThread(); }

    // Holds back the marked changes while a thread sets many parameters as
    // one (a program restore), so that the audio thread never applies half
    // of them. Nests.
    class Batch {
    public:
        explicit Batch(IPlugAPIBase& plug) : plug(plug) { plug.batchDepth.fetch_add(1); }
        ~Batch() { plug.batchDepth.fetch_sub(1); }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        IPlugAPIBase& plug;
    };

    // One change the plug-in made on the audio thread, for the host, at the
    // sample of the block where what caused it came.
    struct OutputParamChange {
        int offset;
        int id;
        double normalized;
    };
    // Takes the output changes of the current block; audio thread only.
    int takeOutputParamChanges(OutputParamChange* out, int capacity);
    // The sample that the changes the audio thread makes from now on are
    // reported at; set by the layer that cuts the block.
    void setChangeOffset(int offset) { changeOffset = offset; }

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

    // Runs OnParamChange for every marked index; audio thread, block start.
    void applyDeferredParamChanges();

private:
    // Room for a few program changes in one block, each of which may change
    // every parameter.
    static constexpr int kMaxOutputChanges = 1024;
    static constexpr int kEditorQueueSize = 512;

    struct ControlValue {
        int paramIdx;
        double normalized;
    };
    void deliverControlValues();

    Config plugConfig;
    IHostConnection* host = nullptr;
    std::atomic<bool> processing{false};
    std::atomic<std::thread::id> audioThread{};
    std::atomic<int> batchDepth{0};
    std::atomic<double> programParameter{0.0};
    std::vector<std::atomic<uint64_t>> deferredParams;
    std::array<OutputParamChange, kMaxOutputChanges> outputChanges{};
    int nOutputChanges = 0;
    int changeOffset = 0;
    // One producer (the audio thread), one consumer (the UI thread). When it
    // overflows, the next idle call sends every parameter's value instead.
    std::array<ControlValue, kEditorQueueSize> editorQueue{};
    std::atomic<int> editorQueueWrite{0};
    std::atomic<int> editorQueueRead{0};
    std::atomic<bool> editorQueueOverflow{false};
};

} // namespace iplug
