#pragma once
// Shared fixtures: every test starts from the machine as it is at program start (ResetMachine),
// with its own backend installed.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/clock.h"
#include "core/game_state.h"
#include "core/keyboard.h"
#include "core/machine.h"
#include "core/platform.h"
#include "core/recorder.h"
#include "core/screen.h"
#include "frontend/frontend.h"
#include "platform/headless/headless_backend.h"
#include "platform/headless/script.h"

namespace velmora::testing {

// A test on a fresh state with a NullBackend installed; the display starts in graphics mode.
class GameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMachine();
    InstallBackend(&null_);
    display.mode = ScreenMode::kGraphics;
  }
  void TearDown() override { InstallBackend(nullptr); }

  NullBackend null_;
};

// What a whole headless run left behind.
struct Run {
  int status = -1;
  std::string textScreen;  // what the text screen printed (the farewell)
  std::uint64_t polls = 0, passes = 0;
};

// Runs the whole game from program start on `scriptText` in the current folder, in-process;
// `listener`, when given, hears every poll and clock reading.
inline Run RunScript(const std::string& scriptText, InputListener* listener = nullptr) {
  std::string error;
  auto script = ParseScript(scriptText, "test", &error);
  EXPECT_TRUE(script) << error;
  Run run;
  if (!script) return run;
  HeadlessBackend backend(std::move(*script));
  backend.capture = &run.textScreen;
  ResetMachine();
  SetInputListener(listener);
  InstallBackend(&backend);
  run.status = RunGame();
  run.polls = backend.Polls();
  run.passes = backend.Passes();
  InstallBackend(nullptr);
  SetInputListener(nullptr);
  return run;
}

// The current state as the script `dump` writes it.
inline nlohmann::json Dump() {
  return nlohmann::json::parse(DumpText());
}

// Row `row` (1 to 25) of the text grid read back from the pixels.
inline std::string GridRow(int row) {
  return ReadTextGrid()[row - 1];
}

// The repository's own folder, where gfx/ is.
inline std::filesystem::path SourceDir() {
  return VELMORA_SOURCE_DIR;
}

// `count` cells of a row from `column` on, as character codes; a cell that is no clean glyph
// reads '?'.
inline std::string Cells(int row, int column, int count) {
  std::string text;
  for (int c = column; c < column + count; ++c) {
    int code = ReadCell(row, c);
    text += code < 0 ? '?' : static_cast<char>(code);
  }
  return text;
}

// Runs the test body in a fresh empty folder and goes back afterwards.
class InTempFolder {
 public:
  InTempFolder() : previous_(std::filesystem::current_path()) {
    folder_ = std::filesystem::temp_directory_path() /
              ("velmora-test-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    std::filesystem::current_path(folder_);
  }
  ~InTempFolder() {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
  }
  const std::filesystem::path& Path() const { return folder_; }

 private:
  std::filesystem::path previous_, folder_;
};

// A GameTest run in a fresh folder holding a copy of the repository's gfx/, so that whole runs
// of the game find the art and nothing they write lands in the repository.
class GameInFolderTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    folder_.emplace();
    std::filesystem::copy(SourceDir() / "gfx", "gfx", std::filesystem::copy_options::recursive);
  }
  void TearDown() override {
    folder_.reset();
    GameTest::TearDown();
  }
  std::optional<InTempFolder> folder_;
};

}  // namespace velmora::testing
