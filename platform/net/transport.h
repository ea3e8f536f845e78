#pragma once
// What the lockstep needs of the connection to the other machine: a way to send a message so
// that it arrives (the goodbye, the fingerprints), a way to send one that may be lost (the keys
// and their acknowledgements, repeated until they are acknowledged), and what arrived. ENet is
// one such transport (link.h), WebRTC's data channels another (platform/online); whichever
// carries the game, a private game's packets are sealed the same way (sealing.h).

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/net/seal.h"
#include "platform/net/wire.h"

namespace velmora::net {

using Clock = std::chrono::steady_clock;

// Which machine an event came from: a number the transport gives each connection.
using PeerId = std::uint32_t;

// Something that happened on the connection with the partner or, while the host has none,
// with one of the candidates.
struct Event {
  enum class Kind { kConnected, kMessage, kDisconnected } kind;
  Message message;  // for kMessage
  PeerId peer = 0;  // who
};

class Transport {
 public:
  virtual ~Transport() = default;
  // Sends `message` so that it arrives, in order with the other reliable ones.
  virtual void SendReliable(const Message& message) = 0;
  // Sends `message` as one datagram that may be lost or overtaken, and is never resent.
  virtual void SendUnreliable(const Message& message) = 0;
  // Waits up to `timeoutMs` for something from the partner; returns the first, if any.
  virtual std::optional<Event> Receive(int timeoutMs) = 0;
  // When the partner was last heard from.
  virtual Clock::time_point LastHeard() const = 0;
  // The round trip to the partner as the transport measures it, in milliseconds.
  virtual int RoundTripMs() const = 0;
  // Packets from the partner that were not a well-formed message.
  virtual std::uint64_t Malformed() const = 0;
  // Seals every packet sent from now on and opens every one that arrives (ConnectionSeal).
  // Called by the handshake of a game with a password, once both sides have its keys.
  virtual void SetSeal(std::unique_ptr<PacketSeal> seal) = 0;
  // Packets from the partner whose seal did not hold (forged, or damaged on the way).
  virtual std::uint64_t Forged() const = 0;
  // Readies the connection for play, where the game's own limit of `silenceMs` decides when
  // the partner is gone. Called once the handshake is done.
  virtual void PrepareForPlay(int silenceMs) = 0;
  // Sends what is still held back and says goodbye, waiting up to `timeoutMs` for it to hear.
  virtual void Close(int timeoutMs) = 0;
  // A --stats line when the packets go another way now than the transport said they would at
  // the start (ICE may move to a better path once it finds one); empty when they do not, or
  // the transport has only one way.
  virtual std::string PathChange() { return {}; }
};

}  // namespace velmora::net
