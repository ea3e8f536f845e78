// What one match pass costs, and how fast the headless backend plays a long match.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>

#include "core/clock.h"
#include "core/file_system.h"
#include "core/game_state.h"
#include "core/keyboard.h"
#include "core/machine.h"
#include "core/platform.h"
#include "core/screen.h"
#include "frontend/frontend.h"
#include "match/match.h"
#include "platform/headless/headless_backend.h"
#include "platform/headless/script.h"
#include "platform/posix/posix_file_system.h"
#include "resources/loaders.h"

namespace velmora {
namespace {

void PrepareRally() {
  ResetMachine();
  InstallBackend(nullptr);
  SetGraphicsMode();
  LoadSprites();
  ResetPositions();
  gs.playerCount = 1;
  gs.aiLevel = 1;  // the computer follows every frame, so the rally goes on
  gs.roundLimit = 9;
  gs.ballHolder = 0;
  gs.ballDX = 1;
  gs.ballDY = 0.52f;
}

// The drawing of one pass, in the match loop's order.
void DrawFrame() {
  DrawPaddle1();
  DrawPaddle2();
  DrawBall();
  DrawScoreLine();
}

// One pass as the match loop runs it: drawing, a key poll, the computer, the paddles, the
// ball. The computer player returns every ball, so no round ends during the benchmark.
void BM_MatchPass(benchmark::State& state) {
  PrepareRally();
  for (auto _ : state) {
    DrawFrame();
    benchmark::DoNotOptimize(PollKey());
    ComputerMove();
    // Player 1's paddle shadows the ball so that it never misses either.
    gs.p1Y = gs.ballY - 24 < 1 ? 1 : (gs.ballY - 24 > 138 ? 138 : Trunc(gs.ballY - 24));
    if (gs.p2Move == 1 && gs.p2Y > 1) gs.p2Y -= 1;
    if (gs.p2Move == 2 && gs.p2Y < 138) gs.p2Y += 1;
    MoveBall();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MatchPass);

// Only the drawing of a frame, the part that touches every pixel of the paddles and ball.
void BM_DrawFrame(benchmark::State& state) {
  PrepareRally();
  for (auto _ : state) {
    DrawFrame();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawFrame);

// A whole two-player match played headless: 9 rounds in which player 2 holds still and
// player 1 serves straight past him, then the title. Reported as match passes per second.
void BM_HeadlessMatch(benchmark::State& state) {
  std::string text = "wait 1\nkey down enter\nwait 2\n";
  for (int i = 0; i < 6; ++i) text += "key enter\nwait 1\n";  // rounds 3 -> 9
  text += "key down enter\nwait 2\n";
  for (int round = 0; round < 10; ++round) {
    text += "key s up\nwait 400\nkey enter\nwait 2\n";
  }
  text += "wait 3\nkey down down down enter\nwait 5\n";
  std::string error;
  Script script = *ParseScript(text, "bench", &error);
  std::uint64_t passes = 0;
  for (auto _ : state) {
    HeadlessBackend backend(script);
    std::string farewell;
    backend.capture = &farewell;
    ResetMachine();
    InstallBackend(&backend);
    benchmark::DoNotOptimize(RunGame());
    passes += backend.Passes();
  }
  InstallBackend(nullptr);
  state.SetItemsProcessed(static_cast<std::int64_t>(passes));
  state.counters["passes_per_match"] =
      benchmark::Counter(static_cast<double>(passes) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_HeadlessMatch)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
  // The game reads gfx/ from the current folder.
  if (chdir(VELMORA_SOURCE_DIR) != 0) return 1;
  velmora::PosixFileSystem files;
  velmora::InstallFileSystem(&files);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
