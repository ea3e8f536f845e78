// Two players meeting in a room on a real rendezvous: a mosquitto started for each test on the
// loopback address from the repository's configuration (tests/online_servers.sh).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "online_support.h"
#include "platform/online/mqtt_client.h"
#include "platform/online/rendezvous.h"
#include "platform/online/room_messages.h"

namespace velmora::online {
namespace {

using testing::KeepsOpenMessage;
using testing::Rendezvous;
using testing::RoomTopic;
using testing::Snoop;

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// What the waiting lines add while the rendezvous is away.
const std::string kAwayLine = "Lost the rendezvous; connecting again...";

double Seconds(Clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

// A host opening a room on a thread of its own.
class Host {
 public:
  explicit Host(const RendezvousOptions& options)
      : started_(Clock::now()), thread_([this, options] {
          room_ = OpenRoom(
              options,
              [this](const std::string& code) {
                opened_ = Clock::now();
                code_.set_value(code);
              },
              [this](const std::vector<std::string>& lines) {
                std::lock_guard lock(mutex_);
                lines_ = lines;
                if (std::find(lines.begin(), lines.end(), kAwayLine) != lines.end()) away_ = true;
              });
          done_.set_value();
        }) {}
  ~Host() {
    if (thread_.joinable()) thread_.join();
  }

  // The room's code once the room is open; empty when it did not open.
  std::string Code() {
    auto code = code_.get_future();
    auto done = done_.get_future();
    while (code.wait_for(10ms) != std::future_status::ready) {
      if (done.wait_for(0ms) == std::future_status::ready) return {};
    }
    done_ready_ = std::move(done);
    return code.get();
  }
  // How long the room took to open.
  double OpenSeconds() const { return Seconds(opened_ - started_); }
  // The room, once OpenRoom returned.
  Room& Result() {
    if (thread_.joinable()) thread_.join();
    return room_;
  }
  std::vector<std::string> Lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // Whether the waiting lines said the rendezvous was away at some time.
  bool SawAway() {
    std::lock_guard lock(mutex_);
    return away_;
  }

 private:
  Clock::time_point started_;
  Clock::time_point opened_;
  std::promise<std::string> code_;
  std::promise<void> done_;
  std::future<void> done_ready_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
  bool away_ = false;
  Room room_;
  std::thread thread_;
};

RendezvousOptions Options(const Rendezvous& rendezvous) {
  RendezvousOptions options;
  options.url = rendezvous.Url();
  options.version = "1.0";
  options.findSeconds = 2;
  return options;
}

Signal Candidate(const std::string& line, int mline) {
  Signal signal;
  signal.kind = Signal::Kind::kCandidate;
  signal.candidate = line;
  signal.mline = mline;
  return signal;
}

void ExpectSignal(RoomChannel& channel, const Signal& expected) {
  const std::optional<Signal> got = channel.Receive(3000);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->kind, expected.kind);
  EXPECT_EQ(got->sdp, expected.sdp);
  EXPECT_EQ(got->candidate, expected.candidate);
  EXPECT_EQ(got->mline, expected.mline);
}

// The paired host's and guest's rooms carry a signal each way.
void ExpectSignalsBothWays(Room& host, Room& guest) {
  ASSERT_TRUE(host.channel && guest.channel);
  host.channel->Send(Candidate("", 0));
  ExpectSignal(*guest.channel, Candidate("", 0));
  guest.channel->Send(Candidate("", 1));
  ExpectSignal(*host.channel, Candidate("", 1));
}

// After the rendezvous went and came back: the room's kept opening message is the one from
// before (the same session and expiry), the host saw the rendezvous away, and a guest joining
// by `code` pairs with the host, signals passing both ways.
void ExpectTheRoomBackAndJoined(Host& host, const RoomMessage& before, const RoomMessage& after,
                                const RendezvousOptions& joining, const std::string& code) {
  EXPECT_EQ(after.from, before.from);
  EXPECT_EQ(after.expires, before.expires);
  EXPECT_TRUE(host.SawAway());
  Room guest = JoinRoom(joining, code, {});
  ASSERT_EQ(guest.status, 0) << guest.error;
  Room& room = host.Result();
  ASSERT_EQ(room.status, 0) << room.error;
  ExpectSignalsBothWays(room, guest);
}

// Waits up to two seconds for `channel` to have dropped `count` messages.
int DroppedSoon(const RoomChannel& channel, int count) {
  for (int i = 0; i < 200 && channel.Dropped() < count; ++i) std::this_thread::sleep_for(10ms);
  std::this_thread::sleep_for(100ms);  // and no more than that
  return channel.Dropped();
}

TEST(Online, HostAndGuestMeetByCodeAndSignalBothWays) {
  Rendezvous rendezvous;
  ASSERT_FALSE(rendezvous.Url().empty());
  Host host(Options(rendezvous));
  const std::string code = host.Code();
  ASSERT_FALSE(code.empty()) << host.Result().error;
  EXPECT_EQ(ReadRoomCode(code), code);

  const Clock::time_point joining = Clock::now();
  Room guest = JoinRoom(Options(rendezvous), code, {});
  const double joinSeconds = Seconds(Clock::now() - joining);
  ASSERT_EQ(guest.status, 0) << guest.error;
  Room& room = host.Result();
  ASSERT_EQ(room.status, 0) << room.error;
  std::printf("room opened in %.3f s (code and keys included), joined in %.3f s\n",
              host.OpenSeconds(), joinSeconds);
  EXPECT_EQ(room.code, code);
  EXPECT_EQ(guest.code, code);
  ASSERT_TRUE(room.keys && guest.keys);
  EXPECT_EQ(room.keys->gameKey.bytes, guest.keys->gameKey.bytes);
  const std::vector<std::string> lines = host.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Room code: " + code), lines.end());

  // The code is used up: nobody else finds the room.
  EXPECT_FALSE(KeepsOpenMessage(rendezvous, *room.keys));

  Signal offer;
  offer.kind = Signal::Kind::kOffer;
  offer.sdp = "v=0\r\no=- 4611731400430051336 2 IN IP4 127.0.0.1\r\n";
  const Signal hostCandidate =
      Candidate("candidate:1 1 UDP 2013266431 127.0.0.1 40000 typ host", 0);
  for (const Signal& signal : {offer, hostCandidate, Candidate("", 0)}) room.channel->Send(signal);
  for (const Signal& signal : {offer, hostCandidate, Candidate("", 0)}) {
    ExpectSignal(*guest.channel, signal);
  }
  Signal answer;
  answer.kind = Signal::Kind::kAnswer;
  answer.sdp = "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\n";
  const Signal guestCandidate = Candidate("candidate:2 1 TCP 1015023871 127.0.0.1 9 typ host", 1);
  Signal bye;
  for (const Signal& signal : {answer, guestCandidate, bye}) guest.channel->Send(signal);
  for (const Signal& signal : {answer, guestCandidate, bye}) ExpectSignal(*room.channel, signal);

  EXPECT_FALSE(room.channel->Receive(100));
  EXPECT_TRUE(room.channel->Open());
  EXPECT_TRUE(guest.channel->Open());
  EXPECT_EQ(room.channel->Dropped(), 0);
  EXPECT_EQ(guest.channel->Dropped(), 0);
}

TEST(Online, AMistypedCodeFindsNoRoomWithinTheFindLimit) {
  Rendezvous rendezvous;
  ASSERT_FALSE(rendezvous.Url().empty());
  RendezvousOptions options = Options(rendezvous);
  options.findSeconds = 1;
  const std::string code = MakeRoomCode();
  int waits = 0;
  const Clock::time_point started = Clock::now();
  const Room room = JoinRoom(options, code, [&](const std::vector<std::string>&) { ++waits; });
  const double took = Seconds(Clock::now() - started);
  EXPECT_EQ(room.status, 1);
  EXPECT_FALSE(room.channel);
  EXPECT_EQ(room.error, "no open room " + code + " (mistyped, expired or already joined)");
  EXPECT_GE(took, 1.0);
  EXPECT_LT(took, 2.5);
  EXPECT_GT(waits, 10);  // the player heard from us while we looked
}

TEST(Online, ARoomNobodyJoinsClosesAndIsGone) {
  Rendezvous rendezvous;
  ASSERT_FALSE(rendezvous.Url().empty());
  RendezvousOptions options = Options(rendezvous);
  options.roomSeconds = 1;
  const Clock::time_point started = Clock::now();
  Host host(options);
  const std::string code = host.Code();
  ASSERT_FALSE(code.empty()) << host.Result().error;
  Room& room = host.Result();
  const double took = Seconds(Clock::now() - started);
  EXPECT_EQ(room.status, 1);
  EXPECT_EQ(room.error, "nobody joined room " + code + " in 1 second");
  EXPECT_GE(took, 1.0);
  EXPECT_LT(took, 3.0);
  ASSERT_TRUE(room.keys);
  EXPECT_FALSE(KeepsOpenMessage(rendezvous, *room.keys));
  const Room late = JoinRoom(Options(rendezvous), code, {});
  EXPECT_EQ(late.error, "no open room " + code + " (mistyped, expired or already joined)");
}

// A room's opening message that the broker still has, but whose host is not there: one that
// has expired (refused at once) and one whose host never answers (refused after the limit).
TEST(Online, AGuestRefusesAnExpiredRoomAndOneNobodyAnswers) {
  Rendezvous rendezvous;
  ASSERT_FALSE(rendezvous.Url().empty());
  struct Case {
    std::int64_t expiresIn;
    double least, most;
  };
  for (const Case& c : {Case{-1, 0.0, 1.5}, Case{600, 2.0, 3.5}}) {
    const std::string code = MakeRoomCode();
    const RoomKeys keys = *DeriveRoomKeys(code);
    auto stale = Snoop(rendezvous, keys.roomId, {});
    ASSERT_TRUE(stale);
    RoomMessage open;
    open.type = MessageType::kOpen;
    open.from = NewSession();
    open.seq = 1;
    open.expires = static_cast<std::int64_t>(std::time(nullptr)) + c.expiresIn;
    open.version = "1.0";
    ASSERT_TRUE(
        stale->Publish(RoomTopic(keys, "open"), SealMessage(keys.signalKey, open), true, 5s));
    const Clock::time_point started = Clock::now();
    const Room room = JoinRoom(Options(rendezvous), code, {});  // two seconds to find
    const double took = Seconds(Clock::now() - started);
    EXPECT_EQ(room.error, "no open room " + code + " (mistyped, expired or already joined)");
    EXPECT_GE(took, c.least) << c.expiresIn;
    EXPECT_LT(took, c.most) << c.expiresIn;
  }
}

TEST(Online, AThirdPlayerIsToldTheRoomIsPlaying) {
  Rendezvous rendezvous;
  ASSERT_FALSE(rendezvous.Url().empty());
  Host host(Options(rendezvous));
  const std::string code = host.Code();
  ASSERT_FALSE(code.empty()) << host.Result().error;
  // The opening message as the broker kept it, recorded before anyone joined.
  const RoomKeys keys = *DeriveRoomKeys(code);
  auto recorder = Snoop(rendezvous, keys.roomId, {RoomTopic(keys, "open")});
  ASSERT_TRUE(recorder);
  const std::optional<BrokerMessage> open = recorder->Next(3s);
  ASSERT_TRUE(open);

  Room second = JoinRoom(Options(rendezvous), code, {});
  ASSERT_EQ(second.status, 0) << second.error;
  Room& room = host.Result();
  ASSERT_EQ(room.status, 0) << room.error;

  // The host empties the kept message once the room is taken; that may reach the broker after
  // the welcome, so it is awaited before the old message is put back over it.
  const std::optional<BrokerMessage> emptied = recorder->Next(3s);
  ASSERT_TRUE(emptied);
  EXPECT_TRUE(emptied->payload.empty());
  // Put back, the opening message leads a third player to the host, who turns it away.
  ASSERT_TRUE(recorder->Publish(open->topic, open->payload, true, 5s));
  const Room third = JoinRoom(Options(rendezvous), code, {});
  EXPECT_EQ(third.status, 1);
  EXPECT_FALSE(third.channel);
  EXPECT_EQ(third.error, "room " + code + " is already playing");

  // The two players carry on.
  room.channel->Send(Candidate("", 0));
  ExpectSignal(*second.channel, Candidate("", 0));
  EXPECT_EQ(room.channel->Dropped(), 0);
}

TEST(Online, GarbageAndReplaysInTheRoomAreDroppedAndCounted) {
  Rendezvous rendezvous;
  ASSERT_FALSE(rendezvous.Url().empty());
  Host host(Options(rendezvous));
  const std::string code = host.Code();
  ASSERT_FALSE(code.empty()) << host.Result().error;
  const RoomKeys keys = *DeriveRoomKeys(code);
  const std::string hostTopic = RoomTopic(keys, "host");
  auto intruder = Snoop(rendezvous, keys.roomId, {hostTopic});
  ASSERT_TRUE(intruder);
  auto openSeen = Snoop(rendezvous, keys.roomId, {RoomTopic(keys, "open")});
  ASSERT_TRUE(openSeen);
  const std::optional<BrokerMessage> open = openSeen->Next(3s);
  ASSERT_TRUE(open);
  const std::string hostSession = OpenMessage(keys.signalKey, open->payload)->from;

  // While the host waits: bytes that are no seal, a seal of another room, a message of another
  // version, one that is not for the host, the host's own message sent back to it, and a
  // stranger's answer before anyone joined.
  RoomMessage join;
  join.type = MessageType::kJoin;
  join.from = NewSession();
  join.seq = 1;
  RoomMessage notForHost = join;
  notForHost.to = NewSession();
  RoomMessage reflected = join;
  reflected.from = hostSession;
  RoomMessage strangersAnswer = join;
  strangersAnswer.type = MessageType::kAnswer;
  const std::vector<std::vector<std::uint8_t>> garbage = {
      {},
      {1, 2, 3},
      std::vector<std::uint8_t>(200, 0x55),
      SealMessage(DeriveRoomKeys("ZZZ-222")->signalKey, join),
      SealMessage(keys.signalKey, notForHost),
      SealMessage(keys.signalKey, reflected),
      open->payload,  // the open message, which is no message to the host
  };
  for (const auto& payload : garbage) ASSERT_TRUE(intruder->Publish(hostTopic, payload, false, 5s));
  for (std::size_t heard = 0; heard < garbage.size(); ++heard) ASSERT_TRUE(intruder->Next(3s));

  Room guest = JoinRoom(Options(rendezvous), code, {});
  ASSERT_EQ(guest.status, 0) << guest.error;
  Room& room = host.Result();
  ASSERT_EQ(room.status, 0) << room.error;
  EXPECT_EQ(DroppedSoon(*room.channel, static_cast<int>(garbage.size())),
            static_cast<int>(garbage.size()));

  // The guest's join and answer, recorded and sent again, come through once; so do the
  // answers of a stranger with the code.
  Signal answer;
  answer.kind = Signal::Kind::kAnswer;
  answer.sdp = "v=0\r\n";
  guest.channel->Send(answer);
  ExpectSignal(*room.channel, answer);
  std::vector<BrokerMessage> recorded;
  while (auto message = intruder->Next(500ms)) {
    if (!message->payload.empty() && OpenMessage(keys.signalKey, message->payload)) {
      recorded.push_back(*message);
    }
  }
  ASSERT_EQ(recorded.size(), 2u);  // the join and the answer
  const int before = room.channel->Dropped();
  for (const BrokerMessage& message : recorded) {
    ASSERT_TRUE(intruder->Publish(hostTopic, message.payload, false, 5s));
  }
  strangersAnswer.from = NewSession();
  ASSERT_TRUE(
      intruder->Publish(hostTopic, SealMessage(keys.signalKey, strangersAnswer), false, 5s));
  EXPECT_FALSE(room.channel->Receive(300));
  EXPECT_EQ(DroppedSoon(*room.channel, before + 3), before + 3);

  // The same on the guest's side: the host's messages to it, sent again.
  const std::string guestTopic = "velmora/room/" + keys.roomId + "/guest/";
  auto guestSnoop = Snoop(rendezvous, keys.roomId, {guestTopic + "#"});
  ASSERT_TRUE(guestSnoop);
  Signal offer;
  offer.kind = Signal::Kind::kOffer;
  offer.sdp = "v=0\r\n";
  room.channel->Send(offer);
  ExpectSignal(*guest.channel, offer);
  const std::optional<BrokerMessage> sent = guestSnoop->Next(2s);
  ASSERT_TRUE(sent);
  ASSERT_TRUE(guestSnoop->Publish(sent->topic, sent->payload, false, 5s));
  ASSERT_TRUE(guestSnoop->Publish(sent->topic, std::vector<std::uint8_t>{9, 9, 9}, false, 5s));
  EXPECT_FALSE(guest.channel->Receive(300));
  EXPECT_EQ(DroppedSoon(*guest.channel, 2), 2);
}

// The broker of Debian 12 grants any subscription and applies the ACL to each message it
// would deliver, so what counts is what reaches a client, whatever it subscribed to.
TEST(Online, TheBrokerKeepsEachClientInItsOwnRoom) {
  Rendezvous rendezvous;
  ASSERT_FALSE(rendezvous.Url().empty());
  const std::string a = NewSession();
  const std::string b = NewSession();
  const std::string roomOfA = "velmora/room/" + a + "/host";
  const std::string roomOfB = "velmora/room/" + b + "/host";
  const std::string openOfB = "velmora/room/" + b + "/open";
  MqttClient visitor(a);
  MqttClient nameless("");
  MqttClient owner(b);
  MqttClient friendOfB(b);
  MqttClient friendOfA(a);
  for (MqttClient* client : {&visitor, &nameless, &owner, &friendOfB, &friendOfA}) {
    ASSERT_FALSE(client->Connect(rendezvous.Address(), 5s));
  }
  ASSERT_TRUE(visitor.Subscribe(roomOfA, 5s));
  ASSERT_TRUE(owner.Subscribe(roomOfB, 5s));
  for (const std::string& topic :
       std::vector<std::string>{roomOfB, "velmora/room/" + b + "/#", "velmora/room/+/open",
                                "velmora/room/#", "velmora/#", "#", "+/+/+/host", "$SYS/#"}) {
    visitor.Subscribe(topic, 5s);
    nameless.Subscribe(topic, 5s);
  }
  // Nothing of another room reaches the visitor, kept or not; what it puts in another room, or
  // a client without a room puts anywhere, never arrives there.
  const std::vector<std::uint8_t> secret = {'s'};
  ASSERT_TRUE(friendOfB.Publish(openOfB, secret, true, 5s));
  ASSERT_TRUE(friendOfB.Publish(roomOfB, secret, false, 5s));
  const std::vector<std::uint8_t> intrusion = {'x'};
  visitor.Publish(roomOfB, intrusion, false, 5s);
  visitor.Publish(openOfB, intrusion, true, 5s);
  nameless.Publish(roomOfB, intrusion, false, 5s);
  nameless.Publish(roomOfA, intrusion, false, 5s);
  const std::vector<std::uint8_t> mark = {'m'};
  ASSERT_TRUE(friendOfA.Publish(roomOfA, mark, false, 5s));
  ASSERT_TRUE(friendOfB.Publish(roomOfB, mark, false, 5s));

  std::vector<std::vector<std::uint8_t>> seen;
  while (auto message = visitor.Next(300ms)) seen.push_back(message->payload);
  EXPECT_EQ(seen, std::vector<std::vector<std::uint8_t>>{mark});
  EXPECT_FALSE(nameless.Next(100ms));
  seen.clear();
  while (auto message = owner.Next(300ms)) seen.push_back(message->payload);
  EXPECT_EQ(seen, (std::vector<std::vector<std::uint8_t>>{secret, mark}));
  // The room's kept message is still its own.
  MqttClient late(b);
  ASSERT_FALSE(late.Connect(rendezvous.Address(), 5s));
  ASSERT_TRUE(late.Subscribe(openOfB, 5s));
  const std::optional<BrokerMessage> kept = late.Next(2s);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->payload, secret);
}

// A rendezvous that does not come back: the player keeps trying for the time it allows the
// rendezvous to be away, then ends with the line that says so.
TEST(Online, ARendezvousThatStaysAwayEndsTheWaitWithAClearLine) {
  for (const bool hosting : {true, false}) {
    Rendezvous rendezvous;
    ASSERT_FALSE(rendezvous.Url().empty());
    RendezvousOptions options = Options(rendezvous);
    options.findSeconds = 30;
    options.offlineSeconds = 2;
    std::atomic<bool> waiting{false};
    std::atomic<bool> saidAway{false};
    Room room;
    std::thread player([&] {
      const RoomWaiting wait = [&](const std::vector<std::string>& lines) {
        waiting = true;
        if (std::find(lines.begin(), lines.end(), kAwayLine) != lines.end()) saidAway = true;
      };
      room = hosting ? OpenRoom(options, {}, wait) : JoinRoom(options, MakeRoomCode(), wait);
    });
    while (!waiting) std::this_thread::sleep_for(10ms);
    const Clock::time_point killed = Clock::now();
    rendezvous.Kill();
    player.join();
    const double took = Seconds(Clock::now() - killed);
    EXPECT_GE(took, 2.0) << hosting;
    EXPECT_LT(took, 3.0) << hosting;
    EXPECT_TRUE(saidAway) << hosting;
    EXPECT_EQ(room.status, 1);
    const std::string doing =
        hosting ? "waiting for player 2 in room " + room.code : "looking for room " + room.code;
    EXPECT_EQ(
        room.error.rfind(
            "lost the rendezvous at " + options.url + " while " + doing + " (away for 2 s: ", 0),
        0u)
        << room.error;
  }
}

// The room's kept opening message as a new subscriber gets it; nothing when there is none.
std::optional<RoomMessage> KeptOpenMessage(const Rendezvous& rendezvous, const RoomKeys& keys) {
  auto client = Snoop(rendezvous, keys.roomId, {RoomTopic(keys, "open")});
  if (!client) return std::nullopt;
  const std::optional<BrokerMessage> kept = client->Next(500ms);
  if (!kept || kept->payload.empty()) return std::nullopt;
  return OpenMessage(keys.signalKey, kept->payload);
}

// The broker restarted while the host waits (as its operator does: stopped, started again,
// nothing kept): the host comes back, puts the same opening message there again, and a guest
// who comes afterwards joins; over TCP and over TLS.
TEST(Online, AHostWaitsThroughARestartOfTheRendezvous) {
  Rendezvous rendezvous(false, true);
  ASSERT_FALSE(rendezvous.TlsUrl().empty());
  ASSERT_EQ(setenv("SSL_CERT_FILE", rendezvous.TlsAuthority().c_str(), 1), 0);
  for (const bool tls : {false, true}) {
    SCOPED_TRACE(tls ? "over TLS" : "over TCP");
    RendezvousOptions options = Options(rendezvous);
    if (tls) options.url = rendezvous.TlsUrl();
    Host host(options);
    const std::string code = host.Code();
    ASSERT_FALSE(code.empty()) << host.Result().error;
    const RoomKeys keys = *DeriveRoomKeys(code);
    const std::optional<RoomMessage> before = KeptOpenMessage(rendezvous, keys);
    ASSERT_TRUE(before);

    ASSERT_TRUE(rendezvous.Stop());
    const Clock::time_point stopped = Clock::now();
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(rendezvous.Start());
    std::optional<RoomMessage> after;
    for (int i = 0; i < 40 && !after; ++i) after = KeptOpenMessage(rendezvous, keys);
    ASSERT_TRUE(after) << "the room's opening message did not come back";
    std::printf("the room was findable again %.2f s after the rendezvous stopped\n",
                Seconds(Clock::now() - stopped));
    ExpectTheRoomBackAndJoined(host, *before, *after, options, code);
    EXPECT_FALSE(KeepsOpenMessage(rendezvous, keys));
  }
}

// The host's network blinks while the broker stays up: the host's end of its connection goes
// and the broker's stays, so the broker takes the host for there until its new connection
// comes under the same client id. The old connection's will (emptying the room) then goes as
// the new one takes its place, before the host puts its opening message back, and not over
// that message when the old connection ends later by itself.
TEST(Online, AHostWaitsThroughABlinkOfItsNetwork) {
  Rendezvous rendezvous;
  ASSERT_FALSE(rendezvous.Url().empty());
  testing::Cable cable(rendezvous.Address());
  ASSERT_FALSE(cable.Url().empty());
  RendezvousOptions options = Options(rendezvous);
  options.url = cable.Url();
  options.roomSeconds = 30;  // a host left waiting by a failed step ends soon
  Host host(options);
  const std::string code = host.Code();
  ASSERT_FALSE(code.empty()) << host.Result().error;
  const RoomKeys keys = *DeriveRoomKeys(code);
  const std::optional<RoomMessage> before = KeptOpenMessage(rendezvous, keys);
  ASSERT_TRUE(before);
  auto watcher = Snoop(rendezvous, keys.roomId, {RoomTopic(keys, "open")});
  ASSERT_TRUE(watcher);
  ASSERT_TRUE(watcher->Next(2s));  // the kept message

  cable.Cut();
  std::this_thread::sleep_for(2s);
  cable.Mend();
  std::optional<BrokerMessage> put;
  while ((put = watcher->Next(5s)) && put->payload.empty()) {
  }
  ASSERT_TRUE(put) << "the host did not put its opening message back";
  // The old connection's end at the broker goes too, as it does once the host's machine
  // answers it with a reset (or its pings stop): the room stays as the host put it back.
  cable.DropHeld();
  const std::optional<BrokerMessage> emptied = watcher->Next(1s);
  EXPECT_FALSE(emptied) << "the old connection's will emptied the room";
  const std::optional<RoomMessage> after = KeptOpenMessage(rendezvous, keys);
  ASSERT_TRUE(after) << "the room is not findable after the blink";
  ExpectTheRoomBackAndJoined(host, *before, *after, Options(rendezvous), code);
}

// A guest asks to join while the host's network is down: the broker hands the join to the
// host's connection that is gone, and the host, back, never hears of it. The guest asks again
// every second and gets in; the host takes the joins that come as one guest's.
TEST(Online, AGuestAsksAgainUntilTheHostAnswers) {
  Rendezvous rendezvous;
  ASSERT_FALSE(rendezvous.Url().empty());
  testing::Cable cable(rendezvous.Address());
  ASSERT_FALSE(cable.Url().empty());
  RendezvousOptions hosting = Options(rendezvous);
  hosting.url = cable.Url();
  hosting.roomSeconds = 30;
  Host host(hosting);
  const std::string code = host.Code();
  ASSERT_FALSE(code.empty()) << host.Result().error;
  const RoomKeys keys = *DeriveRoomKeys(code);
  auto listener = Snoop(rendezvous, keys.roomId, {RoomTopic(keys, "host")});
  ASSERT_TRUE(listener);

  cable.Cut();
  RendezvousOptions joining = Options(rendezvous);
  joining.findSeconds = 5;
  Room guest;
  std::thread player([&] { guest = JoinRoom(joining, code, {}); });
  const std::optional<BrokerMessage> first = listener->Next(5s);
  ASSERT_TRUE(first);
  const std::optional<RoomMessage> join = OpenMessage(keys.signalKey, first->payload);
  ASSERT_TRUE(join && join->type == MessageType::kJoin);
  cable.Mend();
  player.join();
  ASSERT_EQ(guest.status, 0) << guest.error;
  Room& room = host.Result();
  ASSERT_EQ(room.status, 0) << room.error;
  int joins = 1;
  while (const std::optional<BrokerMessage> heard = listener->Next(300ms)) {
    const std::optional<RoomMessage> again = OpenMessage(keys.signalKey, heard->payload);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->type, MessageType::kJoin);
    EXPECT_EQ(again->from, join->from);
    EXPECT_GT(again->seq, join->seq);
    ++joins;
  }
  EXPECT_GE(joins, 2);

  // The set-up runs as after a single join: each side's signals once, nothing else.
  Signal offer;
  offer.kind = Signal::Kind::kOffer;
  offer.sdp = "v=0\r\n";
  room.channel->Send(offer);
  ExpectSignal(*guest.channel, offer);
  guest.channel->Send(Candidate("", 1));
  ExpectSignal(*room.channel, Candidate("", 1));
  EXPECT_FALSE(guest.channel->Receive(300));
  EXPECT_FALSE(room.channel->Receive(100));
  EXPECT_EQ(room.channel->Dropped(), 0);
  EXPECT_EQ(guest.channel->Dropped(), 0);
}

// A guest looking for a room when the broker restarts: it comes back and looks for as long
// again, so a host that opens the room only then is still found. The host here is the test's
// own client, which answers the join as a host does.
TEST(Online, AGuestLooksOnThroughARestartOfTheRendezvous) {
  Rendezvous rendezvous;
  ASSERT_FALSE(rendezvous.Url().empty());
  RendezvousOptions options = Options(rendezvous);
  options.findSeconds = 3;
  const std::string code = MakeRoomCode();
  const RoomKeys keys = *DeriveRoomKeys(code);
  std::atomic<bool> looking{false};
  Room guest;
  const Clock::time_point started = Clock::now();
  std::thread player([&] {
    guest = JoinRoom(options, code, [&](const std::vector<std::string>&) { looking = true; });
  });
  while (!looking) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(rendezvous.Stop());
  std::this_thread::sleep_for(2s);
  ASSERT_TRUE(rendezvous.Start());
  // Once the guest is back (a second's try at most), past its first three seconds of looking.
  std::this_thread::sleep_for(1500ms);
  EXPECT_GT(Seconds(Clock::now() - started), options.findSeconds);

  auto host = Snoop(rendezvous, keys.roomId, {RoomTopic(keys, "host")});
  ASSERT_TRUE(host);
  RoomMessage open;
  open.type = MessageType::kOpen;
  open.from = NewSession();
  open.seq = 1;
  open.expires = static_cast<std::int64_t>(std::time(nullptr)) + 600;
  open.version = "1.0";
  ASSERT_TRUE(host->Publish(RoomTopic(keys, "open"), SealMessage(keys.signalKey, open), true, 5s));
  const std::optional<BrokerMessage> heard = host->Next(3s);
  ASSERT_TRUE(heard);
  const std::optional<RoomMessage> join = OpenMessage(keys.signalKey, heard->payload);
  ASSERT_TRUE(join && join->type == MessageType::kJoin);
  RoomMessage welcome;
  welcome.type = MessageType::kWelcome;
  welcome.from = open.from;
  welcome.to = join->from;
  welcome.seq = 2;
  ASSERT_TRUE(host->Publish(RoomTopic(keys, "guest/" + join->from),
                            SealMessage(keys.signalKey, welcome), false, 5s));
  player.join();
  EXPECT_EQ(guest.status, 0) << guest.error;
}

TEST(Online, APairedRoomSaysWhenTheRendezvousWent) {
  Rendezvous rendezvous;
  ASSERT_FALSE(rendezvous.Url().empty());
  Host host(Options(rendezvous));
  const std::string code = host.Code();
  ASSERT_FALSE(code.empty()) << host.Result().error;
  Room guest = JoinRoom(Options(rendezvous), code, {});
  ASSERT_EQ(guest.status, 0) << guest.error;
  Room& room = host.Result();
  ASSERT_EQ(room.status, 0) << room.error;
  rendezvous.Kill();
  const Clock::time_point killed = Clock::now();
  // Each side's connection hears of it on its own thread: each waits for the news.
  EXPECT_FALSE(guest.channel->Receive(5000));
  EXPECT_FALSE(room.channel->Receive(5000));
  EXPECT_LT(Seconds(Clock::now() - killed), 1.0);
  EXPECT_FALSE(guest.channel->Open());
  EXPECT_FALSE(room.channel->Open());
}

// The rendezvous over TLS, its certificate signed by an authority made for the test, which
// the players trust as OpenSSL lets any program be told to: SSL_CERT_FILE. They meet through
// it; a broker whose certificate does not chain to a trusted authority, or names another
// host, is refused before anything of the room goes to it.
TEST(Online, PlayersMeetOverTlsAndRefuseABrokerNotProvedToBeIt) {
  Rendezvous rendezvous(false, true);
  const std::string url = rendezvous.TlsUrl();
  ASSERT_FALSE(url.empty());
  ASSERT_EQ(url.rfind("mqtts://127.0.0.1:", 0), 0u) << url;
  const std::string port = url.substr(url.rfind(':') + 1);
  RendezvousOptions options = Options(rendezvous);
  options.url = url;
  ASSERT_EQ(setenv("SSL_CERT_FILE", rendezvous.TlsAuthority().c_str(), 1), 0);
  {
    Host host(options);
    const std::string code = host.Code();
    ASSERT_FALSE(code.empty()) << host.Result().error;
    Room guest = JoinRoom(options, code, {});
    ASSERT_EQ(guest.status, 0) << guest.error;
    Room& room = host.Result();
    ASSERT_EQ(room.status, 0) << room.error;
    room.channel->Send(Candidate("", 0));
    ExpectSignal(*guest.channel, Candidate("", 0));
  }
  struct Case {
    std::string url;
    bool trusted;
    std::string why;
  };
  const std::string other = "mqtts://localhost:" + port;
  for (const Case& c :
       {Case{url, false, "its certificate is not signed by an authority this machine trusts"},
        Case{other, true, "its certificate is for another host than localhost"}}) {
    if (c.trusted) {
      ASSERT_EQ(setenv("SSL_CERT_FILE", rendezvous.TlsAuthority().c_str(), 1), 0);
    } else {
      ASSERT_EQ(unsetenv("SSL_CERT_FILE"), 0);
    }
    options.url = c.url;
    const Room joined = JoinRoom(options, "7KX-4QF", {});
    const Room opened = OpenRoom(options, {}, {});
    for (const Room& room : {std::cref(joined), std::cref(opened)}) {
      EXPECT_EQ(room.status, 1) << c.why;
      EXPECT_EQ(room.error, "the rendezvous at " + c.url + " is not trusted: " + c.why);
    }
  }
  unsetenv("SSL_CERT_FILE");
}

TEST(Online, NoRendezvousThereIsSaidAtOnce) {
  // A port of the loopback address that nothing listens on.
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t size = sizeof address;
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
  close(probe);
  const std::string url = "mqtt://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  struct Case {
    std::string url;
    std::string error;
  };
  for (const Case& c : {Case{url, "could not reach the rendezvous at " + url + " ("},
                        Case{"ws://127.0.0.1:9001",
                             "the rendezvous ws://127.0.0.1:9001 is not an mqtt://HOST[:PORT] or "
                             "mqtts://HOST[:PORT] address"}}) {
    RendezvousOptions options;
    options.url = c.url;
    const Clock::time_point started = Clock::now();
    const Room joined = JoinRoom(options, "7KX-4QF", {});
    const Room opened = OpenRoom(options, {}, {});
    EXPECT_LT(Seconds(Clock::now() - started), 3.0);
    for (const Room& room : {std::cref(joined), std::cref(opened)}) {
      EXPECT_EQ(room.status, 1);
      EXPECT_EQ(room.error.rfind(c.error, 0), 0u) << room.error;
    }
  }
}

}  // namespace
}  // namespace velmora::online
