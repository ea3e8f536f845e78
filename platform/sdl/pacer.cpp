#include "platform/sdl/pacer.h"

#include <SDL_timer.h>
#include <time.h>

namespace velmora {

Ticks NowTicks() {
  return SDL_GetPerformanceCounter();
}

Ticks TicksPerSecond() {
  return SDL_GetPerformanceFrequency();
}

void SleepUntil(Ticks deadline) {
  // One sleep of the exact time that is left: the kernel's high-resolution timers wake us within
  // a few tens of microseconds (the timer slack is narrowed when the window opens), so there is
  // one wake-up per pass and no napping towards the deadline.
  const double perSecond = static_cast<double>(TicksPerSecond());
  for (Ticks now = NowTicks(); now < deadline; now = NowTicks()) {
    const double seconds = static_cast<double>(deadline - now) / perSecond;
    if (seconds < 20e-6) return;
    timespec wait{};
    wait.tv_sec = static_cast<time_t>(seconds);
    wait.tv_nsec = static_cast<long>((seconds - static_cast<double>(wait.tv_sec)) * 1e9);
    nanosleep(&wait, nullptr);
  }
}

}  // namespace velmora
