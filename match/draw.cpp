#include <string>

#include "core/game_screen.h"
#include "core/game_state.h"
#include "core/pacing.h"
#include "core/screen.h"
#include "match/match.h"

namespace velmora {

void DrawPaddle1() {
  FillBox(0, 0, 32, gs.p1Y, 0);
  FillBox(0, gs.p1Y + 49, 32, 189, 0);
  int frame = Whole(gs.p1Frame);
  for (int y = 1; y <= 48; ++y) {
    for (int x = 1; x <= 32; ++x) {
      PlotPixel(static_cast<float>(x), gs.p1Y + static_cast<float>(y), gs.paddlePix[frame][x][y]);
    }
  }
}

void DrawPaddle2() {
  FillBox(288, 0, 320, gs.p2Y, 0);
  FillBox(288, gs.p2Y + 49, 320, 189, 0);
  int frame = Whole(gs.p2Frame);
  for (int y = 1; y <= 48; ++y) {
    for (int x = 1; x <= 32; ++x) {
      PlotPixel(static_cast<float>(320 - x), gs.p2Y + static_cast<float>(y),
                gs.paddlePix[frame][x][y]);
    }
  }
}

void DrawBall() {
  for (int y = 1; y <= 12; ++y) {
    for (int x = 1; x <= 12; ++x) {
      PlotPixel(gs.ballX - 6 + static_cast<float>(x), gs.ballY - 6 + static_cast<float>(y),
                gs.ballPix[x][y]);
    }
  }
  // The strips and bands start 7 pixels from the centre on both sides while the picture
  // spans 5 before and 6 after it, so column ballX - 6 and row ballY - 6 keep what they held.
  FillBox(gs.ballX - 10, gs.ballY - 13, gs.ballX - 7, gs.ballY + 15, 0);
  FillBox(gs.ballX + 7, gs.ballY - 7, gs.ballX + 10, gs.ballY + 7, 0);
  FillBox(gs.ballX - 10, 0, gs.ballX + 10, gs.ballY - 7, 0);
  FillBox(gs.ballX - 10, gs.ballY + 7, gs.ballX + 10, 189, 0);
}

void DrawScoreLine() {
  MoveCursor(25, 1);
  SetTextColour(255);
  std::string text = " 1P:";
  text += (NumberText(gs.p1Goals) + " goals  ").substr(0, 8);
  text += "    ";
  text += "Round:";
  text += NumberText(gs.roundNo);
  text += "   ";
  text += " 2P:";
  text += (NumberText(gs.p2Goals) + " Goals  ").substr(0, 8);
  PrintText(text);
  DrawLine(0, 190, 320, 190, 255);
}

void WipeCourt() {
  ScreenScope screen(GameScreen::kWipe);
  float a = 0;
  int column = 0;
  while (!(a > 160)) {
    DrawLine(160 + a, 0, 160 + a, 200, 0);
    DrawLine(160 - a, 0, 160 - a, 200, 0);
    a = a + 0.01f;
    // Each time the lines reach a new column the backend may show the wipe and hold its pace.
    if (Whole(a) != column) {
      column = Whole(a);
      PaceWipe();
    }
  }
}

}  // namespace velmora
