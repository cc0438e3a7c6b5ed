// The demo phrase: the MIDI file in the sources is the one its readable
// source makes, and its last chord fades out under the bend and wheel it was
// played with; they return to rest only after the release has ended.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// After the C++ headers: the C header pulls in headers that would otherwise
// open C++ ones inside its C linkage block.
#include <smf.h>

namespace {

// The slowest release the demo is played with lasts 1.6 s.
constexpr double kReleaseSeconds = 2.0;

std::vector<char> bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(DemoPhrase, IsWhatItsSourceMakes)
{
    const auto made = std::filesystem::temp_directory_path() / ("morvax-phrase-" + std::to_string(getpid()) + ".mid");
    const std::string command = std::string(MAKE_PHRASE) + " " + DEMO_DIR "/phrase.txt " + made.string();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::vector<char> expected = bytesOf(made.string());
    std::filesystem::remove(made);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(bytesOf(DEMO_DIR "/phrase.mid"), expected) << "remake it with the target demo_phrase";
}

struct Change {
    double seconds;
    bool bend;
    int value; // the wheel 0..127, the bend 0..16383
};

TEST(DemoPhrase, KeepsBendAndWheelUntilTheReleaseHasEnded)
{
    smf_t* smf = smf_load(DEMO_DIR "/phrase.mid");
    ASSERT_NE(smf, nullptr);
    double lastNoteOff = 0.0;
    std::vector<Change> changes;
    for (smf_event_t* e; (e = smf_get_next_event(smf));) {
        if (smf_event_is_metadata(e) || e->midi_buffer_length < 3)
            continue;
        const int status = e->midi_buffer[0] & 0xF0;
        if (status == 0x80 || (status == 0x90 && e->midi_buffer[2] == 0))
            lastNoteOff = std::max(lastNoteOff, e->time_seconds);
        else if (status == 0xE0)
            changes.push_back({e->time_seconds, true, e->midi_buffer[2] << 7 | e->midi_buffer[1]});
        else if (status == 0xB0 && e->midi_buffer[1] == 1)
            changes.push_back({e->time_seconds, false, e->midi_buffer[2]});
    }
    smf_delete(smf);

    ASSERT_FALSE(changes.empty());
    for (const Change& c : changes)
        EXPECT_FALSE(c.seconds >= lastNoteOff && c.seconds < lastNoteOff + kReleaseSeconds)
            << (c.bend ? "bend" : "wheel") << " moves at " << c.seconds << " s, during the release after "
            << lastNoteOff << " s";
    // They do return to rest, for whatever plays next.
    const auto last = [&](bool bend) {
        int value = -1;
        for (const Change& c : changes)
            if (c.bend == bend)
                value = c.value;
        return value;
    };
    EXPECT_EQ(last(true), 8192);
    EXPECT_EQ(last(false), 0);
}

} // namespace
