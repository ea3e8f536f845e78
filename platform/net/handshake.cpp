#include "platform/net/handshake.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <thread>

#include "platform/net/handshake_steps.h"

namespace velmora::net {

namespace steps {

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

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

Handshake Failed(std::string error, int status) {
  Handshake result;
  result.error = std::move(error);
  result.status = status;
  return result;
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
std::optional<std::vector<double>> MeasureRoundTrips(Transport& link, Clock::duration limit,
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
        link.Receive(static_cast<int>(std::clamp<long>(left, 0, kWaitSliceMs)));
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

// The host's step on `message` from the guest of `guest`: the challenge after a hello that can
// play, a refusal, or the guest accepted after a good answer; anything else is dropped (the game
// never says it at this point).
Step Introduce(Introduction& guest, const Message& message, const HandshakeOptions& options,
               const Identity& self) {
  Step step;
  const Hello* hello = std::get_if<Hello>(&message);
  if (hello && !guest.hello) {
    Refuse::Reason reason{};
    step.why = Mismatch(*hello, self, &reason);
    if (!step.why.empty()) {
      step.kind = Step::Kind::kRefuse;
      step.reply = Refuse{reason};
      return step;
    }
    guest.hello = *hello;
    guest.challenge = Challenge{options.password.has_value(), RandomNonce()};
    step.kind = Step::Kind::kReply;
    step.reply = guest.challenge;
    return step;
  }
  const Answer* answer = std::get_if<Answer>(&message);
  if (!answer || !guest.hello) return step;
  Verdict verdict = CheckAnswer(*guest.hello, guest.challenge, *answer, options.password);
  if (!verdict.ok) {
    step.kind = Step::Kind::kRefuse;
    step.reply = Refuse{Refuse::Reason::kPassword};
    step.why = PasswordMismatch(answer->password, options.password.has_value());
    return step;
  }
  step.kind = Step::Kind::kAccept;
  step.seal = std::move(verdict.seal);
  return step;
}

// The host's last steps with the accepted guest of `guest`: the round trip, one ping at a
// time, then the welcome with the chosen delay, and the wait for it to arrive. Nothing when the
// guest left or stopped answering.
std::optional<Agreement> MeasureAndWelcome(Transport& link, const HandshakeOptions& options,
                                           const Hello& guest, std::uint32_t clock,
                                           const std::vector<std::string>& lines,
                                           const WaitingCallback& waiting) {
  // The pings go through this side's own lag, there and back in the worst case.
  const auto pongLimit =
      kLobbyLimit + std::chrono::milliseconds(2 * (options.lag.ms + options.lag.jitterMs));
  std::optional<std::vector<double>> trips = MeasureRoundTrips(link, pongLimit, lines, waiting);
  if (!trips) return std::nullopt;
  const RoundTrips measured = SummariseRoundTrips(*trips);
  Agreement agreed;
  agreed.speed = options.speed;
  agreed.clock = clock % kHundredthsPerDay;
  agreed.roundTripMs = measured.medianMs;
  agreed.jitterMs = measured.spreadMs;
  agreed.fixedDelay = options.delay > 0 || guest.delay > 0;
  agreed.delay = options.delay > 0 ? options.delay
                 : guest.delay > 0 ? guest.delay
                                   : ChooseDelay(measured.lowMs, measured.spreadMs, options.speed);
  link.SendReliable(
      Welcome{static_cast<std::uint16_t>(agreed.speed), agreed.clock,
              static_cast<std::uint8_t>(agreed.delay),
              static_cast<std::uint16_t>(std::min(65535.0, std::round(agreed.roundTripMs * 10)))});
  std::fprintf(stderr,
               "velmora: player 2 joined; round trip %.1f ms, input delay %d polls (%.0f ms)\n",
               agreed.roundTripMs, agreed.delay, 1000.0 * agreed.delay / agreed.speed);
  // The welcome takes half a round trip to arrive: start then, together with the guest.
  // Anything the guest sends meanwhile waits on the connection.
  std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(agreed.roundTripMs / 2));
  return agreed;
}

Handshake Agreed(std::unique_ptr<Transport> link, const Agreement& agreed) {
  Handshake result;
  result.agreed = agreed;
  result.link = std::move(link);
  result.status = 0;
  return result;
}

// The host's side with a partner already paired: the same introduction and start, and a
// partner that cannot play ends the game (the room is used).
Handshake PairedHost(std::unique_ptr<Transport> link, const HandshakeOptions& options,
                     const Identity& self, std::uint32_t clock, const WaitingCallback& waiting) {
  const std::vector<std::string> lines = {options.room.empty()
                                              ? "Player 2 is joining..."
                                              : "Player 2 is joining room " + options.room + "..."};
  Introduction introduction;
  const Clock::time_point start = Clock::now();
  for (;;) {
    waiting(lines);
    std::optional<Event> event = link->Receive(kWaitSliceMs);
    if (Clock::now() - std::max(start, link->LastHeard()) > kSilence) {
      return Failed("player 2 stopped answering before the game began");
    }
    if (!event || event->kind == Event::Kind::kConnected) continue;
    if (event->kind == Event::Kind::kDisconnected) {
      return Failed("player 2 left before the game began");
    }
    Step step = Introduce(introduction, event->message, options, self);
    switch (step.kind) {
      case Step::Kind::kReply:
        link->SendReliable(step.reply);
        continue;
      case Step::Kind::kRefuse:
        link->SendReliable(step.reply);
        link->Close(500);
        return Failed(step.why);
      case Step::Kind::kDrop:
        link->Close(0);
        return Failed("player 2's copy of the game said something out of turn");
      case Step::Kind::kAccept:
        break;
    }
    if (step.seal) link->SetSeal(std::move(step.seal));
    std::optional<Agreement> agreed =
        MeasureAndWelcome(*link, options, *introduction.hello, clock, lines, waiting);
    if (!agreed) {
      link->Close(0);
      return Failed("player 2 stopped answering before the game began");
    }
    return Agreed(std::move(link), *agreed);
  }
}

// The guest's side over `link`: introduces itself once connected (at once when `connected`),
// answers the challenge and the pings, and starts on the welcome. `answered` runs once the
// answer is sent.
Handshake Guest(std::unique_ptr<Transport> link, bool connected, const Place& place,
                const HandshakeOptions& options, const Identity& self,
                const WaitingCallback& waiting, const std::function<void()>& answered) {
  const std::vector<std::string> lines = {"Joining " + place.game + "..."};
  const Hello hello{kProtocol, self.version, self.dataHash,
                    static_cast<std::uint16_t>(options.speed),
                    static_cast<std::uint8_t>(options.delay)};
  if (connected) link->SendReliable(hello);
  const Clock::time_point start = Clock::now();
  bool answeredChallenge = false;
  for (;;) {
    waiting(lines);
    std::optional<Event> event = link->Receive(kWaitSliceMs);
    if (!connected && Clock::now() - start > kSilence) {
      return Failed("cannot reach " + place.game + " (no answer in 10 s)");
    }
    if (connected && Clock::now() - std::max(start, link->LastHeard()) > kSilence) {
      return Failed(place.host + " stopped answering");
    }
    if (!event) continue;
    if (event->kind == Event::Kind::kConnected) {
      connected = true;
      link->SendReliable(hello);
      continue;
    }
    if (event->kind == Event::Kind::kDisconnected) {
      return Failed(connected ? place.host + " closed the connection"
                              : "cannot reach " + place.game);
    }
    const Message& message = event->message;
    if (const Challenge* challenge = std::get_if<Challenge>(&message);
        challenge && !answeredChallenge) {
      answeredChallenge = true;
      Reply reply = AnswerChallenge(hello, *challenge, options.password);
      link->SendReliable(reply.answer);
      if (challenge->password != options.password.has_value()) {
        link->Close(500);
        return Failed(challenge->password
                          ? place.game +
                                " has a password: give the same one with --password or "
                                "VELMORA_NET_PASSWORD"
                          : place.game +
                                " has no password and this side was given one: both players "
                                "need the same");
      }
      if (reply.seal) link->SetSeal(std::move(reply.seal));
      if (answered) answered();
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
          return Failed(place.game + " is full: it already has two players");
        case Refuse::Reason::kPassword:
          return Failed(place.game + " turned this password away: both players need the same one");
      }
    } else if (const Welcome* welcome = std::get_if<Welcome>(&message)) {
      Agreement agreed;
      agreed.speed = welcome->speed;
      agreed.clock = welcome->clock;
      agreed.delay = welcome->delay;
      agreed.roundTripMs = welcome->roundTrip / 10.0;
      if (welcome->speed != options.speed) {
        std::fprintf(stderr, "velmora: playing at the host's speed of %d passes per second\n",
                     welcome->speed);
      }
      std::fprintf(stderr, "velmora: joined %s; input delay %d polls (%.0f ms)\n",
                   place.game.c_str(), welcome->delay, 1000.0 * welcome->delay / welcome->speed);
      return Agreed(std::move(link), agreed);
    }
  }
}

}  // namespace steps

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
    reply.answer.proof = Prove(keys.proof, steps::Transcript(hello, challenge, reply.answer));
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
  if (!ProofHolds(keys.proof, steps::Transcript(hello, challenge, answer), answer.proof))
    return verdict;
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

Handshake ShakeWith(std::unique_ptr<Transport> transport, const HandshakeOptions& options,
                    const Identity& self, std::uint32_t clockHundredths,
                    const WaitingCallback& waiting) {
  if (options.host) {
    return steps::PairedHost(std::move(transport), options, self, clockHundredths, waiting);
  }
  const steps::Place place =
      options.room.empty()
          ? steps::Place{"the other player's game", "the other player"}
          : steps::Place{"the game in room " + options.room, "the host of room " + options.room};
  return steps::Guest(std::move(transport), true, place, options, self, waiting, nullptr);
}

}  // namespace velmora::net
