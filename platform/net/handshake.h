#pragma once
// Setting up a game between two machines: the host waits for one guest, the two compare their
// versions and data files and whether they share a password (which never crosses the
// network), the host measures the round trip, chooses the input delay and sends the speed and
// its clock; then both start the game at about the same moment. On the LAN a connection that
// cannot play is turned away alone, and the host goes on waiting; online the room has already
// paired the two, and the same steps run over the connection it made.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/link.h"
#include "platform/net/transport.h"

namespace velmora::net {

// What this copy of the game is; both sides must match.
struct Identity {
  std::string version;  // the game's version text
  std::uint64_t dataHash = 0;
};

// How this side was asked to play.
struct HandshakeOptions {
  bool host = true;
  std::string bind;      // host: the address to listen on, empty for all
  std::string joinHost;  // guest: the host's name or address
  int port = 7345;       // host: where to listen (0: any free port); guest: where to connect
  int speed = 140;       // passes per second asked for on this side
  int delay = 0;         // forced input delay in polls, 0 to measure
  Lag lag;
  std::optional<Key> password;  // the key made from the game's password, if it has one
  std::string room;             // online: the room's code, for what the guest is told
};

// What the two agreed on.
struct Agreement {
  int speed = 140;
  std::uint32_t clock = 0;  // hundredths of a second since midnight at the start
  int delay = 2;
  bool fixedDelay = false;  // either side was told the delay: it never changes in play
  double roundTripMs = 0;   // median of the measured round trips
  double jitterMs = 0;      // their usual spread, leaving out the slowest and fastest few
};

// What the pings at the handshake measured, in milliseconds.
struct RoundTrips {
  double medianMs = 0;  // the typical round trip
  double spreadMs = 0;  // the eighth slowest less the eighth fastest: one late answer is not
                        // the network's usual jitter
};

// Outcome of a handshake: a connection to play over and the agreement, or a message and a
// status.
struct Handshake {
  std::unique_ptr<Transport> link;
  Agreement agreed;
  std::string error;  // one line without "velmora: ", when link is null
  int status = 1;
};

// Called about every 20 ms while waiting: `lines` say what for. It may end the program
// (the window was closed).
using WaitingCallback = std::function<void(const std::vector<std::string>& lines)>;

// The input delay for a round trip and a jitter at `speed` polls per second: the one-way
// time plus the jitter in polls, rounded up, plus one, and at least 2.
int ChooseDelay(double roundTripMs, double jitterMs, int speed);

// The median and usual spread of the measured round trips (at least one). Called by the host
// before it chooses the delay.
RoundTrips SummariseRoundTrips(std::vector<double> tripsMs);

// The guest's reply to the host's challenge, after `hello`: the answer to send, and with a
// password the seal for every packet after it. Called by the guest, and by tests that play one.
struct Reply {
  Answer answer;
  std::unique_ptr<PacketSeal> seal;  // null without a password
};
Reply AnswerChallenge(const Hello& hello, const Challenge& challenge,
                      const std::optional<Key>& password);

// The host's check of a guest's answer to `challenge` after `hello`: whether it may play
// (both without a password, or both with the same one) and, with a password, the host's seal.
struct Verdict {
  bool ok = false;
  std::unique_ptr<PacketSeal> seal;
};
Verdict CheckAnswer(const Hello& hello, const Challenge& challenge, const Answer& answer,
                    const std::optional<Key>& password);

// Runs the handshake on the LAN: the host listens, the guest connects. `clockHundredths` is
// this side's clock, sent when it hosts. Lines for the player (who joined, the chosen delay) go
// to stderr.
Handshake Shake(const HandshakeOptions& options, const Identity& self,
                std::uint32_t clockHundredths, const WaitingCallback& waiting);

// Runs the same handshake over `transport`, a connection to a partner already paired with this
// side (by a room online): the host (options.host) waits for its hello, the guest sends it.
// With options.password (the room's key) the proof and the seal run as with --password.
Handshake ShakeWith(std::unique_ptr<Transport> transport, const HandshakeOptions& options,
                    const Identity& self, std::uint32_t clockHundredths,
                    const WaitingCallback& waiting);

// The host's IPv4 addresses other than loopback, for telling the other player where to join.
std::vector<std::string> LocalAddresses();

}  // namespace velmora::net
