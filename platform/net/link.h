#pragma once
// The connection between the two machines, over ENet: a reliable, ordered channel for the
// handshake, the fingerprints and the goodbye, and a channel of unsequenced datagrams for the
// keys, which the lockstep repeats until they are acknowledged (transport.h). Every packet is
// decoded before anything looks at it, and only the one partner's messages are passed on; a
// packet that does not decode is counted and dropped. In a game with a password every packet
// after the handshake, on either channel, is sealed (seal.h) and opened before it is decoded.
// Until the host has chosen its partner, every machine that connects is a candidate whose
// events come tagged with its number, so a stranger cannot hold the door shut; a connection
// that never completes is given up within seconds. For trying the game on a slow network
// without one, outgoing packets can be held back by a fixed lag and a random jitter, in order,
// the datagrams of keys dropped at random, and everything arriving ignored for a stretch, as in
// an outage.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/net/sealing.h"
#include "platform/net/transport.h"
#include "platform/net/wire.h"

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;

namespace velmora::net {

// A bad network for tests and for trying the input delay: outgoing packets held back by `ms`
// always, plus a random extra of up to `jitterMs` per packet; `lossPercent` of the outgoing
// unreliable datagrams dropped at random; and for `outageMs` from `outageStartMs` after the
// partner connected, nothing heard from the network at all. The lag and jitter hold only from
// `lagAfterMs` after the partner connected: a link that gets slower in play.
struct Lag {
  int ms = 0;
  int jitterMs = 0;
  int lossPercent = 0;
  int outageStartMs = 0;
  int outageMs = 0;
  int lagAfterMs = 0;
};

class Link : public Transport {
 public:
  ~Link() override;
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

  // Changes the hold-back of packets sent from now on (the guest's starts after its answer:
  // the lag is for trying the input delay, not for the introductions).
  void SetLag(Lag lag);
  // The port this side listens on (the host's; useful after asking for port 0).
  int Port() const;
  // Sends a message to the partner reliably once the lag has passed. Does nothing without a
  // partner.
  void Send(const Message& message);
  // Transport: the same as Send.
  void SendReliable(const Message& message) override { Send(message); }
  // Transport: one unsequenced datagram on the keys' channel, which --net-loss may drop.
  void SendUnreliable(const Message& message) override;
  // Transport: the same as Wait.
  std::optional<Event> Receive(int timeoutMs) override { return Wait(timeoutMs); }
  // Transport: ENet's smoothed round trip.
  int RoundTripMs() const override { return EnetRoundTripMs(); }
  // Makes ENet keep the partner through `silenceMs` of silence and more, so that the game's
  // own silence limit decides, and keeps ENet from dropping datagrams of keys when the round
  // trip jumps. Called once the handshake is done.
  void PrepareForPlay(int silenceMs) override;
  // Sends raw bytes to the partner the same way: what Send does with an encoded message, and
  // what tests use to play a broken or hostile copy of the game.
  void SendBytes(std::vector<std::uint8_t> bytes);
  // Waits up to `timeoutMs` for something from the partner, sending held-back packets as they
  // come due. A second machine that connects while there is a partner is told the game is full
  // and let go. Returns the first event of the partner (or, in the host's lobby, of a
  // candidate), if any.
  std::optional<Event> Wait(int timeoutMs);
  // Sends everything still held back, then says goodbye to the partner, waiting up to
  // `timeoutMs` for it to hear.
  void Close(int timeoutMs) override;
  // Drops the partner, so that another machine may connect (the host, when a guest left
  // during the handshake); the host then has candidates again.
  void DropPartner();

  // The host's lobby, while it has no partner. Sends `message` to candidate `peer` at once,
  // never sealed.
  void SendTo(PeerId peer, const Message& message);
  // Tells candidate `peer` why it cannot play and lets it go.
  void TurnAway(PeerId peer, const Refuse& refusal);
  // Lets candidate `peer` go without a word (it never said anything the game understood).
  void Drop(PeerId peer);
  // Makes candidate `peer` the partner; every other candidate is told the game is full.
  void Accept(PeerId peer);

  // Seals every packet sent from now on and opens every one that arrives. Until the first
  // sealed packet has opened, a plain refusal is still taken: the host refuses a wrong
  // password before it has the game's keys.
  void SetSeal(std::unique_ptr<PacketSeal> seal) override { seal_.Set(std::move(seal)); }

  // Packets from the partner that were not a well-formed message.
  std::uint64_t Malformed() const override { return seal_.Malformed(); }
  // Packets from the partner whose seal did not hold (forged, or damaged on the way).
  std::uint64_t Forged() const override { return seal_.Forged(); }
  // When the partner was last heard from.
  Clock::time_point LastHeard() const override { return lastHeard_; }
  // ENet's smoothed round trip to the partner, in milliseconds.
  int EnetRoundTripMs() const;

 private:
  Link(ENetHost* host, Lag lag, bool listening);
  void Hold(std::vector<std::uint8_t> bytes, bool reliable);
  void StartOutageClock();
  void SendDue(bool all);
  void RefuseStranger(ENetPeer* peer);
  ENetPeer* Candidate(PeerId peer) const;
  void ShortenHalfOpen();

  struct Held {
    Clock::time_point due;
    std::vector<std::uint8_t> bytes;
    bool reliable = true;
  };

  ENetHost* host_;
  bool listening_;
  ENetPeer* partner_ = nullptr;
  bool connected_ = false;
  PeerId lastPeer_ = 0;
  ConnectionSeal seal_;
  Lag lag_;
  std::deque<Held> held_;
  std::mt19937 random_{std::random_device{}()};
  Clock::time_point lastHeard_ = Clock::now();
  Clock::time_point connectedAt_ = Clock::now();  // when the partner's connection was made
};

}  // namespace velmora::net
