#include "platform/common/atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/shown_text.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace velmora {

namespace {

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Renames `from` to `to` unless `to` exists; fails with ENOSYS on a system that has no such
// rename (the web build's), where the caller falls back on a hard link.
int RenameNoReplace(const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
#else
  (void)from;
  (void)to;
  errno = ENOSYS;
  return -1;
#endif
}

std::string BaseOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where writing `path` really goes: through any symbolic links to the file they name, so that
// a link the player made keeps pointing at the new file.
std::string FollowLinks(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    char buffer[PATH_MAX];
    ssize_t length = ::readlink(current.c_str(), buffer, sizeof buffer - 1);
    if (length <= 0) return current;
    std::string link(buffer, static_cast<std::size_t>(length));
    current = link.front() == '/' ? link : FolderOf(current) + "/" + link;
  }
  return current;
}

// Whether the character device `device` is a terminal: the consoles, /dev/tty, the
// pseudo-terminals, or the device of a standard stream that is a terminal. Told by its numbers,
// since opening a device to ask it could set it going.
bool IsTerminal(dev_t device) {
  const unsigned kind = major(device);
  if (kind == 4 || kind == 5 || (kind >= 136 && kind <= 143)) return true;
  for (int stream = 0; stream <= 2; ++stream) {
    struct stat info {};
    if (::isatty(stream) && ::fstat(stream, &info) == 0 && info.st_rdev == device) return true;
  }
  return false;
}

// Why an output at `path`, which reaches `target` through its symbolic links, cannot be written
// there, or "". The kernel's own look at `path` comes first: /dev/stdout reaches a pipe or a
// terminal through links that name no path, and a loop of links reaches nothing.
std::string TargetProblem(const std::string& path, const std::string& target) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return std::strerror(EISDIR);
    if (S_ISREG(info.st_mode)) return "";
    if (S_ISFIFO(info.st_mode)) return "a pipe, not a regular file";
    if (S_ISCHR(info.st_mode) && IsTerminal(info.st_rdev)) return "a terminal, not a regular file";
    return "not a regular file";
  }
  if (errno == ELOOP || errno == ENAMETOOLONG) return std::strerror(errno);
  // A new file: its folder must be there and take a name of its length, or the game would be
  // played to the end only for the last rename to fail.
  const std::string base = BaseOf(target);
  if (base.empty()) return std::strerror(EISDIR);
  const std::string folder = FolderOf(target);
  if (::stat(folder.c_str(), &info) != 0) return std::strerror(errno);
  if (!S_ISDIR(info.st_mode)) return std::strerror(ENOTDIR);
  const long longestName = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  if (longestName > 0 && base.size() > static_cast<std::size_t>(longestName)) {
    return std::strerror(ENAMETOOLONG);
  }
  if (target.size() >= PATH_MAX) return std::strerror(ENAMETOOLONG);
  return "";
}

// The `attempt`th name to keep a finished file under when its own name cannot take it: "r.txt"
// gives "r-2.txt", "r-3.txt", ..., cut to the longest name `folder` takes.
std::string KeepingName(const std::string& folder, const std::string& base, int attempt) {
  std::size_t dot = base.rfind('.');
  if (dot == std::string::npos || dot == 0 || base.size() - dot > 16) dot = base.size();
  std::string stem = base.substr(0, dot);
  const std::string tail = "-" + std::to_string(attempt) + base.substr(dot);
  long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  if (longest <= 0) longest = 255;
  const auto room = static_cast<std::size_t>(longest) - std::min(tail.size(), std::size_t{200});
  if (stem.size() > room) {
    stem.resize(room);
    // Never cut inside a character.
    while (!stem.empty() && (static_cast<unsigned char>(stem.back()) & 0xc0) == 0x80) {
      stem.pop_back();
    }
    if (!stem.empty() && static_cast<unsigned char>(stem.back()) >= 0xc0) stem.pop_back();
  }
  return stem + tail;
}

// The permissions a new file gets: read and write for all, less the umask; an existing file
// keeps its own.
mode_t ModeFor(const std::string& target) {
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0) return info.st_mode & 07777;
#ifdef __EMSCRIPTEN__
  // Under node the C library's umask is a made-up one that masks everything: the one that
  // counts is node's own, the umask the player started the game with. A web page's files live
  // in its memory only, under the usual 022 (18).
  const mode_t mask = static_cast<mode_t>(
      EM_ASM_INT({ return typeof process == 'object' && process.umask ? process.umask() : 18; }));
#else
  mode_t mask = ::umask(0);
  ::umask(mask);
#endif
  return 0666 & ~mask;
}

// Makes a rename in `folder` last through a crash; file systems that cannot flush a folder
// need nothing more.
void SyncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

AtomicFile::~AtomicFile() {
  Abandon();
}

bool AtomicFile::Open(const std::string& path, std::string* error) {
  Abandon();
  shown_ = ShownPath(path);
  auto fail = [&](const std::string& why) {
    if (error) *error = shown_ + ": " + why;
    return false;
  };
  if (path.empty()) return fail("no file name");
  target_ = FollowLinks(path);
  std::string problem = TargetProblem(path, target_);
  if (!problem.empty()) return fail(problem);
  // A name short enough to leave room for the temporary file's additions.
  std::string base = BaseOf(target_);
  if (base.size() > 200) base.resize(200);
  std::string pattern = FolderOf(target_) + "/." + base + ".XXXXXX";
  fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) return fail(std::strerror(errno));
  temporary_ = pattern;
  if (::fchmod(fd_, ModeFor(target_)) != 0) {
    int saved = errno;
    Abandon();
    return fail(std::strerror(saved));
  }
  return true;
}

bool AtomicFile::Write(std::string_view bytes, std::string* error) {
  if (fd_ < 0) {
    if (error) *error = shown_ + ": not open";
    return false;
  }
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (error) *error = shown_ + ": " + std::strerror(n < 0 ? errno : ENOSPC);
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool AtomicFile::Commit(std::string* error) {
  bool taken = false;
  return CommitAsNew("", error, &taken);
}

bool AtomicFile::CommitAsNew(const std::string& name, std::string* error, bool* taken) {
  if (taken) *taken = false;
  const bool replace = name.empty();
  const std::string destination = replace ? target_ : FolderOf(target_) + "/" + name;
  const std::string shown = replace ? shown_ : ShownPath(destination);
  auto fail = [&](int number) {
    if (error) *error = shown + ": " + std::strerror(number);
    Abandon();
    return false;
  };
  if (fd_ < 0) return fail(EBADF);
  if (::fsync(fd_) != 0) return fail(errno);
  if (replace) {
    if (::rename(temporary_.c_str(), destination.c_str()) != 0) {
      const int number = errno;
      if (error) *error = shown + ": " + std::strerror(number) + "; " + Keep();
      return false;
    }
  } else if (RenameNoReplace(temporary_.c_str(), destination.c_str()) != 0) {
    int number = errno;
    if (number == EINVAL || number == ENOSYS) {
      // A file system without the no-replace rename: a hard link never replaces either.
      if (::link(temporary_.c_str(), destination.c_str()) == 0) {
        ::unlink(temporary_.c_str());
        number = 0;
      } else {
        number = errno;
      }
    }
    if (number == EEXIST) {
      if (taken) *taken = true;
      if (error) *error = shown + ": " + std::strerror(number);
      return false;
    }
    if (number != 0) return fail(number);
  }
  ::close(fd_);
  fd_ = -1;
  temporary_.clear();
  SyncFolder(FolderOf(destination));
  return true;
}

std::string AtomicFile::Keep() {
  // The whole file is on the disk: a game played to its end is not thrown away for a name that
  // became a folder or that the folder will not take. It goes to a fresh name beside it, or,
  // failing that, stays in the temporary file.
  const std::string folder = FolderOf(target_);
  const bool here = target_.find('/') == std::string::npos;
  std::string kept = temporary_;
  for (int attempt = 2; attempt <= 1000; ++attempt) {
    const std::string name = KeepingName(folder, BaseOf(target_), attempt);
    const std::string path = here ? name : folder + "/" + name;
    int number = 0;
    if (RenameNoReplace(temporary_.c_str(), path.c_str()) != 0) {
      number = errno;
      if (number == EINVAL || number == ENOSYS) {
        number = ::link(temporary_.c_str(), path.c_str()) == 0 ? 0 : errno;
        if (number == 0) ::unlink(temporary_.c_str());
      }
    }
    if (number == 0) {
      kept = path;
      break;
    }
    if (number != EEXIST) break;
  }
  ::close(fd_);
  fd_ = -1;
  temporary_.clear();
  SyncFolder(folder);
  return "written to " + ShownPath(kept) + " instead";
}

void AtomicFile::Abandon() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  ::unlink(temporary_.c_str());
  temporary_.clear();
}

bool MayLandOn(const FileIdentity& output, const FileIdentity& input) {
  if (output.device != input.device || output.inode != input.inode) return false;
  if (output.name.size() != input.name.size()) return false;
  for (std::size_t i = 0; i < output.name.size(); ++i) {
    const auto folded = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (folded(output.name[i]) != folded(input.name[i])) return false;
  }
  return true;
}

std::optional<FileIdentity> IdentifyFile(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return FileIdentity{info.st_dev, info.st_ino, ""};
  const std::string target = FollowLinks(path);
  if (::stat(FolderOf(target).c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return {};
  return FileIdentity{info.st_dev, info.st_ino, BaseOf(target)};
}

std::string OutputProblem(const std::string& path) {
  if (path.empty()) return "no file name";
  return TargetProblem(path, FollowLinks(path));
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error) {
  AtomicFile file;
  return file.Open(path, error) && file.Write(bytes, error) && file.Commit(error);
}

bool WriteNewFile(const std::function<std::string(int attempt)>& nameFor, std::string_view bytes,
                  std::string* savedAs, std::string* error) {
  AtomicFile file;
  if (!file.Open(nameFor(1), error) || !file.Write(bytes, error)) return false;
  // Enough names for a player holding F12 down for a long time; past them something is wrong.
  for (int attempt = 1; attempt <= 100000; ++attempt) {
    const std::string name = nameFor(attempt);
    bool taken = false;
    if (file.CommitAsNew(name, error, &taken)) {
      if (savedAs) *savedAs = name;
      return true;
    }
    if (!taken) return false;
  }
  if (error) *error = ShownPath(nameFor(1)) + ": every name like it is taken";
  return false;
}

}  // namespace velmora
