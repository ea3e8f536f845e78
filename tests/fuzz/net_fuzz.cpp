// libFuzzer target for the decoder of network packets, which come from another machine and
// are trusted in nothing. Besides never crashing, the decoder must accept only what the game
// itself would send: a packet it reads is exactly the encoding of the message it read. The
// seal of a game with a password takes the same packets first: none of them opens without
// the game's key, whether it came in order or as a datagram of keys. A packet of keys read
// carries no change of the input delay, or one from a poll of the game to a delay the game
// could play with: the lockstep takes those as they are.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <variant>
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
  if (const auto* keys = std::get_if<velmora::net::Keys>(&*message)) {
    const bool none = keys->delayFrom == 0 && keys->delay == 0;
    const bool playable =
        keys->delayFrom != 0 && keys->delay >= 2 && keys->delay <= velmora::net::kMaxDelay;
    if (!none && !playable) {
      std::fprintf(stderr, "net fuzz: a packet of keys read with a delay the game cannot use\n");
      std::abort();
    }
  }
  return 0;
}
