#include "platform/web/web_keys.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

#include "core/keyboard.h"

namespace velmora {

namespace {

struct NamedWebKey {
  std::string_view key;
  int scan;  // PC scan code of the extended key
};

// The grey keys and function keys by their KeyboardEvent.key names. With Num Lock off the
// keypad reports the same names, so it works as a second set, as on the PC.
constexpr std::array<NamedWebKey, 20> kExtendedKeys{{
    {"ArrowUp", 72}, {"ArrowDown", 80}, {"ArrowLeft", 75}, {"ArrowRight", 77}, {"Home", 71},
    {"End", 79},     {"PageUp", 73},    {"PageDown", 81},  {"Insert", 82},     {"Delete", 83},
    {"F1", 59},      {"F2", 60},        {"F3", 61},        {"F4", 62},         {"F5", 63},
    {"F6", 64},      {"F7", 65},        {"F8", 66},        {"F9", 67},         {"F10", 68},
}};

WebKeyAction Swallow() {
  return {WebKeyAction::Kind::kSwallow, {}};
}

// The page's own keys act once per press: holding F11 does not flicker in and out of
// fullscreen.
WebKeyAction PageKey(WebKeyAction::Kind kind, bool repeat) {
  return repeat ? Swallow() : WebKeyAction{kind, {}};
}

// The key text of a key press, or "" when the game has no use for the key.
std::string KeyText(const WebKeyEvent& event) {
  const std::string_view key = event.key;
  if (key == "Enter") return key::kEnter;
  if (key == "Escape" || key == "Esc") return key::kEscape;
  if (key == "Backspace") return key::kBackspace;
  if (key == "Tab") return key::kTab;
  for (const NamedWebKey& named : kExtendedKeys) {
    if (named.key == key) return key::Extended(named.scan);
  }
  // A printable character of the PC's plain range, as the layout types it; anything else
  // (letters with accents, dead keys, names of other keys) is no key of the game's.
  if (key.size() == 1 && key[0] >= 32 && key[0] <= 126) return std::string(key);
  return {};
}

// The direction action whose default key types `text` (a letter in either case), or -1.
int DefaultDirection(const std::string& text) {
  const std::vector<KeyActionInfo>& actions = KeyActions();
  for (std::size_t i = 0; i < actions.size(); ++i) {
    const std::string& own = actions[i].text;
    if (actions[i].player == 0 || actions[i].direction == 0 || own.size() != text.size()) continue;
    if (own == text ||
        (own.size() == 1 && std::tolower(static_cast<unsigned char>(text[0])) == own[0])) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

}  // namespace

WebKeyAction TranslateWebKey(const WebKeyEvent& event) {
  // On some systems AltGr arrives as Ctrl+Alt; then the key types a character of the layout
  // (the backslash on a German keyboard) and belongs to the game.
  const bool altGr = event.ctrl && event.alt && !event.meta;
  if (event.key == "Enter" && event.alt && !event.ctrl && !event.meta) {
    return PageKey(WebKeyAction::Kind::kToggleFullscreen, event.repeat);
  }
  if (event.key == "F11") return PageKey(WebKeyAction::Kind::kToggleFullscreen, event.repeat);
  if (event.key == "F12") return {};  // the browser's developer tools
  // The browser's shortcuts (Ctrl+R, Ctrl+W, Ctrl+Tab, Alt+Left, ...) stay the browser's.
  if ((event.ctrl || event.meta || event.alt) && !altGr) return {};
  if (event.key == "Pause") return PageKey(WebKeyAction::Kind::kPause, event.repeat);

  KeyPress press;
  press.text = KeyText(event);
  press.repeat = event.repeat;
  press.backslashKey = event.code == "Backslash";
  press.commandModifier = event.ctrl || event.alt || event.meta;
  // The backslash key serves in a match even where the layout types nothing on it.
  if (press.text.empty() && !press.backslashKey) return {};
  return {WebKeyAction::Kind::kKey, std::move(press)};
}

bool GameTakesKey(const KeyPress& press, GameScreen screen) {
  const std::string& text = press.text;
  const bool up = text == key::kUp, down = text == key::kDown, enter = text == key::kEnter,
             escape = text == key::kEscape;
  switch (screen) {
    case GameScreen::kStartUp:  // what is typed now reaches the title menu
    case GameScreen::kTitle:
      return up || down || enter;
    case GameScreen::kDifficulty:
    case GameScreen::kRounds:
      return up || down || enter || escape;
    case GameScreen::kControls:
    case GameScreen::kRoundEnd:
    case GameScreen::kResult:
      return enter;
    case GameScreen::kWipe:
    case GameScreen::kMatch:
      return escape || press.backslashKey || IsMatchKey(text);
    case GameScreen::kExitQuestion:
      return text == "y" || text == "Y" || text == "n" || text == "N";
    case GameScreen::kFarewell:
      return false;
  }
  return false;
}

std::vector<WebKeyBinding> ReadWebKeyBindings(std::string_view text) {
  std::vector<WebKeyBinding> keys;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos || space == 0 || space + 1 == line.size() ||
        line.find(' ', space + 1) != std::string_view::npos) {
      continue;
    }
    keys.push_back({std::string(line.substr(0, space)), std::string(line.substr(space + 1))});
  }
  return keys;
}

void WebPlayerKeys::Set(const std::vector<WebKeyBinding>& keys, bool holdToMove) {
  bound_.clear();
  replaced_.assign(KeyActions().size(), false);
  holdToMove_ = holdToMove;
  held_.Clear();
  for (const WebKeyBinding& key : keys) {
    const int action = FindKeyAction(key.action);
    if (action < 0 || KeyActions()[static_cast<std::size_t>(action)].player == 0 ||
        key.code.empty()) {
      continue;
    }
    if (std::any_of(bound_.begin(), bound_.end(),
                    [&key](const Bound& bound) { return bound.code == key.code; })) {
      continue;
    }
    bound_.push_back({key.code, action});
    replaced_[static_cast<std::size_t>(action)] = true;
  }
}

WebKeyAction WebPlayerKeys::KeyDown(const WebKeyEvent& event, GameScreen screen) {
  WebKeyAction action = TranslateWebKey(event);
  const bool match = IsMatchTime(screen);
  // The browser's shortcuts and the page's own keys stay what they are; AltGr types.
  const bool command =
      (event.ctrl || event.alt || event.meta) && !(event.ctrl && event.alt && !event.meta);
  const bool plain = action.kind == WebKeyAction::Kind::kKey ||
                     (action.kind == WebKeyAction::Kind::kBrowser && !command);
  int found = -1;
  if (match && plain) {
    for (const Bound& bound : bound_) {
      if (bound.code == event.code) {
        found = bound.action;
        break;
      }
    }
  }
  const bool holding = holdToMove_ && match;
  if (found < 0 && holding && action.kind == WebKeyAction::Kind::kKey) {
    // The default direction keys, where the player kept them.
    const int direction = DefaultDirection(action.press.text);
    if (direction >= 0 && !replaced_[static_cast<std::size_t>(direction)]) found = direction;
  }
  if (found >= 0) {
    const KeyActionInfo& info = KeyActions()[static_cast<std::size_t>(found)];
    if (holding && info.direction != 0) {
      if (!event.repeat) held_.Down(Number(event.code), info.player, info.direction);
      return Swallow();
    }
    KeyPress press;
    press.text = info.text;
    press.repeat = event.repeat;
    return {WebKeyAction::Kind::kKey, std::move(press)};
  }
  if (action.kind != WebKeyAction::Kind::kKey) return action;
  // A default key whose action has a key of the player's own does nothing in a match; the
  // backslash key counts as the backslash there.
  const KeyPress& press = action.press;
  const bool serve = match && press.backslashKey && !press.commandModifier;
  if (match && DefaultReplaced(serve ? std::string("\\") : press.text, screen, replaced_))
    return {};
  // A key the game has no use for on the screen it is on stays the browser's.
  if (!GameTakesKey(press, screen)) return {};
  return action;
}

int WebPlayerKeys::Number(std::string_view code) {
  const auto found = std::find(codes_.begin(), codes_.end(), code);
  if (found != codes_.end()) return static_cast<int>(found - codes_.begin());
  codes_.emplace_back(code);
  return static_cast<int>(codes_.size() - 1);
}

std::string TouchKeyText(std::string_view button) {
  static const std::array<std::pair<std::string_view, std::string>, 14> kButtons{{
      {"p1-up", "a"},
      {"p1-down", "z"},
      {"p1-stop", "x"},
      {"p1-serve", "s"},
      {"p2-up", key::kUp},
      {"p2-down", key::kDown},
      {"p2-stop", key::kEnd},
      {"p2-serve", "\\"},
      {"up", key::kUp},
      {"down", key::kDown},
      {"enter", key::kEnter},
      {"escape", key::kEscape},
      {"yes", "y"},
      {"no", "n"},
  }};
  for (const auto& [name, text] : kButtons) {
    if (name == button) return text;
  }
  return {};
}

}  // namespace velmora
