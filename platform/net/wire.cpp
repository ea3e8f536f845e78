/*
 * Turns each message into its packet and back. Encode writes a type byte and then the fields
 * through Writer; Decode checks that byte, has DecodeBody read the fields through Reader, and
 * accepts the result only if no byte is left over. The fields carry no names or tags, so Encode
 * and DecodeBody must handle them in the same order and widths, and a change to one needs the same
 * change in the other. Range checks are made only on the way in: Encode writes the values as they
 * are, so the sender has to keep within the limits of wire.h.
 */
#include "platform/net/wire.h"

#include <type_traits>

#include "core/keyboard.h"

namespace velmora::net {

namespace {

// The first byte of every packet names its message.
enum class Type : std::uint8_t {
  // These numbers are the wire format, so both machines must agree on them. Decode checks the byte
  // against 1 to 10 before casting it; a new type needs that bound raised as well.
  kHello = 1,
  kWelcome = 2,
  kRefuse = 3,
  kPing = 4,
  kPong = 5,
  kKeys = 6,
  kHash = 7,
  kBye = 8,
  kChallenge = 9,
  kAnswer = 10,
};

// "VLMR" opens a hello, so a stray program that happens to reach the port is told apart.
constexpr std::uint8_t kMagic[4] = {'V', 'L', 'M', 'R'};

class Writer {
 public:
  void U8(std::uint8_t v) { bytes.push_back(v); }
  void U16(std::uint16_t v) { Unsigned(v, 2); }
  void U32(std::uint32_t v) { Unsigned(v, 4); }
  void U64(std::uint64_t v) { Unsigned(v, 8); }
  template <std::size_t N>
  void Bytes(const std::array<std::uint8_t, N>& v) {
    bytes.insert(bytes.end(), v.begin(), v.end());
  }
  // The length goes in one byte, and the other side's VersionText takes only 1 to 32 characters,
  // so a text outside that gets the whole hello dropped.
  void Text(const std::string& text) {
    U8(static_cast<std::uint8_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
  }
  std::vector<std::uint8_t> bytes;

 private:
  // Lowest byte first, whatever the machine's own byte order: 300 (0x012C) in two bytes goes out
  // as 0x2C, 0x01.
  void Unsigned(std::uint64_t v, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
};

// Reads little-endian fields; once a read runs past the end every later read fails too.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool U8(std::uint8_t* v) {
    std::uint64_t x;
    if (!Unsigned(1, &x)) return false;
    *v = static_cast<std::uint8_t>(x);
    return true;
  }
  bool U16(std::uint16_t* v) {
    std::uint64_t x;
    if (!Unsigned(2, &x)) return false;
    *v = static_cast<std::uint16_t>(x);
    return true;
  }
  bool U32(std::uint32_t* v) {
    std::uint64_t x;
    if (!Unsigned(4, &x)) return false;
    *v = static_cast<std::uint32_t>(x);
    return true;
  }
  bool U64(std::uint64_t* v) { return Unsigned(8, v); }
  // A yes or no: 0 or 1, nothing else.
  bool Flag(bool* v) {
    std::uint8_t x;
    if (!U8(&x) || x > 1) return false;
    *v = x == 1;
    return true;
  }
  template <std::size_t N>
  bool Bytes(std::array<std::uint8_t, N>* v) {
    // `at_` never passes the end, so this subtraction cannot wrap below zero. A read that does not
    // fit fails before it takes a byte.
    if (bytes_.size() - at_ < N) return false;
    for (std::uint8_t& b : *v) b = bytes_[at_++];
    return true;
  }
  // A length byte and that many printable ASCII characters, 1 to kMaxVersionText of them.
  bool VersionText(std::string* text) {
    std::uint8_t length;
    if (!U8(&length) || length == 0 || length > kMaxVersionText) return false;
    if (bytes_.size() - at_ < length) return false;
    text->clear();
    for (int i = 0; i < length; ++i) {
      std::uint8_t c = bytes_[at_++];
      // By now bytes have been taken and `text` is partly filled, which does no harm because
      // DecodeBody drops the whole message on any failure.
      if (c < ' ' || c > '~') return false;
      text->push_back(static_cast<char>(c));
    }
    return true;
  }
  bool AtEnd() const { return at_ == bytes_.size(); }

 private:
  bool Unsigned(int size, std::uint64_t* v) {
    if (bytes_.size() - at_ < static_cast<std::size_t>(size)) return false;
    std::uint64_t x = 0;
    // Each byte is widened to 64 bits before the shift, since a plain int could not be shifted by
    // up to 56. The bytes 0x2C, 0x01 give 0x2C + 0x100 = 300.
    for (int i = 0; i < size; ++i) x |= static_cast<std::uint64_t>(bytes_[at_++]) << (8 * i);
    *v = x;
    return true;
  }
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

bool ValidSpeed(std::uint16_t speed) {
  return speed >= 30 && speed <= 1000;
}

// A key text travels as its character, or as 0 and the scan code for an extended key. Only
// keys the game has a name for are accepted: those are all a keyboard or a script can type.
void WriteKey(Writer& out, const std::string& key) {
  // The text of an extended key already holds the 0 in front of its scan code, so copying its
  // characters produces both forms.
  for (char c : key) out.U8(static_cast<std::uint8_t>(c));
}

bool ReadKey(Reader& in, std::string* key) {
  std::uint8_t first;
  if (!in.U8(&first)) return false;
  if (first != 0) {
    *key = std::string(1, static_cast<char>(first));
  } else {
    std::uint8_t scan;
    if (!in.U8(&scan)) return false;
    *key = key::Extended(scan);
  }
  // Checked for both forms, so neither an unnamed character nor an unnamed scan code gets through.
  return !KeyName(*key).empty();
}

// Expects `in` to stand just after the type byte. Returns nothing at the first field that is
// missing or out of range; bytes left after the last field are for Decode to notice.
std::optional<Message> DecodeBody(Type type, Reader& in) {
  switch (type) {
    case Type::kHello: {
      for (std::uint8_t expected : kMagic) {
        std::uint8_t got;
        if (!in.U8(&got) || got != expected) return std::nullopt;
      }
      Hello m;
      if (!in.U8(&m.protocol) || m.protocol == 0) return std::nullopt;
      // A hello from another layout is still read this far, so it can be refused by name.
      if (!in.VersionText(&m.version) || !in.U64(&m.dataHash) || !in.U16(&m.speed) ||
          !in.U8(&m.delay)) {
        return std::nullopt;
      }
      // A delay of 0 leaves the choice to the host, and 1 is below the smallest delay of 2, so 0
      // and 2 to 250 pass.
      if (!ValidSpeed(m.speed) || m.delay == 1 || m.delay > kMaxDelay) return std::nullopt;
      return m;
    }
    case Type::kWelcome: {
      Welcome m;
      if (!in.U16(&m.speed) || !in.U32(&m.clock) || !in.U8(&m.delay) || !in.U16(&m.roundTrip)) {
        return std::nullopt;
      }
      // Here the delay is already decided, so 0 is refused too. The largest clock accepted is
      // 8639999, a hundredth before midnight.
      if (!ValidSpeed(m.speed) || m.clock >= kHundredthsPerDay || m.delay < 2 ||
          m.delay > kMaxDelay) {
        return std::nullopt;
      }
      return m;
    }
    case Type::kRefuse: {
      Refuse m;
      std::uint8_t reason;
      // Checked before the cast, so that the enum holds only reasons it has a name for.
      if (!in.U8(&reason) || reason < 1 || reason > 4) return std::nullopt;
      m.reason = static_cast<Refuse::Reason>(reason);
      return m;
    }
    case Type::kPing: {
      Ping m;
      if (!in.U32(&m.sequence)) return std::nullopt;
      return m;
    }
    case Type::kPong: {
      Pong m;
      if (!in.U32(&m.sequence)) return std::nullopt;
      return m;
    }
    case Type::kKeys: {
      Keys m;
      std::uint8_t count;
      // The last poll, first + count - 1, must still fit in 32 bits: first 0xffffffff passes with
      // one poll and fails with two. The test for count > 0 keeps count - 1 from wrapping when the
      // packet only acknowledges.
      if (!in.U32(&m.ack) || !in.U32(&m.first) || m.first == 0 || !in.U8(&count) ||
          count > kMaxPollsPerPacket || (count > 0 && m.first > 0xffffffffu - (count - 1u))) {
        return std::nullopt;
      }
      for (int poll = 0; poll < count; ++poll) {
        std::uint8_t keys;
        if (!in.U8(&keys) || keys > kMaxKeysPerPoll) return std::nullopt;
        // Added even when the poll has no keys, because position gives the number: polls[i]
        // belongs to poll first + i.
        std::vector<std::string>& typed = m.polls.emplace_back();
        for (int i = 0; i < keys; ++i) {
          std::string key;
          if (!ReadKey(in, &key)) return std::nullopt;
          typed.push_back(std::move(key));
        }
      }
      if (!in.U32(&m.delayFrom) || !in.U8(&m.delay)) return std::nullopt;
      // No change at all, or one from a poll of the game to a delay either side could be given.
      if (m.delayFrom == 0 ? m.delay != 0 : m.delay < 2 || m.delay > kMaxDelay) {
        // So 0 with 0 passes and 120 with 2 passes, while 0 with 5 and 120 with 1 are refused.
        return std::nullopt;
      }
      return m;
    }
    case Type::kHash: {
      Hash m;
      if (!in.U32(&m.poll) || m.poll == 0 || !in.U64(&m.hash)) return std::nullopt;
      return m;
    }
    case Type::kBye: {
      Bye m;
      std::uint8_t reason;
      if (!in.U8(&reason) || reason < 1 || reason > 3) return std::nullopt;
      m.reason = static_cast<Bye::Reason>(reason);
      if (!in.U32(&m.lastPoll) || !in.U32(&m.desyncPoll)) return std::nullopt;
      // A desync must name its poll and no other reason may: kLeft with desyncPoll 7 is refused,
      // as is kDesync with 0.
      if ((m.reason == Bye::Reason::kDesync) != (m.desyncPoll != 0)) return std::nullopt;
      return m;
    }
    case Type::kChallenge: {
      Challenge m;
      if (!in.Flag(&m.password) || !in.Bytes(&m.nonce)) return std::nullopt;
      return m;
    }
    case Type::kAnswer: {
      Answer m;
      if (!in.Flag(&m.password) || !in.Bytes(&m.nonce) || !in.Bytes(&m.proof)) return std::nullopt;
      // Without a password there is nothing to prove, and the game sends zeros.
      if (!m.password && m.proof != Proof{}) return std::nullopt;
      return m;
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::uint8_t> Encode(const Message& message) {
  Writer out;
  std::visit(
      [&out](const auto& m) {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, Hello>) {
          out.U8(static_cast<std::uint8_t>(Type::kHello));
          for (std::uint8_t c : kMagic) out.U8(c);
          out.U8(m.protocol);
          out.Text(m.version);
          out.U64(m.dataHash);
          out.U16(m.speed);
          out.U8(m.delay);
        } else if constexpr (std::is_same_v<T, Welcome>) {
          out.U8(static_cast<std::uint8_t>(Type::kWelcome));
          out.U16(m.speed);
          out.U32(m.clock);
          out.U8(m.delay);
          out.U16(m.roundTrip);
        } else if constexpr (std::is_same_v<T, Refuse>) {
          out.U8(static_cast<std::uint8_t>(Type::kRefuse));
          out.U8(static_cast<std::uint8_t>(m.reason));
        } else if constexpr (std::is_same_v<T, Ping>) {
          out.U8(static_cast<std::uint8_t>(Type::kPing));
          out.U32(m.sequence);
        } else if constexpr (std::is_same_v<T, Pong>) {
          out.U8(static_cast<std::uint8_t>(Type::kPong));
          out.U32(m.sequence);
        } else if constexpr (std::is_same_v<T, Keys>) {
          out.U8(static_cast<std::uint8_t>(Type::kKeys));
          out.U32(m.ack);
          out.U32(m.first);
          out.U8(static_cast<std::uint8_t>(m.polls.size()));
          for (const std::vector<std::string>& keys : m.polls) {
            out.U8(static_cast<std::uint8_t>(keys.size()));
            for (const std::string& key : keys) WriteKey(out, key);
          }
          out.U32(m.delayFrom);
          out.U8(m.delay);
        } else if constexpr (std::is_same_v<T, Hash>) {
          out.U8(static_cast<std::uint8_t>(Type::kHash));
          out.U32(m.poll);
          out.U64(m.hash);
        } else if constexpr (std::is_same_v<T, Challenge>) {
          out.U8(static_cast<std::uint8_t>(Type::kChallenge));
          out.U8(m.password ? 1 : 0);
          out.Bytes(m.nonce);
        } else if constexpr (std::is_same_v<T, Answer>) {
          out.U8(static_cast<std::uint8_t>(Type::kAnswer));
          out.U8(m.password ? 1 : 0);
          out.Bytes(m.nonce);
          out.Bytes(m.proof);
        } else {
          // Bye is the one alternative without a test of its own, so a new message needs its
          // branch above this one.
          out.U8(static_cast<std::uint8_t>(Type::kBye));
          out.U8(static_cast<std::uint8_t>(m.reason));
          out.U32(m.lastPoll);
          out.U32(m.desyncPoll);
        }
      },
      message);
  // A member of a local is not moved by a plain return; without the move the bytes would be
  // copied.
  return std::move(out.bytes);
}

// One byte for the count of keys, then the keys' texts: a plain key and an extended one make 1 + 1
// + 2 = 4. It must match what Encode writes for a poll.
std::size_t PollBytes(const std::vector<std::string>& keys) {
  std::size_t bytes = 1;
  for (const std::string& key : keys) bytes += key.size();
  return bytes;
}

std::optional<Message> Decode(std::span<const std::uint8_t> bytes) {
  if (bytes.empty() || bytes[0] < 1 || bytes[0] > 10) return std::nullopt;
  // The limits on counts alone would allow 15 + 64 * 31 = 1999 bytes, so the size needs its own
  // check. With 15 extended keys in every poll, 18 polls fit in 600 bytes.
  if (bytes[0] == static_cast<std::uint8_t>(Type::kKeys) && bytes.size() > kMaxKeysPacket) {
    return std::nullopt;
  }
  Reader in(bytes.subspan(1));
  std::optional<Message> message = DecodeBody(static_cast<Type>(bytes[0]), in);
  // A message followed by even one extra byte is dropped whole.
  if (!message || !in.AtEnd()) return std::nullopt;
  return message;
}

}  // namespace velmora::net
