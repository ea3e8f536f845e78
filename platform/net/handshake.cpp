#include "platform/net/handshake.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

namespace velmora::net {

namespace {

// Enough pings that a few late answers (a busy machine, one lost datagram) fall outside the
// spread the delay is chosen from.
constexpr int kPings = 16;
constexpr auto kSilence = std::chrono::seconds(10);
constexpr int kWaitSliceMs = 20;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

Handshake Failed(std::string error, int status = 1) {
  Handshake result;
  result.error = std::move(error);
  result.status = status;
  return result;
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

// Why the guest's copy cannot play with the host's, or "" when it can. Sets `reason`.
std::string Mismatch(const Hello& hello, const Identity& self, Refuse::Reason* reason) {
  if (hello.protocol != kProtocol || hello.version != self.version) {
    *reason = Refuse::Reason::kVersion;
    return "player 2 runs " + hello.version + " and this is " + self.version +
           ": both players need the same version of the game";
  }
  if (hello.dataHash != self.dataHash) {
    *reason = Refuse::Reason::kData;
    return "player 2's data files (gfx/) differ from these: both players need the same data";
  }
  return {};
}

// The host's side: waits for a guest that can play, measures the round trip, sends the start.
Handshake Host(const HandshakeOptions& options, const Identity& self, std::uint32_t clock,
               const WaitingCallback& waiting) {
  std::string error;
  std::unique_ptr<Link> link = Link::Listen(options.bind, options.port, options.lag, &error);
  if (!link) return Failed(error);
  link->SetFullRefusal(Refuse{Refuse::Reason::kFull, self.version, self.dataHash});
  const int port = link->Port();
  const std::vector<std::string> addresses = LocalAddresses();
  std::fprintf(stderr, "velmora: waiting for player 2 on port %d%s%s\n", port,
               addresses.empty() ? "" : "; this machine is ", Joined(addresses).c_str());
  std::vector<std::string> lines = {"Waiting for player 2 on port " + std::to_string(port) + "..."};
  if (!addresses.empty()) {
    lines.push_back("");
    lines.push_back("This machine's addresses:");
    for (const std::string& address : addresses) lines.push_back(address);
  }

  bool candidate = false;
  Clock::time_point candidateSince;
  for (;;) {
    waiting(lines);
    std::optional<Event> event = link->Wait(kWaitSliceMs);
    if (candidate && !event && Clock::now() - candidateSince > kSilence) {
      link->DropPartner();  // connected but never introduced itself
      candidate = false;
    }
    if (!event) continue;
    if (event->kind == Event::Kind::kConnected) {
      candidate = true;
      candidateSince = Clock::now();
      continue;
    }
    if (event->kind == Event::Kind::kDisconnected) {
      candidate = false;
      continue;
    }
    const Hello* hello = std::get_if<Hello>(&event->message);
    if (!hello) continue;
    Refuse::Reason reason{};
    std::string why = Mismatch(*hello, self, &reason);
    if (!why.empty()) {
      link->Send(Refuse{reason, self.version, self.dataHash});
      link->Close(1000);
      return Failed(why);
    }

    // The round trip, one ping at a time.
    std::vector<double> trips;
    bool lost = false;
    for (std::uint32_t sequence = 1; sequence <= kPings && !lost; ++sequence) {
      const Clock::time_point sent = Clock::now();
      link->Send(Ping{sequence});
      for (;;) {
        waiting(lines);
        std::optional<Event> answer = link->Wait(kWaitSliceMs);
        if (answer && answer->kind == Event::Kind::kDisconnected) {
          lost = true;
          break;
        }
        const Pong* pong = answer ? std::get_if<Pong>(&answer->message) : nullptr;
        if (pong && pong->sequence == sequence) {
          trips.push_back(MsSince(sent));
          break;
        }
        if (Clock::now() - sent > kSilence) {
          link->DropPartner();
          lost = true;
          break;
        }
      }
    }
    if (lost) {
      candidate = false;
      continue;
    }
    const RoundTrips measured = SummariseRoundTrips(trips);
    Handshake result;
    result.agreed.speed = options.speed;
    result.agreed.clock = clock % kHundredthsPerDay;
    result.agreed.roundTripMs = measured.medianMs;
    result.agreed.jitterMs = measured.spreadMs;
    result.agreed.delay = options.delay > 0  ? options.delay
                          : hello->delay > 0 ? hello->delay
                                             : ChooseDelay(result.agreed.roundTripMs,
                                                           result.agreed.jitterMs, options.speed);
    link->Send(Welcome{
        static_cast<std::uint16_t>(result.agreed.speed), result.agreed.clock,
        static_cast<std::uint8_t>(result.agreed.delay),
        static_cast<std::uint16_t>(std::min(65535.0, std::round(result.agreed.roundTripMs * 10)))});
    std::fprintf(stderr,
                 "velmora: player 2 joined; round trip %.1f ms, input delay %d polls (%.0f ms)\n",
                 result.agreed.roundTripMs, result.agreed.delay,
                 1000.0 * result.agreed.delay / result.agreed.speed);
    // The welcome takes half a round trip to arrive: start then, together with the guest.
    // Anything the guest sends meanwhile waits in the socket.
    std::this_thread::sleep_for(
        std::chrono::duration<double, std::milli>(result.agreed.roundTripMs / 2));
    result.link = std::move(link);
    result.status = 0;
    return result;
  }
}

// The guest's side: connects, introduces itself, answers pings and starts on the welcome.
Handshake Guest(const HandshakeOptions& options, const Identity& self,
                const WaitingCallback& waiting) {
  std::string error;
  std::unique_ptr<Link> link = Link::Connect(options.joinHost, options.port, options.lag, &error);
  if (!link) return Failed(error);
  const std::string where = options.joinHost + ":" + std::to_string(options.port);
  const std::vector<std::string> lines = {"Joining the game at " + where + "..."};
  const Clock::time_point start = Clock::now();
  bool connected = false;
  for (;;) {
    waiting(lines);
    std::optional<Event> event = link->Wait(kWaitSliceMs);
    if (!connected && Clock::now() - start > kSilence) {
      return Failed("cannot reach a game at " + where + " (no answer in 10 s)");
    }
    if (connected && Clock::now() - link->LastHeard() > kSilence) {
      return Failed("the host at " + where + " stopped answering");
    }
    if (!event) continue;
    if (event->kind == Event::Kind::kConnected) {
      connected = true;
      link->Send(Hello{kProtocol, self.version, self.dataHash,
                       static_cast<std::uint16_t>(options.speed),
                       static_cast<std::uint8_t>(options.delay)});
      continue;
    }
    if (event->kind == Event::Kind::kDisconnected) {
      return Failed(connected ? "the host at " + where + " closed the connection"
                              : "cannot reach a game at " + where);
    }
    const Message& message = event->message;
    if (const Ping* ping = std::get_if<Ping>(&message)) {
      link->Send(Pong{ping->sequence});
    } else if (const Refuse* refuse = std::get_if<Refuse>(&message)) {
      link->Close(500);
      switch (refuse->reason) {
        case Refuse::Reason::kVersion:
          return Failed("the host runs " + refuse->version + " and this is " + self.version +
                        ": both players need the same version of the game");
        case Refuse::Reason::kData:
          return Failed(
              "the host's data files (gfx/) differ from these: both players need the same data");
        case Refuse::Reason::kFull:
          return Failed("the game at " + where + " is full: it already has two players");
      }
    } else if (const Welcome* welcome = std::get_if<Welcome>(&message)) {
      Handshake result;
      result.agreed.speed = welcome->speed;
      result.agreed.clock = welcome->clock;
      result.agreed.delay = welcome->delay;
      result.agreed.roundTripMs = welcome->roundTrip / 10.0;
      if (welcome->speed != options.speed) {
        std::fprintf(stderr, "velmora: playing at the host's speed of %d passes per second\n",
                     welcome->speed);
      }
      std::fprintf(stderr, "velmora: joined the game at %s; input delay %d polls (%.0f ms)\n",
                   where.c_str(), welcome->delay, 1000.0 * welcome->delay / welcome->speed);
      result.link = std::move(link);
      result.status = 0;
      return result;
    }
  }
}

}  // namespace

int ChooseDelay(double roundTripMs, double jitterMs, int speed) {
  const double intervalMs = 1000.0 / speed;
  const int delay = static_cast<int>(std::ceil((roundTripMs / 2 + jitterMs) / intervalMs)) + 1;
  return std::clamp(delay, 2, kMaxDelay);
}

RoundTrips SummariseRoundTrips(std::vector<double> tripsMs) {
  std::sort(tripsMs.begin(), tripsMs.end());
  const std::size_t n = tripsMs.size();
  // An eighth of the answers at either end are left out of the spread: of 16 pings the two
  // slowest and the two fastest.
  const std::size_t cut = n / 8;
  return {tripsMs[n / 2], tripsMs[n - 1 - cut] - tripsMs[cut]};
}

Handshake Shake(const HandshakeOptions& options, const Identity& self,
                std::uint32_t clockHundredths, const WaitingCallback& waiting) {
  return options.host ? Host(options, self, clockHundredths, waiting)
                      : Guest(options, self, waiting);
}

std::vector<std::string> LocalAddresses() {
  std::vector<std::string> addresses;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return addresses;
  for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
    if (entry->ifa_flags & IFF_LOOPBACK) continue;
    char text[INET_ADDRSTRLEN];
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) addresses.push_back(text);
  }
  freeifaddrs(list);
  return addresses;
}

}  // namespace velmora::net
