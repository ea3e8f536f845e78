// The LAN's handshake in a build without ENet (the web page, which meets the other player only
// by a room online): asking for it fails with a plain line.

#include "platform/net/handshake.h"

namespace velmora::net {

Handshake Shake(const HandshakeOptions&, const Identity&, std::uint32_t, const WaitingCallback&) {
  Handshake result;
  result.error = "this build plays online by room code only; the LAN needs the desktop game";
  return result;
}

std::vector<std::string> LocalAddresses() {
  return {};
}

}  // namespace velmora::net
