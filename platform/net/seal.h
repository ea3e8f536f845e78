#pragma once
// The password of a private game, and what it protects: the guest proves it knows the word
// without sending it, and every packet after the handshake carries a tag made with a key of
// that one game, so nobody between the two machines can type keys for either player. Built on
// libsodium; any transport of the game's packets calls the same Seal and Open.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/net/wire.h"

namespace velmora::net {

// A secret key of 32 bytes; wiped when it goes.
class Key {
 public:
  Key() = default;
  ~Key();
  Key(const Key& other) = default;
  Key& operator=(const Key& other) = default;
  // The bytes, for the routines below.
  std::array<std::uint8_t, 32> bytes{};
};

// The key both sides make from the password (crypto_pwhash, slow to guess from), once before
// the handshake; nothing when libsodium cannot start or the memory is short.
std::optional<Key> PasswordKey(const std::string& word);

// Random bytes for a nonce. Called by each side at the handshake.
Nonce RandomNonce();

// The keys of one game, from the password's key and both sides' nonces.
struct GameKeys {
  Key proof;        // the guest's proof of the handshake
  Key hostToGuest;  // tags on the host's packets
  Key guestToHost;  // tags on the guest's packets
};

// Works out one game's keys. Called by both sides once the nonces are known.
GameKeys MakeGameKeys(const Key& password, const Nonce& host, const Nonce& guest);

// The tag proving that the sender of `transcript` knows the key (crypto_auth).
Proof Prove(const Key& key, std::span<const std::uint8_t> transcript);

// Whether `proof` is the tag of `transcript` under `key`, compared in constant time.
bool ProofHolds(const Key& key, std::span<const std::uint8_t> transcript, const Proof& proof);

// Bytes added to every sealed packet that travels in order.
constexpr std::size_t kSealBytes = 32;
// Bytes added to every sealed datagram: its number, then the tag.
constexpr std::size_t kDatagramSealBytes = 8 + kSealBytes;
// How far behind the latest datagram opened one may arrive and still open (once).
constexpr std::uint64_t kDatagramWindow = 64;

// Tags one direction's packets and checks the other's. Each tag covers the packet's bytes and
// its number in its direction, so a packet recorded earlier cannot be played again, nor one
// sent the other way turned back. The packets that arrive in order (the reliable channel) are
// numbered without saying so; the datagrams of keys, which may be lost or overtaken, carry
// their number, and each opens once, however late, within kDatagramWindow of the latest. The
// two are numbered apart, and neither's tag holds for the other.
class PacketSeal {
 public:
  PacketSeal(const Key& sending, const Key& receiving);
  // The packet to send in order: `bytes` and their tag. Numbers the packet.
  std::vector<std::uint8_t> Seal(std::span<const std::uint8_t> bytes);
  // The bytes of a packet whose tag holds for the next number expected, or nothing.
  std::optional<std::vector<std::uint8_t>> Open(std::span<const std::uint8_t> packet);
  // The datagram to send: `bytes`, their number and their tag. Numbers the datagram.
  std::vector<std::uint8_t> SealDatagram(std::span<const std::uint8_t> bytes);
  // The bytes of a datagram whose tag holds and whose number has not opened before and is not
  // too far behind, or nothing.
  std::optional<std::vector<std::uint8_t>> OpenDatagram(std::span<const std::uint8_t> packet);

 private:
  Key sending_, receiving_;
  std::uint64_t sent_ = 0, opened_ = 0;
  std::uint64_t datagramsSent_ = 0;
  std::uint64_t latestDatagram_ = 0;  // the highest number opened, 0 before the first
  std::uint64_t openedBehind_ = 0;    // bit i: latestDatagram_ - i has opened
};

}  // namespace velmora::net
