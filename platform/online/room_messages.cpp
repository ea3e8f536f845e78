#include "platform/online/room_messages.h"

#include <sodium.h>

#include <array>
#include <nlohmann/json.hpp>

namespace velmora::online {

namespace {

constexpr std::array<const char*, 8> kTypeNames = {"open",  "join",   "welcome",   "full",
                                                   "offer", "answer", "candidate", "bye"};

bool StartSodium() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

bool IsSession(const std::string& text) {
  if (text.size() != 32) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The text in `object[name]`, when it is one.
std::optional<std::string> Text(const nlohmann::json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// The whole number in `object[name]` from `low` to `high`, when it is one.
std::optional<std::int64_t> Whole(const nlohmann::json& object, const char* name, std::int64_t low,
                                  std::int64_t high) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_number_integer()) return std::nullopt;
  if (found->is_number_unsigned()) {
    const auto value = found->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(high) || static_cast<std::int64_t>(value) < low) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(value);
  }
  const auto value = found->get<std::int64_t>();
  if (value < low || value > high) return std::nullopt;
  return value;
}

// The largest number the page's JavaScript holds exactly.
constexpr std::int64_t kLargestExact = (std::int64_t{1} << 53) - 1;

}  // namespace

std::string NewSession() {
  StartSodium();
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

std::string MessageText(const RoomMessage& message) {
  nlohmann::json object = {{"v", 1},
                           {"type", kTypeNames[static_cast<std::size_t>(message.type)]},
                           {"from", message.from},
                           {"seq", message.seq}};
  if (!message.to.empty()) object["to"] = message.to;
  switch (message.type) {
    case MessageType::kOpen:
      object["expires"] = message.expires;
      object["version"] = message.version;
      break;
    case MessageType::kOffer:
    case MessageType::kAnswer:
      object["sdp"] = message.sdp;
      break;
    case MessageType::kCandidate:
      object["candidate"] = message.candidate;
      object["mline"] = message.mline;
      break;
    default:
      break;
  }
  return object.dump();
}

std::vector<std::uint8_t> SealMessage(const net::Key& key, const RoomMessage& message) {
  StartSodium();
  const std::string text = MessageText(message);
  std::vector<std::uint8_t> payload(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                    text.size());
  randombytes_buf(payload.data(), crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(payload.data() + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                        payload.data(), key.bytes.data());
  return payload;
}

std::optional<RoomMessage> OpenMessage(const net::Key& key, std::span<const std::uint8_t> payload) {
  constexpr std::size_t kOverhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
  if (payload.size() < kOverhead || !StartSodium()) return std::nullopt;
  std::string text(payload.size() - kOverhead, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(text.data()),
                                 payload.data() + crypto_secretbox_NONCEBYTES,
                                 payload.size() - crypto_secretbox_NONCEBYTES, payload.data(),
                                 key.bytes.data()) != 0) {
    return std::nullopt;
  }
  const nlohmann::json object = nlohmann::json::parse(text, nullptr, false);
  if (object.is_discarded() || !object.is_object()) return std::nullopt;
  const auto version = Whole(object, "v", 1, 1);
  const auto type = Text(object, "type");
  const auto from = Text(object, "from");
  const auto seq = Whole(object, "seq", 1, kLargestExact);
  if (!version || !type || !from || !IsSession(*from) || !seq) return std::nullopt;
  RoomMessage message;
  std::size_t index = 0;
  while (index < kTypeNames.size() && *type != kTypeNames[index]) ++index;
  if (index == kTypeNames.size()) return std::nullopt;
  message.type = static_cast<MessageType>(index);
  message.from = *from;
  message.seq = static_cast<std::uint64_t>(*seq);
  if (object.contains("to")) {
    const auto to = Text(object, "to");
    if (!to || !IsSession(*to)) return std::nullopt;
    message.to = *to;
  }
  switch (message.type) {
    case MessageType::kOpen: {
      const auto expires = Whole(object, "expires", 0, kLargestExact);
      const auto game = Text(object, "version");
      if (!expires || !game) return std::nullopt;
      message.expires = *expires;
      message.version = *game;
      break;
    }
    case MessageType::kOffer:
    case MessageType::kAnswer: {
      const auto sdp = Text(object, "sdp");
      if (!sdp) return std::nullopt;
      message.sdp = *sdp;
      break;
    }
    case MessageType::kCandidate: {
      const auto candidate = Text(object, "candidate");
      const auto mline = Whole(object, "mline", 0, 1 << 16);
      if (!candidate || !mline) return std::nullopt;
      message.candidate = *candidate;
      message.mline = static_cast<int>(*mline);
      break;
    }
    default:
      break;
  }
  return message;
}

bool Replays::Take(const RoomMessage& message) {
  std::uint64_t& last = last_[message.from];
  if (message.seq <= last) return false;
  last = message.seq;
  return true;
}

}  // namespace velmora::online
