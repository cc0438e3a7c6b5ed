// The program browser's model, with an open editor whose rows record their
// labels, on small fixture folders.
#include "editor/panel_ids.h"
#include "platform/graphics/graphics_editor_host.h"
#include "programs/browser.h"
#include "programs/browser_row.h"
#include "support/bank_builder.h"
#include "support/graphics_fixture.h"
#include "support/program_folder_fixture.h"

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using iplug::igraphics::IControl;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IRECT;

namespace {

constexpr int kPrograms = 64;

// A row or cell of the browser that keeps its last label.
struct FakeRow : IControl, BrowserRow {
    // Size and place are arbitrary; the tests read what setLabel() stores and never look at a
    // drawing.
    FakeRow() : IControl(IRECT(0, 0, 10, 10)) {}
    void setLabel(int i, const char* t) override
    {
        index = i;
        // A null label is stored as empty text, so both ways of clearing a row look the same to
        // the checks.
        text = t ? t : "";
    }
    void Draw(IGraphics&) override {}
    int index = -2;     // never labelled
    std::string text;
};

// Any other control, which must never be made to act by the browser.
struct Bystander : IControl {
    // The action adds to a counter that the test owns, which has to outlive the control.
    explicit Bystander(int* acted) : IControl(IRECT(0, 0, 10, 10), -1, [acted](IControl*) { ++*acted; }) {}
    void Draw(IGraphics&) override {}
};

std::vector<double> valuesOf(const InstrumentTest::Values& v)
{
    return {v.begin(), v.end()};
}

} // namespace

// Drives the browser through direct calls on `plug` and reads the result from its lists, scroll
// positions and selections. Tests that also look at labels call open() first, as the row and cell
// pointers are null until then.
class BrowserTest : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        // The factory banks are found through this path, so it has to be set before a test lists
        // or loads one.
        plug->bundlePath.Set(MORVAX_BUNDLE_PARENT);
    }
    // Runs before the fixture's members are destroyed, so the editor closes while `window`, on
    // which it was opened, still exists.
    void TearDown() override { plug->GetEditorHost()->closeEditor(); }

    // The editor open with recording rows under the browser's tags.
    IGraphics* open()
    {
        plug->GetEditorHost()->openEditor(window);
        IGraphics* g = plug->GetUI();
        g->RemoveAllControls(); // the layout's own rows give way to the recording ones
        // Ten file rows and 39 program cells make up one page of each list. They take consecutive
        // tags, so row r is found at the first tag plus r.
        for (int r = 0; r < 10; ++r)
            fileRows[size_t(r)] = static_cast<FakeRow*>(g->AttachControl(new FakeRow, kPanelFileRow + r));
        for (int c = 0; c < 39; ++c)
            cells[size_t(c)] = static_cast<FakeRow*>(g->AttachControl(new FakeRow, kPanelProgramRow + c));
        return g;
    }

    Bytes state(int index, const std::string& name, double where) const
    {
        // The values come from spread(where), so a test can tell which state was loaded by
        // comparing values() with the same spread. The two notes {3, 7} show up as a chord size of
        // 2.
        return bank_builder::stateChunk(index, name, valuesOf(spread(where)), {3, 7});
    }
    // 64 records, each initialised unless listed in `empty`, named "Record i"
    // with "Inner i" inside its state.
    Bytes records(const std::set<int>& empty = {}) const
    {
        Bytes out;
        for (int i = 0; i < kPrograms; ++i) {
            // Each record gets a spread of its own, from 1/80 for the first to 64/80 for the last.
            const Bytes s = state(i, "Inner " + std::to_string(i), (i + 1) / 80.0);
            out.append(bank_builder::record("Record " + std::to_string(i), empty.count(i) ? nullptr : &s));
        }
        return out;
    }
    std::string write(const std::string& name, const Bytes& bytes) const
    {
        // The names are joined without a separator, so `folder` has to end in a slash.
        bank_builder::writeFile(folder + name, bytes);
        return folder + name;
    }
    void load(const std::string& path)
    {
        WDL_String p(path.c_str());
        plug->loadFile(p);
    }
    std::vector<std::string> listedNames() const
    {
        std::vector<std::string> names;
        for (const FileItem& f : plug->fileList)
            names.push_back(f.name);
        return names;
    }
    std::vector<std::string> programNames() const
    {
        std::vector<std::string> names;
        for (const ProgramEntry& e : plug->programList)
            names.push_back(e.mName);
        return names;
    }
    FakeWindow window;
    // Filled by open(). The controls are attached to the editor's graphics, so these pointers are
    // of no use once the editor has closed.
    std::array<FakeRow*, 10> fileRows{};
    std::array<FakeRow*, 39> cells{};
};

// --- The file list ----------------------------------------------------------------

TEST(BrowserPaths, TheExtensionIsTakenFromTheLastDotOfTheName)
{
    struct Case {
        const char* path;
        const char* extension;
    };
    // The last dot counts, so "c.tar.fxb" gives ".fxb", but a dot in a folder's name does not,
    // whether a slash or a backslash follows it. The letters keep their case, and a final dot is
    // an extension by itself.
    for (const Case& c : {Case{"a.fxp", ".fxp"}, {"/x/b.FXB", ".FXB"}, {"c.tar.fxb", ".fxb"}, {"d.v2/bank", ""},
                          {"e.v2\\bank", ""}, {"none", ""}, {"end.", "."}})
        EXPECT_EQ(browser::extensionOf(c.path), c.extension) << c.path;
    EXPECT_EQ(browser::joinPath("/a/b", "c.fxb"), "/a/b/c.fxb");
    EXPECT_EQ(browser::joinPath("/a/b/", "c.fxb"), "/a/b/c.fxb");
}

TEST_F(BrowserTest, AFolderListsItsProgramAndBankFilesInTheSystemsOrder)
{
    for (const char* name : {"a.fxp", "b.FXB", "c.Fxb", "e.txt", "f.fxb.bak", "g.FXP"})
        write(name, {});
    fs::create_directory(folder + "d.fxb");
    ASSERT_EQ(::mkfifo((folder + "h.fxb").c_str(), 0600), 0);
    // The system's order, as the standard library's walk of the folder gets it.
    std::vector<std::string> expected;
    // Listing goes by the name alone: the folder d.fxb and the FIFO h.fxb are in, and are turned
    // down only on loading. All lower or all upper case is accepted, the mixed "c.Fxb" is not, and
    // "f.fxb.bak" ends in another extension.
    const std::set<std::string> listed = {"a.fxp", "b.FXB", "d.fxb", "g.FXP", "h.fxb"};
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
        if (listed.count(e.path().filename().string()))
            expected.push_back(e.path().filename().string());
    // Leftovers of an earlier list, so the checks below show that openFiles() resets them.
    plug->fileScroll = 10;
    plug->selectedFile = plug->selectedProgram = 2;
    plug->programList.resize(3);

    plug->openFiles(false);
    EXPECT_EQ(listedNames(), expected);
    for (const FileItem& f : plug->fileList) {
        EXPECT_EQ(f.path, folder + f.name);
        EXPECT_TRUE(f.isFile);
        EXPECT_EQ(f.bank, Properties::Kavor9Bank);
    }
    EXPECT_TRUE(plug->programList.empty());
    EXPECT_EQ(plug->browserSource, ProgramFiles);
    EXPECT_EQ(plug->fileScroll, 0);
    EXPECT_EQ(plug->selectedFile, -1);
    EXPECT_EQ(plug->selectedProgram, -1);
}

TEST_F(BrowserTest, TheFolderAndTheNameAreJoinedByOneSlash)
{
    write("a.fxp", {});
    // The same folder without its final slash; elsewhere the path already ends in one, and both
    // have to give the same result.
    plug->programPath.Set(folder.substr(0, folder.size() - 1).c_str());
    plug->openFiles(false);
    ASSERT_EQ(plug->fileList.size(), 1u);
    EXPECT_EQ(plug->fileList[0].path, folder + "a.fxp");
}

TEST_F(BrowserTest, AFolderThatCannotBeReadListsNothingUnderTheFilesSource)
{
    // Fills the list with the three banks first, so that an empty list afterwards proves it was
    // cleared.
    plug->openFactoryPrograms();
    plug->programPath.Set((folder + "missing/").c_str());
    plug->openFiles(false);
    EXPECT_TRUE(plug->fileList.empty());
    EXPECT_EQ(plug->browserSource, ProgramFiles);
}

TEST_F(BrowserTest, TheFolderPromptChoosesTheFolderOrChangesNothingWhenCancelled)
{
    write("a.fxp", {});
    plug->openFiles(true);
    EXPECT_EQ(plug->fileList.size(), 1u) << "without the editor's window the folder is listed unasked";

    open();
    int asked = 0;
    // The platform's folder form: the offered name and " " in, the chosen
    // folder with "/" out, or no name when cancelled.
    std::string choice;
    plug->GetUI()->setFilePromptPresenter([&](WDL_String& name, WDL_String& f, iplug::igraphics::EFileAction action, const char* ext) {
        ++asked;
        EXPECT_EQ(name.str(), "[file name is ignored]");
        EXPECT_EQ(f.str(), plug->programPath.str());
        EXPECT_EQ(action, iplug::igraphics::EFileAction::Save);
        EXPECT_STREQ(ext, " ");
        if (choice.empty()) {
            name.Clear();
            return;
        }
        // An accepted choice comes back twice: in front of the offered name, and alone as the
        // folder.
        name.Set((choice + "[file name is ignored]").c_str());
        f.Set(choice.c_str());
    });
    // Sets up a state that is easy to recognise, three banks with 64 programs on their second
    // page, which the cancelled prompt has to leave as it is.
    plug->openFactoryPrograms();
    plug->fileScroll = 0;
    plug->loadFactoryPrograms(Properties::SolvaneBank);
    plug->programScroll = 39;
    plug->openFiles(true);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(plug->fileList.size(), 3u);
    EXPECT_EQ(plug->programList.size(), size_t(kPrograms));
    EXPECT_EQ(plug->programScroll, 39);
    EXPECT_EQ(plug->browserSource, FactoryBanks);

    // A folder outside the current one, created with a single bank file, so the new listing cannot
    // be mistaken for the old.
    choice = scratch.home() + "/other/";
    fs::create_directories(choice);
    bank_builder::writeFile(choice + "x.fxb", Bytes{});
    plug->openFiles(true);
    EXPECT_EQ(plug->programPath.str(), choice);
    EXPECT_EQ(listedNames(), std::vector<std::string>{"x.fxb"});
    EXPECT_EQ(scratch.readIni().find(choice), std::string::npos) << "the folder is kept in memory only";
}

TEST_F(BrowserTest, TheFactoryBanksAreListedUnderTheirTitles)
{
    plug->openFactoryPrograms();
    struct Case {
        const char* path;
        const char* name;
        Properties::FactoryBank bank;
    };
    // The order matters, since a row's position is what a click passes on: row 2 opens Solvane's
    // bank. The path is a bare file name, and isFile being false marks the entry as a factory
    // bank.
    const Case cases[] = {{"factory.fxb", "Kavor-9 Factory Sounds", Properties::Kavor9Bank},
                          {"brasswick.fxb", "Brasswick's Factory Sounds", Properties::BrasswickBank},
                          {"solvane.fxb", "Solvane's Factory Sounds", Properties::SolvaneBank}};
    ASSERT_EQ(plug->fileList.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(plug->fileList[i].path, cases[i].path);
        EXPECT_EQ(plug->fileList[i].name, cases[i].name);
        EXPECT_FALSE(plug->fileList[i].isFile);
        EXPECT_EQ(plug->fileList[i].bank, cases[i].bank);
    }
    EXPECT_EQ(plug->browserSource, FactoryBanks);
}

// --- Lists from files ---------------------------------------------------------------

TEST_F(BrowserTest, AFileListsItsProgramsOnlyWhenItYieldsTheExpectedNumber)
{
    const Bytes good = records();
    // A further record after the bank's 64 and its chunk: not the bank's.
    Bytes trailing = bank_builder::fxbFile(good);
    const Bytes extra = state(64, "Extra", 0.2);
    trailing.append(bank_builder::record("Extra", &extra));
    // The state is shortened before it is wrapped, so the file around it is whole and the state
    // inside breaks off.
    Bytes cutState = bank_builder::fxpFile("File Name", state(0, "Cut", 0.5).cut(200));
    Bytes otherKind = bank_builder::fxbFile(good, {.kind = "FxBk"});
    Bytes shortChunk = bank_builder::fxbFile(good);
    // The header's chunk size ends the bank before its last record.
    const size_t sizeField = 156;
    // Announces 100 bytes too few while the file itself keeps all its records, so a reader that
    // trusts the file's length alone would accept it.
    const uint32_t shorter = uint32_t(good.data.size() + 8 - 100);
    // The field is big-endian: k = 0 writes the top byte with a shift of 24, k = 3 the lowest with
    // a shift of 0.
    for (int k = 0; k < 4; ++k)
        shortChunk.data[sizeField + size_t(k)] = uint8_t(shorter >> (8 * (3 - k)));
    fs::create_directory(folder + "folder.fxb");
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a
    // loader that simply opened it would hang the test.
    ASSERT_EQ(::mkfifo((folder + "fifo.fxb").c_str(), 0600), 0);
    // A good bank at its start, then far more than a bank can hold.
    const std::string huge = write("huge.fxb", bank_builder::fxbFile(good));
    // Growing a file adds zeros after the good bank, so its start would still parse and its size
    // of 64 MiB is what has to rule it out.
    fs::resize_file(huge, 64u << 20);

    struct Case {
        const char* label;
        std::string path;
        size_t entries;
    };
    // A bank yields 64 entries or none: one uninitialised slot leaves 63 usable programs, and the
    // whole file is refused. A program file yields one entry.
    const Case cases[] = {
        {"64 initialised programs", write("good.fxb", bank_builder::fxbFile(good)), 64},
        {"no version header", write("bare.FXB", bank_builder::fxbFile(good, {.versionHeader = false})), 64},
        {"bytes after the 64th record", write("trailing.fxb", trailing), 64},
        {"one uninitialised slot", write("hole.fxb", bank_builder::fxbFile(records({17}))), 0},
        {"another plug-in's bank", write("other.fxb", bank_builder::fxbFile(good, {.fxID = "abcd"})), 0},
        {"a bank of parameter values", write("params.fxb", otherKind), 0},
        {"cut inside a record", write("cut.fxb", bank_builder::fxbFile(good).cut(5000)), 0},
        {"a chunk size short of the records", write("short.fxb", shortChunk), 0},
        {"a folder", folder + "folder.fxb", 0},
        {"a FIFO", folder + "fifo.fxb", 0},
        {"a file too large for a bank", huge, 0},
        {"a program file", write("one.fxp", bank_builder::fxpFile("File Name", state(9, "Inner Name", 0.4))), 1},
        {"a program file cut inside its state", write("cut.fxp", cutState), 0},
        {"another extension", write("good.fxbank", bank_builder::fxbFile(good)), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Five stale entries, so a count of 0 means that the refusal emptied the list and did not
        // just leave it alone.
        plug->programList.resize(5);
        load(c.path);
        EXPECT_EQ(plug->programList.size(), c.entries);
    }
    load(folder + "good.fxb");
    // The names come from inside the states, "Inner i", and not from the records around them,
    // "Record i".
    for (int i = 0; i < kPrograms; ++i)
        EXPECT_STREQ(plug->programList[size_t(i)].mName, ("Inner " + std::to_string(i)).c_str());
    load(folder + "one.fxp");
    EXPECT_EQ(programNames(), std::vector<std::string>{"Inner Name"});
}

TEST_F(BrowserTest, ARefusedFileLeavesTheSourceAndSelectionsAsTheyWere)
{
    plug->openFactoryPrograms();
    plug->selectedProgram = 4;
    plug->programScroll = 39;
    load(write("other.fxp", bank_builder::fxpFile("X", state(0, "X", 0.3), {.fxID = "abcd"})));
    // The entries go even though the file is refused; the source, the selection and the page stay.
    EXPECT_TRUE(plug->programList.empty());
    EXPECT_EQ(plug->browserSource, FactoryBanks);
    EXPECT_EQ(plug->selectedProgram, 4);
    EXPECT_EQ(plug->programScroll, 39);

    // The same call with a good file changes the source and drops the selection, which shows that
    // these follow success.
    load(write("good.fxb", bank_builder::fxbFile(records())));
    EXPECT_EQ(plug->browserSource, ProgramFiles);
    EXPECT_EQ(plug->selectedProgram, -1);
    EXPECT_EQ(plug->programScroll, 39) << "left as the caller set it";
}

TEST_F(BrowserTest, AFactoryBankListsItsProgramsAndNeverStaysSelected)
{
    open();
    // A second instrument with the same bank restored supplies the expected names, so none are
    // written down here.
    Morvax reference{iplug::InstanceInfo{}};
    reference.bundlePath.Set(MORVAX_BUNDLE_PARENT);
    reference.restoreFactorySounds(Properties::SolvaneBank);

    plug->openFactoryPrograms();
    plug->selectFileItem(2);
    ASSERT_EQ(plug->programList.size(), size_t(kPrograms));
    for (int i = 0; i < kPrograms; ++i)
        EXPECT_STREQ(plug->programList[size_t(i)].mName, reference.GetPresetName(i)) << i;
    // The row is let go once the bank is loaded, unlike a bank file's row, which stays selected.
    EXPECT_EQ(plug->selectedFile, -1);
    EXPECT_EQ(plug->browserSource, FactoryBanks);
    EXPECT_EQ(cells[0]->index, 0);
    EXPECT_EQ(cells[0]->text, reference.GetPresetName(0));
}

// --- The instrument's own programs ----------------------------------------------------

TEST_F(BrowserTest, TheOwnProgramsAreListedWithTheCurrentOneSelected)
{
    initialiseAll();
    plug->changePreset(45);
    plug->openFactoryPrograms();
    plug->loadInternalPrograms();
    ASSERT_EQ(plug->programList.size(), size_t(kPrograms));
    EXPECT_STREQ(plug->programList[7].mName, "Own 7");
    // An entry for an own program carries no copy of the state; the program itself stays the
    // source for a later click.
    EXPECT_EQ(plug->programList[7].mChunk.Size(), 0);
    EXPECT_FALSE(plug->programList[7].mInitialized);
    EXPECT_EQ(plug->selectedProgram, 45);
    // Program 45 lies past the first page of 39, so the list opens on the second page.
    EXPECT_EQ(plug->programScroll, 39);
    EXPECT_EQ(plug->selectedFile, -1);
    EXPECT_EQ(plug->fileList.size(), 3u) << "the file list stays";
    EXPECT_EQ(plug->browserSource, InternalPrograms);
}

// With programs missing, a list position is no program number: each entry
// keeps its program's, for the click and for the lit row.
TEST_F(BrowserTest, EntriesKeepTheirProgramNumbersPastUninitialisedPrograms)
{
    open();
    // Storing a name initialises the program, so exactly these four are listed.
    for (const int i : {0, 5, 9, 40}) {
        plug->changePreset(i);
        plug->ModifyCurrentPreset(("Own " + std::to_string(i)).c_str());
    }
    plug->changePreset(9);
    plug->loadInternalPrograms();
    EXPECT_EQ(programNames(), (std::vector<std::string>{"Own 0", "Own 5", "Own 9", "Own 40"}));
    // Program 9 is the third entry, so its position is 2 and not 9.
    EXPECT_EQ(plug->selectedProgram, 2);
    EXPECT_EQ(plug->getSelectedItem(true), 2);

    // Position 3 belongs to program 40; taking the position for a number would switch to program
    // 3.
    plug->selectProgramItem(3);
    EXPECT_EQ(plug->GetCurrentPresetIdx(), 40);
    EXPECT_EQ(plug->getSelectedItem(true), 3);
}

TEST_F(BrowserTest, AClickSwitchesProgramsOrLoadsOneIntoTheCurrentProgram)
{
    open();
    initialiseAll();
    plug->changePreset(5);
    setValues(spread(0.25));
    plug->ModifyCurrentPreset("Five");
    iplug::IByteChunk five;
    // Keeps a copy of program 5's state from before the click, to check afterwards that loading
    // from it did not change its size.
    five.PutChunk(&plug->GetPreset(5)->mChunk);
    plug->changePreset(12);
    setValues(spread(0.75));
    plug->ModifyCurrentPreset("Twelve");
    plug->loadInternalPrograms();

    // In load mode a click copies the clicked program into the current one, here 5 into 12, and
    // stays on 12. Without it the click switches to the clicked program.
    plug->loadMode = true;
    // Only growth is checked, because one load may notify the host more than once.
    const int told = host.presetChanges;
    plug->selectProgramItem(5);
    EXPECT_EQ(plug->GetCurrentPresetIdx(), 12);
    EXPECT_STREQ(plug->GetPresetName(12), "Five");
    EXPECT_EQ(values(), spread(0.25));
    EXPECT_EQ(plug->selectedProgram, 5);
    EXPECT_STREQ(plug->GetPresetName(5), "Five");
    EXPECT_EQ(plug->GetPreset(5)->mChunk.Size(), five.Size());
    EXPECT_GT(host.presetChanges, told) << "the host hears of it as of a program change";

    plug->loadMode = false;
    plug->selectProgramItem(5);
    EXPECT_EQ(plug->GetCurrentPresetIdx(), 5);
    EXPECT_EQ(plug->selectedProgram, 5);
}

TEST_F(BrowserTest, AClickOnABankFilesEntryLoadsItIntoTheCurrentProgramOnly)
{
    open();
    initialiseAll();
    plug->changePreset(20);
    write("good.fxb", bank_builder::fxbFile(records()));
    plug->openFiles(false);
    plug->selectFileItem(0);
    ASSERT_EQ(plug->programList.size(), size_t(kPrograms));
    EXPECT_EQ(plug->selectedFile, 0);
    std::vector<std::string> before;
    // The names before the click, to show that no program but 20 is renamed.
    for (int i = 0; i < kPrograms; ++i)
        before.push_back(plug->GetPresetName(i));

    const int told = host.presetChanges;
    plug->selectProgramItem(7);
    EXPECT_EQ(plug->GetCurrentPresetIdx(), 20);
    EXPECT_STREQ(plug->GetPresetName(20), "Inner 7");
    // Record 7 was built with (7 + 1) / 80, so these values prove that its state was loaded along
    // with its name.
    EXPECT_EQ(values(), spread(8 / 80.0));
    EXPECT_EQ(plug->chordSize(), 2);
    for (int i = 0; i < kPrograms; ++i)
        EXPECT_EQ(plug->GetPresetName(i), i == 20 ? std::string("Inner 7") : before[size_t(i)]) << i;
    EXPECT_GT(host.presetChanges, told);
}

// --- Paging and selection -------------------------------------------------------------

TEST_F(BrowserTest, TheFileListPagesByTenWithinItsFiles)
{
    open();
    writeFiles(25);
    plug->openFiles(false);
    // 25 files start pages at 0, 10 and 20. The next would start at 30, past the end, so the third
    // step stays at 20.
    for (const int expected : {10, 20, 20}) {
        plug->scrollItems(false, false);
        EXPECT_EQ(plug->fileScroll, expected);
    }
    for (int r = 0; r < 10; ++r) {
        // The last page shows files 20 to 24 in its first five rows; the rest are cleared with
        // index -1 and no text, so nothing of the page before remains.
        EXPECT_EQ(fileRows[size_t(r)]->index, r < 5 ? 20 + r : -1) << r;
        EXPECT_EQ(fileRows[size_t(r)]->text.empty(), r >= 5) << r;
    }
    // Back from 20 the steps are 10 and 0, and the third stays at 0.
    for (const int expected : {10, 0, 0}) {
        plug->scrollItems(false, true);
        EXPECT_EQ(plug->fileScroll, expected);
    }
    EXPECT_EQ(fileRows[0]->text, plug->fileList[0].name);
}

TEST_F(BrowserTest, TheProgramListPagesByThirtyNineWithinSixtyFour)
{
    open();
    load(write("good.fxb", bank_builder::fxbFile(records())));
    // 64 programs make two pages, from 0 and from 39; a third would start at 78.
    for (const int expected : {39, 39}) {
        plug->scrollItems(true, false);
        EXPECT_EQ(plug->programScroll, expected);
    }
    for (int c = 0; c < 39; ++c)
        EXPECT_EQ(cells[size_t(c)]->index, c < 25 ? 39 + c : -1) << c;
    EXPECT_EQ(cells[24]->text, "Inner 63");
    plug->scrollItems(true, true);
    EXPECT_EQ(plug->programScroll, 0);

    // Exactly one full page: a second would start at 39 with nothing to show.
    plug->programList.resize(39);
    plug->scrollItems(true, false);
    EXPECT_EQ(plug->programScroll, 0) << "one page pages nothing";
}

TEST_F(BrowserTest, ClicksPastTheListsOnlyReset)
{
    open();
    writeFiles(12);
    plug->openFiles(false);
    // The second page starts at 10 and holds two files, so row 3 would be file 13 of 12.
    plug->scrollItems(false, false);
    // Set away from 0, so the reset that the click makes can be seen.
    plug->programScroll = 39;
    plug->selectFileItem(3);
    EXPECT_EQ(plug->selectedFile, -1);
    EXPECT_EQ(plug->programScroll, 0);

    load(write("good.fxb", bank_builder::fxbFile(records())));
    plug->selectedProgram = 45;
    // The result is the selection less the page's start, 45 - 0; cells run from 0 to 38, so it
    // matches none.
    EXPECT_EQ(plug->getSelectedItem(true), 45) << "on the other page: no cell";
    plug->programScroll = 39;
    // 39 + 30 is 69, past the 64 programs, so the click drops the selection of 45 and goes back to
    // the first page.
    plug->selectProgramItem(30);
    EXPECT_EQ(plug->programScroll, 0);
    EXPECT_EQ(plug->selectedProgram, -1);
}

// The row of the selection left is redrawn only when it is on the page: the
// tag it would have off the page is another control's.
TEST_F(BrowserTest, OnlyRowsOnThePageAreMarkedForRedrawing)
{
    IGraphics* g = open();
    int acted = 0;
    // These controls hold the tags near the rows, where a wrongly computed row tag would land.
    for (const int tag : {kPanelFiles, kPanelInternalPrograms, kPanelFactoryPrograms, kPanelLoadMode})
        g->AttachControl(new Bystander(&acted), tag);
    writeFiles(25);
    plug->openFiles(false);
    // File 5 is selected on the first page. After the paging it would be row 5 - 10 = -5, a tag
    // below the first row's, when the next click replaces it.
    plug->selectFileItem(5);
    plug->scrollItems(false, false);
    plug->selectFileItem(0);
    // Row 0 on the page that starts at 10 is file 10, and the lit row is counted from the page's
    // start again.
    EXPECT_EQ(plug->selectedFile, 10);
    EXPECT_EQ(plug->getSelectedItem(false), 0);
    EXPECT_EQ(acted, 0);
}

TEST_F(BrowserTest, WithTheEditorClosedNoRowChangesAndTheLoadersStillRun)
{
    writeFiles(3);
    plug->openFiles(false);
    plug->selectFileItem(1);
    EXPECT_EQ(plug->selectedFile, -1) << "a click needs the window";
    // Called directly, as a click would not get this far without the window.
    plug->loadFactoryPrograms(Properties::BrasswickBank);
    EXPECT_EQ(plug->programList.size(), size_t(kPrograms));
    plug->scrollItems(false, false);
    EXPECT_EQ(plug->fileScroll, 0);
    plug->updateBrowser();
    EXPECT_EQ(plug->fileList.size(), 3u);

    // The own programs' list follows a restore all the same.
    initialiseAll();
    plug->loadInternalPrograms();
    plug->changePreset(44);
    plug->idle();
    EXPECT_EQ(plug->selectedProgram, 44);
    // The page follows the selection even with no rows to show it: 44 lies on the page that starts
    // at 39.
    EXPECT_EQ(plug->programScroll, 39);
}

// --- The view switch and the restore hook ----------------------------------------------

TEST_F(BrowserTest, ShowingTheSecondViewFillsTheBrowserAndKeepsItsSource)
{
    initialiseAll();
    plug->changePreset(3);
    writeFiles(2);
    open();
    // The flag says which view is wanted, so it is set before switchView() acts on it.
    plug->altView = true;
    plug->switchView();
    EXPECT_EQ(plug->fileList.size(), 2u);
    // Both lists are filled, files from the folder and programs from the instrument, and the
    // source names where the programs came from.
    EXPECT_EQ(plug->browserSource, InternalPrograms);
    EXPECT_EQ(plug->programList.size(), size_t(kPrograms));
    EXPECT_EQ(fileRows[1]->text, plug->fileList[1].name);
    EXPECT_EQ(cells[3]->text, "Own 3");
    EXPECT_EQ(plug->getSelectedItem(true), 3);
}

TEST_F(BrowserTest, ARestoreRefreshesTheOwnProgramsListOnly)
{
    open();
    initialiseAll();
    plug->loadInternalPrograms();
    plug->changePreset(50);
    EXPECT_EQ(plug->selectedProgram, 50);
    EXPECT_EQ(plug->programScroll, 39);
    // Program 50 on the page that starts at 39 is cell 11.
    EXPECT_EQ(cells[11]->text, "Own 50");

    plug->openFactoryPrograms();
    plug->selectFileItem(1);
    // Loads a factory program into the current one, which is a restore too, and the factory list
    // has to survive it.
    plug->selectProgramItem(4);
    const std::vector<std::string> listed = programNames();
    // Another restore, this time of an own program, while the list shows a factory bank: names,
    // selection and labels must not move.
    plug->changePreset(2);
    EXPECT_EQ(programNames(), listed);
    EXPECT_EQ(plug->browserSource, FactoryBanks);
    EXPECT_EQ(plug->selectedProgram, 4);
    EXPECT_EQ(plug->fileList.size(), 3u);
    EXPECT_EQ(cells[4]->text, listed[4]);
}

// On any other thread the refresh waits for the UI thread's next idle call.
TEST_F(BrowserTest, ARestoreOnAnotherThreadRefreshesTheListOnTheUiThread)
{
    open();
    initialiseAll();
    plug->changePreset(4);
    plug->loadInternalPrograms();
    // Renames the program itself and leaves the list's entry as it was.
    plug->ModifyCurrentPreset("Renamed");
    // Joined at once, so the hook has returned before the next check; an entry still called "Own
    // 4" then shows that the refresh was put off and not merely late.
    std::thread([&] { plug->OnRestoreState(); }).join();
    EXPECT_STREQ(plug->programList[4].mName, "Own 4");
    plug->idle();
    EXPECT_STREQ(plug->programList[4].mName, "Renamed");
    EXPECT_EQ(cells[4]->text, "Renamed");
}

// --- Threads ----------------------------------------------------------------------------

// Records renamed and rewritten by another thread (a host's) are read whole:
// the browser copies names and states under the program lock.
TEST_F(BrowserTest, RecordsChangedOnAnotherThreadAreCopiedWhole)
{
    open();
    initialiseAll();
    plug->changePreset(5);
    plug->loadInternalPrograms();
    // Program 5 is current and is also the one clicked, so each click loads it from the record
    // that the other thread keeps rewriting.
    plug->loadMode = true;
    std::atomic<bool> done{false};
    std::thread renamer([&] {
        for (int i = 0; i < 200; ++i)
            plug->ModifyCurrentPreset(i % 2 ? "Odd name of some length" : "Even");
        done.store(true);
    });
    while (!done.load()) {
        // Refreshing and clicking in turn covers both copies, the names into the list and the
        // state into the current program.
        plug->loadInternalPrograms();
        plug->selectProgramItem(5);
    }
    renamer.join();
    // One more refresh after the join: nothing renames the program now, so the entry and the
    // program have to agree.
    plug->loadInternalPrograms();
    EXPECT_STREQ(plug->programList[5].mName, plug->GetPresetName(5));
}
