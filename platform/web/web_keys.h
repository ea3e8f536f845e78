#pragma once
// What a key pressed in the web page means to the game: a key text for the key queue, one of
// the page's own keys, or nothing for the game, in which case the browser keeps the key for
// its own shortcuts. Plain code with no browser calls, so that it is tested natively.

#include <string>
#include <string_view>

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
    kSwallow,           // the page takes it and nothing happens (a dropped repeat, a dead key)
    kKey,               // `text` goes into the key queue
    kToggleFullscreen,  // F11 or Alt+Enter
    kTogglePause,       // the Pause key, in a match
  };
  Kind kind = Kind::kBrowser;
  std::string text;
  bool operator==(const WebKeyAction&) const = default;
};

// Translates a key press. `inMatch` is true while match passes run: there the browser's
// repeats of the match keys are dropped (a held key acts once, as a tap does), and the
// physical backslash key serves for player 2 whatever the layout types on it. Called by the
// web backend for every keydown and by tests.
WebKeyAction TranslateWebKey(const WebKeyEvent& event, bool inMatch);

// Whether `text` is one of the keys a match acts on (A, Z, X, S in either case, the arrows up
// and down, End and backslash), whose repeats a match drops.
bool IsMatchKeyText(std::string_view text);

}  // namespace velmora
