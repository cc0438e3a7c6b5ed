// The skin the build draws, read back as the editor will read it.
#include "editor/layout_tables.h"
#include "editor/probe_colours.h"

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

using namespace Layout;
namespace fs = std::filesystem;

namespace {

// Holds one picture decoded to four bytes a pixel and frees it through stb's own function. A
// failed load leaves pixels null, so callers assert on it before using at().
struct Image {
    int width = 0, height = 0;
    std::unique_ptr<unsigned char, void (*)(void*)> pixels{nullptr, stbi_image_free};

    explicit Image(const fs::path& path)
    {
        int channels = 0;
        pixels.reset(stbi_load(path.c_str(), &width, &height, &channels, 4));
    }
    // Takes no bounds check: x and y must lie inside the picture. In one 10 wide, pixel (2, 1)
    // starts at byte (1 * 10 + 2) * 4 = 48.
    const unsigned char* at(int x, int y) const { return pixels.get() + (size_t(y) * width + x) * 4; }
};

std::string contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const fs::path kResources = MORVAX_RESOURCES;
const fs::path kProbeSkin = MORVAX_PROBE_SKIN;

} // namespace

TEST(Skin, EveryFileIsAStripOfItsFramesAtTheTablesSize)
{
    for (const fs::path& folder : {kResources, kProbeSkin})
        for (const SkinFile& file : kSkinFiles) {
            const Image image(folder / file.name);
            ASSERT_TRUE(image.pixels) << folder / file.name;
            EXPECT_EQ(image.width, file.frameWidth) << folder / file.name;
            // Frames are stacked downwards, so the height grows with their number and the width
            // does not.
            EXPECT_EQ(image.height, file.frameHeight * file.frames) << folder / file.name;
        }
}

TEST(Skin, ControlFramesLeaveTheirCornersClearForTheBackground)
{
    for (const SkinFile& file : kSkinFiles) {
        // JPEG has no alpha channel and stb fills in 255, so the check below could not hold for
        // one.
        if (std::string(file.name).ends_with(".jpg"))
            continue;
        const Image image(kResources / file.name);
        ASSERT_TRUE(image.pixels) << file.name;
        for (int f = 0; f < file.frames; ++f)
            EXPECT_EQ(image.at(0, f * file.frameHeight)[3], 0) << file.name << " frame " << f + 1;
    }
}

TEST(Skin, ProbeFramesTellWhichFileAndFrameWasDrawn)
{
    // The index i serves both as the row in kSkinFiles and as the file number given to probeFrame,
    // so the order of the table matters here.
    for (int i = 0; i < 24; ++i) {
        const SkinFile& file = kSkinFiles[i];
        const Image image(kProbeSkin / file.name);
        ASSERT_TRUE(image.pixels) << file.name;
        for (int f = 1; f <= file.frames; ++f) {
            // Frames count from 1, as 0 is probeFrame's answer for a colour not of that file. With
            // frames 20 high, frame 3 is sampled at row 2 * 20 + 10 = 50.
            const unsigned char* p = image.at(file.frameWidth / 2, (f - 1) * file.frameHeight + file.frameHeight / 2);
            const ProbeColour pixel{p[0], p[1], p[2]};
            EXPECT_EQ(probeFrame(i, pixel), f) << file.name;
            for (int other : {i - 1, i + 1}) {
                if (other >= 0 && other < 24) {
                    EXPECT_EQ(probeFrame(other, pixel), 0) << file.name << " read as file " << other;
                }
            }
        }
    }
}

TEST(Skin, TheFontAndItsLicenceShipBesideTheSkin)
{
    EXPECT_GT(fs::file_size(kResources / kFontFile), 100000u);
    EXPECT_NE(contents(kResources / "Roboto-LICENSE.txt").find("Apache"), std::string::npos);
}

TEST(Skin, DrawingItAgainGivesTheSameFiles)
{
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path again = fs::temp_directory_path() / ("morvax-skin-" + std::to_string(getpid()));
    fs::create_directories(again);
    const std::string command =
        std::string("'") + MAKE_SKIN + "' '" + MORVAX_ROBOTO_DIR + "' '" + again.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // The comparison is byte for byte, so the tool's output may not vary with the time or folder
    // of the run.
    for (const SkinFile& file : kSkinFiles)
        EXPECT_EQ(contents(again / file.name), contents(kResources / file.name)) << file.name;
    fs::remove_all(again);
}
