#include "platform/headless/demo_recorder.h"

#include <algorithm>
#include <cstdio>

#include "core/keyboard.h"
#include "platform/headless/script.h"

namespace velmora {

namespace {

// A recording is written out this often, at the polls and the opening wipe's steps, so that
// it is never more than half a second behind play even when those come a little late: a game
// that is killed loses at most the last half second.
constexpr std::chrono::milliseconds kWriteEvery{400};

}  // namespace

// A script resumes at a poll and runs up to its next wait, which lets that poll and the ones
// after it return. So a key typed at a poll is written as "key K" right before the wait that
// covers that poll, and a clock reading made after a poll goes right before the wait that
// covers the poll it follows.

void DemoRecorder::FlushWait() {
  // A wait longer than a script may hold is written as several waits one after another, which
  // let the same polls through.
  while (pendingPolls_ > 0) {
    std::uint64_t polls = std::min<std::uint64_t>(pendingPolls_, kMaxWaitPolls);
    lines_ += "wait " + std::to_string(polls) + "\n";
    pendingPolls_ -= polls;
  }
}

void DemoRecorder::Polled(const std::string& key) {
  if (!key.empty()) {
    FlushWait();
    std::string name = KeyName(key);
    // Every key the backends deliver has a script name; anything else could not be replayed.
    lines_ += name.empty() ? "# a key with no script name was typed here\n" : "key " + name + "\n";
  }
  ++pendingPolls_;
  WriteOut(false);
}

void DemoRecorder::ClockRead(double seconds) {
  // The reading follows the latest poll: end the wait before it, so the clock command runs
  // when the script resumes at that poll.
  if (pendingPolls_ > 1) {
    --pendingPolls_;
    FlushWait();
    pendingPolls_ = 1;
  }
  char text[32];
  std::snprintf(text, sizeof text, "clock %.2f\n", seconds);
  lines_ += text;
  WriteOut(false);
}

std::string DemoRecorder::ScriptText() const {
  DemoRecorder copy;
  copy.lines_ = lines_;
  copy.pendingPolls_ = pendingPolls_;
  copy.FlushWait();
  return copy.lines_;
}

bool DemoRecorder::Begin(const std::string& path, std::string* error) {
  written_ = 0;
  error_.clear();
  if (!file_.Open(path, error) || !file_.Write(lines_, error)) {
    file_.Abandon();
    return false;
  }
  written_ = lines_.size();
  lastWrite_ = std::chrono::steady_clock::now();
  return true;
}

void DemoRecorder::WriteOut(bool now) {
  if (!file_.IsOpen() || !error_.empty() || written_ == lines_.size()) return;
  const auto time = std::chrono::steady_clock::now();
  if (!now && time - lastWrite_ < kWriteEvery) return;
  lastWrite_ = time;
  if (!file_.Write(std::string_view(lines_).substr(written_), &error_)) {
    // Play goes on; the player hears at once that this session will not be kept, and again
    // at the end.
    std::fprintf(stderr, "velmora: the demo cannot be written: %s\n", error_.c_str());
    file_.Abandon();
    return;
  }
  written_ = lines_.size();
}

bool DemoRecorder::Finish(std::string* error) {
  FlushWait();
  WriteOut(true);
  if (error_.empty() && file_.IsOpen() && file_.Commit(&error_)) return true;
  if (error) *error = error_.empty() ? std::string("the demo was never begun") : error_;
  file_.Abandon();
  return false;
}

}  // namespace velmora
