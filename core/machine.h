#pragma once
// The whole machine back to program start, in one call.

namespace velmora {

// Puts everything the game and its services keep between calls back as it is when the
// program starts: the game state, the display (text mode, all black), the random generator,
// the key queue, the data folders (none) and the input listener (none). The installed backend
// and file system stay: they are what the machine runs on, chosen by whoever calls this.
// Called by the command line before it sets the machine up, by every test fixture, by the
// benchmark and by the loader fuzzer.
void ResetMachine();

}  // namespace velmora
