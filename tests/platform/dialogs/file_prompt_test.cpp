/*
 * Drives FilePrompt with a ScriptedFileDialog as back end and ScriptedBoxes for the question about
 * replacing a file. A test queues the answers, calls prompt(), then looks at the returned path,
 * the folder, the requests the dialog received and the questions asked. The fixture's objects
 * serve every prompt() call within a test, so recorded requests and texts add up from call to
 * call. Files are created in a scratch folder where the outcome depends on one existing.
 */
#include "platform/dialogs/file_prompt.h"
#include "platform/dialogs/scripted_file_dialog.h"

#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace {

using namespace iplug::igraphics;
using Kind = FileDialogRequest::Kind;

// Answers each question from a script and keeps what it was asked.
class ScriptedBoxes : public MessageBoxPresenter {
public:
    // Used up from the front, one for each question.
    std::vector<int> answers;
    // Filled before the answer is looked up, so an empty list proves that nothing was asked.
    std::vector<std::string> texts;
    int ShowMessageBox(const char* text, const char*, int type) override
    {
        EXPECT_EQ(type, YesNo);
        texts.push_back(text);
        // A question the script did not foresee gets No, the answer that leaves an existing file
        // alone.
        if (answers.empty())
            return No;
        int a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
};

class FilePromptTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running; with an empty folder, paths such as
    // folder + "/Lead.fxp" would point into the root.
    void SetUp() override { ASSERT_FALSE(folder.empty()); }

    // Runs the prompt; returns the chosen path and leaves the folder out-value in `chosenFolder`.
    std::string prompt(const char* name, const char* start, EFileAction action, const char* extension)
    {
        // Both strings are passed in and changed in place: the name comes back as the full path,
        // or empty when nothing was chosen.
        WDL_String fileName(name), startFolder(start);
        // The prompt is built anew for each call, so a test can exchange `backends` between calls.
        FilePrompt(backends, boxes).PromptForFile(fileName, startFolder, action, extension);
        chosenFolder = startFolder.str();
        return fileName.str();
    }
    // The temporary stream is closed at the end of the statement, so the file is complete when the
    // function returns.
    void touch(const std::string& path) { std::ofstream(path) << "x"; }

    // Has to stay above `folder`, which is bound to its path: members are initialised in the order
    // they are declared.
    ScratchFolder scratch{"morvax-prompt"};
    const std::string& folder = scratch.path();
    std::string chosenFolder;
    ScriptedFileDialog dialog;
    ScriptedBoxes boxes;
    std::vector<FileDialogBackend*> backends{&dialog};
};

TEST_F(FilePromptTest, EachActionAsksItsOwnKindOfDialog)
{
    struct Case { const char* name; EFileAction action; const char* extension; Kind kind; const char* offered, *types; };
    // A folder is asked for only when the action is Save, the name is exactly "[file name is
    // ignored]" and the extension is a single space; changing either string gives a plain Save.
    // Open offers no name, and the dot of ".fxp" is dropped.
    const Case cases[] = {
        {"", EFileAction::Open, "fxp", Kind::Open, "", "fxp"},
        {"ignored", EFileAction::Open, "fxb", Kind::Open, "", "fxb"},
        {"Morvax", EFileAction::Save, "fxb", Kind::Save, "Morvax", "fxb"},
        {"Brass: lead", EFileAction::Save, ".fxp", Kind::Save, "Brass: lead", "fxp"},
        {"[file name is ignored]", EFileAction::Save, " ", Kind::Folder, "[file name is ignored]", ""},
        {"[file name is ignored]", EFileAction::Save, "fxp", Kind::Save, "[file name is ignored]", "fxp"},
        {"other", EFileAction::Save, " ", Kind::Save, "other", ""},
        {"", EFileAction::Open, "fxp fxb", Kind::Open, "", "fxp fxb"},
    };
    for (const Case& c : cases) {
        // A new dialog for each case makes requests()[0] belong to that case.
        ScriptedFileDialog fresh;
        backends = {&fresh};
        fresh.cancel();
        EXPECT_EQ(prompt(c.name, "/start/here/", c.action, c.extension), "") << c.name << ": cancelled";
        ASSERT_EQ(fresh.requests().size(), 1u) << c.name;
        const FileDialogRequest& r = fresh.requests()[0];
        EXPECT_EQ(r.kind, c.kind) << c.name << " " << c.extension;
        EXPECT_EQ(r.folder, "/start/here/") << c.name;
        EXPECT_EQ(r.fileName, c.offered) << c.name;
        EXPECT_EQ(r.extension, c.types) << c.name << " " << c.extension;
    }
}

TEST_F(FilePromptTest, OpenGivesThePathAndItsFolder)
{
    dialog.choose(folder + "/bank.fxb");
    EXPECT_EQ(prompt("", folder.c_str(), EFileAction::Open, "fxb"), folder + "/bank.fxb");
    // The folder comes back with a final slash although the start folder had none.
    EXPECT_EQ(chosenFolder, folder + "/");
}

TEST_F(FilePromptTest, CancelEmptiesTheName)
{
    dialog.cancel();
    EXPECT_EQ(prompt("Morvax", folder.c_str(), EFileAction::Save, "fxb"), "");
    EXPECT_EQ(chosenFolder, folder) << "the start folder is left as it was";
}

TEST_F(FilePromptTest, SavingAddsTheExtensionWhenMissing)
{
    struct Case { const char* typed; const char* saved; };
    // The comparison ignores case, so "Lead.FXP" stays as typed. Only the wanted type counts:
    // "Lead.fxb" becomes "Lead.fxb.fxp", and ".2" in "v1.2" is part of the name. A dot in a folder
    // name does not count, and ".fxp" alone is a name still lacking its extension.
    const Case cases[] = {
        {"/x/Lead", "/x/Lead.fxp"},       {"/x/Lead.fxp", "/x/Lead.fxp"}, {"/x/Lead.FXP", "/x/Lead.FXP"},
        {"/x/Lead.fxb", "/x/Lead.fxb.fxp"}, {"/x/v1.2", "/x/v1.2.fxp"},   {"/x.fxp/Lead", "/x.fxp/Lead.fxp"},
        {"/x/.fxp", "/x/.fxp.fxp"},
    };
    for (const Case& c : cases) {
        dialog.choose(c.typed);
        EXPECT_EQ(prompt("Lead", "/x/", EFileAction::Save, "fxp"), c.saved) << c.typed;
    }
    dialog.choose("/x/Anything");
    EXPECT_EQ(prompt("Lead", "/x/", EFileAction::Save, " "), "/x/Anything") << "no type, nothing added";
    EXPECT_TRUE(boxes.texts.empty()) << "nothing there to replace";
}

TEST_F(FilePromptTest, ReplacingAnExistingFileIsAskedFirst)
{
    touch(folder + "/Lead.fxp");
    boxes.answers = {MessageBoxPresenter::Yes};
    dialog.choose(folder + "/Lead"); // the extension makes it the existing file
    EXPECT_EQ(prompt("Lead", folder.c_str(), EFileAction::Save, "fxp"), folder + "/Lead.fxp");
    ASSERT_EQ(boxes.texts.size(), 1u);
    // The question must name the file that would really be replaced, with the extension added to
    // what the user typed.
    EXPECT_NE(boxes.texts[0].find(folder + "/Lead.fxp"), std::string::npos) << boxes.texts[0];
}

TEST_F(FilePromptTest, DecliningToReplaceOpensTheDialogAgain)
{
    touch(folder + "/Lead.fxp");
    // Two refusals lead to three dialogs, the last of which picks a name not yet taken.
    boxes.answers = {MessageBoxPresenter::No, MessageBoxPresenter::No};
    dialog.choose(folder + "/Lead.fxp");
    dialog.choose(folder + "/Lead.fxp");
    dialog.choose(folder + "/New.fxp");
    EXPECT_EQ(prompt("Lead", "/elsewhere/", EFileAction::Save, "fxp"), folder + "/New.fxp");
    ASSERT_EQ(dialog.requests().size(), 3u);
    // The second request starts from the declined choice, not from the "/elsewhere/" and "Lead"
    // passed in.
    EXPECT_EQ(dialog.requests()[1].folder, folder + "/") << "again where the user was";
    EXPECT_EQ(dialog.requests()[1].fileName, "Lead.fxp");

    dialog.choose(folder + "/Lead.fxp");
    dialog.cancel();
    boxes.answers = {MessageBoxPresenter::No};
    EXPECT_EQ(prompt("Lead", folder.c_str(), EFileAction::Save, "fxp"), "") << "declined, then cancelled";
}

TEST_F(FilePromptTest, OpeningAnExistingFileAsksNothing)
{
    touch(folder + "/Lead.fxp");
    dialog.choose(folder + "/Lead.fxp");
    EXPECT_EQ(prompt("", folder.c_str(), EFileAction::Open, "fxp"), folder + "/Lead.fxp");
    EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(FilePromptTest, TheFolderFormGivesAPathInsideTheChosenFolder)
{
    struct Case { std::string chosen, name, folderOut; };
    // The final slash is added only where it is missing, so both spellings of the folder give the
    // same path and the root gives "/" rather than "//".
    const Case cases[] = {
        {folder, folder + "/[file name is ignored]", folder + "/"},
        {folder + "/", folder + "/[file name is ignored]", folder + "/"},
        {"/", "/[file name is ignored]", "/"},
    };
    touch(folder + "/[file name is ignored]"); // no question, no extension: it is no file to save
    for (const Case& c : cases) {
        dialog.choose(c.chosen);
        EXPECT_EQ(prompt("[file name is ignored]", "/start/", EFileAction::Save, " "), c.name) << c.chosen;
        EXPECT_EQ(chosenFolder, c.folderOut) << c.chosen;
    }
    EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(FilePromptTest, AnUnavailableBackEndHandsOverToTheNext)
{
    ScriptedFileDialog ownDialog;
    // Back ends are tried in the order of this list.
    backends = {&dialog, &ownDialog};
    dialog.beUnavailable();
    ownDialog.choose(folder + "/a.fxp");
    EXPECT_EQ(prompt("", folder.c_str(), EFileAction::Open, "fxp"), folder + "/a.fxp");
    EXPECT_EQ(ownDialog.requests().size(), 1u);

    // Queued again for the second prompt; when the last back end is unavailable too, the caller
    // sees the same empty name as after a cancel.
    dialog.beUnavailable();
    ownDialog.beUnavailable();
    EXPECT_EQ(prompt("", folder.c_str(), EFileAction::Open, "fxp"), "") << "no dialog at all is a cancel";
}

} // namespace
