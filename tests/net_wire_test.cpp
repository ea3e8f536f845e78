// Network play's pieces that need no network: the messages and their decoder, the choice of
// the input delay, the password's proof and the packets' seal, the paddle keys of each
// player, the fingerprint of the game.

#include <string>
#include <vector>

#include "core/clock.h"
#include "platform/net/fingerprint.h"
#include "platform/net/handshake.h"
#include "platform/net/net_options.h"
#include "platform/net/paddle_keys.h"
#include "platform/net/seal.h"
#include "platform/net/wire.h"
#include "test_support.h"

namespace velmora {
namespace {

using namespace velmora::net;
using Bytes = std::vector<std::uint8_t>;

std::vector<Message> SampleMessages() {
  return {
      Hello{kProtocol, "Velmora v1.0", 0x0123456789abcdefULL, 140, 0},
      Hello{kProtocol, std::string(kMaxVersionText, '~'), ~0ULL, 1000, kMaxDelay},
      Welcome{30, kHundredthsPerDay - 1, 2, 0},
      Welcome{140, 0, kMaxDelay, 65535},
      Refuse{Refuse::Reason::kFull},
      Refuse{Refuse::Reason::kPassword},
      Challenge{false, {}},
      Challenge{true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0xff}},
      Answer{false, {9, 9, 9}, {}},
      Answer{true, {1}, {0xaa, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                         0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xbb}},
      Ping{0xfffffffful},
      Pong{1},
      Keys{0, 1, {{}}},
      Keys{7,
           0xfffffffful,
           {{"a", "\\", key::kUp, key::kEnd, key::kEnter, key::kEscape, key::F(10)}}},
      Keys{3, 9, {std::vector<std::string>(kMaxKeysPerPoll, "Z"), {}, {"q"}}},
      Keys{120, 100, {}},            // everything acknowledged: the packet only acknowledges
      Keys{40, 41, {{"a"}}, 42, 2},  // the delay goes down to 2 from poll 42
      Keys{0, 1, {}, 0xfffffffful, kMaxDelay},  // and up to the largest there is
      Keys{0xfffffffful, 0xfffffffful - (kMaxPollsPerPacket - 1),
           std::vector<std::vector<std::string>>(kMaxPollsPerPacket)},
      Hash{140, 0xfedcba9876543210ULL},
      Bye{Bye::Reason::kEnded, 0, 0},
      Bye{Bye::Reason::kDesync, 300, 280},
  };
}

TEST(NetWire, EveryMessageReadsBackAsWrittenAndNoShorterOrLongerPacketDoes) {
  for (const Message& message : SampleMessages()) {
    const Bytes bytes = Encode(message);
    std::optional<Message> back = Decode(bytes);
    ASSERT_TRUE(back) << "type " << int(bytes[0]);
    EXPECT_TRUE(*back == message) << "type " << int(bytes[0]);
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
      EXPECT_FALSE(Decode(std::span(bytes).first(cut)))
          << "type " << int(bytes[0]) << " cut " << cut;
    }
    Bytes longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(Decode(longer)) << "type " << int(bytes[0]);
  }
}

// A good message with one field spoilt: `at` is the byte to change, counted from the type.
struct Spoilt {
  const char* what;
  Message message;
  std::size_t at;
  std::uint8_t value;
};

TEST(NetWire, FieldsOutOfRangeAreRefused) {
  const Hello hello{kProtocol, "V1", 0, 140, 0};  // magic 1-4, protocol 5, length 6, text 7-8
  const std::vector<Spoilt> cases = {
      {"unknown message type", Ping{}, 0, 11},
      {"message type 0", Ping{}, 0, 0},
      {"hello magic", hello, 1, 'X'},
      {"hello protocol 0", hello, 5, 0},
      {"empty version text", hello, 6, 0},
      {"version text too long", hello, 6, kMaxVersionText + 1},
      {"control character in the version", hello, 7, '\n'},
      {"byte above ASCII in the version", hello, 8, 0x80},
      {"hello speed 29", hello, 17, 29},  // speed low byte, high byte 0
      {"hello delay 1", hello, 19, 1},
      {"hello delay above the largest", hello, 19, kMaxDelay + 1},
      {"welcome speed 1001", Welcome{1000, 0, 2}, 1, 0xe9},
      {"welcome clock far past midnight", Welcome{140, kHundredthsPerDay - 1, 2}, 6, 1},
      {"welcome delay 1", Welcome{140, 0, 2}, 7, 1},
      {"refuse reason 0", Refuse{Refuse::Reason::kFull}, 1, 0},
      {"refuse reason 5", Refuse{Refuse::Reason::kFull}, 1, 5},
      {"challenge: a password flag of 2", Challenge{true, {}}, 1, 2},
      {"answer: a password flag of 2", Answer{}, 1, 2},
      {"answer: a proof without a password", Answer{}, 20, 1},
      // keys: acknowledgement 1-4, first poll 5-8, polls 9, then each poll's count and keys,
      // then the change of the delay: its first poll, and the delay (15 and 16 with one poll)
      {"keys from poll 0", Keys{0, 1, {{}}}, 5, 0},
      {"keys of polls past the last there is", Keys{0, 0xfffffffeu, {{}, {}}}, 5, 0xff},
      {"16 keys at one poll", Keys{0, 1, {{}}}, 10, 16},
      {"a key with no name", Keys{0, 1, {{"a"}}}, 11, 0x01},
      {"an extended key with no name", Keys{0, 1, {{key::kUp}}}, 12, 0x01},
      {"a change of the delay to 1", Keys{0, 1, {{}}, 5, 3}, 15, 1},
      {"a change of the delay above the largest", Keys{0, 1, {{}}, 5, 3}, 15, kMaxDelay + 1},
      {"a change of the delay from no poll", Keys{0, 1, {{}}, 5, 3}, 11, 0},
      {"a delay with no change to go with", Keys{0, 1, {{}}}, 15, 3},
      {"hash at poll 0", Hash{1, 5}, 1, 0},
      {"bye reason 4", Bye{Bye::Reason::kLeft, 1, 0}, 1, 4},
      {"desync at poll 0", Bye{Bye::Reason::kDesync, 1, 1}, 6, 0},
      {"a poll of desync on an ordinary bye", Bye{Bye::Reason::kEnded, 1, 0}, 6, 1},
  };
  for (const Spoilt& c : cases) {
    Bytes bytes = Encode(c.message);
    ASSERT_TRUE(Decode(bytes)) << c.what << ": the unspoilt message should read";
    ASSERT_LT(c.at, bytes.size()) << c.what;
    bytes[c.at] = c.value;
    EXPECT_FALSE(Decode(bytes)) << c.what;
  }
  // The last hundredth of the day reads, the first past it does not.
  EXPECT_TRUE(Decode(Encode(Welcome{140, kHundredthsPerDay - 1, 2})));
  EXPECT_FALSE(Decode(Encode(Welcome{140, kHundredthsPerDay, 2})));
}

TEST(NetWire, PacketsOfKeysAreBoundInPollsAndInBytes) {
  // The most polls a packet may carry, and one more.
  EXPECT_TRUE(Decode(Encode(Keys{0, 1, std::vector<std::vector<std::string>>(64)})));
  EXPECT_FALSE(Decode(Encode(Keys{0, 1, std::vector<std::vector<std::string>>(65)})));
  // 36 polls of 15 keys and one of 8, with a change of the delay, fill the longest packet
  // there may be exactly; one more key is too long, however well-formed.
  Keys full{0, 1, std::vector<std::vector<std::string>>(36, std::vector<std::string>(15, "Z")), 30,
            9};
  full.polls.push_back(std::vector<std::string>(8, "Z"));
  ASSERT_EQ(Encode(full).size(), kMaxKeysPacket);
  EXPECT_TRUE(Decode(Encode(full)));
  full.polls.back().push_back("Z");
  EXPECT_FALSE(Decode(Encode(full)));
  // What a sender counts for a poll is what the poll takes.
  for (const std::vector<std::string>& keys : std::vector<std::vector<std::string>>{
           {}, {"a"}, {key::kUp, "b", key::F(10)}, std::vector<std::string>(15, key::kEnd)}) {
    EXPECT_EQ(Encode(Keys{0, 1, {keys}}).size(), kKeysHeader + PollBytes(keys)) << keys.size();
  }
}

TEST(NetWire, ARefusalSaysOnlyWhy) {
  // Nothing of the host's version or data travels to a stranger: the type and the reason.
  for (Refuse::Reason reason : {Refuse::Reason::kVersion, Refuse::Reason::kData,
                                Refuse::Reason::kFull, Refuse::Reason::kPassword}) {
    EXPECT_EQ(Encode(Refuse{reason}), (Bytes{3, static_cast<std::uint8_t>(reason)}));
  }
}

// The keys of two passwords, made once: the hash is slow on purpose.
const Key& RightKey() {
  static const Key key = *PasswordKey("hazel-orbit-77");
  return key;
}
const Key& OtherKey() {
  static const Key key = *PasswordKey("hazel-orbit-78");
  return key;
}

TEST(NetHandshake, OnlyTheSamePasswordOrNoneOnBothSidesPassesTheChallenge) {
  const Hello hello{kProtocol, "Velmora v1.0", 42, 140, 0};
  struct Case {
    const char* what;
    std::optional<Key> host, guest;
    void (*spoil)(Hello& hello, Challenge& challenge, Answer& answer);  // on the way
    bool ok;
  } cases[] = {
      {"no password on either side", std::nullopt, std::nullopt, nullptr, true},
      {"the same password", RightKey(), RightKey(), nullptr, true},
      {"another password", RightKey(), OtherKey(), nullptr, false},
      {"the guest has none", RightKey(), std::nullopt, nullptr, false},
      {"the host has none", std::nullopt, RightKey(), nullptr, false},
      {"the hello changed on the way", RightKey(), RightKey(),
       [](Hello& h, Challenge&, Answer&) { h.speed = 141; }, false},
      {"the host's nonce changed", RightKey(), RightKey(),
       [](Hello&, Challenge& c, Answer&) { c.nonce[3] ^= 1; }, false},
      {"the guest's nonce changed", RightKey(), RightKey(),
       [](Hello&, Challenge&, Answer& a) { a.nonce[0] ^= 1; }, false},
      {"the proof changed", RightKey(), RightKey(),
       [](Hello&, Challenge&, Answer& a) { a.proof[31] ^= 0x80; }, false},
  };
  for (const Case& c : cases) {
    Challenge challenge{c.host.has_value(), RandomNonce()};
    Reply reply = AnswerChallenge(hello, challenge, c.guest);
    Hello seen = hello;
    if (c.spoil) c.spoil(seen, challenge, reply.answer);
    Verdict verdict = CheckAnswer(seen, challenge, reply.answer, c.host);
    EXPECT_EQ(verdict.ok, c.ok) << c.what;
    if (!verdict.ok || !c.host) continue;
    // Both sides now seal alike: each opens what the other sealed, in order.
    ASSERT_TRUE(verdict.seal && reply.seal) << c.what;
    const Bytes keys = Encode(Keys{0, 1, {{"a"}}});
    EXPECT_EQ(verdict.seal->Open(reply.seal->Seal(keys)), keys) << c.what;
    EXPECT_EQ(reply.seal->Open(verdict.seal->Seal(keys)), keys) << c.what;
    // And the datagrams of keys alike.
    EXPECT_EQ(verdict.seal->OpenDatagram(reply.seal->SealDatagram(keys)), keys) << c.what;
    EXPECT_EQ(reply.seal->OpenDatagram(verdict.seal->SealDatagram(keys)), keys) << c.what;
  }
}

TEST(NetSeal, APacketOpensOnceInItsOrderAndOnlyAsSealed) {
  const GameKeys keys = MakeGameKeys(RightKey(), RandomNonce(), RandomNonce());
  PacketSeal host(keys.hostToGuest, keys.guestToHost);
  const Bytes first = Encode(Keys{0, 1, {{}}}), second = Encode(Keys{0, 2, {{"z"}}});
  const Bytes sealedFirst = host.Seal(first), sealedSecond = host.Seal(second);
  EXPECT_EQ(sealedFirst.size(), first.size() + kSealBytes);
  struct Case {
    const char* what;
    Bytes packet;
    bool opens;
  };
  auto flipped = [](Bytes bytes, std::size_t at) {
    bytes[at] ^= 1;
    return bytes;
  };
  // Each case runs on a fresh guest that has opened nothing yet.
  const std::vector<Case> cases = {
      {"the first packet", sealedFirst, true},
      {"the second before the first", sealedSecond, false},
      {"a changed key byte", flipped(sealedFirst, 1), false},
      {"a changed tag", flipped(sealedFirst, sealedFirst.size() - 1), false},
      {"the bytes without their tag", first, false},
      {"a packet the guest sealed itself",
       PacketSeal(keys.guestToHost, keys.hostToGuest).Seal(first), false},
      {"a seal of another password",
       PacketSeal(MakeGameKeys(OtherKey(), {}, {}).hostToGuest, keys.guestToHost).Seal(first),
       false},
  };
  for (const Case& c : cases) {
    PacketSeal guest(keys.guestToHost, keys.hostToGuest);
    EXPECT_EQ(guest.Open(c.packet).has_value(), c.opens) << c.what;
  }
  // In order, each once: a packet played again does not open.
  PacketSeal guest(keys.guestToHost, keys.hostToGuest);
  EXPECT_EQ(guest.Open(sealedFirst), first);
  EXPECT_FALSE(guest.Open(sealedFirst)) << "the first packet again";
  EXPECT_EQ(guest.Open(sealedSecond), second);
}

TEST(NetSeal, ADatagramOpensOnceInAnyOrderButNotAsAPacketInOrder) {
  const GameKeys keys = MakeGameKeys(RightKey(), RandomNonce(), RandomNonce());
  PacketSeal host(keys.hostToGuest, keys.guestToHost);
  std::vector<Bytes> plain, sealed;
  for (std::uint32_t poll = 1; poll <= 100; ++poll) {
    plain.push_back(Encode(Keys{poll, poll, {{"a"}}}));
    sealed.push_back(host.SealDatagram(plain.back()));
  }
  EXPECT_EQ(sealed[0].size(), plain[0].size() + kDatagramSealBytes);
  auto flipped = [](Bytes bytes, std::size_t at) {
    bytes[at] ^= 1;
    return bytes;
  };
  struct Case {
    const char* what;
    Bytes packet;
    bool opens;
  };
  // Each case runs on a fresh guest that has opened nothing yet: a datagram may be the first
  // to arrive however many were lost before it.
  const std::vector<Case> cases = {
      {"the first datagram", sealed[0], true},
      {"the tenth before the first", sealed[9], true},
      {"a changed key byte", flipped(sealed[0], 1), false},
      {"a changed number", flipped(sealed[0], plain[0].size()), false},
      {"a changed tag", flipped(sealed[0], sealed[0].size() - 1), false},
      {"the bytes without their number and tag", plain[0], false},
      {"a packet sealed to go in order", PacketSeal(keys.hostToGuest, {}).Seal(plain[0]), false},
      {"a datagram the guest sealed itself",
       PacketSeal(keys.guestToHost, keys.hostToGuest).SealDatagram(plain[0]), false},
      {"a datagram of another password",
       PacketSeal(MakeGameKeys(OtherKey(), {}, {}).hostToGuest, {}).SealDatagram(plain[0]), false},
  };
  for (const Case& c : cases) {
    PacketSeal guest(keys.guestToHost, keys.hostToGuest);
    EXPECT_EQ(guest.OpenDatagram(c.packet).has_value(), c.opens) << c.what;
  }
  // Nor does a datagram open as a packet in order.
  {
    PacketSeal guest(keys.guestToHost, keys.hostToGuest);
    EXPECT_FALSE(guest.Open(sealed[0])) << "a datagram taken as a packet in order";
    EXPECT_FALSE(guest.OpenDatagram(host.Seal(plain[0]))) << "a packet in order as a datagram";
  }
  // Overtaken, lost and repeated: each opens once, late ones too, unless far behind.
  PacketSeal guest(keys.guestToHost, keys.hostToGuest);
  EXPECT_EQ(guest.OpenDatagram(sealed[4]), plain[4]);
  EXPECT_EQ(guest.OpenDatagram(sealed[2]), plain[2]) << "overtaken";
  EXPECT_FALSE(guest.OpenDatagram(sealed[4])) << "the fifth again";
  EXPECT_FALSE(guest.OpenDatagram(sealed[2])) << "the third again";
  EXPECT_EQ(guest.OpenDatagram(sealed[99]), plain[99]) << "after many lost";
  EXPECT_EQ(guest.OpenDatagram(sealed[99 - (kDatagramWindow - 1)]),
            plain[99 - (kDatagramWindow - 1)])
      << "late, at the edge of the window";
  EXPECT_FALSE(guest.OpenDatagram(sealed[99 - kDatagramWindow])) << "too far behind";
  EXPECT_FALSE(guest.OpenDatagram(sealed[99])) << "the last again";
}

TEST(NetHandshake, InputDelayCoversTheOneWayTimeAndTheJitter) {
  struct Case {
    double roundTripMs, jitterMs;
    int speed, delay;
  } cases[] = {
      {0, 0, 140, 2},      // loopback: the least there is
      {0.4, 0.1, 140, 2},  // a quiet local network
      {30, 0, 140, 4},     // 15 ms one way is 2.1 polls: 3, and one more
      {60, 10, 140, 7},    // 40 ms is 5.6 polls
      {100, 0, 1000, 51},  // at 1000 polls a second a poll is a millisecond
      {5000, 0, 1000, kMaxDelay},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseDelay(c.roundTripMs, c.jitterMs, c.speed), c.delay)
        << c.roundTripMs << " ms, jitter " << c.jitterMs << ", speed " << c.speed;
  }
}

TEST(NetHandshake, TheDelayComesFromTheUsualRoundTripsNotTheFewLateOnes) {
  // 16 answered pings, the fewest the host goes on with; `late` of them answered late by
  // `lateMs`.
  auto trips = [](double usualMs, double wobbleMs, int late, double lateMs) {
    std::vector<double> t;
    for (int i = 0; i < 16; ++i) t.push_back(usualMs + wobbleMs * (i % 4) / 3);
    for (int i = 0; i < late; ++i) t[(5 + 3 * i) % 16] = usualMs + lateMs;
    return t;
  };
  struct Case {
    const char* what;
    std::vector<double> trips;
    int speed;
    double medianMs, lowMs, spreadMs;
    int delay;
  } cases[] = {
      {"loopback", trips(0.2, 0, 0, 0), 140, 0.2, 0.2, 0, 2},
      {"loopback and one pong 60 ms late", trips(0.2, 0, 1, 60), 140, 0.2, 0.2, 0, 2},
      {"loopback and two pongs late", trips(0.2, 0, 2, 60), 140, 0.2, 0.2, 0, 2},
      // 15 to 18 ms one way: 3 polls, and one more.
      {"30 ms with 6 ms of steady jitter", trips(30, 6, 0, 0), 140, 34, 30, 6, 4},
      {"30 ms, jitter, one pong 200 ms late", trips(30, 6, 1, 200), 140, 34, 30, 6, 4},
      {"30 ms and one pong 60 ms late", trips(30, 0, 1, 60), 140, 30, 30, 0, 4},
      // A network that is often slow is slow: a third of the pongs late widens the spread.
      {"a third of them 60 ms late", trips(0.2, 0, 5, 60), 140, 0.2, 0.2, 60, 10},
  };
  for (const Case& c : cases) {
    const RoundTrips measured = SummariseRoundTrips(c.trips);
    EXPECT_NEAR(measured.medianMs, c.medianMs, 1e-9) << c.what;
    EXPECT_NEAR(measured.lowMs, c.lowMs, 1e-9) << c.what;
    EXPECT_NEAR(measured.spreadMs, c.spreadMs, 1e-9) << c.what;
    EXPECT_EQ(ChooseDelay(measured.lowMs, measured.spreadMs, c.speed), c.delay) << c.what;
  }
}

TEST(NetKeys, EachPlayerSteersTheirOwnPaddleWithEitherKeySetAndOtherKeysPassUnchanged) {
  struct Case {
    std::string typed;
    bool guest, inMatch;
    std::string seen;
  } cases[] = {
      {"a", false, true, "a"},
      {"A", false, true, "A"},
      {key::kUp, false, true, "a"},
      {key::kDown, false, true, "z"},
      {key::kEnd, false, true, "x"},
      {"\\", false, true, "s"},
      {"S", false, true, "S"},
      {"a", true, true, key::kUp},
      {"Z", true, true, key::kDown},
      {"x", true, true, key::kEnd},
      {"s", true, true, "\\"},
      {key::kUp, true, true, key::kUp},
      {"\\", true, true, "\\"},
      {key::kEscape, true, true, key::kEscape},
      {"y", true, true, "y"},
      {key::kEnter, false, true, key::kEnter},
      // Outside a match pass the menus need the arrows and the exit question its letters.
      {key::kUp, false, false, key::kUp},
      {key::kDown, true, false, key::kDown},
      {"a", true, false, "a"},
      {"s", false, false, "s"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GameKey(c.typed, c.guest, c.inMatch), c.seen)
        << KeyName(c.typed) << (c.guest ? " from the guest" : " from the host")
        << (c.inMatch ? " in a match" : " elsewhere");
  }
}

TEST(NetOptions, JoinTargets) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    int port;
  } cases[] = {
      {"192.168.1.5", true, "192.168.1.5", kDefaultPort},
      {"box:7000", true, "box", 7000},
      {"box:65535", true, "box", 65535},
      {"box:0", false, "", 0},
      {"box:65536", false, "", 0},
      {"box:", false, "", 0},
      {"box:12x", false, "", 0},
      {":7345", false, "", 0},
      {"", false, "", 0},
  };
  for (const Case& c : cases) {
    std::string host, error;
    int port = 0;
    EXPECT_EQ(ParseJoinTarget(c.text, &host, &port, &error), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(host, c.host) << c.text;
      EXPECT_EQ(port, c.port) << c.text;
    } else {
      EXPECT_FALSE(error.empty()) << c.text;
    }
  }
}

using NetFingerprint = testing::GameTest;

TEST_F(NetFingerprint, AnyChangeToWhatDecidesTheGameChangesTheHash) {
  const std::uint64_t start = StateHash();
  EXPECT_EQ(StateHash(), start) << "the same game must give the same fingerprint";
  struct Change {
    const char* what;
    void (*apply)();
    void (*undo)();
  } changes[] = {
      {"a paddle", [] { gs.p2Y += 1; }, [] { gs.p2Y -= 1; }},
      {"the slope's last bit", [] { gs.ballDY = std::nextafter(gs.ballDY, 1.0f); },
       [] { gs.ballDY = 0; }},
      {"a paddle picture", [] { gs.paddlePix[3][10][20] = 7; },
       [] { gs.paddlePix[3][10][20] = 0; }},
      {"the generator", [] { Random(); }, [] { ResetRandom(); }},
      {"a queued key", [] { keyQueue.Push("a"); }, [] { keyQueue.Clear(); }},
      {"one pixel", [] { display.pixels[12345] ^= 1; }, [] { display.pixels[12345] ^= 1; }},
      {"a palette entry", [] { display.palette[200].g = 1; }, [] { display.palette[200].g = 0; }},
  };
  for (const Change& change : changes) {
    change.apply();
    EXPECT_NE(StateHash(), start) << change.what;
    change.undo();
    EXPECT_EQ(StateHash(), start) << change.what << " undone";
  }
}

}  // namespace
}  // namespace velmora
