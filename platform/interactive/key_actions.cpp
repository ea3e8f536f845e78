#include "platform/interactive/key_actions.h"

#include <algorithm>
#include <cctype>

#include "core/keyboard.h"

namespace velmora {

const std::vector<KeyActionInfo>& KeyActions() {
  static const std::vector<KeyActionInfo> kActions{
      {"player1.up", "a", 1, 1},         {"player1.down", "z", 1, 2},
      {"player1.stop", "x", 1, 0},       {"player1.serve", "s", 1, 0},
      {"player2.up", key::kUp, 2, 1},    {"player2.down", key::kDown, 2, 2},
      {"player2.stop", key::kEnd, 2, 0}, {"player2.serve", "\\", 2, 0},
      {"menu.up", key::kUp, 0, 0},       {"menu.down", key::kDown, 0, 0},
      {"menu.enter", key::kEnter, 0, 0}, {"menu.escape", key::kEscape, 0, 0},
  };
  return kActions;
}

int FindKeyAction(std::string_view name) {
  const std::vector<KeyActionInfo>& actions = KeyActions();
  for (std::size_t i = 0; i < actions.size(); ++i) {
    if (name == actions[i].name) return static_cast<int>(i);
  }
  return -1;
}

bool KeyActionActive(int index, GameScreen screen) {
  return (KeyActions()[index].player != 0) == IsMatchTime(screen);
}

bool DefaultReplaced(const std::string& text, GameScreen screen,
                     const std::vector<bool>& replaced) {
  const std::vector<KeyActionInfo>& actions = KeyActions();
  for (std::size_t i = 0; i < actions.size() && i < replaced.size(); ++i) {
    if (!replaced[i] || !KeyActionActive(static_cast<int>(i), screen)) continue;
    // The letters count in either case, as the match reads them.
    std::string upper = actions[i].text;
    if (upper.size() == 1) upper[0] = static_cast<char>(std::toupper(upper[0]));
    if (text == actions[i].text || text == upper) return true;
  }
  return false;
}

void HeldPaddleKeys::Down(int key, int player, int direction) {
  Up(key);
  held_.push_back({key, player, direction, ++clock_});
}

void HeldPaddleKeys::Up(int key) {
  std::erase_if(held_, [key](const Held& held) { return held.key == key; });
}

int HeldPaddleKeys::Direction(int player, const PollInfo& poll) const {
  int direction = 0;
  std::uint64_t since = 0;
  for (const Held& held : held_) {
    // Over the network both key sets steer this machine's player; in a game against the
    // computer player 2's keys steer nothing.
    const int steers = poll.localPlayer != 0 ? poll.localPlayer : held.player;
    if (steers != player || held.since <= since) continue;
    since = held.since;
    direction = held.direction;
  }
  return direction;
}

std::string HeldPaddleKeys::AtPoll(const PollInfo& poll, bool queueEmpty) {
  // Back in the match, a key held through the other screens moves the paddle; one at rest
  // leaves it as it is, as a pad's direction does.
  return follower_.AtPoll(poll, queueEmpty, [&](int player) { return Direction(player, poll); });
}

}  // namespace velmora
