#pragma once
// The machine's file system, as far as the game's data files need it. The game reaches files
// only through the installed FileSystem, so the game itself makes no calls to the operating
// system; each platform brings its own.

#include <cstddef>
#include <cstdint>
#include <string>

namespace velmora {

// What opening a file for reading gave.
struct OpenedFile {
  enum class Outcome { kOpened, kMissing, kFailed };
  Outcome outcome = Outcome::kMissing;
  int handle = -1;     // valid when kOpened
  std::string reason;  // why it failed, when kFailed ("it is a folder", "Permission denied")
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Whether `path` names an existing folder.
  virtual bool IsFolder(const std::string& path) = 0;
  // Opens an existing regular file for reading; a path where there is nothing is kMissing,
  // anything else that cannot be read as a plain file is kFailed with the reason. Never waits.
  virtual OpenedFile OpenForReading(const std::string& path) = 0;
  // Reads up to `count` bytes at `offset`; returns how many it read, 0 at the end of the file
  // or when reading fails.
  virtual std::size_t ReadAt(int handle, std::uint8_t* into, std::size_t count,
                             std::uint64_t offset) = 0;
  // Releases a handle from OpenForReading.
  virtual void Close(int handle) = 0;
  // The path of the running program, "" where the platform cannot tell; an installed game
  // finds its data beside it.
  virtual std::string ProgramPath() = 0;
};

// A file system with no folders and no files: every data file's folder is missing. It is
// installed until the command line or a test installs the machine's own.
class NullFileSystem : public FileSystem {
 public:
  bool IsFolder(const std::string&) override { return false; }
  OpenedFile OpenForReading(const std::string&) override { return {}; }
  std::size_t ReadAt(int, std::uint8_t*, std::size_t, std::uint64_t) override { return 0; }
  void Close(int) override {}
  std::string ProgramPath() override { return ""; }
};

// Makes `files` the file system the data loaders use; the caller keeps ownership. Passing
// nullptr installs a shared NullFileSystem. Called by the command line, the web page, the test
// program, the benchmark and the loader fuzzer.
void InstallFileSystem(FileSystem* files);
// The installed file system; OpenFile, ReadBytes and Close call it.
FileSystem& CurrentFileSystem();

}  // namespace velmora
