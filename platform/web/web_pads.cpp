/*
 * Compares each reading of the pads with the state last acted on and passes only the differences
 * to keys_, collecting the key texts that come back. Pads that have gone are disconnected before
 * new ones are connected.
 */
#include "platform/web/web_pads.h"

#include <algorithm>

namespace velmora {

namespace {

// Position i names the control behind buttons[i], so the two orders must change together.
constexpr std::array<PadControl, 6> kControls{PadControl::kA,      PadControl::kB,
                                              PadControl::kStart,  PadControl::kBack,
                                              PadControl::kDpadUp, PadControl::kDpadDown};

}  // namespace

std::vector<std::string> WebPads::Read(const std::vector<WebPadState>& pads, const PollInfo& poll,
                                       bool focused) {
  std::vector<std::string> typed;
  for (auto it = last_.begin(); it != last_.end();) {
    const int index = it->first;
    if (std::any_of(pads.begin(), pads.end(),
                    [index](const WebPadState& pad) { return pad.index == index; })) {
      ++it;
      continue;
    }
    keys_.Disconnect(it->first);
    it = last_.erase(it);
  }
  for (const WebPadState& pad : pads) {
    if (!last_.count(pad.index)) {
      keys_.Connect(pad.index);
      // A new pad starts as released and centred, so a button already held counts as a press.
      last_[pad.index] = WebPadState{pad.index, {}, 0};
    }
    // last_ stays untouched here, so a change still shows at the next focused reading, unless it
    // was undone meanwhile.
    if (!focused) continue;
    WebPadState& last = last_[pad.index];
    for (std::size_t i = 0; i < kControls.size(); ++i) {
      if (pad.buttons[i] == last.buttons[i]) continue;
      last.buttons[i] = pad.buttons[i];
      std::string key = keys_.Control(pad.index, kControls[i], pad.buttons[i], poll);
      if (!key.empty()) typed.push_back(std::move(key));
    }
    if (pad.stickY != last.stickY) {
      last.stickY = pad.stickY;
      std::string key = keys_.StickY(pad.index, pad.stickY, poll);
      if (!key.empty()) typed.push_back(std::move(key));
    }
  }
  return typed;
}

}  // namespace velmora
