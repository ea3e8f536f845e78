#include "platform/posix/local_clock.h"

#include <chrono>
#include <ctime>

namespace velmora {

double LocalSecondsSinceMidnight() {
  using std::chrono::system_clock;
  const system_clock::time_point now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  auto hundredths = std::chrono::duration_cast<std::chrono::milliseconds>(
                        now - system_clock::from_time_t(seconds))
                        .count() /
                    10;
  if (hundredths < 0 || hundredths > 99) hundredths = 0;
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
         static_cast<double>(hundredths) / 100.0;
}

}  // namespace velmora
