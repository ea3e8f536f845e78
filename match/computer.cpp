#include <cmath>

#include "core/clock.h"
#include "core/game_state.h"
#include "match/match.h"

namespace velmora {

void ComputerMove() {
  if (gs.ballHolder == 2) {
    if (gs.p2Y < gs.compServeY) gs.p2Move = 2;
    if (gs.p2Y > gs.compServeY) gs.p2Move = 1;
    if (Trunc(gs.compServeY) == Trunc(gs.p2Y)) gs.p2Move = 0;
    gs.ballY = gs.p2Y + 24;
    gs.ballX = 280;
    return;
  }
  if (gs.ballHolder == 1) return;

  // The distance is measured from a point 24 rows above the paddle's top, not from its
  // middle: a ball below the middle draws a surer reaction than one the same way above it.
  float distance = std::fabs(gs.ballY - (gs.p2Y - 24));
  float hesitation = Trunc(gs.aiLevel - distance / 50);
  if (hesitation < 0) hesitation = 0;
  float r = Random();
  if (Floor(r * hesitation) != 0) {
    gs.p2Move = 0;
    return;
  }
  float middle = Trunc(gs.p2Y) + 24;
  if (middle > gs.ballY) gs.p2Move = 1;
  if (middle < gs.ballY) gs.p2Move = 2;
  if (middle == gs.ballY) gs.p2Move = 0;
}

}  // namespace velmora
