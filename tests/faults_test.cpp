// Bad input from outside the game: gfx files that are empty, short, long, random, folders,
// pipes, devices, dangling links or missing; scripts that cannot be read; shots and dumps that
// cannot be written. (Bad script lines are in script_test.cpp.) Each must end the way the game
// promises, through the real program: it goes on where a file merely reads short, and otherwise
// stops with one clear message and a status that says so. Never a crash and never a hang.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "resources/loaders.h"
#include "test_support.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::GameTest;
using testing::InTempFolder;

using testing::Outcome;

// Runs the program headless on `script` in the current folder.
Outcome RunHeadless(const std::string& script) {
  return testing::RunProgram("--headless --script '" + script + "'");
}

std::vector<std::uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> RandomBytes(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(count);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

// The palette entries 0 to 255 that a palette file's bytes give, as the dump writes them.
nlohmann::json PaletteOf(const std::vector<std::uint8_t>& file) {
  auto at = [&](std::size_t i) { return i < file.size() ? file[i] : std::uint8_t{0}; };
  nlohmann::json palette = nlohmann::json::array({{0, 0, 0}});
  for (std::size_t i = 1; i <= 255; ++i) {
    std::size_t record = 28 + 4 * (i - 1);
    palette.push_back({PaletteComponent(at(record)), PaletteComponent(at(record + 1)),
                       PaletteComponent(at(record + 2))});
  }
  return palette;
}

// A test in a fresh folder holding a copy of the game's gfx files.
class FaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.emplace();
    fs::copy(testing::SourceDir() / "gfx", "gfx");
  }
  void TearDown() override { folder_.reset(); }
  std::optional<InTempFolder> folder_;
};

// Up to the title menu, with its palette and picture loaded, and a dump of it.
const char* const kToTitle = "wait 3\ndump d.json\n";
// On to a two-player match whose rounds screen is left at once, a few passes in.
const char* const kToMatch = "wait 2\nkey down enter\nwait 5\nkey esc\nwait 5\ndump d.json\n";

struct GfxCase {
  const char* what;
  const char* script;
  std::function<void()> spoil;  // changes the copied gfx folder
  int status;
  std::vector<std::string> errors;                   // every stderr line, in order
  std::function<void(const nlohmann::json&)> check;  // on the dump, when the game goes on
};

TEST_F(FaultsTest, GfxFilesThatAreWrongReadAsZerosOrEndTheGameNamingTheFile) {
  const std::vector<std::uint8_t> titlePalette = ReadAll(testing::SourceDir() / "gfx/title01.pal");
  ASSERT_EQ(titlePalette.size(), 1048u);
  auto titleMenuShows = [](const nlohmann::json& dump) {
    EXPECT_NE(dump["text"][1].get<std::string>().find("1 Player"), std::string::npos);
    EXPECT_NE(dump["text"][7].get<std::string>().find("Exit Velmora"), std::string::npos);
  };
  auto noFile = [](const char* path) { return [path] { fs::remove(path); }; };
  auto emptyFile = [](const char* path) { return [path] { WriteAll(path, {}); }; };
  const GfxCase cases[] = {
      {"an empty title palette turns entries 1 to 255 black",
       kToTitle,
       emptyFile("gfx/title01.pal"),
       0,
       {},
       [&](const nlohmann::json& dump) {
         EXPECT_EQ(dump["palette"], PaletteOf({}));
         titleMenuShows(dump);
       }},
      {"a short title palette keeps the entries it holds",
       kToTitle,
       [&] {
         WriteAll("gfx/title01.pal", {titlePalette.begin(), titlePalette.begin() + 101});
       },
       0,
       {},
       [&](const nlohmann::json& dump) {
         EXPECT_EQ(dump["palette"], PaletteOf({titlePalette.begin(), titlePalette.begin() + 101}));
         EXPECT_NE(dump["palette"][18], nlohmann::json::array({0, 0, 0}));
       }},
      {"bytes past a palette's 1048 change nothing",
       kToTitle,
       [&] {
         std::vector<std::uint8_t> longer = titlePalette;
         std::vector<std::uint8_t> tail = RandomBytes(100000, 1);
         longer.insert(longer.end(), tail.begin(), tail.end());
         WriteAll("gfx/title01.pal", longer);
       },
       0,
       {},
       [&](const nlohmann::json& dump) { EXPECT_EQ(dump["palette"], PaletteOf(titlePalette)); }},
      {"random bytes in every gfx file are only colours",
       kToTitle,
       [] {
         unsigned seed = 2;
         for (const auto& entry : fs::directory_iterator("gfx")) {
           WriteAll(entry.path(), RandomBytes(70000, seed++));
         }
       },
       0,
       {},
       titleMenuShows},
      {"an empty title picture and paddle read as zeros",
       kToMatch,
       [] {
         WriteAll("gfx/title01.rec", {});
         WriteAll("gfx/butt04.rec", {});
       },
       0,
       {},
       [](const nlohmann::json& dump) {
         EXPECT_NE(dump["text"][1].get<std::string>().find("Player 1 has the ball!"),
                   std::string::npos);
       }},
      {"a missing title picture is named once and not created",
       kToTitle,
       noFile("gfx/title01.rec"),
       0,
       {"velmora: gfx/title01.rec is missing; it reads as empty"},
       [&](const nlohmann::json& dump) {
         EXPECT_FALSE(fs::exists("gfx/title01.rec"));
         titleMenuShows(dump);
       }},
      {"a missing match palette is named and leaves the match black but for 4 and 255",
       kToMatch,
       noFile("gfx/palette.pal"),
       0,
       {"velmora: gfx/palette.pal is missing; it reads as empty"},
       [](const nlohmann::json& dump) {
         EXPECT_FALSE(fs::exists("gfx/palette.pal"));
         nlohmann::json palette = PaletteOf({});
         palette[255] = {63, 63, 63};
         EXPECT_EQ(dump["palette"], palette);
       }},
      {"a dangling link reads as missing and its target is not created",
       kToTitle,
       [] {
         fs::remove("gfx/ball00.rec");
         fs::create_symlink("gone.rec", "gfx/ball00.rec");
       },
       0,
       {"velmora: gfx/ball00.rec is missing; it reads as empty"},
       [](const nlohmann::json&) {
         EXPECT_FALSE(fs::exists("gfx/gone.rec"));
         EXPECT_TRUE(fs::is_symlink("gfx/ball00.rec"));
       }},
      {"a folder in place of the title picture",
       kToTitle,
       [] {
         fs::remove("gfx/title01.rec");
         fs::create_directory("gfx/title01.rec");
       },
       1,
       {"velmora: cannot open gfx/title01.rec: it is a folder"},
       nullptr},
      {"a folder in place of a paddle",
       kToTitle,
       [] {
         fs::remove("gfx/butt03.rec");
         fs::create_directory("gfx/butt03.rec");
       },
       1,
       {"velmora: cannot open gfx/butt03.rec: it is a folder"},
       nullptr},
      {"a device in place of the title palette",
       kToTitle,
       [] {
         fs::remove("gfx/title01.pal");
         fs::create_symlink("/dev/zero", "gfx/title01.pal");
       },
       1,
       {"velmora: cannot open gfx/title01.pal: not a regular file"},
       nullptr},
      // Opening a pipe for reading waits for a writer that never comes.
      {"a named pipe in place of a paddle",
       kToTitle,
       [] {
         fs::remove("gfx/butt01.rec");
         ASSERT_EQ(::mkfifo("gfx/butt01.rec", 0644), 0);
       },
       1,
       {"velmora: cannot open gfx/butt01.rec: not a regular file"},
       nullptr},
      {"no gfx folder",
       kToTitle,
       [] { fs::remove_all("gfx"); },
       1,
       {"velmora: Path not found: gfx/butt01.rec"},
       nullptr},
      {"a file where the gfx folder should be",
       kToTitle,
       [] {
         fs::remove_all("gfx");
         WriteAll("gfx", {1, 2, 3});
       },
       1,
       {"velmora: Path not found: gfx/butt01.rec"},
       nullptr},
  };
  for (const GfxCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all("gfx");
    fs::remove("d.json");
    fs::copy(testing::SourceDir() / "gfx", "gfx");
    c.spoil();
    std::ofstream("s.txt") << c.script;
    Outcome outcome = RunHeadless("s.txt");
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_EQ(outcome.ErrorLines(), c.errors);
    if (c.status == 0) {
      EXPECT_TRUE(fs::exists("d.json")) << "the game did not go on to the dump";
      if (c.check && fs::exists("d.json")) c.check(nlohmann::json::parse(std::ifstream("d.json")));
    } else {
      EXPECT_FALSE(fs::exists("d.json")) << "the game went on";
    }
  }
}

struct UnreadableScript {
  const char* what;
  std::function<void()> make;  // makes "script.txt"
  std::string reason;          // after "script.txt:0: cannot be read: ", "" for any
};

// The script's one line of complaint: "script.txt:0: cannot be read: " and `reason`.
void ExpectUnreadable(const Outcome& outcome, const std::string& reason) {
  EXPECT_EQ(outcome.status, 2) << outcome.err;
  const std::vector<std::string> lines = outcome.ErrorLines();
  ASSERT_EQ(lines.size(), 1u) << outcome.err;
  const std::string prefix = "script.txt:0: cannot be read: ";
  EXPECT_EQ(lines[0].substr(0, prefix.size()), prefix);
  EXPECT_GT(lines[0].size(), prefix.size()) << "no reason given";
  if (!reason.empty()) {
    EXPECT_EQ(lines[0], prefix + reason);
  }
}

TEST_F(FaultsTest, AScriptThatCannotBeReadStopsBeforeTheGame) {
  const UnreadableScript cases[] = {
      {"missing", [] {}, "No such file or directory"},
      {"a dangling link", [] { fs::create_symlink("gone.txt", "script.txt"); },
       "No such file or directory"},
      {"a folder", [] { fs::create_directory("script.txt"); }, "Is a directory"},
      // Reading the process's own memory from offset 0 fails: an unreadable file even for root.
      {"a file whose reads fail", [] { fs::create_symlink("/proc/self/mem", "script.txt"); }, ""},
  };
  for (const UnreadableScript& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all("script.txt");
    c.make();
    ExpectUnreadable(RunHeadless("script.txt"), c.reason);
  }
  fs::remove_all("script.txt");
}

TEST_F(FaultsTest, AScriptWithoutReadPermissionStopsBeforeTheGame) {
  // Root reads a file whatever its permissions say, so as root the game runs as nobody, to
  // whom the test's folder and the game are open as they are to any player.
  const std::string player =
      ::geteuid() == 0 ? "setpriv --reuid=nobody --regid=nogroup --clear-groups" : "";
  std::ofstream("script.txt") << "wait 1\n";
  // That player plays the script while it may read it...
  Outcome readable = testing::RunProgram("--headless --script script.txt", player);
  ASSERT_EQ(readable.status, 0) << readable.err;
  // ...and is stopped before the game once it may not.
  fs::permissions("script.txt", fs::perms::none);
  if (player.empty() && ::access("script.txt", R_OK) == 0) {
    GTEST_SKIP() << "this user reads files without read permission all the same";
  }
  ExpectUnreadable(testing::RunProgram("--headless --script script.txt", player),
                   "Permission denied");
}

TEST_F(FaultsTest, AShotOrDumpThatCannotBeWrittenIsRefusedBeforeTheGame) {
  fs::create_directory("taken");
  ASSERT_EQ(::mkfifo("fifo", 0644), 0);
  fs::create_symlink("loop2", "loop");
  fs::create_symlink("loop", "loop2");
  // One byte longer than a name may be on the machine's file systems; had it passed, the game
  // would have been played to the end for the last rename to fail.
  const std::string longName(256, 'n');
  const std::pair<std::string, std::string> cases[] = {
      {"shot no/such/folder.png", "no/such/folder.png: No such file or directory"},
      {"dump no/such/folder.json", "no/such/folder.json: No such file or directory"},
      {"shot taken", "taken: Is a directory"},
      {"dump taken", "taken: Is a directory"},
      {"shot /dev/full", "/dev/full: not a regular file"},
      {"dump /dev/null", "/dev/null: not a regular file"},
      {"dump fifo", "fifo: a pipe, not a regular file"},
      {"shot /dev/tty", "/dev/tty: a terminal, not a regular file"},
      {"shot loop", "loop: Too many levels of symbolic links"},
      {"dump " + longName, longName + ": File name too long"},
      {"dump taken/" + longName + "/d.json", "taken/" + longName + "/d.json: File name too long"},
  };
  for (const auto& [command, why] : cases) {
    SCOPED_TRACE(command);
    std::ofstream("shot.txt") << "dump early.json\nwait 2\n" << command << "\nwait 1\n";
    Outcome outcome = RunHeadless("shot.txt");
    EXPECT_EQ(outcome.status, 2) << outcome.err;
    EXPECT_EQ(outcome.err, "shot.txt:3: " + command.substr(0, 5) + why + "\n");
    EXPECT_FALSE(fs::exists("early.json")) << "the game started";
  }
  EXPECT_FALSE(fs::exists("no"));
  EXPECT_TRUE(fs::is_symlink("loop")) << "the loop of links was replaced";
  EXPECT_EQ(fs::read_symlink("loop"), "loop2");
}

// How many bytes this process has read through system calls so far, from /proc/self/io;
// -1 where the kernel does not count them.
long long BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  for (std::string name; io >> name;) {
    long long value = 0;
    io >> value;
    if (name == "rchar:") return value;
  }
  return -1;
}

struct HugeFile {
  const char* name;    // under gfx/
  std::size_t layout;  // the bytes the loader reads
  std::function<void()> load;
  // Whether what the loader set comes from `head`, the file's first `layout` bytes.
  std::function<bool(const std::vector<std::uint8_t>& head)> loaded;
};

// A loader reads its layout's bytes from the start of the file and no more, however large the
// file is: a 2 GB (sparse, so free) file loads as a small one would.
class FaultsLoaderTest : public GameTest {};

TEST_F(FaultsLoaderTest, LoadersReadOnlyTheirLayoutFromAHugeFile) {
  InTempFolder folder;
  fs::create_directory("gfx");
  for (const char* name : {"butt01.rec", "butt02.rec", "butt03.rec", "butt04.rec", "ball00.rec"}) {
    WriteAll(fs::path("gfx") / name, {});
  }
  const HugeFile cases[] = {
      {"title01.rec", 64000, [] { LoadPicture("gfx\\title01.rec"); },
       [](const std::vector<std::uint8_t>& head) {
         for (int y = 1; y < kScreenHeight; ++y) {
           for (int x = 1; x < kScreenWidth; ++x) {
             if (PixelAt(x, y) != head[(y - 1) * 320 + (x - 1)]) return false;
           }
         }
         return true;
       }},
      {"title01.pal", 1048, [] { LoadPalette("gfx\\title01.pal"); },
       [](const std::vector<std::uint8_t>& head) {
         nlohmann::json want = PaletteOf(head);
         for (int i = 1; i < kPaletteSize; ++i) {
           const Rgb6& c = display.palette[i];
           if (nlohmann::json::array({c.r, c.g, c.b}) != want[i]) return false;
         }
         return true;
       }},
      {"butt01.rec", 1536, [] { LoadSprites(); },
       [](const std::vector<std::uint8_t>& head) {
         for (int y = 1; y <= 48; ++y) {
           for (int x = 1; x <= 32; ++x) {
             if (gs.paddlePix[1][x][y] != head[(y - 1) * 32 + (x - 1)]) return false;
           }
         }
         return true;
       }},
  };
  constexpr off_t kHuge = (off_t{1} << 31) + 4096;  // past any 32-bit size
  for (const HugeFile& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = fs::path("gfx") / c.name;
    std::vector<std::uint8_t> head = RandomBytes(c.layout, static_cast<unsigned>(c.layout));
    for (std::uint8_t& b : head) b = static_cast<std::uint8_t>(b | 1);  // no byte reads as missing
    // The layout, then bytes that differ from it right after it and at the far end.
    std::vector<std::uint8_t> tail(8192, 0xAB);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(head.size())),
              static_cast<ssize_t>(tail.size()));
    ASSERT_EQ(::ftruncate(fd, kHuge), 0);
    ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), kHuge - static_cast<off_t>(tail.size())),
              static_cast<ssize_t>(tail.size()));
    ::close(fd);

    long long before = BytesReadSoFar();
    c.load();
    long long after = BytesReadSoFar();
    EXPECT_TRUE(c.loaded(head));
    if (before >= 0 && after >= 0) {
      EXPECT_GE(after - before, static_cast<long long>(c.layout));
      // A reader may fetch a block ahead, but never the rest of the file.
      EXPECT_LT(after - before, static_cast<long long>(c.layout) + 65536);
    }
    fs::remove(path);
  }
}

}  // namespace
}  // namespace velmora
