#pragma once
// Writing the player's files whole or not at all. A file is written to a temporary file beside
// it, flushed to the disk, and only then renamed over the old one; on any failure the
// temporary file goes and the old file stays as it was.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

class AtomicFile {
 public:
  AtomicFile() = default;
  // Removes the temporary file when it was not committed.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Starts writing `path`: creates the temporary file in the same folder. False, with
  // "PATH: reason" in `error`, when the folder is missing or not writable, or when `path` is
  // something other than a regular file (a folder, a device, a pipe). A symbolic link is
  // followed: the file it points at is the one replaced.
  bool Open(const std::string& path, std::string* error);
  // Appends `bytes` to the temporary file (they reach the system at once, so they survive the
  // game being killed). False, with the reason, when the write fails.
  bool Write(std::string_view bytes, std::string* error);
  // Flushes the temporary file to the disk and renames it over the target; the folder is
  // flushed too, so the new name survives a power cut. False, with the reason, when the data
  // cannot reach the disk (a full disk shows here at the latest); the old file then stays.
  // When only the last rename fails (a folder made at the name meanwhile), the whole file is
  // kept beside it under a fresh name ("r.txt" as "r-2.txt"), or else in the temporary file,
  // and `error` ends with "; written to NAME instead".
  bool Commit(std::string* error);
  // As Commit, but to `name` in the same folder as the target, and never over an existing
  // file: when `name` is taken, it returns false with `*taken` set and the temporary file
  // kept, so the caller can try another name. Called for F12 screenshots.
  bool CommitAsNew(const std::string& name, std::string* error, bool* taken);
  // Gives up: removes the temporary file. Nothing else changes.
  void Abandon();

  bool IsOpen() const { return fd_ >= 0; }
  // The temporary file's path while open; for messages and tests.
  const std::string& TemporaryPath() const { return temporary_; }

 private:
  // Keeps the finished temporary file under a fresh name beside the target, or where it is;
  // says where, for Commit's message.
  std::string Keep();

  int fd_ = -1;
  std::string target_;     // where the file goes, symbolic links followed
  std::string shown_;      // the name the caller gave, for messages
  std::string temporary_;  // the temporary file beside the target
};

// Which file a path names: the device and inode of the file it reaches through any symbolic
// links, or for a file not there yet, those of its folder and its own name. Two paths with the
// same identity write the same file.
struct FileIdentity {
  std::uint64_t device = 0, inode = 0;
  std::string name;  // "" for a file that exists
  bool operator==(const FileIdentity&) const = default;
};

// Whether writing a file of identity `output` could land on the file of identity `input`: the
// same file, or, for one not there yet, the same folder and a name that differs at most in the
// case of its letters, which a case-folding file system (a memory stick's, a Mac's) takes for the
// same name. Called by the command line's checks before play.
bool MayLandOn(const FileIdentity& output, const FileIdentity& input);

// The identity of `path`; nothing when its folder is missing. Called by the command line's
// checks of its outputs before play.
std::optional<FileIdentity> IdentifyFile(const std::string& path);

// Why `path` cannot take an output, as "reason" ("No such file or directory" for a missing
// folder, "Is a directory", "a pipe, not a regular file", "a terminal, not a regular file",
// "not a regular file" for another device, "Too many levels of symbolic links" for a loop of
// links, "File name too long" for a name longer than its folder takes), or "" when nothing
// speaks against it before trying. Called by the command line's checks before play for every
// output.
std::string OutputProblem(const std::string& path);

// Writes `bytes` as the whole of `path` through an AtomicFile. Called for shots, dumps and
// the script of a desync.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error);

// Writes `bytes` whole to a file of a new name in the current folder: the first of
// nameFor(1), nameFor(2), ... that no file has, never replacing one, even one made at the same
// moment by another program. Returns false and sets `error` when it cannot; sets `savedAs` to
// the name used. Called for F12 screenshots.
bool WriteNewFile(const std::function<std::string(int attempt)>& nameFor, std::string_view bytes,
                  std::string* savedAs, std::string* error);

}  // namespace velmora
