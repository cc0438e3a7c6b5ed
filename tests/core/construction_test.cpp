// A new instance: its start values, its settings, and the programs it loads.
#include "support/bank_builder.h"
#include "support/instrument_fixture.h"

#include "platform/mts/mts_client.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>
#include <vector>

namespace {

using ConstructionTest = InstrumentTest;

// An editor opened now and given an idle call is sent every parameter's
// current value, once, in index order; what it was sent.
std::vector<RecordingEditor::Value> expectEditorOpensOnTheCurrentValues(Morvax& plug)
{
    RecordingEditor editor;
    plug.attachEditor(&editor);
    plug.idle();
    plug.attachEditor(nullptr);
    EXPECT_EQ(editor.values.size(), size_t(kNumParams));
    for (size_t i = 0; i < editor.values.size() && i < size_t(kNumParams); ++i) {
        EXPECT_EQ(editor.values[i].paramIdx, int(i));
        EXPECT_DOUBLE_EQ(editor.values[i].normalized, plug.GetParam(int(i))->GetNormalized()) << "parameter " << i;
    }
    return editor.values;
}

TEST_F(ConstructionTest, StartsWithTheValuesARenderNeedsAResetFor)
{
    const Morvax& m = *plug;
    EXPECT_EQ(m.samplesPerTick, 0);
    EXPECT_EQ(m.lastSampleRate, -1.0) << "the first reset always counts as a change";
    EXPECT_FALSE(m.constructing);
    EXPECT_TRUE(m.uiDirty.load());
    EXPECT_EQ(m.currentParameter, 8);
    EXPECT_EQ(m.firstDigit, 1);
    EXPECT_EQ(m.repeatCountdown.load(), -1);
    EXPECT_FALSE(m.repeatDue.load());
    EXPECT_EQ(m.clipboardIndex, -1);
    EXPECT_EQ(m.clipboardChunk.Size(), 0);
    EXPECT_EQ(m.editorScale, 0.5f);
    EXPECT_FALSE(m.midiLearnActive.load());
    EXPECT_FALSE(m.midiUnlearn.load());
    EXPECT_EQ(m.learnCC.load(), -1);
    EXPECT_EQ(m.learnParam.load(), -1);
    for (int cc = 0; cc < Synth::kLearnableControllers; ++cc)
        EXPECT_EQ(m.ccMap[size_t(cc)].load(), -1) << "controller " << cc;
    EXPECT_FALSE(m.anyKeyPressed());
    EXPECT_EQ(m.chordSize(), 0);
    // The browser's model.
    EXPECT_TRUE(m.fileList.empty());
    EXPECT_TRUE(m.programList.empty());
    EXPECT_EQ(m.browserSource, 0);
    EXPECT_FALSE(m.loadMode);
    EXPECT_EQ(m.fileScroll, 0);
    EXPECT_EQ(m.programScroll, 0);
    EXPECT_EQ(m.selectedFile, -1);
    EXPECT_EQ(m.selectedProgram, -1);
    // The front panel's modes.
    EXPECT_FALSE(m.parameterMode);
    EXPECT_FALSE(m.digitPending);
    // Nothing has played yet; the recalled default program is a Poly sound
    // without effects, so the gain and the effect keep their start values.
    EXPECT_FALSE(m.sustain.load());
    EXPECT_EQ(m.noteCounter, 0u);
    EXPECT_EQ(m.lastSlot, 0);
    EXPECT_EQ(m.effectsMode, 0);
    EXPECT_EQ(m.voiceGain, 1.0);
    EXPECT_EQ(m.homePath.str(), scratch.home());
    EXPECT_EQ(m.programPath.str(), scratch.home());
    EXPECT_EQ(m.iniPath.str(), scratch.iniFile());
    EXPECT_EQ(m.bundlePath.GetLength(), 0) << "the tests do not run inside a bundle";
    for (const Voice& v : m.voices)
        EXPECT_EQ(v.owner, static_cast<const VoiceOwner*>(&m));
}

// The program recall during construction allocates the voices, and the
// default program asks for 6 slots in Poly.
TEST_F(ConstructionTest, RecallsAProgramSoThatNotesCanPlayAfterTheReset)
{
    EXPECT_EQ(plug->polyphony, 6);
    EXPECT_EQ(plug->voicesInUse, 6);
    start(44100, 441);
    const Block b = render(441, {noteOn(60)});
    double energy = 0;
    for (double x : b.left)
        energy += x * x;
    EXPECT_GT(energy, 0.0);
}

TEST_F(ConstructionTest, TheAltViewFollowsTheSetting)
{
    scratch.writeIni("[Editor]\nOpen Alt View=true\n");
    create();
    EXPECT_TRUE(plug->altView);
    scratch.writeIni("[Editor]\nOpen Alt View=false\n");
    create();
    EXPECT_FALSE(plug->altView);
}

// Without a start-up bank the instance falls back on the first factory bank
// and brings the editor up to date through the restore hook, at the next idle
// call. These tests run in no bundle, so no factory bank is found here and the
// hook shows the platform's first program; the fallback to a bank of a real
// bundle is tested by starting an instance from one (FactoryOpsFallback).
TEST_F(ConstructionTest, WithoutAStartUpBankTheRestoreHookRuns)
{
    expectEditorOpensOnTheCurrentValues(*plug);
}

TEST_F(ConstructionTest, AStartUpBankThatIsMissingLeavesTheSettingAlone)
{
    const std::string missing = scratch.home() + "/nowhere.fxb";
    scratch.writeIni("[Startup Bank]\nFile=" + missing + "\n");
    create();
    EXPECT_EQ(plug->startupBankPath.GetLength(), 0) << "emptied in memory";
    EXPECT_NE(scratch.readIni().find("File=" + missing), std::string::npos) << "kept in the file";
}

class StartUpBankTest : public ConstructionTest {
protected:
    // A start-up bank named in the INI file, of two programs written by an
    // instrument of ours (cutoff 12.5 in Unison, then cutoff 40) and empty
    // records; its path.
    std::string writeStartUpBank()
    {
        setPlain(kVCFCutoff, 12.5);
        setPlain(kMode, Properties::Unison);
        iplug::IByteChunk first;
        plug->SerializeState(first);
        setPlain(kVCFCutoff, 40);
        iplug::IByteChunk second;
        plug->SerializeState(second);
        iplug::IByteChunk records;
        bank_builder::appendRecord(records, "Warm Unison", &first);
        bank_builder::appendRecord(records, "Bright", &second);
        for (int i = 2; i < 64; ++i)
            bank_builder::appendRecord(records, "empty", nullptr);
        const std::string path = scratch.home() + "/start.fxb";
        bank_builder::writeFile(path, bank_builder::bankFile(records));
        scratch.writeIni("[Startup Bank]\nFile=" + path + "\n");
        return path;
    }
};

// A valid start-up bank: its current program is recalled while the instance
// is built, with the voices allocated for it.
TEST_F(StartUpBankTest, AStartUpBankIsLoadedAndItsCurrentProgramRecalled)
{
    const std::string path = writeStartUpBank();
    create();
    EXPECT_EQ(plug->startupBankPath.str(), path);
    EXPECT_STREQ(plug->GetPresetName(0), "Warm Unison");
    EXPECT_STREQ(plug->GetPresetName(1), "Bright");
    EXPECT_DOUBLE_EQ(plug->GetParam(kVCFCutoff)->Value(), 12.5);
    EXPECT_EQ(plug->playMode.load(), Properties::Unison);
    EXPECT_EQ(plug->voicesPerNote, 6) << "allocated for the recalled program";
}

// No fallback runs after a start-up bank has loaded; the recall of its
// current program is what brings the editor to that program when it opens.
TEST_F(StartUpBankTest, TheEditorFirstShowsTheStartUpBanksCurrentProgram)
{
    writeStartUpBank();
    create();
    const auto sent = expectEditorOpensOnTheCurrentValues(*plug);
    ASSERT_EQ(sent.size(), size_t(kNumParams));
    EXPECT_DOUBLE_EQ(sent[kVCFCutoff].normalized, plug->GetParam(kVCFCutoff)->ToNormalized(12.5));
}

// Each instance registers one tuning client and gives it back when it goes.
TEST_F(ConstructionTest, EachInstanceHoldsOneTuningClient)
{
    plug.reset();
    mts::setLibraryPathForTesting(FAKE_MTS_MASTER_PATH);
    void* fake = dlopen(FAKE_MTS_MASTER_PATH, RTLD_NOW);
    ASSERT_NE(fake, nullptr);
    const auto clients = reinterpret_cast<int (*)()>(dlsym(fake, "fake_mts_registered_clients"));
    const int before = clients();
    create();
    EXPECT_EQ(clients(), before + 1);
    auto second = std::make_unique<Morvax>(iplug::InstanceInfo{});
    EXPECT_EQ(clients(), before + 2);
    second.reset();
    plug.reset();
    EXPECT_EQ(clients(), before);
    dlclose(fake);
    mts::setLibraryPathForTesting(mts::kLibraryPath);
}

} // namespace
