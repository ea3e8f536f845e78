#include "platform/net/handshake.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <thread>

namespace velmora::net {

namespace {

// The pings that measure the round trip go as datagrams, one every kPingEvery, so a lost one
// is only unanswered, never resent late to look like a slow network. At least kPings go, and
// more while fewer than kAnswers came back, up to kMostPings; an answer that comes later than
// kStragglerTrips of the usual round trips after the last ping is not waited for.
constexpr int kPings = 32;
constexpr std::size_t kAnswers = 16;
constexpr int kMostPings = 400;
constexpr auto kPingEvery = std::chrono::milliseconds(8);
constexpr double kStragglerTrips = 2;
constexpr auto kStragglerLeast = std::chrono::milliseconds(30);
constexpr auto kSilence = std::chrono::seconds(10);
// How long the waiting host gives a connection to introduce itself and answer the challenge,
// and an accepted guest to answer each ping, before it lets it go and waits for another: a
// stranger that says nothing holds nobody up for long.
constexpr auto kLobbyLimit = std::chrono::seconds(2);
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
  if (hello.protocol != kProtocol) {
    *reason = Refuse::Reason::kVersion;
    return "player 2 runs " + hello.version + ", whose network play differs from this one's (" +
           self.version + "): both players need the same version of the game";
  }
  if (hello.version != self.version) {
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

// Why a guest's answer was turned away, for the host's own output.
std::string PasswordMismatch(bool guestHasOne, bool hostHasOne) {
  if (guestHasOne && !hostHasOne) return "player 2 was given a password and this game has none";
  if (!guestHasOne && hostHasOne) return "player 2 has no password and this game has one";
  return "player 2 gave another password";
}

// What the guest's proof covers: everything said before it, so nothing of it can be changed
// on the way.
std::vector<std::uint8_t> Transcript(const Hello& hello, const Challenge& challenge,
                                     const Answer& answer) {
  std::vector<std::uint8_t> bytes = Encode(hello);
  const std::vector<std::uint8_t> asked = Encode(challenge);
  Answer bare = answer;
  bare.proof = {};
  const std::vector<std::uint8_t> answered = Encode(bare);
  bytes.insert(bytes.end(), asked.begin(), asked.end());
  bytes.insert(bytes.end(), answered.begin(), answered.end());
  return bytes;
}

// The host's pings to its new partner, and the round trips of those answered; nothing when the
// partner left or answered none for `limit`.
std::optional<std::vector<double>> MeasureRoundTrips(Link& link, Clock::duration limit,
                                                     const std::vector<std::string>& lines,
                                                     const WaitingCallback& waiting) {
  std::map<std::uint32_t, Clock::time_point> unanswered;
  std::vector<double> trips;
  std::uint32_t sent = 0;
  Clock::time_point nextPing = Clock::now();
  Clock::time_point heard = nextPing;  // the last answer, or the start
  Clock::time_point shown = nextPing - std::chrono::milliseconds(kWaitSliceMs);
  std::optional<Clock::time_point> until;  // once the last ping is out: the end of the wait
  for (;;) {
    Clock::time_point now = Clock::now();
    if (!until && now >= nextPing) {
      if (sent < kPings || (trips.size() < kAnswers && sent < kMostPings)) {
        unanswered[++sent] = now;
        link.SendUnreliable(Ping{sent});
        nextPing = now + kPingEvery;
      } else if (!trips.empty()) {
        std::vector<double> sorted = trips;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        const auto straggle = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double, std::milli>(kStragglerTrips * sorted[sorted.size() / 2]));
        until = now + std::max<Clock::duration>(straggle, kStragglerLeast);
      }
    }
    if (until && (now >= *until || unanswered.empty())) return trips;
    if (now - heard > limit) return std::nullopt;  // gone quiet: let it go
    if (now - shown >= std::chrono::milliseconds(kWaitSliceMs)) {
      waiting(lines);
      shown = now;
    }
    const Clock::time_point wake = until ? *until : nextPing;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now()).count();
    std::optional<Event> event =
        link.Wait(static_cast<int>(std::clamp<long>(left, 0, kWaitSliceMs)));
    if (!event) continue;
    if (event->kind == Event::Kind::kDisconnected) return std::nullopt;
    const Pong* pong = std::get_if<Pong>(&event->message);
    if (!pong) continue;
    if (auto ping = unanswered.find(pong->sequence); ping != unanswered.end()) {
      trips.push_back(MsSince(ping->second));
      unanswered.erase(ping);
      heard = Clock::now();
    }
  }
}

// A machine that connected to the waiting host and is not its partner yet.
struct Candidate {
  Clock::time_point since;
  std::optional<Hello> hello;
  Challenge challenge;
};

// The host's side: waits for a guest that can play, measures the round trip, sends the start.
Handshake Host(const HandshakeOptions& options, const Identity& self, std::uint32_t clock,
               const WaitingCallback& waiting) {
  std::string error;
  std::unique_ptr<Link> link = Link::Listen(options.bind, options.port, options.lag, &error);
  if (!link) return Failed(error);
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
  auto turnedAway = [](const std::string& why) {
    std::fprintf(stderr, "velmora: %s; turned away, still waiting\n", why.c_str());
  };
  // The pings go through this side's own lag, there and back in the worst case.
  const auto pongLimit =
      kLobbyLimit + std::chrono::milliseconds(2 * (options.lag.ms + options.lag.jitterMs));

  std::map<PeerId, Candidate> candidates;
  for (;;) {
    waiting(lines);
    std::optional<Event> event = link->Wait(kWaitSliceMs);
    for (auto it = candidates.begin(); it != candidates.end();) {
      if (Clock::now() - it->second.since > kLobbyLimit) {
        link->Drop(it->first);  // connected but never said what the game would
        it = candidates.erase(it);
      } else {
        ++it;
      }
    }
    if (!event) continue;
    if (event->kind == Event::Kind::kConnected) {
      candidates[event->peer] = Candidate{Clock::now(), std::nullopt, {}};
      continue;
    }
    auto found = candidates.find(event->peer);
    if (found == candidates.end()) continue;
    if (event->kind == Event::Kind::kDisconnected) {
      candidates.erase(found);
      continue;
    }
    Candidate& candidate = found->second;
    const Hello* hello = std::get_if<Hello>(&event->message);
    if (hello && !candidate.hello) {
      Refuse::Reason reason{};
      const std::string why = Mismatch(*hello, self, &reason);
      if (!why.empty()) {
        link->TurnAway(event->peer, Refuse{reason});
        candidates.erase(found);
        turnedAway(why);
        continue;
      }
      candidate.hello = *hello;
      candidate.challenge = Challenge{options.password.has_value(), RandomNonce()};
      link->SendTo(event->peer, candidate.challenge);
      continue;
    }
    const Answer* answer = std::get_if<Answer>(&event->message);
    if (!answer || !candidate.hello) {
      link->Drop(event->peer);  // something the game never says at this point
      candidates.erase(found);
      continue;
    }
    Verdict verdict = CheckAnswer(*candidate.hello, candidate.challenge, *answer, options.password);
    if (!verdict.ok) {
      link->TurnAway(event->peer, Refuse{Refuse::Reason::kPassword});
      candidates.erase(found);
      turnedAway(PasswordMismatch(answer->password, options.password.has_value()));
      continue;
    }
    const Hello guest = *candidate.hello;
    link->Accept(event->peer);
    candidates.clear();
    if (verdict.seal) link->SetSeal(std::move(verdict.seal));

    std::optional<std::vector<double>> trips = MeasureRoundTrips(*link, pongLimit, lines, waiting);
    if (!trips) {
      link->DropPartner();
      continue;  // back to waiting, for anyone
    }
    const RoundTrips measured = SummariseRoundTrips(*trips);
    Handshake result;
    result.agreed.speed = options.speed;
    result.agreed.clock = clock % kHundredthsPerDay;
    result.agreed.roundTripMs = measured.medianMs;
    result.agreed.jitterMs = measured.spreadMs;
    result.agreed.fixedDelay = options.delay > 0 || guest.delay > 0;
    result.agreed.delay = options.delay > 0 ? options.delay
                          : guest.delay > 0
                              ? guest.delay
                              : ChooseDelay(measured.lowMs, measured.spreadMs, options.speed);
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

// The guest's side: connects, introduces itself, answers the challenge and the pings, and
// starts on the welcome.
Handshake Guest(const HandshakeOptions& options, const Identity& self,
                const WaitingCallback& waiting) {
  std::string error;
  std::unique_ptr<Link> link = Link::Connect(options.joinHost, options.port, {}, &error);
  if (!link) return Failed(error);
  const std::string where = options.joinHost + ":" + std::to_string(options.port);
  const std::vector<std::string> lines = {"Joining the game at " + where + "..."};
  const Hello hello{kProtocol, self.version, self.dataHash,
                    static_cast<std::uint16_t>(options.speed),
                    static_cast<std::uint8_t>(options.delay)};
  const Clock::time_point start = Clock::now();
  bool connected = false;
  bool answered = false;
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
      link->Send(hello);
      continue;
    }
    if (event->kind == Event::Kind::kDisconnected) {
      return Failed(connected ? "the host at " + where + " closed the connection"
                              : "cannot reach a game at " + where);
    }
    const Message& message = event->message;
    if (const Challenge* challenge = std::get_if<Challenge>(&message); challenge && !answered) {
      answered = true;
      Reply reply = AnswerChallenge(hello, *challenge, options.password);
      link->Send(reply.answer);
      if (challenge->password != options.password.has_value()) {
        link->Close(500);
        return Failed(challenge->password
                          ? "the game at " + where +
                                " has a password: give the same one with --password or "
                                "VELMORA_NET_PASSWORD"
                          : "the game at " + where +
                                " has no password and this side was given one: both players "
                                "need the same");
      }
      if (reply.seal) link->SetSeal(std::move(reply.seal));
      link->SetLag(options.lag);
    } else if (const Ping* ping = std::get_if<Ping>(&message)) {
      // As the ping came: a datagram that may be lost, and is then only unanswered.
      link->SendUnreliable(Pong{ping->sequence});
    } else if (const Refuse* refuse = std::get_if<Refuse>(&message)) {
      link->Close(500);
      switch (refuse->reason) {
        case Refuse::Reason::kVersion:
          return Failed("the host runs another version of the game (this is " + self.version +
                        "): both players need the same version of the game");
        case Refuse::Reason::kData:
          return Failed(
              "the host's data files (gfx/) differ from these: both players need the same data");
        case Refuse::Reason::kFull:
          return Failed("the game at " + where + " is full: it already has two players");
        case Refuse::Reason::kPassword:
          return Failed("the game at " + where +
                        " turned this password away: both players need the same one");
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

Reply AnswerChallenge(const Hello& hello, const Challenge& challenge,
                      const std::optional<Key>& password) {
  Reply reply;
  reply.answer.password = password.has_value();
  reply.answer.nonce = RandomNonce();
  if (password && challenge.password) {
    const GameKeys keys = MakeGameKeys(*password, challenge.nonce, reply.answer.nonce);
    reply.answer.proof = Prove(keys.proof, Transcript(hello, challenge, reply.answer));
    reply.seal = std::make_unique<PacketSeal>(keys.guestToHost, keys.hostToGuest);
  }
  return reply;
}

Verdict CheckAnswer(const Hello& hello, const Challenge& challenge, const Answer& answer,
                    const std::optional<Key>& password) {
  Verdict verdict;
  if (answer.password != password.has_value() || challenge.password != password.has_value()) {
    return verdict;
  }
  if (!password) {
    verdict.ok = true;
    return verdict;
  }
  const GameKeys keys = MakeGameKeys(*password, challenge.nonce, answer.nonce);
  if (!ProofHolds(keys.proof, Transcript(hello, challenge, answer), answer.proof)) return verdict;
  verdict.ok = true;
  verdict.seal = std::make_unique<PacketSeal>(keys.hostToGuest, keys.guestToHost);
  return verdict;
}

RoundTrips SummariseRoundTrips(std::vector<double> tripsMs) {
  std::sort(tripsMs.begin(), tripsMs.end());
  const std::size_t n = tripsMs.size();
  // An eighth of the answers at either end are left out: of 16 answers the two slowest and the
  // two fastest. The delay is chosen from the eighth fastest and the spread above it.
  const std::size_t cut = n / 8;
  return {tripsMs[n / 2], tripsMs[cut], tripsMs[n - 1 - cut] - tripsMs[cut]};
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
