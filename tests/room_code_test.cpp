// Room codes, their keys, the room's sealed messages and the rendezvous address: the pieces of
// online play that need no network.

#include "platform/online/room_code.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/online/mqtt_client.h"
#include "platform/online/room_messages.h"

namespace velmora::online {
namespace {

// Writes the first `bytes` bytes of a key as two lower-case digits each, the high half first, so
// that keys can be compared and shown as text. `bytes` must not go past the end of the key's
// array, as nothing here checks it.
std::string Hex(const net::Key& key, std::size_t bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (std::size_t i = 0; i < bytes; ++i) {
    // A byte of 0x2b gives 2 from the shift, then 11 from the mask, which the table turns into
    // "2b".
    hex += digits[key.bytes[i] >> 4];
    hex += digits[key.bytes[i] & 15];
  }
  return hex;
}

TEST(RoomCode, MadeCodesAreThreeSymbolsADashAndThreeDrawnEvenly) {
  const std::string alphabet = kCodeAlphabet;
  // The figures further down (31 to the sixth codes, 580 draws a symbol) hold only for an alphabet
  // of this size.
  ASSERT_EQ(alphabet.size(), 31u);
  std::map<char, int> counts;
  std::set<std::string> codes;
  constexpr int kCodes = 3000;
  for (int i = 0; i < kCodes; ++i) {
    const std::string code = MakeRoomCode();
    ASSERT_EQ(code.size(), 7u) << code;
    ASSERT_EQ(code[3], '-') << code;
    // Index 3 is left out: it is the dash, which would otherwise be counted as a symbol.
    for (std::size_t at : {0, 1, 2, 4, 5, 6}) {
      ASSERT_NE(alphabet.find(code[at]), std::string::npos) << code;
      ++counts[code[at]];
    }
    // A made code is already in the form the reader gives back, so reading it changes nothing.
    EXPECT_EQ(ReadRoomCode(code), code);
    codes.insert(code);
  }
  // 887,503,681 codes: 3000 draws repeat one with a chance of about half a percent, and
  // hardly ever two.
  EXPECT_GE(codes.size(), static_cast<std::size_t>(kCodes - 2));
  // Each symbol is expected 3000 * 6 / 31 = 580 times (a spread of about 24).
  ASSERT_EQ(counts.size(), alphabet.size());
  for (const auto& [symbol, count] : counts) {
    // The bounds lie 150 either side of 580, about six spreads, so an even draw hardly ever fails
    // here. A symbol that is never drawn has no entry in the map at all; the size check before the
    // loop catches that.
    EXPECT_GT(count, 430) << symbol;
    EXPECT_LT(count, 730) << symbol;
  }
}

// An accepted code comes back in capitals, whatever case it was typed in. Everything else gives no
// value: spaces are not trimmed and a missing dash is not put in.
TEST(RoomCode, ReadsOnlyThreeSymbolsADashAndThreeInEitherCase) {
  // The last two rows have the right length and dash, so only the check of the symbols can refuse
  // them. One ends in a byte above 127, the other in a zero byte, which the explicit length 7
  // keeps in the string.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"7KX-4QF", "7KX-4QF"},
      {"7kx-4qf", "7KX-4QF"},
      {"7kX-4Qf", "7KX-4QF"},
      {"ZZZ-222", "ZZZ-222"},
      {"7KX4QF", std::nullopt},  // the dash is what tells a code from a machine's name
      {"7KX 4QF", std::nullopt},
      {" 7KX-4QF", std::nullopt},
      {"7KX-4QF ", std::nullopt},
      {"7KX--4QF", std::nullopt},
      {"7K-X4QF", std::nullopt},
      {"0KX-4QF", std::nullopt},  // 0, O, 1, I and L are read alike, so no code has them
      {"OKX-4QF", std::nullopt},
      {"1KX-4QF", std::nullopt},
      {"IKX-4QF", std::nullopt},
      {"LKX-4QF", std::nullopt},
      {"lkx-4qf", std::nullopt},
      {"7KX-4Q", std::nullopt},    // too short
      {"7KX-4QFF", std::nullopt},  // too long
      {"7KXX-4QF", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"192.168.1.5", std::nullopt},  // addresses of LAN play
      {"name:7345", std::nullopt},
      {"abc-def:7345", std::nullopt},
      {"7KX-4Q\xC3", std::nullopt},
      {std::string("7KX-4Q\0", 7), std::nullopt},
  };
  // Comparing the optionals checks both whether the text is taken and what it is read as.
  for (const auto& [text, code] : cases) EXPECT_EQ(ReadRoomCode(text), code) << text;
}

// The same bytes come out of the reference implementation of Argon2id for the six symbols,
// the salt "velmora-room-v1!", 2 passes, 64 MiB and one lane; docs/online.md gives them to
// check the web page's derivation with.
TEST(RoomCode, KeysOfAKnownCode) {
  // The derivation has no random part: two players who know only the code must arrive at the same
  // room and keys. Changing the salt, the passes or the memory changes all three values below and
  // parts the game from the web page.
  const std::optional<RoomKeys> keys = DeriveRoomKeys("7KX-4QF");
  ASSERT_TRUE(keys);
  EXPECT_EQ(keys->roomId, "16d4dfb61ec94b40357b878e94d4fd85");
  EXPECT_EQ(Hex(keys->signalKey, 32),
            "2b1fad6f915c501efd30a547d1e9f5194821297d565a3f88766f307e878554e8");
  EXPECT_EQ(Hex(keys->gameKey, 32),
            "89205b07f171dd9f0e9492cc766e133eeadac6fa52409c2056fd700bb170f9e5");

  // Typed in small letters it is the same room; one symbol more or less is another.
  const std::optional<RoomKeys> lower = DeriveRoomKeys("7kx-4qf");
  ASSERT_TRUE(lower);
  EXPECT_EQ(lower->roomId, keys->roomId);
  EXPECT_EQ(Hex(lower->gameKey, 32), Hex(keys->gameKey, 32));
  const std::optional<RoomKeys> other = DeriveRoomKeys("7KX-4QG");
  ASSERT_TRUE(other);
  EXPECT_NE(other->roomId, keys->roomId);
  EXPECT_NE(Hex(other->signalKey, 32), Hex(keys->signalKey, 32));
  // Without its dash the text is no code, so it gives no keys, although the six symbols are the
  // same.
  EXPECT_FALSE(DeriveRoomKeys("7KX4QF"));
}

// The fields every kind of message needs, with the lowest number a sender may use (0 is refused
// below). The sender is 32 hex digits. A test adds what its own kind needs.
RoomMessage Message(MessageType type) {
  RoomMessage message;
  message.type = type;
  message.from = std::string(32, 'a');
  message.seq = 1;
  return message;
}

// Seals any text by hand, so that a test can put inside a good seal what SealMessage would not
// write. The layout is the nonce (24 bytes), the tag (16), then the text encrypted to its own
// length: "[1,2]" makes 24 + 16 + 5 = 45 bytes.
std::vector<std::uint8_t> SealText(const net::Key& key, const std::string& text) {
  std::vector<std::uint8_t> payload(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                    text.size());
  // The nonce has to be in place first, as the sealing below reads it from the front of the same
  // buffer.
  randombytes_buf(payload.data(), crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(payload.data() + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                        payload.data(), key.bytes.data());
  return payload;
}

// A key with one value in all its bytes: the same fill gives the same key again, another fill a
// different one.
net::Key TestKey(std::uint8_t fill) {
  net::Key key;
  key.bytes.fill(fill);
  return key;
}

TEST(RoomMessages, EveryKindComesThroughTheSealWhole) {
  const net::Key key = TestKey(7);
  RoomMessage open = Message(MessageType::kOpen);
  open.expires = 1800000000;
  open.version = "1.0";
  RoomMessage offer = Message(MessageType::kOffer);
  offer.sdp = "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\n";
  offer.to = std::string(32, 'b');
  RoomMessage candidate = Message(MessageType::kCandidate);
  candidate.candidate = "candidate:1 1 UDP 2013266431 192.0.2.1 50000 typ host";
  candidate.mline = 1;
  // 9007199254740991, the highest number a message may carry; the next one up is refused in the
  // test below.
  candidate.seq = (std::uint64_t{1} << 53) - 1;
  RoomMessage last = Message(MessageType::kCandidate);  // the end of the candidates
  for (const RoomMessage& message :
       {open, Message(MessageType::kJoin), Message(MessageType::kWelcome),
        Message(MessageType::kFull), offer, Message(MessageType::kAnswer), candidate, last,
        Message(MessageType::kBye)}) {
    const std::vector<std::uint8_t> sealed = SealMessage(key, message);
    const std::optional<RoomMessage> opened = OpenMessage(key, sealed);
    ASSERT_TRUE(opened) << MessageText(message);
    // The messages are compared as their text, so a field counts here only if MessageText writes
    // it.
    EXPECT_EQ(MessageText(*opened), MessageText(message));
    // Another room's key opens nothing; nor does a changed byte.
    EXPECT_FALSE(OpenMessage(TestKey(8), sealed));
    std::vector<std::uint8_t> changed = sealed;
    // Flipping one bit always changes the byte, and the tag covers the whole text, so opening must
    // fail instead of giving altered text.
    changed.back() ^= 1;
    EXPECT_FALSE(OpenMessage(key, changed));
    // Each seal has a fresh nonce.
    EXPECT_NE(SealMessage(key, message), sealed);
  }
}

// Each text is sealed with the right key, so a refusal comes from what is inside and not from the
// seal.
TEST(RoomMessages, OpensOnlyWholeMessagesOfThisVersion) {
  const net::Key key = TestKey(7);
  const std::string from = std::string(32, 'a');
  // The shared fields without braces, so that a row can add its own and close the object, or leave
  // it open. Rows that vary the version, sender or number spell out the whole object instead.
  const std::string head = R"("v":1,"from":")" + from + R"(","seq":1)";
  const std::vector<std::pair<std::string, bool>> cases = {
      {"{" + head + R"(,"type":"join"})", true},
      {"{" + head + R"(,"type":"join","extra":[1,2]})", true},  // unknown fields are fine
      {"{" + head + R"(,"type":"offer","sdp":"v=0"})", true},
      {"{" + head + R"(,"type":"candidate","candidate":"","mline":0})", true},
      {"{" + head + R"(,"type":"open","expires":1800000000,"version":"1.0"})", true},
      {"", false},
      {"not json", false},
      {"[1,2]", false},
      {R"("join")", false},
      {"{" + head + R"(,"type":"join")", false},    // cut short
      {"{" + head + R"(,"type":"dance"})", false},  // unknown type
      {"{" + head + R"(,"type":7})", false},
      {R"({"v":2,"from":")" + from + R"(","seq":1,"type":"join"})", false},
      {R"({"v":"1","from":")" + from + R"(","seq":1,"type":"join"})", false},
      {R"({"from":")" + from + R"(","seq":1,"type":"join"})", false},
      {R"({"v":1,"seq":1,"type":"join"})", false},
      {R"({"v":1,"from":"ABCDEF","seq":1,"type":"join"})", false},
      {R"({"v":1,"from":")" + std::string(32, 'A') + R"(","seq":1,"type":"join"})", false},
      {R"({"v":1,"from":")" + from + R"(","type":"join"})", false},
      {R"({"v":1,"from":")" + from + R"(","seq":0,"type":"join"})", false},
      {R"({"v":1,"from":")" + from + R"(","seq":-3,"type":"join"})", false},
      {R"({"v":1,"from":")" + from + R"(","seq":1.5,"type":"join"})", false},
      {R"({"v":1,"from":")" + from + R"(","seq":"1","type":"join"})", false},
      {R"({"v":1,"from":")" + from + R"(","seq":9007199254740992,"type":"join"})", false},
      {"{" + head + R"(,"type":"join","to":"x"})", false},
      {"{" + head + R"(,"type":"offer"})", false},  // no description
      {"{" + head + R"(,"type":"answer","sdp":5})", false},
      {"{" + head + R"(,"type":"candidate","candidate":"c"})", false},  // no media line
      {"{" + head + R"(,"type":"candidate","mline":0})", false},
      {"{" + head + R"(,"type":"candidate","candidate":"c","mline":-1})", false},
      {"{" + head + R"(,"type":"open","version":"1.0"})", false},  // no end of the room
      {"{" + head + R"(,"type":"open","expires":1800000000})", false},
  };
  for (const auto& [text, opens] : cases) {
    EXPECT_EQ(OpenMessage(key, SealText(key, text)).has_value(), opens) << text;
  }
  // Bytes that are no seal at all.
  for (std::size_t size : {0, 1, 24, 39, 40, 41, 300}) {
    // A seal of an empty text is 24 + 16 = 40 bytes, so 39 is one short of the smallest and 41 has
    // room for a single byte of text. From 40 up it is the tag that has to fail, which for random
    // bytes is as good as certain.
    std::vector<std::uint8_t> noise(size);
    if (!noise.empty()) randombytes_buf(noise.data(), noise.size());
    EXPECT_FALSE(OpenMessage(key, noise)) << size;
  }
}

// The steps share one Replays, so their order matters. Gaps are allowed: a goes from 1 to 3. After
// that 2 is refused although it never came before, and a refusal does not lower the mark, so 3 is
// refused too. The numbers of b are counted apart from those of a.
TEST(RoomMessages, EachSenderIsTakenOnlyWithAGrowingNumber) {
  Replays replays;
  RoomMessage a = Message(MessageType::kCandidate);
  RoomMessage b = a;
  b.from = std::string(32, 'b');
  const std::vector<std::tuple<RoomMessage*, std::uint64_t, bool>> steps = {
      {&a, 1, true},  {&a, 1, false}, {&b, 1, true}, {&a, 3, true},
      {&a, 2, false}, {&a, 3, false}, {&b, 2, true}, {&a, 4, true},
  };
  for (const auto& [message, seq, taken] : steps) {
    // The steps point at the two messages themselves, so each number is set just before it is
    // used.
    message->seq = seq;
    EXPECT_EQ(replays.Take(*message), taken) << message->from.front() << " " << seq;
  }
}

// A session has the form that OpenMessage asks of a sender: 32 hex digits in lower case.
TEST(RoomMessages, SessionsAreFreshHex) {
  const std::string one = NewSession();
  EXPECT_EQ(one.size(), 32u);
  EXPECT_EQ(one.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(NewSession(), one);
}

// The scheme, in small letters only, decides on TLS and on the port when none is given: 1883
// without, 8883 with. One closing slash is allowed, but no path or user. An IPv6 address stands in
// brackets, which keep its colons apart from the port's and are not part of the host.
TEST(RendezvousUrl, ReadsMqttHostAndPort) {
  struct Case {
    std::string url;
    std::optional<std::pair<std::string, int>> address;
    // Rows without TLS leave this out; for a refused address it is not looked at.
    bool tls = false;
  };
  const std::vector<Case> cases = {
      {"mqtt://rendezvous.example", {{"rendezvous.example", 1883}}},
      {"mqtt://rendezvous.example/", {{"rendezvous.example", 1883}}},
      {"mqtt://192.0.2.7:18830", {{"192.0.2.7", 18830}}},
      {"mqtt://[::1]:1884", {{"::1", 1884}}},
      {"mqtt://[2001:db8::5]", {{"2001:db8::5", 1883}}},
      {"mqtt://h:65535", {{"h", 65535}}},
      {"mqtt://", std::nullopt},
      {"mqtt://h:", std::nullopt},
      {"mqtt://h:0", std::nullopt},
      {"mqtt://h:65536", std::nullopt},
      {"mqtt://h:18x", std::nullopt},
      {"mqtt://h:1883/path", std::nullopt},
      {"mqtt://user@h", std::nullopt},
      {"mqtt://[::1", std::nullopt},
      {"mqtt://[]:1883", std::nullopt},
      {"mqtts://rendezvous.example", {{"rendezvous.example", 8883}}, true},
      {"mqtts://192.0.2.7:18883/", {{"192.0.2.7", 18883}}, true},
      {"mqtts://[::1]", {{"::1", 8883}}, true},
      {"mqtts://", std::nullopt},
      {"mqtts://h:", std::nullopt},
      {"mqtts://user@h:8883", std::nullopt},
      {"mqtt+tls://h", std::nullopt},
      {"MQTTS://h", std::nullopt},
      {"ws://h:9001", std::nullopt},  // the page's, not the game's
      {"wss://h", std::nullopt},
      {"h:1883", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<BrokerAddress> address = ReadRendezvousUrl(c.url);
    // This has to stop the test on a mismatch, as the lines below read the expected address once
    // the parsed one exists.
    ASSERT_EQ(address.has_value(), c.address.has_value()) << c.url;
    if (address) {
      EXPECT_EQ(address->host, c.address->first) << c.url;
      EXPECT_EQ(address->port, c.address->second) << c.url;
      EXPECT_EQ(address->tls, c.tls) << c.url;
    }
  }
}

}  // namespace
}  // namespace velmora::online
