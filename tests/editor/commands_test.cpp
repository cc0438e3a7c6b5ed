/*
 * Runs the editor's menu commands by number and checks what each one asks, writes and changes. A
 * test first scripts the user's side, with paths or cancels for the file dialogs and a yes or no
 * for the message boxes, and then calls run(), which uses those replies up. What the command did
 * is read back from the recorded dialog requests, the boxes shown, the settings file on disk and
 * the plug-in's own state. Boxes pile up over a test, so the tests that count them clear the list
 * between steps or count from its start. The file name helpers behind the commands are tested
 * directly at the top.
 */
#include "editor/morvax.commands.h"

#include "support/scripted_editor.h"

#include <cairo.h>
#include <filesystem>

using iplug::igraphics::FileDialogRequest;
using iplug::igraphics::IGraphics;
using Kind = FileDialogRequest::Kind;
namespace fs = std::filesystem;

namespace {

class Commands : public ScriptedEditorTest {
protected:
    void SetUp() override
    {
        ScriptedEditorTest::SetUp();
        // The base class sets up first, and the test's files then go under the scratch home. Both
        // "files" and "files/other" are created here, while "files/missing" never is: the tests of
        // failing writes rely on that.
        files = scratch.home() + "/files";
        fs::create_directories(files + "/other");
    }
    // Taking back() of an empty list is undefined, so call this only after a command that has
    // opened a dialog.
    const FileDialogRequest& lastRequest() const { return dialog.requests().back(); }
    double cutoff() const { return plug->GetParam(kVCFCutoff)->Value(); }
    // Joins each box into one string such as "Error: Cannot load file!", so that a single
    // comparison checks the number of boxes, their order and their words.
    std::vector<std::string> captions() const
    {
        std::vector<std::string> out;
        for (const Box& b : boxes)
            out.push_back(b.caption + ": " + b.text);
        return out;
    }
    // The program record a program file gives, empty when it is refused.
    std::string programRecord(const std::string& path) const
    {
        iplug::IByteChunk record;
        if (!plug->getChunkFromFXP(path.c_str(), record))
            return {};
        // The length is passed explicitly because the record is binary: a zero byte inside it must
        // not end the string before the name that tests search for.
        return std::string(reinterpret_cast<const char*>(record.GetData()), size_t(record.Size()));
    }
    // Paints the editor once, so that only a new request asks for a repaint.
    void paintOnce()
    {
        // The pixels are thrown away, so a tiny surface is enough; only the effect of paint() on
        // needsRepaint() matters.
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
        cairo_t* cr = cairo_create(surface);
        plug->GetUI()->paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    std::string files;
};

TEST(FileNames, IllegalCharactersBecomeUnderscores)
{
    // A writable array, because the name is changed in place. Each illegal character becomes one
    // underscore, so the length stays the same: the run *<>\| gives five of them, while spaces and
    // the dot stay.
    char name[] = "Pad: \"A/B\" ?x*<>\\|y.fxp";
    replaceIllegalFileChar(name);
    EXPECT_STREQ(name, "Pad_ _A_B_ _x_____y.fxp");
}

TEST(FileNames, TheFolderIsThePathBeforeItsLastSeparator)
{
    struct Case {
        const char* path;
        const char* folder;
    };
    // Both slash and backslash separate. An empty result is ambiguous: "/c.fxp" under the root and
    // a bare "c.fxp" both give it.
    for (const Case& c : {Case{"/a/b/c.fxp", "/a/b"}, {"/c.fxp", ""}, {"c.fxp", ""}, {"/a/b/", "/a/b"},
                          {"C:\\x\\y.fxb", "C:\\x"}, {"", ""}, {"/", ""}, {"a/", "a"}}) {
        // Starts with text in it, so that a path without a separator has to clear the folder and
        // not merely leave it alone.
        WDL_String folder("unchanged");
        makeNewFilePath(folder, WDL_String(c.path));
        EXPECT_EQ(folder.str(), c.folder) << '"' << c.path << '"';
    }
}

TEST(FileNames, CopiesEndOnWholeCharacters)
{
    // The size passed includes the closing zero, so 64 bytes hold 63 characters of text.
    char out[64];
    copyWholeCharacters(out, sizeof out, std::string(70, 'a').c_str());
    EXPECT_EQ(std::string(out), std::string(63, 'a'));
    // After 62 letters one byte is left for text, but é needs two, so it is dropped whole and 62
    // bytes remain. With 61 letters, below, it fits exactly and only the z is lost.
    copyWholeCharacters(out, sizeof out, (std::string(62, 'a') + "\xC3\xA9z").c_str());
    EXPECT_EQ(std::string(out), std::string(62, 'a')) << "half an é is never kept";
    copyWholeCharacters(out, sizeof out, (std::string(61, 'a') + "\xC3\xA9z").c_str());
    EXPECT_EQ(std::string(out), std::string(61, 'a') + "\xC3\xA9");
    char none[1] = {'x'};
    // With a size of 0 there is no room even for the closing zero, so the buffer must stay
    // untouched.
    copyWholeCharacters(none, 0, "abc");
    EXPECT_EQ(none[0], 'x');
}

TEST_F(Commands, SaveProgramOffersTheCleanedNameAndRoundTrips)
{
    // The name mixes characters illegal in file names with %s%n, which must come through as plain
    // text and never be taken as a format.
    plug->ModifyCurrentPreset("Lead: \"A/B\"? %s%n");
    setPlain(kVCFCutoff, 40.0);
    const double saved = cutoff();
    // Chosen without an extension; the file is still expected at Lead.fxp.
    dialog.choose(files + "/Lead");
    run(File::CmdSaveProgram);
    EXPECT_EQ(lastRequest().kind, Kind::Save);
    EXPECT_EQ(lastRequest().fileName, "Lead_ _A_B__ %s%n");
    EXPECT_EQ(lastRequest().folder, plug->homePath.str());
    EXPECT_EQ(lastRequest().extension, "fxp");
    // GoogleTest evaluates the streamed message only when the check fails, so front() is never
    // called on an empty list here.
    EXPECT_TRUE(boxes.empty()) << captions().front();
    ASSERT_TRUE(fs::exists(files + "/Lead.fxp"));
    EXPECT_FALSE(programRecord(files + "/Lead.fxp").empty()) << "the readers' rules accept it";
    EXPECT_EQ(pathToPrograms.str(), files);

    // Moves the cutoff away from the saved value, so that only the load can bring it back.
    setPlain(kVCFCutoff, 90.0);
    dialog.choose(files + "/Lead.fxp");
    run(File::CmdLoadProgram);
    EXPECT_EQ(lastRequest().kind, Kind::Open);
    EXPECT_EQ(lastRequest().folder, files) << "where the last file went";
    EXPECT_EQ(lastRequest().fileName, "");
    EXPECT_DOUBLE_EQ(cutoff(), saved);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Commands, SavingOverAFileAsksFirstInTheEditorsBox)
{
    plug->ModifyCurrentPreset("First");
    dialog.choose(files + "/Same.fxp");
    run(File::CmdSaveProgram);
    plug->ModifyCurrentPreset("Second");
    // The replies for one run: the existing file is chosen, the question is answered No, the
    // dialog opens again and the cancel ends the command. Without the cancel the second dialog
    // would have no scripted reply.
    dialog.choose(files + "/Same.fxp");
    dialog.cancel(); // the dialog opens again after a No
    answer(IGraphics::kNO);
    run(File::CmdSaveProgram);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Replace File");
    // The file still holds the first save, so the No was respected before anything was written.
    EXPECT_NE(programRecord(files + "/Same.fxp").find("First"), std::string::npos);

    dialog.choose(files + "/Same.fxp");
    answer(IGraphics::kYES);
    run(File::CmdSaveProgram);
    EXPECT_NE(programRecord(files + "/Same.fxp").find("Second"), std::string::npos);
}

TEST_F(Commands, ALongNameIsOfferedCutToWholeCharacters)
{
    std::string name;
    for (int i = 0; i < 100; ++i)
        name += "\xC3\xA9"; // é, two bytes each
    plug->ModifyCurrentPreset(name.c_str());
    // A cancel is enough, since the request with the offered name is recorded either way.
    dialog.cancel();
    run(File::CmdSaveProgram);
    // 62 bytes are 31 whole é; a 63rd byte would be the first half of the next one.
    EXPECT_EQ(lastRequest().fileName, name.substr(0, 62));
}

TEST_F(Commands, SaveBankOffersMorvaxAndRoundTrips)
{
    plug->ModifyCurrentPreset("Bank Sound");
    dialog.choose(files + "/other/Mine");
    run(File::CmdSaveBank);
    EXPECT_EQ(lastRequest().fileName, "Morvax");
    EXPECT_EQ(lastRequest().extension, "fxb");
    ASSERT_TRUE(fs::exists(files + "/other/Mine.fxb"));
    iplug::IByteChunk records;
    EXPECT_TRUE(plug->getChunkFromFXB((files + "/other/Mine.fxb").c_str(), records));

    // Renamed in memory only, so the old name can come back only from the bank file.
    plug->ModifyCurrentPreset("Renamed");
    dialog.choose(files + "/other/Mine.fxb");
    run(File::CmdLoadBank);
    EXPECT_EQ(lastRequest().folder, files + "/other");
    EXPECT_STREQ(plug->GetPresetName(plug->GetCurrentPresetIdx()), "Bank Sound");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Commands, ProgramAndBankDialogsShareTheirFolderAndTheStartupBankKeepsItsOwn)
{
    // Saving a bank moves the shared folder once. The cancelled dialogs in the loop leave it
    // there, so each command has to offer the same place.
    dialog.choose(files + "/other/a.fxb");
    run(File::CmdSaveBank);
    for (int command : {File::CmdSaveProgram, File::CmdLoadProgram, File::CmdLoadBank, File::CmdSaveBank}) {
        dialog.cancel();
        run(command);
        EXPECT_EQ(lastRequest().folder, files + "/other") << command;
    }
    dialog.cancel();
    run(File::CmdSelectStartupBank);
    // The startup bank's dialog opens in the home folder although the shared folder has moved.
    EXPECT_EQ(lastRequest().folder, plug->homePath.str());
    EXPECT_EQ(lastRequest().kind, Kind::Open);
    EXPECT_EQ(lastRequest().extension, "fxb");
}

TEST_F(Commands, AFileUnderTheRootLeavesTheFolderToTheSystem)
{
    // The text before the last separator is empty here, so the remembered folder becomes empty and
    // the next bank dialog gets no folder at all.
    dialog.choose("/no-such-program.fxp");
    run(File::CmdLoadProgram);
    EXPECT_EQ(captions(), std::vector<std::string>{"Error: Cannot load file!"});
    EXPECT_EQ(pathToPrograms.str(), "") << "a failed load still moves the folder";
    dialog.cancel();
    run(File::CmdLoadBank);
    EXPECT_EQ(lastRequest().folder, "");
    dialog.cancel();
    run(File::CmdProgramPath);
    // The emptied folder has no effect on this dialog, which starts from the home folder.
    EXPECT_EQ(lastRequest().folder, plug->homePath.str());
    EXPECT_EQ(lastRequest().kind, Kind::Folder);
}

TEST_F(Commands, FailedSavesAndLoadsSaySo)
{
    struct Case {
        int command;
        std::string path;
        const char* box;
    };
    // The two saves fail because their folder does not exist, the load because its file does not.
    for (const Case& c : {Case{File::CmdSaveProgram, files + "/missing/x.fxp", "Error: Cannot save file!"},
                          {File::CmdSaveBank, files + "/missing/x.fxb", "Error: Cannot save file!"},
                          {File::CmdLoadBank, files + "/missing.fxb", "Error: Cannot load file!"}}) {
        boxes.clear();
        dialog.choose(c.path);
        run(c.command);
        EXPECT_EQ(captions(), std::vector<std::string>{c.box}) << c.path;
        // The folder follows the chosen path even when the command fails: "files/missing" after
        // the saves, then "files" after the load.
        EXPECT_EQ(pathToPrograms.str(), fs::path(c.path).parent_path().string());
    }
}

TEST_F(Commands, ACancelledDialogDoesNothing)
{
    for (int command : {File::CmdSaveProgram, File::CmdSaveBank, File::CmdSelectStartupBank, File::CmdProgramPath,
                        File::CmdLoadProgram, File::CmdLoadBank}) {
        const std::string ini = scratch.readIni();
        dialog.cancel();
        run(command);
        EXPECT_EQ(scratch.readIni(), ini) << command;
        // Cancelling leaves the folder at its starting value, the configured program path.
        EXPECT_EQ(pathToPrograms.str(), plug->programPath.str()) << command;
    }
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(fs::is_empty(files + "/other"));
}

TEST_F(Commands, TheProgramFolderIsTheChosenFolderWithoutTheTypedName)
{
    dialog.choose(files + "/other");
    run(File::CmdProgramPath);
    // A folder dialog has no use for a file name, so the name field carries a notice instead.
    EXPECT_EQ(lastRequest().fileName, "[file name is ignored]");
    EXPECT_EQ(plug->programPath.str(), files + "/other");
    // The line break is part of the search, so a path with something added at its end would not
    // match.
    EXPECT_NE(scratch.readIni().find("Path to Program Files=" + files + "/other\n"), std::string::npos)
        << scratch.readIni();
}

TEST_F(Commands, TheStartupBankSetAndUnsetSurvivesANewInstance)
{
    plug->ModifyCurrentPreset("Startup Sound");
    dialog.choose(files + "/start.fxb");
    run(File::CmdSaveBank);
    dialog.choose(files + "/start.fxb");
    run(File::CmdSelectStartupBank);
    EXPECT_TRUE(boxes.empty());
    // A second instance shares only what is on disk, so finding the path again proves that the
    // selection was written to the settings file.
    close();
    create();
    EXPECT_EQ(plug->startupBankPath.str(), files + "/start.fxb");
    EXPECT_STREQ(plug->GetPresetName(0), "Startup Sound") << "the new instance starts from it";
    open();
    plug->ModifyCurrentPreset("Edited");
    answer(IGraphics::kYES);
    run(File::CmdLoadStartupBank);
    EXPECT_STREQ(plug->GetPresetName(0), "Startup Sound");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "The Startup Bank is:\n" + files + "/start.fxb\n\nDo you really want to reload all programs?");
    // Cleared so that the two boxes counted below are just the two unselect questions.
    boxes.clear();

    answer(IGraphics::kNO);
    run(File::CmdUnselectStartupBank);
    EXPECT_EQ(plug->startupBankPath.str(), files + "/start.fxb");
    answer(IGraphics::kYES);
    run(File::CmdUnselectStartupBank);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, "The Startup Bank is:\n" + files + "/start.fxb\n\nDo you really want to unselect it?");
    close();
    create();
    // The new instance finds no path, so unselecting was written to the settings file too.
    EXPECT_EQ(plug->startupBankPath.str(), "");
    open();
}

TEST_F(Commands, LoadingAMissingStartupBankSaysSo)
{
    // Set directly in memory, so the path can name a file that was never there. The Yes answers
    // the question in the first box; the failure then comes as a second one.
    plug->startupBankPath.Set((files + "/gone.fxb").c_str());
    answer(IGraphics::kYES);
    run(File::CmdLoadStartupBank);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "Load Startup Bank");
    EXPECT_EQ(boxes[1].caption + ": " + boxes[1].text, "Error: Cannot load file!");
}

TEST_F(Commands, EveryQuestionAnsweredNoChangesNothing)
{
    struct Case {
        int command;
        const char* caption;
    };
    const Case cases[] = {
        {File::CmdPasteProgram, "Paste Program"},
        {File::CmdInitProgram, "Initialize Program"},
        {File::CmdLoadStartupBank, "Load Startup Bank"},
        {File::CmdUnselectStartupBank, "Unselect Startup Bank"},
        {File::CmdReloadConfig, "Reload Configuration"},
        {File::CmdSaveConfig, "Save Configuration"},
        {30, "Restore Original Kavor-9 Factory Program"},
        {31, "Restore Brasswick's Factory Program"},
        {32, "Restore Solvane's Factory Program"},
        {35, "Restore Original Kavor-9 Factory Sounds"},
        {36, "Restore Brasswick's Factory Sounds"},
        {37, "Restore Solvane's Factory Sounds"},
    };
    // Points the restore commands at the factory files, so an unchanged program is the work of the
    // No and not of files that could not be found.
    plug->bundlePath.Set(MORVAX_BUNDLE_PARENT);
    // The copy is taken before the name and cutoff change, so a paste that ran despite the No
    // would show.
    plug->copyPreset();
    plug->ModifyCurrentPreset("Kept");
    setPlain(kVCFCutoff, 17.0);
    plug->midiThru = true; // in memory only: a reload would clear it
    for (const Case& c : cases) {
        boxes.clear();
        const std::string ini = scratch.readIni();
        answer(IGraphics::kNO);
        run(c.command);
        ASSERT_EQ(boxes.size(), 1u) << c.caption;
        EXPECT_EQ(boxes[0].caption, c.caption);
        EXPECT_EQ(boxes[0].type, IGraphics::kMB_YESNO);
        EXPECT_EQ(scratch.readIni(), ini) << c.caption;
        EXPECT_STREQ(plug->GetPresetName(0), "Kept") << c.caption;
        EXPECT_DOUBLE_EQ(plug->GetParam(kVCFCutoff)->Value(), 17.0) << c.caption;
        EXPECT_TRUE(plug->midiThru) << c.caption;
    }
}

TEST_F(Commands, TheConfigurationQuestionsNameTheFile)
{
    answer(IGraphics::kNO);
    run(File::CmdReloadConfig);
    answer(IGraphics::kNO);
    run(File::CmdSaveConfig);
    const std::string ini = plug->iniPath.str();
    // Both runs add to the same list: box 0 belongs to the reload, box 1 to the save.
    EXPECT_EQ(boxes[0].text, "The INI configuration file is:\n" + ini + "\n\nDo you really want to reload it?");
    EXPECT_EQ(boxes[1].text, "The INI configuration file is:\n" + ini + "\n\nDo you really want to overwrite it?");
}

TEST_F(Commands, YesRunsTheProgramOperations)
{
    setPlain(kVCFCutoff, 20.0);
    run(File::CmdCopyProgram);
    // Copied at 20, then moved to 80: getting 20 back shows that the paste used the copy.
    setPlain(kVCFCutoff, 80.0);
    answer(IGraphics::kYES);
    run(File::CmdPasteProgram);
    EXPECT_DOUBLE_EQ(cutoff(), 20.0);

    answer(IGraphics::kYES);
    run(File::CmdInitProgram);
    EXPECT_STREQ(plug->GetPresetName(plug->GetCurrentPresetIdx()), "Program 1-1");

    plug->bundlePath.Set(MORVAX_BUNDLE_PARENT);
    // A second instance restores the same bank by a direct call, so the expected name comes from
    // the factory data and not from a literal in the test.
    Morvax reference{iplug::InstanceInfo{}};
    reference.bundlePath.Set(MORVAX_BUNDLE_PARENT);
    reference.restoreFactorySounds(Properties::SolvaneBank);
    answer(IGraphics::kYES);
    run(37);
    EXPECT_STREQ(plug->GetPresetName(5), reference.GetPresetName(5));
}

TEST_F(Commands, TheSettingsCommandsWriteTheirKey)
{
    struct Case {
        int command;
        std::atomic<bool> Synth::*setting;
        const char* key;
    };
    const Case cases[] = {
        {File::CmdShowAllParameters, &Synth::showParameters, "Show Parameters="},
        {File::CmdOpenAltView, &Synth::openAltView, "Open Alt View="},
        {File::CmdMidiThru, &Synth::midiThru, "MIDI Thru="},
        {File::CmdIgnoreProgramChange, &Synth::ignoreProgramChange, "Ignore Program Change="},
    };
    for (const Case& c : cases) {
        // Each run flips the setting. Expecting true first means that all four start out false,
        // and the second run puts them back.
        for (bool expected : {true, false}) {
            run(c.command);
            // The unary star binds tighter than .*, so this takes the plug-in first and then the
            // member the case points to.
            EXPECT_EQ((*plug.*c.setting).load(), expected) << c.key;
            EXPECT_NE(scratch.readIni().find(c.key + std::string(expected ? "true" : "false")), std::string::npos)
                << c.key << '\n' << scratch.readIni();
        }
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Commands, TheViewOptionsRedrawAtOnceAndTheMidiOptionsDoNot)
{
    struct Case {
        int command;
        bool redraws;
    };
    for (const Case& c : {Case{File::CmdShowAllParameters, true}, {File::CmdOpenAltView, true},
                          {File::CmdMidiThru, false}, {File::CmdIgnoreProgramChange, false}}) {
        // Painted again for each case, since a repaint still pending from the last command would
        // hide whether this one asked for its own.
        paintOnce();
        ASSERT_FALSE(plug->GetUI()->needsRepaint());
        run(c.command);
        EXPECT_EQ(plug->GetUI()->needsRepaint(), c.redraws) << c.command;
    }
}

TEST_F(Commands, SaveWindowSizeWritesTheScaleAndThenSaysSo)
{
    plug->GetUI()->Resize(2064, 1176, 0.75f, true);
    run(File::CmdSaveWindowSize);
    // The scale is written with six decimals, so 0.75 must appear as 0.750000.
    EXPECT_NE(scratch.readIni().find("Scale=0.750000"), std::string::npos) << scratch.readIni();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Save Window Size");
    EXPECT_EQ(boxes[0].text,
              "The current window size was saved to the INI configuration file:\n" + plug->iniPath.str());
}

TEST_F(Commands, AFailedSettingsWriteIsReportedNotPraised)
{
    // The folder does not exist, so writing the settings file fails.
    plug->iniPath.Set((files + "/missing/morvax.ini").c_str());
    for (int command : {File::CmdSaveWindowSize, File::CmdMidiThru}) {
        boxes.clear();
        run(command);
        ASSERT_EQ(boxes.size(), 1u) << command;
        EXPECT_EQ(boxes[0].caption, "Problem with INI File");
        EXPECT_EQ(boxes[0].text.find("saved"), std::string::npos);
    }
    boxes.clear();
    answer(IGraphics::kYES);
    run(File::CmdSaveConfig);
    // Saving the configuration asks first, so the report is the last box and not the only one.
    EXPECT_EQ(boxes.back().caption, "Problem with INI File");
}

TEST_F(Commands, SaveAndReloadConfiguration)
{
    plug->ccMap[7] = 0;
    answer(IGraphics::kYES);
    run(File::CmdSaveConfig);
    EXPECT_NE(scratch.readIni().find("CC7=0"), std::string::npos) << scratch.readIni();
    // Changed in memory after the save, so the 0 found after the reload can only come from the
    // file.
    plug->ccMap[7] = -1;
    answer(IGraphics::kYES);
    run(File::CmdReloadConfig);
    EXPECT_EQ(plug->ccMap[7], 0);
    EXPECT_EQ(boxes.size(), 2u) << "a reload that worked says nothing";

    fs::remove(scratch.iniFile());
    answer(IGraphics::kYES);
    run(File::CmdReloadConfig);
    // Boxes 0 to 2 are the questions of the three runs; the fourth, at index 3, is the report.
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[3].caption + ": " + boxes[3].text, "Problem with INI File: The INI file does not exist.");
}

TEST_F(Commands, ASettingsFileThatCannotBeReadIsReported)
{
    fs::remove(scratch.iniFile());
    // A directory in the file's place exists but cannot be read as a file, which must give a
    // different message from a file that is absent.
    fs::create_directory(scratch.iniFile());
    plug->midiThru = true;
    answer(IGraphics::kYES);
    run(File::CmdReloadConfig);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].caption + ": " + boxes[1].text, "Problem with INI File: The INI file cannot be read.");
    // The flag was set in memory only, so its survival shows that a failed read does not reset the
    // settings.
    EXPECT_TRUE(plug->midiThru) << "nothing was read";
}

TEST_F(Commands, NumbersWithoutAnActionDoNothing)
{
    const std::string ini = scratch.readIni();
    // Gaps between the numbers in use, plus one far above them and one below zero; they must open
    // no box, dialog or link and leave the settings file alone.
    for (int command : {3, 4, 6, 8, 12, 14, 17, 20, 22, 23, 27, 29, 34, 38, 1000, -1}) {
        run(command);
    }
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(dialog.requests().empty());
    EXPECT_TRUE(urls.empty());
    EXPECT_EQ(scratch.readIni(), ini);
}

} // namespace
