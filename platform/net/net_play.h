#pragma once
// Playing with the other machine: the options, and the whole run from the handshake to the
// goodbye.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/platform.h"
#include "platform/net/handshake.h"
#include "platform/net/net_backend.h"
#include "platform/net/net_options.h"

namespace velmora {
class DemoRecorder;
}

namespace velmora::net {

// A way for the two machines to meet and shake hands (ShakeWith over a connection made some
// other way than the LAN's).
using Meeting =
    std::function<Handshake(const HandshakeOptions& options, const Identity& self,
                            std::uint32_t clockHundredths, const WaitingCallback& waiting)>;

// Everything else a network run needs to know.
struct NetRun {
  std::string version;    // the game's version text
  int speed = 140;        // asked for on this side
  bool scripted = false;  // keys from a script, whose end ends the game
  bool stats = false;     // print the network figures at exit
  // An end signal ends the game as closing the window does, with status 0 (the window);
  // else with 128 + the signal's number, as a headless game ends.
  bool signalEndsWell = false;
  // Why a file the game names itself (a desync's) may not be written, or "": it would be the
  // script, a data file or the recording. Unset: no such check.
  std::function<std::string(const std::string& path)> outputHarm = nullptr;
  // How the two machines meet when not on the LAN (a room online): it pairs this side with the
  // other and runs the handshake over their connection (ShakeWith), given the handshake's
  // options, this side and its clock. Unset: Shake, on the LAN.
  Meeting meet = nullptr;
};

// Shakes hands with the other machine, plays the whole game over `inner` in lockstep and says
// goodbye. Returns the exit status: 0 after an ordinary end, 1 when the handshake failed or
// the other player left, 3 when the two games came apart.
// `recorder` hears the merged keys of both players (the caller writes them for --record, and a
// desync writes them out). `runGame` runs the whole game on the installed backend and returns
// its status (RunGame; the network layer does not link the game itself).
int PlayOverNetwork(Backend& inner, WaitingScreen& screen, const NetOptions& options,
                    const NetRun& run, DemoRecorder& recorder, const std::function<int()>& runGame);

}  // namespace velmora::net
