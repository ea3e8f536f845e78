#include "platform/online/room_code.h"

#include <sodium.h>

#include <cstring>

namespace velmora::online {

namespace {

constexpr std::size_t kSymbols = sizeof kCodeAlphabet - 1;

bool StartSodium() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// The symbol `c` stands for, in either case; nothing when it is none of the code's.
std::optional<char> Symbol(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (c == '\0' || std::memchr(kCodeAlphabet, c, kSymbols) == nullptr) return std::nullopt;
  return c;
}

// Every room's salt: the code is the only secret, and both sides must make the same keys from
// it before they have said a word to each other.
constexpr char kRoomSalt[crypto_pwhash_SALTBYTES + 1] = "velmora-room-v1!";

}  // namespace

std::string MakeRoomCode() {
  if (!StartSodium()) return {};
  std::string code;
  for (int i = 0; i < 6; ++i) {
    if (i == 3) code += '-';
    code += kCodeAlphabet[randombytes_uniform(kSymbols)];
  }
  return code;
}

std::optional<std::string> ReadRoomCode(const std::string& text) {
  if (text.size() != 7 || text[3] != '-') return std::nullopt;
  std::string code = text;
  for (std::size_t i = 0; i < code.size(); ++i) {
    if (i == 3) continue;
    const std::optional<char> symbol = Symbol(code[i]);
    if (!symbol) return std::nullopt;
    code[i] = *symbol;
  }
  return code;
}

std::optional<RoomKeys> DeriveRoomKeys(const std::string& code) {
  const std::optional<std::string> shown = ReadRoomCode(code);
  if (!shown || !StartSodium()) return std::nullopt;
  const std::string symbols = shown->substr(0, 3) + shown->substr(4);
  unsigned char out[80];
  if (crypto_pwhash(out, sizeof out, symbols.data(), symbols.size(),
                    reinterpret_cast<const unsigned char*>(kRoomSalt),
                    crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                    crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return std::nullopt;
  }
  RoomKeys keys;
  char hex[2 * 16 + 1];
  sodium_bin2hex(hex, sizeof hex, out, 16);
  keys.roomId = hex;
  std::memcpy(keys.signalKey.bytes.data(), out + 16, 32);
  std::memcpy(keys.gameKey.bytes.data(), out + 48, 32);
  sodium_memzero(out, sizeof out);
  return keys;
}

}  // namespace velmora::online
