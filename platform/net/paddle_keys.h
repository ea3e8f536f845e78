#pragma once
// Which keys steer which paddle in network play. Each player steers their own paddle with
// either key set they know from the single-keyboard game: A, Z, X, S or Up, Down, End and
// backslash. The host is player 1, so during a match the host's keys of either set become
// player 1's keys; the guest is player 2, so the guest's become player 2's. Every other key,
// and every key outside a match (the menus, the rounds screen, the exit question, the Enter
// waits), reaches the game unchanged from either side.

#include <string>

namespace velmora::net {

// The key the game sees for `key` typed by the host (`guest` false) or the guest, at a match
// pass's key poll (`inMatchPass`) or anywhere else. Both machines apply it to the same keys at
// the same poll, so they see the same keys.
std::string GameKey(const std::string& key, bool guest, bool inMatchPass);

}  // namespace velmora::net
