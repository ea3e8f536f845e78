#pragma once
// A connection to the rendezvous, an MQTT broker, through libmosquitto: connect (over TCP or
// TLS), subscribe, publish and hear messages, each waiting for the broker's answer with a time
// limit, and connect again when asked to after the connection went. The client runs its own
// network thread; its calls may come from any thread.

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
#include <thread>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace velmora::online {

// Where the broker listens, and whether it speaks TLS there.
struct BrokerAddress {
  std::string host;
  int port = 1883;
  bool tls = false;  // its certificate is checked against the machine's trusted authorities
};

// The broker of `url` (mqtt://HOST[:PORT], port 1883, or mqtts://HOST[:PORT] over TLS, port
// 8883; an IPv6 host in brackets); nothing when it is not such a URL.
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
  // Once connected, a connection that goes is made again every `retry` until `offline` has
  // passed without one (then the client is lost); each new connection calls `reconnected` on
  // the client's thread, which subscribes and publishes again there without waiting. Before
  // Connect.
  void KeepConnecting(std::chrono::milliseconds offline, std::chrono::milliseconds retry,
                      std::function<void()> reconnected);
  // From now on a connection that goes is lost for good; lost at once when it is away now.
  void StopReconnecting();

  // Connects and waits up to `timeout` for the broker's welcome; the reason when that failed.
  std::optional<std::string> Connect(const BrokerAddress& address,
                                     std::chrono::milliseconds timeout);
  // Subscribes to `topic` at QoS 1; whether the broker granted it within `timeout` (with no
  // timeout, whether it was sent).
  bool Subscribe(const std::string& topic, std::chrono::milliseconds timeout);
  // Publishes at QoS 1; with a `timeout` above zero, whether the broker took it within it.
  bool Publish(const std::string& topic, std::span<const std::uint8_t> payload, bool retain,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(0));
  // Publishes at QoS 1 without waiting: the message's number for Acknowledged, or none when
  // it could not go. Messages go out in the order they were queued.
  std::optional<int> Queue(const std::string& topic, std::span<const std::uint8_t> payload,
                           bool retain);
  // Whether the broker took the message numbered `mid`, waiting up to `timeout`.
  bool Acknowledged(int mid, std::chrono::milliseconds timeout);
  // The next message (without a handler), waiting up to `timeout`.
  std::optional<BrokerMessage> Next(std::chrono::milliseconds timeout);
  // Whether the connection is gone (refused, lost or closed), and why.
  bool Lost() const;
  std::string LostReason() const;
  // Whether the connection went and is being made again (KeepConnecting).
  bool Away() const;
  // How many times a connection that went was made again.
  int Reconnections() const;
  // Why the broker's certificate was refused, when that is why the connection failed: "its
  // certificate is not signed by an authority this machine trusts", "... is for another host
  // than HOST" or what OpenSSL says; "" otherwise.
  std::string CertificateProblem() const;
  // Says goodbye to the broker (no will is sent) and stops the client's thread.
  void Disconnect();

 private:
  static void OnConnect(mosquitto*, void* self, int rc);
  static void OnDisconnect(mosquitto*, void* self, int rc);
  static void OnPublish(mosquitto*, void* self, int mid);
  static void OnSubscribe(mosquitto*, void* self, int mid, int count, const int* granted);
  static void OnMessage(mosquitto*, void* self, const mosquitto_message* message);
  static void OnLog(mosquitto*, void* self, int level, const char* text);
  // The network thread: libmosquitto's loop, and the new connections after one went.
  void Run();
  // Sets the client to check the broker's certificate; why it cannot, if it cannot.
  std::optional<std::string> CheckCertificates();
  void MarkLost(const std::string& reason);
  // Why the last connection failed, from libmosquitto's code and what TLS said.
  std::string Failure(int rc);

  mosquitto* mosq_ = nullptr;
  std::string host_;
  std::thread thread_;
  std::function<void(const BrokerMessage&)> handler_;
  std::function<void()> reconnected_;
  std::chrono::milliseconds offline_{0};  // how long a connection may be away; 0: not at all
  std::chrono::milliseconds retry_{1000};
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool connected_ = false;
  bool everConnected_ = false;
  bool closing_ = false;  // Disconnect was called: nothing is made again
  std::chrono::steady_clock::time_point awaySince_;
  bool away_ = false;
  int reconnections_ = 0;
  std::string awayReason_;  // why the connection went, or why it could not be made again
  std::string tlsError_;    // the last thing TLS complained of
  std::string certificateProblem_;
  bool lost_ = false;
  std::string lostReason_;
  std::set<int> acknowledged_;         // published messages the broker took
  std::map<int, bool> subscriptions_;  // answered subscriptions: granted or not
  std::deque<BrokerMessage> inbox_;
};

}  // namespace velmora::online
