#include "platform/interactive/pad_keys.h"

#include <cctype>

#include "core/keyboard.h"
#include "platform/interactive/key_actions.h"

namespace velmora {

namespace {

// SDL's names of its game controller buttons, in PadControl's order.
constexpr const char* kControlNames[kPadControls] = {
    "a",
    "b",
    "x",
    "y",
    "back",
    "guide",
    "start",
    "leftstick",
    "rightstick",
    "leftshoulder",
    "rightshoulder",
    "dpup",
    "dpdown",
    "dpleft",
    "dpright",
    "misc1",
    "paddle1",
    "paddle2",
    "paddle3",
    "paddle4",
    "touchpad",
};

// What an action does, whoever's it is.
enum class Role { kNone, kUp, kDown, kStop, kServe, kEnter, kEscape };

Role RoleOf(int action) {
  if (action < 0) return Role::kNone;
  const std::string_view name = KeyActions()[static_cast<std::size_t>(action)].name;
  const std::string_view what = name.substr(name.find('.') + 1);
  if (what == "up") return Role::kUp;
  if (what == "down") return Role::kDown;
  if (what == "stop") return Role::kStop;
  if (what == "serve") return Role::kServe;
  if (what == "enter") return Role::kEnter;
  if (what == "escape") return Role::kEscape;
  return Role::kNone;
}

// 1 up, 2 down for a direction's role, else 0.
int DirectionOf(Role role) {
  return role == Role::kUp ? 1 : role == Role::kDown ? 2 : 0;
}

}  // namespace

const char* PadControlName(PadControl control) {
  return kControlNames[static_cast<int>(control)];
}

bool FindPadControl(std::string_view name, PadControl* control) {
  for (int i = 0; i < kPadControls; ++i) {
    const std::string_view known = kControlNames[i];
    if (known.size() != name.size()) continue;
    bool same = true;
    for (std::size_t c = 0; c < known.size() && same; ++c) {
      same = std::tolower(static_cast<unsigned char>(name[c])) == known[c];
    }
    if (same) {
      *control = static_cast<PadControl>(i);
      return true;
    }
  }
  return false;
}

std::vector<PadControl> DefaultPadControls(int index) {
  switch (RoleOf(index)) {
    case Role::kUp:
      return {PadControl::kDpadUp};
    case Role::kDown:
      return {PadControl::kDpadDown};
    case Role::kStop:
      return {PadControl::kB};
    case Role::kServe:
      return {PadControl::kA};
    case Role::kEnter:
      return {PadControl::kA, PadControl::kStart};
    case Role::kEscape:
      return {PadControl::kB, PadControl::kBack};
    case Role::kNone:
      break;
  }
  return {};
}

PadKeys::PadKeys(const std::vector<PadBinding>& bound) {
  for (auto& buttons : action_) buttons.fill(-1);
  const std::vector<KeyActionInfo>& actions = KeyActions();
  std::vector<bool> replaced(actions.size(), false);
  // The player's own buttons first: on a button that is also an unbound action's default, the
  // player's binding wins.
  for (const PadBinding& binding : bound) {
    if (binding.action < 0 || binding.action >= static_cast<int>(actions.size())) continue;
    const auto action = static_cast<std::size_t>(binding.action);
    replaced[action] = true;
    int& slot = action_[static_cast<std::size_t>(actions[action].player)]
                       [static_cast<std::size_t>(binding.control)];
    if (slot < 0) slot = binding.action;  // a button bound twice keeps its first action
  }
  for (std::size_t action = 0; action < actions.size(); ++action) {
    if (replaced[action]) continue;
    for (PadControl control : DefaultPadControls(static_cast<int>(action))) {
      int& slot = action_[static_cast<std::size_t>(actions[action].player)]
                         [static_cast<std::size_t>(control)];
      if (slot < 0) slot = static_cast<int>(action);
    }
  }
}

PadScreen PadScreenFor(GameScreen screen) {
  if (IsMatchTime(screen)) return PadScreen::kMatch;
  if (screen == GameScreen::kExitQuestion) return PadScreen::kQuestion;
  return PadScreen::kMenu;
}

float MotionAfter(const std::string& key, int player, float playerCount, float move) {
  auto toggle = [move](float direction) { return move == direction ? 0.0f : direction; };
  if (player == 1) {
    if (key == "a" || key == "A") return toggle(1);
    if (key == "z" || key == "Z") return toggle(2);
    if (key == "x" || key == "X") return 0;
    return move;
  }
  if (key == key::kEnd) return 0;
  if (playerCount != 2) return move;
  if (key == key::kUp) return toggle(1);
  if (key == key::kDown) return toggle(2);
  return move;
}

int PadKeys::Connect(int pad) {
  if (pads_.count(pad)) return pads_[pad].place;
  bool taken[3] = {};
  for (const auto& [id, other] : pads_) taken[other.place] = true;
  Pad& added = pads_[pad];
  added.connected = ++clock_;
  added.place = !taken[1] ? 1 : !taken[2] ? 2 : 0;
  return added.place;
}

int PadKeys::Disconnect(int pad) {
  auto gone = pads_.find(pad);
  if (gone == pads_.end()) return -1;
  const int place = gone->second.place;
  pads_.erase(gone);
  if (place == 0) return -1;
  // A spare pad already in a player's hands is the one the player expects to take over.
  int heir = -1;
  std::uint64_t earliest = 0;
  for (const auto& [id, spare] : pads_) {
    if (spare.place == 0 && (heir < 0 || spare.connected < earliest)) {
      heir = id;
      earliest = spare.connected;
    }
  }
  if (heir >= 0) pads_[heir].place = place;
  return heir;
}

int PadKeys::Place(int pad) const {
  auto found = pads_.find(pad);
  return found == pads_.end() ? 0 : found->second.place;
}

int PadKeys::PlayerOf(const Pad& pad, const PollInfo& poll) {
  // Over the network every pad at this machine plays its own player; the guest has no paddle
  // in a game against the computer.
  if (poll.localPlayer != 0) {
    return poll.playerCount == 1 && poll.localPlayer != 1 ? 0 : poll.localPlayer;
  }
  return poll.playerCount == 1 ? 1 : pad.place;
}

int PadKeys::Held(int player, const PollInfo& poll) const {
  int direction = 0;
  std::uint64_t since = 0;
  for (const auto& [id, pad] : pads_) {
    if (PlayerOf(pad, poll) != player) continue;
    auto [held, began] = Direction(pad, ButtonsOf(pad, PadScreen::kMatch));
    if (began > since) {
      since = began;
      direction = held;
    }
  }
  return direction;
}

int PadKeys::ButtonsOf(const Pad& pad, PadScreen screen) {
  if (screen == PadScreen::kMenu) return 0;
  return pad.place == 2 ? 2 : 1;
}

std::pair<int, std::uint64_t> PadKeys::Direction(const Pad& pad, int buttons) const {
  int direction = 0;
  std::uint64_t since = 0;
  for (int control = 0; control < kPadControls; ++control) {
    const int way = DirectionOf(RoleOf(action_[buttons][control]));
    if (way != 0 && pad.button[control] > since) {
      since = pad.button[control];
      direction = way;
    }
  }
  for (int way = 1; way <= 2; ++way) {
    if (pad.stickSince[way] > since) {
      since = pad.stickSince[way];
      direction = way;
    }
  }
  return {direction, since};
}

std::string PadKeys::MenuStep(const Pad& pad, PadScreen screen, int before, bool on) const {
  // In a match and at the question a direction types nothing when it changes: the match follows
  // what is held at its next pass (AtPoll). On a menu only a press moves the marker: letting go of
  // one direction while another is still held must not step the marker back.
  if (screen != PadScreen::kMenu || !on) return {};
  const int after = Direction(pad, 0).first;
  if (after == before) return {};
  if (after == 1) return key::kUp;
  if (after == 2) return key::kDown;
  return {};
}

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

std::string PadKeys::Control(int pad, PadControl control, bool down, const PollInfo& poll) {
  auto found = pads_.find(pad);
  if (found == pads_.end()) return {};
  const PadScreen screen = PadScreenFor(poll.screen);
  Pad& state = found->second;
  const int buttons = ButtonsOf(state, screen);
  const int before = Direction(state, buttons).first;
  std::uint64_t& since = state.button[static_cast<int>(control)];
  if (!down) {
    since = 0;
  } else if (since == 0) {
    since = ++clock_;
  }
  const Role role = RoleOf(action_[buttons][static_cast<int>(control)]);
  if (DirectionOf(role) != 0) return MenuStep(state, screen, before, down);
  if (!down) return {};  // buttons act when pressed

  if (screen == PadScreen::kMenu) {
    return role == Role::kEnter ? key::kEnter : role == Role::kEscape ? key::kEscape : "";
  }
  if (screen == PadScreen::kQuestion) {
    // Yes and no are the pad's serve and stop, as its A and B are by default.
    return role == Role::kServe ? "y" : role == Role::kStop ? "n" : "";
  }
  const int player = PlayerOf(state, poll);
  if (player == 0) return {};  // a spare pad has no paddle
  switch (role) {
    case Role::kServe:
      return player == 1 ? "s" : "\\";
    case Role::kStop:
      // The paddle stops and stays stopped though a direction is still held; the pad is followed
      // again from its next change.
      follower_.Stopped(player, Held(player, poll));
      return PaddleKey(player, 0);
    case Role::kNone:
      // Start and Back, unless the player gave them a paddle's action, ask to leave the match.
      return control == PadControl::kStart || control == PadControl::kBack ? key::kEscape : "";
    default:
      return {};
  }
}

std::string PadKeys::StickY(int pad, int value, const PollInfo& poll) {
  auto found = pads_.find(pad);
  if (found == pads_.end()) return {};
  const PadScreen screen = PadScreenFor(poll.screen);
  Pad& state = found->second;
  int stick = state.stick;
  if (value <= -kStickOn) {
    stick = 1;
  } else if (value >= kStickOn) {
    stick = 2;
  } else if (value > -kStickOff && value < kStickOff) {
    stick = 0;
  }
  if (stick == state.stick) return {};
  const int before = Direction(state, ButtonsOf(state, screen)).first;
  state.stick = stick;
  for (int way = 1; way <= 2; ++way) {
    if (stick != way) {
      state.stickSince[way] = 0;
    } else if (state.stickSince[way] == 0) {
      state.stickSince[way] = ++clock_;
    }
  }
  return MenuStep(state, screen, before, stick != 0);
}

std::string PadKeys::AtPoll(const PollInfo& poll, bool queueEmpty) {
  return follower_.AtPoll(poll, queueEmpty, [&](int player) { return Held(player, poll); });
}

std::string HeldFollower::AtPoll(const PollInfo& poll, bool queueEmpty,
                                 const std::function<int(int)>& heldBy) {
  if (poll.screen != GameScreen::kMatch) {
    inMatch_ = false;
    return {};
  }
  const int players = poll.playerCount == 1 ? 1 : 2;
  for (int player = 1; player <= players; ++player) {
    const int held = heldBy(player);
    if (!inMatch_) {
      // Back in the match (its start, after a round or the question): a direction held through
      // the other screens moves the paddle; a pad at rest leaves the paddle as it is, so a
      // player on the keyboard is not stopped by an idle pad.
      pending_[player] = held != 0;
    } else if (held != followed_[player]) {
      pending_[player] = true;
    }
    followed_[player] = held;
  }
  inMatch_ = true;
  // A key typed into an empty queue is the very one this poll returns (in network play, the one
  // that takes effect after the keys still on their way), so the motion commands given here are
  // those it acts on, and a single key always brings a paddle where it should be. Keys already
  // waiting go first; the paddle follows a pass later.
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
