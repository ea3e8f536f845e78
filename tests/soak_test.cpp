// Soak: whole matches, one after the other for over a million match passes, played headless
// with random keys from a fixed seed: both kinds of game, every difficulty and every number of
// rounds, ended by the last round or by Escape and y. After every pass the state and the score
// line must still make sense, and memory must not grow from one match to the next.
// VELMORA_SOAK_PASSES sets the number of passes (./run-tests asks the sanitizer build for
// fewer). The kinds of game and the numbers of rounds come round in turn, not by chance, so
// the first dozen matches or so play every difficulty and every number of rounds; a run too
// short for that fails.

#include <malloc.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "test_support.h"

#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_SOAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_SOAK_ASAN 1
#endif
#endif
#ifdef VELMORA_SOAK_ASAN
// From the sanitizer runtime; not every compiler ships the header that declares it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace velmora {
namespace {

constexpr std::uint64_t kDefaultPasses = 1'200'000;
// A round this long is a rally the random keys cannot end (a ball swinging on a still
// paddle); the soak leaves such a match with Escape and y.
constexpr std::uint64_t kLongestRound = 20'000;
// Polls without a match pass after which the game counts as stuck on some screen.
constexpr std::uint64_t kStuckPolls = 200'000;
// The computer's aiLevel for each entry of the difficulty screen, from the top.
constexpr std::array<float, 7> kAiLevels = {12, 11, 6, 4, 3, 2, 1};

std::uint64_t PassTarget() {
  const char* text = std::getenv("VELMORA_SOAK_PASSES");
  if (!text || !*text) return kDefaultPasses;
  return std::strtoull(text, nullptr, 10);
}

// Bytes the program holds on its heap now; the sanitizer's count leaves out what it holds
// back from reuse on purpose.
std::uint64_t HeapBytes() {
#ifdef VELMORA_SOAK_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

std::uint64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

bool IsWhole(float x) {
  return std::isfinite(x) && x == std::trunc(x);
}

// What a match was meant to be when its set-up screens were left.
struct Plan {
  float playerCount = 0, aiLevel = 0, roundLimit = 0;
  bool roundsByEscape = false;  // the rounds screen was left with Escape: any limit will do
};

class SoakBackend : public Backend {
 public:
  explicit SoakBackend(std::uint64_t target) : target_(target) {}

  // Called by PollKey: types at most one key, chosen by what the screen shows.
  void BeforePoll(const PollInfo&) override {
    ++pollsSincePass_;
    if (pollsSincePass_ > kStuckPolls) {
      Fail("no match pass for " + std::to_string(kStuckPolls) + " polls");
    }
    if (keyQueue.Size() > 0) return;
    if (inMatch_ && pollsSincePass_ == 1) {
      MatchKey();
    } else {
      ScreenKey();
    }
  }

  // Called at the top of every match pass: checks what the set-up or the last pass left.
  void PacePass() override {
    bool firstPass = wiping_;
    if (wiping_) StartMatch();
    CheckState(firstPass);
    pollsSincePass_ = 0;
    ++passes_;
    ++roundPasses_;
    if (passes_ >= target_) {
      residentAtEnd_ = ResidentBytes();
      heapAtEnd_ = HeapBytes();
      EndProgram(0);
    }
  }
  // The wipe runs only at the start of a match.
  void PaceWipe() override { wiping_ = true; }
  // A clock that moves on with the passes, so every miss of player 1 seeds differently.
  double ClockSeconds() override {
    return std::fmod(std::floor(static_cast<double>(passes_) / 1.4) / 100.0, 86400.0);
  }
  void ModeChanged() override {}
  void TextScreenCleared() override {}
  void WriteText(std::string_view) override {}
  void Shutdown() override {}

  std::uint64_t passes_ = 0, matches_ = 0, naturalEnds_ = 0, escapeEnds_ = 0, longRounds_ = 0;
  std::map<float, int> onePlayerMatches_;  // by aiLevel
  int twoPlayerMatches_ = 0;
  std::map<float, int> matchesByRounds_;
  std::uint64_t residentAfterFirst_ = 0, residentAtEnd_ = 0, heapAfterFirst_ = 0, heapAtEnd_ = 0;
  std::string failure_;

 private:
  [[noreturn]] void Fail(const std::string& what) {
    std::ostringstream text;
    text << "pass " << passes_ << ", match " << matches_ << ": " << what << "\n  state:";
    for (const StateField& field : StateFields()) {
      text << " " << field.name << "=" << gs.*field.member;
    }
    failure_ = text.str();
    EndProgram(3);
  }

  bool Chance(int perTenThousand) { return static_cast<int>(random_() % 10000) < perTenThousand; }
  std::string Pick(const std::vector<std::string>& keys) { return keys[random_() % keys.size()]; }
  void Type(const std::string& key) { keyQueue.Push(key); }

  // The first pass of a match: the screens before it must have done what was asked.
  void StartMatch() {
    wiping_ = false;
    inMatch_ = true;
    quitting_ = false;
    leaveOnAsk_ = false;
    roundPasses_ = 0;
    ++matches_;
    if (matches_ == 2) {
      residentAfterFirst_ = ResidentBytes();
      heapAfterFirst_ = HeapBytes();
    }
    if (gs.playerCount != plan_.playerCount) Fail("the match has the wrong number of players");
    if (gs.playerCount == 1 && gs.aiLevel != plan_.aiLevel) {
      Fail("the match has the wrong difficulty");
    }
    if (!plan_.roundsByEscape && gs.roundLimit != plan_.roundLimit) {
      Fail("the match has the wrong number of rounds");
    }
    if (gs.roundNo != 0 || gs.p1Goals != 0 || gs.p2Goals != 0 || gs.ballHolder != 1) {
      Fail("the match did not start from nothing with player 1 holding the ball");
    }
    if (gs.playerCount == 2) {
      ++twoPlayerMatches_;
    } else {
      ++onePlayerMatches_[gs.aiLevel];
    }
    ++matchesByRounds_[gs.roundLimit];
    kind_ = (kind_ + 1) % 8;
    // A rounds screen left by Escape plays whatever number it showed: the number asked for
    // stays the next match's, so every number from 1 to 9 is played in turn.
    if (!plan_.roundsByEscape) nextRounds_ = nextRounds_ % 9 + 1;
    lastRoundNo_ = 0;
  }

  void CheckState(bool firstPass) {
    if (gs.p1Y < 1 || gs.p1Y > 138 || gs.p2Y < 1 || gs.p2Y > 138 || !IsWhole(gs.p1Y) ||
        !IsWhole(gs.p2Y)) {
      Fail("a paddle top left 1 to 138");
    }
    for (float move : {gs.p1Move, gs.p2Move}) {
      if (move != 0 && move != 1 && move != 2) Fail("a motion command other than 0, 1 or 2");
    }
    if (gs.ballHolder != 0 && gs.ballHolder != 1 && gs.ballHolder != 2) {
      Fail("ballHolder is not 0, 1 or 2");
    }
    if (gs.ballHolder == 0) {
      if (!(gs.ballY >= 7 && gs.ballY <= 183)) Fail("a ball in flight left y 7 to 183");
      if (!IsWhole(gs.ballX) || gs.ballX < 25 || gs.ballX > 295) {
        Fail("a ball in flight left the miss lines");
      }
      if (gs.ballDX != 1 && gs.ballDX != -1) Fail("the ball's x step is not 1 or -1");
      if (!(std::fabs(gs.ballDY) <= 0.96f)) Fail("the ball's slope is steeper than a paddle gives");
    }
    if (gs.roundLimit < 1 || gs.roundLimit > 9 || !IsWhole(gs.roundLimit)) {
      Fail("roundLimit left 1 to 9");
    }
    if (!IsWhole(gs.roundNo) || gs.roundNo < 0 || gs.roundNo > gs.roundLimit) {
      Fail("a pass runs with roundNo outside 0 to roundLimit");
    }
    if (!IsWhole(gs.p1Goals) || !IsWhole(gs.p2Goals) || gs.p1Goals < 0 || gs.p2Goals < 0 ||
        gs.p1Goals + gs.p2Goals != gs.roundNo) {
      Fail("the goals do not add up to the rounds played");
    }
    if (gs.compServeY != 0 &&
        (!IsWhole(gs.compServeY) || gs.compServeY < 5 || gs.compServeY > 134)) {
      Fail("the computer's serve height left 5 to 134");
    }
    // The score line the last pass drew, unless the wipe or a round end has cleared it since.
    bool cleared = firstPass || gs.roundNo != lastRoundNo_;
    const std::pair<int, float> digits[] = {{6, gs.p1Goals}, {24, gs.roundNo}, {33, gs.p2Goals}};
    for (auto [column, value] : digits) {
      int want = cleared ? ' ' : '0' + static_cast<int>(value);
      if (ReadCell(25, column) != want) {
        Fail("score line column " + std::to_string(column) + " reads " +
             std::to_string(ReadCell(25, column)) + ", not " + std::to_string(want));
      }
    }
    if (gs.roundNo != lastRoundNo_) roundPasses_ = 0;
    lastRoundNo_ = gs.roundNo;
  }

  // The key of a match pass, if any: mostly the match keys, now and then Escape.
  void MatchKey() {
    static const std::vector<std::string> kMatchKeys = {
        "a",  "a",  "z",      "z",      "x",         "s",        "s",
        "\\", "\\", key::kUp, key::kUp, key::kDown,  key::kDown, key::kEnd,
        "A",  "Z",  "X",      "S",      key::kEnter, "q",        key::kLeft};
    if (roundPasses_ > kLongestRound && !quitting_) {
      ++longRounds_;
      quitting_ = true;
      leaveOnAsk_ = true;
      Type(key::kEscape);
      return;
    }
    if (Chance(3)) {
      leaveOnAsk_ = Chance(3000);
      Type(key::kEscape);
      return;
    }
    if (Chance(800)) Type(Pick(kMatchKeys));
  }

  // A key for a wait inside a pass or for a screen between matches.
  void ScreenKey() {
    static const std::vector<std::string> kJunk = {
        key::kEscape, "a", "y", "n", key::kUp, key::kDown, "s", " ", key::kEnd, "\\", key::F(1)};
    if (ReadCell(12, 8) == 'E' && ReadCell(12, 9) == 'x') {  // "Exit to main menu? (Y/N)"
      if (Chance(2500)) return Type(Pick({key::kEscape, "a", key::kEnter, key::kUp, "q"}));
      if (leaveOnAsk_) {
        quitting_ = true;
        return Type(Chance(5000) ? "y" : "Y");
      }
      return Type(Chance(5000) ? "n" : "N");
    }
    if (ReadCell(14, 8) == 'P' && ReadCell(14, 14) == 'E') {  // "Press ENTER when ready."
      if (Chance(3000)) return Type(key::kEnter);
      if (Chance(3000)) Type(Pick(kJunk));
      return;
    }
    if (ReadCell(13, 7) == 'P' && ReadCell(13, 13) == 'E') {  // "Press Enter to continue..."
      if (inMatch_) FinishMatch();
      if (Chance(3000)) return Type(key::kEnter);
      if (Chance(3000)) Type(Pick(kJunk));
      return;
    }
    if (inMatch_) {
      // Left by Escape and y: the title comes back without a result screen.
      if (!quitting_) Fail("a wait inside a match pass that shows no question or prompt");
      ++escapeEnds_;
      inMatch_ = false;
    }
    if (ReadCell(2, 19) == 'P' && ReadCell(4, 17) == '2' && ReadCell(8, 15) == 'E') {
      return TitleKey();
    }
    if (ReadCell(6, 12) == 'S' && ReadCell(6, 19) == 'd') return DifficultyKey();
    if (ReadCell(13, 16) == 'L' && ReadCell(13, 17) == 'e') return RoundsKey();
    // The title picture while leftover keys are drained, or the controls screen.
    if (Chance(500)) Type(key::kEnter);
  }

  // The result screen: the winner shown must be the one the goals say.
  void FinishMatch() {
    inMatch_ = false;
    ++naturalEnds_;
    if (gs.roundNo != gs.roundLimit + 1) Fail("the match ended with roundNo not roundLimit + 1");
    int want = gs.p1Goals > gs.p2Goals ? '1' : gs.p2Goals > gs.p1Goals ? '2' : 'B';
    int shown = want == 'B' ? ReadCell(11, 17) : ReadCell(11, 21);
    if (shown != want) Fail("the result screen names the wrong winner");
  }

  void TitleKey() {
    if (Chance(1000)) return Type(Pick({key::kLeft, "q", key::kEscape, " ", "1"}));
    // Every eighth visit or so looks at the controls screen; never "Exit Velmora".
    if (titleEntry_ == 0) titleEntry_ = Chance(1200) ? 3 : kind_ == 0 ? 2 : 1;
    if (gs.menuChoice < titleEntry_) return Type(key::kDown);
    if (gs.menuChoice > titleEntry_) return Type(key::kUp);
    if (titleEntry_ == 1 && Chance(500)) return Type(key::kUp);  // already at the top
    plan_ = Plan{};
    plan_.playerCount = titleEntry_ == 2 ? 2 : 1;
    plan_.roundLimit = static_cast<float>(nextRounds_);
    titleEntry_ = 0;
    Type(key::kEnter);
  }

  void DifficultyKey() {
    // The marker shows only after the first key; until then the choice is "Average".
    int row = 11;
    for (int r = 8; r <= 14; ++r) {
      if (ReadCell(r, 13) == 16) row = r;
    }
    if (Chance(150)) return Type(key::kEscape);  // back to the title, no match
    if (Chance(800)) return Type(Pick({key::kLeft, "a", "3", key::kEnd}));
    int target = kind_ == 0 ? 4 : kind_;  // entries 1 to 7
    int current = row - 7;
    if (current < target) return Type(key::kDown);
    if (current > target) return Type(key::kUp);
    if (current == 7 && Chance(500)) return Type(key::kDown);  // already at the bottom
    plan_.aiLevel = kAiLevels[target - 1];
    Type(key::kEnter);
  }

  void RoundsKey() {
    bool onLetsGo = ReadCell(13, 14) == 16;
    if (Chance(100)) {
      plan_.roundsByEscape = true;
      return Type(key::kEscape);
    }
    if (Chance(500)) return Type(Pick({key::kLeft, "a", "5", key::kEnd}));
    if (gs.roundLimit != plan_.roundLimit) return Type(onLetsGo ? key::kUp : key::kEnter);
    Type(onLetsGo ? key::kEnter : key::kDown);
  }

  std::uint64_t target_;
  std::mt19937 random_{20240611};
  std::uint64_t pollsSincePass_ = 0, roundPasses_ = 0;
  bool wiping_ = false, inMatch_ = false, quitting_ = false, leaveOnAsk_ = false;
  float lastRoundNo_ = 0;
  int kind_ = 0;        // 0 two players, 1 to 7 one player on that difficulty entry
  int nextRounds_ = 1;  // the rounds the next match asks for
  int titleEntry_ = 0;  // the title entry being steered to, 0 before it is chosen
  Plan plan_;
};

TEST(Soak, RandomMatchesKeepTheStateSoundAndMemoryFlat) {
  testing::InTempFolder folder;
  std::filesystem::copy(testing::SourceDir() / "gfx", "gfx");
  const std::uint64_t target = PassTarget();
  SoakBackend backend(target);
  ResetMachine();
  InstallBackend(&backend);
  int status = RunGame();
  InstallBackend(nullptr);

  ASSERT_EQ(backend.failure_, "");
  ASSERT_EQ(status, 0);
  EXPECT_EQ(backend.passes_, target);
  std::cout << "[ soak     ] " << backend.passes_ << " passes, " << backend.matches_ << " matches ("
            << backend.twoPlayerMatches_ << " two-player), " << backend.naturalEnds_
            << " played out, " << backend.escapeEnds_ << " left, " << backend.longRounds_
            << " endless rallies; heap " << backend.heapAfterFirst_ << " -> " << backend.heapAtEnd_
            << " bytes, resident " << backend.residentAfterFirst_ << " -> "
            << backend.residentAtEnd_ << " bytes\n";
  // The kinds of game and the numbers of rounds come round in turn: a run that did not play
  // every one of them was too short.
  const std::string tooShort = "; a longer soak (VELMORA_SOAK_PASSES) would play it";
  EXPECT_GT(backend.twoPlayerMatches_, 0) << "no two-player match" << tooShort;
  for (float level : kAiLevels) {
    EXPECT_GT(backend.onePlayerMatches_[level], 0)
        << "no one-player match at aiLevel " << level << tooShort;
  }
  for (int rounds = 1; rounds <= 9; ++rounds) {
    EXPECT_GT(backend.matchesByRounds_[static_cast<float>(rounds)], 0)
        << "no match of " << rounds << " rounds" << tooShort;
  }
  EXPECT_GT(backend.naturalEnds_, 0u) << "no match played to its result" << tooShort;
  EXPECT_GT(backend.escapeEnds_, 0u) << "no match left by Escape and y" << tooShort;
  if (backend.matches_ >= 2) {
    EXPECT_LE(backend.heapAtEnd_, backend.heapAfterFirst_ + 64 * 1024)
        << "the heap grew from " << backend.heapAfterFirst_ << " bytes";
#ifndef VELMORA_SOAK_ASAN
    // The sanitizer holds freed memory back on purpose, so its resident size says nothing.
    EXPECT_LE(backend.residentAtEnd_, backend.residentAfterFirst_ + 2 * 1024 * 1024)
        << "the resident size grew from " << backend.residentAfterFirst_ << " bytes";
#endif
  }
}

}  // namespace
}  // namespace velmora
