#include <string>

#include "core/clock.h"
#include "core/game_screen.h"
#include "core/game_state.h"
#include "core/keyboard.h"
#include "core/screen.h"
#include "match/match.h"

namespace velmora {

namespace {

void WaitForEnter(GameScreen waiting) {
  ScreenScope screen(waiting);
  while (PollKey() != key::kEnter) {
  }
}

// The slope depends only on where the ball met the paddle: -0.96 at its top, 0.96 at its
// bottom, level at its middle.
void TestPaddle(bool atHitLine, float top) {
  if (atHitLine && top <= gs.ballY && gs.ballY <= top + 48) {
    gs.ballDY = (gs.ballY - top - 24) / 25;
    gs.ballDX = -gs.ballDX;
  }
}

// The round-end screen: who missed and who starts the next round, until Enter; then the
// paddles and the ball go back to their start.
void ShowRoundEnd(const char* missed, const char* starts) {
  ClearScreen();
  PrintCentered(11, missed);
  PrintCentered(13, starts);
  PrintCentered(14, "Press ENTER when ready.");
  WaitForEnter(GameScreen::kRoundEnd);
  ResetPositions();
}

}  // namespace

void MoveBall() {
  if (gs.ballHolder != 0) return;
  gs.ballX = gs.ballX + gs.ballDX;
  gs.ballY = gs.ballY + gs.ballDY;
  TestPaddle(gs.ballX <= 32, gs.p1Y);
  TestPaddle(gs.ballX >= 288, gs.p2Y);
  if (gs.ballY <= 7) {
    gs.ballY = 7;
    gs.ballDY = -gs.ballDY;
  }
  if (gs.ballY >= 183) {
    gs.ballY = 183;
    gs.ballDY = -gs.ballDY;
  }
  if (gs.ballX < 25) Player1Missed();
  if (gs.ballX > 295) Player2Missed();
}

void Player1Missed() {
  CheckMatchEnd();
  if (gs.roundNo > gs.roundLimit) {
    ClearScreen();
    return;
  }
  gs.p2Goals = gs.p2Goals + 1;
  gs.ballHolder = 2;
  ShowRoundEnd("PLAYER 1 MISSED THE BALL!", "Next round: Player 2 starts.");
  // Only here is the generator reseeded, and only the computer's serve height needs it.
  Randomize(ClockSeconds());
  gs.compServeY = Floor(Random() * 130) + 5;
  ClearScreen();
}

void Player2Missed() {
  CheckMatchEnd();
  if (gs.roundNo > gs.roundLimit) {
    ClearScreen();
    return;
  }
  gs.p1Goals = gs.p1Goals + 1;
  gs.ballHolder = 1;
  ShowRoundEnd("PLAYER 2 MISSED THE BALL!", "Next round: Player 1 starts.");
  ClearScreen();
}

void CheckMatchEnd() {
  gs.roundNo = gs.roundNo + 1;
  if (!(gs.roundNo > gs.roundLimit)) return;
  ClearScreen();
  if (gs.p1Goals == gs.p2Goals) {
    PrintCentered(11, "GAME OVER! Both players tied!");
  } else {
    float winner = gs.p1Goals > gs.p2Goals ? 1 : 2;
    PrintCentered(11, "GAME OVER! Player" + NumberText(winner) + " is the winner!");
  }
  PrintCentered(13, "Press Enter to continue...");
  WaitForEnter(GameScreen::kResult);
}

}  // namespace velmora
