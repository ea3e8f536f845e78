// What the pads type for the paddles, worked out from the poll's own account of the game:
// whose paddle a pad plays and where that paddle will be when a key takes effect. Network play
// leans on both: every pad there plays the machine's own player, whose keys arrive polls later.

#include "platform/interactive/pad_keys.h"

#include <gtest/gtest.h>

#include "core/keyboard.h"

namespace velmora::testing {
namespace {

PollInfo MatchPoll(float playerCount, int localPlayer, float p1Move, float p2Move) {
  PollInfo poll;
  poll.screen = GameScreen::kMatch;
  poll.playerCount = playerCount;
  poll.localPlayer = localPlayer;
  poll.motion = {0, p1Move, p2Move};
  return poll;
}

TEST(PadKeys, OverTheNetworkThePadPlaysThisMachinesPlayerWhateverTheOtherPaddleDoes) {
  PadKeys pads;
  ASSERT_EQ(pads.Connect(7), 1);  // the guest's only pad: "player 1's" by its place
  // The host's paddle moves up while the guest holds up: player 2 starts up, once.
  EXPECT_EQ(pads.Control(7, PadControl::kDpadUp, true, MatchPoll(2, 2, 1, 0)), "");
  EXPECT_EQ(pads.AtPoll(MatchPoll(2, 2, 1, 0), true), key::kUp);
  // The key is still on its way: the poll says the paddle will be moving up, so no second key
  // turns it round again.
  EXPECT_EQ(pads.AtPoll(MatchPoll(2, 2, 1, 1), true), "");
  // Let go: player 2 stops, from the motion the keys on their way leave.
  EXPECT_EQ(pads.Control(7, PadControl::kDpadUp, false, MatchPoll(2, 2, 1, 1)), "");
  EXPECT_EQ(pads.AtPoll(MatchPoll(2, 2, 1, 1), true), key::kEnd);
  EXPECT_EQ(pads.AtPoll(MatchPoll(2, 2, 1, 0), true), "");
  // B stops the guest's own paddle, and A serves with player 2's key.
  EXPECT_EQ(pads.Control(7, PadControl::kB, true, MatchPoll(2, 2, 0, 2)), key::kEnd);
  EXPECT_EQ(pads.Control(7, PadControl::kA, true, MatchPoll(2, 2, 0, 0)), "\\");
}

TEST(PadKeys, OverTheNetworkTheHostsPadsPlayPlayerOneAndTheGuestHasNoneAgainstTheComputer) {
  PadKeys pads;
  pads.Connect(1);
  pads.Connect(2);  // a second pad at the host plays player 1 too
  pads.Control(2, PadControl::kDpadDown, true, MatchPoll(2, 1, 0, 0));
  EXPECT_EQ(pads.AtPoll(MatchPoll(2, 1, 0, 0), true), "z");
  EXPECT_EQ(pads.Control(1, PadControl::kA, true, MatchPoll(2, 1, 2, 0)), "s");

  PadKeys guest;
  guest.Connect(3);
  guest.Control(3, PadControl::kDpadUp, true, MatchPoll(1, 2, 0, 0));
  EXPECT_EQ(guest.AtPoll(MatchPoll(1, 2, 0, 0), true), "");
  EXPECT_EQ(guest.Control(3, PadControl::kA, true, MatchPoll(1, 2, 0, 0)), "");
}

TEST(PadKeys, TheMotionAKeyLeavesFollowsTheMatchsToggles) {
  struct Case {
    const char* key;
    int player;
    float playerCount, before, after;
  };
  const Case cases[] = {
      {"a", 1, 2, 0, 1},    {"A", 1, 2, 1, 0}, {"z", 1, 2, 1, 2},
      {"x", 1, 2, 2, 0},    {"s", 1, 2, 2, 2},  // a serve moves nothing
      {"\x1b", 1, 2, 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MotionAfter(c.key, c.player, c.playerCount, c.before), c.after) << c.key;
  }
  EXPECT_EQ(MotionAfter(key::kUp, 2, 2, 0), 1);
  EXPECT_EQ(MotionAfter(key::kUp, 2, 2, 1), 0);
  EXPECT_EQ(MotionAfter(key::kDown, 2, 2, 1), 2);
  EXPECT_EQ(MotionAfter(key::kEnd, 2, 2, 2), 0);
  EXPECT_EQ(MotionAfter(key::kUp, 2, 1, 0), 0);  // the arrows steer no one against the computer
  EXPECT_EQ(MotionAfter("a", 2, 2, 0), 0);       // player 1's keys leave player 2 alone
}

}  // namespace
}  // namespace velmora::testing
