// The round trip a transport without its own measure works out from what it carries.

#include "platform/net/round_trip_meter.h"

#include <gtest/gtest.h>

namespace velmora::net {
namespace {

using std::chrono::milliseconds;

Keys KeysOf(std::uint32_t first, std::size_t polls, std::uint32_t ack = 0) {
  return Keys{ack, first, std::vector<std::vector<std::string>>(polls), 0, 0};
}

TEST(RoundTripMeter, PingsAndAcknowledgedKeysGiveTheSmoothedRoundTrip) {
  const Clock::time_point t = Clock::now();
  struct Event {
    bool sent;
    Message message;
    int atMs;
  };
  struct Case {
    const char* name;
    std::vector<Event> events;
    int ms;
  } cases[] = {
      {"nothing yet", {}, 0},
      {"a ping and its pong", {{true, Ping{1}, 0}, {false, Pong{1}, 40}}, 40},
      {"a pong of another ping", {{true, Ping{1}, 0}, {false, Pong{2}, 40}}, 0},
      // The second sample moves the first an eighth of the way: 40 + (80 - 40) / 8.
      {"two pings, smoothed",
       {{true, Ping{1}, 0}, {false, Pong{1}, 40}, {true, Ping{2}, 100}, {false, Pong{2}, 180}},
       45},
      {"keys acknowledged", {{true, KeysOf(1, 3), 0}, {false, KeysOf(1, 0, 3), 30}}, 30},
      {"keys not yet all acknowledged", {{true, KeysOf(1, 3), 0}, {false, KeysOf(1, 0, 2), 30}}, 0},
      // A repeat of polls already sent starts no round trip of its own: the acknowledgement
      // answers the first sending.
      {"a repeat",
       {{true, KeysOf(1, 3), 0}, {true, KeysOf(1, 3), 20}, {false, KeysOf(1, 0, 3), 30}},
       30},
      // Keys that only acknowledge start nothing.
      {"an acknowledgement alone", {{true, KeysOf(1, 0, 5), 0}, {false, KeysOf(1, 0, 3), 30}}, 0},
      {"the host's figure until there is one's own", {{false, Welcome{140, 0, 2, 123}, 0}}, 12},
      {"one's own over the host's",
       {{false, Welcome{140, 0, 2, 900}, 0}, {true, Ping{1}, 0}, {false, Pong{1}, 20}},
       20},
  };
  for (const Case& c : cases) {
    RoundTripMeter meter;
    for (const Event& event : c.events) {
      if (event.sent) {
        meter.Sent(event.message, t + milliseconds(event.atMs));
      } else {
        meter.Arrived(event.message, t + milliseconds(event.atMs));
      }
    }
    EXPECT_EQ(meter.Ms(), c.ms) << c.name;
  }
}

}  // namespace
}  // namespace velmora::net
