#pragma once
// The file system of a POSIX machine (Linux, and the web build's emulated one).

#include "core/file_system.h"

namespace velmora {

class PosixFileSystem : public FileSystem {
 public:
  bool IsFolder(const std::string& path) override;
  // Opens without blocking, so a named pipe in place of a data file cannot hang the game; it
  // is turned away with everything else that is not a regular file.
  OpenedFile OpenForReading(const std::string& path) override;
  // Reads with pread, going on after an interrupted call.
  std::size_t ReadAt(int handle, std::uint8_t* into, std::size_t count,
                     std::uint64_t offset) override;
  void Close(int handle) override;
  // Where /proc/self/exe points, "" where there is no /proc.
  std::string ProgramPath() override;
};

}  // namespace velmora
