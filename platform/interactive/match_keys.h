#pragma once
// Which key presses reach the key queue while a match runs, the same in the window and the
// web page. Two things differ there from the menus: the keyboard's auto-repeat of a held match
// key is dropped, because every paddle key toggles its paddle's motion and a held key would
// start and stop it many times a second; and the physical key where a US keyboard has the
// backslash serves for player 2 whatever character the layout puts on it.

#include <string>
#include <string_view>

#include "core/game_screen.h"

namespace velmora {

// Whether `keyText` is one of the keys a match acts on: A, Z, X, S in either case, the arrows
// up and down, End and the backslash. Called by the key rule and the backends' tests.
bool IsMatchKey(std::string_view keyText);

// One key press as a backend sees it, before the match's rule.
struct KeyPress {
  std::string text;              // the key text the layout types, "" when none
  bool repeat = false;           // the keyboard's auto-repeat of a held key
  bool backslashKey = false;     // the physical key where a US keyboard has the backslash
  bool commandModifier = false;  // Ctrl, Alt, a logo key or AltGr held with it
};

// The key text that reaches the game for `press` on `screen`, or "" when it is dropped.
// `keepRepeats` lets the auto-repeat through (--key-repeat on). Called by every backend that
// takes keys from a player.
std::string MatchKeyRule(const KeyPress& press, GameScreen screen, bool keepRepeats);

// Whether a repeat of a key on `screen` is dropped whatever it types; the window asks before
// the text of a press arrives. Called by the window backend.
bool DropsRepeats(GameScreen screen, bool keepRepeats);

}  // namespace velmora
