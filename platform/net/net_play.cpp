#include "platform/net/net_play.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/recorder.h"
#include "platform/common/end_signals.h"
#include "platform/headless/demo_recorder.h"
#include "platform/net/fingerprint.h"
#include "platform/net/handshake.h"

namespace velmora::net {

namespace {

// VELMORA_NET_FLIP_AT=N: a test switch that changes one pixel at poll N on this side only.
std::uint32_t FlipAt() {
  const char* text = std::getenv("VELMORA_NET_FLIP_AT");
  if (!text || !*text) return 0;
  std::uint32_t poll = 0;
  auto [end, ec] = std::from_chars(text, text + std::char_traits<char>::length(text), poll);
  if (ec != std::errc() || *end != '\0') return 0;
  return poll;
}

}  // namespace

int PlayOverNetwork(Backend& inner, WaitingScreen& screen, const NetOptions& options,
                    const NetRun& run, DemoRecorder& recorder,
                    const std::function<int()>& runGame) {
  HandshakeOptions shake;
  shake.host = options.hostPort.has_value();
  shake.bind = options.bind;
  shake.port = options.hostPort.value_or(kDefaultPort);
  if (options.join) {
    std::string error;
    if (!ParseJoinTarget(*options.join, &shake.joinHost, &shake.port, &error)) {
      std::fprintf(stderr, "velmora: %s\n", error.c_str());
      return 2;
    }
  }
  shake.speed = run.speed;
  shake.delay = options.delay;
  shake.lag = {options.lagMs,         options.jitterMs, options.lossPercent,
               options.outageStartMs, options.outageMs, options.lagAfterMs};
  // The command line's word, else the environment's; only its key is kept.
  std::string word = options.password;
  if (const char* fromEnvironment = std::getenv(kPasswordVariable); word.empty() && fromEnvironment)
    word = fromEnvironment;
  if (!word.empty()) {
    shake.password = PasswordKey(word);
    std::fill(word.begin(), word.end(), '\0');
    if (!shake.password) {
      std::fprintf(stderr, "velmora: cannot make a key from the password (out of memory?)\n");
      return 1;
    }
  }

  Identity self{run.version, 0};
  InstallBackend(&inner);
  try {
    self.dataHash = DataHash();
  } catch (const ProgramEnd& end) {
    InstallBackend(nullptr);
    return end.status;  // no data folder: the game could not start either
  }
  const auto clock =
      static_cast<std::uint32_t>(std::llround(std::max(0.0, inner.ClockSeconds()) * 100.0));

  Handshake handshake;
  try {
    const WaitingCallback waiting = [&](const std::vector<std::string>& lines) {
      // A host waiting for player 2 is stopped from outside at once, as a shell's signal
      // would stop it (the window: as closing it would).
      if (int signal = PendingEndSignal()) EndProgram(run.signalEndsWell ? 0 : 128 + signal);
      screen.Show(lines);
    };
    handshake =
        run.meet ? run.meet(shake, self, clock, waiting) : Shake(shake, self, clock, waiting);
  } catch (const ProgramEnd& end) {
    InstallBackend(nullptr);
    return end.status;  // the window was closed while waiting
  }
  screen.Hide();
  if (!handshake.link) {
    InstallBackend(nullptr);
    inner.Shutdown();
    std::fprintf(stderr, "velmora: %s\n", handshake.error.c_str());
    return handshake.status;
  }

  LockstepSettings settings;
  settings.guest = !shake.host;
  settings.speed = handshake.agreed.speed;
  settings.clock = handshake.agreed.clock;
  settings.delay = handshake.agreed.delay;
  // The host fits the delay to the link as play goes on, unless a side was told it.
  settings.adapt = shake.host && !handshake.agreed.fixedDelay;
  settings.oneWayMs = handshake.agreed.roundTripMs / 2;
  settings.flipAt = FlipAt();
  settings.scripted = run.scripted;
  settings.signalEndsWell = run.signalEndsWell;
  settings.outputHarm = run.outputHarm;
  settings.silenceMs = SilenceLimitMs(options);
  handshake.link->PrepareForPlay(settings.silenceMs);

  SetInputListener(&recorder);
  LockstepBackend lockstep(inner, *handshake.link, screen, recorder, settings);
  InstallBackend(&lockstep);
  int status = runGame();
  InstallBackend(nullptr);
  SetInputListener(nullptr);
  // Asked while the connection is still up: the way the packets went at the end.
  const std::string moved = run.stats ? handshake.link->PathChange() : std::string();
  lockstep.Finish(status);
  if (run.stats) {
    std::fputs(moved.c_str(), stderr);
    std::fputs(lockstep.StatsReport(handshake.agreed.roundTripMs).c_str(), stderr);
    if (shake.password || run.meet) {
      std::fprintf(stderr, "velmora: network: %llu packets whose signature did not hold ignored\n",
                   static_cast<unsigned long long>(handshake.link->Forged()));
    }
  }
  return status;
}

}  // namespace velmora::net
