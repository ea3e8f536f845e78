// The seal's answers for fixed inputs, one a line: built natively on Debian's libsodium and for
// node on the page's (libsodium-wrappers-sumo, through the page's stand-in for libsodium's
// functions), so seal_vectors.test.mjs can check that the page's keys and tags are the
// desktop's to the byte.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/net/seal.h"

namespace {

using velmora::net::Key;

std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string text;
  char pair[3];
  for (std::uint8_t byte : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    text += pair;
  }
  return text;
}

// `size` bytes counting up from `first`.
std::vector<std::uint8_t> Bytes(std::size_t size, std::uint8_t first) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
  return bytes;
}

Key KeyFrom(std::uint8_t first) {
  Key key;
  const std::vector<std::uint8_t> bytes = Bytes(key.bytes.size(), first);
  std::copy(bytes.begin(), bytes.end(), key.bytes.begin());
  return key;
}

void Line(const std::string& name, const std::string& value) {
  std::printf("%s %s\n", name.c_str(), value.c_str());
}

}  // namespace

int main() {
  using namespace velmora::net;
  // The password's key: empty, plain, and a word with bytes beyond ASCII.
  for (const std::string word : {"", "velmora", "h\xc3\xa9las et \xe2\x82\xac"}) {
    const std::optional<Key> key = PasswordKey(word);
    Line("password[" + word + "]", key ? Hex(key->bytes) : "none");
  }
  // One game's keys from a room's key and both sides' nonces.
  for (std::uint8_t first : {0, 7, 200}) {
    Nonce host{}, guest{};
    const std::vector<std::uint8_t> h = Bytes(host.size(), first), g = Bytes(guest.size(), 99);
    std::copy(h.begin(), h.end(), host.begin());
    std::copy(g.begin(), g.end(), guest.begin());
    const GameKeys keys = MakeGameKeys(KeyFrom(first), host, guest);
    Line("keys[" + std::to_string(first) + "]", Hex(keys.proof.bytes) + " " +
                                                    Hex(keys.hostToGuest.bytes) + " " +
                                                    Hex(keys.guestToHost.bytes));
  }
  // Proofs of transcripts of several sizes (a hash's block is 128 bytes), and their checks.
  const Key proofKey = KeyFrom(42);
  for (std::size_t size : {0, 1, 127, 128, 129, 1000}) {
    const std::vector<std::uint8_t> transcript = Bytes(size, 3);
    const Proof proof = Prove(proofKey, transcript);
    Proof wrong = proof;
    wrong[31] ^= 1;
    Line("proof[" + std::to_string(size) + "]",
         Hex(proof) + " holds " + (ProofHolds(proofKey, transcript, proof) ? "yes" : "no") +
             " flipped " + (ProofHolds(proofKey, transcript, wrong) ? "yes" : "no"));
  }
  // Packets in order and datagrams, sealed on one side and opened on the other.
  PacketSeal host(KeyFrom(1), KeyFrom(2)), guest(KeyFrom(2), KeyFrom(1));
  for (std::size_t i = 0; i < 3; ++i) {
    const std::vector<std::uint8_t> packet = host.Seal(Bytes(5 + 40 * i, 9));
    const auto opened = guest.Open(packet);
    Line("sealed[" + std::to_string(i) + "]", Hex(packet) + " opens " + (opened ? "yes" : "no"));
  }
  for (std::size_t i = 0; i < 2; ++i) {
    std::vector<std::uint8_t> datagram = guest.SealDatagram(Bytes(12, 50));
    const auto opened = host.OpenDatagram(datagram);
    const auto again = host.OpenDatagram(datagram);
    Line("datagram[" + std::to_string(i) + "]",
         Hex(datagram) + " opens " + (opened ? "yes" : "no") + " again " + (again ? "yes" : "no"));
  }
  // Random nonces: never all zeros, never twice the same.
  const Nonce a = RandomNonce(), b = RandomNonce();
  const bool zero = a == Nonce{} || b == Nonce{};
  Line("random", zero ? "zero" : a == b ? "repeated" : "fresh");
  return 0;
}
