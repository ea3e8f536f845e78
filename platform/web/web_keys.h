#pragma once
// What a key pressed in the web page means: a key press for the game, one of the page's own
// keys, or nothing for the game, in which case the browser keeps the key for its own
// shortcuts. Which presses a match takes is the match's key rule (match_keys.h), applied by
// the live backend as in the window. Plain code with no browser calls, so that it is tested
// natively.

#include <string>
#include <string_view>

#include "core/game_screen.h"
#include "platform/interactive/match_keys.h"

namespace velmora {

// One keydown event as the browser reports it (KeyboardEvent.key, .code and the modifiers).
struct WebKeyEvent {
  std::string_view key;   // "a", "A", "\\", "Enter", "ArrowUp", "F5", "Dead", ...
  std::string_view code;  // the physical key: "KeyA", "Backslash", "Numpad8", ...
  bool ctrl = false, alt = false, shift = false, meta = false;
  bool repeat = false;  // the browser's auto-repeat of a held key
};

// The result of one key press.
struct WebKeyAction {
  enum class Kind {
    kBrowser,           // not the game's: the browser handles it (Ctrl+..., F12, Alt+Tab)
    kSwallow,           // the page takes it and nothing happens (a held page key)
    kKey,               // `press` goes to the game, through the match's key rule
    kToggleFullscreen,  // F11 or Alt+Enter
    kPause,             // the Pause key: it pauses a match, and does nothing elsewhere
  };
  Kind kind = Kind::kBrowser;
  KeyPress press;
};

// Translates a key press. The key text is what the layout types; a press of the key where a
// US keyboard has backslash is marked so, whatever it types, for player 2's serve in a match.
// Called by the web backend for every keydown and by tests.
WebKeyAction TranslateWebKey(const WebKeyEvent& event);

// Whether the game acts on `press` on `screen`: the menus on Up, Down and Enter (the difficulty
// and rounds screens on Escape too), a match and its opening wipe on the match keys and Escape,
// the exit question on y and n in either case, the controls, round-end and result screens on
// Enter. The page takes only these from the browser; any other key stays the browser's (Tab
// moves the focus, Space and Page Down scroll, F5 reloads) and the game never sees it. Called
// by the web backend for every key press and by tests.
bool GameTakesKey(const KeyPress& press, GameScreen screen);

// The key text a button of the page's touch controls types, by the button's name: "p1-up",
// "p1-down", "p1-stop", "p1-serve" and the same for "p2-", the menus' "up", "down", "enter",
// "escape", and the exit question's "yes" and "no"; "" for no such button. The same keys as
// the keyboard's, so a game played by touch replays as typed.
std::string TouchKeyText(std::string_view button);

}  // namespace velmora
