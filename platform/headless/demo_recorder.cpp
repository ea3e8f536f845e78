#include "platform/headless/demo_recorder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// Keys returned at polls one after another are typed by one key line at the first of them:
// the queue, empty when the line runs (every key typed before has been taken), gives them back
// one a poll, as play did. So a recording takes no more lines than the keys were typed on, and
// stays within a script's limits whenever the script it watched did.

void DemoRecorder::Polled(const std::string& key) {
  const std::string name = key.empty() ? std::string() : KeyName(key);
  if (!name.empty() && runKeys_ > 0 && runKeys_ < KeyQueue::kCapacity) {
    // One more key of the run: added to its line, which the waits after it follow.
    lines_.insert(lines_.find('\n', runStart_), " " + name);
    ++runKeys_;
  } else {
    runKeys_ = 0;
    if (!key.empty()) {
      FlushWait();
      if (name.empty()) {
        // Every key the backends deliver has a script name; anything else could not be
        // replayed.
        lines_ += "# a key with no script name was typed here\n";
      } else {
        runStart_ = lines_.size();
        runKeys_ = 1;
        lines_ += "key " + name + "\n";
      }
    }
  }
  ++pendingPolls_;
  WriteOut(false);
}

std::string ClockText(double seconds) {
  // The game keeps its seconds in single precision; the replay reads the text as a double and
  // rounds it the same way. A reading in the last moments of a day, which rounds up to the
  // next day's 0, is written as the latest time of its day that still rounds the same, since a
  // script's clock stays below 86400.
  const double latest = std::nextafter(86400.0, 0.0);
  const double reading = std::clamp(seconds, 0.0, latest);
  const float used = static_cast<float>(reading);
  const auto readsBack = [used](const char* text) {
    const double read = std::strtod(text, nullptr);
    return read < 86400.0 && static_cast<float>(read) == used;
  };
  // The reading with as few decimals as give the game's seconds back: rounded, or else cut,
  // which keeps a reading just below a whole number below it.
  char exact[96];
  std::snprintf(exact, sizeof exact, "%.60f", reading);
  const std::size_t point = std::strchr(exact, '.') - exact;
  char text[96];
  for (int decimals = 0; decimals <= 60; ++decimals) {
    std::snprintf(text, sizeof text, "%.*f", decimals, reading);
    if (readsBack(text)) return text;
    std::snprintf(text, sizeof text, "%.*s",
                  static_cast<int>(point + (decimals ? decimals + 1 : 0)), exact);
    if (readsBack(text)) return text;
  }
  return exact;
}

void DemoRecorder::ClockRead(double seconds) {
  // The clock keeps what a script set until it sets it again: a reading the replay's clock
  // already gives needs no line.
  std::string text = ClockText(seconds);
  if (text == lastClock_) return;
  lastClock_ = text;
  // The reading follows the latest poll: end the wait before it, so the clock command runs
  // when the script resumes at that poll.
  if (pendingPolls_ > 1) {
    --pendingPolls_;
    FlushWait();
    pendingPolls_ = 1;
  }
  lines_ += "clock " + text + "\n";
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
  // The key line of a run of keys still grows: the file takes the lines before it.
  const std::size_t ready = runKeys_ > 0 && !now ? runStart_ : lines_.size();
  if (!file_.IsOpen() || !error_.empty() || written_ >= ready) return;
  const auto time = std::chrono::steady_clock::now();
  if (!now && time - lastWrite_ < kWriteEvery) return;
  lastWrite_ = time;
  if (!file_.Write(std::string_view(lines_).substr(written_, ready - written_), &error_)) {
    // Play goes on; the player hears at once that this session will not be kept, and again
    // at the end.
    std::fprintf(stderr, "velmora: the demo cannot be written: %s\n", error_.c_str());
    file_.Abandon();
    return;
  }
  written_ = ready;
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
