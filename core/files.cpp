#include "core/files.h"

#include <cstdio>
#include <utility>

#include "core/file_system.h"
#include "core/platform.h"
#include "core/shown_text.h"

namespace velmora {

namespace {

NullFileSystem nullFileSystem;
FileSystem* installedFileSystem = &nullFileSystem;

std::vector<std::string> dataFolders;

std::string Parent(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string Join(const std::string& folder, const std::string& relative) {
  if (folder.empty() || folder == ".") return relative;
  return folder.back() == '/' ? folder + relative : folder + "/" + relative;
}

}  // namespace

void InstallFileSystem(FileSystem* files) {
  installedFileSystem = files ? files : &nullFileSystem;
}

FileSystem& CurrentFileSystem() {
  return *installedFileSystem;
}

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
  FileSystem& files = CurrentFileSystem();
  const std::string relative = HostPath(name);
  // The data lives in the first place whose folder exists: the current folder, else where the
  // game was installed.
  if (files.IsFolder(Parent(relative))) return relative;
  for (const std::string& folder : dataFolders) {
    std::string candidate = Join(folder, relative);
    if (files.IsFolder(Parent(candidate))) return candidate;
  }
  return {};
}

DataFile OpenFile(std::string_view name) {
  FileSystem& files = CurrentFileSystem();
  const std::string path = DataPath(name);
  if (path.empty()) FatalError("Path not found: " + ShownPath(HostPath(name)));

  DataFile file;
  file.path = path;
  OpenedFile opened = files.OpenForReading(path);
  switch (opened.outcome) {
    case OpenedFile::Outcome::kOpened:
      file.handle = opened.handle;
      break;
    case OpenedFile::Outcome::kMissing:
      std::fprintf(stderr, "velmora: %s is missing; it reads as empty\n", ShownPath(path).c_str());
      break;
    case OpenedFile::Outcome::kFailed:
      FatalError("cannot open " + ShownPath(path) + ": " + opened.reason);
  }
  return file;
}

std::vector<std::uint8_t> ReadBytes(DataFile& file, std::size_t count) {
  std::vector<std::uint8_t> bytes(count, 0);
  if (file.handle < 0) return bytes;
  std::size_t got = 0;
  while (got < count) {
    std::size_t n = CurrentFileSystem().ReadAt(file.handle, bytes.data() + got, count - got,
                                               file.position + got);
    if (n == 0) break;  // end of file, or a read error: the rest reads as 0
    got += n;
  }
  file.position += got;
  return bytes;
}

void Close(DataFile& file) {
  if (file.handle >= 0) CurrentFileSystem().Close(file.handle);
  file.handle = -1;
}

}  // namespace velmora
