/*
 * Runs the two keyboard menus that come before a match and leaves their results in gs, where the
 * match code reads them. Each one polls in a loop, and PollKey gives an empty string when no key
 * waits, so the marker is redrawn on idle passes too. Only Enter or Escape ends a screen.
 */
#include "frontend/setup_screens.h"

#include <string>

#include "core/game_screen.h"
#include "core/game_state.h"
#include "core/keyboard.h"
#include "core/screen.h"

namespace velmora {

namespace {

const std::string kMarker = "\x10";

struct Difficulty {
  const char* text;
  float aiLevel;
};

// Entry k stands on row k + 7; a larger aiLevel makes a weaker computer.
constexpr Difficulty kDifficulties[] = {
    {" Too simple!", 12}, {"    Easy    ", 11}, {" Pretty easy", 6}, {"   Average  ", 4},
    {"    Hard    ", 3},  {"   Harder   ", 2},  {" Good luck!!", 1},
};

}  // namespace

void ChooseDifficulty() {
  ScreenScope screen(GameScreen::kDifficulty);
  ClearScreen();
  float difficultyChoice = 4;
  PrintCentered(6, "Select difficulty");
  for (int entry = 1; entry <= 7; ++entry) {
    PrintCentered(static_cast<float>(entry + 7), kDifficulties[entry - 1].text);
  }
  for (;;) {
    std::string key = PollKey();
    if (key == key::kUp) {
      if (difficultyChoice > 1) difficultyChoice -= 1;
    } else if (key == key::kDown) {
      if (difficultyChoice < 7) difficultyChoice += 1;
    } else if (key == key::kEnter) {
      // The starting choice, 4, reads index 3 and stores aiLevel 4; choice 7 reads index 6 and
      // stores 1. No entry holds 0, which RunEntry takes as a sign that Escape left the screen.
      gs.aiLevel = kDifficulties[Whole(difficultyChoice) - 1].aiLevel;
      return;
    } else if (key == key::kEscape) {
      return;
    }
    // The marker is never more than one row from where it was, so blanks on the rows above
    // and below erase the old one.
    MoveCursor(difficultyChoice + 6, 13);
    PrintText(" ");
    MoveCursor(difficultyChoice + 7, 13);
    PrintText(kMarker);
    MoveCursor(difficultyChoice + 8, 13);
    PrintText(" ");
  }
}

void ChooseRounds() {
  ScreenScope screen(GameScreen::kRounds);
  ClearScreen();
  float roundsChoice = 1;
  // Set before the first key is read, so an immediate Escape still leaves PlayMatch a limit of 3.
  gs.roundLimit = 3;
  PrintCentered(11, " Rounds: 3");
  PrintCentered(13, " Let's go!");
  for (;;) {
    std::string key = PollKey();
    if (key == key::kUp) {
      if (roundsChoice > 1) roundsChoice -= 1;
    } else if (key == key::kDown) {
      if (roundsChoice < 2) roundsChoice += 1;
    } else if (key == key::kEscape) {
      // Escape keeps the limit reached so far, and PlayMatch goes on to the match just as after
      // Enter on the second line.
      return;
    } else if (key == key::kEnter) {
      if (roundsChoice == 2) return;
      gs.roundLimit += 1;
      // Keeps the limit within 1 to 9: after 9 comes 10, which turns into 1.
      if (gs.roundLimit == 10) gs.roundLimit = 1;
      PrintCentered(11, " Rounds:" + NumberText(gs.roundLimit));
    }
    if (roundsChoice == 1) {
      MoveCursor(11, 14);
      PrintText(kMarker);
      MoveCursor(13, 14);
      PrintText(" ");
    } else {
      MoveCursor(13, 14);
      PrintText(kMarker);
      MoveCursor(11, 14);
      PrintText(" ");
    }
  }
}

}  // namespace velmora
