#pragma once
// Network play in lockstep. Wrapped around the backend that shows the game (the window, or
// the scripted headless one), this backend runs every keyboard poll at the same pace on both
// machines and feeds the key queue so that both games see the same keys at the same polls:
// the keys typed at poll t on either machine enter both queues at poll t + D, the host's first,
// then the guest's. The clock reads the host's reading at the start plus the polls since, so
// every reseed of the generator agrees too. Every 140 polls the two compare a fingerprint of
// the whole game, and stop with status 3 when they differ. Keys go in datagrams that may be
// lost: each repeats every poll the other machine has not acknowledged yet, and carries this
// machine's acknowledgement of the other's, so a lost one costs nothing once the next arrives.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/platform.h"
#include "platform/interactive/pace.h"
#include "platform/net/transport.h"

namespace velmora {
class DemoRecorder;
}

namespace velmora::net {

// Where the window shows the wait for the other machine; the backend draws it, not the game.
class WaitingScreen {
 public:
  virtual ~WaitingScreen() = default;
  // Shows `lines` over the game's picture and keeps the window answering; called about every
  // 20 ms while the wait lasts. May end the program (the window was closed).
  virtual void Show(const std::vector<std::string>& lines) = 0;
  // Whether the player pressed Escape while the notice showed, to give up waiting. The
  // window's Escape there is the player's answer, not a key for the game.
  virtual bool GaveUp() { return false; }
  // The wait is over: the game's own picture comes back.
  virtual void Hide() = 0;
  // The game ends because of the other machine (it left, went silent or ended its game):
  // shows `lines` over the game's picture until a key, or for a few seconds, then returns.
  // Called once the reason is on stderr, before the window closes.
  virtual void ShowEnd(const std::vector<std::string>& /*lines*/) {}
};

// A waiting screen that shows nothing: headless play.
class NoWaitingScreen : public WaitingScreen {
 public:
  void Show(const std::vector<std::string>&) override {}
  void Hide() override {}
};

struct LockstepSettings {
  bool guest = false;           // this machine is player 2
  int speed = 140;              // polls per second on both machines
  std::uint32_t clock = 0;      // hundredths of a second since midnight at poll 0
  int delay = 2;                // D at the start, in polls
  bool adapt = false;           // the host: measure the round trip in play and fit D to it
  double oneWayMs = 0;          // half the round trip measured at the handshake
  std::uint32_t flipAt = 0;     // test fault: change one pixel at this poll (0: never)
  bool scripted = false;        // the keys come from a script, whose end ends the game quietly
  int silenceMs = 30000;        // silence this long means the other machine is gone
  bool signalEndsWell = false;  // an end signal ends with 0, as the window's close does
  // Why a desync file may not be written, or "" (see NetRun::outputHarm).
  std::function<std::string(const std::string& path)> outputHarm = nullptr;
};

// Figures for --stats and the measurements.
struct LockstepStats {
  std::uint64_t polls = 0;
  std::uint64_t waits = 0;      // polls that had to wait for the other machine
  std::uint64_t stalls = 0;     // of those, the waits of over half a poll
  std::uint64_t longWaits = 0;  // and the waits that showed the overlay (over 0.5 s)
  std::uint64_t heldBack = 0;   // quarter polls this machine held back to keep in step
  double waitedMs = 0;          // time spent waiting in all
  double longestWaitMs = 0;     // the longest single wait
  std::uint64_t malformed = 0;  // packets from the other machine that made no sense
  std::uint64_t hashes = 0;     // fingerprints compared and found equal
  int largestDelay = 0;         // the largest input delay used
  int delayChanges = 0;         // times the input delay changed in play
};

class LockstepBackend : public Backend {
 public:
  static constexpr std::uint32_t kHashEvery = 140;

  // Plays over `link` (ENet's, or another transport), showing the game through `inner`. `recorder`
  // hears the merged keys and gives the script written on a desync. None are owned.
  LockstepBackend(Backend& inner, Transport& link, WaitingScreen& screen, DemoRecorder& recorder,
                  LockstepSettings settings);

  // Paces the poll, collects this machine's keys from the inner backend and sends them, then
  // waits for the other machine's keys that are due and puts both into the queue.
  void BeforePoll(const PollInfo& poll) override;
  // Nothing: every poll keeps the pace here, the match's alike, and nothing pauses.
  void PacePass() override {}
  void PaceWipe() override { inner_.PaceWipe(); }
  // The host's clock at the start plus the polls since, in hundredths.
  double ClockSeconds() override;
  // Notes the farewell (the text screen), so leaving after it is an ordinary end.
  void ModeChanged() override;
  void TextScreenCleared() override { inner_.TextScreenCleared(); }
  void WriteText(std::string_view text) override { inner_.WriteText(text); }
  void Shutdown() override { inner_.Shutdown(); }

  // Tells the other machine that this one stops, after the game ended with `status`, and
  // closes the connection. Called by PlayOverNetwork once the game is over.
  void Finish(int status);

  // The host: from the keys typed at the next poll on, keys take effect `delay` polls after
  // they are typed, on both machines; the change travels with those keys. Returns that poll,
  // or 0 when a change is still on its way to the other machine, or this is the guest.
  std::uint32_t ProposeDelay(int delay);
  // The input delay for the keys typed at `poll`.
  int DelayFor(std::uint32_t poll) const;
  // What the round trips measured in play call for (0 while too few are known).
  int FittingDelay() const { return fittingDelay_; }

  LockstepStats Stats() const;
  // The --stats lines: delay, round trip, waits and malformed packets.
  std::string StatsReport(double roundTripMs) const;

 private:
  void Pace();
  // What the inner backend is told of `poll`: this machine's player, and where its paddle will
  // be once the keys still on their way have taken effect.
  PollInfo LocalPoll(const PollInfo& poll) const;
  std::vector<std::string> TakeLocalKeys(const PollInfo& poll);
  void Handle(const Event& event);
  // Takes the other machine's keys and acknowledgement from `keys`, or counts it unexpected.
  void TakeKeys(const Keys& keys);
  // Sends this machine's keys not yet acknowledged, with its own acknowledgement.
  void SendKeys();
  // The lines of the waiting notice after `waitedMs`.
  std::vector<std::string> WaitingLines(double waitedMs) const;
  void AwaitRemote(std::uint32_t poll);
  // Puts the keys of every typed poll due by this one into the queue, in typing order.
  void ApplyDueKeys(bool matchPass);
  // Notes when the other machine acknowledged this one's keys, as a round trip.
  void MeasureAck(std::uint32_t ack);
  // Sums up the latest round trips: the fitting delay, and the time keys take to travel.
  void Remeasure();
  // The host: proposes the fitting delay once it has differed from the current one long enough.
  void Adapt();
  // Takes the host's change of the delay from a packet of keys; false when it cannot be right.
  bool TakeDelayChange(const Keys& keys);
  void CompareHashes();
  [[noreturn]] void Desync(std::uint32_t poll, bool foundHere);
  [[noreturn]] void PeerGone(const std::string& why, int status);

  Backend& inner_;
  Transport& link_;
  WaitingScreen& screen_;
  DemoRecorder& recorder_;
  LockstepSettings settings_;

  std::uint32_t poll_ = 0;      // polls begun
  std::uint32_t sentUpTo_ = 0;  // the latest poll whose keys went to the other machine
  bool farewell_ = false;
  bool byeSent_ = false;
  bool peerGone_ = false;  // the other machine left or went silent
  bool stopped_ = false;   // this side stopped waiting: a signal or the player's Escape
  std::map<std::uint32_t, std::vector<std::string>> local_, remote_;
  // This machine's keys the other has not acknowledged, by poll.
  std::map<std::uint32_t, std::vector<std::string>> unacked_;
  std::uint32_t remoteUpTo_ = 0;  // the latest poll whose keys came from the other machine
  std::uint32_t remoteAck_ = 0;   // the latest poll of this machine's the other has
  std::uint32_t applyNext_ = 1;   // the first typed poll whose keys are not in the queue yet
  // The changes of the delay in force or to come, by the first typed poll they apply to; the
  // latest is the one every packet of keys carries.
  std::map<std::uint32_t, int> delayChanges_;
  // When this machine's keys of each poll not yet acknowledged first went out.
  std::map<std::uint32_t, Clock::time_point> sentAt_;
  // The latest round trips from the acknowledgements: when, and how long.
  std::deque<std::pair<Clock::time_point, double>> trips_;
  // Since when the fitting delay has been above, or below, the current one (none: equal).
  std::optional<Clock::time_point> misfitSince_;
  int misfitWay_ = 0;  // +1 above, -1 below
  int fittingDelay_ = 0;
  double oneWayMs_ = 0;  // the time keys take to travel, at the handshake and in play
  std::map<std::uint32_t, std::uint64_t> localHashes_, remoteHashes_;
  std::optional<Bye> remoteBye_;
  bool remoteGone_ = false;
  std::uint64_t unexpected_ = 0;  // well-formed messages that do not belong in a game

  DeadlineClock pace_;
  int aheadFor_ = 0;  // polls in a row this machine ran ahead of the other
  LockstepStats stats_;
  int finalRoundTripMs_ = 0;  // ENet's smoothed round trip when the game ended
};

}  // namespace velmora::net
