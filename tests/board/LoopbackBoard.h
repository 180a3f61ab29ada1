// A board on loopback that answers as a test tells it to, including the
// ways a broken or hostile server answers: garbage, a body too large, an
// answer a byte at a time. It speaks just enough HTTP/1.1 for the game's
// client (one request a connection) and records every request it got.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace gf::test {

// Runs a small HTTP server on a thread of its own. Serve takes connections one at a time, and
// Handle reads a request, records it, asks the test's handler for a reply and sends that. The
// handler runs on the server's thread, so what it shares with the test needs its own guarding. The
// recorded requests are shared under mutex_, and stop_ together with short poll waits lets the
// destructor end the thread.
struct LoopbackRequest {
  std::string method, target, authorization, body;
};

struct LoopbackReply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  int trickleMs = 0;  // a pause before every byte of the answer
};

class LoopbackBoard {
 public:
  using Handler = std::function<LoopbackReply(const LoopbackRequest&)>;

  explicit LoopbackBoard(Handler handler) : handler_(std::move(handler)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 has the system pick a free port, which getsockname then reads back, so tests running
    // side by side do not collide.
    addr.sin_port = 0;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(fd_, 16);
    // Started last, once the socket is listening. A client that connects before the first accept
    // waits in the backlog.
    thread_ = std::thread([this] { Serve(); });
  }
  ~LoopbackBoard() {
    // The thread is joined before the socket is closed, so Serve does not poll a descriptor that
    // is gone.
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Returns a copy, so the caller can walk through it while the server's thread adds more.
  std::vector<LoopbackRequest> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // Takes no lock itself: requests() does, and std::mutex must not be locked twice by one thread.
  int Count(const std::string& method) {
    int n = 0;
    for (const auto& r : requests())
      if (r.method == method) ++n;
    return n;
  }

  // A port nothing listens on (for a board that is down).
  static int ClosedPort() {
    // Bound to learn a free number, then closed without listening, so a connection there is
    // refused unless someone else takes the port.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
  }

 private:
  void Serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      Handle(c);
      ::close(c);
    }
  }

  static std::string Header(const std::string& head, const std::string& name) {
    // The leading line break ties the match to the start of a header line. The name must be
    // spelled exactly as the client sends it.
    const std::string key = "\r\n" + name + ": ";
    const size_t at = head.find(key);
    if (at == std::string::npos) return {};
    const size_t from = at + key.size();
    return head.substr(from, head.find("\r\n", from) - from);
  }

  void Handle(int c) {
    std::string data;
    char buf[4096];
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    size_t headEnd = std::string::npos, need = 0;
    while (std::chrono::steady_clock::now() < until && !stop_) {
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = ::read(c, buf, sizeof buf);
      // A client that hangs up before its request is complete leaves no record.
      if (n <= 0) return;
      data.append(buf, static_cast<size_t>(n));
      if (headEnd == std::string::npos && (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
        const std::string length = Header(data.substr(0, headEnd + 2), "Content-Length");
        // The size of the whole request: with the header's end at 100 and a Content-Length of 20
        // it is 100 + 4 + 20 = 124 bytes.
        need = headEnd + 4 + (length.empty() ? 0 : std::stoul(length));
      }
      if (headEnd != std::string::npos && data.size() >= need) break;
    }
    if (headEnd == std::string::npos) return;
    LoopbackRequest req;
    const std::string head = data.substr(0, headEnd + 2);
    const size_t sp1 = head.find(' '), sp2 = head.find(' ', sp1 + 1);
    req.method = head.substr(0, sp1);
    req.target = head.substr(sp1 + 1, sp2 - sp1 - 1);
    req.authorization = Header(head, "Authorization");
    req.body = data.substr(headEnd + 4);
    {
      // Recorded before the reply, so a client holding an answer finds its request in the list.
      // The lock is released before the handler runs, which may therefore call requests() or
      // Count().
      std::lock_guard lock(mutex_);
      requests_.push_back(req);
    }
    const LoopbackReply reply = handler_(req);
    const std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\nContent-Type: " + reply.contentType +
                            "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                            "\r\nConnection: close\r\n\r\n" + reply.body;
    if (reply.trickleMs == 0) {
      for (size_t sent = 0; sent < out.size();) {
        // send may take just a part, hence the loop. MSG_NOSIGNAL turns a client that hung up into
        // an error instead of a SIGPIPE that would end the test.
        const ssize_t n = ::send(c, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
      }
      return;
    }
    for (const char ch : out) {
      // Looking at stop_ before each byte keeps the destructor from waiting for a long trickled
      // answer.
      if (stop_ || ::send(c, &ch, 1, MSG_NOSIGNAL) != 1) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(reply.trickleMs));
    }
  }

  Handler handler_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<LoopbackRequest> requests_;
  std::thread thread_;
};

}  // namespace gf::test
