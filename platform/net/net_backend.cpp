#include "platform/net/net_backend.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/keyboard.h"
#include "core/screen.h"
#include "platform/common/end_signals.h"
#include "platform/common/png_file.h"
#include "platform/headless/demo_recorder.h"
#include "platform/headless/headless_backend.h"
#include "platform/interactive/pad_keys.h"
#include "platform/net/fingerprint.h"
#include "platform/net/handshake.h"
#include "platform/net/paddle_keys.h"

namespace velmora::net {

namespace {

// A wait longer than this shows the overlay.
constexpr auto kStallShown = std::chrono::milliseconds(500);
// While this machine waits it sends its keys again every poll's time, as it does in play, but
// at least this far apart: the other machine hears that it is there, and gets what it missed
// as soon as the network carries anything, even when both wait for each other's lost keys.
// Always the same interval, so play resumes at once when a dead link comes back.
constexpr auto kResendLeast = std::chrono::milliseconds(4);
// How often a machine that stops repeats its last keys and its goodbye.
constexpr auto kLingerResendEvery = std::chrono::milliseconds(20);
// A goodbye from the network (not a Bye) this long after the other machine was last heard
// from is its connection timing out, not its player leaving.
constexpr auto kQuietBeforeGoodbye = std::chrono::seconds(1);
// How long a machine whose partner said goodbye gives its own goodbye to be heard.
constexpr int kGoodbyeHeardWithin = 500;
// How long a machine that stops repeats its last keys for the other to acknowledge them.
constexpr auto kLingerForAck = std::chrono::milliseconds(1000);
// After falling this many polls behind (the opening wipe, a busy machine), the pace starts
// again from now instead of racing to catch up.
constexpr int kRestartAfter = 5;
// Polls in a row that this machine must run ahead of the other before it holds back.
constexpr int kAheadPolls = 8;
// The most polls the other machine's keys can honestly be ahead of this machine's: it needs
// this machine's keys of D polls back, and its pace may have restarted after a stall.
constexpr std::uint32_t kMaxAhead = 4 * kMaxDelay;
// The round trips the delay is fitted to: those of the last two seconds, and enough of them
// that a few late acknowledgements fall outside the spread.
constexpr auto kTripWindow = std::chrono::seconds(2);
constexpr std::size_t kMaxTrips = 4096;
constexpr std::size_t kFewestTrips = 32;
// How long the fitting delay must stay above the current one before the host raises it, and
// below before it lowers it: a slower link stalls play at once, a faster one only costs a
// little responsiveness, and a change of the delay is felt.
constexpr auto kRaiseAfter = std::chrono::seconds(1);
constexpr auto kLowerAfter = std::chrono::seconds(4);
// Polls between two sums of the round trips.
constexpr std::uint32_t kRemeasureEvery = 16;

}  // namespace

LockstepBackend::LockstepBackend(Backend& inner, Transport& link, WaitingScreen& screen,
                                 DemoRecorder& recorder, LockstepSettings settings)
    : inner_(inner),
      link_(link),
      screen_(screen),
      recorder_(recorder),
      settings_(settings),
      pace_(settings.speed, kRestartAfter) {
  stats_.largestDelay = settings.delay;
  oneWayMs_ = settings.oneWayMs;
}

namespace {

double Ms(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count();
}

Clock::time_point FromMs(double ms) {
  return Clock::time_point(
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(ms)));
}

}  // namespace

void LockstepBackend::Pace() {
  // Both machines keep the same pace, but each from its own start and on its own clock. Keep
  // this one in step with the other: how far the other's latest keys are behind this poll,
  // less the time they took to travel, says which of the two runs ahead. Running in step
  // leaves the whole input delay, both ways, to cover a late packet; the one that runs ahead
  // holds back a quarter of a poll at a time until the two are within a poll of each other.
  const double travelPolls = oneWayMs_ * settings_.speed / 1000.0;
  const double lead = static_cast<double>(remoteUpTo_) - (poll_ - 1.0) + travelPolls;
  aheadFor_ = lead < -1.5 && poll_ > 1 ? aheadFor_ + 1 : 0;
  if (aheadFor_ >= kAheadPolls) {
    pace_.HoldBack(pace_.IntervalMs() / 4);
    ++stats_.heldBack;
  }
  bool restarted = false;
  const Clock::time_point due = FromMs(pace_.Next(Ms(Clock::now()), &restarted));
  // Keep the network going while waiting for the poll (packets held back for --net-lag go
  // out on time, acknowledgements go back), then sleep the last stretch exactly.
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now());
    if (left.count() < 2) break;
    if (std::optional<Event> event = link_.Receive(static_cast<int>(left.count() - 1))) {
      Handle(*event);
    }
  }
  if (due > Clock::now()) std::this_thread::sleep_until(due);
}

PollInfo LockstepBackend::LocalPoll(const PollInfo& poll) const {
  PollInfo local = poll;
  local.localPlayer = settings_.guest ? 2 : 1;
  // A key typed now takes effect after those waiting in the game's queue and those typed here
  // in the polls before, still on their way; the other machine's keys steer the other paddle.
  float& move = local.motion[local.localPlayer];
  for (const std::string& key : keyQueue.Waiting()) {
    move = MotionAfter(key, local.localPlayer, poll.playerCount, move);
  }
  for (const auto& [typedAt, keys] : local_) {
    for (const std::string& key : keys) {
      move = MotionAfter(GameKey(key, settings_.guest, true), local.localPlayer, poll.playerCount,
                         move);
    }
  }
  return local;
}

std::vector<std::string> LockstepBackend::TakeLocalKeys(const PollInfo& poll) {
  // The inner backend types into the key queue; lend it an empty one for this poll, so what it
  // typed is this machine's keys of this poll, and give the game its own queue back after.
  KeyQueue gameQueue = std::move(keyQueue);
  keyQueue.Clear();
  std::vector<std::string> keys;
  try {
    inner_.BeforePoll(poll);
  } catch (...) {
    keyQueue = std::move(gameQueue);
    throw;
  }
  while (keyQueue.Size() > 0) keys.push_back(keyQueue.Pop());
  keyQueue = std::move(gameQueue);
  return keys;
}

void LockstepBackend::BeforePoll(const PollInfo& poll) {
  ++poll_;
  ++stats_.polls;
  // Whatever arrived since the last poll, without waiting.
  while (std::optional<Event> event = link_.Receive(0)) Handle(*event);
  if (poll_ % kRemeasureEvery == 0) Remeasure();
  Pace();
  if (settings_.adapt && !settings_.guest) Adapt();
  std::vector<std::string> keys = TakeLocalKeys(LocalPoll(poll));
  const bool matchPass = poll.screen == GameScreen::kMatch;
  sentUpTo_ = poll_;
  unacked_[poll_] = keys;
  sentAt_[poll_] = Clock::now();
  local_[poll_] = std::move(keys);
  SendKeys();

  if (poll_ == settings_.flipAt) {
    display.pixels[0] ^= 1;
    ++display.changes;
  }
  if (poll_ % kHashEvery == 0) {
    const std::uint64_t hash = StateHash();
    link_.SendReliable(Hash{poll_, hash});
    localHashes_[poll_] = hash;
    CompareHashes();
  }

  ApplyDueKeys(matchPass);
}

int LockstepBackend::DelayFor(std::uint32_t poll) const {
  auto after = delayChanges_.upper_bound(poll);
  return after == delayChanges_.begin() ? settings_.delay : std::prev(after)->second;
}

void LockstepBackend::ApplyDueKeys(bool matchPass) {
  // The keys typed at poll t take effect at t + D(t), unless those of an earlier poll take
  // effect later: a lower delay lets the polls typed from its start catch up with those typed
  // before, and they take effect at the same poll, one after the other. A higher one leaves
  // polls where nothing takes effect. No key ever overtakes another.
  for (;;) {
    const std::uint32_t typedAt = applyNext_;
    if (typedAt + DelayFor(typedAt) > poll_) return;
    AwaitRemote(typedAt);
    // The host's keys first, then the guest's, on both machines alike.
    auto& hostKeys = settings_.guest ? remote_ : local_;
    auto& guestKeys = settings_.guest ? local_ : remote_;
    for (const std::string& key : hostKeys[typedAt]) keyQueue.Push(GameKey(key, false, matchPass));
    for (const std::string& key : guestKeys[typedAt]) keyQueue.Push(GameKey(key, true, matchPass));
    local_.erase(typedAt);
    remote_.erase(typedAt);
    ++applyNext_;
    // A change that no poll to come is typed before is in force for good: the one before it
    // is done with. The latest stays, for every packet of keys to carry.
    while (delayChanges_.size() > 1 && std::next(delayChanges_.begin())->first <= applyNext_) {
      delayChanges_.erase(delayChanges_.begin());
    }
  }
}

std::uint32_t LockstepBackend::ProposeDelay(int delay) {
  if (settings_.guest) return 0;
  delay = std::clamp(delay, 2, kMaxDelay);
  // One change at a time: the guest has the one before once it has the keys it starts from,
  // and every packet of keys carries only the latest.
  if (!delayChanges_.empty() && remoteAck_ < delayChanges_.rbegin()->first) return 0;
  if (delay == DelayFor(0xffffffffu)) return 0;
  // The change rides with the keys of the next poll sent, and starts with the poll after: the
  // guest has it before it has the keys of any poll whose keys it could move, whatever the
  // network does with the datagrams.
  const std::uint32_t from = sentUpTo_ + 2;
  delayChanges_[from] = delay;
  stats_.largestDelay = std::max(stats_.largestDelay, delay);
  ++stats_.delayChanges;
  return from;
}

void LockstepBackend::Remeasure() {
  const Clock::time_point now = Clock::now();
  while (!trips_.empty() && now - trips_.front().first > kTripWindow) trips_.pop_front();
  if (trips_.size() < kFewestTrips) {
    fittingDelay_ = 0;
    return;
  }
  std::vector<double> ms;
  ms.reserve(trips_.size());
  for (const auto& [when, trip] : trips_) ms.push_back(trip);
  std::sort(ms.begin(), ms.end());
  // As at the handshake, but from a low round trip rather than the typical one: the
  // acknowledgement waits for the other machine's next poll, which adds up to a poll to
  // every round trip measured this way. An eighth at either end is left out of the spread.
  const std::size_t cut = ms.size() / 8;
  fittingDelay_ = ChooseDelay(ms[cut], ms[ms.size() - 1 - cut] - ms[cut], settings_.speed);
  // The pace reckons with the keys' travel: a link that got slower would otherwise look like
  // the other machine falling behind.
  oneWayMs_ = ms[cut] / 2;
}

void LockstepBackend::MeasureAck(std::uint32_t ack) {
  const Clock::time_point now = Clock::now();
  // Every poll the acknowledgement covers counts, not just the latest: keys whose datagram was
  // lost are acknowledged a poll or more later, and that is what a lossy link costs them. So
  // on such a link the spread, and with it the fitting delay, grows with the loss.
  const auto end = sentAt_.upper_bound(ack);
  for (auto sent = sentAt_.begin(); sent != end; ++sent) {
    trips_.emplace_back(now, std::chrono::duration<double, std::milli>(now - sent->second).count());
  }
  sentAt_.erase(sentAt_.begin(), end);
  while (!trips_.empty() &&
         (now - trips_.front().first > kTripWindow || trips_.size() > kMaxTrips)) {
    trips_.pop_front();
  }
}

void LockstepBackend::Adapt() {
  const Clock::time_point now = Clock::now();
  const int fit = FittingDelay();
  const int current = DelayFor(0xffffffffu);
  const int way = fit == 0 || fit == current ? 0 : fit > current ? 1 : -1;
  if (way != misfitWay_ || !misfitSince_) {
    misfitWay_ = way;
    misfitSince_ = now;
    return;
  }
  if (way == 0 || now - *misfitSince_ < (way > 0 ? kRaiseAfter : kLowerAfter)) return;
  if (ProposeDelay(fit) != 0) misfitSince_.reset();
}

bool LockstepBackend::TakeDelayChange(const Keys& keys) {
  if (keys.delayFrom == 0) return true;
  const std::uint32_t latest = delayChanges_.empty() ? 0 : delayChanges_.rbegin()->first;
  if (keys.delayFrom < latest) return true;  // an older packet, overtaken
  if (keys.delayFrom == latest) return delayChanges_.rbegin()->second == keys.delay;
  // Only the host changes the delay, and only from a poll whose keys, and those of the poll
  // before, have not come yet: any earlier and this machine could have used the old delay
  // where the host uses the new one.
  // Never far ahead either: the host sends it with its next keys.
  if (!settings_.guest || keys.delayFrom < remoteUpTo_ + 2 || keys.delayFrom > poll_ + kMaxAhead) {
    return false;
  }
  delayChanges_[keys.delayFrom] = keys.delay;
  stats_.largestDelay = std::max(stats_.largestDelay, static_cast<int>(keys.delay));
  ++stats_.delayChanges;
  return true;
}

void LockstepBackend::Handle(const Event& event) {
  if (event.kind == Event::Kind::kDisconnected) {
    remoteGone_ = true;
    return;
  }
  if (event.kind != Event::Kind::kMessage) return;
  if (const Keys* keys = std::get_if<Keys>(&event.message)) {
    TakeKeys(*keys);
  } else if (const Hash* hash = std::get_if<Hash>(&event.message)) {
    // The fingerprints travel apart from the keys, so one may come before the keys of its
    // poll; never far ahead, though.
    if (hash->poll % kHashEvery != 0 || remoteHashes_.count(hash->poll) ||
        hash->poll > poll_ + kMaxAhead) {
      ++unexpected_;
      return;
    }
    remoteHashes_[hash->poll] = hash->hash;
    CompareHashes();
  } else if (const Bye* bye = std::get_if<Bye>(&event.message)) {
    if (!remoteBye_) remoteBye_ = *bye;
    if (bye->reason == Bye::Reason::kDesync) {
      // The files are named after the check that failed. Take the other machine's word for
      // which one only when it is a check this machine has made itself; else name them after
      // this machine's own latest check, so that no number from outside picks a file name.
      const std::uint32_t lastCheck = poll_ - poll_ % kHashEvery;
      const bool known = bye->desyncPoll % kHashEvery == 0 && bye->desyncPoll <= poll_;
      Desync(known ? bye->desyncPoll : lastCheck, false);
    }
  } else if (std::holds_alternative<Pong>(event.message) ||
             std::holds_alternative<Ping>(event.message)) {
    // The handshake's pings are datagrams: an answer the host stopped waiting for, or a ping
    // the welcome overtook, may still come in the first moments of the game. Nothing to do.
  } else {
    ++unexpected_;  // the rest of the handshake has no place in a game
  }
}

void LockstepBackend::TakeKeys(const Keys& keys) {
  const std::uint32_t last = keys.first + static_cast<std::uint32_t>(keys.polls.size()) - 1;
  // A packet repeats from the first poll the other machine has no acknowledgement for, which
  // is never past this one's latest; it acknowledges only polls this machine sent, and is never
  // far ahead: it waits for this one's keys. Anything else is not to be trusted (nor kept).
  if (keys.first > remoteUpTo_ + 1 || keys.ack > sentUpTo_ ||
      (!keys.polls.empty() && last > poll_ + kMaxAhead)) {
    ++unexpected_;
    return;
  }
  if (!TakeDelayChange(keys)) {
    ++unexpected_;
    return;
  }
  if (keys.ack > remoteAck_) {
    MeasureAck(keys.ack);
    remoteAck_ = keys.ack;
    unacked_.erase(unacked_.begin(), unacked_.upper_bound(remoteAck_));
  }
  for (std::uint32_t poll = remoteUpTo_ + 1; !keys.polls.empty() && poll <= last; ++poll) {
    // Nothing the other machine typed after it said goodbye counts.
    if (remoteBye_ && poll > remoteBye_->lastPoll) break;
    remote_[poll] = keys.polls[poll - keys.first];
    remoteUpTo_ = poll;
  }
}

void LockstepBackend::SendKeys() {
  Keys keys{remoteUpTo_, remoteAck_ + 1, {}};
  if (!delayChanges_.empty()) {
    keys.delayFrom = delayChanges_.rbegin()->first;
    keys.delay = static_cast<std::uint8_t>(delayChanges_.rbegin()->second);
  }
  std::size_t bytes = kKeysHeader;
  for (const auto& [poll, typed] : unacked_) {
    if (keys.polls.size() == kMaxPollsPerPacket || bytes + PollBytes(typed) > kMaxKeysPacket) {
      break;
    }
    keys.polls.push_back(typed);
    bytes += PollBytes(typed);
  }
  link_.SendUnreliable(keys);
}

void LockstepBackend::CompareHashes() {
  for (auto it = remoteHashes_.begin(); it != remoteHashes_.end();) {
    auto mine = localHashes_.find(it->first);
    if (mine == localHashes_.end()) {
      ++it;
      continue;
    }
    if (mine->second != it->second) Desync(it->first, true);
    ++stats_.hashes;
    localHashes_.erase(mine);
    it = remoteHashes_.erase(it);
  }
}

std::vector<std::string> LockstepBackend::WaitingLines(double waitedMs) const {
  const int seconds = static_cast<int>(waitedMs / 1000);
  return {"Waiting for player " + std::string(settings_.guest ? "1" : "2") + "...",
          "Waited " + std::to_string(seconds) + " s of " +
              std::to_string(settings_.silenceMs / 1000) + " s",
          "Escape gives up"};
}

void LockstepBackend::AwaitRemote(std::uint32_t poll) {
  if (remote_.count(poll)) return;
  const Clock::time_point start = Clock::now();
  const auto resendEvery = std::max<Clock::duration>(
      kResendLeast, std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double, std::milli>(pace_.IntervalMs())));
  Clock::time_point resendAt = start + resendEvery;
  bool shown = false;
  ++stats_.waits;
  while (!remote_.count(poll)) {
    if (remoteBye_ && poll > remoteBye_->lastPoll) {
      if (remoteBye_->reason == Bye::Reason::kEnded) PeerGone("the other player's game ended", 0);
      PeerGone("the other player left", 1);
    }
    const Clock::time_point now = Clock::now();
    if (remoteGone_) {
      PeerGone(now - link_.LastHeard() > kQuietBeforeGoodbye ? "the other player timed out"
                                                             : "the other player left",
               1);
    }
    if (now - link_.LastHeard() > std::chrono::milliseconds(settings_.silenceMs)) {
      PeerGone("the other player timed out", 1);
    }
    // Stopped from outside while it waits: at once, as a shell's signal would end it, and
    // with the files complete (the caller finishes the recording).
    if (int signal = PendingEndSignal()) {
      stopped_ = true;
      inner_.Shutdown();
      EndProgram(settings_.signalEndsWell ? 0 : 128 + signal);
    }
    if (now >= resendAt) {
      SendKeys();
      resendAt = now + resendEvery;
    }
    if (now - start > kStallShown) {
      if (!shown) ++stats_.longWaits;
      shown = true;
      screen_.Show(WaitingLines(std::chrono::duration<double, std::milli>(now - start).count()));
      if (screen_.GaveUp()) {
        stopped_ = true;
        inner_.Shutdown();
        std::fprintf(stderr, "velmora: gave up waiting for the other player\n");
        std::fflush(stderr);
        EndProgram(1);
      }
    }
    if (std::optional<Event> event = link_.Receive(shown ? 20 : 1)) Handle(*event);
  }
  const double waited = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  stats_.waitedMs += waited;
  stats_.longestWaitMs = std::max(stats_.longestWaitMs, waited);
  // Half a poll late is when a player could start to see the motion stutter.
  if (waited > 500.0 / settings_.speed) ++stats_.stalls;
  if (shown) screen_.Hide();
}

double LockstepBackend::ClockSeconds() {
  // Whole hundredths from whole numbers only, so both machines read exactly the same.
  const std::uint64_t elapsed = static_cast<std::uint64_t>(poll_) * 100 / settings_.speed;
  const std::uint64_t hundredths = (settings_.clock + elapsed) % kHundredthsPerDay;
  return static_cast<double>(hundredths) / 100.0;
}

void LockstepBackend::ModeChanged() {
  if (display.mode == ScreenMode::kText) farewell_ = true;
  inner_.ModeChanged();
}

void LockstepBackend::Desync(std::uint32_t poll, bool foundHere) {
  if (!byeSent_) {
    link_.SendReliable(Bye{Bye::Reason::kDesync, sentUpTo_, poll});
    byeSent_ = true;
  }
  const std::string base = "velmora-desync-" + std::to_string(poll);
  // The merged keys up to the last poll this machine finished, and a dump and a shot at this
  // very point when replayed, to compare with those written here. The shot shows what the
  // dump does not: two games that differ only on screen write different pictures. Each file is
  // written whole or not at all, so an old one of the same name stays as it was when the new
  // one cannot be written.
  const std::string script =
      recorder_.ScriptText() + "dump " + base + "-replay.json\nshot " + base + "-replay.png\n";
  // The message names just the files that were written, and says why the others were not.
  std::vector<std::string> written;
  std::string failed;
  auto write = [&](const std::string& name, auto writer) {
    // Kept off the script, the data files and the recording, as every output is, however the
    // name leads there.
    if (settings_.outputHarm) {
      if (std::string harm = settings_.outputHarm(name); !harm.empty()) {
        failed += "; cannot write " + name + ": " + harm;
        return;
      }
    }
    std::string why;
    if (writer(&why)) {
      written.push_back(name);
    } else {
      failed += "; cannot write " + why;
    }
  };
  write(base + ".json", [&](std::string* why) { return WriteDump(base + ".json", why); });
  write(base + ".png", [&](std::string* why) {
    return WritePng(base + ".png", kScreenWidth, kScreenHeight, ScreenRgb(), why);
  });
  write(base + ".txt",
        [&](std::string* why) { return WriteFileAtomically(base + ".txt", script, why); });
  std::string names = written.empty() ? " nothing" : "";
  for (std::size_t i = 0; i < written.size(); ++i) {
    names += (i == 0 ? " " : i + 1 == written.size() ? " and " : ", ") + written[i];
  }
  inner_.Shutdown();
  std::fprintf(stderr, "velmora: the two games differ at poll %u (%s); wrote%s%s\n", poll,
               foundHere ? "found here" : "found by the other player", names.c_str(),
               failed.c_str());
  std::fflush(stderr);
  link_.Close(1000);
  EndProgram(3);
}

void LockstepBackend::PeerGone(const std::string& why, int status) {
  byeSent_ = true;  // there is nobody left to tell
  peerGone_ = true;
  std::fprintf(stderr, "velmora: %s\n", why.c_str());
  std::fflush(stderr);
  // A player in front of the window may have no terminal: the window says it too, in the same
  // words as a sentence, before it closes.
  std::string said = why;
  said[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(said[0])));
  screen_.ShowEnd({said, "A key closes the window"});
  inner_.Shutdown();
  EndProgram(status);
}

void LockstepBackend::Finish(int status) {
  finalRoundTripMs_ = link_.RoundTripMs();
  if (byeSent_) {
    // The other machine that said goodbye and is still connected waits to hear this one's: say
    // it, rather than leave it waiting for a second. One that went silent hears nothing.
    const bool saidGoodbye = peerGone_ && remoteBye_ && !remoteGone_;
    link_.Close(!peerGone_ ? 1000 : saidGoodbye ? kGoodbyeHeardWithin : 0);
    return;
  }
  const bool ordinary = status == 0 && (farewell_ || settings_.scripted);
  const Bye bye{ordinary ? Bye::Reason::kEnded : Bye::Reason::kLeft, sentUpTo_, 0};
  link_.SendReliable(bye);
  byeSent_ = true;
  // The other machine plays on to this one's last keys: repeat them, and the goodbye, until it
  // has them all or a second is up. A player who gave up waiting, or stopped the program
  // while it waited, is not kept waiting again.
  const Clock::time_point end = Clock::now() + (stopped_ ? Clock::duration(0) : kLingerForAck);
  while (remoteAck_ < sentUpTo_ && Clock::now() < end && !remoteGone_) {
    SendKeys();
    link_.SendUnreliable(bye);
    const Clock::time_point next = Clock::now() + kLingerResendEvery;
    while (Clock::now() < next) {
      std::optional<Event> event = link_.Receive(5);
      if (!event) continue;
      if (event->kind == Event::Kind::kDisconnected) remoteGone_ = true;
      const Keys* keys =
          event->kind == Event::Kind::kMessage ? std::get_if<Keys>(&event->message) : nullptr;
      if (keys) TakeKeys(*keys);
    }
  }
  // Stopped while it waited, it still gives the goodbye half a second to be heard, so the
  // other player is told at once rather than by the silence limit.
  link_.Close(remoteGone_ ? 100 : stopped_ ? 500 : 1000);
}

LockstepStats LockstepBackend::Stats() const {
  LockstepStats stats = stats_;
  stats.malformed = link_.Malformed() + unexpected_;
  return stats;
}

std::string LockstepBackend::StatsReport(double roundTripMs) const {
  // Formatted with printf's rules, not a stream's: the page's build then has no streams at all.
  const LockstepStats stats = Stats();
  auto line = [](const char* format, auto... values) {
    char text[320];
    std::snprintf(text, sizeof text, format, values...);
    return std::string(text);
  };
  using Count = unsigned long long;
  return line(
             "velmora: network: input delay %d polls (%.1f ms), round trip %.1f ms at the "
             "start, %d ms at the end\n",
             settings_.delay, 1000.0 * settings_.delay / settings_.speed, roundTripMs,
             finalRoundTripMs_) +
         line(
             "velmora: network: input delay at most %d polls (%.1f ms), changed %d %s in "
             "play%s\n",
             stats.largestDelay, 1000.0 * stats.largestDelay / settings_.speed, stats.delayChanges,
             stats.delayChanges == 1 ? "time" : "times",
             settings_.adapt || settings_.guest ? "" : " (fixed)") +
         line(
             "velmora: network: %llu polls, %llu waited for the other machine (%.1f ms in all), "
             "%llu of them over half a poll and %llu over 0.5 s, the longest %.1f ms; held back "
             "%llu times to keep in step; %llu checks agreed; %llu malformed packets ignored\n",
             Count{stats.polls}, Count{stats.waits}, stats.waitedMs, Count{stats.stalls},
             Count{stats.longWaits}, stats.longestWaitMs, Count{stats.heldBack},
             Count{stats.hashes}, Count{stats.malformed});
}

}  // namespace velmora::net
