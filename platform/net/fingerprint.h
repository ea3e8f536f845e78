#pragma once
// Fingerprints for the handshake and for finding that two games have drifted apart.

#include <cstdint>

namespace velmora::net {

// A 64-bit hash of everything the game's future depends on: GameState, the random generator,
// the key queue, the screen's pixels and the palette. Equal on two machines exactly when they
// play the same game (up to hash collisions). Called every 140 polls.
std::uint64_t StateHash();

// A 64-bit hash of the game's data files as the game reads them (a missing file reads as
// empty). Two copies playing together need the same data. Called before the handshake; a
// missing data folder ends the program as starting the game would.
std::uint64_t DataHash();

}  // namespace velmora::net
