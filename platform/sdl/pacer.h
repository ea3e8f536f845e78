#pragma once
// The window's steady clock and its sleep; the pace itself is the live backend's (pace.h).

#include <cstdint>

namespace velmora {

// A steady clock reading in ticks (SDL's performance counter).
using Ticks = std::uint64_t;

// The steady clock now. Called by the backend.
Ticks NowTicks();
// Ticks per second of NowTicks.
Ticks TicksPerSecond();

// Sleeps until the steady clock reaches `deadline`, in one sleep of the time that is left.
// Called by the backend.
void SleepUntil(Ticks deadline);

}  // namespace velmora
