#include "platform/net/paddle_keys.h"

#include <array>

#include "core/keyboard.h"

namespace velmora::net {

namespace {

// One paddle action, with the keys for it: player 1's (small and capital) and player 2's.
struct Action {
  const char* small;
  const char* capital;
  std::string player2;
};

const std::array<Action, 4>& Actions() {
  static const std::array<Action, 4> actions{{
      {"a", "A", key::kUp},
      {"z", "Z", key::kDown},
      {"x", "X", key::kEnd},
      {"s", "S", "\\"},
  }};
  return actions;
}

}  // namespace

std::string GameKey(const std::string& key, bool guest, bool inMatchPass) {
  if (!inMatchPass) return key;
  for (const Action& action : Actions()) {
    if (key == action.small || key == action.capital || key == action.player2) {
      // The host keeps the case it typed in, as the game takes both.
      if (!guest) return key == action.player2 ? std::string(action.small) : key;
      return action.player2;
    }
  }
  return key;
}

}  // namespace velmora::net
