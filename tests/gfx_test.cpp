// The committed art is exactly what the generator makes, and has the layouts the game reads.

#include <fstream>
#include <iterator>

#include "test_support.h"

namespace velmora {
namespace {

// Binary mode keeps line-end translation from altering the bytes. A file that cannot be opened
// gives an empty vector, not an error, so the tests check that a committed file exists, or its
// size, before using its contents.
std::vector<char> Contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The sizes follow from the layouts: 24 header bytes and 256 entries of 4 make 1048, 320 * 200
// pixels make 64000, 32 * 48 make 1536 and 12 * 12 make 144.
const std::pair<const char*, std::uintmax_t> kFiles[] = {
    {"title01.pal", 1048}, {"palette.pal", 1048}, {"title01.rec", 64000}, {"butt01.rec", 1536},
    {"butt02.rec", 1536},  {"butt03.rec", 1536},  {"butt04.rec", 1536},   {"ball00.rec", 144},
};

// The icon sizes the desktop's hicolor theme gets, and the window takes one of.
const int kIconSizes[] = {16, 32, 48, 64, 128, 256};

TEST(Art, CommittedFilesAreWhatTheGeneratorMakes) {
  testing::InTempFolder folder;
  std::filesystem::create_directory("generated");
  std::string command = std::string(VELMORA_GFXGEN) + " generated";
  // Stops the test if the generator fails; otherwise its missing files would show up below as art
  // that differs.
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (const auto& [name, size] : kFiles) {
    std::filesystem::path committed = testing::SourceDir() / "gfx" / name;
    ASSERT_TRUE(std::filesystem::exists(committed)) << name;
    EXPECT_EQ(std::filesystem::file_size(committed), size) << name;
    EXPECT_TRUE(Contents(committed) == Contents(folder.Path() / "generated" / name))
        << name << " differs from the generator's output: run gfxgen gfx and commit";
  }
  // No size is checked here, since the length of a PNG depends on how well its pixels compress.
  for (int size : kIconSizes) {
    const std::string name = "icons/velmora-" + std::to_string(size) + ".png";
    std::filesystem::path committed = testing::SourceDir() / "gfx" / name;
    ASSERT_TRUE(std::filesystem::exists(committed)) << name;
    EXPECT_TRUE(Contents(committed) == Contents(folder.Path() / "generated" / name))
        << name << " differs from the generator's output: run gfxgen gfx and commit";
  }
}

TEST(Art, IconsAreSquareRgbaPngsOfTheirSize) {
  for (int size : kIconSizes) {
    const std::string name = "icons/velmora-" + std::to_string(size) + ".png";
    std::vector<char> bytes = Contents(testing::SourceDir() / "gfx" / name);
    // 33 bytes are the 8-byte signature and the whole IHDR chunk (4 length, 4 type, 13 data, 4
    // checksum), so the offsets read below, up to 25, exist.
    ASSERT_GT(bytes.size(), 33u) << name;
    auto byte = [&](int at) { return static_cast<unsigned char>(bytes[at]); };
    // PNG stores numbers with the high byte first: 0, 0, 1, 0 is 1 << 8 = 256.
    auto be32 = [&](int at) {
      return byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
    };
    // Starts at 1 because the signature's first byte, 0x89, is not text.
    EXPECT_EQ(std::string(bytes.data() + 1, 3), "PNG") << name;
    EXPECT_EQ(std::string(bytes.data() + 12, 4), "IHDR") << name;
    EXPECT_EQ(be32(16), size) << name;
    EXPECT_EQ(be32(20), size) << name;
    EXPECT_EQ(byte(24), 8) << name;  // bits per channel
    EXPECT_EQ(byte(25), 6) << name;  // RGBA
  }
}

TEST(Art, PalettesAreRiffPalettes) {
  for (const char* name : {"title01.pal", "palette.pal"}) {
    std::vector<char> bytes = Contents(testing::SourceDir() / "gfx" / name);
    // Must hold before the fixed offsets below, up to 23, are read.
    ASSERT_EQ(bytes.size(), 1048u);
    EXPECT_EQ(std::string(bytes.data(), 4), "RIFF") << name;
    EXPECT_EQ(std::string(bytes.data() + 8, 8), "PAL data") << name;
    // The entry count is stored low byte first, so 256 is the bytes 0 and 1. The casts keep a byte
    // of 0x80 or more from turning negative.
    EXPECT_EQ(static_cast<unsigned char>(bytes[22]) | (static_cast<unsigned char>(bytes[23]) << 8),
              256)
        << name;
  }
}

}  // namespace
}  // namespace velmora
