#pragma once
// Pacing: the game's loops run as fast as they can; these calls let the backend hold them to a
// steady rate in a window. The headless backend never waits.

namespace velmora {

// Called once at the top of every match pass.
void PacePass();
// Called by the opening wipe each time its lines move out by a column.
void PaceWipe();

}  // namespace velmora
