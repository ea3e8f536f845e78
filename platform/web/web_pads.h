#pragma once
// Game controllers in the web page. The page reads the browser's pads (the Gamepad API) at
// every poll of the game; what changed since the last reading goes to the pads' keys
// (pad_keys.h), the same as the window's, which type key texts into the key queue. Plain code,
// so that it is tested natively.

#include <array>
#include <map>
#include <string>
#include <vector>

#include "core/platform.h"
#include "platform/interactive/pad_keys.h"

namespace velmora {

// One pad as the page reads it, in the browser's standard layout.
struct WebPadState {
  int index = 0;  // the browser's number for the pad, kept while it stays connected
  // Pressed or not: A, B, Start, Back, D-pad up, D-pad down, in PadControl's order.
  std::array<bool, 6> buttons{};
  int stickY = 0;  // the left stick's vertical axis, -32767 up to 32767 down
};

class WebPads {
 public:
  // The pads connected now. A pad not read before was plugged in, one no longer there was
  // pulled out; the keys that the changes of the others type on the screen `poll` names are
  // returned in order. Without the focus (`focused` false) the pads type nothing, and what
  // changed meanwhile counts when the game has the focus again.
  std::vector<std::string> Read(const std::vector<WebPadState>& pads, const PollInfo& poll,
                                bool focused);
  // After Read at a poll: the key that makes a paddle follow what its pad holds (see PadKeys).
  std::string AtPoll(const PollInfo& poll, bool queueEmpty) {
    return keys_.AtPoll(poll, queueEmpty);
  }
  // The place of the browser's pad `index`: 1, 2, or 0 for a spare or none.
  int Place(int index) const { return keys_.Place(index); }

 private:
  PadKeys keys_;
  std::map<int, WebPadState> last_;  // as last acted on, by index
};

}  // namespace velmora
