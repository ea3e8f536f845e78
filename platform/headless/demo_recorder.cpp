#include "platform/headless/demo_recorder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "core/keyboard.h"

namespace velmora {

// A script resumes at a poll and runs up to its next wait, which lets that poll and the ones
// after it return. So a key typed at a poll is written as "key K" right before the wait that
// covers that poll, and a clock reading made after a poll goes right before the wait that
// covers the poll it follows.

void DemoRecorder::FlushWait() {
  if (pendingPolls_ == 0) return;
  lines_ += "wait " + std::to_string(pendingPolls_) + "\n";
  pendingPolls_ = 0;
}

void DemoRecorder::Polled(const std::string& key) {
  if (!key.empty()) {
    FlushWait();
    std::string name = KeyName(key);
    // Every key the backends deliver has a script name; anything else could not be replayed.
    lines_ += name.empty() ? "# a key with no script name was typed here\n" : "key " + name + "\n";
  }
  ++pendingPolls_;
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
}

std::string DemoRecorder::ScriptText() const {
  std::string text = lines_;
  if (pendingPolls_ > 0) text += "wait " + std::to_string(pendingPolls_) + "\n";
  return text;
}

bool DemoRecorder::Save(const std::string& path, std::string* error) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out << ScriptText();
  if (!out || !out.flush()) {
    if (error) *error = path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace velmora
