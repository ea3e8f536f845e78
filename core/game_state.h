#pragma once
// The one global state of the game and the number conventions every routine follows.

#include <array>
#include <string>
#include <string_view>

namespace velmora {

// Every number of the game is single precision, even where it only ever holds a small whole
// number; the members are named as the game's routines name them.
struct GameState {
  float p1Y = 0, p2Y = 0;          // paddle tops
  float p1Move = 0, p2Move = 0;    // 0 stop, 1 up, 2 down
  float p1Frame = 0, p2Frame = 0;  // paddle picture shown, 1 or 4
  float ballX = 0, ballY = 0;      // ball centre
  float ballDX = 0, ballDY = 0;    // ball step per pass
  float ballHolder = 0;            // 0 in flight, 1 or 2 the player holding it
  float playerCount = 0;           // 1 against the computer, 2 two players
  float aiLevel = 0;               // computer's difficulty value, 0 when none was chosen
  float roundLimit = 0;            // counted rounds of the match
  float roundNo = 0;               // rounds completed in this match
  float p1Goals = 0, p2Goals = 0;
  float compServeY = 0;             // paddle top at which the computer serves
  float menuChoice = 0;             // highlighted title menu entry
  float paddlePix[5][33][49] = {};  // paddlePix[frame][x][y], 1-based, index 0 stays 0
  float ballPix[13][13] = {};       // ballPix[x][y], 1-based, index 0 stays 0
};

// The game's state, alive for the whole run.
extern GameState gs;

// One scalar member of GameState with its name, for dumps and checks.
struct StateField {
  std::string_view name;
  float GameState::*member;
};
// Every scalar member of GameState in declaration order; used by the headless dump and tests.
const std::array<StateField, 19>& StateFields();

// Puts every member back to 0, as at program start; called by ResetMachine.
void ResetGameState();

// Converts to a whole number by rounding to nearest, halves to the even neighbour (2.5 -> 2).
// Called wherever a number is used as a row, column, colour, coordinate or index.
int Whole(float x);
// The largest whole number not above x.
float Floor(float x);
// x with its fraction cut off toward zero.
float Trunc(float x);

// Prints `text` on `row` of the 40-column grid, starting in column 20 - length / 2 (rounded
// half to even), in the current text colour. Called by every screen for its texts.
void PrintCentered(float row, std::string_view text);

// Puts both paddles at 68, stopped, showing picture 1, and the ball at (160, 92).
// Called at the top of every title pass and after every round.
void ResetPositions();

// " 7" for 7: a blank and the decimal digits of a whole number that is not negative.
// Called by the rounds screen, the score line and the result screen.
std::string NumberText(float n);

}  // namespace velmora
