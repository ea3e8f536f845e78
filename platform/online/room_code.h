#pragma once
// The room code two players share to meet online ("7KX-4QF"), and the keys both sides make
// from it. The code is short enough to read over the phone, so it is stretched (crypto_pwhash)
// before anything is made from it: someone who sees the room's name on the rendezvous cannot
// cheaply work the code back out of it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/net/seal.h"

namespace velmora::online {

// The symbols of a code: letters and digits without the ones read alike (0 O, 1 I L).
inline constexpr char kCodeAlphabet[] = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";

// A new random code, shown as three symbols, a dash and three more.
std::string MakeRoomCode();

// The code in `text` as shown ("7KX-4QF"), when it is one: three symbols, a dash, three more,
// in either case. Anything else is nothing (it may be a machine's address).
std::optional<std::string> ReadRoomCode(const std::string& text);

// What both sides make from one code.
struct RoomKeys {
  std::string roomId;  // 32 hex digits: the room's name on the rendezvous
  net::Key signalKey;  // seals every message through the rendezvous
  net::Key gameKey;    // the game's password key for the handshake over the connection
};

// The keys of `code` (as ReadRoomCode gives it); nothing when libsodium cannot make them.
std::optional<RoomKeys> DeriveRoomKeys(const std::string& code);

}  // namespace velmora::online
