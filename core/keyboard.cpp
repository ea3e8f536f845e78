/*
 * Takes typed keys in through a bounded queue and translates between key texts and readable names.
 * A backend pushes keys while PollKey calls it, PollKey then takes at most one key and reports it
 * to the listener, if one is set. KeyName and KeyFromName search one shared table first and fall
 * back to single printable characters.
 */
#include "core/keyboard.h"

#include <array>
#include <utility>

#include "core/platform.h"
#include "core/recorder.h"

namespace velmora {

KeyQueue keyQueue;

bool KeyQueue::Push(std::string keyText) {
  if (keys_.size() >= kCapacity) return false;
  keys_.push_back(std::move(keyText));
  return true;
}

std::string KeyQueue::Pop() {
  if (keys_.empty()) return {};
  std::string oldest = std::move(keys_.front());
  keys_.pop_front();
  return oldest;
}

std::string PollKey() {
  // The backend goes first because it may push keys now: a key typed just before this poll can
  // then be returned by it.
  CurrentBackend().BeforePoll(PollInfoNow());
  std::string key = keyQueue.Pop();
  // The listener hears empty polls too, so it can count the polls between two keys.
  if (InputListener* listener = CurrentInputListener()) listener->Polled(key);
  return key;
}

namespace {

struct NamedKey {
  std::string_view name;
  std::string text;
};

const std::array<NamedKey, 25>& NamedKeys() {
  static const std::array<NamedKey, 25> names{{
      {"enter", key::kEnter},
      {"esc", key::kEscape},
      {"space", " "},
      {"tab", key::kTab},
      {"backspace", key::kBackspace},
      {"up", key::kUp},
      {"down", key::kDown},
      {"left", key::kLeft},
      {"right", key::kRight},
      {"home", key::kHome},
      {"end", key::kEnd},
      {"pgup", key::kPgUp},
      {"pgdn", key::kPgDn},
      {"ins", key::kIns},
      {"del", key::kDel},
      {"f1", key::F(1)},
      {"f2", key::F(2)},
      {"f3", key::F(3)},
      {"f4", key::F(4)},
      {"f5", key::F(5)},
      {"f6", key::F(6)},
      {"f7", key::F(7)},
      {"f8", key::F(8)},
      {"f9", key::F(9)},
      {"f10", key::F(10)},
  }};
  return names;
}

}  // namespace

std::string KeyName(std::string_view keyText) {
  for (const NamedKey& named : NamedKeys()) {
    if (named.text == keyText) return std::string(named.name);
  }
  // Space is left out because the table names it. Bytes above 126 fail whether char is signed or
  // not.
  if (keyText.size() == 1 && keyText[0] > ' ' && keyText[0] < 127) return std::string(keyText);
  return {};
}

std::string KeyFromName(std::string_view name) {
  for (const NamedKey& named : NamedKeys()) {
    if (named.name == name) return named.text;
  }
  if (name.size() == 1 && name[0] > ' ' && name[0] < 127) return std::string(name);
  return {};
}

}  // namespace velmora
