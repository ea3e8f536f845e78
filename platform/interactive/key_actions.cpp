#include "platform/interactive/key_actions.h"

#include <algorithm>
#include <cctype>

#include "core/keyboard.h"

namespace velmora {

namespace {

// The key of `player`'s paddle that sets its motion to `wanted` from either other value.
std::string PaddleKey(int player, int wanted) {
  switch (wanted) {
    case 1:
      return player == 1 ? "a" : key::kUp;
    case 2:
      return player == 1 ? "z" : key::kDown;
    default:
      return player == 1 ? "x" : key::kEnd;
  }
}

}  // namespace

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
  if (poll.screen != GameScreen::kMatch) {
    inMatch_ = false;
    return {};
  }
  const int players = poll.playerCount == 1 ? 1 : 2;
  for (int player = 1; player <= players; ++player) {
    const int held = Direction(player, poll);
    // Back in the match, a key held through the other screens moves the paddle; one at rest
    // leaves it as it is.
    if (!inMatch_) {
      pending_[player] = held != 0;
    } else if (held != followed_[player]) {
      pending_[player] = true;
    }
    followed_[player] = held;
  }
  inMatch_ = true;
  // Keys already waiting go first: the one typed into an empty queue is the one this poll
  // returns, so the motion it is compared with is the one it acts on.
  if (!queueEmpty) return {};
  for (int player = 1; player <= players; ++player) {
    if (!pending_[player]) continue;
    pending_[player] = false;
    if (poll.motion[player] != static_cast<float>(followed_[player])) {
      return PaddleKey(player, followed_[player]);
    }
  }
  return {};
}

}  // namespace velmora
