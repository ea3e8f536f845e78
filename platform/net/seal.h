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

// Bytes added to every sealed packet.
constexpr std::size_t kSealBytes = 32;

// Tags one direction's packets and checks the other's. Each tag covers the packet's bytes and
// its number in its direction, so a packet recorded earlier cannot be played again, nor one
// sent the other way turned back.
class PacketSeal {
 public:
  PacketSeal(const Key& sending, const Key& receiving);
  // The packet to send: `bytes` and their tag. Numbers the packet.
  std::vector<std::uint8_t> Seal(std::span<const std::uint8_t> bytes);
  // The bytes of a packet whose tag holds for the next number expected, or nothing.
  std::optional<std::vector<std::uint8_t>> Open(std::span<const std::uint8_t> packet);

 private:
  Key sending_, receiving_;
  std::uint64_t sent_ = 0, opened_ = 0;
};

}  // namespace velmora::net
