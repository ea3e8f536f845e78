/*
 * Reduces the game's live state, or its data files, to one 64-bit number that two machines can
 * compare. Both functions feed a fresh hasher in a fixed order, and each byte changes the running
 * value, so adding or reordering a field changes the result. StateHash only reads the shared game
 * globals.
 */
#include "platform/net/fingerprint.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/files.h"
#include "core/game_state.h"
#include "core/keyboard.h"
#include "core/screen.h"

namespace velmora::net {

namespace {

// 64-bit FNV-1a: small, and more than enough to tell two game states apart.
class Fnv {
 public:
  void Bytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
      hash_ ^= p[i];
      hash_ *= 0x100000001b3ULL;
    }
  }
  // Hashes the bytes as they lie in memory, so equal numbers match only between machines of the
  // same byte order.
  void U64(std::uint64_t v) { Bytes(&v, sizeof v); }
  // The float's bits (the web build's C++ library has no std::bit_cast).
  void Float(float f) {
    // Comparing bits is stricter than ==: 0.0 and -0.0 hash differently.
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    U64(bits);
  }
  void Text(std::string_view text) {
    // The length goes first so that "ab", "c" and "a", "bc" give different input.
    U64(text.size());
    Bytes(text.data(), text.size());
  }
  std::uint64_t Value() const { return hash_; }

 private:
  std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

// Every file the game reads, and a length that covers the longest read the game makes.
constexpr const char* kDataFiles[] = {"gfx\\title01.pal", "gfx\\palette.pal", "gfx\\title01.rec",
                                      "gfx\\butt01.rec",  "gfx\\butt02.rec",  "gfx\\butt03.rec",
                                      "gfx\\butt04.rec",  "gfx\\ball00.rec"};
constexpr std::size_t kReadLength = 65536;

}  // namespace

std::uint64_t StateHash() {
  Fnv h;
  for (const StateField& field : StateFields()) h.Float(gs.*field.member);
  for (const auto& frame : gs.paddlePix)
    for (const auto& column : frame)
      for (float v : column) h.Float(v);
  for (const auto& column : gs.ballPix)
    for (float v : column) h.Float(v);
  h.U64(RandomState());
  // Pop removes keys, so the loop drains a copy and the game keeps its pending input.
  KeyQueue queue = keyQueue;
  h.U64(queue.Size());
  while (queue.Size() > 0) h.Text(queue.Pop());
  h.U64(display.mode == ScreenMode::kGraphics ? 1 : 0);
  h.Bytes(display.pixels.data(), display.pixels.size());
  for (const Rgb6& c : display.palette) {
    const unsigned char rgb[3] = {c.r, c.g, c.b};
    h.Bytes(rgb, 3);
  }
  for (const std::string& line : display.textLines) h.Text(line);
  return h.Value();
}

std::uint64_t DataHash() {
  Fnv h;
  for (const char* name : kDataFiles) {
    DataFile file = OpenFile(name);
    std::vector<std::uint8_t> bytes = ReadBytes(file, kReadLength);
    Close(file);
    // The name marks where each file starts, so bytes moved from one file to the next still change
    // the hash.
    h.Text(name);
    h.Bytes(bytes.data(), bytes.size());
  }
  return h.Value();
}

}  // namespace velmora::net
