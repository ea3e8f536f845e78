#pragma once
// What a key pressed in the web page means: a key press for the game, one of the page's own
// keys, or nothing for the game, in which case the browser keeps the key for its own
// shortcuts. Which presses a match takes is the match's key rule (match_keys.h), applied by
// the live backend as in the window. Plain code with no browser calls, so that it is tested
// natively.

#include <string>
#include <string_view>
#include <vector>

#include "core/game_screen.h"
#include "core/platform.h"
#include "platform/interactive/key_actions.h"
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

// One key of the player's own, as the page's settings give it: `action` as the settings file
// names it ("player1.up", ...), `code` the browser's name of the physical key ("KeyQ", "Enter").
struct WebKeyBinding {
  std::string action;
  std::string code;
  bool operator==(const WebKeyBinding&) const = default;
};

// The bindings in the text the page hands over: one "ACTION CODE" a line. A line that is not
// so is left out. Called by the page's settings and tests.
std::vector<WebKeyBinding> ReadWebKeyBindings(std::string_view text);

// The player's keys in the page: the keys of his own for the players' actions, which type the
// game's key text for their action (so recordings and replays see the default keys), and
// hold-to-move, as the window has them (key_actions.h).
class WebPlayerKeys {
 public:
  WebPlayerKeys() : replaced_(KeyActions().size(), false) {}

  // The player's own keys, replacing those given before, and whether a held direction key
  // moves its paddle. Only the players' actions take keys here; an unknown action, an empty
  // code, or a code already bound (the later binding) is left out. What was held counts as let
  // go.
  void Set(const std::vector<WebKeyBinding>& keys, bool holdToMove);
  // What a key press means on `screen`: a key of the player's own types its action's key
  // text in a match, a default key its action no longer has types nothing there, and with
  // hold-to-move a direction key is held, not typed; then only the keys the game takes on
  // `screen` (GameTakesKey) are the game's. Called by the web backend for every keydown.
  WebKeyAction KeyDown(const WebKeyEvent& event, GameScreen screen);
  // The key with the browser's code `code` was let go.
  void KeyUp(std::string_view code) { held_.Up(Number(code)); }
  // Every key counts as let go: the game lost the keyboard, and keys let go elsewhere never
  // come back up here.
  void LetGo() { held_.Clear(); }
  // At every poll: with hold-to-move, the key that brings a paddle where its key is held.
  std::string AtPoll(const PollInfo& poll, bool queueEmpty) {
    return held_.AtPoll(poll, queueEmpty);
  }

 private:
  // A number of its own for each code seen, for the held keys.
  int Number(std::string_view code);

  struct Bound {
    std::string code;
    int action;  // index in KeyActions()
  };
  std::vector<Bound> bound_;
  std::vector<bool> replaced_;  // by action: its default key is left out
  bool holdToMove_ = false;
  HeldPaddleKeys held_;
  std::vector<std::string> codes_;  // by Number
};

}  // namespace velmora
