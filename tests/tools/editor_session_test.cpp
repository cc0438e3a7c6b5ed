// The headless host's editor mode under a virtual X server: its steps reach
// the editor as a user's pointer and keys at the positions given, its own
// resizes follow the editor's, its pictures show what the window shows; and
// the command itself opens the built module's editor and draws it.
#include "editor/layout_tables.h"
#include "host/editor_session.h"
#include "support/scratch_folder.h"
#include "support/scratch_home.h"
#include "support/test_x_host.h"

#include <X11/keysym.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

using host::EditorStep;
using Kind = iplug::igraphics::PointerEvent::Kind;

// Builds a step through the same parser the command uses. Tests that expect a step to fail when
// run also come through here, so such a step must still be well formed; a parse error is a test
// failure of its own.
EditorStep step(const std::string& name, const std::string& value = "")
{
    EditorStep s;
    std::string error;
    EXPECT_TRUE(host::parseEditorStep(name, value, s, error)) << error;
    return s;
}

// A size of 0 x 0 means that the file could not be read, which then fails the size checks of the
// test.
struct Picture {
    int width = 0, height = 0;
    uint32_t centre = 0;
};

Picture readPng(const std::string& path)
{
    // cairo returns an error surface rather than null, so the status decides whether there is an
    // image, and the surface is destroyed in both cases.
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    Picture p;
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        p.width = cairo_image_surface_get_width(s);
        p.height = cairo_image_surface_get_height(s);
        // Rows are found by the stride, as cairo may pad them. For a picture of 1032 x 588 the
        // pixel read is at 516, 294; the mask drops the byte above the colour.
        const unsigned char* row = cairo_image_surface_get_data(s) + (p.height / 2) * cairo_image_surface_get_stride(s);
        p.centre = reinterpret_cast<const uint32_t*>(row)[p.width / 2] & 0xFFFFFF;
    }
    cairo_surface_destroy(s);
    return p;
}

// Opens a session on a fake editor, so that a test can run steps and then read which events
// arrived.
class EditorSessionTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(session.open(vst3::createEditorView("editor", &editor, nullptr), error)) << error;
        // Events that came in while the window opened would otherwise be taken for those of the
        // test's first step.
        editor.pointer.clear();
    }
    // Records a failure with the step's own error and also returns it, so a caller can stop with
    // ASSERT_TRUE. A step that is meant to fail has to go to session.run directly.
    bool run(const std::string& name, const std::string& value = "")
    {
        std::string error;
        const bool ok = session.run(step(name, value), error);
        EXPECT_TRUE(ok) << name << " " << value << ": " << error;
        return ok;
    }
    // The first pointer event of a kind from `from` on, or none.
    const iplug::igraphics::PointerEvent* find(Kind kind, size_t from = 0) const
    {
        // The result points into the vector and is valid just until another event is recorded;
        // look it up again after running a further step.
        for (size_t i = from; i < editor.pointer.size(); ++i)
            if (editor.pointer[i].kind == kind)
                return &editor.pointer[i];
        return nullptr;
    }

    // Members are destroyed in reverse order, so the session ends before the loop it was made with
    // and the editor its view belongs to.
    test::FakeEditor editor;
    host::RunLoop loop;
    host::EditorSession session{loop, nullptr};
    ScratchFolder folder;
};

TEST_F(EditorSessionTest, ClicksReachTheEditorWithTheirButtonWhereTheyWereAimed)
{
    const struct {
        const char* name;
        const char* at;
        int button;
        double x, y;
    } cases[] = {
        {"click", "100,50", 1, 100, 50},
        {"right-click", "300,200", 3, 300, 200},
        {"double-click", "700,400", 1, 700, 400},
    };
    for (const auto& c : cases) {
        // Remembers where this case's events begin, so a press from the case before is not found
        // again.
        const size_t from = editor.pointer.size();
        ASSERT_TRUE(run(c.name, c.at));
        // For the double click this is its first press, which must arrive as a plain Down; the
        // second arrives as DoubleClick and is checked after the loop.
        const auto* down = find(Kind::Down, from);
        const auto* up = find(Kind::Up, from);
        // An assertion, since both pointers are read next.
        ASSERT_TRUE(down && up) << c.name;
        EXPECT_EQ(down->button, c.button) << c.name;
        EXPECT_EQ(up->button, c.button) << c.name;
        EXPECT_DOUBLE_EQ(down->x, c.x) << c.name;
        EXPECT_DOUBLE_EQ(down->y, c.y) << c.name;
    }
    EXPECT_TRUE(find(Kind::DoubleClick)) << "the double click's second press is one";
}

TEST_F(EditorSessionTest, ADragHoldsTheButtonFromItsStartToItsEnd)
{
    ASSERT_TRUE(run("drag", "200,300,260,100"));
    const auto* down = find(Kind::Down);
    const auto* up = find(Kind::Up);
    ASSERT_TRUE(down && up);
    EXPECT_DOUBLE_EQ(down->x, 200);
    EXPECT_DOUBLE_EQ(down->y, 300);
    EXPECT_DOUBLE_EQ(up->x, 260);
    EXPECT_DOUBLE_EQ(up->y, 100);
    // Counts just the moves that report the left button held; the move to the starting point, made
    // before the press, does not count.
    int heldMoves = 0;
    for (const auto& e : editor.pointer)
        heldMoves += e.kind == Kind::Move && e.left;
    EXPECT_GE(heldMoves, 5) << "the pointer moves in steps with the button held";
}

TEST_F(EditorSessionTest, APressIsHeldUntilItsRelease)
{
    ASSERT_TRUE(run("press", "50,60"));
    // Gives the loop time to deliver a release that should not be there before its absence is
    // checked.
    ASSERT_TRUE(run("wait", "100"));
    EXPECT_TRUE(find(Kind::Down));
    EXPECT_FALSE(find(Kind::Up));
    ASSERT_TRUE(run("release"));
    EXPECT_TRUE(find(Kind::Up));
}

TEST_F(EditorSessionTest, TheWheelTurnsByItsClicksEitherWay)
{
    ASSERT_TRUE(run("wheel", "100,100,2"));
    ASSERT_TRUE(run("wheel", "100,100,-1"));
    double total = 0;
    int notches = 0;
    for (const auto& e : editor.pointer)
        if (e.kind == Kind::Wheel) {
            total += e.wheelDelta;
            ++notches;
        }
    // Each notch arrives as an event of its own: two up and one down make three events, and their
    // deltas of 1, 1 and -1 add up to 1.
    EXPECT_EQ(notches, 3);
    EXPECT_DOUBLE_EQ(total, 1.0);
}

TEST_F(EditorSessionTest, KeysArePressedAndReleasedByTheirNames)
{
    ASSERT_TRUE(run("click", "10,10")); // the pointer over the editor, where keys go
    // Leaves just the events of the next step, so index 0 is the press and index 1 the release.
    editor.keys.clear();
    ASSERT_TRUE(run("key", "a"));
    ASSERT_EQ(editor.keys.size(), 2u);
    EXPECT_TRUE(editor.keys[0].down);
    EXPECT_EQ(editor.keys[0].keysym, uint32_t(XK_a));
    EXPECT_FALSE(editor.keys[1].down);

    std::string error;
    // The parser takes any text as a key name; the name is looked up when the step runs, so the
    // refusal comes from there and must quote it.
    EXPECT_FALSE(session.run(step("key", "NoSuchKeyName"), error));
    EXPECT_NE(error.find("NoSuchKeyName"), std::string::npos);
}

TEST_F(EditorSessionTest, AScreenshotIsWhatTheWindowShows)
{
    editor.colour = 0x3366CC;
    // Asks for a new paint, so the picture has to wait for the colour just set.
    editor.dirty = true;
    const std::string path = folder.path() + "/shot.png";
    ASSERT_TRUE(run("screenshot", path));
    const Picture p = readPng(path);
    EXPECT_EQ(p.width, 1032);
    EXPECT_EQ(p.height, 588);
    EXPECT_EQ(p.centre, 0x3366CCu);
}

// Menus and dialogs are windows of their own over the editor: the picture is
// what the screen shows there.
TEST_F(EditorSessionTest, AScreenshotShowsWhatLiesOverTheWindow)
{
    editor.colour = 0x3366CC;
    editor.dirty = true;
    // The window spans 416 to 616 across and 194 to 394 down, so its middle is 516, 294, half of
    // 1032 x 588 and the very pixel that readPng samples.
    host::HostWindow over(416, 194, 200, 200, "over the editor"); // over the centre
    ASSERT_TRUE(over.ok());
    const std::string path = folder.path() + "/over.png", screen = folder.path() + "/screen.png";
    ASSERT_TRUE(run("screenshot", path));
    // The editor's blue here would mean that the picture came from the window's own contents and
    // not from the screen.
    EXPECT_EQ(readPng(path).centre, 0x202020u) << "the other window's background";
    ASSERT_TRUE(run("screenshot-screen", screen));
    EXPECT_EQ(readPng(screen).width, 2200) << "the virtual screen's width";
}

TEST_F(EditorSessionTest, TheHostsWindowFollowsTheEditorsSize)
{
    ASSERT_TRUE(run("size-scale", "0.5"));
    EXPECT_EQ(session.windowWidth(), 516);
    EXPECT_EQ(session.windowHeight(), 294);
    // Exactly one notice: a resize that went back and forth between host and editor would show up
    // as more.
    ASSERT_EQ(editor.resized.size(), 1u);
    EXPECT_EQ(editor.resized.back(), (test::FakeEditor::Size{516, 294}));

    // A size out of proportion is corrected by the editor through the frame,
    // and the host's window takes the corrected size.
    ASSERT_TRUE(run("size", "800,800"));
    // A square cannot keep the editor's proportion of 2064 to 1176, about 1.755, so at least one
    // correction must have come through the frame; the last one is in force.
    ASSERT_FALSE(session.frameResizes().empty());
    const vst3::ViewRect told = session.frameResizes().back();
    EXPECT_EQ(session.windowWidth(), told.right - told.left);
    EXPECT_EQ(session.windowHeight(), told.bottom - told.top);
    // The tolerance leaves room for whole pixels: 800 x 456, for instance, gives 1.754.
    EXPECT_NEAR(double(session.windowWidth()) / session.windowHeight(), 2064.0 / 1176.0, 0.005);
}

TEST(HostWindow, SizesXWouldRefuseBecomeTheNearestItTakes)
{
    host::HostWindow window(0, 0, 100, 100);
    ASSERT_TRUE(window.ok());
    // Each side is limited by itself to 1..32767: 40000 x 300 loses width but keeps its height.
    const struct {
        int w, h, expectW, expectH;
    } cases[] = {{0, -5, 1, 1}, {40000, 300, 32767, 300}, {640, 360, 640, 360}};
    for (const auto& c : cases) {
        window.resize(c.w, c.h);
        EXPECT_EQ(window.windowWidth(), c.expectW) << c.w;
        EXPECT_EQ(window.windowHeight(), c.expectH) << c.h;
    }
}

TEST_F(EditorSessionTest, AWindowOffTheScreenGivesNoPictureAndAReason)
{
    // The resize itself must succeed; just the picture is refused, as part of the window lies
    // outside the screen.
    ASSERT_TRUE(run("size-scale", "4")); // 4128 x 2352 on a smaller screen
    std::string error;
    EXPECT_FALSE(session.run(step("screenshot", folder.path() + "/off.png"), error));
    EXPECT_FALSE(error.empty());
}

TEST_F(EditorSessionTest, AReopeningRemovesTheViewAndAttachesANewOneInANewWindow)
{
    std::string error;
    // Run directly on the session, because the fixture's helper would record the expected refusal
    // as a failure.
    EXPECT_FALSE(session.run(step("reopen"), error)) << "no view to reopen with";
    EXPECT_FALSE(error.empty());

    // The new view is made on the same fake editor, so its counters run on: two openings, SetUp's
    // and this one, against a single closing.
    session.viewSource = [this] { return vst3::createEditorView("editor", &editor, nullptr); };
    ASSERT_TRUE(run("reopen"));
    EXPECT_EQ(editor.opens, 2);
    EXPECT_EQ(editor.closes, 1);
    ASSERT_TRUE(run("click", "10,10"));
    EXPECT_TRUE(find(Kind::Down)) << "the new view gets the pointer";
}

TEST_F(EditorSessionTest, TheHostSetsParametersThroughItsOwnSetter)
{
    std::string error;
    // Without a setter the step is refused rather than silently dropped.
    EXPECT_FALSE(session.run(step("set", "3=0.25"), error));
    std::vector<std::pair<vst3::ParamID, double>> set;
    session.setParameter = [&](vst3::ParamID id, double v) { set.emplace_back(id, v); };
    ASSERT_TRUE(run("set", "3=0.25"));
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0], std::make_pair(vst3::ParamID(3), 0.25));
}

TEST(EditorSessionOpen, AMissingViewIsAnErrorNotACrashAndStepsWaitForAnOpenEditor)
{
    host::RunLoop loop;
    host::EditorSession session(loop, nullptr);
    std::string error;
    EXPECT_FALSE(session.open(nullptr, error));
    EXPECT_FALSE(error.empty());
    // These steps take one number, so "1" parses for each and the refusal can come just from
    // running them without an open editor.
    for (const char* name : {"size-scale", "content-scale", "wait"}) {
        error.clear();
        EXPECT_FALSE(session.run(step(name, "1"), error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
}

// --- The command --------------------------------------------------------------

struct Outcome {
    // Stays -1 if the command could not be started, and is -1 again if a signal ended it, so a
    // crash cannot be mistaken for the exit codes 1 and 2 that the tests expect.
    int status = -1;
    std::string output;
};

Outcome morvaxHost(const std::string& arguments)
{
    Outcome r;
    // Error output is merged into the same pipe, so tests can search one text for messages of
    // either kind.
    const std::string command = std::string(MORVAX_HOST_EXE) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return r;
    char buffer[512];
    // Reads until the pipe ends, which is when fread returns 0; closing it earlier could cut off a
    // command that is still writing.
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        r.output.append(buffer, n);
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class EditorModeCommand : public testing::Test {
protected:
    std::string shot(const char* name) const { return folder.path() + "/" + name; }
    ScratchHome home; // the instrument's settings, ours to write
    ScratchFolder folder;
};

TEST_F(EditorModeCommand, OpensTheModulesEditorAndDrawsItAtTwoSizes)
{
    // Steps run in the order given, so the first picture shows the opening size and the second the
    // doubled one, 2064 x 1176.
    const Outcome r = morvaxHost("--editor --screenshot " + shot("half.png") + " --size-scale 2 --screenshot " +
                             shot("full.png") + " " MORVAX_BUNDLE_PATH);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Editor open: 1032 x 588"), std::string::npos) << r.output;
    const Picture half = readPng(shot("half.png")), full = readPng(shot("full.png"));
    EXPECT_EQ(half.width, 1032);
    EXPECT_EQ(half.height, 588);
    EXPECT_EQ(full.width, 2064);
    EXPECT_EQ(full.height, 1176);
    // 0x202020 is the bare background of a host window, so any other colour at the centre was
    // drawn by the editor.
    EXPECT_NE(half.centre, 0x202020u) << "the editor drew over the host's window";
}

TEST_F(EditorModeCommand, TheWindowTakesTheSizesTheStepsAskFor)
{
    // Both texts are looked for anywhere in the output, so a row with a reopen may name the
    // closing first. In the row with both scales, 1032 is halved to 516 and then doubled, which
    // ends at the opening size.
    const struct {
        const char* steps;
        const char* opened;
        const char* closed;
    } cases[] = {
        {"", "Editor open: 1032 x 588", "Editor closed: 1032 x 588"},
        {"--content-scale 2", "Editor open: 2064 x 1176", "Editor closed: 2064 x 1176"}, // told before opening
        {"--size 774,441", "Editor open: 1032 x 588", "Editor closed: 774 x 441"},
        {"--size-scale 0.5 --content-scale 2", "Editor open: 1032 x 588", "Editor closed: 1032 x 588"},
        {"--size 774,441 --reopen", "Editor closed: 774 x 441", "Editor open: 1032 x 588"},
        {"--set 65537=0.31746 --reopen", "Program 3-5", "Editor open: 1032 x 588"},
    };
    for (const auto& c : cases) {
        const Outcome r = morvaxHost(std::string("--editor ") + c.steps + " " MORVAX_BUNDLE_PATH);
        ASSERT_EQ(r.status, 0) << c.steps << "\n" << r.output;
        EXPECT_NE(r.output.find(c.opened), std::string::npos) << c.steps << "\n" << r.output;
        EXPECT_NE(r.output.find(c.closed), std::string::npos) << c.steps << "\n" << r.output;
    }
}

TEST_F(EditorModeCommand, TheSecondViewShowsItsOwnBackground)
{
    ASSERT_EQ(morvaxHost("--editor --screenshot " + shot("first.png") + " " MORVAX_BUNDLE_PATH).status, 0);
    // Written between two runs: each run is a new process, so the second one finds the setting
    // when it starts.
    home.writeIni("[Editor]\nOpen Alt View=true\n");
    ASSERT_EQ(morvaxHost("--editor --screenshot " + shot("second.png") + " " MORVAX_BUNDLE_PATH).status, 0);
    const Picture first = readPng(shot("first.png")), second = readPng(shot("second.png"));
    EXPECT_EQ(second.width, 1032);
    EXPECT_NE(first.centre, second.centre);
}

TEST_F(EditorModeCommand, StepsComeFromAScriptFile)
{
    const std::string script = folder.path() + "/steps.txt";
    FILE* f = std::fopen(script.c_str(), "w");
    ASSERT_TRUE(f);
    std::fprintf(f, "click 500,300\nwait 20\nscreenshot %s\n", shot("scripted.png").c_str());
    // Closed before the command runs, so that the script is completely on disk when it is read.
    std::fclose(f);
    const Outcome r = morvaxHost("--editor --script " + script + " " MORVAX_BUNDLE_PATH);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(readPng(shot("scripted.png")).width, 1032);
}

// The first view's cutoff slider (not stepped), dragged up through the
// editor mode, reaches the host as one gesture.
TEST_F(EditorModeCommand, ASliderDragReachesTheHostAsOneGesture)
{
    // The slider is found by kind and label in the layout tables, so the test follows it if it
    // moves; a row without a label is skipped before a string is made from it.
    const Layout::ControlRow* slider = nullptr;
    for (const Layout::ControlRow& row : Layout::firstViewControls())
        if (row.kind == Layout::Kind::Slider && row.label && std::string(row.label) == "CUTOFF")
            slider = &row;
    ASSERT_TRUE(slider);
    // The sum of two edges over 4 is their middle at half size: edges at 400 and 440 have their
    // middle at 420, which is 210 in the window.
    const Layout::Rect b = Layout::boundsOf(*slider);
    // The window opens at half the layout's size.
    const int x = (b.left + b.right) / 4, y = (b.top + b.bottom) / 4;
    // The x stays the same and y grows downwards, so 40 less drags the slider straight up.
    const std::string drag = std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(x) + "," +
                             std::to_string(y - 40);
    const Outcome r = morvaxHost("--editor --drag " + drag + " --edits " MORVAX_BUNDLE_PATH);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string id = std::to_string(slider->paramIdx);
    const auto count = [&](const std::string& text) {
        size_t n = 0;
        for (size_t at = r.output.find(text); at != std::string::npos; at = r.output.find(text, at + 1))
            ++n;
        return n;
    };
    // The line end after the id, like the space in the perform text, keeps an id such as 1 from
    // matching 12.
    EXPECT_EQ(count("Edit: begin " + id + "\n"), 1u) << r.output;
    EXPECT_EQ(count("Edit: end " + id + "\n"), 1u) << r.output;
    // Two or more changes show that the value follows the pointer during the drag instead of
    // jumping once at its end.
    EXPECT_GE(count("Edit: perform " + id + " "), 2u) << r.output;
    // The first begin must precede the first change, and the last change must precede the end, so
    // no change falls outside the gesture.
    EXPECT_LT(r.output.find("Edit: begin"), r.output.find("Edit: perform")) << r.output;
    EXPECT_LT(r.output.rfind("Edit: perform"), r.output.find("Edit: end")) << r.output;
}

TEST_F(EditorModeCommand, BadStepsAreRefusedBeforeAnythingOpens)
{
    // A click short of a number, a wait followed by a path instead of a time, steps without the
    // editor mode and a script that does not exist: each must give 2, the code for a refused
    // command line.
    const char* cases[] = {
        "--editor --click 1 " MORVAX_BUNDLE_PATH,
        "--editor --wait " MORVAX_BUNDLE_PATH " extra.mid",
        "--click 1,2 " MORVAX_BUNDLE_PATH " in.mid out.wav", // steps without the editor mode
        "--editor --script /nonexistent/steps.txt " MORVAX_BUNDLE_PATH,
    };
    for (const char* c : cases)
        EXPECT_EQ(morvaxHost(c).status, 2) << c;
}

TEST_F(EditorModeCommand, AFailingStepFailsTheRun)
{
    const Outcome r = morvaxHost("--editor --key NoSuchKeyName " MORVAX_BUNDLE_PATH);
    // The key name is well formed as a step and fails just when it is run, so the code is 1, not
    // the 2 of a refused command line.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("NoSuchKeyName"), std::string::npos) << r.output;
}

} // namespace
