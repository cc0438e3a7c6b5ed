// The global settings file: where it is created, how each key is read into
// its setting, and which keys each save operation rewrites.
#include "support/instrument_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace {

namespace fs = std::filesystem;

// Four aliases below give this one fixture several suite names, so tests filter by topic yet share
// the helpers. The base fixture supplies the scratch folder and the running instance, which a test
// either feeds through reload() or replaces through create() to exercise the constructor's
// reading.
class IniTest : public InstrumentTest {
protected:
    // Replaces the file and reads it into the running instrument.
    int reload(const std::string& text)
    {
        // The write has to come first, since loadConfig() reads from disk. No new instance is
        // built, so settings the tests put in memory beforehand are still there to be kept,
        // overwritten or reset. The caller gets loadConfig()'s result, 0 after a normal read.
        scratch.writeIni(text);
        return plug->loadConfig();
    }

    // The file after one line has been replaced; the line must be there once.
    static std::string withLine(std::string text, const std::string& from, const std::string& to)
    {
        // The search is for a plain substring, so `from` may span several lines, as
        // "CC1=3\nCC7=0\n" does. Callers end it with a newline, which pins the end of the value.
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << "no line " << from;
        // When the first search found nothing, at + 1 wraps round to 0 and this search also finds
        // nothing, so a missing line reports one failure and not two.
        EXPECT_EQ(text.find(from, at + 1), std::string::npos) << "line " << from << " twice";
        // The expectations above do not stop the test, so a missing line must not reach replace(),
        // which throws for a position past the end. The text then goes back unchanged.
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
        return text;
    }
};

using IniFirstStart = IniTest;
using IniValues = IniTest;
using ConfigSave = IniTest;
using ConfigPaths = IniTest;

// Follows links, as stat() does, and reports a failed call as a test failure. The zeroed struct
// makes the result 0 in that case instead of leftover memory.
mode_t permissionBits(const std::string& path)
{
    struct stat st{};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    // st_mode also carries the file type; the mask keeps the permission, set-id and sticky bits,
    // so a folder and a file compare with plain octal numbers.
    return st.st_mode & 07777;
}

// --- First start -------------------------------------------------------------

TEST_F(IniFirstStart, CreatesTheFolderAndAnEmptyFileUnderTheProcessMask)
{
    struct Case {
        mode_t mask;
        mode_t folder;
        mode_t file;
    };
    // The folder is requested with 0774 and the file with 0666, and the mask clears bits from
    // both. With 022, 0774 loses the group's write bit and becomes 0754, while 0666 becomes 0644.
    // With 002 the folder stays 0774, because others had no write bit to lose.
    static const Case cases[] = {
        {022, 0754, 0644},
        {0, 0774, 0666},
        {002, 0774, 0664},
        {077, 0700, 0600},
    };
    // The 022 is only a placeholder for the moment between the two calls; what counts is the
    // returned mask. It belongs to the whole process, so it must be restored or later tests would
    // create files with other permissions.
    const mode_t original = umask(022);
    umask(original);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "umask 0" << std::oct << c.mask);
        // The old instance goes before its folder does, so whatever is found afterwards comes from
        // the create() below.
        plug.reset();
        fs::remove_all(scratch.iniFolder());
        ASSERT_FALSE(fs::exists(scratch.iniFolder()));

        // The mask is in force just for the construction, which keeps the checks and the next
        // round's cleanup independent of it.
        umask(c.mask);
        create();
        // Reading the mask means setting it: put it back at once.
        const mode_t after = umask(original);
        EXPECT_EQ(after, c.mask) << "the construction left another file-creation mask";

        ASSERT_TRUE(fs::is_directory(scratch.iniFolder()));
        EXPECT_EQ(permissionBits(scratch.iniFolder()), c.folder);
        ASSERT_TRUE(fs::is_regular_file(scratch.iniFile()));
        EXPECT_EQ(fs::file_size(scratch.iniFile()), 0u);
        EXPECT_EQ(permissionBits(scratch.iniFile()), c.file);
        EXPECT_EQ(plug->iniPath.str(), scratch.iniFile());
    }
}

// An empty new file gives every setting its start value.
TEST_F(IniFirstStart, AnEmptyFileLeavesTheStartValues)
{
    plug.reset();
    fs::remove_all(scratch.iniFolder());
    create();
    EXPECT_EQ(plug->startupBankPath.str(), "");
    EXPECT_EQ(plug->editorScale, 0.5f);
    EXPECT_FALSE(plug->showParameters.load());
    EXPECT_FALSE(plug->openAltView.load());
    EXPECT_FALSE(plug->midiThru.load());
    EXPECT_FALSE(plug->ignoreProgramChange.load());
    EXPECT_EQ(plug->programPath.str(), scratch.home());
    // Unassigned is -1 and not 0, because 0 is a value a controller entry can hold.
    for (int n = 0; n < Synth::kLearnableControllers; ++n)
        EXPECT_EQ(plug->ccMap[size_t(n)].load(), -1) << "controller " << n;
    EXPECT_EQ(scratch.readIni(), "") << "reading must not write";
}

// A file that is there is read, never replaced.
TEST_F(IniFirstStart, AnExistingFileIsReadAndLeftAsItIs)
{
    const std::string text = "[Editor]\nShow Parameters=true\n\n[MIDI Control]\nCC3=9\n";
    scratch.writeIni(text);
    // A newly created file would get 0666 less the mask, which leaves 0644 under 022. The narrower
    // 0600 therefore reveals a file that was deleted and made again even if its text were the
    // same.
    fs::permissions(scratch.iniFile(), fs::perms(0600));
    create();
    EXPECT_TRUE(plug->showParameters.load());
    EXPECT_EQ(plug->ccMap[3].load(), 9);
    EXPECT_EQ(scratch.readIni(), text);
    EXPECT_EQ(permissionBits(scratch.iniFile()), mode_t(0600));
}

// --- Reading: each key into its setting ----------------------------------------

TEST_F(IniValues, TheConstructorReadsEveryKeyIntoItsSetting)
{
    std::string text = "[Startup Bank]\nFile=" + scratch.home() + "/nowhere.fxb\n\n"
                       "[Editor]\nScale=1.250000\nShow Parameters=true\nOpen Alt View=true\n\n"
                       "[Global]\nPath to Program Files=/music/programs\n\n"
                       "[MIDI Global]\nMIDI Thru=true\nIgnore Program Change=true\n\n"
                       "[MIDI Control]\n";
    // Stepping by 7 modulo 51 gives neighbouring controllers different values, all from 0 to 50:
    // CC3 gets 21 and CC8 gets 56 % 51 = 5. An entry stored one place off would be noticed.
    for (int n = 0; n < Synth::kLearnableControllers; ++n)
        text += "CC" + std::to_string(n) + "=" + std::to_string(n * 7 % 51) + "\n";
    text += "CC120=4\n";
    scratch.writeIni(text);
    create();

    EXPECT_EQ(plug->editorScale, 1.25f);
    EXPECT_TRUE(plug->showParameters.load());
    EXPECT_TRUE(plug->openAltView.load());
    EXPECT_TRUE(plug->altView) << "the view the editor opens with";
    EXPECT_EQ(plug->programPath.str(), "/music/programs");
    EXPECT_TRUE(plug->midiThru.load());
    EXPECT_TRUE(plug->ignoreProgramChange.load());
    for (int n = 0; n < Synth::kLearnableControllers; ++n)
        EXPECT_EQ(plug->ccMap[size_t(n)].load(), n * 7 % 51) << "controller " << n;

    // The bank named there does not exist: the instance forgets it, the file keeps it.
    EXPECT_EQ(plug->startupBankPath.str(), "");
    EXPECT_EQ(scratch.readIni(), text);
    // A reload reads the entry again whatever became of the file.
    EXPECT_EQ(plug->loadConfig(), 0);
    EXPECT_EQ(plug->startupBankPath.str(), scratch.home() + "/nowhere.fxb");
}

// Three outcomes are told apart: exactly "true" sets the option, any other non-empty text clears
// it, and an empty or absent value keeps what was held. Case and surrounding spaces count, so
// "True" and "true " both clear.
TEST_F(IniValues, BooleansAreTrueOnlyForExactlyTrue)
{
    struct Key {
        const char* section;
        const char* key;
        // A pointer to the member lets one loop drive all four options. It is applied to *plug
        // because the standard smart pointers offer no ->* operator.
        std::atomic<bool> Synth::*member;
    };
    static const Key keys[] = {
        {"Editor", "Show Parameters", &Synth::showParameters},
        {"Editor", "Open Alt View", &Synth::openAltView},
        {"MIDI Global", "MIDI Thru", &Synth::midiThru},
        {"MIDI Global", "Ignore Program Change", &Synth::ignoreProgramChange},
    };
    struct Case {
        const char* line;   // nullptr: the key is absent
        bool before;
        bool after;
    };
    // Most rows start from the opposite of the expected result, so a reload that did nothing would
    // fail them. The empty and absent rows run from both states, since keeping a value can only be
    // shown that way.
    static const Case cases[] = {
        {"true", false, true},   {"true", true, true},     {"True", true, false}, {"TRUE", true, false},
        {"1", true, false},      {"yes", true, false},     {"true ", true, false}, {"truex", true, false},
        {" true", true, false},  {"false", true, false},   {"false", false, false}, {"", true, true},
        {"", false, false},      {nullptr, true, true},    {nullptr, false, false},
    };
    for (const Key& k : keys) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << k.key << " = \"" << (c.line ? c.line : "(absent)") << "\" from "
                                            << c.before);
            // The file holds a single section with at most one key. An empty string still writes
            // "key=", whereas nullptr leaves just the section header.
            std::string text = "[";
            text.append(k.section).append("]\n");
            if (c.line)
                text.append(k.key).append("=").append(c.line).append("\n");
            ((*plug).*(k.member)).store(c.before);
            ASSERT_EQ(reload(text), 0);
            EXPECT_EQ(((*plug).*(k.member)).load(), c.after);
        }
    }
}

// A leading number is enough, so "1.5xyz" gives 1.5 and hexadecimal "0x1p-1" gives 0.5. Values
// that are not finite or not above zero are rejected before the range of 0.25 to 2 is applied: "0"
// keeps the old scale instead of rising to 0.25, while "1e-9" does rise to it. "1e300" is finite
// as a double and comes down to 2; narrowed to float first, it would be infinite.
TEST_F(IniValues, ScaleIsANumberAboveZeroKeptWithinTheEditorLimits)
{
    struct Case {
        const char* value;
        float expected;   // the previous scale is 0.75
    };
    static const Case cases[] = {
        {"1.0", 1.0f},       {"0.300000", 0.3f},   {"2", 2.0f},        {"1.5xyz", 1.5f},
        {" 0.8", 0.8f},      {"0x1p-1", 0.5f},     {"0.1", 0.25f},     {"1e-9", 0.25f},
        {"5", 2.0f},         {"1e300", 2.0f},      {"0", 0.75f},       {"0.0", 0.75f},
        {"-1", 0.75f},       {"-0.5", 0.75f},      {"abc", 0.75f},     {"nan", 0.75f},
        {"inf", 0.75f},      {"-inf", 0.75f},      {"", 0.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Scale=\"" << c.value << "\"");
        // Set afresh each round because rejected values leave the scale alone. As 0.75 is neither
        // limit nor any accepted value in the table, a kept scale cannot be confused with a
        // clamped one.
        plug->editorScale = 0.75f;
        ASSERT_EQ(reload("[Editor]\nScale=" + std::string(c.value) + "\n"), 0);
        EXPECT_EQ(plug->editorScale, c.expected);
    }
}

// No range check is made on reading: 99 and -5 are stored although neither works as an assignment.
// A result of 0 counts only if the text begins with the digit 0, so "0abc" gives 0 but "abc" and
// "-0" give -1. Numbers too large for an int stop at its limits.
TEST_F(IniValues, ControllerEntriesAreStoredAsWritten)
{
    struct Case {
        std::string value;   // for CC7, which holds 12 before
        int expected;
    };
    // The last row has 64 characters, 63 zeros and then a 5. The 5 falls beyond what is read,
    // which leaves 0. Building that row at run time is why the values are std::string.
    const Case cases[] = {
        {"0", 0},
        {"5", 5},
        {"50", 50},
        {"99", 99},
        {"-5", -5},
        {"007", 7},
        {"12abc", 12},
        {"0abc", 0},
        {"abc", -1},
        {"-0", -1},
        {"-", -1},
        {"", 12},
        {"2147483647", INT_MAX},
        {"4294967297", INT_MAX},                  // 2^32 + 1 would wrap to 1
        {"99999999999999999999999", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-4294967295", INT_MIN},                 // would wrap to 1
        {std::string(63, '0') + "5", 0},          // 63 characters are read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "CC7=\"" << c.value << "\"");
        plug->ccMap[7].store(12);
        // Controller 8 has no line in the file, so its 3 must turn into -1 in every round. An
        // empty "CC7=" behaves differently: it keeps the 12.
        plug->ccMap[8].store(3);
        ASSERT_EQ(reload("[MIDI Control]\nCC7=" + c.value + "\n"), 0);
        EXPECT_EQ(plug->ccMap[7].load(), c.expected);
        EXPECT_EQ(plug->ccMap[8].load(), -1) << "an absent key unassigns";
    }
}

// Only the startup bank and the controller map are reset by absent keys;
// every other setting keeps what it held, whichever way it was set.
TEST_F(IniValues, AbsentKeysLeaveSettingsButForgetTheBankAndTheControllers)
{
    // Both states are needed: a reload that reset the options to false would go unnoticed if they
    // were false already, and likewise for true.
    for (const bool flags : {false, true}) {
        SCOPED_TRACE(testing::Message() << "options " << flags);
        plug->startupBankPath.Set("/banks/a.fxb");
        plug->editorScale = 0.75f;
        plug->showParameters.store(flags);
        plug->openAltView.store(flags);
        plug->midiThru.store(flags);
        plug->ignoreProgramChange.store(flags);
        plug->programPath.Set("/programs");
        for (int n = 0; n < Synth::kLearnableControllers; ++n)
            plug->ccMap[size_t(n)].store(n % 51);

        // The keys look familiar but stand in a section the settings do not use, so neither File
        // nor CC1 may be picked up. A file without a single known key still reads successfully.
        ASSERT_EQ(reload("[Other]\nFile=/banks/b.fxb\nCC1=4\n"), 0);
        EXPECT_EQ(plug->startupBankPath.str(), "");
        EXPECT_EQ(plug->editorScale, 0.75f);
        EXPECT_EQ(plug->showParameters.load(), flags);
        EXPECT_EQ(plug->openAltView.load(), flags);
        EXPECT_EQ(plug->midiThru.load(), flags);
        EXPECT_EQ(plug->ignoreProgramChange.load(), flags);
        EXPECT_EQ(plug->programPath.str(), "/programs");
        for (int n = 0; n < Synth::kLearnableControllers; ++n)
            EXPECT_EQ(plug->ccMap[size_t(n)].load(), -1) << "controller " << n;
    }
}

// Paths are read into 1023-byte buffers: 1022 characters come back whole.
TEST_F(IniValues, LongPathsAreReadUpToTheirLimit)
{
    // One byte of the buffer goes to the terminator. The lengths lie well inside the limit,
    // exactly on it, one past it and far past it; 1023 loses its last character and 1500 loses
    // 478.
    static const size_t lengths[] = {300, 1022, 1023, 1500};
    for (const size_t length : lengths) {
        SCOPED_TRACE(testing::Message() << length << " characters");
        // Running through the alphabet, instead of repeating one letter, makes a shifted or
        // wrongly joined piece visible.
        std::string path = "/";
        while (path.size() < length)
            path += char('a' + path.size() % 26);
        const std::string kept = path.substr(0, std::min<size_t>(length, 1022));
        ASSERT_EQ(reload("[Startup Bank]\nFile=" + path + "\n[Global]\nPath to Program Files=" + path + "\n"), 0);
        EXPECT_EQ(plug->programPath.GetLength(), int(kept.size()));
        // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of a thousand
        // characters; the length check before it shows where a cut happened.
        EXPECT_TRUE(plug->programPath.str() == kept);
        EXPECT_EQ(plug->startupBankPath.GetLength(), int(kept.size()));
        EXPECT_TRUE(plug->startupBankPath.str() == kept);
    }
}

// A missing file differs from a file with missing keys: here even the startup bank and the
// controller map survive, because the reload gives up before resetting them.
TEST_F(IniValues, AReloadAfterTheFileWasDeletedChangesNothing)
{
    plug->startupBankPath.Set("/banks/a.fxb");
    plug->editorScale = 1.5f;
    plug->showParameters.store(true);
    plug->openAltView.store(true);
    plug->midiThru.store(true);
    plug->ignoreProgramChange.store(true);
    plug->programPath.Set("/programs");
    // Assigned and unassigned entries are mixed, controllers 0, 3, 6 and so on holding a value, so
    // both a cleared and a filled-in map would show.
    for (int n = 0; n < Synth::kLearnableControllers; ++n)
        plug->ccMap[size_t(n)].store(n % 3 == 0 ? n % 51 : -1);

    fs::remove(scratch.iniFile());
    // The non-zero result is how a caller tells a missing file from one that merely lacks keys,
    // which returns 0.
    EXPECT_EQ(plug->loadConfig(), 11);

    EXPECT_EQ(plug->startupBankPath.str(), "/banks/a.fxb");
    EXPECT_EQ(plug->editorScale, 1.5f);
    EXPECT_TRUE(plug->showParameters.load());
    EXPECT_TRUE(plug->openAltView.load());
    EXPECT_TRUE(plug->midiThru.load());
    EXPECT_TRUE(plug->ignoreProgramChange.load());
    EXPECT_EQ(plug->programPath.str(), "/programs");
    for (int n = 0; n < Synth::kLearnableControllers; ++n)
        EXPECT_EQ(plug->ccMap[size_t(n)].load(), n % 3 == 0 ? n % 51 : -1) << "controller " << n;
    EXPECT_FALSE(fs::exists(scratch.iniFile())) << "a reload does not create the file";
}

// --- Writing -------------------------------------------------------------------

const char* const kSavedFile = "[Startup Bank]\nFile=/old/start.fxb\n\n"
                               "[Editor]\nScale=1.500000\nShow Parameters=false\nOpen Alt View=false\n\n"
                               "[Global]\nPath to Program Files=/old/programs\n\n"
                               "[MIDI Global]\nMIDI Thru=false\nIgnore Program Change=false\n\n"
                               "[MIDI Control]\nCC1=3\nCC7=0\n\n"
                               "[Elsewhere]\nKeep=me\n";

// Each save writes the startup bank and its own keys; everything else in the
// file, another instance's change included, stays as it was.
TEST_F(ConfigSave, EachSaveRewritesTheStartupBankAndItsOwnKeys)
{
    // Each flag says whether the command rewrites that key. The startup bank has no flag because
    // every save writes it, and the program path has none because no call to saveConfig() does.
    struct Case {
        int which;
        bool scale, show, alt, thru, ignore, controllers;
    };
    // Any negative number saves everything, as -7 shows next to -1. Numbers that name no option,
    // such as 0 or 1000, still succeed but write just the startup bank.
    static const Case cases[] = {
        {-1, true, true, true, true, true, true},
        {-7, true, true, true, true, true, true},
        {File::CmdShowAllParameters, false, true, false, false, false, false},
        {File::CmdOpenAltView, false, false, true, false, false, false},
        {File::CmdSaveWindowSize, true, false, false, false, false, false},
        {File::CmdMidiThru, false, false, false, true, false, false},
        {File::CmdIgnoreProgramChange, false, false, false, false, true, false},
        {0, false, false, false, false, false, false},
        {20, false, false, false, false, false, false},
        {22, false, false, false, false, false, false},
        {1000, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "saveConfig(" << c.which << ")");
        // Starting each round from the same file undoes the previous save. The lines after this
        // then change the settings in memory away from the file, so a key written without being
        // asked for shows up as a difference.
        ASSERT_EQ(reload(kSavedFile), 0);
        plug->startupBankPath.Set("/new/start.fxb");
        plug->editorScale = 0.75f;   // no editor is open: this is the scale written
        plug->showParameters.store(true);
        plug->openAltView.store(true);
        // Changed on purpose with no matching replacement in the expected text: even the full save
        // must leave the old program path in the file.
        plug->programPath.Set("/new/programs");
        plug->midiThru.store(true);
        plug->ignoreProgramChange.store(true);
        for (std::atomic<int>& entry : plug->ccMap)
            entry.store(-1);
        // The controller entries are rewritten as a set in ascending order, with negative ones
        // left out. The old CC1 and CC7 lines must vanish, not just stay unchanged, and CC2, CC64
        // and CC119 take their place. The 0 for controller 119 is written because 0 is an
        // assignment.
        plug->ccMap[2].store(5);
        plug->ccMap[7].store(-5);    // acts as unassigned: not written back
        plug->ccMap[64].store(99);   // never applied, but kept
        plug->ccMap[119].store(0);

        EXPECT_TRUE(plug->saveConfig(c.which));

        // The expected file is derived from the original by single replacements, so section order,
        // blank lines and the unknown [Elsewhere] section are compared too.
        std::string expected = withLine(kSavedFile, "File=/old/start.fxb\n", "File=/new/start.fxb\n");
        if (c.scale)
            expected = withLine(expected, "Scale=1.500000\n", "Scale=0.750000\n");
        if (c.show)
            expected = withLine(expected, "Show Parameters=false\n", "Show Parameters=true\n");
        if (c.alt)
            expected = withLine(expected, "Open Alt View=false\n", "Open Alt View=true\n");
        if (c.thru)
            expected = withLine(expected, "MIDI Thru=false\n", "MIDI Thru=true\n");
        if (c.ignore)
            expected = withLine(expected, "Ignore Program Change=false\n", "Ignore Program Change=true\n");
        if (c.controllers)
            expected = withLine(expected, "CC1=3\nCC7=0\n", "CC2=5\nCC64=99\nCC119=0\n");
        EXPECT_EQ(scratch.readIni(), expected);
    }
}

// What "Save Configuration" wrote reads back as the same settings.
TEST_F(ConfigSave, ASavedConfigurationReadsBackWhole)
{
    plug->editorScale = 1.25f;
    plug->showParameters.store(true);
    plug->midiThru.store(true);
    plug->ccMap[0].store(0);
    plug->ccMap[7].store(-5);
    plug->ccMap[64].store(99);
    plug->ccMap[119].store(50);
    ASSERT_TRUE(plug->saveConfig(-1));

    // A new instance has none of the values set above in memory, so what it holds must have come
    // through the file.
    create();
    EXPECT_EQ(plug->editorScale, 1.25f);
    EXPECT_TRUE(plug->showParameters.load());
    EXPECT_FALSE(plug->openAltView.load());
    EXPECT_TRUE(plug->midiThru.load());
    EXPECT_FALSE(plug->ignoreProgramChange.load());
    EXPECT_EQ(plug->startupBankPath.str(), "");
    for (int n = 0; n < Synth::kLearnableControllers; ++n) {
        // Controller 7 held -5, which was not written, so it comes back as -1: the meaning
        // survives, the exact number does not.
        const int expected = n == 0 ? 0 : n == 64 ? 99 : n == 119 ? 50 : -1;
        EXPECT_EQ(plug->ccMap[size_t(n)].load(), expected) << "controller " << n;
    }
}

TEST_F(ConfigSave, WithoutAStartupBankTheEntryIsWrittenEmpty)
{
    ASSERT_EQ(reload(kSavedFile), 0);
    // An empty path does not remove the key; the save writes "File=" with nothing after it.
    plug->startupBankPath.Set("");
    EXPECT_TRUE(plug->saveConfig(File::CmdMidiThru));
    // MIDI Thru is written as the false it already was.
    EXPECT_EQ(scratch.readIni(), withLine(kSavedFile, "File=/old/start.fxb\n", "File=\n"));
    // The stale path proves that the reload clears it. For the bank an empty entry means none,
    // unlike the options, the scale and the controllers, where an empty value keeps what was held.
    plug->startupBankPath.Set("/stale.fxb");
    ASSERT_EQ(plug->loadConfig(), 0);
    EXPECT_EQ(plug->startupBankPath.str(), "");
}

// --- Paths and the startup bank ---------------------------------------------------

TEST_F(ConfigPaths, StoreProgramPathWritesOnlyThatKey)
{
    ASSERT_EQ(reload(kSavedFile), 0);
    ASSERT_EQ(plug->programPath.str(), "/old/programs");

    WDL_String path("/new/programs");
    // The call both takes over the given path and writes it at once; no saveConfig() is needed.
    plug->storeProgramPath(&path);
    EXPECT_EQ(plug->programPath.str(), "/new/programs");
    const std::string afterStore =
        withLine(kSavedFile, "Path to Program Files=/old/programs\n", "Path to Program Files=/new/programs\n");
    EXPECT_EQ(scratch.readIni(), afterStore);

    // Without a path, the setting held is written as it is.
    plug->programPath.Set("/held/programs");
    plug->storeProgramPath(nullptr);
    EXPECT_EQ(plug->programPath.str(), "/held/programs");
    EXPECT_EQ(scratch.readIni(), withLine(kSavedFile, "Path to Program Files=/old/programs\n",
                                          "Path to Program Files=/held/programs\n"));
}

TEST_F(ConfigPaths, AProgramPathOf300CharactersRoundTrips)
{
    // The folders need not exist, as the path is only stored. Appending the current length makes
    // each part different, and resize() cuts the result to exactly 300, more than a 256-byte
    // buffer could carry in either direction.
    std::string path = scratch.home();
    while (path.size() < 300)
        path += "/folder" + std::to_string(path.size());
    path.resize(300);
    WDL_String p(path.c_str());
    plug->storeProgramPath(&p);

    create();
    EXPECT_EQ(plug->programPath.str(), path);
}

// Unlike saveConfig(), which changes the File line alone, this call replaces everything under the
// header, so the Comment line disappears. The neighbouring section must stay as it was.
TEST_F(ConfigPaths, SelectingAStartupBankReplacesTheWholeSection)
{
    const std::string before = "[Startup Bank]\nFile=/old.fxb\nComment=x\n\n[Editor]\nScale=1.000000\n";
    const std::string after = "[Startup Bank]\nFile=/banks/new.fxb\n\n[Editor]\nScale=1.000000\n";
    ASSERT_EQ(reload(before), 0);
    EXPECT_TRUE(plug->setStartupFxb("/banks/new.fxb"));
    EXPECT_EQ(plug->startupBankPath.str(), "/banks/new.fxb");
    EXPECT_EQ(scratch.readIni(), after);

    ASSERT_EQ(reload(before), 0);
    // A null path is accepted and means no bank: the setting becomes empty and the section keeps
    // an empty File entry.
    EXPECT_TRUE(plug->setStartupFxb(nullptr));
    EXPECT_EQ(plug->startupBankPath.str(), "");
    EXPECT_EQ(scratch.readIni(), "[Startup Bank]\nFile=\n\n[Editor]\nScale=1.000000\n");
}

// Here the File key goes as well and the bare header remains, whereas selecting nullptr leaves
// "File=". Both forms read back as no startup bank.
TEST_F(ConfigPaths, UnselectingTheStartupBankEmptiesTheSection)
{
    ASSERT_EQ(reload("[Startup Bank]\nFile=/old.fxb\nComment=x\n\n[Editor]\nScale=1.000000\n"), 0);
    ASSERT_EQ(plug->startupBankPath.str(), "/old.fxb");
    plug->unsetStartupFxb();
    EXPECT_EQ(plug->startupBankPath.str(), "");
    EXPECT_EQ(scratch.readIni(), "[Startup Bank]\n\n[Editor]\nScale=1.000000\n");

    plug->startupBankPath.Set("/stale.fxb");
    ASSERT_EQ(plug->loadConfig(), 0);
    EXPECT_EQ(plug->startupBankPath.str(), "") << "an empty section reads as no startup bank";
}

// --- Settings files that are not what their name says --------------------------

// A FIFO, a folder, a file too large and one that is not text, in the
// settings file's place: the instance is built at once with the default
// settings, a reload reports the file refused, and no save rewrites it.
TEST_F(IniTest, ASettingsFileThatIsRefusedIsNeitherReadNorRewritten)
{
    // These lines are valid and differ from the defaults. Placed at the start of the oversized and
    // the non-text file, they would show up as settings if such a file were read in part.
    const std::string settings = "[MIDI Global]\nMIDI Thru=true\n[MIDI Control]\nCC7=0\n";
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
    };
    // Opening a FIFO for reading normally waits for a writer, so an instance that tried it would
    // hang the test. The large file is the settings plus 1048576 semicolons, and the last one ends
    // in four zero bytes, which need the counted string constructor to be kept.
    const Case cases[] = {
        {"a FIFO", [](const std::string& p) { mkfifo(p.c_str(), 0600); }},
        {"a folder", [](const std::string& p) { fs::create_directory(p); }},
        {"a file too large", [&](const std::string&) { scratch.writeIni(settings + std::string(1 << 20, ';')); }},
        {"a file that is not text", [&](const std::string&) { scratch.writeIni(settings + std::string(4, '\0')); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous round may have left a folder, a FIFO or a file here; remove_all() handles
        // each of them.
        fs::remove_all(scratch.iniFile());
        c.make(scratch.iniFile());
        // The type is taken without opening the entry or following a link. It is compared again at
        // the end to show that no save put a regular file in its place.
        const auto type = fs::symlink_status(scratch.iniFile()).type();
        // Contents are read for regular files alone, because reading the FIFO here would block the
        // test itself.
        const std::string before = fs::is_regular_file(scratch.iniFile()) ? scratch.readIni() : "";
        create();
        EXPECT_FALSE(plug->midiThru.load()) << "the defaults stand";
        EXPECT_EQ(plug->ccMap[7].load(), -1);
        EXPECT_EQ(plug->loadConfig(), Synth::kConfigRefused);
        EXPECT_FALSE(plug->saveConfig(-1));
        // Both ways of writing have to report failure, the full save and the single-section one,
        // so neither may skip the check.
        EXPECT_FALSE(plug->setStartupFxb("/banks/a.fxb"));
        EXPECT_EQ(fs::symlink_status(scratch.iniFile()).type(), type);
        if (fs::is_regular_file(scratch.iniFile())) {
            EXPECT_EQ(scratch.readIni(), before) << "nothing the user wrote is lost";
        }
    }
}

// A settings file linked to a place that does not exist: the first start
// creates nothing there, and no save writes through the link.
TEST_F(IniFirstStart, ADanglingLinkAsTheSettingsFileCreatesNothing)
{
    const std::string outside = scratch.home() + "/elsewhere.ini";
    // The link can only be created once the name is free. Creating it does not require the target
    // to exist.
    fs::remove(scratch.iniFile());
    fs::create_symlink(outside, scratch.iniFile());
    create();
    // On POSIX systems, opening a dangling link with plain O_CREAT creates the file it points to,
    // so the check looks at the target. It is repeated after the save, which is a second chance to
    // create it.
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_FALSE(plug->saveConfig(-1));
    EXPECT_FALSE(fs::exists(outside));
    // is_symlink() examines the link itself; exists() would follow it and report false. A save
    // that replaced the link with a regular file would fail here.
    EXPECT_TRUE(fs::is_symlink(scratch.iniFile()));
}

} // namespace
