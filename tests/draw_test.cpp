// Drawing a match: the paddles with the strips they own, the ball with the column and row it
// leaves alone, the score line, and the opening wipe.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "match/match.h"
#include "test_support.h"

namespace velmora::testing {
namespace {

using ::testing::PrintToString;
using Screen = std::array<std::uint8_t, kScreenWidth * kScreenHeight>;

// What the previous frame left: anything not redrawn keeps this colour.
constexpr std::uint8_t kOld = 200;

// The paddle pictures get a different pattern each, with colour-0 pixels in it, so a missing,
// shifted, unmirrored or see-through pixel shows.
float PaddleColour(int frame, int x, int y) {
  if ((x + y + frame) % 5 == 0) return 0;
  return static_cast<float>(10 * frame + (3 * x + y) % 10 + 1);
}
float BallColour(int x, int y) {
  if ((x + y) % 5 == 0) return 0;
  return static_cast<float>(100 + x + 12 * (y - 1));
}

class DrawTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    for (int f = 1; f <= 4; ++f) {
      for (int x = 1; x <= 32; ++x) {
        for (int y = 1; y <= 48; ++y) gs.paddlePix[f][x][y] = PaddleColour(f, x, y);
      }
    }
    for (int x = 1; x <= 12; ++x) {
      for (int y = 1; y <= 12; ++y) gs.ballPix[x][y] = BallColour(x, y);
    }
    display.pixels.fill(kOld);
  }
};

std::uint8_t& At(Screen& screen, int x, int y) {
  return screen[y * kScreenWidth + x];
}

// Compares the whole screen, naming the first few pixels that differ.
void ExpectScreen(const Screen& expected) {
  int wrong = 0;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      int got = PixelAt(x, y), want = expected[y * kScreenWidth + x];
      if (got == want) continue;
      if (++wrong <= 8) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << got << ", expected " << want;
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "pixels differ";
}

// The screen after drawing a paddle on `before`: its strip of columns cleared from row 0 to
// row 189 and the picture on rows top + 1 to top + 48, picture column x on screen column
// `column(x)`; `keepColumn` is left alone beside the picture.
Screen PaddleOver(const Screen& before, int frame, int top, int firstColumn, int lastColumn,
                  const std::function<int(int)>& column, int keepColumn) {
  Screen expected = before;
  for (int y = 0; y <= 189; ++y) {
    for (int x = firstColumn; x <= lastColumn; ++x) {
      bool beside = x == keepColumn && y > top && y <= top + 48;
      if (!beside) At(expected, x, y) = 0;
    }
  }
  for (int y = 1; y <= 48; ++y) {
    for (int x = 1; x <= 32; ++x) {
      At(expected, column(x), top + y) = static_cast<std::uint8_t>(PaddleColour(frame, x, y));
    }
  }
  return expected;
}

TEST_F(DrawTest, PlayerOnesPaddleRewritesItsStripWithThePictureOpaque) {
  struct Case {
    float top, frame;
  } cases[] = {{1, 1}, {68, 4}, {138, 2}, {100, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE("p1Y " + PrintToString(c.top) + ", picture " + PrintToString(c.frame));
    display.pixels.fill(kOld);
    Screen before = display.pixels;
    gs.p1Y = c.top;
    gs.p1Frame = c.frame;
    gs.p2Y = 20;  // player 2's paddle is not drawn here
    gs.p2Frame = 1;
    DrawPaddle1();
    int top = static_cast<int>(c.top), frame = static_cast<int>(c.frame);
    ExpectScreen(PaddleOver(
        before, frame, top, 0, 32, [](int x) { return x; }, 0));
    // The rows named for the limits.
    EXPECT_EQ(PixelAt(5, top), 0) << "the box above ends on the paddle's top row";
    EXPECT_EQ(PixelAt(5, top + 1), PaddleColour(frame, 5, 1));
    EXPECT_EQ(PixelAt(5, top + 48), PaddleColour(frame, 5, 48));
    EXPECT_EQ(PixelAt(5, top + 49), top + 49 <= 189 ? 0 : kOld);
    EXPECT_EQ(PixelAt(0, top + 1), kOld) << "column 0 beside the picture is left alone";
    EXPECT_EQ(PixelAt(0, top), 0);
    EXPECT_EQ(PixelAt(33, top + 1), kOld);
    EXPECT_EQ(PixelAt(5, 190), kOld) << "the score line is not the paddle's";
  }
}

TEST_F(DrawTest, PlayerTwosPaddleIsTheSamePictureMirrored) {
  struct Case {
    float top, frame;
  } cases[] = {{1, 4}, {68, 1}, {138, 3}, {50, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE("p2Y " + PrintToString(c.top) + ", picture " + PrintToString(c.frame));
    display.pixels.fill(kOld);
    Screen before = display.pixels;
    gs.p2Y = c.top;
    gs.p2Frame = c.frame;
    gs.p1Y = 20;
    gs.p1Frame = 1;
    DrawPaddle2();
    int top = static_cast<int>(c.top), frame = static_cast<int>(c.frame);
    ExpectScreen(PaddleOver(
        before, frame, top, 288, 319, [](int x) { return 320 - x; }, -1));
    EXPECT_EQ(PixelAt(319, top + 1), PaddleColour(frame, 1, 1)) << "picture column 1 on 319";
    EXPECT_EQ(PixelAt(288, top + 1), PaddleColour(frame, 32, 1)) << "picture column 32 on 288";
    EXPECT_EQ(PixelAt(287, top + 1), kOld);
  }
}

// Everything in the ball's 21 columns from row 0 to row 189 is rewritten, except column
// ballX - 6 and row ballY - 6 next to the picture.
Screen BallOver(const Screen& before, int bx, int by) {
  Screen expected = before;
  for (int y = 0; y <= 189; ++y) {
    for (int x = bx - 10; x <= bx + 10; ++x) {
      bool keptColumn = x == bx - 6 && y >= by - 6 && y <= by + 6;
      bool keptRow = y == by - 6 && x >= bx - 6 && x <= bx + 6;
      if (!keptColumn && !keptRow) At(expected, x, y) = 0;
    }
  }
  for (int y = 1; y <= 12; ++y) {
    for (int x = 1; x <= 12; ++x) {
      At(expected, bx - 6 + x, by - 6 + y) = static_cast<std::uint8_t>(BallColour(x, y));
    }
  }
  return expected;
}

TEST_F(DrawTest, TheBallRewritesItsStripButForOneColumnAndOneRow) {
  struct Case {
    const char* what;
    float x, y;
    bool paddleFirst;
  } cases[] = {
      {"mid court", 160, 100, false},
      {"high up", 200, 7, false},
      {"low down, clear of the score line", 120, 174, false},
      {"over player 1's paddle strip", 40, 90, true},
      {"over player 2's paddle strip", 280, 90, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    display.pixels.fill(kOld);
    gs.p1Y = gs.p2Y = 68;
    gs.p1Frame = gs.p2Frame = 1;
    if (c.paddleFirst) {
      DrawPaddle1();
      DrawPaddle2();
    }
    Screen before = display.pixels;
    gs.ballX = c.x;
    gs.ballY = c.y;
    DrawBall();
    int bx = static_cast<int>(c.x), by = static_cast<int>(c.y);
    ExpectScreen(BallOver(before, bx, by));
    EXPECT_EQ(PixelAt(bx, by), BallColour(6, 6)) << "the centre is picture pixel (6, 6)";
  }
}

TEST_F(DrawTest, TheUntouchedColumnAndRowKeepThePreviousImage) {
  gs.ballX = 160;
  gs.ballY = 100;
  DrawBall();
  gs.ballX = 161;  // one column right
  DrawBall();
  for (int y = 1; y <= 12; ++y) {
    EXPECT_EQ(PixelAt(155, 94 + y), BallColour(1, y)) << "the old left column, row " << y;
  }
  EXPECT_EQ(PixelAt(155, 94), kOld);

  display.pixels.fill(kOld);
  gs.ballX = 160;
  gs.ballY = 100;
  DrawBall();
  gs.ballY = 101;  // one row down
  DrawBall();
  for (int x = 1; x <= 12; ++x) {
    EXPECT_EQ(PixelAt(154 + x, 95), BallColour(x, 1)) << "the old top row, column " << x;
  }
  EXPECT_EQ(PixelAt(154, 95), kOld);
}

// At the lowest row the band below reaches up from row 190 to row 189: the ball loses its
// bottom row and cuts into the separator, and the left strip into the score text, until the
// score line is drawn again in the same frame.
TEST_F(DrawTest, ABallOnTheBottomRowClearsItsOwnBottomRowAndPartOfTheSeparator) {
  DrawScoreLine();
  for (int x = 150; x <= 153; ++x) display.pixels[199 * kScreenWidth + x] = kOld;
  gs.ballX = 160;
  gs.ballY = 183;
  DrawBall();
  for (int x = 150; x <= 170; ++x) {
    EXPECT_EQ(PixelAt(x, 189), 0) << "row 189, column " << x;
    EXPECT_EQ(PixelAt(x, 190), 0) << "separator, column " << x;
  }
  EXPECT_EQ(PixelAt(149, 190), 255);
  EXPECT_EQ(PixelAt(171, 190), 255);
  for (int y = 1; y <= 11; ++y) {
    EXPECT_EQ(PixelAt(160, 177 + y), BallColour(6, y)) << "picture row " << y;
  }
  for (int y = 191; y <= 198; ++y) {
    for (int x = 150; x <= 153; ++x) EXPECT_EQ(PixelAt(x, y), 0) << x << ", " << y;
  }
  for (int x = 150; x <= 153; ++x) EXPECT_EQ(PixelAt(x, 199), kOld) << "below the left strip";

  Screen afterBall = display.pixels;
  DrawScoreLine();
  for (int x = 0; x < kScreenWidth; ++x) EXPECT_EQ(PixelAt(x, 190), 255) << "column " << x;
  std::string text;
  for (int column = 1; column <= 39; ++column) text += static_cast<char>(ReadCell(25, column));
  EXPECT_EQ(text, " 1P: 0 goals    Round: 0    2P: 0 Goals");
  EXPECT_NE(afterBall, display.pixels);
}

TEST_F(DrawTest, TheScoreLineShowsGoalsAndRoundAndTheSeparator) {
  struct Case {
    float p1Goals, roundNo, p2Goals;
    const char* text;
  } cases[] = {
      {0, 0, 0, " 1P: 0 goals    Round: 0    2P: 0 Goals"},
      {2, 3, 1, " 1P: 2 goals    Round: 3    2P: 1 Goals"},
      {9, 9, 0, " 1P: 9 goals    Round: 9    2P: 0 Goals"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    display.pixels.fill(kOld);
    SetTextColour(7);
    gs.p1Goals = c.p1Goals;
    gs.roundNo = c.roundNo;
    gs.p2Goals = c.p2Goals;
    DrawScoreLine();
    std::string text;
    for (int column = 1; column <= 39; ++column) {
      int code = ReadCell(25, column);
      text += code < 0 ? '?' : static_cast<char>(code);
    }
    EXPECT_EQ(text, c.text);
    for (int y = 192; y <= 199; ++y) {
      for (int x = 0; x <= 311; ++x) {
        int p = PixelAt(x, y);
        ASSERT_TRUE(p == 0 || p == 255) << "text colour at (" << x << ", " << y << ")";
      }
      for (int x = 312; x <= 319; ++x) ASSERT_EQ(PixelAt(x, y), kOld) << "column 40 is left";
    }
    for (int x = 0; x < kScreenWidth; ++x) {
      ASSERT_EQ(PixelAt(x, 190), 255) << "separator, column " << x;
      ASSERT_EQ(PixelAt(x, 191), kOld);
      ASSERT_EQ(PixelAt(x, 189), kOld);
    }
    EXPECT_EQ(display.fore, 255) << "the text colour stays 255 for what follows";
  }
}

// Counts the wipe's progress calls and looks at the screen at each of them.
class WipeWatch : public NullBackend {
 public:
  void PaceWipe() override {
    ++calls;
    if (onWipe) onWipe();
  }
  int calls = 0;
  std::function<void()> onWipe;
};

TEST_F(DrawTest, TheWipeBlackensTheScreenFromTheMiddleOutward) {
  WipeWatch watch;
  int lastLeft = 161, lastRight = 159;
  bool outward = true, columnZeroEarly = false;
  watch.onWipe = [&] {
    // The painted columns (pixels of row 100 at 0) form one run around column 160 that grows.
    int left = 160, right = 160;
    if (PixelAt(160, 100) != 0) outward = false;
    while (left > 0 && PixelAt(left - 1, 100) == 0) --left;
    while (right < 319 && PixelAt(right + 1, 100) == 0) ++right;
    for (int x = 0; x < kScreenWidth; ++x) {
      bool inside = x >= left && x <= right;
      if (inside != (PixelAt(x, 100) == 0) || inside != (PixelAt(x, 199) == 0)) outward = false;
    }
    if (left > lastLeft || right < lastRight || std::abs((160 - left) - (right - 160)) > 1) {
      outward = false;
    }
    lastLeft = left;
    lastRight = right;
    if (watch.calls < 160 && PixelAt(0, 0) == 0) columnZeroEarly = true;
  };
  InstallBackend(&watch);
  std::uint64_t changes = display.changes;
  WipeCourt();

  // Each pass draws two lines, and nothing else is drawn.
  EXPECT_EQ(display.changes - changes, 2u * 16001u) << "16,001 passes of two lines";
  EXPECT_EQ(watch.calls, 160) << "the lines move out by 160 columns";
  EXPECT_TRUE(outward);
  EXPECT_FALSE(columnZeroEarly) << "column 0 is reached only at the end";
  EXPECT_TRUE(std::all_of(display.pixels.begin(), display.pixels.end(), [](std::uint8_t p) {
    return p == 0;
  })) << "every pixel, column 0 and row 199 included, ends up 0";
}

}  // namespace
}  // namespace velmora::testing
