// Writing a file whole or not at all: what replacing leaves behind, links, permissions, names
// that must be new, and giving up.

#include "platform/common/atomic_file.h"

#include <sys/stat.h>

#include <fstream>

#include "test_support.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::InTempFolder;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names in the current folder.
std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(AtomicFile, ReplacesAFileWholeKeepingItsPermissionsAndItsLinks) {
  InTempFolder folder;
  std::ofstream("old.txt") << "old";
  fs::permissions("old.txt",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_directory("sub");
  fs::create_symlink("../old.txt", "sub/link.txt");
  std::string error;
  ASSERT_TRUE(WriteFileAtomically("sub/link.txt", "new", &error)) << error;
  // The link still points at the file it named, which holds the new bytes with its old mode.
  EXPECT_TRUE(fs::is_symlink("sub/link.txt"));
  EXPECT_EQ(Read("old.txt"), "new");
  EXPECT_EQ(fs::status("old.txt").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Names(), (std::vector<std::string>{"old.txt", "sub"}));

  // A new file gets read and write for all, less the umask.
  const mode_t mask = ::umask(022);
  ASSERT_TRUE(WriteFileAtomically("fresh.txt", "x", &error)) << error;
  ::umask(mask);
  EXPECT_EQ(fs::status("fresh.txt").permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                       fs::perms::group_read |
                                                       fs::perms::others_read);
}

TEST(AtomicFile, TheOldFileStaysUntilTheCommitAndWhenTheWriterGivesUp) {
  InTempFolder folder;
  std::ofstream("a.txt") << "old";
  std::string error;
  {
    AtomicFile file;
    ASSERT_TRUE(file.Open("a.txt", &error)) << error;
    ASSERT_TRUE(file.Write("half", &error)) << error;
    EXPECT_EQ(Read("a.txt"), "old");
    EXPECT_EQ(Read(file.TemporaryPath()), "half");
    EXPECT_EQ(Names().size(), 2u);
    // Destroyed without a commit: the temporary file goes.
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(Read("a.txt"), "old");
}

TEST(AtomicFile, TargetsThatCannotBeFilesAreRefusedWithTheReason) {
  InTempFolder folder;
  fs::create_directory("taken");
  std::ofstream("plain") << "x";
  const std::pair<const char*, const char*> cases[] = {
      {"taken", "taken: Is a directory"},
      {"missing/a.png", "missing/a.png: No such file or directory"},
      {"plain/a.png", "plain/a.png: Not a directory"},
      {"/dev/null", "/dev/null: not a regular file"},
      {"", ": no file name"},
  };
  for (const auto& [path, why] : cases) {
    SCOPED_TRACE(path);
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(path, "bytes", &error));
    EXPECT_EQ(error, why);
    // What main checks before play says the same without trying.
    EXPECT_EQ(std::string(path).empty() ? ": no file name"
                                        : std::string(path) + ": " + OutputProblem(path),
              why);
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"plain", "taken"}));
}

TEST(AtomicFile, NewNamesNeverReplaceAFile) {
  InTempFolder folder;
  std::ofstream("shot.png") << "mine";
  std::ofstream("shot-2.png") << "mine too";
  auto name = [](int attempt) {
    return attempt == 1 ? std::string("shot.png") : "shot-" + std::to_string(attempt) + ".png";
  };
  std::string saved, error;
  ASSERT_TRUE(WriteNewFile(name, "picture", &saved, &error)) << error;
  EXPECT_EQ(saved, "shot-3.png");
  EXPECT_EQ(Read("shot.png"), "mine");
  EXPECT_EQ(Read("shot-2.png"), "mine too");
  EXPECT_EQ(Read("shot-3.png"), "picture");
  EXPECT_EQ(Names(), (std::vector<std::string>{"shot-2.png", "shot-3.png", "shot.png"}));
}

TEST(FileIdentity, NamesOfOneFileAreOneIdentity) {
  InTempFolder folder;
  std::ofstream("a.txt") << "a";
  fs::create_symlink("a.txt", "link.txt");
  fs::create_hard_link("a.txt", "hard.txt");
  fs::create_directory("sub");
  EXPECT_EQ(IdentifyFile("a.txt"), IdentifyFile("link.txt"));
  EXPECT_EQ(IdentifyFile("a.txt"), IdentifyFile("hard.txt"));
  EXPECT_EQ(IdentifyFile("a.txt"), IdentifyFile("sub/../a.txt"));
  EXPECT_NE(IdentifyFile("a.txt"), IdentifyFile("b.txt"));
  // Files not there yet are told apart by folder and name.
  EXPECT_EQ(IdentifyFile("new.txt"), IdentifyFile("./new.txt"));
  EXPECT_EQ(IdentifyFile("new.txt"), IdentifyFile("sub/../new.txt"));
  EXPECT_NE(IdentifyFile("new.txt"), IdentifyFile("sub/new.txt"));
  EXPECT_EQ(IdentifyFile("missing/new.txt"), std::nullopt);
}

}  // namespace
}  // namespace velmora
