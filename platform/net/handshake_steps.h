#pragma once
// The steps of the handshake that the LAN shares with a partner already paired online: the
// host's introduction of a guest and its welcome, and the guest's whole side. Only the two
// ways of meeting (handshake.cpp, lan_handshake.cpp) use them.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/handshake.h"

namespace velmora::net::steps {

// How long the waiting host gives a connection to introduce itself and answer the challenge,
// and an accepted guest to answer each ping, before it lets it go and waits for another: a
// stranger that says nothing holds nobody up for long.
constexpr auto kLobbyLimit = std::chrono::seconds(2);
// How long each wait for the other side lasts before the waiting callback runs again.
constexpr int kWaitSliceMs = 20;

// A handshake that failed with `error` (one line) and `status`.
Handshake Failed(std::string error, int status = 1);

// A handshake that agreed: play over `link`.
Handshake Agreed(std::unique_ptr<Transport> link, const Agreement& agreed);

// The host's view of one guest being introduced: its hello, then its answer to the challenge.
struct Introduction {
  std::optional<Hello> hello;
  Challenge challenge;
};

// What the host does with a message from a guest it is introducing.
struct Step {
  enum class Kind { kReply, kRefuse, kDrop, kAccept } kind = Kind::kDrop;
  Message reply;                     // kReply: the challenge; kRefuse: the refusal
  std::string why;                   // kRefuse: why, for the host's own output
  std::unique_ptr<PacketSeal> seal;  // kAccept, in a game with a password
};

// The host's step on `message` from the guest of `guest`: the challenge after a hello that can
// play, a refusal, or the guest accepted after a good answer; anything else is dropped (the game
// never says it at this point).
Step Introduce(Introduction& guest, const Message& message, const HandshakeOptions& options,
               const Identity& self);

// The host's last steps with the accepted guest: the round trip, one ping at a time, then the
// welcome with the chosen delay, and the wait for it to arrive. Nothing when the guest left or
// stopped answering.
std::optional<Agreement> MeasureAndWelcome(Transport& link, const HandshakeOptions& options,
                                           const Hello& guest, std::uint32_t clock,
                                           const std::vector<std::string>& lines,
                                           const WaitingCallback& waiting);

// What the guest calls the game it joins and its host, in what it tells the player.
struct Place {
  std::string game;  // "the game at HOST:PORT"
  std::string host;  // "the host at HOST:PORT"
};

// The guest's side over `link`: introduces itself once connected (at once when `connected`),
// answers the challenge and the pings, and starts on the welcome. `answered` runs once the
// answer is sent.
Handshake Guest(std::unique_ptr<Transport> link, bool connected, const Place& place,
                const HandshakeOptions& options, const Identity& self,
                const WaitingCallback& waiting, const std::function<void()>& answered);

}  // namespace velmora::net::steps
