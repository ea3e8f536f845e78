#pragma once
// The clock and the random generator.

#include <cstdint>

namespace velmora {

// Seconds since midnight, with hundredths, from the backend. Seeds the generator after a miss.
float ClockSeconds();

// Reseeds Random from `seed` (seconds since midnight). Called after player 1 misses.
void Randomize(float seed);

// The next number of the generator, uniform in [0, 1). The sequence for a seed is the same on
// every platform and standard library: the generator is PCG32 and the number is its upper 24
// bits scaled by 2^-24. Called by the computer opponent and after player 1 misses.
float Random();

// Puts the generator back to the state it has at program start; called by ResetMachine and by
// tests.
void ResetRandom();

// How many times Random has been called since the last ResetRandom; for tests.
std::uint64_t RandomCalls();

}  // namespace velmora
