#pragma once
// Writing the player's files whole or not at all. A file is written to a temporary file beside
// it, flushed to the disk, and only then renamed over the old one; on any failure the
// temporary file goes and the old file stays as it was.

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
  int fd_ = -1;
  std::string target_;     // where the file goes, symbolic links followed
  std::string shown_;      // the name the caller gave, for messages
  std::string temporary_;  // the temporary file beside the target
};

// Writes `bytes` as the whole of `path` through an AtomicFile. Called for shots and dumps.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error);

}  // namespace velmora
