// The option menu in the editor's real window: opened by a click, its
// commands chosen by keys in the real menu, their boxes answered in the real
// message box, their file dialogs from a script under the platform's file
// prompt (which adds the extension and asks before replacing).

#include "editor/morvax.commands.h"
#include "editor/morvax.controls.h"
#include "platform/dialogs/file_prompt.h"
#include "platform/dialogs/scripted_file_dialog.h"
#include "platform/graphics/double_click.h"
#include "platform/graphics/graphics_editor_host.h"
#include "platform/graphics/igraphics.h"
#include "platform/graphics/popup_presenters.h"
#include "support/instrument_fixture.h"
#include "support/loopback_tls.h"
#include "support/test_x_host.h"
#include "support/x_desk.h"
#include "update/http.h"

#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace iplug::igraphics;
using test::Script;
namespace fs = std::filesystem;

namespace {

// The option menu's rows: separators and the rows whose state disables them.
constexpr int kSeparators[] = {3, 8, 12, 17, 22};
// Rows count from 0 with the separators included, and downsTo walks the same numbers, so a row
// added to the menu shifts the constants after it and the later entries of kSeparators too. The
// three rows on this line are the ones whose state selectable has to look up.
constexpr int kPasteProgram = 1, kLoadStartupBank = 10, kUnselectStartupBank = 11;
constexpr int kLoadProgramMenu = 4, kSaveProgram = 5, kLoadBankMenu = 6, kSaveBank = 7, kSelectStartupBank = 9;
constexpr int kMidiMenu = 14, kSaveConfig = 16, kShowAllParameters = 18, kOpenAltView = 19, kSaveWindowSize = 21;
constexpr int kCopyProgram = 0, kInitProgram = 2, kProgramPath = 13, kReloadConfig = 15, kWindowSizeMenu = 20;
constexpr int kGoOnlineMenu = 23;

// A test gives the file dialog its answer first, builds the key steps with pick and answer, then
// hands them to choose, which clicks the menu open and pumps the window until the steps have run.
// Results are read from the instrument, the files or the ini, not from the menu itself.
class OptionMenuWindow : public InstrumentTest {
protected:
    void SetUp() override
    {
        InstrumentTest::SetUp();
        ASSERT_TRUE(screen.ok() && desk.ok()) << "no X display: run under xvfb-run";
        screen.parkPointer();
        forgetCommandFoldersForTesting();
        files = scratch.home() + "/files";
        fs::create_directories(files);
        open();
    }
    void TearDown() override { close(); }

    // Also run by reopenAsNewInstance, so the prompt and the URL opener are installed again for
    // every editor that opens here.
    void open()
    {
        // The built bundle's skin: the menu's size is its picture's.
        static_cast<GraphicsEditorHost*>(plug->GetEditorHost())
            ->setResourcePath(MORVAX_BUNDLE_PATH "/Contents/Resources");
        // Asked after the resource path is set, since the window is created at exactly this size.
        int w = 0, h = 0;
        plug->GetEditorHost()->editorPixelSize(w, h);
        ASSERT_TRUE(window.open(reinterpret_cast<uintptr_t>(screen.parent()), w, h));
        // The window has to be open before the editor is opened on it; the client that comes back
        // then takes the window's events.
        window.setClient(plug->GetEditorHost()->openEditor(window));
        IGraphics* g = plug->GetUI();
        ASSERT_NE(g, nullptr);
        // The desktop's helper is replaced by the script; the rules and the
        // replace question stay the platform's, asked in the window's box.
        g->setFilePromptPresenter([this](WDL_String& name, WDL_String& folder, EFileAction action, const char* ext) {
            prompt.PromptForFile(name, folder, action, ext);
        });
        // Addresses are collected in urls and no browser starts; returning true reports the
        // opening as done.
        g->setUrlOpener([this](const char* url) {
            urls.push_back(url);
            return true;
        });
        pumpFor(100); // mapped and painted
    }
    // The reverse of open: the client is detached first, so the window holds no pointer to a
    // client of an editor that is already closed.
    void close()
    {
        window.setClient(nullptr);
        plug->GetEditorHost()->closeEditor();
        window.close();
    }
    // The scratch home stays as it is in between, so what the new instance knows of the old one
    // must have come from disk.
    void reopenAsNewInstance()
    {
        close();
        create();
        open();
    }

    // A round sleeps 5 ms, so pumpFor(100) makes at most about 20 rounds. The time is a lower
    // bound, as the last round may run past the end.
    void pumpFor(int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end)
            pumpOnce();
    }
    // Events go in before the timer, so the timer's work sees the input of the same round.
    void pumpOnce()
    {
        window.processEvents();
        window.onTimer();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    // The first view's option menu, clicked in its middle.
    void clickOptionMenu()
    {
        IGraphics* g = plug->GetUI();
        // Both views have an option menu, so the hidden one must be passed over or the click would
        // land where no menu is shown.
        for (int i = 0; i < g->NControls(); ++i) {
            IControl* c = g->GetControl(i);
            if (dynamic_cast<IBWOptionMenu*>(c) && !c->IsHidden()) {
                // The control's rectangle is in layout units and the pointer moves in pixels. The
                // scale is read at each click because the Window Size command changes it between
                // two clicks.
                const IRECT r = c->GetRECT().GetScaled(g->GetTotalScale());
                // Moved in anew, and never the second click of a double click.
                screen.moveTo(0, 0);
                pumpFor(int(DoubleClickDetector::kIntervalMs) + 50);
                screen.moveTo(int(r.MW()), int(r.MH()));
                pumpFor(30);
                // A click the editor sees whole before its timer opens the menu.
                screen.button(1, true);
                window.processEvents();
                screen.button(1, false);
                window.processEvents();
                return;
            }
        }
        ADD_FAILURE() << "no option menu shown";
    }

    // Downs from nothing chosen to a row, skipping what keys skip.
    int downsTo(int row) const
    {
        // With an empty clipboard, Save Program at row 5 counts rows 0, 2, 4 and 5, which makes 4
        // Downs; once a program is copied, row 1 counts too and it takes 5. For a row that is
        // itself disabled the count ends on the selectable row before it, so the state must enable
        // the row first.
        int downs = 0;
        for (int r = 0; r <= row; ++r)
            downs += selectable(r) ? 1 : 0;
        return downs;
    }
    bool selectable(int row) const
    {
        for (int s : kSeparators)
            if (row == s)
                return false;
        // Read from the instrument as it is now, not as it will be when the keys are sent. A pick
        // built before the command that enables its row would therefore miscount.
        const bool noStartupBank = plug->startupBankPath.GetLength() == 0;
        if (row == kPasteProgram)
            return plug->clipboardChunk.Size() != 0;
        if (row == kLoadStartupBank || row == kUnselectStartupBank)
            return !noStartupBank;
        return true;
    }
    std::function<bool()> menus(size_t n)
    {
        // The count must match exactly: 1 means the menu alone, 2 that its submenu is open as
        // well.
        return [this, n] { return desk.windows(true).size() == n; };
    }
    std::function<bool()> boxTitled(std::string caption)
    {
        return [this, caption] {
            const auto shown = desk.windows(false);
            // The last window listed is the one compared, and the empty check comes first because
            // back() on an empty vector is undefined.
            return !shown.empty() && desk.title(shown.back().window) == caption;
        };
    }
    // The row chosen, or in its submenu the item that many Downs reach.
    std::vector<Script::Step> pick(int row, int subDowns = 0)
    {
        // The first Down waits for the menu's window, as a key sent earlier would find no menu to
        // act on. It is already one of the counted Downs, which is why the loop starts at 1.
        std::vector<Script::Step> steps{{menus(1), [this] { desk.tap(XK_Down); }}};
        for (int i = 1; i < downsTo(row); ++i)
            steps.push_back({nullptr, [this] { desk.tap(XK_Down); }});
        if (subDowns > 0) {
            steps.push_back({nullptr, [this] { desk.tap(XK_Right); }});
            // The submenu needs the same wait for its own window. With subDowns 2 the keys after
            // the row is reached are Right, Down, Down and Return.
            steps.push_back({menus(2), [this] { desk.tap(XK_Down); }});
            for (int i = 1; i < subDowns; ++i)
                steps.push_back({nullptr, [this] { desk.tap(XK_Down); }});
        }
        steps.push_back({nullptr, [this] { desk.tap(XK_Return); }});
        return steps;
    }
    // A box with this caption answered by a key.
    Script::Step answer(const char* caption, KeySym key)
    {
        // Waiting for the caption keeps the key from going to the menu that is still closing, and
        // makes a wrong box stop the script instead of being answered.
        return {boxTitled(caption), [this, key] { desk.tap(key); }};
    }

    // Opens the menu, runs the steps and fails any popup they did not expect.
    void choose(std::vector<Script::Step> steps, const std::string& what)
    {
        SCOPED_TRACE(what);
        // Taken before the extra step is added, so n counts the caller's steps alone and the
        // catch-all is not required to run.
        const size_t n = steps.size();
        steps.push_back({[this] { return window.popupShown(); },
                         [this, what] {
                             ADD_FAILURE() << what << ": a popup the script did not expect";
                             window.closePopups();
                         }});
        // The script must exist before the click, since the menu may open during the pumping that
        // follows. It lives to the end of this method, so the extra step can still catch a late
        // popup in the last pumpFor.
        Script script(std::move(steps), &window);
        clickOptionMenu();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The 10 seconds bound a step whose condition is not met; the count below then reports the
        // failure instead of the test hanging.
        while (script.stepsDone() < n && std::chrono::steady_clock::now() < end) {
            pumpOnce();
        }
        EXPECT_EQ(script.stepsDone(), n) << "every step ran";
        pumpFor(50);
        EXPECT_FALSE(window.popupShown());
    }

    double cutoff() const { return plug->GetParam(kVCFCutoff)->Value(); }

    test::TestScreen screen;
    test::Desk desk;
    X11Window window;
    ScriptedFileDialog dialog;
    // Members are constructed in the order declared: boxes needs window, and prompt needs both
    // dialog and boxes, so these lines must keep their order.
    PopupMessageBoxes boxes{window};
    FilePrompt prompt{{&dialog}, boxes};
    std::vector<std::string> urls;
    std::string files;
};

TEST_F(OptionMenuWindow, ProgramsAndBanksRoundTripThroughTheSaveDialogsRules)
{
    plug->ModifyCurrentPreset("Window Lead");
    setPlain(kVCFCutoff, 40.0);
    // Read back instead of using 40.0, so the comparison holds whatever rounding the parameter
    // applies.
    const double saved = cutoff();
    dialog.choose(files + "/Lead");
    choose(pick(kSaveProgram), "Save Program");
    ASSERT_TRUE(fs::exists(files + "/Lead.fxp")) << "the extension added";
    iplug::IByteChunk record;
    EXPECT_TRUE(plug->getChunkFromFXP((files + "/Lead.fxp").c_str(), record)) << "the reader's rules accept it";

    // The same name again: replaced only after the question's Yes.
    setPlain(kVCFCutoff, 60.0);
    // The file holds the value of 40 now and of 60 after the second save. Loading while the knob
    // stands at 90 can then tell a replaced file from an untouched one and from a load that did
    // nothing.
    const double replaced = cutoff();
    dialog.choose(files + "/Lead");
    auto steps = pick(kSaveProgram);
    steps.push_back(answer("Replace File", XK_Return));
    choose(steps, "Save Program over the file");

    setPlain(kVCFCutoff, 90.0);
    dialog.choose(files + "/Lead.fxp");
    choose(pick(kLoadProgramMenu, 1), "Load Program");
    EXPECT_DOUBLE_EQ(cutoff(), replaced);
    EXPECT_NE(cutoff(), saved);

    plug->ModifyCurrentPreset("Bank Sound");
    dialog.choose(files + "/Mine");
    choose(pick(kSaveBank), "Save Bank");
    ASSERT_TRUE(fs::exists(files + "/Mine.fxb"));
    iplug::IByteChunk records;
    EXPECT_TRUE(plug->getChunkFromFXB((files + "/Mine.fxb").c_str(), records));
    plug->ModifyCurrentPreset("Renamed");
    dialog.choose(files + "/Mine.fxb");
    choose(pick(kLoadBankMenu, 1), "Load Bank");
    EXPECT_STREQ(plug->GetPresetName(plug->GetCurrentPresetIdx()), "Bank Sound");
    // Each scripted path was taken, so no command went by without asking for its file.
    EXPECT_EQ(dialog.answersLeft(), 0u);
}

TEST_F(OptionMenuWindow, TheStartupBankSetAndUnsetSurvivesANewInstance)
{
    plug->ModifyCurrentPreset("Startup Sound");
    dialog.choose(files + "/start");
    choose(pick(kSaveBank), "Save Bank");
    dialog.choose(files + "/start.fxb");
    choose(pick(kSelectStartupBank), "Select Startup Bank");
    // Rows 10 and 11 become selectable through the startup path, so the picks for them are built
    // after this.
    reopenAsNewInstance();
    EXPECT_EQ(plug->startupBankPath.str(), files + "/start.fxb");
    EXPECT_STREQ(plug->GetPresetName(0), "Startup Sound") << "the new instance starts from it";

    plug->ModifyCurrentPreset("Edited");
    auto steps = pick(kLoadStartupBank);
    steps.push_back(answer("Load Startup Bank", XK_Return));
    choose(steps, "Load Startup Bank");
    EXPECT_STREQ(plug->GetPresetName(0), "Startup Sound");

    steps = pick(kUnselectStartupBank);
    steps.push_back(answer("Unselect Startup Bank", XK_Return));
    choose(steps, "Unselect Startup Bank");
    reopenAsNewInstance();
    EXPECT_EQ(plug->startupBankPath.str(), "");
}

TEST_F(OptionMenuWindow, TheSettingsCommandsChangeTheIni)
{
    // The setting is a pointer to a member of Synth, so one loop serves all four flags;
    // *plug.*c.setting reads as (*plug).*c.setting.
    struct Case {
        int row, subDowns;
        std::atomic<bool> Synth::*setting;
        const char* key;
    };
    const Case cases[] = {
        {kMidiMenu, 1, &Synth::midiThru, "MIDI Thru="},
        {kMidiMenu, 2, &Synth::ignoreProgramChange, "Ignore Program Change="},
        {kShowAllParameters, 0, &Synth::showParameters, "Show Parameters="},
        {kOpenAltView, 0, &Synth::openAltView, "Open Alt View="},
    };
    for (const Case& c : cases) {
        // The opposite of the present value, so the check does not depend on the defaults. A flag
        // that was false must end as true and give a line such as "MIDI Thru=true".
        const bool expected = !(*plug.*c.setting).load();
        choose(pick(c.row, c.subDowns), c.key);
        EXPECT_EQ((*plug.*c.setting).load(), expected) << c.key;
        EXPECT_NE(scratch.readIni().find(c.key + std::string(expected ? "true" : "false")), std::string::npos)
            << c.key << '\n' << scratch.readIni();
    }

    // The editor opens at its 100% size; the menu's sizes are parts of it.
    const float scale = plug->GetUI()->GetDrawScale() * 0.75f;
    choose(pick(kWindowSizeMenu, 2), "Window Size 75%");
    EXPECT_FLOAT_EQ(plug->GetUI()->GetDrawScale(), scale);
    char scaleKey[32];
    // The ini is searched as text, so the number must be printed the same way, with six decimals:
    // a scale of 0.75 gives "Scale=0.750000".
    std::snprintf(scaleKey, sizeof scaleKey, "Scale=%f", double(scale));
    auto steps = pick(kSaveWindowSize);
    steps.push_back(answer("Save Window Size", XK_Return));
    choose(steps, "Save Window Size");
    EXPECT_NE(scratch.readIni().find(scaleKey), std::string::npos) << scratch.readIni();

    plug->ccMap[7] = 0;
    steps = pick(kSaveConfig);
    steps.push_back(answer("Save Configuration", XK_Return));
    choose(steps, "Save Configuration");
    EXPECT_NE(scratch.readIni().find("CC7=0"), std::string::npos) << scratch.readIni();
    // Changed in memory after saving, so the 0 found after the reload can only have come from the
    // file.
    plug->ccMap[7] = -1;
    steps = pick(kReloadConfig);
    steps.push_back(answer("Reload Configuration", XK_Return));
    choose(steps, "Reload Configuration");
    EXPECT_EQ(plug->ccMap[7], 0);

    dialog.choose(files + "/[file name is ignored]");
    choose(pick(kProgramPath), "Default Path for Program Files");
    EXPECT_NE(scratch.readIni().find("Path to Program Files=" + files), std::string::npos) << scratch.readIni();
}

TEST_F(OptionMenuWindow, TheProgramAndFactoryCommandsAskInTheRealBox)
{
    // The reference instance below gets the same path, so both restore their factory sounds from
    // the same bundle.
    plug->bundlePath.Set(MORVAX_BUNDLE_PARENT);
    setPlain(kVCFCutoff, 20.0);
    choose(pick(kCopyProgram), "Copy Program");
    setPlain(kVCFCutoff, 80.0);
    // Built after the copy, because the filled clipboard makes row 1 selectable: 2 Downs reach it.
    // Later picks in this test count that row as well.
    auto steps = pick(kPasteProgram);
    steps.push_back(answer("Paste Program", XK_Return));
    choose(steps, "Paste Program");
    EXPECT_DOUBLE_EQ(plug->GetParam(kVCFCutoff)->Value(), 20.0);

    steps = pick(kInitProgram);
    steps.push_back(answer("Initialize Program", XK_Return));
    choose(steps, "Init Program");
    EXPECT_STREQ(plug->GetPresetName(plug->GetCurrentPresetIdx()), "Program 1-1");

    // A second instance restores the same bank directly, so the expected name is computed and not
    // written down here.
    Morvax reference{iplug::InstanceInfo{}};
    reference.bundlePath.Set(MORVAX_BUNDLE_PARENT);
    reference.restoreFactorySounds(Properties::SolvaneBank);
    steps = pick(kLoadBankMenu, 4); // over the separator to the third bank
    steps.push_back(answer("Restore Solvane's Factory Sounds", XK_Return));
    choose(steps, "Restore Factory Sounds");
    EXPECT_STREQ(plug->GetPresetName(5), reference.GetPresetName(5));

    plug->ModifyCurrentPreset("Renamed");
    steps = pick(kLoadProgramMenu, 4);
    // Answered with n, so the edited name must still be there afterwards.
    steps.push_back(answer("Restore Solvane's Factory Program", XK_n));
    choose(steps, "Restore Factory Program, answered No");
    EXPECT_STREQ(plug->GetPresetName(plug->GetCurrentPresetIdx()), "Renamed");
}

class OptionMenuUpdateCheck : public OptionMenuWindow {
protected:
    static void SetUpTestSuite() { startSuiteServer(server, MORVAX_TLS_SERVER); }
    static void TearDownTestSuite() { stopSuiteServer(server); }
    void SetUp() override
    {
        OptionMenuWindow::SetUp();
        // Set after the base has opened the editor and before any command runs; the port comes as
        // text and is converted here.
        Update::setServerForTesting("127.0.0.1", std::stoi(server->port()), server->caFile(), 1500);
    }
    void TearDown() override
    {
        // The server is shared by the whole suite, so an answer left behind would still be there
        // for the next test.
        std::remove((server->folder() + "/answer").c_str());
        Update::setServerForTesting("", 0, "");
        OptionMenuWindow::TearDown();
    }
    static void serve(int status, const std::string& body)
    {
        // The file's first line is the status and the word "whole", the rest is the body: "200
        // whole", then "1001". The temporary stream closes at the end of the statement, so the
        // file is complete before the menu is clicked.
        std::ofstream(server->folder() + "/answer", std::ios::binary) << status << " whole\n" << body;
    }
    static inline LoopbackTlsServer* server = nullptr;
};

TEST_F(OptionMenuUpdateCheck, AnswersInTheRealBoxAndOnlyYesOpensTheDownloadPage)
{
    serve(200, "1001");
    auto steps = pick(kGoOnlineMenu, 1);
    steps.push_back(answer("New Version of Morvax Detected", XK_n));
    choose(steps, "Check Online for Update, No");
    EXPECT_TRUE(urls.empty()) << "No opens nothing";

    serve(200, "1001");
    steps = pick(kGoOnlineMenu, 1);
    steps.push_back(answer("New Version of Morvax Detected", XK_Return));
    choose(steps, "Check Online for Update, Yes");
    EXPECT_EQ(urls, std::vector<std::string>{"https://127.0.0.1:" + server->port() + "/music/vst.html"});

    // The body alone would look like a version number, but with status 503 the box must carry the
    // plain caption and not announce a new version.
    serve(503, "1012");
    steps = pick(kGoOnlineMenu, 1);
    steps.push_back(answer("Check Online for Update", XK_Return));
    choose(steps, "Check Online for Update, a busy server");

    urls.clear();
    choose(pick(kGoOnlineMenu, 2), "Visit the web site");
    EXPECT_EQ(urls, std::vector<std::string>{Update::homePage()});
    // Searching backwards from position 0 can match at the very start and nowhere else, so this
    // tests the prefix.
    EXPECT_EQ(urls.front().rfind("https://", 0), 0u);
}

} // namespace
