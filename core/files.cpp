#include "core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/platform.h"

namespace velmora {

namespace {

std::vector<std::string> dataFolders;

bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string Parent(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string Join(const std::string& folder, const std::string& relative) {
  if (folder.empty() || folder == ".") return relative;
  return folder.back() == '/' ? folder + relative : folder + "/" + relative;
}

}  // namespace

void SetDataFolders(std::vector<std::string> folders) {
  dataFolders = std::move(folders);
}

std::string HostPath(std::string_view name) {
  std::string path(name);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

std::string DataPath(std::string_view name) {
  const std::string relative = HostPath(name);
  // The data lives in the first place whose folder exists: the current folder, else where the
  // game was installed.
  if (IsFolder(Parent(relative))) return relative;
  for (const std::string& folder : dataFolders) {
    std::string candidate = Join(folder, relative);
    if (IsFolder(Parent(candidate))) return candidate;
  }
  return {};
}

DataFile OpenFile(std::string_view name) {
  const std::string path = DataPath(name);
  if (path.empty()) FatalError("Path not found: " + HostPath(name));

  DataFile file;
  file.path = path;
  // Non-blocking, so that a named pipe in place of a data file cannot hang the game in open();
  // it is turned away below with everything else that is not a regular file.
  file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (file.fd < 0) {
    if (errno == ENOENT) {
      std::fprintf(stderr, "velmora: %s is missing; it reads as empty\n", path.c_str());
      return file;
    }
    FatalError("cannot open " + path + ": " + std::strerror(errno));
  }
  struct stat info {};
  if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    int error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    ::close(file.fd);
    FatalError(
        "cannot open " + path + ": " +
        (error == EISDIR ? std::string("it is a folder") : std::string("not a regular file")));
  }
  return file;
}

std::vector<std::uint8_t> ReadBytes(DataFile& file, std::size_t count) {
  std::vector<std::uint8_t> bytes(count, 0);
  if (file.fd < 0) return bytes;
  std::size_t got = 0;
  while (got < count) {
    ssize_t n =
        ::pread(file.fd, bytes.data() + got, count - got, static_cast<off_t>(file.position + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // end of file, or a read error: the rest reads as 0
    got += static_cast<std::size_t>(n);
  }
  file.position += got;
  return bytes;
}

void Close(DataFile& file) {
  if (file.fd >= 0) ::close(file.fd);
  file.fd = -1;
}

}  // namespace velmora
