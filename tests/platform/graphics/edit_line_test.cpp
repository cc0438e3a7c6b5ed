/*
 * Feeds key symbols and their typed text to an EditLine, without a window, and compares the
 * resulting text and outcomes. One group of cases runs a whole key sequence through a helper and
 * looks at the final text; the other looks at what a single key returns. A new line starts with
 * all its text selected, so a sequence that means to append has to move the cursor first.
 */
#include "platform/graphics/edit_line.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

using iplug::igraphics::EditLine;
using Outcome = EditLine::Outcome;

namespace {

struct Key {
    uint32_t sym;
    const char* typed = "";
    bool control = false;
};

// Replays the keys on a fresh line and ignores their outcomes. A maxLength of 0 sets no limit, so
// "old" can grow to "old!", while 3 lets "ab" take the c and drop the d.
std::string after(const char* initial, int maxLength, std::initializer_list<Key> keys)
{
    EditLine line(initial, maxLength);
    for (const Key& k : keys)
        line.key(k.sym, k.typed, k.control);
    return line.text();
}

} // namespace

TEST(EditLine, KeysEditByCharacterFromAFirstSelectionOfAll)
{
    // X writes a Unicode character as 0x01000000 plus its code point, here 0x3A9.
    const uint32_t ome = 0x010003A9;
    struct Case {
        std::string got, expected;
    } cases[] = {
        {after("old", 0, {{'n', "n"}}), "n"},                                     // typing replaces all
        {after("old", 0, {{XK_End}, {'!', "!"}}), "old!"},
        {after("old", 0, {{XK_Left}, {'>', ">"}}), ">old"},                       // Left from all: the start
        {after("old", 0, {{XK_BackSpace}}), ""},
        {after("\xC3\xA9t\xC3\xA9", 0, {{XK_End}, {XK_BackSpace}}), "\xC3\xA9t"}, // a character, not a byte
        {after("ab", 0, {{XK_Home}, {XK_Delete}}), "b"},
        {after("ab", 0, {{XK_End}, {XK_Left}, {ome, "\xCE\xA9"}}), "a\xCE\xA9" "b"},
        {after("ab", 3, {{XK_End}, {'c', "c"}, {'d', "d"}}), "abc"},             // the length in characters
        {after("\xCE\xA9\xCE\xA9", 3, {{XK_End}, {ome, "\xCE\xA9"}, {ome, "\xCE\xA9"}}), "\xCE\xA9\xCE\xA9\xCE\xA9"},
        {after("abcd", 2, {}), "ab"},
        {after("ab", 0, {{XK_End}, {'c', "c", true}}), "ab"},                    // shortcuts type nothing
        {after("ab", 0, {{XK_End}, {XK_a, "a", true}, {'z', "z"}}), "z"},        // Ctrl+A selects all again
        {after("ab", 0, {{XK_End}, {0, "\t\x7F"}}), "ab"},                       // control characters
        {after("a\xFF", 0, {}), "a\xC3\xBF"},                                    // stray bytes as Latin-1
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].got, cases[i].expected) << i;
}

TEST(EditLine, EnterCommitsEscapeCancelsOtherKeysAreIgnored)
{
    EditLine line("x");
    EXPECT_EQ(line.key(XK_Return, "", false), Outcome::Commit);
    EXPECT_EQ(line.key(XK_KP_Enter, "", false), Outcome::Commit);
    EXPECT_EQ(line.key(XK_Escape, "", false), Outcome::Cancel);
    EXPECT_EQ(line.key(XK_F1, "", false), Outcome::Ignored);
    // Commit and Cancel leave the line usable and its text still selected, so y replaces x.
    EXPECT_EQ(line.key('y', "y", false), Outcome::Changed);
    EXPECT_EQ(line.text(), "y");
}
