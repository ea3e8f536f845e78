#pragma once
// A connection to the rendezvous, an MQTT broker, through libmosquitto: connect, subscribe,
// publish and hear messages, each waiting for the broker's answer with a time limit. The
// client runs its own network thread; its calls may come from any thread.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace velmora::online {

// Where the broker listens.
struct BrokerAddress {
  std::string host;
  int port = 1883;
};

// The broker of `url` (mqtt://HOST[:PORT], an IPv6 host in brackets); nothing when it is not
// such a URL.
std::optional<BrokerAddress> ReadRendezvousUrl(const std::string& url);

// One message from the broker.
struct BrokerMessage {
  std::string topic;
  std::vector<std::uint8_t> payload;
  bool retained = false;  // kept by the broker from before we subscribed
};

class MqttClient {
 public:
  // A client that names itself `username` to the broker (no password).
  explicit MqttClient(const std::string& username);
  ~MqttClient();
  MqttClient(const MqttClient&) = delete;
  MqttClient& operator=(const MqttClient&) = delete;

  // What the broker publishes for us if we go without saying goodbye. Before Connect.
  void SetWill(const std::string& topic, std::span<const std::uint8_t> payload, bool retain);
  // Hands every message to `handler` on the client's thread instead of queueing it for Next.
  // Before Connect.
  void SetHandler(std::function<void(const BrokerMessage&)> handler);

  // Connects and waits up to `timeout` for the broker's welcome; the reason when that failed.
  std::optional<std::string> Connect(const BrokerAddress& address,
                                     std::chrono::milliseconds timeout);
  // Subscribes to `topic` at QoS 1; whether the broker granted it within `timeout`.
  bool Subscribe(const std::string& topic, std::chrono::milliseconds timeout);
  // Publishes at QoS 1; with a `timeout` above zero, whether the broker took it within it.
  bool Publish(const std::string& topic, std::span<const std::uint8_t> payload, bool retain,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(0));
  // The next message (without a handler), waiting up to `timeout`.
  std::optional<BrokerMessage> Next(std::chrono::milliseconds timeout);
  // Whether the connection is gone (refused, lost or closed), and why.
  bool Lost() const;
  std::string LostReason() const;
  // Says goodbye to the broker (no will is sent) and stops the client's thread.
  void Disconnect();

 private:
  static void OnConnect(mosquitto*, void* self, int rc);
  static void OnDisconnect(mosquitto*, void* self, int rc);
  static void OnPublish(mosquitto*, void* self, int mid);
  static void OnSubscribe(mosquitto*, void* self, int mid, int count, const int* granted);
  static void OnMessage(mosquitto*, void* self, const mosquitto_message* message);
  void MarkLost(const std::string& reason);

  mosquitto* mosq_ = nullptr;
  bool started_ = false;
  std::function<void(const BrokerMessage&)> handler_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool connected_ = false;
  bool lost_ = false;
  std::string lostReason_;
  std::set<int> acknowledged_;         // published messages the broker took
  std::map<int, bool> subscriptions_;  // answered subscriptions: granted or not
  std::deque<BrokerMessage> inbox_;
};

}  // namespace velmora::online
