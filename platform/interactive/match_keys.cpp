#include "platform/interactive/match_keys.h"

#include <array>

#include "core/keyboard.h"

namespace velmora {

bool IsMatchKey(std::string_view keyText) {
  static const std::array<std::string, 12> kKeys{"a", "A", "z",      "Z",        "x",       "X",
                                                 "s", "S", key::kUp, key::kDown, key::kEnd, "\\"};
  for (const std::string& k : kKeys) {
    if (k == keyText) return true;
  }
  return false;
}

bool DropsRepeats(GameScreen screen, bool keepRepeats) {
  return IsMatchTime(screen) && !keepRepeats;
}

std::string MatchKeyRule(const KeyPress& press, GameScreen screen, bool keepRepeats) {
  // On many layouts this key types something else (# on a German keyboard, * on a French one)
  // and the backslash is hard to reach; in a match the key itself is player 2's serve. With a
  // modifier other than Shift it is left to type what it types. (The text is made once, not
  // assigned over the typed one: GCC 12 at -O2 warns falsely of an overlapping copy there.)
  const bool serve = IsMatchTime(screen) && press.backslashKey && !press.commandModifier;
  std::string text = serve ? std::string(1, '\\') : press.text;
  if (press.repeat && DropsRepeats(screen, keepRepeats) && IsMatchKey(text)) return {};
  return text;
}

}  // namespace velmora
