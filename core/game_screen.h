#pragma once
// Which of the game's screens is waiting on the keyboard now. Each of the game's polling loops
// says so as it begins, with a ScreenScope, and the backends read it: a match pass takes other
// keys than a menu, only a match pauses, and game controllers type for the screen at hand.

namespace velmora {

enum class GameScreen {
  kStartUp,       // before the title menu first shows
  kTitle,         // the title menu
  kControls,      // the controls screen
  kDifficulty,    // the difficulty screen of a one-player game
  kRounds,        // the rounds screen before every match
  kWipe,          // the opening wipe of the court
  kMatch,         // a match pass: one poll after its pace
  kExitQuestion,  // "Exit to main menu? (Y/N)" during a match
  kRoundEnd,      // who missed, until Enter
  kResult,        // the winner, until Enter
  kFarewell,      // the farewell on the text screen
};

// The screen the game is on now. Read by PollKey and the backends.
GameScreen CurrentScreen();

// Says for the life of a loop which screen the game is on; the screen before comes back when
// the loop ends (the exit question and the round end return to the match). Used by the game's
// routines around each of their polling loops.
class ScreenScope {
 public:
  explicit ScreenScope(GameScreen screen);
  ~ScreenScope();
  ScreenScope(const ScreenScope&) = delete;
  ScreenScope& operator=(const ScreenScope&) = delete;

 private:
  GameScreen before_;
};

// Back to kStartUp; called by ResetMachine.
void ResetScreen();

// Whether keys typed on `screen` go to a match: the opening wipe leads into the match and its
// keys are read by the first pass, so it counts. Called by the match key rules of live play.
bool IsMatchTime(GameScreen screen);

// A short lower-case name of `screen` ("title", "match", "exit-question"); for messages, stats
// and tests.
const char* ScreenName(GameScreen screen);

}  // namespace velmora
