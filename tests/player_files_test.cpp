// The player's files, through the real program: outputs never overwrite what the game reads,
// every file the game writes is whole or not there (a full disk, a read-only folder, a kill in
// the middle), recordings are written as play goes and completed on every orderly end, and
// endless or huge scripts are refused before the game starts.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "core/files.h"
#include "platform/common/atomic_file.h"
#include "resources/loaders.h"
#include "test_support.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::InTempFolder;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every regular file below the current folder with its bytes.
std::map<std::string, std::string> Snapshot() {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(".")) {
    if (entry.is_regular_file()) files[entry.path().string()] = ReadFile(entry.path());
  }
  return files;
}

// Files whose names start with a dot: the temporary files of unfinished writes.
std::vector<std::string> TemporaryFiles(const fs::path& folder = ".") {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.front() == '.') found.push_back(name);
  }
  return found;
}

// Where a running game's standard output goes.
enum class Output { kFile, kBrokenPipe };

// Whether the one temporary file in the current folder holds the key the recording scripts
// type: the recording reached the disk while the game plays on.
bool TemporaryFileHoldsTheKey() {
  std::vector<std::string> found = TemporaryFiles();
  return found.size() == 1 && ReadFile(found[0]).find("key x\n") != std::string::npos;
}

// The game running from `sh -c "BEFORE exec velmora >out.txt 2>err.txt ARGUMENTS"` in the
// current folder, so that the pid is the game's; BEFORE may feed it through a pipe. With
// kBrokenPipe its standard output is instead a pipe whose reader is gone before it starts,
// as SIGPIPE left to its default would have it: every write there fails.
class Running {
 public:
  explicit Running(const std::string& arguments, const std::string& before = "",
                   Output output = Output::kFile) {
    const std::string command = before + "exec " + std::string(VELMORA_BINARY) +
                                (output == Output::kFile ? " >out.txt" : "") + " 2>err.txt " +
                                arguments;
    pid_ = ::fork();
    if (pid_ == 0) {
      int ends[2];
      if (output == Output::kBrokenPipe) {
        if (::pipe(ends) != 0 || ::dup2(ends[1], 1) != 1) ::_exit(126);
        ::close(ends[0]);
        ::close(ends[1]);
        ::signal(SIGPIPE, SIG_DFL);
      }
      ::execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
      ::_exit(127);
    }
  }
  ~Running() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
  }
  void Signal(int signal) { ::kill(pid_, signal); }
  // The exit status, or 128 + the signal that ended it. A game still running after a minute
  // hangs: it is killed, which shows as 137.
  int Wait() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int raw = 0;
    while (::waitpid(pid_, &raw, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) ::kill(pid_, SIGKILL);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    pid_ = -1;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  }

 private:
  pid_t pid_ = -1;
};

// Runs the game to its end; returns its status.
int RunProgram(const std::string& arguments, const std::string& before = "") {
  return Running(arguments, before).Wait();
}

// Waits up to `seconds` for `done`.
bool Eventually(const std::function<bool()>& done, double seconds = 10) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

class PlayerFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.emplace();
    fs::copy(testing::SourceDir() / "gfx", "gfx");
  }
  void TearDown() override { folder_.reset(); }
  std::string Errors() const { return ReadFile("err.txt"); }
  std::optional<InTempFolder> folder_;
};

// The outputs are checked against DataFileNames: it must name every file a game reads.
class DataFileListTest : public testing::GameInFolderTest {};

TEST_F(DataFileListTest, NamesEveryFileAWholeGameReads) {
  std::set<std::string> listed;
  for (const std::string& name : DataFileNames()) listed.insert(HostPath(name));
  std::set<std::string> present;
  for (const auto& entry : fs::directory_iterator("gfx")) {
    // The icons are the window's and the desktop's; the game's routines never open them.
    if (entry.path() == "gfx/icons") continue;
    present.insert(entry.path().string());
  }
  ASSERT_EQ(listed, present) << "the game's gfx folder holds other files than the list";
  // With only the listed files there, nothing the game opens is missing: the title, a match
  // with its palette and a round end, and the farewell.
  ::testing::internal::CaptureStderr();
  testing::Run run = testing::RunScript(
      "wait 2\nkey down enter\nwait 2\nkey down enter\nwait 5\nkey s up\nwait 300\n"
      "key enter\nwait 5\nkey esc y\nwait 5\nkey down down down enter\nwait 30\n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.textScreen.find("Thanks for playing"), std::string::npos) << run.textScreen;
}

struct Refused {
  const char* what;
  std::function<void()> prepare;  // makes the files the case needs besides gfx/
  const char* arguments;
  const char* errors;  // everything on stderr
};

TEST_F(PlayerFilesTest, OutputsThatAreTheScriptOrTheDataAreRefusedBeforeTheGame) {
  // Every script dumps early.json first: had the game started, that file would be there.
  auto script = [](const char* name, const std::string& lines) {
    return [=] { std::ofstream(name) << "dump early.json\nwait 3\n" << lines; };
  };
  const Refused cases[] = {
      {"a shot over a data file", script("s.txt", "shot gfx/title01.rec\n"),
       "--headless --script s.txt",
       "s.txt:3: shot gfx/title01.rec: it would overwrite the game's data file "
       "gfx/title01.rec\n"},
      {"a shot over the window's icon",
       [&] {
         script("s.txt", "shot gfx/icons/velmora-64.png\n")();
         fs::create_directories("gfx/icons");
         fs::copy_file(testing::SourceDir() / "gfx" / "icons" / "velmora-64.png",
                       "gfx/icons/velmora-64.png", fs::copy_options::overwrite_existing);
       },
       "--headless --script s.txt",
       "s.txt:3: shot gfx/icons/velmora-64.png: it would overwrite the game's data file "
       "gfx/icons/velmora-64.png\n"},
      {"a dump and a shot over the script", script("s.txt", "dump s.txt\nwait 1\nshot ./s.txt\n"),
       "--headless --script s.txt",
       "s.txt:3: dump s.txt: it would overwrite the script s.txt\n"
       "s.txt:5: shot ./s.txt: it would overwrite the script s.txt\n"},
      {"a shot through a symbolic link to a data file",
       [&] {
         script("s.txt", "shot pal.png\n")();
         fs::create_symlink("gfx/palette.pal", "pal.png");
       },
       "--headless --script s.txt",
       "s.txt:3: shot pal.png: it would overwrite the game's data file gfx/palette.pal\n"},
      {"a dump to a hard link of a data file",
       [&] {
         script("s.txt", "dump ball.json\n")();
         fs::create_hard_link("gfx/ball00.rec", "ball.json");
       },
       "--headless --script s.txt",
       "s.txt:3: dump ball.json: it would overwrite the game's data file gfx/ball00.rec\n"},
      {"a shot in the place of a missing data file, which the match would read",
       [&] {
         script("s.txt", "shot gfx/ball00.rec\nkey enter\nwait 30\n")();
         fs::remove("gfx/ball00.rec");
       },
       "--headless --script s.txt",
       "s.txt:3: shot gfx/ball00.rec: it would be read as the game's missing data file "
       "gfx/ball00.rec\n"},
      // A case-folding file system (a memory stick) would store it as the missing file.
      {"a dump whose name differs only in case from a missing data file",
       [&] {
         script("s.txt", "dump gfx/TITLE01.REC\n")();
         fs::remove("gfx/title01.rec");
       },
       "--headless --script s.txt",
       "s.txt:3: dump gfx/TITLE01.REC: it would be read as the game's missing data file "
       "gfx/title01.rec\n"},
      {"a recording whose name differs only in case from a missing data file",
       [&] {
         script("s.txt", "")();
         fs::remove("gfx/butt02.rec");
       },
       "--headless --script s.txt --record gfx/Butt02.Rec",
       "velmora: cannot record to gfx/Butt02.Rec: it would be read as the game's missing data "
       "file gfx/butt02.rec\n"},
      {"a shot over the script read through /dev/stdin", script("s.txt", "shot s.txt\n"),
       "--headless --script /dev/stdin <s.txt",
       "/dev/stdin:3: shot s.txt: it would overwrite the script /dev/stdin\n"},
      {"a recording over its script", script("demo.txt", ""),
       "--headless --script demo.txt --record demo.txt",
       "velmora: cannot record to demo.txt: it would overwrite the script demo.txt\n"},
      {"a recording over a data file", script("s.txt", ""),
       "--headless --script s.txt --record gfx/title01.pal",
       "velmora: cannot record to gfx/title01.pal: it would overwrite the game's data file "
       "gfx/title01.pal\n"},
      {"a recording over a data file, in the window", [] {}, "--record gfx/butt03.rec",
       "velmora: cannot record to gfx/butt03.rec: it would overwrite the game's data file "
       "gfx/butt03.rec\n"},
      {"a recording that a shot of the script writes too",
       script("s.txt", "shot out.txt\nshot out.txt\n"),
       "--headless --script s.txt --record out.txt",
       "s.txt:3: shot out.txt: it is the file --record writes\n"
       "s.txt:4: shot out.txt: it is the file --record writes\n"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(".")) {
      if (entry.path().filename() != "gfx") fs::remove_all(entry.path());
    }
    c.prepare();
    const auto before = Snapshot();
    EXPECT_EQ(RunProgram(c.arguments), 2);
    EXPECT_EQ(Errors(), c.errors);
    fs::remove("out.txt");
    fs::remove("err.txt");
    EXPECT_EQ(Snapshot(), before) << "a file changed, or the game started";
  }
}

TEST(OutputIdentity, ANewFileLandsOnAMissingOneOfItsFolderWhateverTheCaseOfItsLetters) {
  const FileIdentity missing{7, 42, "title01.rec"};
  struct Case {
    FileIdentity output;
    bool lands;
  };
  const Case cases[] = {
      {{7, 42, "title01.rec"}, true},
      {{7, 42, "TITLE01.REC"}, true},
      {{7, 42, "Title01.Rec"}, true},
      {{7, 42, "title01.rec2"}, false},
      {{7, 42, "title01.re"}, false},
      {{7, 42, "title02.rec"}, false},
      {{7, 43, "title01.rec"}, false},  // another folder
      {{8, 42, "title01.rec"}, false},  // another file system
      {{7, 42, ""}, false},             // the folder itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output.name + " in " + std::to_string(c.output.inode));
    EXPECT_EQ(MayLandOn(c.output, missing), c.lands);
  }
  // A file that is there is the same file only by its device and inode.
  EXPECT_TRUE(MayLandOn({7, 99, ""}, {7, 99, ""}));
  EXPECT_FALSE(MayLandOn({7, 99, ""}, {7, 98, ""}));
}

TEST_F(PlayerFilesTest, TwoOutputsOfOneScriptMayBeTheSameFile) {
  std::ofstream("s.txt") << "wait 3\nshot a.png\nkey down\nwait 3\nshot a.png\ndump a.png\n";
  ASSERT_EQ(RunProgram("--headless --script s.txt"), 0) << Errors();
  EXPECT_EQ(ReadFile("a.png").substr(0, 1), "{") << "the last output, the dump, is the file";
  EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(PlayerFilesTest, ARecordingThatCannotBeWrittenIsRefusedBeforePlay) {
  fs::create_directory("folder");
  fs::create_symlink("loop2", "loop");
  fs::create_symlink("loop", "loop2");
  ASSERT_EQ(::mkfifo("fifo", 0644), 0);
  std::ofstream("s.txt") << "dump early.json\nwait 3\n";
  const std::string longName(256, 'r');
  const std::pair<std::string, std::string> cases[] = {
      {"/nonexistent/d.txt", "/nonexistent/d.txt: No such file or directory"},
      {"/dev/full", "/dev/full: not a regular file"},
      {"folder", "folder: Is a directory"},
      {"s.txt/d.txt", "s.txt/d.txt: Not a directory"},
      {"fifo", "fifo: a pipe, not a regular file"},
      {"/dev/tty", "/dev/tty: a terminal, not a regular file"},
      {"loop", "loop: Too many levels of symbolic links"},
      {longName, longName + ": File name too long"},
  };
  for (const auto& [record, why] : cases) {
    SCOPED_TRACE(record);
    EXPECT_EQ(RunProgram("--headless --script s.txt --record " + record), 2);
    EXPECT_EQ(Errors(), "velmora: cannot record to " + why + "\n");
    EXPECT_FALSE(fs::exists("early.json")) << "the game started";
  }
  EXPECT_EQ(fs::read_symlink("loop"), "loop2") << "the loop of links was replaced";
  EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(PlayerFilesTest, AnOutputToStandardOutputThatIsAPipeIsRefusedBeforePlay) {
  // /dev/stdout reaches the pipe through links that name no file: the kernel's own look at the
  // name tells what it is.
  std::ofstream("s.txt") << "dump early.json\nwait 3\nshot /dev/stdout\n";
  std::ofstream("r.txt") << "dump early.json\nwait 3\n";
  const std::pair<const char*, const char*> cases[] = {
      {"--headless --script s.txt", "s.txt:3: shot /dev/stdout: a pipe, not a regular file\n"},
      {"--headless --script r.txt --record /dev/stdout",
       "velmora: cannot record to /dev/stdout: a pipe, not a regular file\n"},
  };
  for (const auto& [arguments, errors] : cases) {
    SCOPED_TRACE(arguments);
    EXPECT_EQ(Running(arguments, "", Output::kBrokenPipe).Wait(), 2);
    EXPECT_EQ(Errors(), errors);
    EXPECT_FALSE(fs::exists("early.json")) << "the game started";
  }
}

// Runs `inside` (shell commands) in a private mount namespace in which `folder` is a fresh
// tmpfs mounted with `options`; false when this machine allows no such namespace.
bool CanMountTmpfs() {
  return std::system("unshare -rm sh -c 'mount -t tmpfs -o size=64k tmpfs /tmp' 2>/dev/null") == 0;
}
std::string InTmpfs(const std::string& folder, const std::string& options,
                    const std::string& inside) {
  return "unshare -rm sh -c 'mount -t tmpfs -o " + options + " tmpfs " + folder + " && " + inside +
         "'; ";
}

TEST_F(PlayerFilesTest, AFullDiskOrAReadOnlyFolderLeavesTheOldFilesAsTheyWere) {
  if (!CanMountTmpfs()) GTEST_SKIP() << "no private mount namespace to mount a small tmpfs in";
  fs::create_directory("disk");
  std::ofstream("s.txt") << "wait 3\nshot disk/a.png\nwait 1\ndump disk/d.json\nwait 1\n";
  std::ofstream("d.txt") << "wait 3\ndump disk/d.json\nwait 1\n";
  std::ofstream("r.txt") << "wait 3\nkey down\nwait 1\n";
  std::ofstream many("many.txt");
  many << "wait 3\n";
  // A key every other poll: a line each, some 8 KB of recording.
  for (int i = 0; i < 600; ++i) many << "key x\nwait 2\n";
  many.close();
  // Old outputs on a 64 KiB disk, one 4 KiB page each, then a filler that takes the rest.
  const std::string old =
      "printf old-shot >disk/a.png && printf old-dump >disk/d.json && printf old-demo "
      ">disk/r.txt && head -c 53248 /dev/zero >disk/filler && ";
  struct Case {
    const char* what;
    const char* options;
    const char* run;
    int status;
    const char* error;  // the game's line on stderr
  };
  const Case cases[] = {
      {"a shot on a full disk", "size=64k", "--headless --script s.txt", 1,
       "velmora: s.txt:2: shot failed: disk/a.png: No space left on device"},
      {"a dump on a full disk", "size=64k", "--headless --script d.txt", 1,
       "velmora: d.txt:2: dump failed: disk/d.json: No space left on device"},
      {"a recording on a full disk", "size=64k", "--headless --script r.txt --record disk/r.txt", 2,
       "velmora: cannot record to disk/r.txt: No space left on device"},
      {"a shot in a read-only folder", "size=64k,ro", "--headless --script s.txt", 1,
       "velmora: s.txt:2: shot failed: disk/a.png: Read-only file system"},
      {"a recording in a read-only folder", "size=64k,ro",
       "--headless --script r.txt --record disk/r.txt", 2,
       "velmora: cannot record to disk/r.txt: Read-only file system"},
      // One page free: the recording begins, and the disk fills while it grows.
      {"a recording that fills the disk during play", "size=68k",
       "--headless --script many.txt --record disk/r.txt", 1,
       "velmora: the demo cannot be written: disk/r.txt: No space left on device\n"
       "velmora: cannot write the demo: disk/r.txt: No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool readOnly = std::string(c.options).ends_with(",ro");
    // A read-only tmpfs starts empty; its old files are made on a writable mount first and
    // the mount is then made read-only.
    const std::string options = readOnly ? "size=64k" : c.options;
    const std::string remount = readOnly ? "mount -o remount,ro disk && " : "";
    const std::string inside = old + remount + std::string(VELMORA_BINARY) + " " + c.run +
                               " >out.txt 2>err.txt; echo $? >status.txt; ls -a disk "
                               ">listing.txt; cat disk/a.png disk/d.json disk/r.txt >old.txt";
    ASSERT_EQ(std::system(InTmpfs("disk", options, inside).c_str()), 0);
    EXPECT_EQ(std::stoi(ReadFile("status.txt")), c.status);
    EXPECT_EQ(Errors(), std::string(c.error) + "\n");
    EXPECT_EQ(ReadFile("old.txt"), "old-shotold-dumpold-demo");
    EXPECT_EQ(ReadFile("listing.txt"), ".\n..\na.png\nd.json\nfiller\nr.txt\n")
        << "a temporary file was left behind";
  }
}

// Whether `bytes` are a whole PNG file: the signature first and the end chunk last.
bool WholePng(const std::string& bytes) {
  const std::string end("IEND\xae\x42\x60\x82", 8);
  return bytes.size() > 8 + end.size() && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 &&
         bytes.compare(bytes.size() - end.size(), end.size(), end) == 0;
}

TEST_F(PlayerFilesTest, KillingTheGameWhileItWritesNeverLeavesABrokenFile) {
  // A script that writes the same shot and dump over and over; every kill lands somewhere in
  // the middle of one of those writes or between two.
  std::string lines = "wait 3\n";
  for (int i = 0; i < 150; ++i) lines += "shot a.png\ndump d.json\nkey down\nwait 1\n";
  std::ofstream("s.txt") << lines;
  ASSERT_EQ(RunProgram("--headless --script s.txt"), 0) << Errors();
  ASSERT_TRUE(WholePng(ReadFile("a.png")));
  for (int attempt = 0; attempt < 24; ++attempt) {
    SCOPED_TRACE(attempt);
    const int signal = attempt % 3 == 0 ? SIGTERM : SIGKILL;
    Running game("--headless --script s.txt");
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + 7 * attempt));
    game.Signal(signal);
    const int status = game.Wait();
    EXPECT_TRUE(WholePng(ReadFile("a.png"))) << "status " << status;
    EXPECT_TRUE(nlohmann::json::accept(ReadFile("d.json")));
    if (signal == SIGTERM) {
      // An orderly end: the write under way is finished, and nothing is left over.
      EXPECT_TRUE(status == 128 + SIGTERM || status == 0) << status;
      EXPECT_TRUE(TemporaryFiles().empty());
    }
    for (const std::string& name : TemporaryFiles()) fs::remove(name);
  }
}

TEST_F(PlayerFilesTest, ARecordingIsWrittenAsPlayGoesAndCompletedOnEveryEndSignal) {
  std::ofstream("s.txt") << "wait 3\nkey x\nwait 2000000000\n";
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signal));
    std::ofstream("r.txt") << "an old recording";
    Running game("--headless --script s.txt --record r.txt");
    // The key typed is in the temporary file within a second or so, while the game plays on;
    // the old recording is untouched until the end.
    EXPECT_TRUE(Eventually(TemporaryFileHoldsTheKey, 5));
    EXPECT_EQ(ReadFile("r.txt"), "an old recording");
    game.Signal(signal);
    EXPECT_EQ(game.Wait(), 128 + signal);
    const std::string demo = ReadFile("r.txt");
    EXPECT_EQ(demo.rfind("# Velmora demo", 0), 0u) << demo;
    EXPECT_NE(demo.find("\nwait 3\nkey x\nwait "), std::string::npos) << demo;
    EXPECT_TRUE(demo.ends_with("\n"));
    EXPECT_TRUE(TemporaryFiles().empty());
    // The recording replays: the same keys to the same poll.
    EXPECT_EQ(RunProgram("--headless --script r.txt"), 0) << Errors();
  }
}

TEST_F(PlayerFilesTest, ARecordingIsCompletedWhenTheScriptItWatchesIsUsedUp) {
  std::ofstream("s.txt") << "wait 3\nkey x\nwait 10\n";
  std::ofstream("r.txt") << "an old recording";
  ASSERT_EQ(RunProgram("--headless --script s.txt --record r.txt"), 0) << Errors();
  EXPECT_EQ(ReadFile("r.txt"),
            "# Velmora demo: replay with velmora --headless --script FILE\nwait 3\nkey x\n"
            "wait 10\n");
  EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(PlayerFilesTest, AFinishedFileWhoseNameBecameAFolderIsKeptUnderAFreshName) {
  fs::create_directory("sub");
  const std::string longest = std::string(250, 'n') + ".json";  // 255 bytes, as long as may be
  struct Case {
    std::string target;
    std::vector<std::string> taken;  // files already there
    std::string kept;
  };
  const Case cases[] = {
      {"d.json", {}, "d-2.json"},     {"d.json", {"d-2.json", "d-3.json"}, "d-4.json"},
      {"sub/demo", {}, "sub/demo-2"}, {".hidden", {}, ".hidden-2"},
      {"a.b.c", {}, "a.b-2.c"},       {longest, {}, std::string(248, 'n') + "-2.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    for (const std::string& name : c.taken) std::ofstream(name) << "taken";
    AtomicFile file;
    std::string error;
    ASSERT_TRUE(file.Open(c.target, &error)) << error;
    ASSERT_TRUE(file.Write("the whole file", &error)) << error;
    fs::create_directory(c.target);  // made while the game played
    EXPECT_FALSE(file.Commit(&error));
    EXPECT_EQ(error, c.target + ": Is a directory; written to " + c.kept + " instead");
    EXPECT_EQ(ReadFile(c.kept), "the whole file");
    for (const std::string& name : c.taken) EXPECT_EQ(ReadFile(name), "taken");
    std::vector<std::string> left = TemporaryFiles();
    for (const std::string& name : TemporaryFiles("sub")) left.push_back(name);
    std::erase_if(left, [](const std::string& name) { return name.starts_with(".hidden"); });
    EXPECT_TRUE(left.empty()) << "a temporary file was left behind: " << left.front();
    fs::remove(c.target);
    fs::remove(c.kept);
    for (const std::string& name : c.taken) fs::remove(name);
  }
}

TEST_F(PlayerFilesTest, ARecordingWhoseNameBecameAFolderDuringPlayIsKeptBesideIt) {
  std::ofstream("s.txt") << "wait 3\nkey x\nwait 2000000000\n";
  Running game("--headless --script s.txt --record r.txt");
  EXPECT_TRUE(Eventually(TemporaryFileHoldsTheKey, 5));
  fs::create_directory("r.txt");
  game.Signal(SIGTERM);
  EXPECT_EQ(game.Wait(), 128 + SIGTERM);
  EXPECT_EQ(Errors(),
            "velmora: cannot write the demo: r.txt: Is a directory; written to r-2.txt instead\n");
  EXPECT_TRUE(TemporaryFiles().empty());
  const std::string demo = ReadFile("r-2.txt");
  EXPECT_NE(demo.find("\nwait 3\nkey x\nwait "), std::string::npos) << demo;
  EXPECT_EQ(RunProgram("--headless --script r-2.txt"), 0) << Errors();
}

// `recording` with a dump to `name` at its last poll, where the script it watched ended on its
// own dump.
std::string WithDumpAtTheLastPoll(const std::string& recording, const std::string& name) {
  const std::size_t last = recording.rfind("wait ");
  const long long polls = std::stoll(recording.substr(last + 5));
  std::string text = recording.substr(0, last);
  if (polls > 1) text += "wait " + std::to_string(polls - 1) + "\n";
  return text + "dump " + name + "\nwait 1\n";
}

TEST_F(PlayerFilesTest, EveryRecordingReplaysToTheSameFinalDump) {
  // A one-player match whose serves seed the computer's play from the clock.
  const auto match = [](const std::string& clock) {
    return "clock " + clock +
           "\nwait 1\nkey enter\nwait 2\nkey down down down enter\nwait 2\nkey down enter\n"
           "wait 3\nkey a\nwait 40\nkey s\nwait 700\nkey esc x n\nwait 5\nkey enter\n"
           "wait 400\nkey enter z\nwait 300\ndump final.json\n";
  };
  // Bursts of a queue's worth of keys on the title screen, which a recording once wrote a line
  // a key: five times the script's size.
  std::string bursts = "wait 3\n";
  for (int i = 0; i < 3000; ++i) bursts += "key a b c d e f g h i j k l m n o\nwait 20\n";
  bursts += "dump final.json\n";
  const std::pair<const char*, std::string> cases[] = {
      {"a clock of an eighth of a second", match("45296.125")},
      {"a clock in the last moment of the day", match("86399.999")},
      {"a clock with more digits than the game keeps", match("45296.123456789")},
      {"bursts of keys", bursts},
  };
  for (const auto& [what, script] : cases) {
    SCOPED_TRACE(what);
    std::ofstream("s.txt") << script;
    ASSERT_EQ(RunProgram("--headless --script s.txt --record r.txt"), 0) << Errors();
    const std::string recording = ReadFile("r.txt");
    EXPECT_LE(recording.size(), script.size() + 64) << "the recording outgrew its script";
    std::ofstream("replay.txt") << WithDumpAtTheLastPoll(recording, "replayed.json");
    ASSERT_EQ(RunProgram("--headless --script replay.txt"), 0) << Errors();
    EXPECT_EQ(ReadFile("replayed.json"), ReadFile("final.json")) << recording;
  }
  // The clock of the first case matters: rounded to hundredths, as recordings once wrote it,
  // it plays another match.
  std::ofstream("s.txt") << match("45296.12");
  ASSERT_EQ(RunProgram("--headless --script s.txt"), 0) << Errors();
  const std::string rounded = ReadFile("final.json");
  std::ofstream("s.txt") << match("45296.125");
  ASSERT_EQ(RunProgram("--headless --script s.txt"), 0) << Errors();
  EXPECT_NE(ReadFile("final.json"), rounded);
}

TEST_F(PlayerFilesTest, AKilledGameKeepsWhatItRecordedInTheTemporaryFile) {
  std::ofstream("s.txt") << "wait 3\nkey x\nwait 2000000000\n";
  Running game("--headless --script s.txt --record r.txt");
  EXPECT_TRUE(Eventually(TemporaryFileHoldsTheKey, 5));
  game.Signal(SIGKILL);
  game.Wait();
  EXPECT_FALSE(fs::exists("r.txt"));
  ASSERT_EQ(TemporaryFiles().size(), 1u);
  EXPECT_EQ(ReadFile(TemporaryFiles()[0]).rfind("# Velmora demo", 0), 0u);
}

TEST_F(PlayerFilesTest, AClosedStandardOutputNeitherEndsTheGameNorLosesTheRecording) {
  // Exit from the title menu: the farewell is printed into a pipe whose reader is gone.
  std::ofstream("s.txt") << "wait 3\nkey down down down enter\nwait 5\n";
  Running game("--headless --script s.txt --record r.txt", "", Output::kBrokenPipe);
  EXPECT_EQ(game.Wait(), 0) << Errors();
  EXPECT_EQ(Errors(), "");
  EXPECT_NE(ReadFile("r.txt").find("key down down down enter\n"), std::string::npos);
  // The same with standard output closed outright: the farewell goes nowhere, and in
  // particular not into the recording.
  fs::remove("r.txt");
  EXPECT_EQ(RunProgram("--headless --script s.txt --record r.txt >&-"), 0) << Errors();
  EXPECT_NE(ReadFile("r.txt").find("key down down down enter\n"), std::string::npos);
  EXPECT_EQ(ReadFile("r.txt").find("Thanks"), std::string::npos) << ReadFile("r.txt");
  EXPECT_EQ(RunProgram("--headless --script r.txt"), 0) << Errors();
}

TEST_F(PlayerFilesTest, EndlessAndHugeScriptsAreRefusedWithTheirLine) {
  const std::pair<std::string, const char*> cases[] = {
      {"--headless --script /dev/zero", "/dev/zero:1: the line is longer than 65536 bytes\n"},
      {"--headless --script /dev/stdin </dev/zero",
       "/dev/stdin:1: the line is longer than 65536 bytes\n"},
      {"--headless --script /dev/stdin",
       "/dev/stdin:33554433: the script is longer than "
       "67108864 bytes\n"},
      {"--headless --script /dev/stdin",
       "/dev/stdin:67108865: the script is longer than "
       "67108864 bytes\n"},
  };
  // Lines of "y", then newlines only (2 GB of them, of which the game reads its limit).
  const char* const feeds[] = {"", "", "yes | ",
                               "head -c 2147483648 /dev/zero | tr '\\0' '\\n' | "};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].first);
    EXPECT_EQ(RunProgram(cases[i].first, feeds[i]), 2);
    EXPECT_EQ(Errors(), cases[i].second);
  }
}

}  // namespace
}  // namespace velmora
