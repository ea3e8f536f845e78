#pragma once
// What the players' pads type. The game knows only keys, so every pad action becomes the key
// text the keyboard would give for it on the screen at hand, and goes through the one key queue
// like a typed key. No device code here: the window's pads.cpp feeds this SDL's controller
// events.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform.h"

namespace velmora {

// Which keys the pads type.
enum class PadScreen {
  kMenu,      // title menu, set-up screens, controls, round end and result: any pad
  kQuestion,  // the exit question of a match: any pad answers
  kMatch,     // a match pass and the opening wipe: each player's own pad
};

// The pads' screen for the game's `screen`.
PadScreen PadScreenFor(GameScreen screen);

// The motion command (0 still, 1 up, 2 down) of `player`'s paddle after a match pass takes
// `key`, from `move`, in a game of `playerCount` players: a direction key starts the paddle,
// turns it round or stops it when it already moves that way; the stop key stops it. Network
// play works out with it where the keys still on their way will leave a paddle.
float MotionAfter(const std::string& key, int player, float playerCount, float move);

// The key of `player`'s paddle that sets its motion command to `wanted` from either other
// value: a direction key starts a stopped paddle and turns a moving one round, the stop key
// stops it. Called by the pads and by hold-to-move.
std::string PaddleKey(int player, int wanted);

// A paddle that follows a held direction (a pad's, or a key held with hold-to-move): at the
// match's polls, the one key that brings the paddle's motion where its player holds it.
class HeldFollower {
 public:
  // Called at every poll with what each player holds now (`held(player)`: 0, 1 or 2). At a
  // match pass's poll with nothing waiting in the key queue (`queueEmpty`): the key that
  // brings a paddle where it is held, given the paddles' motion as the key will find it; ""
  // when none is needed.
  std::string AtPoll(const PollInfo& poll, bool queueEmpty, const std::function<int(int)>& held);
  // `player` stopped the paddle by hand while holding `held`: it stays stopped, and is
  // followed again from the next change.
  void Stopped(int player, int held) {
    pending_[player] = false;
    followed_[player] = held;
  }

 private:
  bool inMatch_ = false;  // the last poll was a match pass's
  // Per player (index 1 and 2): the direction last acted on, and whether it still needs a key.
  std::array<int, 3> followed_{};
  std::array<bool, 3> pending_{};
};

// The buttons of a pad, in the order and with the names of SDL's game controller buttons.
enum class PadControl {
  kA,
  kB,
  kX,
  kY,
  kBack,
  kGuide,
  kStart,
  kLeftStick,
  kRightStick,
  kLeftShoulder,
  kRightShoulder,
  kDpadUp,
  kDpadDown,
  kDpadLeft,
  kDpadRight,
  kMisc1,
  kPaddle1,
  kPaddle2,
  kPaddle3,
  kPaddle4,
  kTouchpad,
};
constexpr int kPadControls = static_cast<int>(PadControl::kTouchpad) + 1;

// The name of `control` as the settings file's [pads] and SDL write it: "a", "back", "dpup"...
const char* PadControlName(PadControl control);
// The control called `name`, in any case; false when none is.
bool FindPadControl(std::string_view name, PadControl* control);

// A button of the player's own for an action of the settings file (an index in KeyActions()).
struct PadBinding {
  int action;
  PadControl control;
};

// The buttons of the action at `index` (in KeyActions()) when the player gave it none.
std::vector<PadControl> DefaultPadControls(int index);

// A stick counts as a direction once pushed beyond half way, and only stops counting when it
// comes back below a third: a stick resting near the centre, or trembling at the threshold,
// sends nothing.
constexpr int kStickOn = 16384;
constexpr int kStickOff = 10923;

class PadKeys {
 public:
  // `bound`: the player's own buttons. Each action the player bound keeps only its own buttons;
  // the other actions keep their defaults on the buttons left free. A pad in player 2's place
  // reads player 2's buttons, any other pad player 1's, whichever paddle it plays; on the menus
  // every pad reads the menus' buttons.
  explicit PadKeys(const std::vector<PadBinding>& bound = {});

  // A pad was connected: it takes player 1's place if that is free, else player 2's, else it is
  // a spare. Returns the place: 1, 2, or 0 for a spare.
  int Connect(int pad);
  // A pad went: what it held is let go, and its place goes to the spare connected first, or waits
  // for the next pad to be connected. Returns the spare that took the place, or -1.
  int Disconnect(int pad);
  // The place of `pad`: 1, 2, or 0 for a spare or a pad not connected.
  int Place(int pad) const;

  // A control went down (`down`) or up: the key it types on the screen `poll` names, or ""
  // for none. The poll also says whose paddle a pad plays in a match: any pad plays player 1
  // in a one-player game, and in network play every pad plays this machine's player.
  std::string Control(int pad, PadControl control, bool down, const PollInfo& poll);
  // The left stick's vertical axis moved to `value` (-32768 up to 32767 down): the key it types
  // on the screen `poll` names, or "" for none.
  std::string StickY(int pad, int value, const PollInfo& poll);

  // Called at every poll of the game, after the events. At a match pass's poll with nothing
  // waiting in the key queue (`queueEmpty`): the one key that makes a paddle follow what its
  // player's pad holds, given the paddles' motion as the key will find it; "" when none is
  // needed.
  std::string AtPoll(const PollInfo& poll, bool queueEmpty);

  // The direction `player` holds on his pads now: 0 none, 1 up, 2 down.
  int Held(int player, const PollInfo& poll) const;

 private:
  // A pad's buttons and its stick's two directions, each with the moment it went down (0 while
  // up); of the directions held, the one that came last wins, so a D-pad press overrides a
  // stick held the other way and the stick is obeyed again once the D-pad is let go.
  struct Pad {
    int place = 0;
    std::uint64_t connected = 0;  // connection order
    std::array<std::uint64_t, kPadControls> button{};
    std::array<std::uint64_t, 3> stickSince{};  // by direction: 1 up, 2 down
    int stick = 0;                              // 0 centre, 1 up, 2 down, with the hysteresis above
  };
  // Which buttons a pad reads on `screen`: 0 the menus', 1 player 1's, 2 player 2's.
  static int ButtonsOf(const Pad& pad, PadScreen screen);
  // The direction (0, 1 up, 2 down) a pad holds with the buttons `buttons`, and when it began.
  std::pair<int, std::uint64_t> Direction(const Pad& pad, int buttons) const;
  // After a direction came on or went off: the key it types on a menu (`before`: the direction
  // held before).
  std::string MenuStep(const Pad& pad, PadScreen screen, int before, bool on) const;
  // The player a pad plays in a match: 1, 2 or 0 for none.
  static int PlayerOf(const Pad& pad, const PollInfo& poll);

  // By the buttons read (0 menus, 1 and 2 the players') and button: the action, or -1.
  std::array<std::array<int, kPadControls>, 3> action_{};
  std::map<int, Pad> pads_;
  std::uint64_t clock_ = 0;  // counts events, to order them
  HeldFollower follower_;
};

}  // namespace velmora
