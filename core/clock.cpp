#include "core/clock.h"

#include <cmath>

#include "core/platform.h"
#include "core/recorder.h"

namespace velmora {

namespace {

// PCG32 (XSH RR) with a fixed stream; integer arithmetic only, so it is exact everywhere.
constexpr std::uint64_t kMultiplier = 6364136223846793005ULL;
constexpr std::uint64_t kIncrement = 1442695040888963407ULL;
constexpr std::uint64_t kStartState = 0x853c49e6748fea9bULL;

struct Generator {
  std::uint64_t state = kStartState;
  std::uint64_t calls = 0;
};
Generator generator;

std::uint32_t Next() {
  std::uint64_t old = generator.state;
  generator.state = old * kMultiplier + kIncrement;
  auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
  auto rot = static_cast<std::uint32_t>(old >> 59u);
  return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

}  // namespace

float ClockSeconds() {
  double seconds = CurrentBackend().ClockSeconds();
  if (InputListener* listener = CurrentInputListener()) listener->ClockRead(seconds);
  return static_cast<float>(seconds);
}

void Randomize(float seed) {
  // The clock has hundredths of a second: seed from the whole number of hundredths, so the
  // same reading always gives the same sequence.
  auto hundredths = static_cast<std::uint64_t>(std::llround(static_cast<double>(seed) * 100.0));
  generator.state = 0;
  Next();
  generator.state += kStartState ^ (hundredths * 0x9E3779B97F4A7C15ULL);
  Next();
}

float Random() {
  ++generator.calls;
  return static_cast<float>(Next() >> 8) * (1.0f / 16777216.0f);
}

void ResetRandom() {
  generator = Generator{};
}

std::uint64_t RandomCalls() {
  return generator.calls;
}

std::uint64_t RandomState() {
  return generator.state;
}

}  // namespace velmora
