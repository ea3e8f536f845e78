// The window backend as a whole, on SDL's dummy driver: keys through PollKey, closing and
// signals, presents, pacing and text mode.

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <thread>

#include "core/keyboard.h"
#include "core/pacing.h"
#include "core/platform.h"
#include "core/screen.h"
#include "platform/sdl/gpu_probe.h"
#include "platform/sdl/key_map.h"
#include "platform/sdl/pacer.h"
#include "platform/sdl/picture.h"
#include "platform/sdl/scaler.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/stderr_capture.h"
#include "test_support.h"

namespace velmora {
namespace {

// Sets an environment variable for one test and puts it back afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The window with a clock a test may hold still and move on by hand.
class ClockedWindow : public SdlBackend {
 public:
  using SdlBackend::SdlBackend;
  std::optional<double> fakeMs;  // what the clock reads, when set

 protected:
  double NowMs() override { return fakeMs ? *fakeMs : SdlBackend::NowMs(); }
};

class SdlWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The window tests need no screen: SDL's dummy driver, unless one was chosen already.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    ResetMachine();
    backend_.emplace(options_);
    std::string error;
    ASSERT_TRUE(backend_->Open(&error)) << error;
    InstallBackend(&*backend_);
    SetGraphicsMode();
  }
  void TearDown() override {
    InstallBackend(nullptr);
    backend_.reset();
    ResetMachine();
  }

  static void PushText(const char* text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    SDL_strlcpy(event.text.text, text, sizeof event.text.text);
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }
  static void PushKey(SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = sym;
    event.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }
  // The status the program ended with at the next poll, or nothing if it went on.
  static std::optional<int> EndAtNextPoll() {
    try {
      PollKey();
    } catch (const ProgramEnd& end) {
      return end.status;
    }
    return std::nullopt;
  }
  // Whether SDL still has a window open.
  static bool AnyWindow() {
    for (Uint32 id = 1; id < 1000; ++id) {
      if (SDL_GetWindowFromID(id)) return true;
    }
    return false;
  }

  WindowOptions options_;
  std::optional<ClockedWindow> backend_;
};

TEST(SdlStartUp, TheCaptureTakesWhatThisProcessAndItsChildrenWriteAndGivesStderrBack) {
  ::testing::internal::CaptureStderr();  // stderr as the test sees it, under the capture
  std::string caught;
  {
    StderrCapture capture;
    std::fputs("from SDL's library\n", stderr);
    ASSERT_EQ(std::system("echo 'from a probe process' >&2"), 0);
    caught = capture.Finish();
    EXPECT_EQ(capture.Finish(), "") << "caught once";
  }
  std::fputs("after\n", stderr);
  EXPECT_EQ(caught, "from SDL's library\nfrom a probe process\n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "after\n");
}

TEST_F(SdlWindowTest, TypedKeysReachPollKeyInOrder) {
  PushText("A");
  PushText("\\");
  PushKey(SDL_SCANCODE_UP, SDLK_UP);
  PushKey(SDL_SCANCODE_RETURN, SDLK_RETURN);
  EXPECT_EQ(PollKey(), "A");
  EXPECT_EQ(PollKey(), "\\");
  EXPECT_EQ(PollKey(), key::kUp);
  EXPECT_EQ(PollKey(), key::kEnter);
  EXPECT_EQ(PollKey(), "");
}

TEST_F(SdlWindowTest, EscapeUnderTheWaitingNoticeGivesUpAndOnlyThatEscapeIsKeptFromTheGame) {
  // Under network play's waiting notice, Escape is the player's answer to it; other keys still
  // reach the game, and once the notice is gone Escape does too.
  backend_->ShowNotice({"Waiting for player 2..."});
  PushText("a");
  PushKey(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
  backend_->ShowNotice({"Waiting for player 2..."});
  EXPECT_TRUE(backend_->TakeNoticeEscape());
  EXPECT_FALSE(backend_->TakeNoticeEscape()) << "asked once, then forgotten";
  backend_->HideNotice();
  EXPECT_EQ(PollKey(), "a");
  EXPECT_EQ(PollKey(), "") << "the Escape under the notice reached the game";
  PushKey(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
  EXPECT_EQ(PollKey(), key::kEscape);
  EXPECT_FALSE(backend_->TakeNoticeEscape());
}

TEST_F(SdlWindowTest, WhileADemoPlaysTypingIsIgnored) {
  backend_->SetTypingEnabled(false);
  PushText("A");
  PushKey(SDL_SCANCODE_UP, SDLK_UP);
  EXPECT_EQ(PollKey(), "");
  backend_->SetTypingEnabled(true);
  PushText("b");
  EXPECT_EQ(PollKey(), "b");
}

TEST_F(SdlWindowTest, KeysBeyondFifteenAreDropped) {
  for (int i = 0; i < 20; ++i) PushText(std::string(1, static_cast<char>('a' + i)).c_str());
  for (int i = 0; i < 15; ++i) EXPECT_EQ(PollKey(), std::string(1, static_cast<char>('a' + i)));
  EXPECT_EQ(PollKey(), "");
}

TEST_F(SdlWindowTest, TheWindowsOwnKeysNeverReachTheGame) {
  testing::InTempFolder folder;
  PushKey(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
  PushKey(SDL_SCANCODE_F11, SDLK_F11);
  PushKey(SDL_SCANCODE_F12, SDLK_F12);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(PollKey(), "");
  std::string said = ::testing::internal::GetCapturedStderr();

  // F12 wrote a 1280 x 960 PNG named for the time, and said so.
  std::vector<std::filesystem::path> shots;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    shots.push_back(entry.path().filename());
  }
  ASSERT_EQ(shots.size(), 1u);
  const std::string name = shots[0].string();
  EXPECT_TRUE(name.rfind("velmora-", 0) == 0 && name.size() == 27 && name.ends_with(".png"))
      << name;
  EXPECT_EQ(said, "velmora: screenshot saved to " + name + "\n");
  std::ifstream png(shots[0], std::ios::binary);
  unsigned char header[24] = {};
  png.read(reinterpret_cast<char*>(header), sizeof header);
  auto be32 = [&](int at) {
    return header[at] << 24 | header[at + 1] << 16 | header[at + 2] << 8 | header[at + 3];
  };
  EXPECT_EQ(be32(16), 1280);
  EXPECT_EQ(be32(20), 960);
}

TEST_F(SdlWindowTest, ScreenshotsNeverReplaceAFile) {
  testing::InTempFolder folder;
  // The names of this second and the next two are taken already, so every press below must
  // find a name with a counter; the files there stay as they are.
  const std::time_t now = std::time(nullptr);
  for (std::time_t t = now; t < now + 3; ++t) std::ofstream(ScreenshotName(t)) << "mine";
  for (int i = 0; i < 3; ++i) PushKey(SDL_SCANCODE_F12, SDLK_F12);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(PollKey(), "");
  std::string said = ::testing::internal::GetCapturedStderr();

  std::set<std::string> shots;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    const std::string name = entry.path().filename().string();
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes == "mine") continue;
    EXPECT_EQ(bytes.substr(1, 3), "PNG") << name;
    EXPECT_NE(said.find("saved to " + name + "\n"), std::string::npos) << said;
    shots.insert(name);
  }
  EXPECT_EQ(shots.size(), 3u) << said;
  for (std::time_t t = now; t < now + 3; ++t) {
    std::ifstream in(ScreenshotName(t));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              "mine");
  }
}

TEST_F(SdlWindowTest, ClosingTheWindowEndsTheProgramWithStatusZero) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  for (SDL_Event& event : {std::ref(quit), std::ref(close)}) {
    keyQueue.Clear();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);  // what the first ending left queued
    PushText("x");
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    EXPECT_EQ(EndAtNextPoll(), 0) << event.type;
  }
}

TEST_F(SdlWindowTest, CtrlCInTheWindowEndsTheProgram) {
  PushKey(SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL);
  EXPECT_EQ(EndAtNextPoll(), 0);
}

TEST_F(SdlWindowTest, SigtermEndsTheProgramAtTheNextPassOrPoll) {
  EXPECT_EQ(EndAtNextPoll(), std::nullopt);
  std::raise(SIGTERM);
  std::optional<int> status;
  try {
    PacePass();
  } catch (const ProgramEnd& end) {
    status = end.status;
  }
  EXPECT_EQ(status, 0);
}

TEST_F(SdlWindowTest, OnlyAChangedPictureIsPresentedAndAtMostOncePerRefresh) {
  // The dummy display refreshes 60 times a second, if it says so at all: a refresh or two
  // is 20 ms on the clock the test holds.
  double& now = backend_->fakeMs.emplace(1000);
  auto afterARefresh = [&now] { now += 20; };
  PollKey();  // the first frame
  const std::uint64_t first = backend_->Presents();
  EXPECT_GE(first, 1u);

  afterARefresh();
  PlotPixel(10, 10, 3);
  PollKey();
  EXPECT_EQ(backend_->Presents(), first + 1);

  afterARefresh();
  PlotPixel(10, 10, 3);  // drawn again, but the same picture: nothing to show
  PollKey();
  EXPECT_EQ(backend_->Presents(), first + 1);

  afterARefresh();
  PlotPixel(11, 10, 3);
  PollKey();
  EXPECT_EQ(backend_->Presents(), first + 2);
  now += 3;
  PlotPixel(12, 10, 3);
  PollKey();
  EXPECT_EQ(backend_->Presents(), first + 2);  // the second change waits for the next refresh
  afterARefresh();
  PollKey();  // ...and shows then, though nothing was drawn since
  EXPECT_EQ(backend_->Presents(), first + 3);
}

TEST_F(SdlWindowTest, KeysTypedWhileANoticeShowsReachTheGameAtTheNextPollOnly) {
  // Network play shows its notice while it waits for the other machine, between polls: a key
  // held down then must not slip into the game's queue behind the other machine's back.
  PollKey();
  for (int i = 0; i < 40; ++i) {
    PushText("q");
    backend_->ShowNotice({"Waiting for player 2..."});
  }
  EXPECT_EQ(keyQueue.Size(), 0u);
  backend_->HideNotice();
  backend_->BeforePoll(PollInfoNow());
  // The queue takes what it can hold, as a PC's did.
  EXPECT_EQ(keyQueue.Size(), KeyQueue::kCapacity);
  EXPECT_EQ(keyQueue.Pop(), "q");
}

TEST_F(SdlWindowTest, TheOpeningWipeTakesHalfASecond) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 160; ++i) PaceWipe();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GT(seconds, 0.45);
  EXPECT_LT(seconds, 5.0);  // generous: only a wipe that never waits, or hangs, fails
}

TEST_F(SdlWindowTest, PassesKeepToTheSpeed) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 29; ++i) PacePass();  // 28 intervals at 140 a second: 0.2 s
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GT(seconds, 0.195);
  EXPECT_LT(seconds, 5.0);
  EXPECT_NE(backend_->StatsReport().find("passes 29 "), std::string::npos)
      << backend_->StatsReport();
}

TEST_F(SdlWindowTest, TheFarewellPrintsOnStandardOutputAndShowsInTheWindowUntilAKey) {
  EXPECT_TRUE(AnyWindow());
  ::testing::internal::CaptureStdout();
  SetTextMode();
  ClearScreen();  // standard output is no terminal here: no clearing codes
  PrintLine("Velmora v1.0");
  PrintLine("Thanks for playing!");
  std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, "Velmora v1.0\nThanks for playing!\n");
  // The window stays for the text screen, which a key ends long before its time is up.
  EXPECT_TRUE(AnyWindow());
  PushKey(SDL_SCANCODE_SPACE, SDLK_SPACE);
  EXPECT_TRUE(backend_->HoldTextScreen(600000));
  EXPECT_EQ(backend_->TextShown()[0].rfind("Velmora v1.0", 0), 0u);
  EXPECT_EQ(backend_->TextShown()[1].rfind("Thanks for playing!", 0), 0u);
  EXPECT_FALSE(AnyWindow());
  // With the window gone there is nothing to show it in.
  EXPECT_FALSE(backend_->HoldTextScreen(600000));
  // Without a key it ends when its time is up.
  SetGraphicsMode();
  EXPECT_TRUE(AnyWindow());
  SetTextMode();
  EXPECT_TRUE(backend_->HoldTextScreen(20));
  EXPECT_FALSE(AnyWindow());
}

TEST_F(SdlWindowTest, NetworkPlaysLastNoticeStaysOverThePictureUntilAKeyAndLeavesTheWindowOpen) {
  SetGraphicsMode();
  PollKey();  // a picture on show
  PushKey(SDL_SCANCODE_SPACE, SDLK_SPACE);
  const auto start = std::chrono::steady_clock::now();
  backend_->HoldNotice({"The other player left", "A key closes the window"}, 30000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20))
      << "the key ended it";
  EXPECT_EQ(backend_->NoticeShown(),
            (std::vector<std::string>{"The other player left", "A key closes the window"}));
  EXPECT_TRUE(AnyWindow()) << "the window closes with the game, not the notice";
  // Without a key it ends when its time is up.
  backend_->HoldNotice({"The other player timed out"}, 20);
  EXPECT_EQ(backend_->NoticeShown(), (std::vector<std::string>{"The other player timed out"}));
}

TEST_F(SdlWindowTest, TheClockIsLocalTimeSinceMidnight) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  double expected = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  double seconds = backend_->ClockSeconds();
  EXPECT_GE(seconds, 0);
  EXPECT_LT(seconds, 86400);
  double apart = std::abs(seconds - expected);
  EXPECT_TRUE(apart < 2 || apart > 86398) << seconds << " vs " << expected;
  EXPECT_NEAR(seconds * 100, std::round(seconds * 100), 1e-6);  // whole hundredths
}

TEST(SdlOpen, WithoutADisplayOpenFailsWithAReason) {
  ScopedEnv driver("SDL_VIDEODRIVER", nullptr);
  ScopedEnv x11("DISPLAY", nullptr);
  ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  SdlBackend backend{WindowOptions{}};
  std::string error;
  if (backend.Open(&error)) GTEST_SKIP() << "this machine has a display without X or Wayland";
  EXPECT_NE(error.find("no display"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

}  // namespace
}  // namespace velmora
