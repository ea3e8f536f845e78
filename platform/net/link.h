#pragma once
// The connection between the two machines, over ENet: one reliable, ordered channel that
// carries the messages of wire.h. Every packet is decoded before anything looks at it, and
// only the one partner's messages are passed on; a packet that does not decode is counted and
// dropped. For trying the game on a slow network without one, outgoing packets can be held
// back by a fixed lag and a random jitter, in order.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/net/wire.h"

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;

namespace velmora::net {

using Clock = std::chrono::steady_clock;

// Outgoing delay for tests and for trying the input delay: `ms` always, plus a random extra
// of up to `jitterMs` per packet.
struct Lag {
  int ms = 0;
  int jitterMs = 0;
};

// Something that happened on the connection with the partner.
struct Event {
  enum class Kind { kConnected, kMessage, kDisconnected } kind;
  Message message;  // for kMessage
};

class Link {
 public:
  ~Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // Listens on `bind` (an IPv4 address, empty for all) and `port` (0: any free one) for the
  // other player. Returns null and sets `error` when it cannot.
  static std::unique_ptr<Link> Listen(const std::string& bind, int port, Lag lag,
                                      std::string* error);
  // Starts connecting to `host` (a name or address) on `port`. Returns null and sets `error`
  // when the name does not resolve.
  static std::unique_ptr<Link> Connect(const std::string& host, int port, Lag lag,
                                       std::string* error);

  // The port this side listens on (the host's; useful after asking for port 0).
  int Port() const;
  // Sends a message to the partner once the lag has passed. Does nothing without a partner.
  void Send(const Message& message);
  // Sends raw bytes to the partner the same way: what Send does with an encoded message, and
  // what tests use to play a broken or hostile copy of the game.
  void SendBytes(std::vector<std::uint8_t> bytes);
  // Waits up to `timeoutMs` for something from the partner, sending held-back packets as they
  // come due. A second machine that connects while there is a partner is sent `full` and let
  // go. Returns the first event of the partner, if any.
  std::optional<Event> Wait(int timeoutMs);
  // Sends everything still held back, then says goodbye to the partner, waiting up to
  // `timeoutMs` for it to hear.
  void Close(int timeoutMs);
  // Drops the partner, so that another machine may connect (the host, when a guest left
  // during the handshake).
  void DropPartner();
  // The message sent to a machine that connects while this one has its partner.
  void SetFullRefusal(Refuse refusal) { full_ = std::move(refusal); }

  // Packets from the partner that were not a well-formed message.
  std::uint64_t Malformed() const { return malformed_; }
  // When the partner was last heard from.
  Clock::time_point LastHeard() const { return lastHeard_; }
  // ENet's smoothed round trip to the partner, in milliseconds.
  int EnetRoundTripMs() const;

 private:
  Link(ENetHost* host, Lag lag);
  void SendDue(bool all);
  void RefuseStranger(ENetPeer* peer);

  struct Held {
    Clock::time_point due;
    std::vector<std::uint8_t> bytes;
  };

  ENetHost* host_;
  ENetPeer* partner_ = nullptr;
  bool connected_ = false;
  Lag lag_;
  std::deque<Held> held_;
  std::mt19937 random_{std::random_device{}()};
  Refuse full_;
  std::uint64_t malformed_ = 0;
  Clock::time_point lastHeard_ = Clock::now();
};

}  // namespace velmora::net
