/*
 * Runs a match as a loop of paced passes over the shared state in gs. A pass pins a held ball to
 * its paddle, draws, takes one key, lets the computer act, then moves paddles and ball, so the
 * screen shows the state from before that pass's moves. MoveBall also ends rounds and advances
 * roundNo, which PlayMatch tests between passes.
 */
#include <string>

#include "core/game_screen.h"
#include "core/game_state.h"
#include "core/keyboard.h"
#include "core/pacing.h"
#include "core/screen.h"
#include "frontend/setup_screens.h"
#include "match/match.h"
#include "resources/loaders.h"

namespace velmora {

namespace {

// As wide as the longest text it wipes, the 24 characters of the exit question.
const std::string kBlankRow(24, ' ');

// A direction key starts its paddle from rest, turns it round at once, or stops it when it
// already moves that way.
float Toggle(float move, float direction) {
  return move == direction ? 0.0f : direction;
}

// Clearing ballHolder is what lets MoveBall move the ball, in this same pass: player 1's serve
// goes from x 40 to 41. It flies level until a paddle gives it a slope.
void Serve(float direction) {
  PrintCentered(2, kBlankRow);
  PrintCentered(3, kBlankRow);
  gs.ballHolder = 0;
  gs.ballDX = direction;
  gs.ballDY = 0;
}

// Nothing moves while the question waits; only y or n (either case) answers it.
bool AskToLeave() {
  ScreenScope screen(GameScreen::kExitQuestion);
  PrintCentered(12, "Exit to main menu? (Y/N)");
  bool leave = false;
  for (;;) {
    std::string key = PollKey();
    for (char& c : key) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (key == "y") {
      leave = true;
      break;
    }
    if (key == "n") break;
  }
  PrintCentered(12, kBlankRow);
  return leave;
}

// The key table, matched whole and in this order; a row whose condition fails still uses the
// key up.
void HandleKey(const std::string& key, float& quitMatch) {
  if (key == key::kEscape) {
    if (AskToLeave()) quitMatch = 1;
  } else if (key == "a" || key == "A") {
    gs.p1Move = Toggle(gs.p1Move, 1);
  } else if (key == "z" || key == "Z") {
    gs.p1Move = Toggle(gs.p1Move, 2);
  } else if (key == "x" || key == "X") {
    gs.p1Move = 0;
  } else if (key == "s" || key == "S") {
    if (gs.ballHolder == 1) Serve(1);
  } else if (key == key::kEnd) {
    gs.p2Move = 0;
  } else if (key == "\\") {
    // Against the computer this key does nothing, as MatchPass serves for player 2.
    if (gs.ballHolder == 2 && gs.playerCount == 2) Serve(-1);
  } else if (key == key::kUp) {
    if (gs.playerCount == 2) gs.p2Move = Toggle(gs.p2Move, 1);
  } else if (key == key::kDown) {
    if (gs.playerCount == 2) gs.p2Move = Toggle(gs.p2Move, 2);
  }
}

// From a whole-numbered start the top stays within 1 to 138; at 138 the 48-row picture ends on row
// 186, above the score line at 190.
void MovePaddle(float& top, float move) {
  if (move == 1 && top > 1) top -= 1;
  if (move == 2 && top < 138) top += 1;
}

void MatchPass(float& quitMatch) {
  if (gs.ballHolder == 1) {
    gs.ballX = 40;
    gs.ballY = gs.p1Y + 24;
  } else if (gs.ballHolder == 2) {
    gs.ballX = 280;
    gs.ballY = gs.p2Y + 24;
  }

  if (gs.ballHolder == 1) {
    PrintCentered(2, "Player 1 has the ball!");
    PrintCentered(3, "Press S to serve.");
    gs.p1Frame = 4;
    gs.p2Frame = 1;
  } else if (gs.ballHolder == 2) {
    PrintCentered(2, "Player 2 has the ball!");
    PrintCentered(3, gs.playerCount == 2 ? "Press \\ to throw." : "Get ready, player 1!");
    gs.p2Frame = 4;
    gs.p1Frame = 1;
  } else {
    gs.p1Frame = 1;
    gs.p2Frame = 1;
  }

  DrawPaddle1();
  DrawPaddle2();
  if (gs.ballHolder == 0) DrawBall();
  DrawScoreLine();

  HandleKey(PollKey(), quitMatch);

  if (gs.playerCount == 1) ComputerMove();
  // Both sides are truncated because compServeY is a target row, not an exact position: 57.0 and
  // 57.6 would match. ComputerMove has by then set p2Move to 0, so the paddle rests as it serves.
  if (gs.ballHolder == 2 && gs.playerCount == 1 && Trunc(gs.p2Y) == Trunc(gs.compServeY)) {
    Serve(-1);
  }

  MovePaddle(gs.p1Y, gs.p1Move);
  MovePaddle(gs.p2Y, gs.p2Move);

  MoveBall();
}

}  // namespace

void PlayMatch() {
  ChooseRounds();
  gs.p1Goals = 0;
  gs.p2Goals = 0;
  gs.roundNo = 0;
  float quitMatch = 0;
  gs.ballHolder = 1;
  WipeCourt();
  LoadPalette("gfx\\palette.pal");
  // Set after the palette file loads, so these two colours hold whatever the file gives; 255 draws
  // the score text and its line.
  SetPaletteEntry(4, 0, 0, 0);
  SetPaletteEntry(255, 63, 63, 63);
  ScreenScope screen(GameScreen::kMatch);
  while (!(quitMatch == 1 || gs.roundNo > gs.roundLimit)) {
    PacePass();
    MatchPass(quitMatch);
  }
  ClearScreen();
}

}  // namespace velmora
