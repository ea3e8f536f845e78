// What the pads type for the paddles, worked out from the poll's own account of the game:
// whose paddle a pad plays and where that paddle will be when a key takes effect. Network play
// leans on both: every pad there plays the machine's own player, whose keys arrive polls later.

#include "platform/interactive/pad_keys.h"

#include <gtest/gtest.h>

#include "core/keyboard.h"
#include "platform/interactive/key_actions.h"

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

PollInfo ScreenPoll(GameScreen screen, float playerCount = 2) {
  PollInfo poll;
  poll.screen = screen;
  poll.playerCount = playerCount;
  return poll;
}

TEST(PadKeys, ThePlayersOwnButtonsReplaceTheDefaultsOfTheirActionsOnly) {
  auto action = [](const char* name) { return FindKeyAction(name); };
  // Player 1 serves with X and L1 and moves up on R1; the menus take Enter from Y; player 2
  // serves with Start.
  const std::vector<PadBinding> bound = {{action("player1.serve"), PadControl::kX},
                                         {action("player1.serve"), PadControl::kLeftShoulder},
                                         {action("player1.up"), PadControl::kRightShoulder},
                                         {action("menu.enter"), PadControl::kY},
                                         {action("player2.serve"), PadControl::kStart}};
  PadKeys pads(bound);
  ASSERT_EQ(pads.Connect(1), 1);
  ASSERT_EQ(pads.Connect(2), 2);
  struct Case {
    const char* what;
    int pad;
    PadControl control;
    GameScreen screen;
    std::string typed;
  };
  const GameScreen kMatch = GameScreen::kMatch, kTitle = GameScreen::kTitle,
                   kQuestion = GameScreen::kExitQuestion;
  const Case cases[] = {
      {"player 1's X serves", 1, PadControl::kX, kMatch, "s"},
      {"and L1", 1, PadControl::kLeftShoulder, kMatch, "s"},
      {"A serves no more", 1, PadControl::kA, kMatch, ""},
      {"player 2's A serves no more either", 2, PadControl::kA, kMatch, ""},
      {"player 2's X is nothing", 2, PadControl::kX, kMatch, ""},
      {"B still stops", 1, PadControl::kB, kMatch, "x"},
      {"Start serves for player 2", 2, PadControl::kStart, kMatch, "\\"},
      {"player 1's Start still asks to leave", 1, PadControl::kStart, kMatch, key::kEscape},
      {"Back still asks to leave", 2, PadControl::kBack, kMatch, key::kEscape},
      {"yes at the question is player 1's serve", 1, PadControl::kX, kQuestion, "y"},
      {"A is no answer for player 1", 1, PadControl::kA, kQuestion, ""},
      {"player 2's Start is", 2, PadControl::kStart, kQuestion, "y"},
      {"player 2's B is no", 2, PadControl::kB, kQuestion, "n"},
      {"no is the stop", 1, PadControl::kB, kQuestion, "n"},
      {"Y is Enter on the menus", 2, PadControl::kY, kTitle, key::kEnter},
      {"A is not", 1, PadControl::kA, kTitle, ""},
      {"nor Start", 1, PadControl::kStart, kTitle, ""},
      {"B and Back are Escape still", 1, PadControl::kBack, kTitle, key::kEscape},
      {"the menus' D-pad is the default", 1, PadControl::kDpadUp, kTitle, key::kUp},
      {"R1 is no menu key", 1, PadControl::kRightShoulder, kTitle, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(pads.Control(c.pad, c.control, true, ScreenPoll(c.screen)), c.typed);
    pads.Control(c.pad, c.control, false, ScreenPoll(c.screen));
  }
  // Player 1 moves up on R1 and not on the D-pad; player 2's D-pad is as ever.
  const PollInfo match = MatchPoll(2, 0, 0, 0);
  pads.Control(1, PadControl::kDpadUp, true, match);
  EXPECT_EQ(pads.AtPoll(match, true), "");
  pads.Control(1, PadControl::kRightShoulder, true, match);
  EXPECT_EQ(pads.AtPoll(match, true), "a");
  pads.Control(2, PadControl::kDpadUp, true, match);
  EXPECT_EQ(pads.AtPoll(MatchPoll(2, 0, 1, 0), true), key::kUp);
}

TEST(PadKeys, ButtonNamesAreSdlsInAnyCase) {
  PadControl control;
  for (int i = 0; i < kPadControls; ++i) {
    ASSERT_TRUE(FindPadControl(PadControlName(static_cast<PadControl>(i)), &control));
    EXPECT_EQ(static_cast<int>(control), i);
  }
  ASSERT_TRUE(FindPadControl("LeftShoulder", &control));
  EXPECT_EQ(control, PadControl::kLeftShoulder);
  EXPECT_FALSE(FindPadControl("left shoulder", &control));
  EXPECT_FALSE(FindPadControl("", &control));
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
