#pragma once
// The messages two players pass through their room on the rendezvous: small JSON objects,
// each sealed with the room's key (a random nonce, then the secret box), so the broker and
// anyone else on it see only sealed bytes. Each names its sender's session and a number that
// grows with every message that session sends, so a message recorded and sent again is
// recognised and dropped.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/net/seal.h"

namespace velmora::online {

// What a message of the room says.
enum class MessageType { kOpen, kJoin, kWelcome, kFull, kOffer, kAnswer, kCandidate, kBye };

// One message, opened.
struct RoomMessage {
  MessageType type = MessageType::kBye;
  std::string from;          // the sender's session (32 lowercase hex digits)
  std::string to;            // the session it is for, when it names one
  std::uint64_t seq = 0;     // the sender's count of its messages, from 1
  std::int64_t expires = 0;  // kOpen: when the room closes (unix seconds)
  std::string version;       // kOpen: the host's game version
  std::string sdp;           // kOffer, kAnswer: the session description
  std::string candidate;     // kCandidate: the candidate line without "a=", empty at the end
  int mline = 0;             // kCandidate: its media line
};

// A new session's name: 16 random bytes as lowercase hex.
std::string NewSession();

// The JSON text of `message`.
std::string MessageText(const RoomMessage& message);

// `message` sealed with `key`: the 24-byte nonce, then the box.
std::vector<std::uint8_t> SealMessage(const net::Key& key, const RoomMessage& message);

// The message in `payload` when it opens with `key` and is a whole message of the room: a JSON
// object with "v": 1, a known "type", a session in "from", a "seq" of at least 1 and the fields
// its type needs. Nothing otherwise.
std::optional<RoomMessage> OpenMessage(const net::Key& key, std::span<const std::uint8_t> payload);

// The last number taken from each sender, which a message must pass to be taken.
class Replays {
 public:
  // Whether `message` is newer than every one taken from its sender; if so it is taken.
  bool Take(const RoomMessage& message);

 private:
  std::map<std::string, std::uint64_t> last_;
};

}  // namespace velmora::online
