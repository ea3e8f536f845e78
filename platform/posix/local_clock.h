#pragma once
// The machine's local time of day, which the window and the web page answer the game's clock
// with when it reseeds its random numbers.

namespace velmora {

// Seconds since local midnight, in whole hundredths, as a PC's clock gave them.
double LocalSecondsSinceMidnight();

}  // namespace velmora
