/*
 * Checks the file dialogs that run zenity or kdialog as a separate program, from the argument list
 * to the parsed answer. The argument tests only compare vectors and start nothing, while the run
 * tests use a fake zenity steered through FAKE_ environment variables. Those variables, like PATH
 * and the display settings, are state of the whole process, so a test sets them through ScopedEnv
 * before the call that depends on them. The last test opens the installed zenity on an Xvfb server
 * of its own.
 */
#include "platform/dialogs/kdialog_file_dialog.h"
#include "platform/dialogs/zenity_file_dialog.h"

#include "../services/fake_program.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace iplug::igraphics;
using Kind = FileDialogRequest::Kind;
using Args = std::vector<std::string>;
using Status = FileDialogResult::Status;

// Sets an environment variable while it lives (unset with a null value).
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name(name)
    {
        // The value is copied into a string before setenv or unsetenv runs, since either may
        // invalidate the pointer getenv returned.
        const char* old = std::getenv(name);
        had = old != nullptr;
        if (had)
            previous = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    // Guards on one name nest because they are destroyed in reverse order: after "0.3" and then
    // "5", the inner guard puts back "0.3" and the outer one the state before both.
    ~ScopedEnv() { had ? setenv(name, previous.c_str(), 1) : unsetenv(name); }

private:
    // Only the pointer is kept and the destructor uses it again, so the name must outlive the
    // guard; string literals do.
    const char* name;
    std::string previous;
    // Tells an unset variable from one set to an empty string, so that the destructor unsets the
    // first and restores the second.
    bool had = false;
};

// A fake zenity that records its arguments and answers as the variables say.
const char* const kFakeZenity = "[ -n \"$FAKE_SLEEP\" ] && sleep \"$FAKE_SLEEP\"\n"
                                "printf '%s\\n' \"$FAKE_ANSWER\"\nexit \"${FAKE_STATUS:-0}\"";

TEST(ZenityDialog, ArgumentsForEachKindOfDialog)
{
    struct Case { FileDialogRequest request; Args args; };
    // A folder without its final slash gains one, a folder request drops the file name, and each
    // extension is offered in lower and upper case. With neither folder nor name, --filename is
    // left out altogether.
    const Case cases[] = {
        {{Kind::Open, "/progs", "", "fxp"},
         {"zenity", "--file-selection", "--filename=/progs/", "--file-filter=*.fxp *.FXP"}},
        {{Kind::Save, "/progs/", "Morvax", "fxb"},
         {"zenity", "--file-selection", "--save", "--filename=/progs/Morvax", "--file-filter=*.fxb *.FXB"}},
        {{Kind::Folder, "/progs/", "[file name is ignored]", ""},
         {"zenity", "--file-selection", "--directory", "--filename=/progs/"}},
        {{Kind::Open, "", "", ""}, {"zenity", "--file-selection"}},
        {{Kind::Save, "", "Lead", "fxp fxb"},
         {"zenity", "--file-selection", "--save", "--filename=Lead", "--file-filter=*.fxp *.FXP *.fxb *.FXB"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZenityFileDialog().arguments(c.request), c.args) << c.args.back();
}

TEST(KdialogDialog, ArgumentsForEachKindOfDialog)
{
    struct Case { FileDialogRequest request; Args args; };
    // The start path is positional here, so something must fill its place even when folder and
    // name are both empty: ":morvax" does.
    const Case cases[] = {
        {{Kind::Open, "/progs/", "", "fxp"}, {"kdialog", "--getopenfilename", "/progs/", "*.fxp *.FXP"}},
        {{Kind::Save, "/progs", "Morvax", "fxb"}, {"kdialog", "--getsavefilename", "/progs/Morvax", "*.fxb *.FXB"}},
        {{Kind::Folder, "/progs/", "[file name is ignored]", ""}, {"kdialog", "--getexistingdirectory", "/progs/"}},
        {{Kind::Open, "", "", ""}, {"kdialog", "--getopenfilename", ":morvax"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KdialogFileDialog().arguments(c.request), c.args) << c.args[1];
}

TEST(ZenityDialog, RunsTheHelperFromItsArgumentsAndReadsThePath)
{
    FakeProgram zenity("zenity", kFakeZenity);
    // Spaces, quotes, a semicolon, $(...) and UTF-8 bytes must all come back unchanged, which
    // holds only if no shell splits or expands them on the way.
    const std::string odd = "/progs/Brass $(touch pwned) ; \"lead\" \xc3\xa9t\xc3\xa9.fxp";
    ScopedEnv answer("FAKE_ANSWER", odd.c_str());
    FileDialogRequest request{Kind::Save, "/progs/", "Lead; rm -rf ~", "fxp"};
    FileDialogResult result = ZenityFileDialog().run(request);
    EXPECT_EQ(result.status, Status::Chosen);
    EXPECT_EQ(result.path, odd);
    EXPECT_EQ(zenity.arguments(), (Args{"--file-selection", "--save", "--filename=/progs/Lead; rm -rf ~",
                                        "--file-filter=*.fxp *.FXP"}));
}

TEST(ZenityDialog, CancelAndFailureAreNoChoice)
{
    FakeProgram zenity("zenity", kFakeZenity);
    // The fake prints a path in each case, so the exit status has to outrank the output.
    for (const char* status : {"1", "5", "255"}) {
        ScopedEnv exitStatus("FAKE_STATUS", status);
        ScopedEnv answer("FAKE_ANSWER", "/progs/a.fxp");
        EXPECT_EQ(ZenityFileDialog().run({}).status, Status::Cancelled) << status;
    }
}

TEST(ZenityDialog, TheEditorKeepsPumpingWhileItWaitsAndMayStopWaiting)
{
    FakeProgram zenity("zenity", kFakeZenity);
    ScopedEnv answer("FAKE_ANSWER", "/progs/a.fxp");
    ScopedEnv slow("FAKE_SLEEP", "0.3");
    int pumped = 0;
    // Returning true means keep waiting; the 0.3 second sleep leaves time for at least one call
    // before the answer arrives.
    FileDialogResult result = ZenityFileDialog([&] { return ++pumped > 0; }).run({});
    EXPECT_EQ(result.status, Status::Chosen);
    EXPECT_GT(pumped, 0);

    ScopedEnv slower("FAKE_SLEEP", "5");
    result = ZenityFileDialog([] { return false; }).run({}); // the editor closes
    EXPECT_EQ(result.status, Status::Cancelled);
}

TEST(ZenityDialog, MissingHelperIsUnavailable)
{
    // Unavailable is kept apart from Cancelled so that a caller can try another back end instead
    // of taking it as the user's decision.
    ScopedEnv path("PATH", "/nonexistent");
    EXPECT_EQ(ZenityFileDialog().run({}).status, Status::Unavailable);
    EXPECT_EQ(KdialogFileDialog().run({}).status, Status::Unavailable);
}

TEST(DesktopDialog, ChoosesAnInstalledHelperOnlyWithADisplay)
{
    FakeProgram zenity("zenity", kFakeZenity);
    {
        ScopedEnv display("DISPLAY", ":99");
        ScopedEnv desktop("XDG_CURRENT_DESKTOP", "GNOME");
        auto dialog = HelperFileDialog::forDesktop({});
        EXPECT_NE(dynamic_cast<ZenityFileDialog*>(dialog.get()), nullptr);
    }
    // The fake is still installed here, so only the lack of a display can explain the null result.
    // Both variables are cleared because the session running the tests may set either.
    ScopedEnv noDisplay("DISPLAY", nullptr);
    ScopedEnv noWayland("WAYLAND_DISPLAY", nullptr);
    EXPECT_EQ(HelperFileDialog::forDesktop({}), nullptr);
}

// The installed zenity on a display of the test's own: each dialog opens
// and stays open for the user, where arguments it does not know would make
// it exit at once.
TEST(DesktopDialog, TheInstalledZenityOpensEachDialog)
{
    if (!HelperFileDialog::onPath("zenity"))
        GTEST_SKIP() << "zenity is not installed: the desktop dialog falls back to our own";
    if (!HelperFileDialog::onPath("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed: no display to open zenity on";
    iplug::ChildProcess server;
    // With -displayfd 1, Xvfb picks a free display itself and writes its number and a newline to
    // standard output.
    ASSERT_TRUE(server.start({"Xvfb", "-displayfd", "1", "-nolisten", "tcp"}, true));
    // Waiting goes on until the newline is there, so that a half-written number is not taken for
    // the display.
    server.wait([&] { return server.output().find('\n') == std::string::npos; }, 20000);
    std::string number = server.output().substr(0, server.output().find('\n'));
    ASSERT_FALSE(number.empty()) << "Xvfb gave no display";
    ScopedEnv display("DISPLAY", (":" + number).c_str());
    ScopedEnv desktop("XDG_CURRENT_DESKTOP", "GNOME");
    ASSERT_NE(dynamic_cast<ZenityFileDialog*>(HelperFileDialog::forDesktop({}).get()), nullptr);

    const FileDialogRequest requests[] = {
        {Kind::Open, "/tmp/", "", "fxp"},
        {Kind::Save, "/tmp/", "Morvax", "fxb"},
        {Kind::Folder, "/tmp/", "[file name is ignored]", ""},
    };
    iplug::ChildProcess dialogs[3];
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(dialogs[i].start(ZenityFileDialog().arguments(requests[i])));
    // All three dialogs are already running, so the long wait on the first gives the others the
    // same time, and they need only a check with no further wait. A false result means the program
    // is still running.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(dialogs[i].wait({}, i == 0 ? 3000 : 0)) << "dialog " << i << " exited with "
                                                            << dialogs[i].exitStatus();
        dialogs[i].terminate();
    }
    server.terminate();
}

} // namespace
