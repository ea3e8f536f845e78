#include "platform/interactive/pad_keys.h"

#include "core/keyboard.h"

namespace velmora {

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

std::pair<int, std::uint64_t> PadKeys::Direction(const Pad& pad) {
  int direction = 0;
  std::uint64_t since = 0;
  for (int source = 0; source < kSources; ++source) {
    if (pad.since[source] > since) {
      since = pad.since[source];
      direction = source == kPadUp || source == kStickUp ? 1 : 2;
    }
  }
  return {direction, since};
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
    auto [held, began] = Direction(pad);
    if (began > since) {
      since = began;
      direction = held;
    }
  }
  return direction;
}

std::string PadKeys::SetSource(Pad& pad, Source source, bool on, PadScreen screen) {
  const int before = Direction(pad).first;
  if (on && pad.since[source] == 0) pad.since[source] = ++clock_;
  if (!on) pad.since[source] = 0;
  const int after = Direction(pad).first;
  // In a match and at the question a direction types nothing when it changes: the match follows
  // what is held at its next pass (AtPoll). On a menu only a press moves the marker: letting go of
  // one direction while another is still held must not step the marker back.
  if (screen != PadScreen::kMenu || !on || after == before) return {};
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
  if (control == PadControl::kDpadUp) return SetSource(state, kPadUp, down, screen);
  if (control == PadControl::kDpadDown) return SetSource(state, kPadDown, down, screen);
  if (!down) return {};  // buttons act when pressed

  if (screen == PadScreen::kMenu) {
    return control == PadControl::kA || control == PadControl::kStart ? key::kEnter : key::kEscape;
  }
  if (screen == PadScreen::kQuestion) {
    if (control == PadControl::kA) return "y";
    if (control == PadControl::kB) return "n";
    return {};
  }
  const int player = PlayerOf(state, poll);
  if (player == 0) return {};  // a spare pad has no paddle
  switch (control) {
    case PadControl::kA:
      return player == 1 ? "s" : "\\";
    case PadControl::kB:
      // The paddle stops and stays stopped though a direction is still held; the pad is followed
      // again from its next change.
      follower_.Stopped(player, Held(player, poll));
      return PaddleKey(player, 0);
    default:
      return key::kEscape;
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
  state.stick = stick;
  // At most one source changes its key: the new direction's, or the old one's going off.
  std::string typed = SetSource(state, kStickUp, stick == 1, screen);
  std::string other = SetSource(state, kStickDown, stick == 2, screen);
  return typed.empty() ? other : typed;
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
