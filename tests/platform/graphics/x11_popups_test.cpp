// The window's popups under the test's X server: a menu with a submenu, a
// text entry and a message box, driven by XTest from inside their nested
// event loops, and the editor closed while each is open.

#include <gtest/gtest.h>

#include "platform/dialogs/file_prompt.h"
#include "platform/graphics/graphics_editor_host.h"
#include "platform/graphics/icontrol.h"
#include "platform/graphics/ipopup_menu.h"
#include "platform/graphics/popup_file_dialog.h"
#include "platform/graphics/popup_presenters.h"
#include "platform/graphics/x11_message_box.h"
#include "platform/graphics/x11_popup_menu.h"
#include "platform/graphics/x11_popup_surface.h"
#include "platform/graphics/x11_window.h"
#include "platform/iplug/ieditor_delegate.h"
#include "support/scratch_folder.h"
#include "support/test_x_host.h"
#include "support/x_desk.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <string>
#include <vector>

using namespace iplug::igraphics;

namespace {

using test::Desk;
using test::Geometry;
using test::Script;

// Used to aim the pointer, so it has to follow the row height the menu really draws.
constexpr int kRow = 22; // a menu row's height in pixels, below a 2 pixel edge

// Opens a real window with a fake editor in it for each test. The popup calls block until the
// popup closes, so a test prepares a Script of steps beforehand; a step waits for its condition,
// or goes on at once when that is null, and then acts. Every test has to close its popup in the
// script, as the call would not return otherwise.
class PopupsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(screen.ok() && desk.ok()) << "no X display: run under xvfb-run";
        // A pointer resting where a menu opens could select a row and upset the keyboard steps.
        screen.parkPointer();
        ASSERT_TRUE(window.open(reinterpret_cast<uintptr_t>(screen.parent()), 600, 400));
        // The editor is opened on the window and so needs it open already; only then does the
        // window get it as client.
        window.setClient(editor.openEditor(window));
        buildMenu();
    }
    void TearDown() override
    {
        // The window lets go of its client before the editor closes, so no event can reach an
        // editor that is already closed.
        window.setClient(nullptr);
        editor.closeEditor();
        window.close();
    }
    void buildMenu()
    {
        // With rows of 22 and a separator of 9, the tops are 0 for "Off", 22 for "Second", 44 for
        // the separator, 53 for "Bank" and 75 for "Last".
        menu.AddItem("Off", -1, IPopupMenu::Item::kDisabled);
        menu.AddItem("Second");
        menu.AddSeparator();
        bank = new IPopupMenu("bank");
        bank->AddItem("b1");
        bank->AddItem("b2", -1, IPopupMenu::Item::kChecked);
        menu.AddItem("Bank", bank);
        menu.AddItem("Last");
    }
    std::function<bool()> menus(size_t n)
    {
        // Counts the menu levels on screen: 1 for the root alone, 2 with a submenu open. The count
        // is taken anew each time the script asks.
        return [this, n] { return desk.windows(true).size() == n; };
    }
    std::function<bool()> dialogShown()
    {
        // The other kind of window: message boxes and file dialogs, which do not count as menu
        // levels.
        return [this] { return !desk.windows(false).empty(); };
    }
    // The middle of a row of a shown menu level (rows of 22, separators 9).
    static int rowY(const Geometry& level, int rowTop) { return level.y + 1 + 2 + rowTop + kRow / 2; }

    test::TestScreen screen;
    Desk desk;
    test::FakeEditor editor;
    X11Window window;
    IPopupMenu menu;
    // Points into menu, which holds it as the submenu of "Bank", so it stays valid only while that
    // item exists.
    IPopupMenu* bank = nullptr;
};

TEST_F(PopupsTest, AMenuIsChosenByKeyboardThroughItsSubmenu)
{
    Script script({{menus(1), [&] { desk.tap(XK_Down); }}, // "Off" is disabled: "Second"
                   {nullptr, [&] { desk.tap(XK_Down); }},  // over the separator to "Bank"
                   {nullptr, [&] { desk.tap(XK_Right); }},
                   {menus(2), [&] { desk.tap(XK_Down); }},
                   {nullptr, [&] { desk.tap(XK_Down); }},
                   {nullptr, [&] { desk.tap(XK_Return); }}}, &window);
    IPopupMenu* chosen = window.showMenu(menu, IRECT(10, 10, 60, 30));
    EXPECT_TRUE(script.finished());
    // The menu returned is the one that holds the item, so a choice in the submenu gives bank and
    // not the root.
    ASSERT_EQ(chosen, bank);
    // Right opens the submenu without selecting in it: the first Down takes "b1", the second "b2"
    // at index 1.
    EXPECT_EQ(bank->GetChosenItemIdx(), 1);
    EXPECT_TRUE(desk.windows(true).empty()) << "every level closed";
    EXPECT_FALSE(window.popupShown());
}

TEST_F(PopupsTest, AMenuIsChosenByPointerAndLeftByKeyboard)
{
    // Filled by the first step and read again by the third, so it has to live outside the lambdas.
    // The third step aims one pixel further right, at x + 31, because a pointer sent to where it
    // already is does not move and would not open the submenu again.
    std::vector<Geometry> levels;
    Script script({{menus(1),
                    [&] {
                        levels = desk.windows(true);
                        // The row top of "Bank" is 2 x 22 + 9 = 53, which puts its middle 1 + 2 +
                        // 53 + 11 = 67 pixels below the level's top.
                        desk.moveTo(levels[0].x + 30, rowY(levels[0], 2 * kRow + 9)); // "Bank" opens its submenu
                    }},
                   {menus(2), [&] { desk.tap(XK_Left); }},
                   {menus(1), [&] { desk.moveTo(levels[0].x + 31, rowY(levels[0], 2 * kRow + 9)); }},
                   {menus(2),
                    [&] {
                        // The submenu is the last window in the list, as it was opened last.
                        const Geometry sub = desk.windows(true).back();
                        desk.click(sub.x + 30, rowY(sub, 0)); // "b1"
                    }}}, &window);
    IPopupMenu* chosen = window.showMenu(menu, IRECT(10, 10, 60, 30));
    EXPECT_TRUE(script.finished());
    ASSERT_EQ(chosen, bank);
    EXPECT_EQ(bank->GetChosenItemIdx(), 0);
}

TEST_F(PopupsTest, AMenuIsDismissedByEscapeOrAClickOutside)
{
    {
        Script script({{menus(1), [&] { desk.tap(XK_Escape); }}}, &window);
        EXPECT_EQ(window.showMenu(menu, IRECT(10, 10, 60, 30)), nullptr);
        EXPECT_TRUE(script.finished());
    }
    {
        // "Second" is selected when the click lands outside; leaving this way must not take the
        // selection as the choice.
        Script script({{menus(1), [&] { desk.tap(XK_Down); }}, {nullptr, [&] { desk.click(1300, 1000); }}}, &window);
        EXPECT_EQ(window.showMenu(menu, IRECT(10, 10, 60, 30)), nullptr);
        EXPECT_TRUE(script.finished());
    }
    // A click on a disabled item or a separator chooses nothing.
    {
        Script script({{menus(1),
                        [&] {
                            // The click lands on "Off" and leaves the menu open, so the second
                            // step has to close it with Escape.
                            const Geometry level = desk.windows(true).front();
                            desk.click(level.x + 30, rowY(level, 0));
                        }},
                       {nullptr, [&] { desk.tap(XK_Escape); }}}, &window);
        EXPECT_EQ(window.showMenu(menu, IRECT(10, 10, 60, 30)), nullptr);
        EXPECT_TRUE(script.finished());
    }
}

// A choice travels as a path, one item index for each level, and is looked up again in the menu as
// it stands. {1, 0} means item 0 in the submenu of item 1. The lookup yields a menu only when the
// path ends on an item that can be chosen.
TEST(PopupMenuChoice, IsFoundAgainByPositionAndNeverOutsideTheMenuAsItIsNow)
{
    IPopupMenu root;
    auto* sub = new IPopupMenu("sub");
    sub->AddItem("s0");
    sub->AddItem("s1", -1, IPopupMenu::Item::kDisabled);
    root.AddItem("a");
    root.AddItem("sub", sub);
    root.AddSeparator();
    struct Case {
        std::vector<int> path;
        IPopupMenu* menu;
        int index;
    } cases[] = {
        {{0}, &root, 0},       {{1, 0}, sub, 0},      {{1, 1}, nullptr, -1}, // disabled
        {{1}, nullptr, -1},    {{2}, nullptr, -1},    {{1, 5}, nullptr, -1}, // a submenu, a separator, gone
        {{0, 0}, nullptr, -1}, {{}, nullptr, -1},     {{-1}, nullptr, -1},
    };
    for (const Case& c : cases) {
        // A successful lookup stores the index in the menu, so both are reset or an earlier case
        // could make a later one pass.
        root.SetChosenItemIdx(-1);
        sub->SetChosenItemIdx(-1);
        IPopupMenu* found = X11PopupMenu::resolve(root, c.path);
        EXPECT_EQ(found, c.menu) << testing::PrintToString(c.path);
        if (found) {
            EXPECT_EQ(found->GetChosenItemIdx(), c.index);
        }
    }
    // Built again while the choice was on its way: the position leads
    // into the new menu, never into the old one's items.
    root.Clear();
    // The new menu has only item 0, so the 1 at the start of the old path leads nowhere. The
    // submenu left with Clear() and is not used again.
    root.AddItem("only");
    EXPECT_EQ(X11PopupMenu::resolve(root, {1, 0}), nullptr);
}

// --- Text entry --------------------------------------------------------------

class TextEntryTest : public PopupsTest {
protected:
    // Blocks until the entry closes and returns whether the text was committed; out is written
    // only then.
    bool entry(const std::string& initial, int maxLength, std::string& out)
    {
        return window.showTextEntry(IText(), IRECT(100, 100, 300, 130), initial, maxLength, out);
    }
    std::function<bool()> entryShown()
    {
        // The entry is a child of the editor's window and no window of its own on the desktop, so
        // the children are counted here instead of the menu levels.
        return [this] { return desk.childCount(Window(screen.child())) == 1; };
    }
};

TEST_F(TextEntryTest, TypingReplacesTheSelectionAndEnterCommitsUtf8)
{
    // The text runs from "ab" to "abΩ€". Left steps before the €, BackSpace takes the Ω, Home and
    // Delete take the a, and "b€" remains, four bytes in two characters.
    Script script({{entryShown(), [&] { desk.type("ab"); }},
                   {nullptr, [&] { desk.typeCharacter(0x3A9); }},  // Ω, two bytes
                   {nullptr, [&] { desk.typeCharacter(0x20AC); }}, // €, three bytes
                   {nullptr, [&] { desk.tap(XK_Left); }},
                   {nullptr, [&] { desk.tap(XK_BackSpace); }},     // the Ω
                   {nullptr, [&] { desk.tap(XK_Home); }},
                   {nullptr, [&] { desk.tap(XK_Delete); }},        // the a
                   {nullptr, [&] { desk.tap(XK_Return); }}}, &window);
    // A value that no key sequence here yields, so a call that returns true without writing out is
    // noticed.
    std::string out = "unchanged";
    EXPECT_TRUE(entry("Old name", 24, out));
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(out, "b\xE2\x82\xAC");
    EXPECT_FALSE(entryShown()());
}

TEST_F(TextEntryTest, TheLengthIsCountedInCharacters)
{
    // End drops the first selection, so the text is kept. "\xC3\xA9t" has two characters, which
    // leaves room for two more within 4; x, y and z find none. Counted in bytes, the text would
    // already be at 3.
    Script script({{entryShown(), [&] { desk.tap(XK_End); }},
                   {nullptr, [&] { desk.typeCharacter(0xE9); }},
                   {nullptr, [&] { desk.typeCharacter(0x3A9); }},
                   {nullptr, [&] { desk.type("xyz"); }},
                   {nullptr, [&] { desk.tap(XK_KP_Enter); }}}, &window);
    std::string out;
    EXPECT_TRUE(entry("\xC3\xA9t", 4, out));
    EXPECT_EQ(out, "\xC3\xA9t\xC3\xA9\xCE\xA9");
}

TEST_F(TextEntryTest, EscapeOrAClickOutsideCancels)
{
    for (int way = 0; way < 2; ++way) {
        Script script({{entryShown(), [&] { desk.type("zz"); }},
                       {nullptr, [&] { way == 0 ? desk.tap(XK_Escape) : desk.click(1300, 1000); }}}, &window);
        std::string out = "unchanged";
        EXPECT_FALSE(entry("Old", 24, out)) << way;
        // On cancelling, the caller's string keeps its old content, although "zz" was typed into
        // the entry.
        EXPECT_EQ(out, "unchanged");
        EXPECT_TRUE(script.finished());
    }
}

// The key event is made by hand and passed with a null input context, so the character has to come
// from the key's symbol alone. Shift must not spoil the character, while Control makes it a
// shortcut: the flag is set and the text stays empty.
TEST(PopupKeys, TypeTheirCharacterWithoutAnInputMethod)
{
    Desk desk;
    ASSERT_TRUE(desk.ok()) << "no X display: run under xvfb-run";
    struct Case {
        unsigned codePoint;
        unsigned state;
        const char* typed;
    } cases[] = {{0x3A9, 0, "\xCE\xA9"}, {0x20AC, ShiftMask, "\xE2\x82\xAC"}, {'q', 0, "q"}, {0xE9, 0, "\xC3\xA9"},
                 {'q', ControlMask, ""}};
    for (const Case& c : cases) {
        // Zeroed first, because the fields not set below would otherwise hold random values.
        XKeyEvent key{};
        key.type = KeyPress;
        key.display = desk.display();
        // The keycode is looked up for each case, as a spare key has to be given the character
        // first.
        key.keycode = desk.mapSpare(c.codePoint);
        key.state = c.state;
        uint32_t sym = 0;
        std::string typed;
        bool control = false;
        lookupKey(key, nullptr, sym, typed, control);
        EXPECT_EQ(typed, c.typed) << c.codePoint;
        EXPECT_EQ(control, c.state == ControlMask);
    }
}

TEST_F(TextEntryTest, KeysTheHostHandsOverTypeTheSame)
{
    // Goes through the window's own entrance for keys and not through the X server. True means the
    // open entry took the key, which the host must then not use itself.
    auto hostKey = [&](uint32_t sym, const char* text) {
        KeyEvent k;
        k.keysym = sym;
        k.text = text;
        EXPECT_TRUE(window.offerKey(k));
    };
    Script script({{entryShown(), [&] { hostKey(0x010003A9, "\xCE\xA9"); }},
                   {nullptr, [&] { hostKey('k', "k"); }},
                   {nullptr, [&] { hostKey(XK_Return, ""); }}}, &window);
    std::string out;
    EXPECT_TRUE(entry("Old", 24, out));
    EXPECT_EQ(out, "\xCE\xA9k");
    EXPECT_FALSE(window.offerKey(KeyEvent())) << "no entry: the editor's own";
}

// --- Message boxes -------------------------------------------------------------

class MessageBoxTest : public PopupsTest {
protected:
    // The dialog opened last; it must be on screen already, since back() on an empty list is
    // undefined.
    Geometry box() { return desk.windows(false).back(); }
    // The middle of button i of n, as the box lays them out.
    void clickButton(int i, int n)
    {
        const Geometry b = box();
        // Buttons stand 94 apart including a gap of 10, and the last one ends 20 from the right
        // edge; 42 is half a button. With two buttons the centres are at w - 156 and w - 62.
        const int x = b.w - 20 - n * 94 + 10 + i * 94 + 42;
        desk.click(b.x + x, b.y + b.h - 20 - 14);
    }
};

// With type 4 the box has two buttons, the left giving 6 and the right 7. Return presses the left
// one; n, Escape and closing the window all give 7, so leaving the box never counts as agreement.
// With type 0 there is one button, and every way out gives 1.
TEST_F(MessageBoxTest, AnsweredByKeyByClickAndByTheWindowManager)
{
    struct Case {
        int type;
        std::function<void()> answer;
        int expected;
    } cases[] = {
        {4, [this] { desk.tap(XK_Return); }, 6},
        {4, [this] { desk.tap(XK_n); }, 7},
        {4, [this] { desk.tap(XK_Escape); }, 7},
        {4, [this] { clickButton(1, 2); }, 7},
        {4, [this] { clickButton(0, 2); }, 6},
        {4, [this] { desk.closeByWindowManager(box().window); }, 7},
        {0, [this] { desk.closeByWindowManager(box().window); }, 1},
        {0, [this] { clickButton(0, 1); }, 1},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The step refers to i, which is fine because the script ends with this turn of the loop.
        Script script({{dialogShown(), [&] { cases[i].answer(); }}}, &window);
        EXPECT_EQ(window.showMessageBox("Do you really want to?", "Question", cases[i].type), cases[i].expected) << i;
        EXPECT_TRUE(script.finished()) << i;
        EXPECT_TRUE(desk.windows(false).empty()) << i;
    }
}

TEST_F(MessageBoxTest, BelongsToTheHostsWindowWhileTheEditorRepaintsButTakesNoInput)
{
    Window owner = 0;
    std::string title;
    int paintsBefore = 0;
    // Taken before the box opens and compared at the end, so that any pointer event let through to
    // the editor shows up.
    const size_t pointerBefore = editor.pointer.size();
    Script script({{dialogShown(),
                    [&] {
                        owner = desk.transientFor(box().window);
                        title = desk.title(box().window);
                        // The second step waits for the paint count to rise above this. If the
                        // box's loop did not serve the editor, Return would never be sent.
                        paintsBefore = editor.paints;
                        editor.dirty = true;
                        desk.click(40 + 5, 30 + 5); // on the editor, beside the box
                    }},
                   {[&] { return editor.paints > paintsBefore; }, [&] { desk.tap(XK_Return); }}}, &window);
    // The last literal is split because a hex escape takes in every hex digit that follows, and e
    // is one.
    EXPECT_EQ(window.showMessageBox("Saved.\nA long line that the box has to wrap because it is wider than the box "
                                    "is: \xC3\xA9l\xC3\xA8ve, stra\xC3\x9F" "e",
                                    "Save Window Size", 0),
              1);
    EXPECT_TRUE(script.finished());
    // The owner is the host's parent window, not the editor's embedded child: that is the one the
    // window manager can keep the box above.
    EXPECT_EQ(owner, Window(reinterpret_cast<uintptr_t>(screen.parent())));
    EXPECT_EQ(title, "Save Window Size");
    EXPECT_EQ(editor.pointer.size(), pointerBefore) << "the editor behind took no input";
}

TEST(MessageBoxText, WrapsBetweenWordsKeepsLineBreaksAndBreaksWordsWiderThanTheBox)
{
    const auto lines = X11MessageBox::wrap("one two three four five six seven\n\nend", 100.0);
    // The last two lines are the empty one and "end", so at least two must come from wrapping the
    // words. The assertion also keeps the index below in range.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[lines.size() - 2], "");
    EXPECT_EQ(lines.back(), "end");
    std::string words;
    // Leaves out those last two lines and joins the rest with single blanks, which gives the
    // sentence back only if each break replaced exactly one blank.
    for (size_t i = 0; i + 2 < lines.size(); ++i)
        words += (i ? " " : "") + lines[i];
    EXPECT_EQ(words, "one two three four five six seven") << "whole words, no blank lost or added";

    // One word without a blank, ending in characters of two bytes each, so a cut by bytes could
    // fall inside one of them.
    const std::string wide = std::string(100, 'w') + "\xC3\xA9\xC3\xA9\xC3\xA9";
    const auto pieces = X11MessageBox::wrap(wide, 60.0);
    ASSERT_GT(pieces.size(), 2u);
    std::string joined;
    for (const std::string& piece : pieces) {
        EXPECT_FALSE(piece.empty());
        // UTF-8 continuation bytes have the form 10xxxxxx. A piece that starts with one was cut in
        // the middle of a character.
        EXPECT_NE(static_cast<unsigned char>(piece[0]) & 0xC0, 0x80) << "cut inside a character";
        joined += piece;
    }
    EXPECT_EQ(joined, wide);
}

// --- Our own file dialog --------------------------------------------------------

class FileDialogTest : public PopupsTest {
protected:
    void SetUp() override
    {
        PopupsTest::SetUp();
        // With an empty path the names below would point to the root of the file system, so the
        // test stops here.
        ASSERT_FALSE(scratch.path().empty());
        // The folder has to exist before the loop writes inner.fxp into it, as ofstream creates no
        // folders.
        mkdir((scratch.path() + "/sub").c_str(), 0700);
        for (const char* f : {"a.fxp", "b.fxb", "c.txt", "sub/inner.fxp"})
            std::ofstream(scratch.path() + "/" + f) << "x";
    }
    // Blocks like the other popups and returns the status with the path. The two extensions,
    // parted by a blank, both count as wanted types, so c.txt stays out of the list.
    FileDialogResult run(FileDialogRequest::Kind kind, const std::string& name = "")
    {
        FileDialogRequest request;
        request.kind = kind;
        request.folder = scratch.path();
        request.fileName = name;
        request.extension = "fxp fxb";
        return window.showFileDialog(request);
    }
    // The middle of a row of the list (rows of 20 below y 46).
    void clickRow(int row, int times = 1)
    {
        // Row 1 has its middle at 46 + 20 + 10 = 76 below the dialog's top. The position is read
        // for each call, not kept from an earlier one.
        const Geometry d = desk.windows(false).back();
        for (int i = 0; i < times; ++i)
            desk.click(d.x + 60, d.y + 46 + row * 20 + 10);
    }
    ScratchFolder scratch;
};

#undef Status // Xlib's, which hides the dialog's own
using Outcome = FileDialogResult::Status;

TEST_F(FileDialogTest, OpensAFileOfTheTypesChosenByKeyboard)
{
    // The list: "..", "sub", "a.fxp", "b.fxb"; the text file is left out.
    Script script({{dialogShown(), [&] { desk.tap(XK_Down); }},
                   {nullptr, [&] { desk.tap(XK_Down); }},
                   {nullptr, [&] { desk.tap(XK_Down); }},
                   {nullptr, [&] { desk.tap(XK_Down); }},
                   {nullptr, [&] { desk.tap(XK_Down); }}, // stays on the last
                   {nullptr, [&] { desk.tap(XK_Return); }}},
                  &window);
    const FileDialogResult result = run(FileDialogRequest::Kind::Open);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(result.status, Outcome::Chosen);
    // The first Down selects "..", the fourth "b.fxb"; the fifth must neither wrap to the top nor
    // leave the list.
    EXPECT_EQ(result.path, scratch.path() + "/b.fxb");
    EXPECT_TRUE(desk.windows(false).empty());
}

TEST_F(FileDialogTest, EntersAFolderByDoubleClickAndOpensAFileThere)
{
    Script script({{dialogShown(), [&] { clickRow(1, 2); }}, // "sub"
                   {nullptr, [&] { clickRow(1, 2); }}},     // "..", then "inner.fxp"
                  &window);
    // Both folders list ".." first, so row 1 is "sub" in the one and "inner.fxp" in the other. The
    // clicks of the second step must count as a new double click in the new list.
    const FileDialogResult result = run(FileDialogRequest::Kind::Open);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(result.status, Outcome::Chosen);
    EXPECT_EQ(result.path, scratch.path() + "/sub/inner.fxp");
}

TEST_F(FileDialogTest, SavesUnderTheNameTypedInTheFolderTypedInThePath)
{
    // One character a step: the spare key is mapped anew for each.
    std::vector<Script::Step> steps{{dialogShown(), [] {}}};
    // Adds steps and presses nothing yet. The character is captured by value, since the steps run
    // long after this loop has ended. It works byte by byte, so the text has to be ASCII, the
    // scratch path included.
    auto type = [&](const std::string& text) {
        for (unsigned char c : text)
            steps.push_back({nullptr, [this, c] { desk.typeCharacter(c); }});
    };
    auto tap = [&](KeySym sym) { steps.push_back({nullptr, [this, sym] { desk.tap(sym); }}); };
    type("neu.fxp"); // replaces the offered name
    // Moves from the name to the path field, where typing replaces the folder shown.
    tap(XK_Tab);
    type(scratch.path() + "/sub");
    // Return in the path field only changes the folder; the dialog stays open and keeps the typed
    // name. The Return after the next Tab is the one that saves.
    tap(XK_Return); // goes there
    tap(XK_Tab);
    tap(XK_Return);
    // The steps must be complete by now, as the vector is moved into the script.
    Script script(std::move(steps), &window);
    const FileDialogResult result = run(FileDialogRequest::Kind::Save, "Init.fxp");
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(result.status, Outcome::Chosen);
    EXPECT_EQ(result.path, scratch.path() + "/sub/neu.fxp");
}

TEST_F(FileDialogTest, ChoosesAFolderAndIsCancelledByEscapeAndTheWindowManager)
{
    {
        Script script({{dialogShown(), [&] { desk.tap(XK_Down); }},
                       {nullptr, [&] { desk.tap(XK_Down); }}, // "sub"
                       {nullptr, [&] { desk.tap(XK_Return); }}},
                      &window);
        const FileDialogResult result = run(FileDialogRequest::Kind::Folder);
        EXPECT_EQ(result.status, Outcome::Chosen);
        // When a folder is wanted, Return on the selected "sub" chooses it, whereas a double click
        // in the open dialog enters it.
        EXPECT_EQ(result.path, scratch.path() + "/sub");
    }
    {
        Script script({{dialogShown(), [&] { desk.tap(XK_Return); }}}, &window); // nothing selected: the one shown
        EXPECT_EQ(run(FileDialogRequest::Kind::Folder).path, scratch.path());
    }
    {
        Script script({{dialogShown(), [&] { desk.tap(XK_Escape); }}}, &window);
        EXPECT_EQ(run(FileDialogRequest::Kind::Open).status, Outcome::Cancelled);
    }
    {
        Script script({{dialogShown(), [&] { desk.closeByWindowManager(desk.windows(false).back().window); }}},
                      &window);
        EXPECT_EQ(run(FileDialogRequest::Kind::Save, "x.fxp").status, Outcome::Cancelled);
        EXPECT_TRUE(script.finished());
    }
}

TEST_F(FileDialogTest, ServesTheFilePromptWhichAsksInOurBoxBeforeReplacing)
{
    // The prompt works through these two, which both use the test's window, so they are declared
    // before it and outlive it.
    PopupFileDialog dialog(window);
    PopupMessageBoxes boxes(window);
    FilePrompt prompt({&dialog}, boxes);
    // Two windows follow each other here, and "some dialog is shown" would already be true for the
    // first. Waiting for the title makes the last Return go to the question and not to the file
    // dialog.
    auto titled = [this](const char* title) {
        return [this, title] {
            const auto shown = desk.windows(false);
            return !shown.empty() && desk.title(shown.back().window) == title;
        };
    };
    Script script({{titled("Save File"), [&] { desk.typeCharacter('a'); }},
                   {nullptr, [&] { desk.tap(XK_Return); }},
                   {titled("Replace File"), [&] { desk.tap(XK_Return); }}},
                  &window);
    // Typing a replaces "Init.fxp" and gains the type, giving a.fxp. SetUp wrote that file, so the
    // prompt has to ask before it hands out the path.
    WDL_String name("Init.fxp"), folder(scratch.path().c_str());
    prompt.PromptForFile(name, folder, EFileAction::Save, "fxp");
    EXPECT_TRUE(script.finished());
    EXPECT_STREQ(name.Get(), (scratch.path() + "/a.fxp").c_str()) << "the type added, the existing file replaced";
}

// --- Through the view: the presenters installed at attaching ----------------------

// Asks for what the test names, and records what came back.
struct Asker : IControl {
    // The popup reads this menu while it is open, so the control has to outlive it, even when the
    // editor closes meanwhile.
    IPopupMenu menu;
    std::vector<std::string> outcomes;
    Asker() : IControl(IRECT(10, 10, 200, 40)) { menu.AddItem("one"); }
    // Does not call the base class: this control has no parameter to set, and the record is
    // enough.
    void OnPopupMenuSelection(IPopupMenu* chosen, int) override { outcomes.push_back(chosen ? "chosen" : "none"); }
    void OnTextEntryCompletion(const char* text, int) override { outcomes.push_back(text); }
    void Draw(IGraphics&) override {}
};

// Runs the whole editor view as a host would, with a run loop that serves timers and X events. A
// popup asked of the graphics context opens from that loop, which then nests inside the popup's
// own loop until it closes.
class EditorPopupsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(screen.ok() && desk.ok()) << "no X display: run under xvfb-run";
        screen.parkPointer();
        // Set before attaching, because the layout runs then. It runs again at each opening, so
        // asker afterwards points to the new control.
        host.setLayout([this](IGraphics* g) { asker = static_cast<Asker*>(g->AttachControl(new Asker)); });
        view = vst3::createEditorView("editor", &host, nullptr);
        // The frame brings the run loop, which the view needs by the time it is attached.
        view->setFrame(&frame);
        ASSERT_EQ(view->attached(screen.parent(), "X11EmbedWindowID"), vst3::kResultOk);
        ASSERT_NE(host.graphics(), nullptr);
    }
    void TearDown() override
    {
        view->removed();
        view->setFrame(nullptr);
        // The count of 0 shows that the view held no further reference, not even one left over
        // from a popup.
        EXPECT_EQ(view->release(), 0u);
    }
    // The host closes the editor from inside the popup's loop, then runs on.
    void closeWhenShown(const std::function<bool()>& shown)
    {
        // Set after removed() has returned, so the loop below runs until the editor was closed
        // from within the popup. It is not the popup's own result that ends the wait.
        bool closed = false;
        Script script({{shown, [&] {
                            EXPECT_EQ(view->removed(), vst3::kResultOk);
                            closed = true;
                        }}}, host.graphics()->GetWindowPopups());
        EXPECT_TRUE(runLoop.runUntil([&] { return closed; }));
        // Runs on for a while, so that an answer still on its way would reach the control before
        // the checks.
        runLoop.runFor(50);
        EXPECT_EQ(host.graphics(), nullptr);
        EXPECT_TRUE(desk.windows(true).empty() && desk.windows(false).empty()) << "the popup's windows are gone";
        // The control can still be read here because the old context is kept. Attaching again lets
        // it go and sets asker anew, so this check has to come first.
        EXPECT_TRUE(asker->outcomes.empty()) << "a closed editor's control hears nothing";
        // Opened again: the context kept for the popup's caller goes now.
        ASSERT_EQ(view->attached(screen.parent(), "X11EmbedWindowID"), vst3::kResultOk);
    }

    // Members are built in this order and destroyed in reverse: frame takes the address of runLoop
    // and host refers to delegate, so each must come after the one it uses.
    test::TestScreen screen;
    Desk desk;
    test::TestRunLoop runLoop;
    test::TestFrame frame{&runLoop};
    iplug::IEditorDelegate delegate{0};
    GraphicsEditorHost host{delegate, 600, 400};
    vst3::EditorView* view = nullptr;
    Asker* asker = nullptr;
};

TEST_F(EditorPopupsTest, ClosedUnderAMenu)
{
    // Only leaves the request; the menu opens when the run loop in closeWhenShown turns, by which
    // time the script is ready.
    host.graphics()->CreatePopupMenu(*asker, asker->menu, asker->GetRECT());
    closeWhenShown([&] { return desk.windows(true).size() == 1; });
}

TEST_F(EditorPopupsTest, ClosedUnderATextEntry)
{
    host.graphics()->CreateTextEntry(*asker, IText(), asker->GetRECT(), "name");
    closeWhenShown([&] { return desk.childCount(Window(screen.child())) == 1; });
}

TEST_F(EditorPopupsTest, ClosedUnderAMessageBox)
{
    // A command's box, asked from the editor's timer work as a control would.
    bool asked = false;
    host.graphics()->setIdleHook([this, &asked] {
        if (asked)
            return;
        // Set before the box opens, not after: the box runs a loop of its own in which the timer
        // can call this hook again and would open a second box.
        asked = true;
        // A box whose editor is closed under it returns 7, the same answer as Escape gives.
        EXPECT_EQ(host.graphics()->ShowMessageBox("Reload?", "Reload Configuration", 4), 7);
    });
    closeWhenShown([&] { return !desk.windows(false).empty(); });
}

TEST_F(EditorPopupsTest, AChoiceAndACommittedTextReachTheControl)
{
    auto* sub = new IPopupMenu("sub");
    sub->AddItem("deep");
    asker->menu.AddItem("sub", sub);
    host.graphics()->CreatePopupMenu(*asker, asker->menu, asker->GetRECT());
    {
        // Down passes "one" and then reaches "sub". Return on it opens the submenu instead of
        // choosing, so the script waits for two levels before it goes on.
        Script script({{[&] { return desk.windows(true).size() == 1; }, [&] { desk.tap(XK_Down); }},
                       {nullptr, [&] { desk.tap(XK_Down); }},
                       {nullptr, [&] { desk.tap(XK_Return); }}, // opens "sub"
                       {[&] { return desk.windows(true).size() == 2; }, [&] { desk.tap(XK_Down); }},
                       {nullptr, [&] { desk.tap(XK_Return); }}},
                      host.graphics()->GetWindowPopups());
        // The choice comes back in a later turn of the loop, so the wait is for the control's
        // record and not for the menu to close.
        EXPECT_TRUE(runLoop.runUntil([&] { return !asker->outcomes.empty(); }));
        EXPECT_TRUE(script.finished());
    }
    EXPECT_EQ(asker->outcomes, std::vector<std::string>{"chosen"});
    // The index is stored in the submenu that holds "deep", not in the menu that was asked for.
    EXPECT_EQ(sub->GetChosenItemIdx(), 0);

    host.graphics()->CreateTextEntry(*asker, IText(), asker->GetRECT(), "name");
    {
        Script script({{nullptr, [&] { desk.type("ok"); }}, {nullptr, [&] { desk.tap(XK_Return); }}},
                      host.graphics()->GetWindowPopups());
        EXPECT_TRUE(runLoop.runUntil([&] { return asker->outcomes.size() == 2; }));
    }
    // "name" starts out selected, so typing replaces it and the result is not "nameok".
    EXPECT_EQ(asker->outcomes.back(), "ok");
}

} // namespace
