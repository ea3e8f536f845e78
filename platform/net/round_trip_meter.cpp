#include "platform/net/round_trip_meter.h"

#include <cmath>
#include <optional>

namespace velmora::net {

namespace {

// Far more than are ever waiting for an answer: the keys of a second of play at the fastest
// speed, or all the handshake's pings.
constexpr std::size_t kRemembered = 1024;

double MsOf(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

}  // namespace

void RoundTripMeter::Sent(const Message& message, Clock::time_point now) {
  if (const Ping* ping = std::get_if<Ping>(&message)) {
    pings_.emplace_back(ping->sequence, now);
    if (pings_.size() > kRemembered) pings_.pop_front();
  } else if (const Keys* keys = std::get_if<Keys>(&message); keys && !keys->polls.empty()) {
    // Only a poll sent for the first time starts a round trip: a repeat's answer may be the
    // acknowledgement of its first sending.
    const std::uint32_t newest = keys->first + static_cast<std::uint32_t>(keys->polls.size()) - 1;
    if (polls_.empty() || newest > polls_.back().first) {
      polls_.emplace_back(newest, now);
      if (polls_.size() > kRemembered) polls_.pop_front();
    }
  }
}

void RoundTripMeter::Arrived(const Message& message, Clock::time_point now) {
  if (const Pong* pong = std::get_if<Pong>(&message)) {
    for (auto it = pings_.begin(); it != pings_.end(); ++it) {
      if (it->first == pong->sequence) {
        Sample(MsOf(now - it->second));
        pings_.erase(pings_.begin(), it + 1);
        break;
      }
    }
  } else if (const Keys* keys = std::get_if<Keys>(&message)) {
    // The newest poll the acknowledgement covers gives the sample; older ones are answered too.
    std::optional<Clock::time_point> sent;
    while (!polls_.empty() && polls_.front().first <= keys->ack) {
      sent = polls_.front().second;
      polls_.pop_front();
    }
    if (sent) Sample(MsOf(now - *sent));
  } else if (const Welcome* welcome = std::get_if<Welcome>(&message); welcome && !measured_) {
    smoothedMs_ = welcome->roundTrip / 10.0;
  }
}

void RoundTripMeter::Sample(double ms) {
  smoothedMs_ = measured_ ? smoothedMs_ + (ms - smoothedMs_) / 8 : ms;
  measured_ = true;
}

int RoundTripMeter::Ms() const {
  return static_cast<int>(std::lround(smoothedMs_));
}

}  // namespace velmora::net
