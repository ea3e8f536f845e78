/*
 * Derives the keys of a password game, then tags and checks its packets. The password becomes one
 * key through a slow hash; that key and the two nonces give three more, one for the handshake's
 * proof and one for each direction. PacketSeal numbers what it sends and checks what it receives,
 * so the two ends must hold their keys crosswise, and ordered packets must be opened in the order
 * they were sealed. Tags authenticate the bytes but do not hide them.
 */
#include "platform/net/seal.h"

#include <sodium.h>

#include <algorithm>

namespace velmora::net {

namespace {

bool StartSodium() {
  // The static is initialised once, even with several threads calling. sodium_init returns 1 when
  // the library was already started, so only a negative result is a failure.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// The salt of the password's hash. It is fixed, so both sides make the same key before they
// have said anything, and the host spends the slow hash once, not once for every stranger.
constexpr char kSalt[crypto_pwhash_SALTBYTES + 1] = "velmora lobby 2!";
// The context of the keys derived from one game's secret.
constexpr char kContext[crypto_kdf_CONTEXTBYTES + 1] = "VLMRGAME";

// What a tag is for, so that none holds for another use: the packets in order (and the
// handshake's proof, made with a key of its own), and the datagrams.
enum class Stream : std::uint8_t { kOrdered = 0, kDatagrams = 1 };

// Lowest byte first whatever the machine's own byte order, so both ends tag and read the same
// eight bytes: 258 becomes 2, 1, then six zeros.
void PutNumber(std::uint64_t number, std::uint8_t* out) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(number >> (8 * i));
}

std::uint64_t GetNumber(const std::uint8_t* in) {
  std::uint64_t number = 0;
  for (int i = 0; i < 8; ++i) number |= std::uint64_t{in[i]} << (8 * i);
  return number;
}

Proof Tag(const Key& key, Stream stream, std::uint64_t number,
          std::span<const std::uint8_t> bytes) {
  // The stream and number take a fixed nine bytes ahead of the data, so where they end and the
  // data begins is never ambiguous.
  std::uint8_t counter[9];
  counter[0] = static_cast<std::uint8_t>(stream);
  PutNumber(number, counter + 1);
  crypto_auth_hmacsha512256_state state;
  crypto_auth_hmacsha512256_init(&state, key.bytes.data(), key.bytes.size());
  crypto_auth_hmacsha512256_update(&state, counter, sizeof counter);
  crypto_auth_hmacsha512256_update(&state, bytes.data(), bytes.size());
  Proof tag;
  crypto_auth_hmacsha512256_final(&state, tag.data());
  sodium_memzero(&state, sizeof state);
  return tag;
}

}  // namespace

Key::~Key() {
  sodium_memzero(bytes.data(), bytes.size());
}

std::optional<Key> PasswordKey(const std::string& word) {
  if (!StartSodium()) return std::nullopt;
  Key key;
  if (crypto_pwhash(key.bytes.data(), key.bytes.size(), word.data(), word.size(),
                    reinterpret_cast<const unsigned char*>(kSalt),
                    crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                    crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return std::nullopt;
  }
  return key;
}

Nonce RandomNonce() {
  Nonce nonce;
  if (StartSodium()) randombytes_buf(nonce.data(), nonce.size());
  return nonce;
}

GameKeys MakeGameKeys(const Key& password, const Nonce& host, const Nonce& guest) {
  StartSodium();
  Key secret;
  crypto_generichash_state state;
  crypto_generichash_init(&state, password.bytes.data(), password.bytes.size(),
                          secret.bytes.size());
  // Host first on both machines: the order goes into the hash, so swapped nonces would give the
  // two sides different keys.
  crypto_generichash_update(&state, host.data(), host.size());
  crypto_generichash_update(&state, guest.data(), guest.size());
  crypto_generichash_final(&state, secret.bytes.data(), secret.bytes.size());
  sodium_memzero(&state, sizeof state);
  GameKeys keys;
  // Ids 1, 2 and 3 go to the keys in list order. Both sides must keep that order, or a tag made by
  // one would not hold at the other.
  int id = 1;
  for (Key* key : {&keys.proof, &keys.hostToGuest, &keys.guestToHost}) {
    crypto_kdf_derive_from_key(key->bytes.data(), key->bytes.size(), id++, kContext,
                               secret.bytes.data());
  }
  return keys;
}

Proof Prove(const Key& key, std::span<const std::uint8_t> transcript) {
  return Tag(key, Stream::kOrdered, 0, transcript);
}

bool ProofHolds(const Key& key, std::span<const std::uint8_t> transcript, const Proof& proof) {
  const Proof expected = Tag(key, Stream::kOrdered, 0, transcript);
  return crypto_verify_32(expected.data(), proof.data()) == 0;
}

PacketSeal::PacketSeal(const Key& sending, const Key& receiving)
    : sending_(sending), receiving_(receiving) {}

std::vector<std::uint8_t> PacketSeal::Seal(std::span<const std::uint8_t> bytes) {
  const Proof tag = Tag(sending_, Stream::kOrdered, sent_++, bytes);
  std::vector<std::uint8_t> packet(bytes.begin(), bytes.end());
  packet.insert(packet.end(), tag.begin(), tag.end());
  return packet;
}

std::optional<std::vector<std::uint8_t>> PacketSeal::Open(std::span<const std::uint8_t> packet) {
  if (packet.size() < kSealBytes) return std::nullopt;
  const auto bytes = packet.first(packet.size() - kSealBytes);
  Proof tag;
  std::copy(packet.end() - kSealBytes, packet.end(), tag.begin());
  const Proof expected = Tag(receiving_, Stream::kOrdered, opened_, bytes);
  if (crypto_verify_32(expected.data(), tag.data()) != 0) return std::nullopt;
  // Raised only after the tag holds, so a forged packet does not shift the count and the next
  // genuine one still opens.
  ++opened_;
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> PacketSeal::SealDatagram(std::span<const std::uint8_t> bytes) {
  const std::uint64_t number = ++datagramsSent_;  // from 1
  const Proof tag = Tag(sending_, Stream::kDatagrams, number, bytes);
  std::vector<std::uint8_t> packet(bytes.begin(), bytes.end());
  packet.resize(bytes.size() + 8);
  PutNumber(number, packet.data() + bytes.size());
  packet.insert(packet.end(), tag.begin(), tag.end());
  return packet;
}

std::optional<std::vector<std::uint8_t>> PacketSeal::OpenDatagram(
    std::span<const std::uint8_t> packet) {
  if (packet.size() < kDatagramSealBytes) return std::nullopt;
  const auto bytes = packet.first(packet.size() - kDatagramSealBytes);
  const std::uint64_t number = GetNumber(packet.data() + bytes.size());
  if (number == 0) return std::nullopt;
  // Already opened, or so far behind that nobody can tell: the keys it carries have been
  // repeated since anyway.
  if (number <= latestDatagram_) {
    const std::uint64_t behind = latestDatagram_ - number;
    // With 10 the latest, number 7 is 3 behind and bit 3 tells whether it has opened. The range
    // test comes first because shifting a 64-bit value by 64 or more is undefined.
    if (behind >= kDatagramWindow || (openedBehind_ >> behind) & 1) return std::nullopt;
  }
  Proof tag;
  std::copy(packet.end() - kSealBytes, packet.end(), tag.begin());
  const Proof expected = Tag(receiving_, Stream::kDatagrams, number, bytes);
  if (crypto_verify_32(expected.data(), tag.data()) != 0) return std::nullopt;
  // The window moves only for a datagram whose tag held; otherwise a made-up high number would
  // push genuine ones out of it.
  if (number > latestDatagram_) {
    const std::uint64_t ahead = number - latestDatagram_;
    // Going from 10 to 13 moves the bits up by 3, so the old latest sits at bit 3; a jump of 64 or
    // more leaves no earlier number in reach.
    openedBehind_ = ahead >= kDatagramWindow ? 0 : openedBehind_ << ahead;
    openedBehind_ |= 1;
    latestDatagram_ = number;
  } else {
    openedBehind_ |= std::uint64_t{1} << (latestDatagram_ - number);
  }
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace velmora::net
