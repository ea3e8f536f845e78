#pragma once
// The seal on one connection's packets, kept the same way whatever carries them (ENet on the
// LAN, a data channel online): until a seal is set, packets travel as they are; once it is set,
// everything sent is sealed and everything that arrives is opened before it is decoded, so a
// packet that does not open never reaches the game. Until the first sealed packet has opened, a
// plain refusal in order is still taken: the host refuses a wrong password before it has the
// game's keys.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/net/seal.h"
#include "platform/net/wire.h"

namespace velmora::net {

class ConnectionSeal {
 public:
  // Seals every packet from now on (null: none again).
  void Set(std::unique_ptr<PacketSeal> seal);
  // Whether packets are sealed.
  bool Active() const { return seal_ != nullptr; }
  // The bytes to send for `bytes`: as they are, or sealed for the ordered channel or, with
  // `datagram`, as a datagram of keys.
  std::vector<std::uint8_t> Outgoing(std::vector<std::uint8_t> bytes, bool datagram);
  // The message in a packet from the partner, or nothing when it did not open (counted as
  // forged) or was not a well-formed message (counted as malformed).
  std::optional<Message> Incoming(std::span<const std::uint8_t> packet, bool datagram);
  // Packets whose seal did not hold.
  std::uint64_t Forged() const { return forged_; }
  // Packets that opened (or needed no opening) and were not a well-formed message.
  std::uint64_t Malformed() const { return malformed_; }

 private:
  std::unique_ptr<PacketSeal> seal_;
  bool opened_ = false;
  std::uint64_t forged_ = 0;
  std::uint64_t malformed_ = 0;
};

}  // namespace velmora::net
