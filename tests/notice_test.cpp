// The notice the window draws over the game's picture while network play waits.

#include "platform/interactive/notice.h"

#include "core/font.h"
#include "test_support.h"

namespace velmora {
namespace {

// Whether the 8 x 8 cell at (x, y) of `frame` shows `c` in colour `ink` on colour 0.
bool ShowsGlyph(const Frame& frame, int x, int y, char c, std::uint8_t ink) {
  const GlyphRows& glyph = Glyph(static_cast<unsigned char>(c));
  for (int row = 0; row < 8; ++row) {
    for (int bit = 0; bit < 8; ++bit) {
      const std::uint8_t want = (glyph[row] & (0x80 >> bit)) ? ink : 0;
      if (frame.pixels[(y + row) * kScreenWidth + x + bit] != want) return false;
    }
  }
  return true;
}

TEST(SdlNotice, LinesShowCentredInABoxAndTheRestOfThePictureStays) {
  Frame under;
  under.pixels.fill(7);
  under.palette[7] = Rgb6{10, 20, 30};
  under.palette[200] = Rgb6{63, 63, 50};  // the brightest entry: the ink
  const Frame shown = NoticeFrame(under, {"Waiting", "", "ab"});
  EXPECT_EQ(shown.palette, under.palette) << "a bright entry is there to use";
  // Three lines 10 pixels apart, the box 8 pixels round them, centred: rows 78 to 121.
  EXPECT_TRUE(ShowsGlyph(shown, 132, 86, 'W', 200));
  EXPECT_TRUE(ShowsGlyph(shown, 180, 86, 'g', 200));
  EXPECT_TRUE(ShowsGlyph(shown, 152, 106, 'a', 200));
  EXPECT_TRUE(ShowsGlyph(shown, 160, 106, 'b', 200));
  EXPECT_EQ(shown.pixels[97 * kScreenWidth + 160], 0) << "the blank line is the box's own dark";
  EXPECT_EQ(shown.pixels[77 * kScreenWidth + 160], 200) << "the frame round the box";
  EXPECT_EQ(shown.pixels[122 * kScreenWidth + 123], 200) << "the frame's corner";
  EXPECT_EQ(shown.pixels[0], 7);
  EXPECT_EQ(shown.pixels[76 * kScreenWidth + 160], 7);
  EXPECT_EQ(shown.pixels[199 * kScreenWidth + 319], 7);
}

TEST(SdlNotice, ADarkPictureGetsWhiteTextAndLongLinesAreCut) {
  Frame black;  // before the game starts: every entry black
  const Frame shown = NoticeFrame(black, {std::string(50, 'x')});
  EXPECT_EQ(shown.palette[255], (Rgb6{63, 63, 63}));
  // 38 columns fit inside the box: from x 8 to 311.
  EXPECT_TRUE(ShowsGlyph(shown, 8, 96, 'x', 255));
  EXPECT_TRUE(ShowsGlyph(shown, 304, 96, 'x', 255));
  EXPECT_EQ(shown.pixels[96 * kScreenWidth + 313], 0);
}

}  // namespace
}  // namespace velmora
