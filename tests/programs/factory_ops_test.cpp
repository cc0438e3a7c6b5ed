// The factory-bank commands: which file each bank number reads, what is
// restored from it, what stays when the bank is missing or not ours, and the
// bank a new instance falls back on.
#include "support/bank_builder.h"
#include "support/bytes.h"
#include "support/instrument_fixture.h"

#include "platform/iplug/fx_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Builds factory banks in memory, places them in a scratch bundle's Resources folder and checks
// what the instrument's restore commands make of them. Most tests run on one fixture: prepare()
// creates an instrument with programs of its own, install() puts a bank file in place, a command
// runs, and the result is compared with the slots the bank was built from or with a snapshot taken
// before. prepare() empties the bundle, so it has to come before install(). The fallback tests
// leave prepare() out: one starts this binary again as a process inside a bundle, and the other,
// running in that process, writes a line-by-line report that the first reads back in the same
// order.
extern char** environ;

namespace {

namespace fs = std::filesystem;

using bank_builder::BankFileHeader;
using Values = InstrumentTest::Values;
using ByteVector = std::vector<uint8_t>;

// Slots in every built bank, and the number of records that snapshots and reports go through.
constexpr int kPrograms = 64;

std::vector<double> asVector(const Values& v)
{
    return {v.begin(), v.end()};
}

// Copies the bytes out, so a result kept from before a command can still be compared after the
// record's chunk has been rewritten.
ByteVector bytesOf(const iplug::IByteChunk& c)
{
    return {c.GetData(), c.GetData() + c.Size()};
}

// One slot of a factory bank: the record, and the number and name inside its
// state chunk, which are those of whatever program was current when the
// bank was written.
struct Slot {
    // The record's own name, which a restore of the whole bank gives the program.
    std::string name;
    // When false the record is written without a state chunk; it still takes up a slot number.
    bool initialised = true;
    // Restoring ignores this number: the restored record carries the number of the slot it lands
    // in.
    int storedIndex = 0;
    // The name inside the state chunk, which a restore of a single program takes instead of the
    // record's name.
    std::string storedName;
    Values values{};
    std::vector<int> chord;
};

using Slots = std::array<Slot, kPrograms>;

// A finished bank file with the byte offset of each record and of each record's state chunk, so
// that a test can cut or damage it at an exact place.
struct BuiltBank {
    Bytes file;
    std::array<size_t, kPrograms> recordAt{}, stateAt{};
};

// Lays the records end to end and notes where each one lands. A state follows its record's name
// length (4 bytes), the name and one more byte: with the first record at 168 and the name "Factory
// 0", the state starts at 168 + 4 + 9 + 1 = 182. stateAt means something only for an initialised
// slot.
BuiltBank buildBank(const Slots& slots, const BankFileHeader& header = {})
{
    BuiltBank b;
    Bytes records;
    // The optional version header moves every record 8 bytes further on. This has to agree with
    // what fxbFile() writes in front of the records, or all the noted offsets are off.
    const size_t first = header.versionHeader ? 168 : 160;
    for (int i = 0; i < kPrograms; ++i) {
        const Slot& s = slots[size_t(i)];
        // Taken before the append below, while the size of the records so far is still the start
        // of this one.
        b.recordAt[size_t(i)] = first + records.data.size();
        b.stateAt[size_t(i)] = b.recordAt[size_t(i)] + 4 + s.name.size() + 1;
        const Bytes state = bank_builder::stateChunk(s.storedIndex, s.storedName, asVector(s.values), s.chord);
        records.append(bank_builder::record(s.name, s.initialised ? &state : nullptr));
    }
    b.file = bank_builder::fxbFile(records, header);
    return b;
}

// Overwrites four bytes in place, lowest byte first, so the file keeps its length and the offsets
// in BuiltBank stay right. -1 becomes four bytes of 0xFF. The four bytes at `at` must already
// exist, as the indexing is unchecked.
void putInt(Bytes& b, size_t at, int32_t v)
{
    for (size_t k = 0; k < 4; ++k)
        b.data[at + k] = uint8_t(uint32_t(v) >> (8 * k));
}

// Runs the ops with another working folder, and goes back whatever happens.
class WorkingFolder {
public:
    // The old folder is saved in the initialiser, before the body changes it.
    explicit WorkingFolder(const fs::path& folder) : previous(fs::current_path()) { fs::current_path(folder); }
    ~WorkingFolder() { fs::current_path(previous); }
    // A copy would go back to the old folder a second time, at a moment nobody chose.
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    fs::path previous;
};

// Tests that go through several cases call prepare() again for each one, so no case sees the
// programs or bank files of the one before.
class FactoryOpsTest : public InstrumentTest {
protected:
    void SetUp() override
    {
        InstrumentTest::SetUp();
        prepare();
    }

    // A fresh instrument with programs of its own, program 12 current, and a
    // bundle folder with no banks in it yet.
    void prepare()
    {
        create();
        // Ends in a slash because bundlePath is used as a prefix that the bundle's name is added
        // to directly.
        bundle = scratch.home() + "/plugins/";
        resources = bundle + "Morvax.vst3/Contents/Resources/";
        // Clears whatever an earlier case left behind, including a folder or a FIFO standing where
        // the bank file belongs.
        fs::remove_all(bundle);
        fs::create_directories(resources);
        plug->bundlePath.Set(bundle.c_str());
        for (int i = 0; i < 4; ++i)
            storeProgram(i, "Own " + std::to_string(i), spread(0.9 - 0.1 * i), {i + 1});
        ownTwelve = spread(0.33);
        // Stored last because storeProgram() leaves its program current, and the tests count on 12
        // being the current one.
        storeProgram(12, "Own 12", ownTwelve, {2, 4});
    }

    // 64 initialised slots whose names and sounds carry `tag`.
    Slots slots(const std::string& tag, double offset = 0.0) const
    {
        Slots s;
        for (int i = 0; i < kPrograms; ++i) {
            Slot& slot = s[size_t(i)];
            slot.name = tag + " " + std::to_string(i);
            // The same number in every slot, so a restored record that shows its own number cannot
            // have taken it from the bank.
            slot.storedIndex = 0;
            // Differs from the record's name, so a test can tell which of the two a command used.
            slot.storedName = tag + " inside " + std::to_string(i);
            // Each slot gets a different spread: with offset 0, slot 12 is built from 13 / 80 =
            // 0.1625 and slot 63 from 0.8.
            slot.values = spread(offset + (i + 1) / 80.0);
            // Every third slot has no chord; slot 13 gets {2, -6}. Slot 12 is one of those
            // without, so restoring it has to clear the {2, 4} that prepare() stored there, not
            // merely leave the chord alone.
            if (i % 3 != 0)
                slot.chord = {i % 12 + 1, -(i % 7)};
        }
        return s;
    }

    // Needs the Resources folder that prepare() creates, and lasts only until the next prepare().
    void install(const std::string& file, const Bytes& bytes) const { bank_builder::writeFile(resources + file, bytes); }

    // Selects the program first, because ModifyCurrentPreset() writes the live values and chord
    // into whichever program is current. The order matters: setting the values before
    // changePreset() would lose them to the recalled program. Leaves `index` current.
    void storeProgram(int index, const std::string& name, const Values& v, const std::vector<int>& offsets)
    {
        plug->changePreset(index);
        setValues(v);
        plug->setChord(offsets.data(), int(offsets.size()));
        plug->ModifyCurrentPreset(name.c_str());
    }

    // Reads the chord the instrument holds now, not the one stored in a record.
    std::vector<int> chord() const
    {
        std::vector<int> c;
        for (int i = 0; i < plug->chordSize(); ++i)
            c.push_back(plug->chordOffset(i));
        return c;
    }

    // Compares exactly, without a tolerance: the values are stored as doubles and must come back
    // bit for bit.
    void expectValues(const Values& expected) const
    {
        for (int i = 0; i < kNumParams; ++i)
            EXPECT_EQ(plug->GetParam(i)->Value(), expected[size_t(i)]) << "parameter " << i;
    }

    // Everything a restore that finds no usable bank must leave alone: the live sound, the current
    // program number and all records. The three lists run parallel, indexed by record number.
    struct Snapshot {
        Values values;
        std::vector<int> chord;
        int current;
        std::vector<std::string> names;
        std::vector<bool> initialised;
        std::vector<ByteVector> chunks;
    };

    Snapshot snapshot() const
    {
        // The order follows the members of Snapshot; the three empty lists are filled record by
        // record below.
        Snapshot s{values(), chord(), plug->GetCurrentPresetIdx(), {}, {}, {}};
        for (int i = 0; i < kPrograms; ++i) {
            s.names.emplace_back(plug->GetPresetName(i));
            s.initialised.push_back(plug->GetPreset(i)->mInitialized);
            s.chunks.push_back(bytesOf(plug->GetPreset(i)->mChunk));
        }
        return s;
    }

    ::testing::AssertionResult unchangedSince(const Snapshot& before) const
    {
        // Takes a second snapshot and reports the first difference, live state before records, so
        // a failure message names what moved.
        const Snapshot now = snapshot();
        if (now.values != before.values)
            return ::testing::AssertionFailure() << "parameter values changed";
        if (now.chord != before.chord)
            return ::testing::AssertionFailure() << "the chord changed";
        if (now.current != before.current)
            return ::testing::AssertionFailure() << "the current program changed";
        for (size_t i = 0; i < before.names.size(); ++i) {
            if (now.names[i] != before.names[i])
                return ::testing::AssertionFailure() << "record " << i << " renamed to \"" << now.names[i] << '"';
            if (now.initialised[i] != before.initialised[i] || now.chunks[i] != before.chunks[i])
                return ::testing::AssertionFailure() << "record " << i << " changed";
        }
        return ::testing::AssertionSuccess();
    }

    // Both end in a slash, so file names are appended directly.
    std::string bundle, resources;
    Values ownTwelve{};
};

// --- Restoring one program ---------------------------------------------------------------------

using FactoryProgramOp = FactoryOpsTest;

// The slot is found by counting every record, initialised or not; the
// program takes the name stored inside that slot's chunk.
TEST_F(FactoryProgramOp, RestoresTheSlotWithTheCurrentProgramsNumber)
{
    // With slots 0 to 11 uninitialised, a walk that counted only initialised records would arrive
    // at slot 24 instead of 12.
    Slots s = slots("Factory");
    for (int i = 0; i < 12; ++i)
        s[size_t(i)].initialised = false;
    // Record name, inner name and inner number all disagree here. The checks below want the inner
    // name but the number 12, so a mix-up of any of them shows.
    s[12].name = "Record Twelve";
    s[12].storedIndex = 40;
    s[12].storedName = "Inside Twelve";
    s[12].chord = {3, 7, 12};
    install("factory.fxb", buildBank(s).file);
    const Snapshot before = snapshot();

    plug->restoreFactoryProgram(Properties::Kavor9Bank);

    EXPECT_EQ(plug->GetCurrentPresetIdx(), 12);
    expectValues(s[12].values);
    EXPECT_EQ(chord(), (std::vector<int>{3, 7, 12}));
    EXPECT_STREQ(plug->GetPresetName(12), "Inside Twelve");
    EXPECT_TRUE(plug->GetPreset(12)->mInitialized);
    EXPECT_EQ(bytesOf(plug->GetPreset(12)->mChunk),
              bank_builder::stateChunk(12, "Inside Twelve", asVector(s[12].values), {3, 7, 12}).data)
        << "the current record holds the restored sound under its own number";
    // Asserted, since the loop below reads this many stored values by index.
    ASSERT_EQ(plug->storedValueCount(), kNumParams);
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_EQ(plug->storedValue(i), s[12].values[size_t(i)]) << "stored value " << i;
    // The restore may touch the current record only; all the others must keep name, bytes and
    // state.
    for (int i = 0; i < kPrograms; ++i) {
        if (i == 12)
            continue;
        EXPECT_EQ(plug->GetPresetName(i), before.names[size_t(i)]) << "record " << i;
        EXPECT_EQ(bytesOf(plug->GetPreset(i)->mChunk), before.chunks[size_t(i)]) << "record " << i;
        EXPECT_EQ(plug->GetPreset(i)->mInitialized, before.initialised[size_t(i)]) << "record " << i;
    }
}

TEST_F(FactoryProgramOp, EveryProgramNumberFindsItsOwnSlot)
{
    const Slots s = slots("Factory");
    // The first and last slots and two between them. Slots 1 and 31 carry the chords {2, -1} and
    // {8, -3}, while 0 and 63 carry none.
    for (const int current : {0, 1, 31, 63}) {
        SCOPED_TRACE("program " + std::to_string(current));
        prepare();
        install("factory.fxb", buildBank(s).file);
        // Has to follow prepare(), which leaves program 12 current.
        plug->changePreset(current);
        plug->restoreFactoryProgram(Properties::Kavor9Bank);
        expectValues(s[size_t(current)].values);
        EXPECT_EQ(chord(), s[size_t(current)].chord);
        EXPECT_EQ(plug->GetPresetName(current), s[size_t(current)].storedName);
    }
}

// The walk stops at the current slot: what the bank holds after it is never read.
TEST_F(FactoryProgramOp, ABankBrokenAfterTheCurrentSlotStillGivesIt)
{
    const Slots s = slots("Factory");
    const BuiltBank bank = buildBank(s);
    // Two kinds of damage, both behind slot 12: the file ends 30 bytes into the state of slot 40,
    // and record 30 claims a negative name length. Anything that checked the whole file first
    // would refuse this bank.
    Bytes broken = bank.file.cut(bank.stateAt[40] + 30);
    putInt(broken, bank.recordAt[30], -1);
    install("factory.fxb", broken);
    plug->restoreFactoryProgram(Properties::Kavor9Bank);
    expectValues(s[12].values);
    EXPECT_EQ(plug->GetPresetName(12), s[12].storedName);
}

// --- Which file -----------------------------------------------------------------------------------

using FactoryOpsBankFiles = FactoryOpsTest;

// Numbers that name no bank (3, 7 and -1) are expected to read the first bank's file. All three
// files are installed in every case, so a wrong choice loads a wrong sound instead of failing to
// load.
TEST_F(FactoryOpsBankFiles, EachBankNumberReadsItsFile)
{
    struct Case {
        int bank;
        const char* tag;
    };
    const Case cases[] = {
        {Properties::Kavor9Bank, "Kavor"},
        {Properties::BrasswickBank, "Brass"},
        {Properties::SolvaneBank, "Solvane"},
        {3, "Kavor"},
        {7, "Kavor"},
        {-1, "Kavor"},
    };
    // The offsets keep the banks apart in sound as well as in name: slot 12 is built from 0.1625,
    // 0.2625 and 0.3625.
    const Slots kavor = slots("Kavor", 0.0), brass = slots("Brass", 0.1), solvane = slots("Solvane", 0.2);
    for (const Case& c : cases) {
        SCOPED_TRACE("bank " + std::to_string(c.bank));
        prepare();
        install("factory.fxb", buildBank(kavor).file);
        install("brasswick.fxb", buildBank(brass).file);
        install("solvane.fxb", buildBank(solvane).file);
        // The tags are wrapped in std::string so that their text is compared, not their pointers.
        const Slots& expected = std::string(c.tag) == "Kavor" ? kavor : std::string(c.tag) == "Brass" ? brass : solvane;
        const auto bank = Properties::FactoryBank(c.bank);

        // The single program comes first and takes the inner name, such as "Kavor inside 12". The
        // whole bank then has to replace it with the record's name, "Kavor 12", so the second
        // check cannot pass on what the first command left.
        plug->restoreFactoryProgram(bank);
        EXPECT_EQ(plug->GetPresetName(12), expected[12].storedName);
        expectValues(expected[12].values);

        plug->restoreFactorySounds(bank);
        for (int i = 0; i < kPrograms; ++i)
            EXPECT_EQ(plug->GetPresetName(i), expected[size_t(i)].name) << "record " << i;
        expectValues(expected[12].values);
    }
}

// --- Without a bank of ours ------------------------------------------------------------------------

using FactoryOpsWithoutABank = FactoryOpsTest;

// Each case puts something unusable in place of the first bank and expects both commands, or only
// the single restore, to leave the instrument exactly as it was.
TEST_F(FactoryOpsWithoutABank, NothingChanges)
{
    const Slots good = slots("Factory");
    const BuiltBank bank = buildBank(good);
    Slots noCurrent = good;
    noCurrent[12].initialised = false;
    Bytes noMagic = bank.file;
    // Changes the first byte of slot 12's state, where the magic stands. The rest of the bank is
    // intact, yet loading the whole bank must then change nothing either.
    noMagic.data[bank.stateAt[12]] = 'm';
    Bytes negativeName = bank.file;
    // Records 3 and 5 lie before the current slot, so the walk to slot 12 has to get past the bad
    // length.
    putInt(negativeName, bank.recordAt[3], -1);
    Bytes overlongName = bank.file;
    // The largest int: adding it to a read position would overflow, so a bounds check has to hold
    // without relying on that sum.
    putInt(overlongName, bank.recordAt[5], INT_MAX);
    // Another plug-in's bank: its records hold states that are not ours.
    Bytes foreignRecords;
    // Well-formed records whose states open with a 12-character magic of their own, the same
    // length as ours, followed by filler.
    for (int i = 0; i < kPrograms; ++i) {
        Bytes state;
        state.data.reserve(512);
        state.text("Other_2.0.0!").fill(500, 0x3C);
        foreignRecords.append(bank_builder::record("Other " + std::to_string(i), &state));
    }

    struct Case {
        const char* what;
        // Runs after prepare(). The lambdas hold the banks above by reference, so those must live
        // as long as the table.
        std::function<void()> arrange;
        // Whether loading the whole bank must change nothing either: only a
        // bank of ours whose slot 12 alone is empty loads as a whole.
        bool wholeBankToo;
    };
    // The damage works at different depths: no file, a file shorter than the bank header, a wrong
    // identity in the header, a broken walk, and a bad slot 12. A FIFO without a writer would
    // block a plain open for reading, so the loader must not simply open whatever is there. The
    // oversized file starts with a complete, valid bank, so its size alone has to rule it out.
    const Case cases[] = {
        {"no bank file", [] {}, true},
        {"an empty bank file", [&] { install("factory.fxb", Bytes()); }, true},
        {"a bank of 100 bytes", [&] { install("factory.fxb", bank.file.cut(100)); }, true},
        {"another plug-in's bank",
         [&] { install("factory.fxb", buildBank(good, {.fxID = "abcd"}).file); }, true},
        {"another plug-in's bank of its own programs",
         [&] { install("factory.fxb", bank_builder::fxbFile(foreignRecords, {.fxID = "abcd"})); }, true},
        {"a bank of the parameter kind", [&] { install("factory.fxb", buildBank(good, {.kind = "FxBk"}).file); },
         true},
        {"a bank under another chunk magic",
         [&] { install("factory.fxb", buildBank(good, {.magic = "CcnJ"}).file); }, true},
        {"the current slot empty", [&] { install("factory.fxb", buildBank(noCurrent).file); }, false},
        {"the current slot's state without our magic", [&] { install("factory.fxb", noMagic); }, true},
        {"the bank ending inside the current slot",
         [&] { install("factory.fxb", bank.file.cut(bank.stateAt[12] + 100)); }, true},
        {"the bank ending before the current slot", [&] { install("factory.fxb", bank.file.cut(bank.recordAt[8])); },
         true},
        {"a name length below zero before the current slot", [&] { install("factory.fxb", negativeName); }, true},
        {"a name length past the end before the current slot", [&] { install("factory.fxb", overlongName); }, true},
        {"only the other banks", [&] {
             // Valid banks under the other two names must not stand in for the missing first one.
             install("brasswick.fxb", bank.file);
             install("solvane.fxb", bank.file);
         }, true},
        {"a folder in the bank file's place", [&] { fs::create_directories(resources + "factory.fxb"); }, true},
        {"a FIFO in the bank file's place", [&] { mkfifo((resources + "factory.fxb").c_str(), 0600); }, true},
        {"a bank file too large for 64 programs",
         [&] { install("factory.fxb", Bytes(bank.file).fill(iplug::fx::kBankFileLimit, 0)); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prepare();
        c.arrange();
        // Taken once for both commands: the second comparison is valid because the first has shown
        // that nothing moved.
        const Snapshot before = snapshot();
        plug->restoreFactoryProgram(Properties::Kavor9Bank);
        EXPECT_TRUE(unchangedSince(before)) << "restoring the program";
        // With only slot 12 empty, the whole bank is still a proper one and would rightly replace
        // the other programs.
        if (c.wholeBankToo) {
            plug->restoreFactorySounds(Properties::Kavor9Bank);
            EXPECT_TRUE(unchangedSince(before)) << "restoring the bank";
        }
    }
}

// With no bundle folder known, or one that is not absolute, the banks are
// never looked for relative to whatever folder the host runs in.
TEST_F(FactoryOpsWithoutABank, NoBundleFolderMeansNoBank)
{
    struct Case {
        const char* bundlePath;
        std::string workingFolder;   // where that path would find the bank
    };
    // Each path, taken from its working folder, does lead to the installed bank: "plugins/" from
    // the scratch home is the bundle folder itself.
    const Case cases[] = {
        {"", bundle},
        {"./", bundle},
        {"plugins/", scratch.home()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bundle folder \"" << c.bundlePath << '"');
        prepare();
        install("factory.fxb", buildBank(slots("Factory")).file);
        plug->bundlePath.Set(c.bundlePath);
        // Starts with content, so the check for an empty blob shows that the call cleared it.
        std::vector<unsigned char> blob{1, 2, 3};
        const Snapshot before = snapshot();
        {
            // Lives in a block of its own, so the old working folder is back before the checks,
            // and also when the assertion below leaves the test early.
            const WorkingFolder there(c.workingFolder);
            // Shows that the bank can be reached through this relative path; otherwise the test
            // would pass merely because the file was not found.
            ASSERT_TRUE(fs::exists(std::string(c.bundlePath) + "Morvax.vst3/Contents/Resources/factory.fxb"));
            plug->loadFactoryPresetBlob(blob, Properties::Kavor9Bank);
            plug->restoreFactoryProgram(Properties::Kavor9Bank);
            plug->restoreFactorySounds(Properties::Kavor9Bank);
        }
        EXPECT_TRUE(blob.empty());
        EXPECT_TRUE(unchangedSince(before));
    }
}

TEST_F(FactoryOpsWithoutABank, TheBlobIsTheWholeFileOrNothing)
{
    const Bytes file = buildBank(slots("Factory")).file;
    install("factory.fxb", file);
    // The two old bytes must be gone afterwards: the file replaces the content and is not appended
    // to it.
    std::vector<unsigned char> blob{9, 9};
    plug->loadFactoryPresetBlob(blob, Properties::Kavor9Bank);
    EXPECT_EQ(blob, file.data);
    // Uses the blob still filled by the call above, so a missing file has to empty it actively.
    plug->loadFactoryPresetBlob(blob, Properties::SolvaneBank);
    EXPECT_TRUE(blob.empty()) << "a file that is not there leaves the blob empty";
}

// --- Restoring the whole bank ---------------------------------------------------------------------

using FactorySoundsOp = FactoryOpsTest;

TEST_F(FactorySoundsOp, LoadsAllProgramsAndRunsTheRestoreHook)
{
    const Slots s = slots("Factory");
    install("factory.fxb", buildBank(s).file);
    RecordingEditor editor;
    plug->attachEditor(&editor);
    // Creating the instrument and storing its programs may already have counted, so only the
    // difference is checked.
    const int changes = host.presetChanges;

    plug->restoreFactorySounds(Properties::Kavor9Bank);
    plug->idle();

    for (int i = 0; i < kPrograms; ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        const Slot& slot = s[size_t(i)];
        EXPECT_EQ(plug->GetPresetName(i), slot.name);
        EXPECT_TRUE(plug->GetPreset(i)->mInitialized);
        // Every slot was written with the inner number 0 and another inner name; loading the bank
        // has to put the record's own number and name into each chunk.
        EXPECT_EQ(bytesOf(plug->GetPreset(i)->mChunk),
                  bank_builder::stateChunk(i, slot.name, asVector(slot.values), slot.chord).data)
            << "each record carries its own number and name";
    }
    EXPECT_EQ(plug->GetCurrentPresetIdx(), 12);
    expectValues(s[12].values);
    EXPECT_EQ(chord(), s[12].chord);
    // The host hears of one change for the whole bank, not one for each record.
    EXPECT_EQ(host.presetChanges, changes + 1);

    // Checked before the subtraction below, which is unsigned and would wrap round with fewer
    // values. Only the last full run counts, as the editor may have been sent values before it.
    ASSERT_GE(editor.values.size(), size_t(kNumParams));
    const size_t last = editor.values.size() - size_t(kNumParams);
    for (int i = 0; i < kNumParams; ++i) {
        EXPECT_EQ(editor.values[last + size_t(i)].paramIdx, i);
        EXPECT_DOUBLE_EQ(editor.values[last + size_t(i)].normalized, plug->normalizedValue(i)) << "parameter " << i;
    }
    // The editor is a local object, so it is detached before it goes out of scope.
    plug->attachEditor(nullptr);
}

// No bank is installed at all. The programs must stay as they are, yet the editor still gets a
// complete run of the parameters in order.
TEST_F(FactorySoundsOp, WithoutABankTheRestoreHookStillRuns)
{
    RecordingEditor editor;
    plug->attachEditor(&editor);
    const Snapshot before = snapshot();
    plug->restoreFactorySounds(Properties::BrasswickBank);
    plug->idle();
    EXPECT_TRUE(unchangedSince(before));
    ASSERT_GE(editor.values.size(), size_t(kNumParams));
    const size_t last = editor.values.size() - size_t(kNumParams);
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_EQ(editor.values[last + size_t(i)].paramIdx, i);
    plug->attachEditor(nullptr);
}

// --- The bank a new instance falls back on -------------------------------------------------------

// The bundle folder is found from the module the instrument is loaded from,
// once, as the module is loaded. To see the fallback as a host would, this
// test binary is started again from a bundle laid out in a scratch folder
// (through a link named as the module would be), with no start-up bank; the
// instance built there writes down what it holds and what its editor is
// sent when it first opens.
constexpr const char* kReportVariable = "MORVAX_FALLBACK_REPORT";

// Skips prepare(), which would set bundlePath by hand and store programs, hiding what the instance
// found for itself.
class FactoryOpsFallback : public FactoryOpsTest {
protected:
    // The instance exactly as it was built.
    void SetUp() override { InstrumentTest::SetUp(); }
};

// The report is a plain sequence of lines: bundle path, start-up bank path, one line for each
// record, one for each parameter, the chord, the number of editor values and then those values.
// The launching test reads them by position, so a change here needs the same change there.
TEST_F(FactoryOpsFallback, InstanceSideReportsWhatItLoaded)
{
    const char* report = std::getenv(kReportVariable);
    if (!report)
        GTEST_SKIP() << "runs only inside the bundle that the fallback test lays out";
    std::ofstream out(report);
    out << plug->bundlePath.str() << '\n' << plug->startupBankPath.str() << '\n';
    for (int i = 0; i < kPrograms; ++i)
        out << plug->GetPreset(i)->mInitialized << ' ' << plug->GetPresetName(i) << '\n';
    char number[64];
    for (int i = 0; i < kNumParams; ++i) {
        // The %a form writes a double in hexadecimal without rounding, so strtod gives back
        // exactly the same value on the other side.
        std::snprintf(number, sizeof number, "%a", plug->GetParam(i)->Value());
        out << number << '\n';
    }
    // The size comes first, then the offsets: a chord of 3 and 7 reads "2 3 7", and no chord reads
    // "0".
    out << plug->chordSize();
    for (int i = 0; i < plug->chordSize(); ++i)
        out << ' ' << plug->chordOffset(i);
    out << '\n';

    RecordingEditor editor;
    plug->attachEditor(&editor);
    plug->idle();
    // The count precedes the values, so the reader can stop on a wrong number before it goes
    // through them.
    out << editor.values.size() << '\n';
    for (const RecordingEditor::Value& v : editor.values) {
        std::snprintf(number, sizeof number, "%a", v.normalized);
        out << v.paramIdx << ' ' << number << '\n';
    }
    plug->attachEditor(nullptr);
}

// Runs `module` as a process of its own, in the folder `cwd` when that is not
// empty, with only the instance side's test, its output going to `log`; the
// exit status, or -1.
int runInstance(const std::string& module, const std::string& cwd, const std::string& report, const std::string& log)
{
    // Settings for the outer test run, such as a filter or an output file, arrive as GTEST_
    // variables and must not steer the child. An inherited report variable is dropped too, so the
    // one added below is the only one.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "GTEST_", 6) != 0 && std::strncmp(*e, kReportVariable, std::strlen(kReportVariable)) != 0)
            env.emplace_back(*e);
    env.push_back(std::string(kReportVariable) + "=" + report);
    // These point into the strings of `env`, which must not grow from here on: a reallocation
    // would leave the pointers dangling.
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    // posix_spawn finds the end of the list by this null pointer.
    envp.push_back(nullptr);

    // argv wants writable characters, so both arguments are kept in local strings that outlive the
    // call.
    std::string program = module;
    std::string filter = "--gtest_filter=FactoryOpsFallback.InstanceSideReportsWhatItLoaded";
    char* argv[] = {program.data(), filter.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output must be opened on the log first; the next action then makes standard error a
    // copy of it. The other way round, errors would still go to the parent's output.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // Done in the child before the module is run, so a relative module path is looked up from
    // `cwd` and the parent's own folder stays unchanged.
    if (!cwd.empty())
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = -1;
    // Returns an error number directly, and zero when the process was started.
    const int spawned = posix_spawn(&pid, module.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    // A child ended by a signal has no exit status and counts as -1.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// A bundle at `bundle` (its folder) with the first two factory banks and a
// link to this test binary as its module; the module's path inside it.
std::string layOutBundle(const std::string& bundle, const BuiltBank& first, const BuiltBank& second)
{
    const std::string contents = bundle + "/Contents/";
    fs::create_directories(contents + "x86_64-linux");
    fs::create_directories(contents + "Resources");
    bank_builder::writeFile(contents + "Resources/factory.fxb", first.file);
    bank_builder::writeFile(contents + "Resources/brasswick.fxb", second.file);
    const std::string module = "Contents/x86_64-linux/Morvax.so";
    // The link is read here, so the new one points at the real binary. A link to /proc/self/exe
    // itself would mean whichever process opens it. Creating it fails if it already exists, so
    // each bundle needs a fresh folder.
    fs::create_symlink(fs::read_symlink("/proc/self/exe"), bundle + "/" + module);
    // Relative to the bundle, so the caller can put an absolute or a relative path in front.
    return module;
}

// Whatever the bundle is called and however the host names its module, the
// instance finds its own bundle by an absolute path and loads the first bank
// in that bundle's Resources folder, never one of a bundle beside it; the
// restore hook then brings the editor to the recalled program.
TEST_F(FactoryOpsFallback, ANewInstanceWithoutAStartUpBankLoadsTheFirstBankOfItsOwnBundle)
{
    // Keeps the child from launching children of its own.
    if (std::getenv(kReportVariable))
        GTEST_SKIP() << "this is the instance side";
    enum class From { Absolute, RelativeToTheHome, RelativeToTheBundleFolder };
    struct Launch {
        const char* what;
        const char* bundle;
        bool morvaxBeside;   // another bundle under the built name, with other banks, beside it
        From from;
    };
    // The launches vary two things: whether the bundle keeps its built name, and whether the
    // module path is absolute. A Morvax.vst3 beside a renamed bundle holds other sounds, so an
    // instance that looked for the built name would be caught loading "Beside".
    const Launch launches[] = {
        {"the bundle as built", "Morvax.vst3", false, From::Absolute},
        {"installed under another name beside a Morvax.vst3", "Renamed.vst3", true, From::Absolute},
        {"loaded by a path relative to the host's folder", "Morvax.vst3", false, From::RelativeToTheHome},
        {"renamed and loaded from the folder that holds it", "Renamed.vst3", true, From::RelativeToTheBundleFolder},
    };
    const Slots first = slots("First"), second = slots("Second", 0.2), beside = slots("Beside", 0.4);
    const BuiltBank firstBank = buildBank(first), secondBank = buildBank(second), besideBank = buildBank(beside);
    int n = 0;
    for (const Launch& l : launches) {
        SCOPED_TRACE(l.what);
        // A new folder for each launch, so no bundle of an earlier one lies beside the one under
        // test.
        const std::string folderName = "hosted-" + std::to_string(n++);
        const std::string hosted = scratch.home() + "/" + folderName + "/";
        const std::string inside = std::string(l.bundle) + "/" + layOutBundle(hosted + l.bundle, firstBank, secondBank);
        if (l.morvaxBeside)
            layOutBundle(hosted + "Morvax.vst3", besideBank, besideBank);
        // Module path and working folder have to match. The third launch runs
        // "hosted-2/Morvax.vst3/Contents/x86_64-linux/Morvax.so" from the scratch home; the fourth
        // runs "Renamed.vst3/Contents/x86_64-linux/Morvax.so" from inside hosted-3. An absolute
        // path leaves the working folder alone.
        const std::string module = l.from == From::Absolute            ? hosted + inside
                                   : l.from == From::RelativeToTheHome ? folderName + "/" + inside
                                                                       : inside;
        const std::string cwd = l.from == From::Absolute            ? std::string()
                                : l.from == From::RelativeToTheHome ? scratch.home()
                                                                    : hosted;

        const std::string report = scratch.home() + "/report.txt";
        const std::string log = scratch.home() + "/instance.log";
        // Without this, a child that wrote nothing would be judged by the report of the launch
        // before.
        fs::remove(report);
        const int status = runInstance(module, cwd, report, log);
        std::ifstream logFile(log);
        const std::string output{std::istreambuf_iterator<char>(logFile), std::istreambuf_iterator<char>()};
        ASSERT_EQ(status, 0) << output;

        std::ifstream in(report);
        // A zero exit status alone proves little, since a run in which the test was skipped or
        // filtered out also ends with it; the report shows that it ran.
        ASSERT_TRUE(in) << "the instance side did not run:\n" << output;
        std::string line;
        std::getline(in, line);
        // The scratch folder may itself be reached through links, so the expected path is resolved
        // before it is compared.
        EXPECT_EQ(line, fs::canonical(hosted).string() + "/") << "the folder that holds the bundle, absolute";
        std::getline(in, line);
        EXPECT_EQ(line, "") << "no start-up bank";
        for (int i = 0; i < kPrograms; ++i) {
            std::getline(in, line);
            // The leading 1 is the initialised flag as the stream prints a bool. The names are
            // those of the records, as after loading a whole bank.
            EXPECT_EQ(line, "1 " + first[size_t(i)].name) << "record " << i;
        }
        for (int i = 0; i < kNumParams; ++i) {
            std::getline(in, line);
            // A new instance is expected to hold program 0 of the bank.
            EXPECT_EQ(std::strtod(line.c_str(), nullptr), first[0].values[size_t(i)]) << "parameter " << i;
        }
        std::getline(in, line);
        // Rebuilt in the report's own format. Slot 0 has no chord, so the line expected here is
        // "0".
        std::ostringstream chord;
        chord << first[0].chord.size();
        for (int offset : first[0].chord)
            chord << ' ' << offset;
        EXPECT_EQ(line, chord.str()) << "the current program's chord";

        std::getline(in, line);
        // Exactly one run of the parameters: a second one, or single values sent twice, would fail
        // here.
        ASSERT_EQ(line, std::to_string(kNumParams)) << "one value for each parameter when the editor opens";
        for (int i = 0; i < kNumParams; ++i) {
            std::getline(in, line);
            // The value is read as text and converted with strtod, because stream extraction into
            // a double does not reliably take the hexadecimal form.
            std::istringstream fields(line);
            int index = -1;
            std::string value;
            fields >> index >> value;
            EXPECT_EQ(index, i);
            // Uses the parameter ranges of the instrument in this process to work out what the
            // child's editor should have been sent.
            const double expected = std::clamp(plug->GetParam(i)->ToNormalized(first[0].values[size_t(i)]), 0.0, 1.0);
            EXPECT_DOUBLE_EQ(std::strtod(value.c_str(), nullptr), expected) << "parameter " << i;
        }
    }
}

} // namespace
