#pragma once
// The messages two copies of the game send each other, and their exact byte layout. Every
// packet that arrives from the other machine goes through Decode, which accepts only a message
// whose every field is in range and whose length is exactly right; anything else is dropped.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace velmora::net {

// The layout of these messages; a copy that speaks another one is refused at the handshake.
constexpr std::uint8_t kProtocol = 4;
// Longest version text a hello may carry.
constexpr std::size_t kMaxVersionText = 32;
// Most keys one poll may carry: the key queue's size.
constexpr std::size_t kMaxKeysPerPoll = 15;
// Most polls one packet of keys may carry: the repeats of those not yet acknowledged.
constexpr std::size_t kMaxPollsPerPacket = 64;
// Longest packet of keys in bytes, well under any network's datagram size, so that it always
// travels as one datagram.
constexpr std::size_t kMaxKeysPacket = 600;
// Largest input delay, in polls, either side may ask for or be given.
constexpr int kMaxDelay = 250;
// Hundredths of a second in a day: the clock reading stays below it.
constexpr std::uint32_t kHundredthsPerDay = 8640000;

// Random bytes each side adds to the handshake, so that no two games share their keys.
using Nonce = std::array<std::uint8_t, 16>;
// A guest's proof that it knows the password (a crypto_auth tag).
using Proof = std::array<std::uint8_t, 32>;

// The joining player introduces its copy of the game.
struct Hello {
  std::uint8_t protocol = kProtocol;
  std::string version;         // the game's version text, printable ASCII
  std::uint64_t dataHash = 0;  // of the data files this copy would play with
  std::uint16_t speed = 140;   // passes per second it was started with, 30 to 1000
  std::uint8_t delay = 0;      // input delay it was told to use, 0 to let the host measure
  bool operator==(const Hello&) const = default;
};

// The host accepts: both start the game with these.
struct Welcome {
  std::uint16_t speed = 140;    // passes (and polls) per second on both machines
  std::uint32_t clock = 0;      // the host's clock at the start, in hundredths since midnight
  std::uint8_t delay = 2;       // input delay in polls, at least 2
  std::uint16_t roundTrip = 0;  // the round trip the host measured, in tenths of a ms
  bool operator==(const Welcome&) const = default;
};

// The host turns a guest away, saying only why: never its own version or data, which a
// stranger has no business learning.
struct Refuse {
  enum class Reason : std::uint8_t { kVersion = 1, kData = 2, kFull = 3, kPassword = 4 };
  Reason reason = Reason::kFull;
  bool operator==(const Refuse&) const = default;
};

// The host's answer to a good hello: whether its game has a password, and its nonce.
struct Challenge {
  bool password = false;
  Nonce nonce{};
  bool operator==(const Challenge&) const = default;
};

// The guest's reply: whether it was given a password, its nonce and, with a password, the
// proof that it knows the host's (all zero without one).
struct Answer {
  bool password = false;
  Nonce nonce{};
  Proof proof{};
  bool operator==(const Answer&) const = default;
};

// Round-trip measurement at the handshake: the guest answers each ping with a pong.
struct Ping {
  std::uint32_t sequence = 0;
  bool operator==(const Ping&) const = default;
};
struct Pong {
  std::uint32_t sequence = 0;
  bool operator==(const Pong&) const = default;
};

// The keys typed on the sender's machine at a run of polls in a row (often none at each), and
// the acknowledgement of the other's. Every poll sends one, unreliably: it repeats every poll
// the other machine has not acknowledged yet, so a lost packet costs nothing once the next one
// arrives.
struct Keys {
  std::uint32_t ack = 0;    // the latest poll whose keys the sender has, all of them in order
  std::uint32_t first = 1;  // the poll of polls[0], from 1
  // Up to 64 polls, each at most 15 key texts; none when all are acknowledged (then the packet
  // only acknowledges, and says the sender is there).
  std::vector<std::vector<std::string>> polls;
  // The latest change of the input delay the sender knows of: from the keys typed at poll
  // `delayFrom` on, keys take effect `delay` polls later (both 0: none yet). The host's change
  // travels with its keys, so the guest has it before it has any keys it applies to.
  std::uint32_t delayFrom = 0;
  std::uint8_t delay = 0;
  bool operator==(const Keys&) const = default;
};

// Bytes a packet of keys takes besides its polls.
constexpr std::size_t kKeysHeader = 15;
// Bytes one poll of `keys` adds to a packet of keys. Called by the sender to keep within
// kMaxKeysPacket.
std::size_t PollBytes(const std::vector<std::string>& keys);

// A fingerprint of the whole game at one poll, for finding that the two games differ.
struct Hash {
  std::uint32_t poll = 0;
  std::uint64_t hash = 0;
  bool operator==(const Hash&) const = default;
};

// The sender stops. Keys of polls up to `lastPoll` were all sent before this; it repeats them
// until they are acknowledged or it gives up.
struct Bye {
  enum class Reason : std::uint8_t {
    kEnded = 1,   // the game ended on its own (a script used up): the other ends quietly too
    kLeft = 2,    // the player closed the window or stopped the program
    kDesync = 3,  // the sender found the two games differ at `desyncPoll`
  };
  Reason reason = Reason::kLeft;
  std::uint32_t lastPoll = 0;
  std::uint32_t desyncPoll = 0;
  bool operator==(const Bye&) const = default;
};

using Message =
    std::variant<Hello, Welcome, Refuse, Ping, Pong, Keys, Hash, Bye, Challenge, Answer>;

// The bytes of a message. Called by the transport before sending.
std::vector<std::uint8_t> Encode(const Message& message);

// The message in `bytes`, or nothing when they are not exactly one well-formed message.
// Called on every packet that arrives.
std::optional<Message> Decode(std::span<const std::uint8_t> bytes);

}  // namespace velmora::net
