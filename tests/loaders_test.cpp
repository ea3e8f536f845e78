// The palette and picture loaders, on small crafted files.

#include "resources/loaders.h"

#include <cstdio>
#include <fstream>
#include <optional>

#include "test_support.h"

namespace velmora {
namespace {

using testing::GameTest;
using testing::InTempFolder;

// Opening the stream empties a file that is already there, so a test can write a second version
// under the same name. Binary mode keeps every byte as given.
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Gives each test its own folder with an empty gfx folder in it, so a test starts with no data
// files except those it writes.
class LoaderTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    // The folder comes before "gfx", a relative path that has to land inside it.
    folder_.emplace();
    std::filesystem::create_directory("gfx");
  }
  void TearDown() override {
    folder_.reset();
    GameTest::TearDown();
  }
  // Optional so that its life follows SetUp and TearDown: it is made after the base class has set
  // up and gone before the base class tears down.
  std::optional<InTempFolder> folder_;
};

TEST(PaletteComponent, ByteDividedByTheNearestFloatTo255Over63) {
  const std::pair<int, int> telling[] = {{0, 0},    {2, 0},    {3, 1},    {7, 2},
                                         {127, 31}, {128, 32}, {192, 47}, {193, 48},
                                         {252, 62}, {253, 63}, {255, 63}};
  for (auto [byte, component] : telling) {
    EXPECT_EQ(PaletteComponent(static_cast<std::uint8_t>(byte)), component) << byte;
  }
  // The integer formula rounds b * 63 / 255 to the nearest whole number. No byte falls exactly on
  // a half, since b * 126 is even and 255 odd, so the direction of rounding halves never matters.
  // For b = 127, 16257 / 510 gives 31; for 128, 16383 / 510 gives 32.
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(PaletteComponent(static_cast<std::uint8_t>(b)), (b * 63 * 2 + 255) / (2 * 255)) << b;
  }
}

TEST_F(LoaderTest, PaletteTakesEntriesOneTo255AndIgnoresHeaderAndFlags) {
  std::vector<std::uint8_t> file(1048, 0);
  for (int i = 0; i < 28; ++i) file[i] = 0xEE;  // header and entry 0: no effect
  for (int i = 1; i <= 255; ++i) {
    // Entry i starts at byte 24 + 4 * i, so entry 1 is at 28 and entry 255 ends at byte 1047, the
    // last of the 1048.
    file[28 + 4 * (i - 1)] = static_cast<std::uint8_t>(i);
    file[29 + 4 * (i - 1)] = 10;
    file[30 + 4 * (i - 1)] = 200;
    file[31 + 4 * (i - 1)] = 0xAB;  // flags: no effect
  }
  // Entry 1 gets three different values, so swapped colour components would show: 255, 0, 128
  // become 63, 0, 32.
  file[28] = 255;
  file[29] = 0;
  file[30] = 128;
  WriteBytes("gfx/test.pal", file);
  display.palette[0] = Rgb6{1, 2, 3};
  LoadPalette("gfx\\test.pal");
  EXPECT_EQ(display.palette[0], (Rgb6{1, 2, 3})) << "entry 0 is never changed";
  EXPECT_EQ(display.palette[1], (Rgb6{63, 0, 32}));
  EXPECT_EQ(display.palette[100], (Rgb6{25, 2, 49}));
  EXPECT_EQ(display.palette[255], (Rgb6{63, 2, 49}));
  // Only the header and flag bytes differ: the same palette comes out.
  auto first = display.palette;
  for (int i = 0; i < 28; ++i) file[i] = 0;
  for (int i = 1; i <= 255; ++i) file[31 + 4 * (i - 1)] = 0;
  file.resize(5000, 0x77);  // bytes past 1048 are never read
  WriteBytes("gfx/test.pal", file);
  LoadPalette("gfx\\test.pal");
  EXPECT_EQ(display.palette, first);
}

TEST_F(LoaderTest, MissingOrShortPaletteTurnsEntriesBlack) {
  // A colour other than black, so that the check below proves the entry was overwritten and not
  // just left at its start value.
  SetPaletteEntry(200, 5, 5, 5);
  LoadPalette("gfx\\palette.pal");
  EXPECT_FALSE(std::filesystem::exists("gfx/palette.pal"));
  for (int i = 1; i < 256; ++i) EXPECT_EQ(display.palette[i], Rgb6{}) << i;
  // A short file: the last record is cut in the middle, the rest of it reads as 0.
  std::vector<std::uint8_t> file(28 + 4 + 2, 0);
  file[28] = file[29] = file[30] = 255;
  // Bytes 32 and 33 are the first two components of entry 2; the file ends before its third.
  file[32] = 255;
  file[33] = 255;
  WriteBytes("gfx/short.pal", file);
  LoadPalette("gfx\\short.pal");
  EXPECT_EQ(display.palette[1], (Rgb6{63, 63, 63}));
  EXPECT_EQ(display.palette[2], (Rgb6{63, 63, 0}));
  EXPECT_EQ(display.palette[3], Rgb6{});
}

TEST_F(LoaderTest, TitlePictureSitsOnePixelInAndLosesItsLastColumnAndRow) {
  std::vector<std::uint8_t> picture(320 * 200);
  for (int r = 0; r < 200; ++r) {
    for (int c = 0; c < 320; ++c)
      picture[r * 320 + c] = static_cast<std::uint8_t>(1 + (r + c) % 250);
  }
  WriteBytes("gfx/title01.rec", picture);
  // The picture's bytes run from 1 to 250, so 251 can only be a pixel the loader left alone.
  FillBox(0, 0, 319, 199, 251);  // what the previous screen left
  LoadPicture("gfx\\title01.rec");
  EXPECT_EQ(PixelAt(1, 1), picture[0]);
  EXPECT_EQ(PixelAt(319, 199), picture[198 * 320 + 318]);
  EXPECT_EQ(PixelAt(5, 9), picture[8 * 320 + 4]);
  for (int x = 0; x < 320; ++x) EXPECT_EQ(PixelAt(x, 0), 251) << "row 0 keeps the old screen";
  for (int y = 0; y < 200; ++y) EXPECT_EQ(PixelAt(0, y), 251) << "column 0 keeps the old screen";
}

TEST_F(LoaderTest, SpritesFillTheirTablesAndLeaveIndexZeroAlone) {
  for (int f = 1; f <= 4; ++f) {
    std::vector<std::uint8_t> bytes(1536);
    // The step f makes the four files differ, so a picture loaded into the wrong slot is caught.
    // Values wrap at 256: with f = 4, byte 64 holds 257 - 256 = 1.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * f + 1);
    char name[32];
    std::snprintf(name, sizeof name, "gfx/butt%02d.rec", f);
    WriteBytes(name, bytes);
  }
  std::vector<std::uint8_t> ball(144);
  for (int i = 0; i < 144; ++i) ball[i] = static_cast<std::uint8_t>(200 + i % 50);
  WriteBytes("gfx/ball00.rec", ball);
  LoadSprites();
  for (int f = 0; f <= 4; ++f) {
    for (int x = 0; x <= 32; ++x) {
      for (int y = 0; y <= 48; ++y) {
        float expected = 0;
        if (f > 0 && x > 0 && y > 0) {
          // The file runs row by row, while the table is indexed by x first and counts from 1. For
          // f = 2, x = 3, y = 2 the byte is number 34, with the value 69.
          expected = static_cast<std::uint8_t>(((y - 1) * 32 + (x - 1)) * f + 1);
        }
        ASSERT_EQ(gs.paddlePix[f][x][y], expected) << f << " " << x << " " << y;
      }
    }
  }
  for (int x = 0; x <= 12; ++x) {
    for (int y = 0; y <= 12; ++y) {
      float expected = (x > 0 && y > 0) ? ball[(y - 1) * 12 + (x - 1)] : 0;
      ASSERT_EQ(gs.ballPix[x][y], expected) << x << " " << y;
    }
  }
}

TEST_F(LoaderTest, AShortPaddleFileFillsOnlyWhatItHolds) {
  WriteBytes("gfx/butt02.rec", std::vector<std::uint8_t>(100, 9));
  LoadSprites();
  for (int y = 1; y <= 48; ++y) {
    for (int x = 1; x <= 32; ++x) {
      // 100 bytes are three full rows of 32 and four pixels of the fourth.
      bool fromFile = y <= 3 || (y == 4 && x <= 4);
      ASSERT_EQ(gs.paddlePix[2][x][y], fromFile ? 9 : 0) << x << " " << y;
    }
  }
  for (const char* name : {"gfx/butt01.rec", "gfx/butt03.rec", "gfx/ball00.rec"}) {
    EXPECT_FALSE(std::filesystem::exists(name)) << name << " must not be created";
  }
}

TEST(Loaders, AMissingGfxFolderIsPathNotFound) {
  // Unlike in LoaderTest, no gfx folder is made. A missing file in an existing folder does not
  // stop the loading, but a missing folder ends the program.
  InTempFolder folder;
  std::string command =
      std::string(VELMORA_BINARY) + " --headless --script /dev/null 2>err.txt >out.txt";
  int status = std::system(command.c_str());
  // The exit status means something only if the process ended by itself, so this is checked first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::ifstream err("err.txt");
  std::string line;
  std::getline(err, line);
  EXPECT_EQ(line, "velmora: Path not found: gfx/butt01.rec");
}

}  // namespace
}  // namespace velmora
