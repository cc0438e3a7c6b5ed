// A small command-line host: loads a VST3 bundle through its entry points and
// renders a Standard MIDI File through it into a WAV file, or opens its
// editor in a window of its own and drives it with pointer and key steps.
#include "host/editor_script.h"
#include "host/editor_session.h"
#include "host/midi_file.h"
#include "host/plugin_host.h"
#include "platform/vst3/vst3_strings.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the command line asked for, with the defaults that `usage` prints; the two must be changed
// together. A negative `program` selects none, and `midi` and `wav` stay empty in editor mode.
struct Options {
    std::string bundle, midi, wav;
    double rate = 48000.0;
    int block = 512;
    int program = -1;
    int sampleSize = vst3::kSample32;
    double tail = 2.0;
    std::vector<host::PluginHost::ParamPoint> params;
    std::string saveState, loadState;
    bool editor = false;
    bool printEdits = false;
    std::vector<host::EditorStep> steps;
};

void usage()
{
    std::fprintf(stderr,
                 "usage: morvax-host [options] BUNDLE.vst3 INPUT.mid OUTPUT.wav\n"
                 "  --rate HZ            sample rate (48000)\n"
                 "  --block FRAMES       block size (512)\n"
                 "  --program N          program 0..63 to select before playing\n"
                 "  --param ID=VALUE     a parameter's normalised value before playing (repeatable)\n"
                 "  --sample-size 32|64  processing precision (32)\n"
                 "  --tail SECONDS       rendering after the last event (2)\n"
                 "  --load-state FILE    restore a saved component state first\n"
                 "  --save-state FILE    save the component state at the end\n"
                 "\n"
                 "usage: morvax-host --editor [options] [steps] BUNDLE.vst3\n"
                 "  opens the editor in a window of its own (needs an X display) and runs the steps\n"
                 "  in order; positions are pixels in the window:\n"
                 "  --click X,Y  --right-click X,Y  --double-click X,Y  --wheel X,Y,CLICKS\n"
                 "  --press X,Y  --release  --drag X1,Y1,X2,Y2\n"
                 "  --key NAME  --key-down NAME  --key-up NAME   (X key names: a, plus, Return)\n"
                 "  --wait MS  --size W,H  --size-scale S (of the opening size)  --content-scale S\n"
                 "  --hide  --show  --reopen (a new view)  --set ID=VALUE (as automation)\n"
                 "  --screenshot FILE.png  --screenshot-screen FILE.png  --idle-cpu MS\n"
                 "  (--content-scale before any other step is told before the editor opens)\n"
                 "  --script FILE        steps from a file, one a line (\"click 120,40\")\n"
                 "  --edits              print the edits and restarts the plug-in sent, at the end\n");
}

// Returns false so that `parse` can give the reason and fail in one statement; `main` then prints
// the usage below it.
bool reject(const std::string& why)
{
    std::fprintf(stderr, "%s\n", why.c_str());
    return false;
}

// Reads options and paths in whatever order they come; steps keep the order they were given in,
// which is the order they run in.
bool parse(int argc, char** argv, Options& o)
{
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument whatever it looks like, so a negative number works as a value,
        // and moves `i` past it. Null means the command line ended.
        const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--rate" || a == "--block" || a == "--program" || a == "--sample-size" || a == "--tail" ||
            a == "--param" || a == "--save-state" || a == "--load-state") {
            const char* v = value();
            if (!v)
                return false;
            if (a == "--rate")
                o.rate = std::atof(v);
            else if (a == "--block")
                o.block = std::atoi(v);
            else if (a == "--program")
                o.program = std::atoi(v);
            else if (a == "--sample-size")
                o.sampleSize = std::atoi(v) == 64 ? vst3::kSample64 : vst3::kSample32;
            else if (a == "--tail")
                o.tail = std::atof(v);
            else if (a == "--save-state")
                o.saveState = v;
            else if (a == "--load-state")
                o.loadState = v;
            else {
                // strtoul stops at the equals sign, so "12=0.5" gives id 12 and value 0.5, as a
                // point at offset 0.
                const char* eq = std::strchr(v, '=');
                if (!eq)
                    return false;
                o.params.push_back({vst3::ParamID(std::strtoul(v, nullptr, 10)), 0, std::atof(eq + 1)});
            }
        } else if (a == "--editor") {
            o.editor = true;
        } else if (a == "--edits") {
            o.printEdits = true;
        } else if (a == "--script") {
            std::string error;
            const char* v = value();
            // The error is still empty when the file name itself is missing, as the reader has not
            // run then.
            if (!v || !host::readEditorScript(v, o.steps, error))
                return reject(error.empty() ? "--script needs a file" : error);
        } else if (a.rfind("--", 0) == 0 && a.size() > 2) {
            // Any other long option is tried as an editor step: "--click" becomes the step
            // "click". A step without a value gets an empty string, so null can only mean that a
            // needed value is missing.
            const std::string name = a.substr(2);
            const char* v = host::editorStepTakesValue(name) ? value() : "";
            host::EditorStep step;
            std::string error;
            if (!v || !host::parseEditorStep(name, v, step, error))
                return reject(v ? error : a + " needs a value");
            o.steps.push_back(step);
        } else if (!a.empty() && a[0] == '-') {
            // Options with a single dash, and a bare "--", end up here.
            return false;
        } else {
            positional.push_back(a);
        }
    }
    // The editor takes the bundle alone, rendering takes bundle, input and output. Text that is no
    // number reads as 0, so "--rate abc" is refused here, and the negated test refuses a NaN as
    // well.
    if (positional.size() != (o.editor ? 1u : 3u) || !(o.rate > 0) || o.block <= 0)
        return false;
    if (!o.editor && !o.steps.empty())
        return reject("editor steps need --editor");
    o.bundle = positional[0];
    if (o.editor)
        return true;
    o.midi = positional[1];
    o.wav = positional[2];
    return true;
}

// Finds the program from the controller's normalised value and also hands its index back: 10/63
// times 63 rounds to 10. The rounding matters, as the product may fall just under the whole
// number. Without `units` the name is empty.
std::string currentProgramName(host::PluginHost& plug, int& index)
{
    index = int(std::lround(plug.controller->getParamNormalized(65537) * 63));
    vst3::String128 name = {};
    if (plug.units)
        plug.units->getProgramName(1, index, name);
    return vst3::fromUtf16(name);
}

bool saveStateTo(host::PluginHost& plug, const std::string& path)
{
    std::vector<uint8_t> state;
    std::ofstream out(path, std::ios::binary);
    // A path that could not be opened shows up here too, as a write to a failed stream fails. The
    // state is asked for first, so nothing is written when the plug-in gives none.
    if (!plug.saveState(state) || !out.write(reinterpret_cast<const char*>(state.data()), std::streamsize(state.size()))) {
        std::fprintf(stderr, "Cannot save the state into %s\n", path.c_str());
        return false;
    }
    return true;
}

// Prints the edits in the order they came, then the restarts, so the output does not show how the
// two interleaved. Only a perform has a value worth printing.
void printEdits(const host::ComponentHandler& handler)
{
    for (const auto& e : handler.edits) {
        if (e.kind == 'p')
            std::printf("Edit: perform %u %.6f\n", e.id, e.value);
        else
            std::printf("Edit: %s %u\n", e.kind == 'b' ? "begin" : "end", e.id);
    }
    for (const vst3::int32 flags : handler.restarts)
        std::printf("Restart: flags %d\n", flags);
}

// The editor mode: the steps run in order with the editor open; the first
// that fails ends the run.
// Blocks an editor session renders run on a thread of their own, as a real
// host's audio thread: the plug-in tells its UI thread from its audio thread.
void processOnAudioThread(host::PluginHost& plug, const std::vector<host::PluginHost::ParamPoint>& params)
{
    // A block of 0 frames renders nothing and only delivers the parameters. Joining at once makes
    // the call wait for it, which also keeps the captured references valid for as long as the
    // thread uses them.
    std::thread audio([&] { plug.process(0, {}, params); });
    audio.join();
}

// Returns the process's exit code. Edits and the current program are printed even after a failed
// step, but the state is saved only when all went well, and the plug-in is stopped either way.
int runEditor(host::PluginHost& plug, const Options& o)
{
    std::string error;
    bool ok = true;
    {
        // The desktop's scale given first is told before the editor opens,
        // as hosts tell it.
        size_t first = 0;
        float contentScale = 1.0f;
        // Leading scale steps are used up here and not run again below; the last one wins.
        // "--content-scale 1.5 --content-scale 2 --click 5,5" opens at 2 and starts with the
        // click.
        for (; first < o.steps.size() && o.steps[first].kind == host::EditorStep::Kind::contentScale; ++first)
            contentScale = float(o.steps[first].numbers[0]);
        // The session lives in this inner block, so it is gone before the edits are printed and
        // the plug-in is stopped. Its callbacks refer to `plug`, which outlives it.
        host::EditorSession session(plug.runLoop);
        session.viewSource = [&plug] { return plug.controller->createView("editor"); };
        // The controller and the processor are told separately: the first directly, the second
        // through a parameter point in a block on the audio thread.
        session.setParameter = [&plug](vst3::ParamID id, double value) {
            plug.controller->setParamNormalized(id, value);
            processOnAudioThread(plug, {{id, 0, value}});
        };
        ok = session.open(plug.controller->createView("editor"), error, contentScale);
        // `ok` is tested before each step, so a failed open runs none and `error` keeps the first
        // failure's text.
        for (size_t i = first; ok && i < o.steps.size(); ++i)
            ok = session.run(o.steps[i], error);
    }
    if (!ok)
        std::fprintf(stderr, "Editor: %s\n", error.c_str());
    if (o.printEdits)
        printEdits(plug.handler);
    int program = 0;
    const std::string name = currentProgramName(plug, program);
    // Programs are shown in banks of eight, both numbers from 1: index 10 prints as 2-3.
    std::printf("Program %d-%d: %s\n", program / 8 + 1, program % 8 + 1, name.c_str());
    if (ok && !o.saveState.empty())
        ok = saveStateTo(plug, o.saveState);
    plug.stop();
    return ok ? 0 : 1;
}

} // namespace

// Exits with 2 for a command line it cannot use, 1 when a later stage fails and 0 on success. The
// saved state goes in before the parameters and the program, so those options apply on top of it.
int main(int argc, char** argv)
{
    Options o;
    if (!parse(argc, argv, o)) {
        usage();
        return 2;
    }
    std::string error;
    auto module = host::Module::load(o.bundle, error);
    if (!module) {
        std::fprintf(stderr, "Cannot load %s: %s\n", o.bundle.c_str(), error.c_str());
        return 1;
    }
    // Declared after `module`, so it is destroyed first, while the plug-in's code is still loaded.
    host::PluginHost plug(*module);
    if (!plug.valid() || !plug.start(o.rate, o.block, o.sampleSize)) {
        std::fprintf(stderr, "The plug-in in %s does not start\n", o.bundle.c_str());
        return 1;
    }
    if (!o.loadState.empty()) {
        std::ifstream in(o.loadState, std::ios::binary);
        const std::vector<uint8_t> state{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // The stream is false here when the file could not be opened; reading through buffer
        // iterators does not set its flags at the end of the file.
        if (!in || plug.loadState(state) != vst3::kResultOk) {
            std::fprintf(stderr, "Cannot restore the state in %s\n", o.loadState.c_str());
            return 1;
        }
    }
    std::vector<host::PluginHost::ParamPoint> first = o.params;
    // The program's point goes after those from "--param". A number over 63 is held to 63, which
    // gives the normalised value 1.
    if (o.program >= 0)
        first.push_back({65537, 0, std::clamp(o.program, 0, 63) / 63.0});
    if (o.editor) {
        // The settings reach the plug-in before its editor opens, on a separate thread as for the
        // other blocks in editor mode.
        processOnAudioThread(plug, first);
        return runEditor(plug, o);
    }
    // Delivers the settings in a block of their own, ahead of the first rendered frame, so they
    // take up no time in the output.
    plug.process(0, {}, first);

    std::vector<host::TimedEvent> events;
    if (!host::readMidiFile(o.midi, o.rate, plug, events)) {
        std::fprintf(stderr, "Cannot read %s\n", o.midi.c_str());
        return 1;
    }
    int program = 0;
    const std::string name = currentProgramName(plug, program);
    std::printf("Program %d-%d: %s\n", program / 8 + 1, program % 8 + 1, name.c_str());

    // The whole render is kept in memory as left and right samples in turn, so its size is twice
    // the number of frames.
    std::vector<float> samples;
    // The tail is turned from seconds into frames: 2 s at 48000 Hz is 96000. A file without events
    // still renders the tail.
    host::renderEvents(plug, events, o.block, std::lround(o.tail * o.rate),
                       [&](const double* left, const double* right, int frames) {
                           for (int i = 0; i < frames; ++i) {
                               samples.push_back(float(left[i]));
                               samples.push_back(float(right[i]));
                           }
                       });

    // The state is saved while the plug-in still runs, after the last block. If that fails, no WAV
    // file is written.
    if (!o.saveState.empty() && !saveStateTo(plug, o.saveState))
        return 1;
    plug.stop();

    SF_INFO info{};
    info.samplerate = int(o.rate);
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(o.wav.c_str(), SFM_WRITE, &info);
    const sf_count_t frames = sf_count_t(samples.size() / 2);
    // A file that did not open short-circuits to false, and fewer frames written than asked for
    // also counts as a failure. The file is closed in either case before the error is reported.
    const bool written = file && sf_writef_float(file, samples.data(), frames) == frames;
    if (file)
        sf_close(file);
    if (!written) {
        std::fprintf(stderr, "Cannot write %s\n", o.wav.c_str());
        return 1;
    }
    std::printf("Wrote %s: %.1f s at %d Hz\n", o.wav.c_str(), double(frames) / o.rate, int(o.rate));
    return 0;
}
