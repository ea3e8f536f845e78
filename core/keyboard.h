#pragma once
// The keyboard as the game sees it: a short queue of typed keys that the backend fills and
// PollKey empties, one key per call.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace velmora {

// Key texts: an ordinary key is one character, an extended key a zero character followed by
// its PC scan code.
namespace key {
inline const std::string kEnter = "\r";
inline const std::string kEscape = "\x1b";
inline const std::string kBackspace = "\b";
inline const std::string kTab = "\t";
// The text of an extended key with PC scan code `scan`.
inline std::string Extended(int scan) {
  return std::string{'\0', static_cast<char>(scan)};
}
inline const std::string kUp = Extended(72);
inline const std::string kDown = Extended(80);
inline const std::string kLeft = Extended(75);
inline const std::string kRight = Extended(77);
inline const std::string kHome = Extended(71);
inline const std::string kEnd = Extended(79);
inline const std::string kPgUp = Extended(73);
inline const std::string kPgDn = Extended(81);
inline const std::string kIns = Extended(82);
inline const std::string kDel = Extended(83);
// F1 to F10 are scan codes 59 to 68.
inline std::string F(int n) {
  return Extended(58 + n);
}
}  // namespace key

// Holds typed keys, oldest first, bounded like a PC's type-ahead buffer.
class KeyQueue {
 public:
  static constexpr std::size_t kCapacity = 15;
  // Adds a key; a key typed while the queue is full is dropped. Returns whether it was kept.
  bool Push(std::string keyText);
  // Takes the oldest key, or "" when there is none.
  std::string Pop();
  // Drops every queued key.
  void Clear() { keys_.clear(); }
  // Number of queued keys.
  std::size_t Size() const { return keys_.size(); }
  // The queued keys, oldest first.
  const std::deque<std::string>& Waiting() const { return keys_; }

 private:
  std::deque<std::string> keys_;
};

// The one key queue; backends push into it.
extern KeyQueue keyQueue;

// Never waits: returns the oldest typed key, or "" when none is waiting. Called by every screen
// of the game once per pass.
std::string PollKey();

// Readable name of a key text ("a", "enter", "up", "f3", ...); for scripts, demos and messages.
std::string KeyName(std::string_view keyText);
// The key text for a script name or single printable character, or "" if it is not one.
std::string KeyFromName(std::string_view name);

}  // namespace velmora
