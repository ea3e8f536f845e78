#include "platform/posix/posix_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace velmora {

bool PosixFileSystem::IsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

OpenedFile PosixFileSystem::OpenForReading(const std::string& path) {
  OpenedFile opened;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return opened;  // kMissing
    opened.outcome = OpenedFile::Outcome::kFailed;
    opened.reason = std::strerror(errno);
    return opened;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    opened.outcome = OpenedFile::Outcome::kFailed;
    opened.reason = S_ISDIR(info.st_mode) ? "it is a folder" : "not a regular file";
    ::close(fd);
    return opened;
  }
  opened.outcome = OpenedFile::Outcome::kOpened;
  opened.handle = fd;
  return opened;
}

std::size_t PosixFileSystem::ReadAt(int handle, std::uint8_t* into, std::size_t count,
                                    std::uint64_t offset) {
  for (;;) {
    ssize_t n = ::pread(handle, into, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }
}

void PosixFileSystem::Close(int handle) {
  ::close(handle);
}

std::string PosixFileSystem::ProgramPath() {
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : exe.string();
}

}  // namespace velmora
