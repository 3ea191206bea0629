// A relay that stands between two cores and checks every NCI message that crosses it against the
// message layout: the 92-byte head {head size 92, total size, request id, code, status, sender
// name}, the request ids of a link, each reply's id, code and size, the hello's payload, the least
// sizes of the requests and the sizes of the list replies. It reads the bytes itself, without the
// core's reader, so that both ends are held to the layout and not to each other.
//
//   nci_wire_check main|back LISTEN-PORT TARGET-ADDRESS TARGET-PORT
//
// main: the controller's links to a core (requests from the connecting side); back: a receiver's
// notifications to its controller (one code-2 notification a connection). Every connection taken
// on LISTEN-PORT (any address) is forwarded to the target. Once listening it prints "listening";
// SIGTERM ends it: it prints one line "wire messages=N codes=C,... requester=NAME answerer=NAME
// faults=F" and then each fault on a line of its own.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

volatile sig_atomic_t ended = 0;
void End(int) {
  ended = 1;
}

constexpr uint32_t kHead = 92;
constexpr uint32_t kMostChecked = 64u << 20;
constexpr int32_t kRequestStatus = 113;

uint32_t Word(const std::vector<uint8_t>& m, size_t at) {
  uint32_t w = 0;
  std::memcpy(&w, m.data() + at, sizeof w);
  return w;
}

struct Run {
  bool back = false;
  int messages = 0;
  std::set<int32_t> codes;
  std::string requester;
  std::string answerer;
  std::vector<std::string> faults;
  void Fault(const std::string& what) { faults.push_back(what); }
};

// The least total size of a request of each code that carries a payload.
uint32_t LeastRequest(int32_t code) {
  static const std::map<int32_t, uint32_t> least = {
      {7, 496},  {8, 200},  {9, 220},  {10, 200}, {11, 204}, {12, 364},
      {13, 364}, {14, 364}, {16, 140}, {17, 140}, {19, 93},  {20, 1132},
      {21, 108}, {22, 104}, {23, 120}, {24, 388}, {25, 116}};
  const auto found = least.find(code);
  return found != least.end() ? found->second : kHead;
}

// The element size of each list reply.
uint32_t ListElement(int32_t code) {
  switch (code) {
    case 3:
    case 4:
      return 1448;
    case 5:
    case 6:
      return 28;
    case 15:
      return 103632;
    case 18:
      return 320;
    default:
      return 0;
  }
}

// Replies that carry no payload.
bool BareReply(int32_t code) {
  static const std::set<int32_t> bare = {1, 2, 7, 9, 11, 12, 13, 14, 19, 20, 21, 23, 25};
  return bare.count(code) != 0;
}

// The sender name: zero-terminated within its 72 bytes and not empty; "" when it is not.
std::string Sender(const std::vector<uint8_t>& m) {
  const char* name = reinterpret_cast<const char*>(m.data() + 20);
  const size_t length = strnlen(name, 72);
  return length == 0 || length == 72 ? std::string() : std::string(name, length);
}

struct Connection {
  int client = -1;
  int server = -1;
  int number = 0;
  std::vector<uint8_t> held[2];  // 0 requests (from the client), 1 replies
  bool broken[2] = {false, false};
  bool ended[2] = {false, false};
  std::deque<std::pair<uint32_t, int32_t>> pending;  // id and code of each unanswered request
  uint32_t lastId = 0;
  int requests = 0;
};

class Checker {
 public:
  explicit Checker(Run* run) : run_(run) {}

  // Takes the bytes that crossed in one direction and checks each whole message among them.
  void Take(Connection* c, int direction, const uint8_t* bytes, size_t n) {
    std::vector<uint8_t>& held = c->held[direction];
    if (c->broken[direction]) return;
    held.insert(held.end(), bytes, bytes + n);
    while (held.size() >= kHead) {
      const uint32_t head = Word(held, 0);
      const uint32_t total = Word(held, 4);
      if (head != kHead || total < kHead || total > kMostChecked) {
        Fault(c, direction,
              "a head of size " + std::to_string(head) + " and total " + std::to_string(total));
        c->broken[direction] = true;
        return;
      }
      if (held.size() < total) return;
      std::vector<uint8_t> message(held.begin(), held.begin() + total);
      held.erase(held.begin(), held.begin() + total);
      ++run_->messages;
      if (direction == 0) {
        Request(c, message);
      } else {
        Reply(c, message);
      }
    }
  }

  // A connection that ended: nothing may be left half sent, and every request answered (a link
  // that ends on its goodbye has its answer sent before the close).
  void End(Connection* c) {
    for (int d = 0; d < 2; ++d) {
      if (!c->broken[d] && !c->held[d].empty()) {
        Fault(c, d, std::to_string(c->held[d].size()) + " bytes of a message cut off");
      }
    }
    if (!c->pending.empty()) {
      Fault(c, 0, "request code " + std::to_string(c->pending.front().second) + " unanswered");
    }
  }

 private:
  void Fault(const Connection* c, int direction, const std::string& what) {
    run_->Fault("connection " + std::to_string(c->number) +
                (direction == 0 ? " request: " : " reply: ") + what);
  }

  void SameName(std::string* kept, const std::string& name, const Connection* c, int direction) {
    if (name.empty()) {
      Fault(c, direction, "a sender name that is empty or not terminated");
    } else if (kept->empty()) {
      *kept = name;
    } else if (*kept != name) {
      Fault(c, direction, "sender " + name + " after " + *kept);
    }
  }

  void Request(Connection* c, const std::vector<uint8_t>& m) {
    const uint32_t id = Word(m, 8);
    const auto code = static_cast<int32_t>(Word(m, 12));
    const auto status = static_cast<int32_t>(Word(m, 16));
    const auto total = static_cast<uint32_t>(m.size());
    const std::string at = "code " + std::to_string(code) + ": ";
    run_->codes.insert(code);
    SameName(&run_->requester, Sender(m), c, 0);
    if (status != kRequestStatus) Fault(c, 0, at + "status " + std::to_string(status));
    if (code < 1 || code > 25) Fault(c, 0, at + "a code outside 1..25");
    if (run_->back) {
      if (code != 2 || total <= kHead) Fault(c, 0, at + "not a notification with a payload");
      if (id == 0 || id % 2 != 0) Fault(c, 0, at + "request id " + std::to_string(id));
      if (c->requests > 0) Fault(c, 0, at + "a second notification on one connection");
    } else {
      if ((c->requests == 0) != (code == 1)) Fault(c, 0, at + "the hello is not the first");
      if (id != c->lastId + 2) {
        Fault(c, 0,
              at + "request id " + std::to_string(id) + " after " + std::to_string(c->lastId));
      }
      if (total < LeastRequest(code)) Fault(c, 0, at + "only " + std::to_string(total) + " bytes");
      if (code == 1) Hello(c, m);
    }
    c->lastId = id;
    ++c->requests;
    c->pending.emplace_back(id, code);
  }

  // The hello: 80 bytes {3, 21, 0, build 6231, the platform as at most 32 UTF-16 units}.
  void Hello(Connection* c, const std::vector<uint8_t>& m) {
    if (m.size() != kHead + 80) {
      Fault(c, 0, "a hello of " + std::to_string(m.size()) + " bytes");
      return;
    }
    if (Word(m, 92) != 3 || Word(m, 96) != 21 || Word(m, 100) != 0 || Word(m, 104) != 6231) {
      Fault(c, 0, "the hello's version words");
    }
    size_t units = 0;
    while (units < 32 && (m[108 + 2 * units] | m[109 + 2 * units]) != 0) ++units;
    if (units == 0 || units == 32) Fault(c, 0, "the hello's platform text");
  }

  void Reply(Connection* c, const std::vector<uint8_t>& m) {
    const uint32_t id = Word(m, 8);
    const auto code = static_cast<int32_t>(Word(m, 12));
    const auto status = static_cast<int32_t>(Word(m, 16));
    const auto total = static_cast<uint32_t>(m.size());
    const std::string at = "code " + std::to_string(code) + ": ";
    SameName(&run_->answerer, Sender(m), c, 1);
    if (c->pending.empty()) {
      Fault(c, 1, at + "an answer to no request");
      return;
    }
    const auto [askedId, askedCode] = c->pending.front();
    c->pending.pop_front();
    if (id != askedId || code != askedCode) {
      Fault(c, 1,
            at + "id " + std::to_string(id) + " for request " + std::to_string(askedId) +
                " of code " + std::to_string(askedCode));
      return;
    }
    if (run_->back || BareReply(code)) {
      if (total != kHead) Fault(c, 1, at + "a bare answer of " + std::to_string(total) + " bytes");
      return;
    }
    const uint32_t element = ListElement(code);
    if (element == 0) return;
    if (status != 0) {
      if (total != kHead) Fault(c, 1, at + "a failed list with a payload");
      return;
    }
    const uint64_t expected =
        total >= kHead + 4 ? kHead + 4 + uint64_t{Word(m, kHead)} * element : 0;
    if (expected != total) Fault(c, 1, at + "a list of " + std::to_string(total) + " bytes");
  }

  Run* run_;
};

int Listen(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0) {
    std::perror("listen");
    std::exit(2);
  }
  return fd;
}

int ConnectTo(const char* address, uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  if (::inet_pton(AF_INET, address, &a.sin_addr) != 1 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool SendAll(int fd, const uint8_t* bytes, size_t n) {
  while (n > 0) {
    const ssize_t k = ::send(fd, bytes, n, MSG_NOSIGNAL);
    if (k <= 0) return false;
    bytes += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 || (std::strcmp(argv[1], "main") != 0 && std::strcmp(argv[1], "back") != 0)) {
    std::fprintf(stderr,
                 "usage: nci_wire_check main|back LISTEN-PORT TARGET-ADDRESS TARGET-PORT\n");
    return 2;
  }
  struct sigaction action {};
  action.sa_handler = &End;  // without SA_RESTART: the poll returns
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
  Run run;
  run.back = std::strcmp(argv[1], "back") == 0;
  const int listener = Listen(static_cast<uint16_t>(std::atoi(argv[2])));
  const char* target = argv[3];
  const auto targetPort = static_cast<uint16_t>(std::atoi(argv[4]));
  std::printf("listening\n");
  std::fflush(stdout);
  Checker checker(&run);
  std::vector<std::unique_ptr<Connection>> connections;
  int numbered = 0;
  std::vector<uint8_t> buffer(1 << 16);
  while (ended == 0) {
    std::vector<pollfd> polled = {{listener, POLLIN, 0}};
    for (const auto& c : connections) {
      polled.push_back({c->ended[0] ? -1 : c->client, POLLIN, 0});
      polled.push_back({c->ended[1] ? -1 : c->server, POLLIN, 0});
    }
    if (::poll(polled.data(), polled.size(), -1) < 0) continue;
    // A connection taken now was not polled: it is read from the next round on.
    const size_t wasPolled = connections.size();
    if (polled[0].revents & POLLIN) {
      const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      const int server = client >= 0 ? ConnectTo(target, targetPort) : -1;
      if (server < 0) {
        if (client >= 0) ::close(client);
        run.Fault("a connection the target did not take");
      } else {
        auto c = std::make_unique<Connection>();
        c->client = client;
        c->server = server;
        c->number = ++numbered;
        connections.push_back(std::move(c));
      }
    }
    for (size_t i = 0; i < wasPolled; ++i) {
      Connection* c = connections[i].get();
      for (int d = 0; d < 2; ++d) {
        const pollfd& p = polled[1 + 2 * i + static_cast<size_t>(d)];
        if (p.fd < 0 || p.revents == 0) continue;
        const int from = d == 0 ? c->client : c->server;
        const int to = d == 0 ? c->server : c->client;
        const ssize_t n = ::recv(from, buffer.data(), buffer.size(), 0);
        if (n > 0) {
          checker.Take(c, d, buffer.data(), static_cast<size_t>(n));
          SendAll(to, buffer.data(), static_cast<size_t>(n));
        } else {
          c->ended[d] = true;
          ::shutdown(to, SHUT_WR);
        }
      }
    }
    for (size_t i = 0; i < connections.size();) {
      Connection* c = connections[i].get();
      if (c->ended[0] && c->ended[1]) {
        checker.End(c);
        ::close(c->client);
        ::close(c->server);
        connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
  }
  for (const auto& c : connections) checker.End(c.get());
  std::string codes;
  for (const int32_t code : run.codes) codes += (codes.empty() ? "" : ",") + std::to_string(code);
  std::printf("wire messages=%d codes=%s requester=%s answerer=%s faults=%zu\n", run.messages,
              codes.empty() ? "-" : codes.c_str(),
              run.requester.empty() ? "-" : run.requester.c_str(),
              run.answerer.empty() ? "-" : run.answerer.c_str(), run.faults.size());
  for (const std::string& fault : run.faults) std::printf("fault: %s\n", fault.c_str());
  return 0;
}
