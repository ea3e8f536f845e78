#pragma once
// Shared fixtures: every test starts from the machine as it is at program start (ResetMachine),
// with its own backend installed.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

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

// The menu marker as the screen code knows it: character 16, a right-pointing triangle.
inline const std::string kMarker = "\x10";

// A row of the grid holding `text` from `column` on and blanks elsewhere.
inline std::string Line(const std::string& text, int column) {
  std::string row(kGridColumns, ' ');
  row.replace(column - 1, text.size(), text);
  return row;
}

// The title menu with entry `highlighted` (1 to 4) chosen and marked and the others plain, read
// back from columns 13 to 26 of rows 2, 4, 6 and 8; the title picture lies around them.
inline void ExpectTitleMenu(int highlighted) {
  static const char* const kEntries[4][2] = {
      {"    1 Player  ", "\x10   1 Player  "},
      {"    2 Player  ", "\x10   2 Player  "},
      {"    Controls  ", "\x10   Controls  "},
      {"  Exit Velmora", "\x10 Exit Velmora"},
  };
  EXPECT_EQ(gs.menuChoice, highlighted);
  for (int entry = 1; entry <= 4; ++entry) {
    EXPECT_EQ(Cells(2 * entry, 13, 14), kEntries[entry - 1][entry == highlighted ? 1 : 0])
        << "entry " << entry << " with " << highlighted << " highlighted";
  }
}

// What a run of the real program left behind.
struct Outcome {
  int status = -1;       // the exit status; 128 + the signal when killed, 124 when it hung
  std::string out, err;  // what it wrote on stdout and stderr
  // stderr line by line.
  std::vector<std::string> ErrorLines() const {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = err.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(err.substr(start, end - start));
    }
    if (start < err.size()) lines.push_back(err.substr(start));
    return lines;
  }
};

// Runs the game's binary with `arguments` in the current folder with nothing on stdin, after
// `environment` (such as "env -u DISPLAY"). It is stopped after 20 seconds, which shows as
// status 124: a hang.
inline Outcome RunProgram(const std::string& arguments, const std::string& environment = "") {
  std::string command = environment + " timeout -k 5 20 " + VELMORA_BINARY + " " + arguments +
                        " >out.txt 2>err.txt </dev/null";
  int raw = std::system(command.c_str());
  auto read = [](const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  Outcome outcome;
  outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  outcome.out = read("out.txt");
  outcome.err = read("err.txt");
  return outcome;
}

}  // namespace velmora::testing
