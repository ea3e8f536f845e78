// The WebAssembly command line under node keeps the native game's promises about the player's
// files: Ctrl+C, SIGTERM, SIGHUP and SIGQUIT end it at its next poll with 128 + the signal's
// number and the recording complete; every file it makes has the usual permissions (read and
// write for all, less the umask), so the player can read it; and VELMORA_DATA_DIR and
// VELMORA_DATA_FALLBACK choose its data as they do the native game's.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "same_in_wasm.h"
#include "test_support.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Only a build given the web build (VELMORA_WEB_BUILD) has a WebAssembly game to run.
#ifdef VELMORA_WASM_GAME

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary files of unfinished writes in the current folder.
std::vector<std::string> TemporaryFiles() {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (name.front() == '.') found.push_back(name);
  }
  return found;
}

// The game under node, from `sh -c "BEFORE exec AS node velmora.js ARGUMENTS 2>err.txt"` in
// the current folder, so that the pid is node's own (AS may run it as another user).
class RunningInNode {
 public:
  explicit RunningInNode(const std::string& arguments, const std::string& before = "",
                         const std::string& as = "") {
    const std::string command = before + "exec " + as + "node --no-experimental-fetch " +
                                VELMORA_WASM_GAME + " " + arguments + " >out.txt 2>err.txt";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
      ::_exit(127);
    }
  }
  ~RunningInNode() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
  }
  void Signal(int signal) { ::kill(pid_, signal); }
  // The exit status, or 128 + the signal that ended it; a game still running after a minute is
  // killed, which shows as 137.
  int Wait() {
    const auto until = Clock::now() + std::chrono::seconds(60);
    int raw = 0;
    while (::waitpid(pid_, &raw, WNOHANG) == 0) {
      if (Clock::now() > until) ::kill(pid_, SIGKILL);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  }

 private:
  pid_t pid_ = -1;
};

int RunInNode(const std::string& arguments, const std::string& before = "",
              const std::string& as = "") {
  return RunningInNode(arguments, before, as).Wait();
}

class NodeCommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.emplace();
    fs::copy(testing::SourceDir() / "gfx", "gfx", fs::copy_options::recursive);
  }
  void TearDown() override { folder_.reset(); }
  std::optional<testing::InTempFolder> folder_;
};

TEST_F(NodeCommandLineTest, EndSignalsCompleteTheRecordingAndEndWith128PlusTheSignal) {
  std::ofstream("s.txt") << "wait 3\nkey x\nwait 2000000000\n";
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signal));
    std::ofstream("r.txt") << "an old recording";
    RunningInNode game("--headless --script s.txt --record r.txt");
    // Playing on, with the key typed already in the temporary file and the old file as it was.
    const auto until = Clock::now() + std::chrono::seconds(20);
    auto holdsTheKey = [] {
      const std::vector<std::string> found = TemporaryFiles();
      return found.size() == 1 && ReadFile(found[0]).find("key x\n") != std::string::npos;
    };
    while (!holdsTheKey() && Clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(holdsTheKey()) << ReadFile("err.txt");
    EXPECT_EQ(ReadFile("r.txt"), "an old recording");
    game.Signal(signal);
    EXPECT_EQ(game.Wait(), 128 + signal) << ReadFile("err.txt");
    const std::string demo = ReadFile("r.txt");
    EXPECT_EQ(demo.rfind("# Velmora demo", 0), 0u) << demo;
    EXPECT_NE(demo.find("\nwait 3\nkey x\nwait "), std::string::npos) << demo;
    EXPECT_TRUE(TemporaryFiles().empty());
  }
}

TEST_F(NodeCommandLineTest, NewFilesHaveTheUsualPermissionsAndThePlayerReadsThem) {
  // Root reads any file whatever its permissions, so as root the game runs as nobody, for whom
  // the folder is opened to all.
  const std::string player =
      ::geteuid() == 0 ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "";
  fs::permissions(".", fs::perms::all);
  std::ofstream("s.txt") << "wait 2\nshot a.png\ndump d.json\nwait 2\n";
  struct Case {
    const char* umask;
    fs::perms mode;
  };
  const Case cases[] = {
      {"022", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read},
      {"077", fs::perms::owner_read | fs::perms::owner_write},
      {"002", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::group_write | fs::perms::others_read},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("umask ") + c.umask);
    for (const char* name : {"a.png", "d.json", "r.txt"}) fs::remove(name);
    ASSERT_EQ(RunInNode("--headless --script s.txt --record r.txt",
                        std::string("umask ") + c.umask + "; ", player),
              0)
        << ReadFile("err.txt");
    for (const char* name : {"a.png", "d.json", "r.txt"}) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(fs::exists(name));
      EXPECT_EQ(fs::status(name).permissions(), c.mode);
      // The player who made it reads it back.
      const std::string reads = player + "cat " + name + " >/dev/null 2>&1";
      EXPECT_EQ(std::system(reads.c_str()), 0);
    }
  }
}

TEST_F(NodeCommandLineTest, TheDataEnvironmentChoosesTheDataAsNatively) {
  // From a folder without gfx/: the data named by VELMORA_DATA_DIR plays, unless
  // VELMORA_DATA_FALLBACK=0 allows only the current folder's.
  const fs::path data = fs::current_path();
  fs::create_directory("elsewhere");
  fs::current_path("elsewhere");
  std::ofstream("s.txt") << "wait 2\n";
  struct Case {
    std::string environment;
    int status;
  };
  const Case cases[] = {
      {"VELMORA_DATA_FALLBACK=0 VELMORA_DATA_DIR=" + data.string(), 1},
      {"VELMORA_DATA_FALLBACK=1 VELMORA_DATA_DIR=" + data.string(), 0},
      {"VELMORA_DATA_FALLBACK=1 VELMORA_DATA_DIR=" + (data / "elsewhere").string(), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment);
    EXPECT_EQ(RunInNode("--headless --script s.txt", "export " + c.environment + "; "), c.status)
        << ReadFile("err.txt");
    if (c.status == 1) {
      EXPECT_NE(ReadFile("err.txt").find("Path not found: gfx/"), std::string::npos);
    }
  }
  fs::current_path(data);
}

#endif

}  // namespace
}  // namespace velmora
