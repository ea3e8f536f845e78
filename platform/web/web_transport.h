#pragma once
// The connection to the other player online, as the page made it: its two data channels, one
// in order and never lost, one for datagrams of keys. Each message on them is one of the
// game's packets, sealed like the LAN's once the handshake has the room's keys (sealing.h).
// The page's script puts what arrives into a queue; the game takes it from there at each
// poll. A wait for the other player gives the browser the thread (through ASYNCIFY) until
// something arrives or the wait is over, so the page keeps drawing and its network keeps
// going while the lockstep waits.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/net/sealing.h"
#include "platform/net/transport.h"

namespace velmora {

class WebTransport : public net::Transport {
 public:
  // Over the channels the page has open now (Module.velmoraPage.link).
  WebTransport() = default;
  ~WebTransport() override;
  WebTransport(const WebTransport&) = delete;
  WebTransport& operator=(const WebTransport&) = delete;

  // On the channel in order.
  void SendReliable(const net::Message& message) override;
  // On the channel of datagrams.
  void SendUnreliable(const net::Message& message) override;
  // The next message of the other player's, or its leaving (the channels closed), giving the
  // browser the thread until one comes or `timeoutMs` is over.
  std::optional<net::Event> Receive(int timeoutMs) override;
  net::Clock::time_point LastHeard() const override { return lastHeard_; }
  // The round trip of the connection's candidate pair, as the browser last measured it.
  int RoundTripMs() const override;
  std::uint64_t Malformed() const override { return seal_.Malformed(); }
  void SetSeal(std::unique_ptr<net::PacketSeal> seal) override { seal_.Set(std::move(seal)); }
  std::uint64_t Forged() const override { return seal_.Forged(); }
  // Nothing: the channels have no silence limit of their own.
  void PrepareForPlay(int) override {}
  // Lets what is sent leave, then waits up to `timeoutMs` for the other player to close its
  // side, and closes the connection.
  void Close(int timeoutMs) override;

 private:
  void Send(const net::Message& message, bool datagram);

  net::ConnectionSeal seal_;
  net::Clock::time_point lastHeard_ = net::Clock::now();
  bool goneTold_ = false;
  bool closed_ = false;
  std::vector<std::uint8_t> packet_;
};

}  // namespace velmora
