// Network play in a build without ENet (the web build's command line for node): asking for it
// ends the game at once with a plain line, as asking a build without a window for one does.

#include <iostream>

#include "platform/net/net_play.h"

namespace velmora::net {

int PlayOverNetwork(Backend&, WaitingScreen&, const NetOptions&, const NetRun&, DemoRecorder&,
                    const std::function<int()>&) {
  std::cerr << "velmora: this build has no network play; --host and --join need the desktop "
               "game\n";
  return 1;
}

}  // namespace velmora::net
