#pragma once
// The round trip to the partner, measured from what the connection carries anyway, for a
// transport that has no measure of its own: each ping and its pong at the handshake, and in
// play each poll's keys and the first acknowledgement that covers them. An acknowledgement
// waits for the partner's next poll, so a sample may be up to one poll long; the smoothing
// (as TCP's: seven eighths of the old value, one eighth of the sample) evens that out.

#include <cstdint>
#include <deque>
#include <utility>

#include "platform/net/transport.h"
#include "platform/net/wire.h"

namespace velmora::net {

class RoundTripMeter {
 public:
  // Notes `message` as sent at `now`.
  void Sent(const Message& message, Clock::time_point now);
  // Notes `message` as arrived at `now`; it may complete a round trip.
  void Arrived(const Message& message, Clock::time_point now);
  // The smoothed round trip in milliseconds, 0 before the first sample (the guest takes the
  // host's measurement from the welcome until it has its own).
  int Ms() const;

 private:
  void Sample(double ms);

  std::deque<std::pair<std::uint32_t, Clock::time_point>> pings_;  // sequence, sent
  std::deque<std::pair<std::uint32_t, Clock::time_point>> polls_;  // newest poll sent, when
  double smoothedMs_ = 0;
  bool measured_ = false;
};

}  // namespace velmora::net
