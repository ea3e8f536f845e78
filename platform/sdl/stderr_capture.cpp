/*
 * Points descriptor 2 at a temporary file and later back at the real stderr, with file_ at -1
 * whenever no capture runs.
 */
#include "platform/sdl/stderr_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace velmora {

StderrCapture::StderrCapture() {
  std::fflush(stderr);
  std::FILE* temporary = std::tmpfile();  // unlinked already: nothing is left behind
  if (!temporary) return;
  // The duplicate outlives the fclose below, and the minimum of 3 keeps it clear of descriptors 0
  // to 2.
  file_ = fcntl(fileno(temporary), F_DUPFD_CLOEXEC, 3);
  std::fclose(temporary);
  if (file_ < 0) return;
  saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (saved_ < 0 || dup2(file_, STDERR_FILENO) < 0) {
    if (saved_ >= 0) close(saved_);
    close(file_);
    saved_ = file_ = -1;
  }
}

StderrCapture::~StderrCapture() {
  Finish();
}

std::string StderrCapture::Finish() {
  if (file_ < 0) return {};
  std::fflush(stderr);
  dup2(saved_, STDERR_FILENO);
  close(saved_);
  std::string caught;
  char block[4096];
  // Both descriptors share one offset, which the writes left at the end.
  if (lseek(file_, 0, SEEK_SET) == 0) {
    for (ssize_t n; (n = read(file_, block, sizeof block)) > 0;) {
      caught.append(block, static_cast<std::size_t>(n));
    }
  }
  close(file_);
  saved_ = file_ = -1;
  return caught;
}

}  // namespace velmora
