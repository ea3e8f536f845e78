#include "platform/sdl/key_map.h"

#include "core/keyboard.h"

namespace velmora {

namespace {

// PC scan codes of the grey extended keys and function keys, by SDL scancode.
int ExtendedScan(SDL_Scancode scancode) {
  switch (scancode) {
    case SDL_SCANCODE_UP:
      return 72;
    case SDL_SCANCODE_DOWN:
      return 80;
    case SDL_SCANCODE_LEFT:
      return 75;
    case SDL_SCANCODE_RIGHT:
      return 77;
    case SDL_SCANCODE_HOME:
      return 71;
    case SDL_SCANCODE_END:
      return 79;
    case SDL_SCANCODE_PAGEUP:
      return 73;
    case SDL_SCANCODE_PAGEDOWN:
      return 81;
    case SDL_SCANCODE_INSERT:
      return 82;
    case SDL_SCANCODE_DELETE:
      return 83;
    case SDL_SCANCODE_F1:
      return 59;
    case SDL_SCANCODE_F2:
      return 60;
    case SDL_SCANCODE_F3:
      return 61;
    case SDL_SCANCODE_F4:
      return 62;
    case SDL_SCANCODE_F5:
      return 63;
    case SDL_SCANCODE_F6:
      return 64;
    case SDL_SCANCODE_F7:
      return 65;
    case SDL_SCANCODE_F8:
      return 66;
    case SDL_SCANCODE_F9:
      return 67;
    case SDL_SCANCODE_F10:
      return 68;
    default:
      return 0;
  }
}

// With Num Lock off the keypad is a second set of navigation keys; the PC reports them with
// the same scan codes as the grey keys. With Num Lock on the keypad types digits instead, and
// those arrive as text.
int KeypadNavigationScan(SDL_Scancode scancode) {
  switch (scancode) {
    case SDL_SCANCODE_KP_8:
      return 72;
    case SDL_SCANCODE_KP_2:
      return 80;
    case SDL_SCANCODE_KP_4:
      return 75;
    case SDL_SCANCODE_KP_6:
      return 77;
    case SDL_SCANCODE_KP_7:
      return 71;
    case SDL_SCANCODE_KP_1:
      return 79;
    case SDL_SCANCODE_KP_9:
      return 73;
    case SDL_SCANCODE_KP_3:
      return 81;
    case SDL_SCANCODE_KP_0:
      return 82;
    case SDL_SCANCODE_KP_PERIOD:
      return 83;
    default:
      return 0;
  }
}

KeyAction Key(std::string text) {
  return {KeyAction::Kind::kKey, std::move(text)};
}

// The window's own keys act once per press, not once per repeat: holding F12 takes one
// screenshot.
KeyAction WindowKey(KeyAction::Kind kind, bool repeat) {
  return repeat ? KeyAction{} : KeyAction{kind, {}};
}

}  // namespace

KeyAction TranslateKeyDown(const SDL_Keysym& keysym, bool repeat) {
  const SDL_Scancode scancode = keysym.scancode;
  const bool alt = (keysym.mod & KMOD_ALT) != 0;
  const bool ctrl = (keysym.mod & KMOD_CTRL) != 0;
  const bool enter = scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_RETURN2 ||
                     scancode == SDL_SCANCODE_KP_ENTER;

  if (enter && alt) return WindowKey(KeyAction::Kind::kToggleFullscreen, repeat);
  if (scancode == SDL_SCANCODE_F11) return WindowKey(KeyAction::Kind::kToggleFullscreen, repeat);
  if (scancode == SDL_SCANCODE_F12) return WindowKey(KeyAction::Kind::kScreenshot, repeat);
  if (scancode == SDL_SCANCODE_PAUSE) return WindowKey(KeyAction::Kind::kPause, repeat);
  // Ctrl+C by the letter the layout puts on the key, as a terminal reads it.
  if (ctrl && keysym.sym == SDLK_c) return {KeyAction::Kind::kQuit, {}};

  if (enter) return Key(key::kEnter);
  switch (scancode) {
    case SDL_SCANCODE_ESCAPE:
      return Key(key::kEscape);
    case SDL_SCANCODE_BACKSPACE:
      return Key(key::kBackspace);
    case SDL_SCANCODE_TAB:
      return Key(key::kTab);
    default:
      break;
  }
  if (int scan = ExtendedScan(scancode)) return Key(key::Extended(scan));
  if ((keysym.mod & KMOD_NUM) == 0) {
    if (int scan = KeypadNavigationScan(scancode)) return Key(key::Extended(scan));
  }
  return {};
}

std::vector<std::string> TranslateTextInput(std::string_view text) {
  std::vector<std::string> keys;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte <= 126) keys.emplace_back(1, c);
  }
  return keys;
}

}  // namespace velmora
