// The committed art is exactly what the generator makes, and has the layouts the game reads.

#include <fstream>
#include <iterator>

#include "test_support.h"

namespace velmora {
namespace {

std::vector<char> Contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::pair<const char*, std::uintmax_t> kFiles[] = {
    {"title01.pal", 1048}, {"palette.pal", 1048}, {"title01.rec", 64000}, {"butt01.rec", 1536},
    {"butt02.rec", 1536},  {"butt03.rec", 1536},  {"butt04.rec", 1536},   {"ball00.rec", 144},
};

TEST(Art, CommittedFilesAreWhatTheGeneratorMakes) {
  testing::InTempFolder folder;
  std::filesystem::create_directory("generated");
  std::string command = std::string(VELMORA_GFXGEN) + " generated";
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (const auto& [name, size] : kFiles) {
    std::filesystem::path committed = testing::SourceDir() / "gfx" / name;
    ASSERT_TRUE(std::filesystem::exists(committed)) << name;
    EXPECT_EQ(std::filesystem::file_size(committed), size) << name;
    EXPECT_TRUE(Contents(committed) == Contents(folder.Path() / "generated" / name))
        << name << " differs from the generator's output: run gfxgen gfx and commit";
  }
}

TEST(Art, PalettesAreRiffPalettes) {
  for (const char* name : {"title01.pal", "palette.pal"}) {
    std::vector<char> bytes = Contents(testing::SourceDir() / "gfx" / name);
    ASSERT_EQ(bytes.size(), 1048u);
    EXPECT_EQ(std::string(bytes.data(), 4), "RIFF") << name;
    EXPECT_EQ(std::string(bytes.data() + 8, 8), "PAL data") << name;
    EXPECT_EQ(static_cast<unsigned char>(bytes[22]) | (static_cast<unsigned char>(bytes[23]) << 8),
              256)
        << name;
  }
}

}  // namespace
}  // namespace velmora
