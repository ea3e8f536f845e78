#pragma once
// The keyboard's actions as the player can bind them, and hold-to-move: every action types the
// game's own key text for it, so a key of the player's own, or a held one, reaches the game as
// the default key would, through the one key queue.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform.h"
#include "platform/interactive/pad_keys.h"

namespace velmora {

// One action a key can be bound to.
struct KeyActionInfo {
  const char* name;  // as the settings file names it: "player1.up", "menu.enter", ...
  std::string text;  // the key text it types
  int player;        // 1 or 2 for a paddle's key, 0 for a menu's
  int direction;     // 1 up, 2 down for a paddle's direction key; 0 otherwise
};

// Every action, in the settings file's order.
const std::vector<KeyActionInfo>& KeyActions();

// The index of the action called `name`, or -1.
int FindKeyAction(std::string_view name);

// Whether the action at `index` acts on `screen`: the players' keys in a match (its opening
// wipe included), the menus' keys on every other screen.
bool KeyActionActive(int index, GameScreen screen);

// Whether `text`, typed by its default key, is left out on `screen` because the player gave its
// action keys of his own (`replaced`: by action index).
bool DefaultReplaced(const std::string& text, GameScreen screen, const std::vector<bool>& replaced);

// Hold-to-move: the paddle keys held down, and at the match's polls the one key that brings a
// paddle's motion where its player holds it, as a pad's direction does (pad_keys.h).
class HeldPaddleKeys {
 public:
  // Key `key` (the device's own number for it) went down for `player`'s `direction`.
  void Down(int key, int player, int direction);
  // Key `key` was let go.
  void Up(int key);
  // Every key counts as let go (the window lost the keyboard).
  void Clear() { held_.clear(); }
  // Called at every poll: at a match pass's poll with an empty queue, the key that makes a
  // paddle follow what is held, or "".
  std::string AtPoll(const PollInfo& poll, bool queueEmpty);

 private:
  struct Held {
    int key, player, direction;
    std::uint64_t since;
  };
  // The direction `player` holds now (the key pressed last wins): 0, 1 or 2.
  int Direction(int player, const PollInfo& poll) const;

  std::vector<Held> held_;
  std::uint64_t clock_ = 0;
  HeldFollower follower_;
};

}  // namespace velmora
