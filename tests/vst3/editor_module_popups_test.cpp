// The built module's editor in a real window, through its popups: menus and
// the text entry run nested loops on the editor's own connection, so a
// second connection of the test's, on a thread of its own, waits for each
// popup and answers it through XTest as a user would.

#include <gtest/gtest.h>

#include "host/plugin_host.h"
#include "support/scratch_folder.h"
#include "support/scratch_home.h"
#include "support/test_x_host.h"
#include "support/x_desk.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace vst3;

constexpr ParamID kProgramId = 65537;
constexpr int kParentX = 40, kParentY = 30; // the test host's window on the screen

// A user at a second connection: each step waits until its popup shows,
// then acts. A step never ready fails the test and leaves the popup alone
// (the test host's time-out then ends the click).
class User {
public:
    struct Step {
        std::function<bool(User&)> ready;
        std::function<void(User&)> act;
    };
    User() : d(desk.display()) {}
    ~User() { finish(); }
    void start(std::vector<Step> steps)
    {
        failed = false;
        worker = std::thread([this, steps = std::move(steps)] {
            for (const Step& s : steps) {
                if (!waitFor([&] { return !s.ready || s.ready(*this); })) {
                    failed = true;
                    return;
                }
                pause();
                s.act(*this);
            }
            // A popup the steps left open would hold the test for ever.
            if (!waitFor([&] { return menus() == 0; })) {
                failed = true;
                tap(XK_Escape, 3);
            }
        });
    }
    bool ok() const { return d != nullptr; }
    // True when every step ran and the popups closed.
    bool finish()
    {
        if (worker.joinable())
            worker.join();
        return !failed;
    }

    size_t menus() { return shownMenus().size(); }
    // The pixels of a row of the first shown menu level (rows of 22 below a
    // 3 pixel edge, separators of 9), from its left edge to `width`.
    std::vector<unsigned long> menuRow(int rowTop, int width)
    {
        std::vector<unsigned long> pixels;
        const Window menu = firstMenu();
        XImage* image = menu ? XGetImage(d, menu, 0, 3 + rowTop, unsigned(width), 22, AllPlanes, ZPixmap) : nullptr;
        if (!image)
            return pixels;
        for (int y = 0; y < 22; ++y)
            for (int x = 0; x < width; ++x)
                pixels.push_back(XGetPixel(image, x, y));
        XDestroyImage(image);
        return pixels;
    }
    // Windows inside the editor's: the text entry.
    size_t editorChildren(unsigned long editor) { return desk.childCount(Window(editor)); }
    // Viewable override-redirect windows, bottom first: the shown menu
    // levels. The server is held meanwhile, so that no window listed goes
    // before it is asked about.
    std::vector<Window> shownMenus()
    {
        std::vector<Window> found;
        XGrabServer(d);
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count);
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && a.override_redirect)
                found.push_back(children[i]);
        }
        XUngrabServer(d);
        XSync(d, False);
        if (children)
            XFree(children);
        return found;
    }
    Window firstMenu()
    {
        const std::vector<Window> shown = shownMenus();
        return shown.empty() ? 0 : shown.front();
    }
    // A click in the middle of a row of the first shown menu level, after
    // the release of the press that opened it.
    void clickMenuRow(int rowTop)
    {
        XTestFakeButtonEvent(d, 1, False, 0);
        XWindowAttributes a{};
        const Window menu = firstMenu();
        if (!menu || !XGetWindowAttributes(d, menu, &a))
            return;
        XTestFakeMotionEvent(d, DefaultScreen(d), a.x + 60, a.y + 3 + rowTop + 11, 0);
        XSync(d, False);
        pause();
        XTestFakeButtonEvent(d, 1, True, 0);
        XTestFakeButtonEvent(d, 1, False, 0);
        XSync(d, False);
    }
    void tap(KeySym sym, int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            desk.tap(sym);
            pause();
        }
    }
    void type(const char* ascii)
    {
        for (; *ascii; ++ascii)
            tap(KeySym(*ascii));
    }

    static std::function<bool(User&)> menusShown(size_t n)
    {
        return [n](User& u) { return u.menus() == n; };
    }

private:
    static void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(40)); }
    static bool waitFor(const std::function<bool()>& done)
    {
        for (int i = 0; i < 150; ++i) {
            if (done())
                return true;
            pause();
        }
        return false;
    }

    test::Desk desk; // the connection, which waits a moment for a busy server
    Display* d;
    std::thread worker;
    std::atomic<bool> failed{false};
};

class ModuleEditorPopupsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(screen.ok() && user.ok()) << "no X display: run under xvfb-run";
        std::string error;
        module = host::Module::load(MORVAX_BUNDLE_PATH, error);
        ASSERT_TRUE(module) << error;
        plug = std::make_unique<host::PluginHost>(*module);
        ASSERT_TRUE(plug->valid());
        view = plug->controller->createView("editor");
        ASSERT_NE(view, nullptr);
        view->setFrame(&frame);
        ASSERT_EQ(view->attached(screen.parent(), "X11EmbedWindowID"), kResultOk);
        ASSERT_TRUE(runLoop.runUntil([&] { return screen.pixel(516, 294) != 0; }));
    }
    void TearDown() override
    {
        screen.parkPointer();
        if (view) {
            view->removed();
            view->setFrame(nullptr);
            view->release();
        }
        plug.reset();
    }

    // A press and release at a point of the layout, on the window at scale
    // 0.5; a popup the press opens is answered by the user's steps.
    void click(float x, float y, std::vector<User::Step> steps = {}, int button = 1)
    {
        screen.moveTo(int(x / 2), int(y / 2));
        if (!steps.empty())
            user.start(std::move(steps));
        screen.button(button, true);
        runLoop.runFor(30);
        screen.button(button, false);
        runLoop.runFor(30);
        EXPECT_TRUE(user.finish()) << "a popup the steps wait for never showed";
    }
    double normalized(ParamID id) const { return plug->controller->getParamNormalized(id); }
    int program() const { return int(normalized(kProgramId) * 63 + 0.5); }
    std::string programName(int index)
    {
        String128 name{};
        std::string out;
        if (plug->units && plug->units->getProgramName(1, index, name) == kResultOk)
            for (int i = 0; name[i]; ++i)
                out += char(name[i]);
        return out;
    }

    ScratchHome home;
    test::TestScreen screen;
    User user;
    test::TestRunLoop runLoop;
    test::TestFrame frame{&runLoop};
    std::unique_ptr<host::Module> module;
    std::unique_ptr<host::PluginHost> plug;
    IPlugView* view = nullptr;
};

// Bank "61 - 68" (the sixth) and its third program: program 42.
TEST_F(ModuleEditorPopupsTest, TheProgramMenuSelectsAProgram)
{
    click(966, 1016, {{User::menusShown(1), [](User& u) { u.tap(XK_Down, 6); }},
                      {nullptr, [](User& u) { u.tap(XK_Right); }},
                      {User::menusShown(2), [](User& u) { u.tap(XK_Down, 3); }},
                      {nullptr, [](User& u) { u.tap(XK_Return); }}});
    EXPECT_EQ(program(), 42);
    EXPECT_EQ(user.menus(), 0u) << "every level closed";
}

// A right click where no control lies opens the size menu; its second
// item is "75%".
TEST_F(ModuleEditorPopupsTest, TheSizeMenusThreeQuartersResizesTheWindow)
{
    click(1220, 960, {{User::menusShown(1), [](User& u) { u.tap(XK_Down, 2); }},
                      {nullptr, [](User& u) { u.tap(XK_Return); }}}, 3);
    EXPECT_TRUE(runLoop.runUntil([&] { return screen.childSize() == test::FakeEditor::Size{774, 441}; }))
        << screen.childSize().width << " x " << screen.childSize().height;
    ViewRect r{};
    view->getSize(&r);
    EXPECT_EQ(r.right - r.left, 774);
    EXPECT_EQ(r.bottom - r.top, 441);
}

// The entry shows the name selected: what is typed replaces it.
TEST_F(ModuleEditorPopupsTest, TheNameFieldRenamesTheProgram)
{
    const unsigned long editor = screen.child();
    click(872, 158, {{[editor](User& u) { return u.editorChildren(editor) == 1; }, [](User& u) { u.type("warm pad"); }},
                     {nullptr, [](User& u) { u.tap(XK_Return); }}});
    EXPECT_EQ(programName(0), "warm pad");
    EXPECT_EQ(user.editorChildren(editor), 0u) << "the entry closed";
}

// --- The second view's browser ---------------------------------------------------

// Layout points of the browser, at the middle of a row or cell.
constexpr float kFileRowX = 1770, kCellX = 256;
constexpr float rowY(int row) { return 685 + 34 * row + 16; }

class ModuleBrowserTest : public ModuleEditorPopupsTest {
protected:
    void SetUp() override
    {
        ModuleEditorPopupsTest::SetUp();
        if (HasFatalFailure())
            return;
        click(35, 28); // the view switch
    }
    void clickFile(int row) { click(kFileRowX, rowY(row)); }
    void clickCell(int line, int column = 0) { click(kCellX + 416 * column, rowY(line)); }
    std::string currentName() { return programName(program()); }
    bool hostShowsTheValues() { return plug->shownValues() == plug->currentValues(); }
};

// The factory button lists the three banks; a bank lists its 64 programs,
// 39 to a page; a cell loads its program into the current one and the host
// hears of it.
TEST_F(ModuleBrowserTest, FactoryBanksListTheirProgramsAndACellLoadsIntoTheCurrentProgram)
{
    click(1430, 712); // "FACTORY"
    const std::vector<double> before = plug->currentValues();
    std::vector<std::string> firsts;
    for (int bank = 0; bank < 3; ++bank) {
        clickFile(bank);
        plug->handler.restarts.clear();
        clickCell(0);
        EXPECT_FALSE(plug->handler.restarts.empty()) << "bank " << bank << ": the host is told";
        EXPECT_TRUE(hostShowsTheValues()) << "bank " << bank;
        EXPECT_EQ(program(), 0) << "loaded into the current program";
        firsts.push_back(currentName());
    }
    EXPECT_NE(plug->currentValues(), before) << "the sound changed";
    EXPECT_NE(firsts[0], firsts[1]);
    EXPECT_NE(firsts[1], firsts[2]);
    // A fourth row holds no bank: the third stays listed.
    clickFile(3);
    clickCell(0);
    EXPECT_EQ(currentName(), firsts[2]);

    // The last cell of the first page, then the next page by the scroll
    // bar below its thumb: programs 39 to 63, and nothing after them.
    clickCell(12, 2);
    const std::string thirtyNinth = currentName();
    click(1320, 1110);
    clickCell(0);
    const std::string fortieth = currentName();
    EXPECT_NE(fortieth, thirtyNinth);
    clickCell(11, 1); // the 64th
    const std::string last = currentName();
    EXPECT_NE(last, fortieth);
    clickCell(12, 1); // past the end
    EXPECT_EQ(currentName(), last);
    // Back a page by the bar above the thumb.
    click(1320, 1110);
    click(1320, 700);
    clickCell(12, 2);
    EXPECT_EQ(currentName(), thirtyNinth);
}

// With the instrument's own programs listed, a cell switches to its
// program ("GO", the start) or, the switch turned, copies it into the
// current one ("COPY").
TEST_F(ModuleBrowserTest, TheLoadModeSwitchDecidesBetweenSwitchingAndCopying)
{
    const std::string fifth = programName(5), seventh = programName(7);
    ASSERT_NE(fifth, seventh);
    clickCell(3);
    EXPECT_EQ(program(), 3) << "the switch to this view listed the instrument's programs";
    click(1474, 850); // "INTERNAL"
    clickCell(5);
    EXPECT_EQ(program(), 5) << "switched";
    EXPECT_EQ(programName(5), fifth);

    click(1502, 966); // the load-mode switch
    plug->handler.restarts.clear();
    clickCell(7);
    EXPECT_EQ(program(), 5) << "copied, not switched";
    EXPECT_EQ(programName(5), seventh);
    EXPECT_EQ(programName(7), seventh) << "the source stays";
    EXPECT_FALSE(plug->handler.restarts.empty()) << "the host is told";
    EXPECT_TRUE(hostShowsTheValues());
}

// The files button asks the desktop's dialog for a folder (a stand-in on
// the path answers it) and lists the folder's program files. Of a bank of
// ours, another plug-in's bank, a truncated bank and a folder named like a
// bank, only ours loads.
TEST_F(ModuleBrowserTest, TheFilesButtonListsAChosenFolderAndLoadsOnlyWholeBanksOfOurs)
{
    namespace fs = std::filesystem;
    ScratchFolder programs, tools;
    const fs::path factory = fs::path(MORVAX_BUNDLE_PATH) / "Contents/Resources/factory.fxb";
    std::ifstream in(factory, std::ios::binary);
    const std::string bank((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bank.size(), 10000u);
    const auto write = [&](const char* name, const std::string& bytes) {
        std::ofstream(fs::path(programs.path()) / name, std::ios::binary) << bytes;
    };
    std::string foreign = bank;
    foreign.replace(16, 4, "abcd"); // the plug-in id
    write("a_foreign.fxb", foreign);
    write("b_ours.fxb", bank);
    write("c_truncated.fxb", bank.substr(0, bank.size() / 2));
    write("notes.txt", "not a program");
    fs::create_directory(fs::path(programs.path()) / "x.fxb");

    const fs::path zenity = fs::path(tools.path()) / "zenity";
    std::ofstream(zenity) << "#!/bin/sh\nprintf '%s\\n' '" << programs.path() << "'\n";
    fs::permissions(zenity, fs::perms::owner_all);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (tools.path() + ":" + path).c_str(), 1);
    click(1518, 712); // "FILES"
    setenv("PATH", path.c_str(), 1);

    std::vector<int> loaded;
    for (int row = 0; row < 10; ++row) {
        clickFile(row);
        plug->handler.restarts.clear();
        clickCell(0);
        if (!plug->handler.restarts.empty())
            loaded.push_back(row);
    }
    ASSERT_EQ(loaded.size(), 1u) << "only the whole bank of ours loads";
    EXPECT_TRUE(hostShowsTheValues());
    clickFile(loaded[0]);
    clickCell(0);
    const std::string first = currentName();
    clickCell(12, 2);
    EXPECT_NE(currentName(), first) << "its programs are listed";
}

// The option menu is built at each opening: "Paste Program" is disabled
// until a program is copied, and "Open Alt. View on Startup" carries its
// check mark once chosen. Each is seen against the menu as first shown, and
// against a row whose state stays.
TEST_F(ModuleEditorPopupsTest, TheOptionMenuShowsItsCheckMarksAndDisabledItems)
{
    constexpr int kPaste = 22, kShowAll = 14 * 22 + 4 * 9, kAltView = kShowAll + 22, kLoadStartup = 8 * 22 + 2 * 9;
    constexpr int kCheck = 24; // the check mark's room
    struct Rows {
        std::vector<unsigned long> paste, loadStartup, showAll, altView;
    };
    const auto look = [](Rows& rows) {
        return [&rows](User& u) {
            rows = {u.menuRow(kPaste, 110), u.menuRow(kLoadStartup, 110), u.menuRow(kShowAll, kCheck),
                    u.menuRow(kAltView, kCheck)};
            u.tap(XK_Escape);
        };
    };
    // Each opening a click of its own, not the second of a double click.
    const auto open = [this](std::vector<User::Step> steps) {
        runLoop.runFor(450);
        click(120, 470, std::move(steps));
    };
    const auto choose = [&](int rowTop) {
        open({{User::menusShown(1), [rowTop](User& u) { u.clickMenuRow(rowTop); }}});
    };
    Rows first, then;
    open({{User::menusShown(1), look(first)}});
    ASSERT_FALSE(first.paste.empty());
    EXPECT_EQ(first.showAll, first.altView) << "neither is checked";
    choose(0); // "Copy Program"
    choose(kAltView);
    open({{User::menusShown(1), look(then)}});
    EXPECT_NE(then.paste, first.paste) << "enabled by the copy";
    EXPECT_EQ(then.loadStartup, first.loadStartup) << "still disabled";
    EXPECT_NE(then.altView, first.altView) << "checked";
    EXPECT_EQ(then.showAll, first.showAll) << "still unchecked";
}

} // namespace
