// Program and bank files: the readers behind the browser, the writers, the
// loaders, and what a file cut short or built wrong does to each of them.
#include "support/bank_builder.h"
#include "support/bytes.h"
#include "support/instrument_fixture.h"

#include "platform/iplug/fx_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

using bank_builder::BankFileHeader;
using bank_builder::ProgramFileHeader;
using Values = InstrumentTest::Values;
using ByteVector = std::vector<uint8_t>;

// A bank walk reads exactly this many records, and the bank header written by the instrument is
// expected to carry the same count. The arrays in the bank loader fixture are sized by it too, so
// it has to match NPresets() of the instrument.
constexpr int kPrograms = 64;

std::vector<double> asVector(const Values& v)
{
    return {v.begin(), v.end()};
}

ByteVector bytesOf(const iplug::IByteChunk& c)
{
    return {c.GetData(), c.GetData() + c.Size()};
}

// A file that cannot be opened gives an empty vector rather than an error, because the stream
// iterator then equals the end iterator at once. Callers that index into the result therefore
// check its size first.
ByteVector readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An offset at or past the end gives an empty vector, so a bank of exactly 168 bytes has an empty
// tail from 168.
ByteVector tail(const ByteVector& v, size_t from)
{
    return from < v.size() ? ByteVector(v.begin() + std::ptrdiff_t(from), v.end()) : ByteVector{};
}

ByteVector concat(ByteVector a, const ByteVector& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The record head a program file becomes: name length, name, flag 1.
ByteVector recordHead(const std::string& name)
{
    // The vector starts out zeroed, with room for a four-byte length, the name without a
    // terminator, and the flag. For "Lead" the result is 04 00 00 00, the four letters, then 01:
    // nine bytes, directly followed by the state chunk.
    ByteVector head(4 + name.size() + 1, 0);
    for (size_t k = 0; k < 4; ++k)
        head[k] = uint8_t(name.size() >> (8 * k));
    std::copy(name.begin(), name.end(), head.begin() + 4);
    head.back() = 1;
    return head;
}

// Reads a file's fields in order, with no help from the instrument. A read
// past the end gives zeros and marks the reader overrun.
class FieldReader {
public:
    explicit FieldReader(ByteVector bytes) : data(std::move(bytes)) {}

    // The header fields of program and bank files are big-endian, while the version header, the
    // records and the state chunks are little-endian. A test has to choose be32 or le32 by where
    // it stands in the file.
    uint32_t be32()
    {
        const ByteVector b = bytes(4);
        return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
    }
    int32_t le32()
    {
        const ByteVector b = bytes(4);
        // The bytes are joined as unsigned values, so the shift into the top bit is well defined,
        // and only the result becomes signed. FF FF FF FF reads as -1, which is how a negative
        // length shows up.
        return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    }
    uint8_t u8() { return bytes(1)[0]; }
    double f64()
    {
        const ByteVector b = bytes(8);
        // The double is stored low byte first, so the loop starts at byte 7 and shifts each lower
        // byte in beneath it. The bit pattern survives exactly, which lets the tests compare
        // values without a tolerance.
        uint64_t bits = 0;
        for (int k = 7; k >= 0; --k)
            bits = bits << 8 | b[size_t(k)];
        return std::bit_cast<double>(bits);
    }
    std::string text(size_t n)
    {
        const ByteVector b = bytes(n);
        return {b.begin(), b.end()};
    }
    ByteVector bytes(size_t n)
    {
        // The position never passes data.size(), so this subtraction cannot wrap. Writing the test
        // as at + n > size could overflow for a huge n taken from a broken length field.
        if (n > data.size() - at) {
            overran = true;
            // Moving to the end makes later non-empty reads fail as well, so a test cannot pick up
            // plausible fields from the middle of the data after an overrun.
            at = data.size();
            // The fixed-size readers index up to byte 7 of what they get, so a failed read still
            // returns as many zeros as they need. The cap of eight keeps a broken length of two
            // billion from allocating that much.
            return ByteVector(std::min<size_t>(n, 8), 0);
        }
        ByteVector b(data.begin() + std::ptrdiff_t(at), data.begin() + std::ptrdiff_t(at + n));
        at += n;
        return b;
    }
    // The whole program state chunk that starts here; its length follows
    // from the name length and the chord size inside it.
    ByteVector stateChunk()
    {
        // A state chunk is 12 bytes of magic, 4 of program number, 4 of name length n, the name,
        // 51 doubles (408 bytes), 4 of chord size m, then m four-byte offsets. The name length is
        // therefore at 16 and the chord size at 428 + n. With the name "Nine" and three chord
        // offsets the whole chunk is 432 + 4 + 12 = 448 bytes.
        const int64_t n = fieldAt(at + 16);
        const int64_t m = n >= 0 ? fieldAt(at + 428 + size_t(n)) : -1;
        // A field outside the data and a negative stored length both arrive here as a value below
        // zero, so one test covers both. The position stays where it was, but the overrun mark
        // tells the caller not to go on.
        if (n < 0 || m < 0) {
            overran = true;
            return {};
        }
        return bytes(size_t(432 + n + 4 * m));
    }

    size_t pos() const { return at; }
    size_t size() const { return data.size(); }
    bool overrun() const { return overran; }

private:
    // Looks at a little-endian field without moving the position. It returns -1 when the field
    // does not fit, which callers cannot tell from a stored -1 and do not need to, since neither
    // is a usable length.
    int64_t fieldAt(size_t p) const
    {
        if (p + 4 > data.size())
            return -1;
        return int32_t(uint32_t(data[p]) | uint32_t(data[p + 1]) << 8 | uint32_t(data[p + 2]) << 16 |
                       uint32_t(data[p + 3]) << 24);
    }

    ByteVector data;
    // Stays between 0 and data.size(); the bounds test in bytes() depends on that.
    size_t at = 0;
    bool overran = false;
};

// A program state chunk taken apart field by field.
struct ParsedState {
    std::string magic;
    int index = -1;
    std::string name;
    std::vector<double> values;
    std::vector<int> chord;
    // True only if the parse ended exactly at the last byte. Both a chunk that is too short and
    // one with bytes left over leave it false, so a test should check it before trusting the other
    // fields.
    bool whole = false;
};

ParsedState parseState(const ByteVector& bytes)
{
    FieldReader r(bytes);
    ParsedState s;
    s.magic = r.text(12);
    s.index = r.le32();
    const int32_t n = r.le32();
    // A negative length would turn into an enormous size_t, so it is read as an empty name. The
    // remaining fields are then taken from the wrong places, and comparing them shows the fault.
    s.name = r.text(size_t(std::max(n, 0)));
    for (int i = 0; i < kNumParams; ++i)
        s.values.push_back(r.f64());
    const int32_t m = r.le32();
    // A negative chord size skips the loop, and a huge one stops after the first read past the
    // end. That read still adds one zero to the chord, but the chunk is then not whole.
    for (int i = 0; i < m && !r.overrun(); ++i)
        s.chord.push_back(r.le32());
    s.whole = !r.overrun() && r.pos() == r.size();
    return s;
}

// Adds file paths, program set-up and before-and-after comparison to the instrument fixture. Files
// are placed below the scratch home folder, and a test that writes the same name in a loop
// replaces its own earlier file.
class FileTest : public InstrumentTest {
protected:
    std::string path(const std::string& file) const { return scratch.home() + "/" + file; }

    std::string write(const std::string& file, const Bytes& bytes) const
    {
        const std::string p = path(file);
        bank_builder::writeFile(p, bytes);
        return p;
    }

    void setChord(const std::vector<int>& offsets) { plug->setChord(offsets.data(), int(offsets.size())); }

    std::vector<int> chord() const
    {
        std::vector<int> c;
        for (int i = 0; i < plug->chordSize(); ++i)
            c.push_back(plug->chordOffset(i));
        return c;
    }

    // Program `index` becomes current and stores this sound under `name`.
    void storeProgram(int index, const std::string& name, const Values& v, const std::vector<int>& offsets)
    {
        // The program change has to come first, because ModifyCurrentPreset stores into whichever
        // program is current, and it has to come after the values and chord, because it stores the
        // sound as it is at that moment. The stored program stays current, so the last call in a
        // series decides where a test starts.
        plug->changePreset(index);
        setValues(v);
        setChord(offsets);
        plug->ModifyCurrentPreset(name.c_str());
    }

    // Serialises the live sound, unsaved edits included, under the current program's number and
    // name. It equals the chunk in the current record only while nothing has been edited since the
    // last store or load.
    ByteVector currentState() const
    {
        iplug::IByteChunk c;
        plug->SerializeState(c);
        return bytesOf(c);
    }

    void expectValues(const Values& expected) const
    {
        // The comparison is exact on purpose: values travel through files as whole 64-bit doubles,
        // so any difference at all means that a value was changed on the way.
        for (int i = 0; i < kNumParams; ++i)
            EXPECT_EQ(plug->GetParam(i)->Value(), expected[size_t(i)]) << "parameter " << i;
    }

    // Everything a file load could change.
    struct Snapshot {
        // The live parameter values, which may hold edits that no record has. The member named
        // stored is a separate array inside the instrument, and a load has to bring both into
        // line.
        Values values;
        std::vector<int> chord;
        std::vector<double> stored;
        int current;
        std::vector<std::string> names;
        std::vector<bool> initialised;
        std::vector<ByteVector> chunks;
    };

    Snapshot snapshot() const
    {
        // This is positional initialisation, so the order must follow the member declarations of
        // Snapshot. The empty braces stand for the stored values, names, flags and chunks, which
        // the loops below fill in.
        Snapshot s{values(), chord(), {}, plug->GetCurrentPresetIdx(), {}, {}, {}};
        for (int i = 0; i < plug->storedValueCount(); ++i)
            s.stored.push_back(plug->storedValue(i));
        for (int i = 0; i < plug->NPresets(); ++i) {
            // The name is copied into a string of its own, so renaming the program later cannot
            // alter a snapshot already taken.
            s.names.emplace_back(plug->GetPresetName(i));
            s.initialised.push_back(plug->GetPreset(i)->mInitialized);
            s.chunks.push_back(bytesOf(plug->GetPreset(i)->mChunk));
        }
        return s;
    }

    // The first difference from `before`, so that a loop over many files
    // reports one line for each file that went wrong.
    ::testing::AssertionResult unchangedSince(const Snapshot& before) const
    {
        const Snapshot now = snapshot();
        if (now.values != before.values)
            return ::testing::AssertionFailure() << "parameter values changed";
        if (now.chord != before.chord)
            return ::testing::AssertionFailure() << "the chord changed";
        if (now.stored != before.stored)
            return ::testing::AssertionFailure() << "the stored values changed";
        if (now.current != before.current)
            return ::testing::AssertionFailure() << "the current program changed";
        // Both snapshots are indexed by the size of the earlier one, so they must come from
        // instruments with the same number of programs.
        for (size_t i = 0; i < before.names.size(); ++i) {
            if (now.names[i] != before.names[i])
                return ::testing::AssertionFailure() << "record " << i << " renamed to \"" << now.names[i] << '"';
            if (now.initialised[i] != before.initialised[i])
                return ::testing::AssertionFailure() << "record " << i << " flag changed";
            if (now.chunks[i] != before.chunks[i])
                return ::testing::AssertionFailure() << "record " << i << " chunk changed";
        }
        return ::testing::AssertionSuccess();
    }

    // Only the records and which one is current.
    ::testing::AssertionResult recordsUnchangedSince(const Snapshot& before) const
    {
        // This weaker check is for bank loads that fail after they have begun. They bring the
        // current program back from its record, which drops unsaved edits, so the live values may
        // rightly differ while the records may not.
        const Snapshot now = snapshot();
        for (size_t i = 0; i < before.names.size(); ++i)
            if (now.names[i] != before.names[i] || now.initialised[i] != before.initialised[i] ||
                now.chunks[i] != before.chunks[i])
                return ::testing::AssertionFailure() << "record " << i << " changed";
        if (now.current != before.current)
            return ::testing::AssertionFailure() << "the current program changed";
        return ::testing::AssertionSuccess();
    }
};

// A small hand-built bank: record 0 holds a sound, the other 63 are empty.
Bytes smallRecords(const Values& v)
{
    // Record 0 takes 4 + 4 + 1 bytes of head and a state of 432 + 4 + 4, so 449 bytes; an empty
    // record takes 4 + 5 + 1 = 10. All 64 come to 449 + 630 = 1079 bytes, or 1247 as a file with
    // both headers.
    const Bytes state = bank_builder::stateChunk(0, "Only", asVector(v), {4});
    Bytes records = bank_builder::record("Only", &state);
    for (int i = 1; i < kPrograms; ++i)
        records.append(bank_builder::record("empty", nullptr));
    return records;
}

// --- Reading a program file ------------------------------------------------------------------

using FxpReader = FileTest;

TEST_F(FxpReader, ASavedProgramBecomesOneRecordAppended)
{
    storeProgram(6, "Saved Lead", spread(0.3), {4, 7});
    const std::string file = path("lead.fxp");
    ASSERT_TRUE(plug->SavePresetAsFXP(file.c_str()));
    const ByteVector state = currentState();
    const Snapshot before = snapshot();

    iplug::IByteChunk out;
    out.PutBytes("abc", 3);   // what the caller held before stays in front
    ASSERT_TRUE(plug->getChunkFromFXP(file.c_str(), out));

    // The name has 10 characters and the chord 2 offsets, so the state is 432 + 10 + 8 = 450
    // bytes. The appended record adds a 5-byte head and the name in front of it, and with the
    // caller's "abc" the total is 3 + 5 + 10 + 450 = 468.
    const size_t k = std::strlen("Saved Lead");
    const size_t L = 432 + k + 4 * 2;
    ASSERT_EQ(state.size(), L);
    EXPECT_EQ(size_t(out.Size()), 3 + 5 + k + L);
    EXPECT_EQ(bytesOf(out), concat(concat({'a', 'b', 'c'}, recordHead("Saved Lead")), state));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.GetData()) + 3 + 5 + k, 12), "Morvax_1.0.0");
    EXPECT_TRUE(unchangedSince(before)) << "a reader leaves the instrument alone";
}

TEST_F(FxpReader, TheHeaderDecidesWhoseProgramItIs)
{
    // The chunk says number 2 and "Inner", while the header says "Header Test". The reader must
    // take the record's name from the header and pass the chunk through untouched, so the two
    // names have to differ for the test to tell them apart.
    const Bytes state = bank_builder::stateChunk(2, "Inner", asVector(spread(0.5)), {3});
    struct Case {
        const char* what;
        ProgramFileHeader header;
        bool accepted;
    };
    // An empty header initialiser means a valid file of ours with a version header, and each other
    // row changes only the fields it names. The last row claims a chunk of 1 byte, yet all 441
    // bytes of the state must come back: the payload length follows from the file's size, not from
    // the header.
    const Case cases[] = {
        {"ours", {}, true},
        {"without a version header", {.versionHeader = false}, true},
        {"another plug-in", {.fxID = "abcd"}, false},
        {"our id with its bytes swapped", {.fxID = "4xvm"}, false},
        {"the parameter kind", {.kind = "FxCk"}, false},
        {"a bank's kind", {.kind = "FBCh"}, false},
        {"another chunk magic", {.magic = "CcnX"}, false},
        {"format version 2", {.formatVersion = 2}, false},
        {"format version 0", {.formatVersion = 0}, false},
        {"fields no reader checks", {.fxVersion = 7, .numParams = 3, .byteSize = 9, .chunkSize = 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = write("header.fxp", bank_builder::fxpFile("Header Test", state, c.header));
        iplug::IByteChunk out;
        EXPECT_EQ(plug->getChunkFromFXP(file.c_str(), out), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(bytesOf(out), concat(recordHead("Header Test"), state.data));
        }
    }
    iplug::IByteChunk out;
    EXPECT_FALSE(plug->getChunkFromFXP(path("missing.fxp").c_str(), out));
    EXPECT_EQ(out.Size(), 0) << "a file that cannot be opened leaves out alone";
}

// The payload always runs to the end of the file, however little of it there is.
TEST_F(FxpReader, AShortFileKeepsWhatFollowsTheHeader)
{
    // The header takes 60 bytes and the optional version header 8 more, so the two files are 60 +
    // 3 = 63 and 60 + 8 + 2 = 70 bytes long. The size assertions pin this down, since the cuts
    // below are given as absolute positions.
    const Bytes plain = bank_builder::fxpFile("Short", Bytes().text("xyz"), {.versionHeader = false});
    const Bytes versioned = bank_builder::fxpFile("Short", Bytes().text("zz"));
    ASSERT_EQ(plain.data.size(), 63u);
    ASSERT_EQ(versioned.data.size(), 70u);
    struct Case {
        const char* what;
        Bytes file;
        bool accepted;
        std::string payload;
    };
    // Once the four bytes at 60 are the version magic, the file must hold all eight bytes of that
    // header, so 64 and 67 are refused while 68 gives an empty payload. With other bytes at 60, or
    // fewer than four, whatever is there counts as payload.
    const Case cases[] = {
        {"59 bytes", plain.cut(59), false, ""},
        {"60 bytes", plain.cut(60), true, ""},
        {"61 bytes", plain.cut(61), true, "x"},
        {"62 bytes", plain.cut(62), true, "xy"},
        {"63 bytes", plain.cut(63), true, "xyz"},
        {"a version header cut at 64", versioned.cut(64), false, ""},
        {"a version header cut at 67", versioned.cut(67), false, ""},
        {"a version header and nothing after it", versioned.cut(68), true, ""},
        {"a version header and two bytes", versioned, true, "zz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = write("short.fxp", c.file);
        iplug::IByteChunk out;
        EXPECT_EQ(plug->getChunkFromFXP(file.c_str(), out), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(bytesOf(out), concat(recordHead("Short"), ByteVector(c.payload.begin(), c.payload.end())));
        }
    }
}

TEST_F(FxpReader, TheNameIsTheNameFieldUpToItsFirstZero)
{
    const Bytes state = bank_builder::stateChunk(0, "Inner", asVector(spread(0.5)), {});
    const std::string full28 = "Twenty-eight characters long";
    ASSERT_EQ(full28.size(), 28u);
    struct Case {
        const char* what;
        std::string field;
        std::string name;
    };
    // The name field is 28 bytes, at 28 to 55, with the chunk size right behind it. A name of 28
    // characters fills the field with no zero at the end, so the reader has to stop by count or it
    // would run into the size. The string with a zero inside is built with an explicit length,
    // because the plain constructor would end it at "Ab".
    const Case cases[] = {
        {"a short name", "Lead", "Lead"},
        {"27 characters", full28.substr(0, 27), full28.substr(0, 27)},
        {"28 characters and no terminator", full28, full28},
        {"an empty field", "", ""},
        {"a zero inside", std::string("Ab\0cd", 5), "Ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = write("named.fxp", bank_builder::fxpFile(c.field, state));
        iplug::IByteChunk out;
        ASSERT_TRUE(plug->getChunkFromFXP(file.c_str(), out));
        EXPECT_EQ(bytesOf(out), concat(recordHead(c.name), state.data));
    }
}

// --- Reading a bank file ---------------------------------------------------------------------

using FxbReader = FileTest;

TEST_F(FxbReader, WhereTheRecordsStart)
{
    const Bytes records = smallRecords(spread(0.4));
    const Bytes ours = bank_builder::fxbFile(records);
    const Bytes plain = bank_builder::fxbFile(records, {.versionHeader = false});
    struct Case {
        const char* what;
        Bytes data;
        int start;
    };
    // The start position has three kinds of result: a positive offset to the first record, 0 for
    // data that is not a bank of ours, and -1 for a bank of ours that is cut. The plug-in id ends
    // at byte 20, so 19 bytes give 0 and 20 give -1. Identity is settled before length, which is
    // why 100 bytes of another plug-in's bank give 0 and not -1.
    const Case cases[] = {
        {"with a version header", ours, 168},
        {"without a version header", plain, 160},
        {"fields no reader checks", bank_builder::fxbFile(records, {.formatVersion = 1, .fxVersion = 3,
                                                                     .numPrograms = 2, .currentProgram = 99}),
         168},
        {"ours, but only 100 bytes", ours.cut(100), -1},
        {"another plug-in's, 100 bytes", bank_builder::fxbFile(records, {.fxID = "abcd"}).cut(100), 0},
        {"another plug-in's", bank_builder::fxbFile(records, {.fxID = "abcd"}), 0},
        {"the parameter kind", bank_builder::fxbFile(records, {.kind = "FxBk"}), 0},
        {"a program file's kind", bank_builder::fxbFile(records, {.kind = "FPCh"}), 0},
        {"another chunk magic", bank_builder::fxbFile(records, {.magic = "KncC"}), 0},
        {"empty", Bytes(), 0},
        {"19 bytes, too short for the id", ours.cut(19), 0},
        {"20 bytes", ours.cut(20), -1},
        {"159 bytes", ours.cut(159), -1},
        {"160 bytes", ours.cut(160), 160},
        {"163 bytes, a version header begun", ours.cut(163), 160},
        {"164 bytes, a version magic", ours.cut(164), -1},
        {"167 bytes, a version header cut", ours.cut(167), -1},
        {"168 bytes, a version header and no records", ours.cut(168), 168},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        iplug::IByteChunk data = c.data.chunk();
        EXPECT_EQ(plug->getStartPositionOfPresets(data), c.start);

        const std::string file = write("where.fxb", c.data);
        iplug::IByteChunk out;
        // The three bytes already in the chunk show that a refusal neither clears nor extends the
        // caller's data, and that a success appends to it.
        out.PutBytes("abc", 3);
        // Only a positive start counts as success, so -1 must not be taken for true. A bank that
        // ends right at its start position succeeds with nothing appended; it is the loader's part
        // to find the records missing.
        EXPECT_EQ(plug->getChunkFromFXB(file.c_str(), out), c.start > 0);
        const ByteVector expected = c.start > 0 ? tail(c.data.data, size_t(c.start)) : ByteVector{};
        EXPECT_EQ(bytesOf(out), concat({'a', 'b', 'c'}, expected));
    }
    iplug::IByteChunk out;
    EXPECT_FALSE(plug->getChunkFromFXB(path("missing.fxb").c_str(), out));
    EXPECT_EQ(out.Size(), 0);
}

TEST_F(FxbReader, ASavedBankGivesItsRecordsFromTheFirst)
{
    storeProgram(0, "First", spread(0.2), {5});
    const std::string file = path("saved.fxb");
    ASSERT_TRUE(plug->SaveBankAsFXB(file.c_str()));
    const ByteVector bytes = readBytes(file);
    iplug::IByteChunk data;
    data.PutBytes(bytes.data(), int(bytes.size()));
    EXPECT_EQ(plug->getStartPositionOfPresets(data), 168);

    iplug::IByteChunk out;
    ASSERT_TRUE(plug->getChunkFromFXB(file.c_str(), out));
    EXPECT_EQ(bytesOf(out), tail(bytes, 168));
    FieldReader r(bytesOf(out));
    // The first bytes handed out are the name length of record 0, which shows that the version
    // header has been skipped along with the main one.
    EXPECT_EQ(r.le32(), 5);
    EXPECT_EQ(r.text(5), "First");
}

// --- Writing -----------------------------------------------------------------------------------

using FileWriter = FileTest;

// The bank is read back at the offsets its layout gives, by nothing of ours.
TEST_F(FileWriter, ABankFileFieldByField)
{
    const Values zero = spread(0.1), nine = spread(0.9), late = spread(0.5);
    // The programs are stored out of order and program 9 comes last, so the current number in the
    // header differs both from 0 and from the highest number used.
    storeProgram(0, "Zero", zero, {});
    storeProgram(33, "Thirty-three", late, {7});
    storeProgram(9, "Nine", nine, {3, -5, 12});
    setValues(spread(0.2));   // an edit the bank does not hold: it holds the records
    const std::string file = path("bank.fxb");
    ASSERT_TRUE(plug->SaveBankAsFXB(file.c_str()));
    const ByteVector bytes = readBytes(file);

    FieldReader r(bytes);
    EXPECT_EQ(r.text(4), "CcnK");
    const uint32_t byteSize = r.be32();
    EXPECT_EQ(r.text(4), "FBCh");
    EXPECT_EQ(r.be32(), 2u);
    EXPECT_EQ(r.text(4), "mvx4");
    EXPECT_EQ(r.be32(), 10000u);
    EXPECT_EQ(r.be32(), 64u);
    EXPECT_EQ(r.be32(), 9u) << "the current program";
    EXPECT_EQ(r.bytes(124), ByteVector(124, 0));
    const uint32_t chunkSize = r.be32();
    ASSERT_EQ(r.pos(), 160u);
    // The chunk size counts everything after the 160-byte header, the 8-byte version header
    // included. The size near the start of the file is the chunk size plus 160, which is the whole
    // file length.
    EXPECT_EQ(chunkSize, bytes.size() - 160);
    EXPECT_EQ(byteSize, chunkSize + 160);
    EXPECT_EQ(r.text(4), "tffp");
    EXPECT_EQ(r.le32(), 0x00010000);

    for (int i = 0; i < kPrograms; ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        const iplug::IPreset& preset = *plug->GetPreset(i);
        const int32_t k = r.le32();
        EXPECT_EQ(r.text(size_t(std::max(k, 0))), preset.mName);
        const uint8_t flag = r.u8();
        EXPECT_EQ(flag, preset.mInitialized ? 1 : 0);
        // An empty record ends at its flag, and the next name length follows at once. Expecting a
        // chunk there would throw every later record out of step.
        if (flag) {
            EXPECT_EQ(r.stateChunk(), bytesOf(preset.mChunk));
        }
        // Records have no marker to find the way back by, so after one overrun the rest would only
        // repeat the failure. The assertion ends the test at the record that went wrong.
        ASSERT_FALSE(r.overrun());
    }
    EXPECT_EQ(r.pos(), bytes.size()) << "nothing after the 64th record";

    struct Expected {
        int index;
        const char* name;
        Values values;
        std::vector<int> chord;
    };
    // The walk above only shows that the file agrees with the records in memory. These three
    // programs are checked against the sounds given to storeProgram, so a fault shared by the
    // records and the file would still be seen.
    for (const Expected& e : {Expected{0, "Zero", zero, {}}, Expected{9, "Nine", nine, {3, -5, 12}},
                              Expected{33, "Thirty-three", late, {7}}}) {
        SCOPED_TRACE(e.name);
        const ParsedState s = parseState(bytesOf(plug->GetPreset(e.index)->mChunk));
        EXPECT_TRUE(s.whole);
        EXPECT_EQ(s.magic, "Morvax_1.0.0");
        EXPECT_EQ(s.index, e.index);
        EXPECT_EQ(s.name, e.name);
        EXPECT_EQ(s.values, asVector(e.values));
        EXPECT_EQ(s.chord, e.chord);
    }
}

// A program file holds the current sound, edits included, under the current
// program's name.
TEST_F(FileWriter, AProgramFileFieldByField)
{
    storeProgram(17, "Pad Program", spread(0.42), {5, -12});
    const Values edited = spread(0.6);
    setValues(edited);
    const std::string file = path("pad.fxp");
    ASSERT_TRUE(plug->SavePresetAsFXP(file.c_str()));
    const ByteVector bytes = readBytes(file);

    FieldReader r(bytes);
    EXPECT_EQ(r.text(4), "CcnK");
    EXPECT_EQ(r.be32(), bytes.size()) << "the whole length";
    EXPECT_EQ(r.text(4), "FPCh");
    EXPECT_EQ(r.be32(), 1u);
    EXPECT_EQ(r.text(4), "mvx4");
    EXPECT_EQ(r.be32(), 10000u);
    EXPECT_EQ(r.be32(), 51u);
    // The 11 characters of the name are padded with 17 zeros to fill the 28-byte field, so no
    // stray bytes may follow the name.
    EXPECT_EQ(r.bytes(28), Bytes().text("Pad Program").fill(17, 0).data);
    EXPECT_EQ(r.be32(), bytes.size() - 60);
    ASSERT_EQ(r.pos(), 60u);
    EXPECT_EQ(r.text(4), "tffp");
    EXPECT_EQ(r.le32(), 0x00010000);
    const ByteVector state = r.stateChunk();
    EXPECT_FALSE(r.overrun());
    EXPECT_EQ(r.pos(), bytes.size());
    // The state takes 432 + 11 + 4 * 2 = 451 bytes. With 60 bytes of header and 8 of version
    // header the file is 519 bytes, and its chunk size field reads 459.
    EXPECT_EQ(state.size(), 432u + 11 + 8);
    EXPECT_EQ(state, currentState());

    const ParsedState s = parseState(state);
    EXPECT_EQ(s.magic, "Morvax_1.0.0");
    EXPECT_EQ(s.index, 17);
    EXPECT_EQ(s.name, "Pad Program");
    EXPECT_EQ(s.values, asVector(edited));
    EXPECT_EQ(s.chord, (std::vector<int>{5, -12}));
}

TEST_F(FileWriter, ALongNameIsCutToTwentySevenCharacters)
{
    // The lengths sit on both sides of the limit: 27 characters fit with a closing zero, and 28 is
    // the first length to lose one. The empty name and the much longer ones check the ends of the
    // range.
    for (const size_t length : {size_t(0), size_t(1), size_t(26), size_t(27), size_t(28), size_t(29), size_t(64),
                                size_t(255)}) {
        SCOPED_TRACE("a name of " + std::to_string(length) + " characters");
        std::string name;
        // Neighbouring letters differ, so a cut that dropped or repeated a character could not
        // pass as the right prefix.
        for (size_t i = 0; i < length; ++i)
            name += char('a' + i % 26);
        plug->ModifyCurrentPreset(name.c_str());
        const std::string file = path("long.fxp");
        ASSERT_TRUE(plug->SavePresetAsFXP(file.c_str()));
        const ByteVector bytes = readBytes(file);
        ASSERT_GE(bytes.size(), 60u);
        const std::string kept = name.substr(0, 27);
        EXPECT_EQ(ByteVector(bytes.begin() + 28, bytes.begin() + 56), Bytes().text(kept).fill(28 - kept.size(), 0).data);

        iplug::IByteChunk out;
        ASSERT_TRUE(plug->getChunkFromFXP(file.c_str(), out));
        // Only the name field of the header is cut. The payload must still equal the live state
        // byte for byte, whatever the field had to leave out.
        EXPECT_EQ(bytesOf(out), concat(recordHead(kept), currentState()));
    }
}

TEST_F(FileWriter, ReportsAFileItCouldNotWrite)
{
    const std::string fifo = path("fifo.fxb");
    // Opening a FIFO for writing normally blocks until a reader appears, so a writer that simply
    // opened this path would hang the test rather than fail it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::string path;
    };
    // On Linux /dev/full can be opened, but writing to it fails for lack of space, and with
    // buffered output that may not show before the flush or close. A writer that checks only the
    // open would report success here.
    const Case cases[] = {
        {"a folder that does not exist", path("no/such/folder/file")},
        {"a full device", "/dev/full"},
        {"a folder", scratch.home()},
        {"a FIFO with no reader", fifo},
        {"no path", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(plug->SavePresetAsFXP(c.path.c_str()));
        EXPECT_FALSE(plug->SaveBankAsFXB(c.path.c_str()));
    }
    // A failed save must not create missing folders on the way, nor replace the FIFO with an
    // ordinary file. The two saves after that show that earlier failures do not spoil later ones.
    EXPECT_FALSE(fs::exists(path("no")));
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(plug->SavePresetAsFXP(path("fine.fxp").c_str()));
    EXPECT_TRUE(plug->SaveBankAsFXB(path("fine.fxb").c_str()));
}

// --- Round trips ---------------------------------------------------------------------------------

using FileRoundTrip = FileTest;

TEST_F(FileRoundTrip, AProgramComesBackWithItsValuesChordAndName)
{
    const Values sound = spread(0.37);
    storeProgram(5, "Round Trip", sound, {4, 7, 11});
    const std::string file = path("round.fxp");
    ASSERT_TRUE(plug->SavePresetAsFXP(file.c_str()));

    // A new instance replaces the one that saved, so what comes back can only have come from the
    // file. Program 20 is made current because the chunk carries number 5, and the load has to go
    // by the current program.
    create();
    plug->changePreset(20);
    ASSERT_TRUE(plug->LoadPresetFromFXP(file.c_str()));
    expectValues(sound);
    EXPECT_EQ(chord(), (std::vector<int>{4, 7, 11}));
    EXPECT_EQ(plug->GetCurrentPresetIdx(), 20);
    EXPECT_STREQ(plug->GetPresetName(20), "Round Trip");
    EXPECT_EQ(bytesOf(plug->GetPreset(20)->mChunk), currentState()) << "stored under its new number and name";
    EXPECT_FALSE(plug->GetPreset(5)->mInitialized) << "the number it was saved from means nothing here";
}

TEST_F(FileRoundTrip, ABankComesBackWholeIntoAnotherInstance)
{
    const Values current = spread(0.8);
    storeProgram(0, "Zero", spread(0.1), {});
    storeProgram(33, "Thirty-three", current, {2, 9});
    storeProgram(63, "Last", spread(0.55), {-7});
    // Program 9 is stored last and so is the current one in the file, while the new instance
    // stands at 33. The load must keep 33 and sound the bank's record 33, so the two numbers have
    // to differ.
    storeProgram(9, "Nine", spread(0.25), {3, 5});
    const Snapshot saved = snapshot();
    const std::string file = path("round.fxb");
    ASSERT_TRUE(plug->SaveBankAsFXB(file.c_str()));

    create();
    plug->changePreset(33);
    ASSERT_TRUE(plug->LoadBankFromFXB(file.c_str()));
    EXPECT_EQ(plug->GetCurrentPresetIdx(), 33) << "the current program stays; the file's is not read";
    for (int i = 0; i < kPrograms; ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        EXPECT_EQ(plug->GetPresetName(i), saved.names[size_t(i)]);
        EXPECT_EQ(plug->GetPreset(i)->mInitialized, saved.initialised[size_t(i)]);
        EXPECT_EQ(bytesOf(plug->GetPreset(i)->mChunk), saved.chunks[size_t(i)]);
    }
    expectValues(current);
    EXPECT_EQ(chord(), (std::vector<int>{2, 9}));
}

// --- Loading a program file -------------------------------------------------------------------

class FxpLoader : public FileTest {
protected:
    void SetUp() override
    {
        FileTest::SetUp();
        for (int i = 0; i < 6; ++i)
            storeProgram(i, "Prog " + std::to_string(i), spread(0.05 + 0.1 * i), {i + 1});
        storeProgram(40, "Forty", spread(0.95), {});
        // Storing program 3 once more is what makes it current, after program 40 was filled.
        storeProgram(3, "Prog 3", spread(0.35), {4});
        setValues(spread(0.7));   // an unsaved edit
        loaded = spread(0.61);
        // The chunk carries number 40, whose record already holds a sound. A loader that followed
        // the stored number would overwrite that record, and the comparison of the other records
        // would show it.
        state = bank_builder::stateChunk(40, "Inner Name", asVector(loaded), {7, 12});
    }

    Values loaded{};
    Bytes state;
};

// The file's program replaces the current one in sound and name; the number
// and name stored inside its chunk touch no record.
TEST_F(FxpLoader, AppliesToTheCurrentProgramAndRenamesIt)
{
    for (const bool versionHeader : {true, false}) {
        SCOPED_TRACE(versionHeader ? "with a version header" : "without a version header");
        const Snapshot before = snapshot();
        const std::string file = write("load.fxp", bank_builder::fxpFile("Loaded Lead", state, {.versionHeader = versionHeader}));
        ASSERT_TRUE(plug->LoadPresetFromFXP(file.c_str()));

        expectValues(loaded);
        EXPECT_EQ(chord(), (std::vector<int>{7, 12}));
        ASSERT_EQ(plug->storedValueCount(), kNumParams);
        for (int i = 0; i < kNumParams; ++i)
            EXPECT_EQ(plug->storedValue(i), loaded[size_t(i)]) << "stored value " << i;
        EXPECT_EQ(plug->GetCurrentPresetIdx(), 3);
        EXPECT_STREQ(plug->GetPresetName(3), "Loaded Lead");
        // The record holds a newly written chunk, not the file's own bytes: number 40 and "Inner
        // Name" have become number 3 and the name from the header field. The values and the chord
        // are the file's.
        EXPECT_EQ(bytesOf(plug->GetPreset(3)->mChunk),
                  bank_builder::stateChunk(3, "Loaded Lead", asVector(loaded), {7, 12}).data);
        for (int i = 0; i < kPrograms; ++i) {
            if (i == 3)
                continue;
            EXPECT_EQ(plug->GetPresetName(i), before.names[size_t(i)]) << "record " << i;
            EXPECT_EQ(bytesOf(plug->GetPreset(i)->mChunk), before.chunks[size_t(i)]) << "record " << i;
            EXPECT_EQ(plug->GetPreset(i)->mInitialized, before.initialised[size_t(i)]) << "record " << i;
        }
        // Program 3 goes back to its old sound and name before the second pass. Otherwise that
        // pass would start with the loaded sound already in place and would succeed even if the
        // load did nothing.
        storeProgram(3, "Prog 3", spread(0.35), {4});
    }
}

TEST_F(FxpLoader, TheNameFieldNamesTheCurrentProgram)
{
    const std::string full28 = "Twenty-eight characters long";
    struct Case {
        const char* what;
        std::string field;
        std::string name;
    };
    const Case cases[] = {
        {"a name", "Loaded Lead", "Loaded Lead"},
        {"an empty field keeps the name", "", "Prog 3"},
        {"28 characters and no terminator", full28, full28},
        {"a zero inside", std::string("Ab\0cd", 5), "Ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before has renamed the program, so its name is set back first. The case with
        // the empty field depends on this, since it expects "Prog 3" to be kept.
        plug->ModifyCurrentPreset("Prog 3");
        const std::string file = write("named.fxp", bank_builder::fxpFile(c.field, state));
        ASSERT_TRUE(plug->LoadPresetFromFXP(file.c_str()));
        EXPECT_EQ(plug->GetPresetName(3), c.name);
        EXPECT_EQ(bytesOf(plug->GetPreset(3)->mChunk), bank_builder::stateChunk(3, c.name, asVector(loaded), {7, 12}).data);
    }
}

TEST_F(FxpLoader, RefusesAnythingButAWholeProgramOfOurs)
{
    // Index 11 is the last character of the 12-byte magic and 16 to 19 hold the name length. Four
    // bytes of FF make that length -1; setting only the top byte to 7F turns the length 10 into
    // 2130706442, far more than the payload holds.
    Bytes noMagic = state;
    noMagic.data[11] = '1';   // "Morvax_1.0.1"
    Bytes negativeName = state;
    negativeName.data[16] = negativeName.data[17] = negativeName.data[18] = negativeName.data[19] = 0xFF;
    Bytes hugeName = state;
    hugeName.data[19] = 0x7F;
    const Bytes good = bank_builder::fxpFile("Refused", state);
    struct Case {
        const char* what;
        Bytes file;
    };
    // The payload starts at 68 in this file, and the values start 30 bytes into it, after 20 fixed
    // bytes and the 10-character name. A cut 100 bytes in therefore falls inside the ninth value,
    // while the cut one byte short loses only part of the last chord offset.
    const Case cases[] = {
        {"another plug-in", bank_builder::fxpFile("Refused", state, {.fxID = "abcd"})},
        {"the parameter kind", bank_builder::fxpFile("Refused", state, {.kind = "FxCk"})},
        {"a bank's kind", bank_builder::fxpFile("Refused", state, {.kind = "FBCh"})},
        {"another chunk magic", bank_builder::fxpFile("Refused", state, {.magic = "CCnK"})},
        {"format version 2", bank_builder::fxpFile("Refused", state, {.formatVersion = 2})},
        {"empty", Bytes()},
        {"59 bytes", good.cut(59)},
        {"a header and no payload", bank_builder::fxpFile("Refused", Bytes(), {.versionHeader = false})},
        {"a version header and no payload", good.cut(68)},
        {"a version header cut", good.cut(66)},
        {"a payload cut inside the values", good.cut(68 + 100)},
        {"a payload one byte short", good.cut(good.data.size() - 1)},
        {"a payload without our magic", bank_builder::fxpFile("Refused", noMagic)},
        {"a payload of another plug-in", bank_builder::fxpFile("Refused", Bytes().fill(state.data.size(), 0x41))},
        {"a stored name length below zero", bank_builder::fxpFile("Refused", negativeName)},
        {"a stored name longer than the payload", bank_builder::fxpFile("Refused", hugeName)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken again for each case, so that one file wrongly accepted does not make the cases
        // after it fail as well.
        const Snapshot before = snapshot();
        const std::string file = write("refused.fxp", c.file);
        EXPECT_FALSE(plug->LoadPresetFromFXP(file.c_str()));
        EXPECT_TRUE(unchangedSince(before)) << "nothing applied, stored or renamed";
    }
    const Snapshot before = snapshot();
    EXPECT_FALSE(plug->LoadPresetFromFXP(path("missing.fxp").c_str()));
    EXPECT_TRUE(unchangedSince(before));
}

// --- Loading a bank file -------------------------------------------------------------------------

// A bank as an older writer left it: every chunk carries the number and name
// of the program that was current when it was written, not its record's.
class FxbLoader : public FileTest {
protected:
    void SetUp() override
    {
        FileTest::SetUp();
        prepare();
    }

    // The bank, and an instrument of its own programs with program 12
    // current and edited.
    void prepare()
    {
        // Tests call prepare() again between loads, so it builds a new instrument each time. The
        // slots are refilled with the same contents, and banks copied by a test beforehand
        // therefore still match them.
        create();
        for (int i = 0; i < kPrograms; ++i) {
            Slot& s = slots[size_t(i)];
            s.name = "Bank " + std::to_string(i);
            s.expectedName = s.name;
            // Records 3, 7, 11 and so on up to 63 are empty, 16 in all. Record 3 is empty in the
            // bank but holds a sound in the instrument, so a load has to clear records as well as
            // fill them.
            s.initialised = i % 4 != 3;
            s.values = spread((i + 1) / 65.0);
            // Records divisible by 3 have no chord; record 14, for example, gets {3, -4}. Record
            // 12 is one without, while the instrument's own program 12 has {2, 4}, so loading the
            // bank must empty the current chord.
            if (i % 3 != 0)
                s.chord = {i % 12 + 1, -(i % 5)};
        }
        // These two names differ between file and instrument. The first is stored with its full
        // length of 9 but read only up to its zero; the second has 300 characters, of which 255
        // are kept. The walk must still step over the stored length, or the next record would be
        // read from the wrong place.
        slots[4].name = std::string("Half\0Name", 9);
        slots[4].expectedName = "Half";
        slots[50].name = std::string(300, 'n');
        slots[50].expectedName = std::string(255, 'n');
        // The positions depend on the length of every name before them, so the file is built only
        // after the two special names are set.
        rebuild();

        for (int i = 0; i < 4; ++i)
            storeProgram(i, "Own " + std::to_string(i), spread(0.9 - 0.1 * i), {i});
        ownTwelve = spread(0.66);
        storeProgram(12, "Own 12", ownTwelve, {2, 4});
        setValues(spread(0.2));   // an unsaved edit
    }

    struct Slot {
        // The name as written in the file, and the name the program is expected to have after
        // loading.
        std::string name, expectedName;
        bool initialised = true;
        Values values{};
        std::vector<int> chord;
    };

    // The 64 records, and where each starts inside the file.
    void rebuild()
    {
        records = Bytes();
        for (int i = 0; i < kPrograms; ++i) {
            const Slot& s = slots[size_t(i)];
            // Taken before the record is appended, and counted from the start of the file: 160
            // bytes of header and 8 of version header come before the records. Record 0 is at 168,
            // and with the 6 characters of "Bank 0" its state starts at 168 + 4 + 6 + 1 = 179.
            recordAt[size_t(i)] = 168 + records.data.size();
            const Bytes state = bank_builder::stateChunk(0, "Current At Save", asVector(s.values), s.chord);
            // For an empty record this is the position just after its flag, so one less is the
            // flag itself in either case.
            stateAt[size_t(i)] = recordAt[size_t(i)] + 4 + s.name.size() + 1;
            records.append(bank_builder::record(s.name, s.initialised ? &state : nullptr));
        }
        bank = bank_builder::fxbFile(records);
    }

    ByteVector expectedChunk(int i) const
    {
        const Slot& s = slots[size_t(i)];
        if (!s.initialised)
            return {};
        // The file's chunks all say number 0 and "Current At Save". After a load each filled
        // record must hold a chunk rewritten with its own number and the name as the instrument
        // keeps it.
        return bank_builder::stateChunk(i, s.expectedName, asVector(s.values), s.chord).data;
    }

    void expectBankLoaded() const
    {
        for (int i = 0; i < kPrograms; ++i) {
            SCOPED_TRACE("record " + std::to_string(i));
            EXPECT_EQ(plug->GetPresetName(i), slots[size_t(i)].expectedName);
            EXPECT_EQ(plug->GetPreset(i)->mInitialized, slots[size_t(i)].initialised);
            EXPECT_EQ(bytesOf(plug->GetPreset(i)->mChunk), expectedChunk(i)) << "its own number and name";
        }
        EXPECT_EQ(plug->GetCurrentPresetIdx(), 12);
        expectValues(slots[12].values);
        EXPECT_EQ(chord(), slots[12].chord);
    }

    static void putInt(Bytes& b, size_t at, int32_t v)
    {
        // Writes low byte first, as the records store their lengths. The value goes through
        // unsigned, so a negative one keeps its bit pattern: -5 becomes FB FF FF FF.
        for (int k = 0; k < 4; ++k)
            b.data[at + size_t(k)] = uint8_t(uint32_t(v) >> (8 * k));
    }

    // The two ways a bank reaches the programs: a file of the user's, and a
    // factory bank held in memory. They take and refuse the same banks.
    struct Loader {
        const char* what;
        bool fromFile;
    };
    static constexpr Loader kLoaders[] = {{"from a file", true}, {"from memory", false}};

    bool load(const Loader& l, const Bytes& file)
    {
        // The temporary path string lives until the end of this full expression, so its pointer
        // remains valid throughout the load.
        if (l.fromFile)
            return plug->LoadBankFromFXB(write("bank.fxb", file).c_str());
        return plug->loadFXBfromBlob(file.data.data(), int(file.data.size()));
    }

    Values ownTwelve{};
    std::array<Slot, kPrograms> slots;
    std::array<size_t, kPrograms> recordAt{}, stateAt{};
    Bytes records, bank;
};

TEST_F(FxbLoader, AppliesEveryRecordAndRestoresTheCurrentProgram)
{
    for (const Loader& l : kLoaders) {
        SCOPED_TRACE(l.what);
        // Without a new start the second loader would meet an instrument that already holds the
        // bank, and would pass without doing anything.
        prepare();
        EXPECT_TRUE(load(l, bank));
        expectBankLoaded();
        ASSERT_EQ(plug->storedValueCount(), kNumParams);
        for (int i = 0; i < kNumParams; ++i)
            EXPECT_EQ(plug->storedValue(i), slots[12].values[size_t(i)]) << "stored value " << i;
    }
}

TEST_F(FxbLoader, ABankSavedAgainHoldsEveryProgramAsItself)
{
    ASSERT_TRUE(plug->LoadBankFromFXB(write("old.fxb", bank).c_str()));
    const std::string again = path("again.fxb");
    ASSERT_TRUE(plug->SaveBankAsFXB(again.c_str()));

    FieldReader r(readBytes(again));
    // Skips the 160-byte header and the version header, so that the walk begins at record 0.
    r.bytes(168);
    for (int i = 0; i < kPrograms; ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        const int32_t k = r.le32();
        EXPECT_EQ(r.text(size_t(std::max(k, 0))), slots[size_t(i)].expectedName);
        const uint8_t flag = r.u8();
        ASSERT_EQ(flag, slots[size_t(i)].initialised ? 1 : 0);
        if (!flag)
            continue;
        const ByteVector chunk = r.stateChunk();
        EXPECT_EQ(chunk, expectedChunk(i));
        const ParsedState s = parseState(chunk);
        EXPECT_EQ(s.index, i);
        EXPECT_EQ(s.name, slots[size_t(i)].expectedName);
        ASSERT_FALSE(r.overrun());
    }
    EXPECT_EQ(r.pos(), r.size());
}

// A bank is taken whole or not at all; when it breaks part-way the current
// program comes back from its unchanged record.
TEST_F(FxbLoader, ABankThatBreaksPartWayChangesNoRecord)
{
    struct Case {
        const char* what;
        Bytes file;
    };
    // The cuts fall in each part of a record: the length, the name, the state and the flag. Record
    // 63 is empty, so its flag is the last byte of the bank. The cut at record 6 leaves six whole
    // records, which must be refused too, because a bank needs all 64.
    std::vector<Case> cases = {
        {"cut inside the first name length", bank.cut(170)},
        {"cut inside record 20's name", bank.cut(recordAt[20] + 6)},
        {"cut inside record 20's state", bank.cut(stateAt[20] + 200)},
        {"cut before record 63's flag", bank.cut(stateAt[63] - 1)},
        {"cut one byte short", bank.cut(bank.data.size() - 1)},
        {"ending after record 5", bank.cut(recordAt[6])},
    };
    // Every patch starts from a copy of the good bank, so a case holds one fault and no earlier
    // one.
    const auto patched = [&](const char* what, size_t at, int32_t v) {
        Bytes b = bank;
        putInt(b, at, v);
        cases.push_back({what, b});
    };
    patched("record 5's name length below zero", recordAt[5], -1);
    patched("record 40's name length INT_MAX", recordAt[40], INT_MAX);
    // After the length field of record 63 come 7 bytes of name and 1 of flag. The patch claims 8 +
    // 1 = 9 bytes, the smallest name length that reaches past the end of the file.
    patched("record 63's name longer than the bytes left", recordAt[63],
            int32_t(bank.data.size() - recordAt[63] - 4 + 1));
    // Here the record's own name length is sound and the one inside its state chunk is broken, at
    // 16 bytes into the state. The walk has to check both lengths, because the second decides
    // where the next record starts.
    patched("record 9's stored name length below zero", stateAt[9] + 16, -5);
    patched("record 10's stored name past the end", stateAt[10] + 16, 1 << 20);
    {
        Bytes b = bank;
        b.data[stateAt[6] + 11] = '9';
        cases.push_back({"record 6's state without our magic", b});
    }

    for (const Loader& l : kLoaders) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << l.what << ", " << c.what);
            // A refused load drops the unsaved edit, so every case needs the instrument set up
            // again to show that the edit is really replaced by the record's sound.
            prepare();
            const Snapshot before = snapshot();
            EXPECT_FALSE(load(l, c.file));
            EXPECT_TRUE(recordsUnchangedSince(before));
            expectValues(ownTwelve);   // the unsaved edit is gone: restored from the record
            EXPECT_EQ(chord(), (std::vector<int>{2, 4}));
        }
    }
}

TEST_F(FxbLoader, AFileOfAnotherKindIsNotRead)
{
    struct Case {
        const char* what;
        Bytes file;
    };
    const Case cases[] = {
        {"another plug-in", bank_builder::fxbFile(records, {.fxID = "abcd"})},
        {"the parameter kind", bank_builder::fxbFile(records, {.kind = "FxBk"})},
        {"a program file's kind", bank_builder::fxbFile(records, {.kind = "FPCh"})},
        {"another chunk magic", bank_builder::fxbFile(records, {.magic = "CcnJ"})},
        {"159 bytes", bank.cut(159)},
        {"empty", Bytes()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Snapshot before = snapshot();
        // The file loader turns such a file away before it touches the instrument, so even the
        // unsaved edit must survive. That is why the full comparison is used here and the weaker
        // one for the load from memory.
        EXPECT_FALSE(plug->LoadBankFromFXB(write("other.fxb", c.file).c_str()));
        EXPECT_TRUE(unchangedSince(before)) << "nothing applied";
        // Held in memory, the bank is refused alike; only the current program
        // comes back from its own record, as after any bank load.
        EXPECT_FALSE(plug->loadFXBfromBlob(c.file.data.data(), int(c.file.data.size())));
        EXPECT_TRUE(recordsUnchangedSince(before)) << "nothing applied from memory";
        expectValues(ownTwelve);
        EXPECT_EQ(chord(), (std::vector<int>{2, 4}));
        // Puts the edit back that the load from memory dropped. If the live sound already matched
        // the record, the next case could not notice a file load that wrongly restored it.
        setValues(before.values);
    }
    const Snapshot before = snapshot();
    EXPECT_FALSE(plug->LoadBankFromFXB(path("missing.fxb").c_str()));
    EXPECT_FALSE(plug->LoadBankFromFXB(""));
    EXPECT_TRUE(unchangedSince(before));
}

// The walk stops after the 64th record; what follows it is not read.
TEST_F(FxbLoader, BytesAfterTheLastRecordAreIgnored)
{
    Bytes longer = bank;
    // The extra bytes begin with -1, which a 65th record would take as its name length. Had the
    // walk gone one record too far, it would have refused the bank.
    longer.i32(-1).fill(1000, 0xEE);
    ASSERT_TRUE(plug->LoadBankFromFXB(write("longer.fxb", longer).c_str()));
    expectBankLoaded();
}

// --- Files cut to every length ------------------------------------------------------------------

using FileTruncation = FileTest;

TEST_F(FileTruncation, AProgramFileCutAnywhere)
{
    storeProgram(2, "Cut Program", spread(0.45), {3, 10});
    const std::string saved = path("whole.fxp");
    ASSERT_TRUE(plug->SavePresetAsFXP(saved.c_str()));
    const ByteVector whole = readBytes(saved);
    ASSERT_GT(whole.size(), 68u);

    create();
    // Program 7 is current while the file's chunk carries number 2, so the final check also shows
    // where the one complete file was loaded.
    plug->changePreset(7);
    for (size_t length = 0; length <= whole.size(); ++length) {
        SCOPED_TRACE("cut at " + std::to_string(length));
        // The file is 60 + 8 + 432 + 11 + 8 = 519 bytes long, so the loop tries 520 lengths, from
        // the empty file to the whole one.
        const std::string file = write("cut.fxp", Bytes{ByteVector(whole.begin(), whole.begin() + std::ptrdiff_t(length))});

        // The reader takes any payload after a valid header; a version
        // header that is begun must be whole.
        const bool readable = length >= 60 && !(length >= 64 && length < 68);
        iplug::IByteChunk out;
        ASSERT_EQ(plug->getChunkFromFXP(file.c_str(), out), readable);
        if (readable) {
            // Between 60 and 63 bytes the version magic is not complete, so its first letters are
            // handed out as payload. From 68 on the header is recognised and skipped.
            const ByteVector payload(whole.begin() + (length < 64 ? 60 : 68), whole.begin() + std::ptrdiff_t(length));
            EXPECT_EQ(bytesOf(out), concat(recordHead("Cut Program"), payload));
        }

        // The loader takes nothing but the whole state.
        const Snapshot before = snapshot();
        const bool loads = length == whole.size();
        // Only the final pass may load, and the checks after the loop read what that pass left
        // behind. An assertion ends the test at the first bad length, since hundreds more would
        // probably fail in the same way.
        ASSERT_EQ(plug->LoadPresetFromFXP(file.c_str()), loads);
        if (!loads) {
            ASSERT_TRUE(unchangedSince(before));
        }
    }
    EXPECT_STREQ(plug->GetPresetName(7), "Cut Program");
    expectValues(spread(0.45));
}

TEST_F(FileTruncation, ABankFileCutAnywhere)
{
    storeProgram(0, "Kept A", spread(0.15), {5});
    storeProgram(1, "Kept B", spread(0.85), {});
    storeProgram(2, "Kept C", spread(0.5), {1, 2, 3});
    const std::string saved = path("whole.fxb");
    ASSERT_TRUE(plug->SaveBankAsFXB(saved.c_str()));
    const ByteVector whole = readBytes(saved);
    const Snapshot savedState = snapshot();

    create();
    // One snapshot serves the whole loop, because every cut file must leave the instrument just as
    // it was.
    const Snapshot fresh = snapshot();
    for (size_t length = 0; length <= whole.size(); ++length) {
        SCOPED_TRACE("cut at " + std::to_string(length));
        const Bytes cut{ByteVector(whole.begin(), whole.begin() + std::ptrdiff_t(length))};
        // These are the same limits as in the table of start positions: the id is complete at 20
        // bytes, the header at 160, the version magic at 164 and the version header at 168.
        int start = 168;
        if (length < 20)
            start = 0;
        else if (length < 160 || (length >= 164 && length < 168))
            start = -1;
        else if (length < 164)
            start = 160;
        iplug::IByteChunk data = cut.chunk();
        ASSERT_EQ(plug->getStartPositionOfPresets(data), start);

        const std::string file = write("cut.fxb", cut);
        iplug::IByteChunk out;
        ASSERT_EQ(plug->getChunkFromFXB(file.c_str(), out), start > 0);
        if (start > 0) {
            ASSERT_EQ(bytesOf(out), ByteVector(whole.begin() + start, whole.begin() + std::ptrdiff_t(length)));
        }

        const bool loads = length == whole.size();
        ASSERT_EQ(plug->LoadBankFromFXB(file.c_str()), loads);
        if (!loads) {
            // The full comparison works here even for cuts among the records. A new instance has
            // no unsaved edit, so bringing the current program back from its record changes
            // nothing.
            ASSERT_TRUE(unchangedSince(fresh));
        }
    }
    for (int i = 0; i < kPrograms; ++i) {
        EXPECT_EQ(plug->GetPresetName(i), savedState.names[size_t(i)]) << "record " << i;
        EXPECT_EQ(bytesOf(plug->GetPreset(i)->mChunk), savedState.chunks[size_t(i)]) << "record " << i;
    }
}

// --- Files that are not what their names say -----------------------------------------------------

// A folder, a FIFO with no writer, an endless device and a file too large
// for any bank: every reader refuses each at once, without reading from it,
// and nothing of the instrument changes.
class HostileFile : public FileTest {
protected:
    struct Fixture {
        const char* what;
        std::string path;
    };

    std::vector<Fixture> fixtures()
    {
        const std::string folder = path("folder.fxb");
        fs::create_directories(folder);
        const std::string fifo = path("fifo.fxb");
        // Opening a FIFO for reading normally waits for a writer, and /dev/zero never reports an
        // end. A reader that opened or read either of them without checking what it is would hang
        // the whole run.
        mkfifo(fifo.c_str(), 0600);
        // A whole bank of ours, grown past what 64 records can take.
        Bytes oversized = bank_builder::fxbFile(smallRecords(spread(0.5)));
        // The zeros alone reach the limit and the valid bank comes on top, so the file is surely
        // over it. Since the bank loader ignores bytes after the 64th record, the contents would
        // be accepted, and only the size can be the ground for refusal.
        oversized.fill(iplug::fx::kBankFileLimit, 0);
        return {{"a folder", folder},
                {"a FIFO with no writer", fifo},
                {"an endless device", "/dev/zero"},
                {"a bank larger than 64 records", write("oversized.fxb", oversized)}};
    }
};

TEST_F(HostileFile, EveryReaderRefusesItAndNothingChanges)
{
    for (const Fixture& f : fixtures()) {
        SCOPED_TRACE(f.what);
        const Snapshot before = snapshot();
        EXPECT_FALSE(plug->LoadBankFromFXB(f.path.c_str()));
        EXPECT_FALSE(plug->LoadPresetFromFXP(f.path.c_str()));
        EXPECT_TRUE(unchangedSince(before));
        // One chunk serves both readers, so the size check after them covers the two calls
        // together.
        iplug::IByteChunk out;
        EXPECT_FALSE(plug->getChunkFromFXB(f.path.c_str(), out));
        EXPECT_FALSE(plug->getChunkFromFXP(f.path.c_str(), out));
        EXPECT_EQ(out.Size(), 0) << "nothing appended for a file never read";
    }
}

// The startup bank named in the settings is one of them: the instance is
// built all the same, on its fallback, and the setting stays in the file.
TEST_F(HostileFile, AsStartupBankTheInstanceFallsBack)
{
    // Taken from the fixture's first instance, before any startup bank is named, as the state each
    // later instance must match.
    const Snapshot fallback = snapshot();
    for (const Fixture& f : fixtures()) {
        SCOPED_TRACE(f.what);
        // The settings must be written before create(), because the startup bank is looked up
        // while the instance is being built.
        scratch.writeIni("[Startup Bank]\nFile=" + f.path + "\n");
        create();
        EXPECT_EQ(plug->startupBankPath.GetLength(), 0) << "emptied in memory";
        EXPECT_NE(scratch.readIni().find("File=" + f.path), std::string::npos) << "kept in the file";
        EXPECT_TRUE(unchangedSince(fallback)) << "the same programs as with no startup bank";
    }
}

} // namespace
