// The paddle pictures survive the game's drawing: through a rally, every frame shows both
// paddles whole, also at the hits, where the ball's clearing band runs through the paddle
// strips.

#include <algorithm>
#include <vector>

#include "test_support.h"

namespace velmora::testing {
namespace {

// A pixel a player sees as lit: its palette colour is not black.
bool Lit(int x, int y) {
  const Rgb6& c = display.palette[PixelAt(x, y)];
  return c.r != 0 || c.g != 0 || c.b != 0;
}

// Lit pixels of a paddle's 32 x 48 picture where the game has just drawn it: player 1's in
// columns 1 to 32, player 2's in 288 to 319, both from row top + 1.
int LitInPaddle(int firstColumn, float top) {
  const int firstRow = static_cast<int>(top) + 1;
  int lit = 0;
  for (int y = firstRow; y < firstRow + 48; ++y) {
    for (int x = firstColumn; x < firstColumn + 32; ++x) lit += Lit(x, y) ? 1 : 0;
  }
  return lit;
}

// One frame of the match as the player saw it: the picture is complete when the pass polls.
struct Frame {
  float ballX, ballHolder;
  int p1Lit, p2Lit;
};

// Plays a script headless and records every match frame.
class RallyWatcher : public HeadlessBackend {
 public:
  using HeadlessBackend::HeadlessBackend;
  void PacePass() override {
    inPass_ = true;
    HeadlessBackend::PacePass();
  }
  void BeforePoll(const PollInfo& poll) override {
    // Only the poll of a match pass shows a match frame; the waits in between show text.
    if (inPass_) {
      frames.push_back({gs.ballX, gs.ballHolder, LitInPaddle(1, gs.p1Y), LitInPaddle(288, gs.p2Y)});
    }
    inPass_ = false;
    HeadlessBackend::BeforePoll(poll);
  }
  std::vector<Frame> frames;

 private:
  bool inPass_ = false;
};

class PaddleArtTest : public GameInFolderTest {};

TEST_F(PaddleArtTest, BothPaddlesStayWholeThroughARallyOfFirstTestHits) {
  // Two players, three rounds; player 1 serves from the middle and the ball flies level
  // between the two middle paddles: every hit comes at the first test, x 32 and x 288.
  std::string error;
  auto script = ParseScript(
      "wait 1\nkey down\nwait 1\nkey enter\nwait 2\nkey down enter\nwait 20\nkey s\nwait 1400\n",
      "rally", &error);
  ASSERT_TRUE(script) << error;
  RallyWatcher watcher(std::move(*script));
  InstallBackend(&watcher);
  const int status = RunGame();
  InstallBackend(nullptr);
  EXPECT_EQ(status, 0);

  const std::vector<Frame>& frames = watcher.frames;
  ASSERT_GT(frames.size(), 1300u);
  // The first frames, with player 1 holding the ball, show both paddles undisturbed: their
  // counts are what a whole paddle has (picture 4 for the holder, picture 1 for the other).
  const Frame& held = frames.front();
  ASSERT_EQ(held.ballHolder, 1);
  const int wholeHeld = held.p1Lit;
  const int whole = held.p2Lit;
  ASSERT_GT(whole, 300);
  ASSERT_GT(wholeHeld, whole);

  int hits1 = 0, hits2 = 0;
  float lowest = 320, highest = 0;
  std::size_t worst1 = 0, worst2 = 0;  // the frames with the fewest lit pixels
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const Frame& f = frames[i];
    if (f.ballHolder != 0) continue;
    lowest = std::min(lowest, f.ballX);
    highest = std::max(highest, f.ballX);
    hits1 += f.ballX == 32 ? 1 : 0;
    hits2 += f.ballX == 288 ? 1 : 0;
    if (f.p1Lit < frames[worst1].p1Lit) worst1 = i;
    if (f.p2Lit < frames[worst2].p2Lit) worst2 = i;
  }
  EXPECT_GE(frames[worst1].p1Lit * 10, whole * 9)
      << "player 1's paddle in frame " << worst1 << ", ball at x " << frames[worst1].ballX << ": "
      << frames[worst1].p1Lit << " of " << whole << " pixels lit";
  EXPECT_GE(frames[worst2].p2Lit * 10, whole * 9)
      << "player 2's paddle in frame " << worst2 << ", ball at x " << frames[worst2].ballX << ": "
      << frames[worst2].p2Lit << " of " << whole << " pixels lit";
  // The rally really came to both hit lines, more than once, and the ball went no further.
  EXPECT_GE(hits1, 2);
  EXPECT_GE(hits2, 2);
  EXPECT_EQ(lowest, 32);
  EXPECT_EQ(highest, 288);
}

}  // namespace
}  // namespace velmora::testing
