// The keyboard queue, the clock and generator, and the data files.

#include <sys/stat.h>

#include <fstream>

#include "core/files.h"
#include "test_support.h"

namespace velmora {
namespace {

using testing::GameTest;
using testing::InTempFolder;

TEST_F(GameTest, KeyQueueHoldsFifteenKeysOldestFirst) {
  for (int i = 0; i < 20; ++i) keyQueue.Push(std::string(1, static_cast<char>('a' + i)));
  EXPECT_EQ(keyQueue.Size(), 15u);
  EXPECT_EQ(PollKey(), "a");
  EXPECT_EQ(PollKey(), "b");
  for (int i = 0; i < 13; ++i) PollKey();
  EXPECT_EQ(PollKey(), "");  // p to t were dropped
}

TEST(Keys, ScriptNamesMapToPcKeyTexts) {
  const std::pair<const char*, std::string> cases[] = {
      {"enter", "\r"},
      {"esc", "\x1b"},
      {"space", " "},
      {"tab", "\t"},
      {"backspace", "\b"},
      {"up", std::string("\0H", 2)},
      {"down", std::string("\0P", 2)},
      {"left", std::string("\0K", 2)},
      {"right", std::string("\0M", 2)},
      {"home", std::string("\0G", 2)},
      {"end", std::string("\0O", 2)},
      {"pgup", std::string("\0I", 2)},
      {"pgdn", std::string("\0Q", 2)},
      {"ins", std::string("\0R", 2)},
      {"del", std::string("\0S", 2)},
      {"f1", std::string("\0;", 2)},
      {"f10", std::string("\0D", 2)},
      {"a", "a"},
      {"A", "A"},
      {"\\", "\\"},
      {"#", "#"},
  };
  for (const auto& [name, text] : cases) {
    EXPECT_EQ(KeyFromName(name), text) << name;
    EXPECT_EQ(KeyName(text), name) << name;
  }
  EXPECT_EQ(KeyFromName("f11"), "");
  EXPECT_EQ(KeyFromName("ab"), "");
}

TEST(Generator, SequenceIsFixedForASeedAndInUnitRange) {
  ResetRandom();
  // The start sequence is part of the game's exactness: scripts replay on every machine.
  float first = Random();
  ResetRandom();
  EXPECT_EQ(Random(), first);
  Randomize(43200.25f);
  float a[3] = {Random(), Random(), Random()};
  Randomize(43200.25f);
  for (float x : a) EXPECT_EQ(Random(), x);
  Randomize(43200.26f);
  EXPECT_NE(Random(), a[0]);
  for (int i = 0; i < 100000; ++i) {
    float r = Random();
    ASSERT_GE(r, 0.0f);
    ASSERT_LT(r, 1.0f);
  }
}

TEST(Generator, KnownValuesStayTheSame) {
  // Pinned so that a change of generator, which would break recorded demos, shows up here.
  auto next = [] { return static_cast<unsigned>(Random() * 16777216.0f); };
  ResetRandom();
  EXPECT_EQ(next(), 1387687u);
  EXPECT_EQ(next(), 4123360u);
  EXPECT_EQ(next(), 12587261u);
  Randomize(43200.25f);
  EXPECT_EQ(next(), 5637331u);
  EXPECT_EQ(next(), 13052926u);
  EXPECT_EQ(next(), 9886508u);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST_F(GameTest, DataFilesReadZerosPastTheirEndAndMissingOnesAsEmpty) {
  InTempFolder folder;
  std::filesystem::create_directory("gfx");
  WriteFile("gfx/short.rec", "\x01\x02\x03");
  DataFile file = OpenFile("gfx\\short.rec");
  EXPECT_EQ(ReadBytes(file, 2), (std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ(ReadBytes(file, 4), (std::vector<std::uint8_t>{3, 0, 0, 0}));
  EXPECT_EQ(ReadBytes(file, 2), (std::vector<std::uint8_t>{0, 0}));
  Close(file);

  DataFile missing = OpenFile("gfx\\none.pal");
  EXPECT_EQ(ReadBytes(missing, 3), (std::vector<std::uint8_t>{0, 0, 0}));
  Close(missing);
  EXPECT_FALSE(std::filesystem::exists("gfx/none.pal")) << "a missing file must not be created";
}

TEST_F(GameTest, OpeningFailuresEndTheGameWithAMessage) {
  InTempFolder folder;
  ::testing::internal::CaptureStderr();
  try {
    OpenFile("gfx\\title01.pal");
    FAIL() << "a missing folder must end the game";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, 1);
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "velmora: Path not found: gfx/title01.pal\n");
  std::filesystem::create_directories("gfx/ball00.rec");
  ::testing::internal::CaptureStderr();
  try {
    OpenFile("gfx\\ball00.rec");
    FAIL() << "a folder in place of a file must end the game";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, 1);
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "velmora: cannot open gfx/ball00.rec: it is a folder\n");
}

TEST_F(GameTest, DataFallsBackToTheInstalledFolder) {
  InTempFolder folder;
  std::filesystem::create_directories("installed/gfx");
  WriteFile("installed/gfx/ball00.rec", "\x07");
  SetDataFolders({(folder.Path() / "installed").string()});
  std::filesystem::create_directory("here");
  std::filesystem::current_path("here");
  DataFile file = OpenFile("gfx\\ball00.rec");
  EXPECT_EQ(ReadBytes(file, 1)[0], 7);
  Close(file);
  // A gfx folder of the current folder wins over the installed one.
  std::filesystem::create_directory("gfx");
  WriteFile("gfx/ball00.rec", "\x09");
  file = OpenFile("gfx\\ball00.rec");
  EXPECT_EQ(ReadBytes(file, 1)[0], 9);
  Close(file);
  SetDataFolders({});
}

}  // namespace
}  // namespace velmora
