// libFuzzer target for the decoder of network packets, which come from another machine and
// are trusted in nothing. Besides never crashing, the decoder must accept only what the game
// itself would send: a packet it reads is exactly the encoding of the message it read. The
// seal of a game with a password takes the same packets first: none of them opens without
// the game's key, whether it came in order or as a datagram of keys.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/net/seal.h"
#include "platform/net/wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static velmora::net::PacketSeal seal(velmora::net::Key{}, velmora::net::Key{});
  if (seal.Open({data, size}) || seal.OpenDatagram({data, size})) {
    std::fprintf(stderr, "net fuzz: a packet opened without the key it was sealed with\n");
    std::abort();
  }
  std::optional<velmora::net::Message> message = velmora::net::Decode({data, size});
  if (!message) return 0;
  const std::vector<std::uint8_t> again = velmora::net::Encode(*message);
  if (again.size() != size || !std::equal(again.begin(), again.end(), data)) {
    std::fprintf(stderr, "net fuzz: a packet read as a message that is written otherwise\n");
    std::abort();
  }
  return 0;
}
