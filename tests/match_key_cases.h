#pragma once
// One table of key presses and what a match, a menu and the opening wipe take of them, run
// against the window's key filter and the web page's key map alike: both must give the game
// the same keys.

#include <string>
#include <vector>

#include "core/game_screen.h"
#include "core/keyboard.h"

namespace velmora::testing {

// The keys the table presses, as a device would report them.
enum class TableKey {
  kA,            // the A key, typing "a"
  kShiftA,       // the A key with Shift, typing "A"
  kQ,            // a letter no screen acts on
  kUp,           // the up arrow
  kEnd,          // End
  kEnter,        // Enter
  kUsBackslash,  // the key above Enter on a US keyboard, typing "\"
  kGermanHash,   // the key left of Enter on a German keyboard, typing "#"
  kFrenchStar,   // the key where US keyboards have "\", typing "*" on a French layout
};

struct MatchKeyCase {
  const char* what;
  TableKey key;
  bool repeat;  // the keyboard's auto-repeat of the held key
  GameScreen screen;
  bool keepRepeats;                   // --key-repeat on
  std::vector<std::string> expected;  // what reaches the key queue
};

inline std::vector<MatchKeyCase> MatchKeyCases() {
  using K = TableKey;
  const GameScreen match = GameScreen::kMatch, wipe = GameScreen::kWipe, menu = GameScreen::kTitle,
                   question = GameScreen::kExitQuestion;
  return {
      {"a tap in a match", K::kA, false, match, false, {"a"}},
      {"held A in a match", K::kA, true, match, false, {}},
      {"held Shift+A in a match", K::kShiftA, true, match, false, {}},
      {"held Up in a match", K::kUp, true, match, false, {}},
      {"held End in a match", K::kEnd, true, match, false, {}},
      {"held Enter in a match: no match key", K::kEnter, true, match, false, {key::kEnter}},
      {"held Q in a match: no match key", K::kQ, true, match, false, {"q"}},
      {"held A in the opening wipe", K::kA, true, wipe, false, {}},
      {"held A in a menu", K::kA, true, menu, false, {"a"}},
      {"held Up in a menu", K::kUp, true, menu, false, {key::kUp}},
      {"held A at the exit question", K::kA, true, question, false, {"a"}},
      {"held A in a match, --key-repeat on", K::kA, true, match, true, {"a"}},
      {"held Up in a match, --key-repeat on", K::kUp, true, match, true, {key::kUp}},
      {"US backslash in a match: one serve", K::kUsBackslash, false, match, false, {"\\"}},
      {"German # key in a match", K::kGermanHash, false, match, false, {"\\"}},
      {"French * key in a match", K::kFrenchStar, false, match, false, {"\\"}},
      {"German # key in the opening wipe", K::kGermanHash, false, wipe, false, {"\\"}},
      {"held German # key in a match", K::kGermanHash, true, match, false, {}},
      {"German # key in a menu types #", K::kGermanHash, false, menu, false, {"#"}},
      {"US backslash in a menu", K::kUsBackslash, false, menu, false, {"\\"}},
  };
}

}  // namespace velmora::testing
