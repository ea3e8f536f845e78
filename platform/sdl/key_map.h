#pragma once
// What a key pressed in the window means to the game: a key text for the key queue, or one of
// the window's own keys, which the game never sees.

#include <SDL_keyboard.h>

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The result of one key press.
struct KeyAction {
  enum class Kind {
    kNone,              // nothing for anyone: a printable key (it arrives as text), a modifier
    kKey,               // `text` goes into the key queue
    kToggleFullscreen,  // Alt+Enter or F11
    kScreenshot,        // F12
    kQuit,              // Ctrl+C
    kPause,             // the Pause key: pauses a match, or resumes it
  };
  Kind kind = Kind::kNone;
  std::string text;
  bool operator==(const KeyAction&) const = default;
};

// Translates a key press; `repeat` is true for the OS key repeat of a held key. Keys that type
// characters give kNone here, because their text comes with the text input that follows.
// Called by the backend for every key press and by tests.
KeyAction TranslateKeyDown(const SDL_Keysym& keysym, bool repeat);

// The key texts of typed text: one per printable character (bytes 32 to 126); anything else,
// such as letters outside the PC's plain character range, is dropped. Called by the backend for
// every text input and by tests.
std::vector<std::string> TranslateTextInput(std::string_view text);

}  // namespace velmora
