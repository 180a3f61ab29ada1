// The board's network side: Boost.Beast over Asio, plain or TLS. Everything
// Beast touches lives in this one file (it is slow to compile); what a
// request means is Api.cpp's and WebFiles.cpp's business.
//
// One session per connection owns its buffer, its parser's limits and its
// deadlines; every read and write has one, so a client that trickles bytes
// is dropped instead of holding a connection.
#include <signal.h>

#include <array>
#include <atomic>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "board/Api.h"
#include "board/Serve.h"
#include "board/Server.h"
#include "board/Store.h"
#include "board/WebFiles.h"

namespace gf::board {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

// The longest run code a level can make, with room to spare, plus the JSON
// around it: the body cap is 64 KiB above it.
constexpr size_t kLargestRunCode = 4u << 20;
// This comes to 4,194,304 + 65,536 = 4,259,840 bytes. ReadNext sets it on each new parser, and a
// longer body ends in OnReadError's 413.
constexpr size_t kBodyLimit = kLargestRunCode + (64u << 10);
constexpr unsigned kHeaderLimit = 8u << 10;
// Write sets this once before sending, so it bounds the whole response, a large file included,
// rather than each piece of it.
constexpr auto kWriteTimeout = 30s;
constexpr auto kDrainLimit = 30s;  // after a stop signal, the longest wait for requests in flight

// Makes client-supplied text fit for one log line: a newline becomes the four characters \x0a, so
// a request cannot forge a second line. The input is cut at 300 bytes, which can grow to 1,200
// when each one is escaped. The loop variable is unsigned because bytes from 0x80 up, as in UTF-8,
// would otherwise be negative where char is signed and count as control characters.
std::string LogSafe(std::string_view s) {
  std::string out;
  for (const unsigned char c : s.substr(0, 300)) {
    if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Wall-clock time, for the timestamp of a log line. Durations and deadlines use steady_clock
// instead, which does not jump when the system clock is set.
int64_t NowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class Server;

// The untemplated face of Session, so that the server's registry can hold plain and TLS
// connections alike.
class SessionBase : public std::enable_shared_from_this<SessionBase> {
 public:
  virtual ~SessionBase() = default;
  // Called from the signal handler, outside the session's strand, so an implementation has to move
  // onto the strand before it looks at the session's state.
  virtual void CloseIfIdle() = 0;
};

// Accepts connections, keeps a registry of the live ones and runs the threads their handlers
// execute on. The sessions own themselves; the server holds weak pointers and a count, which it
// needs to stop in order. The Api and the TLS context are borrowed and must outlive it.
class Server {
 public:
  Server(Api& api, int ioThreads, int maxConnections, std::string webRoot, ssl::context* tls)
      : ioc_(ioThreads),
        ioThreads_(ioThreads),
        acceptor_(ioc_),
        signals_(ioc_, SIGINT, SIGTERM),
        drainTimer_(ioc_),
        api_(api),
        maxConnections_(maxConnections),
        webRoot_(std::move(webRoot)),
        tls_(tls) {}

  // The error message, empty when listening.
  std::string Listen(const std::string& host, const std::string& port, std::string& shown) {
    beast::error_code ec;
    tcp::resolver resolver(ioc_);
    // numeric_service means the port has to be digits and no service name is looked up. If a host
    // has several addresses, the first one found is the one listened on.
    const auto found = resolver.resolve(host, port, tcp::resolver::numeric_service, ec);
    if (ec || found.empty()) return "cannot find the address " + host + ": " + ec.message();
    const tcp::endpoint endpoint = found.begin()->endpoint();
    acceptor_.open(endpoint.protocol(), ec);
    // Lets a restarted server bind again while connections of the previous run linger in
    // TIME_WAIT. From here on each step runs if the one before it succeeded, so ec keeps the first
    // failure for the message.
    if (!ec) acceptor_.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(net::socket_base::max_listen_connections, ec);
    if (ec) return "cannot listen on " + host + ":" + port + ": " + ec.message();
    // Read back from the socket rather than taken from the arguments: with port 0 the system picks
    // a free port, and this is how the printed URL gets the real one.
    const tcp::endpoint bound = acceptor_.local_endpoint(ec);
    const std::string address =
        bound.address().is_v6() ? "[" + bound.address().to_string() + "]" : bound.address().to_string();
    shown = std::string(tls_ ? "https" : "http") + "://" + address + ":" + std::to_string(bound.port()) + "/";
    return {};
  }

  void Run() {
    // The accept and the signal wait must be pending before a thread enters run(), which returns
    // at once when the io_context has no work.
    Accept();
    WaitForSignal();
    std::vector<std::thread> threads;
    // Counts from 1 because the calling thread runs the loop too: with ioThreads_ at 4, three
    // threads are started here.
    for (int i = 1; i < ioThreads_; ++i) threads.emplace_back([this] { ioc_.run(); });
    ioc_.run();
    for (auto& t : threads) t.join();
  }

  net::io_context& ioc() { return ioc_; }
  Api& api() { return api_; }
  const std::string& webRoot() const { return webRoot_; }
  bool draining() const { return draining_; }

  // The registry holds a weak pointer so that it does not keep a finished session alive. The raw
  // address is the key because Leave is called from the destructor, when no shared pointer to the
  // session can be made any more.
  void Enter(const std::shared_ptr<SessionBase>& s) {
    std::lock_guard lock(mutex_);
    sessions_[s.get()] = s;
  }
  void Leave(SessionBase* s) {
    std::lock_guard lock(mutex_);
    sessions_.erase(s);
  }

  void Log(const std::string& address, std::string_view method, std::string_view target, int status,
           std::chrono::steady_clock::time_point started) {
    // Measured from the end of the request's header, where OnHeader sets the start, to the end of
    // the reply's write, so it takes in the body, any verification and the sending.
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    // The query holds only page positions and names; the key travels in a
    // header, which is never logged.
    std::fprintf(stderr, "%s %s %s %s %d %.1f ms\n", IsoTime(NowMicros()).c_str(), address.c_str(),
                 LogSafe(method).c_str(), LogSafe(target).c_str(), status, ms);
  }

  // Raised by Session's constructor and lowered by its destructor. Accept compares it with the
  // limit and WatchDrain waits for it to reach zero, so it has to follow session lifetimes
  // exactly.
  std::atomic<int> connections{0};
  // Read by the I/O threads without a lock, so it has to be set before Run.
  std::chrono::steady_clock::duration requestTimeout = 15s;

 private:
  std::atomic<bool> draining_{false};
  void Accept();
  void Refuse(tcp::socket socket);

  void WaitForSignal() {
    // One async_wait delivers one signal. The handler therefore arms itself again at its end,
    // which is what lets a second signal be noticed during the drain.
    signals_.async_wait([this](const beast::error_code& ec, int sig) {
      if (ec) return;
      if (draining_) {  // asked twice: no more waiting
        std::fprintf(stderr, "gazeflight: serve: stopping now\n");
        ioc_.stop();
        return;
      }
      std::fprintf(stderr, "gazeflight: serve: %s: finishing the requests in flight\n",
                   sig == SIGINT ? "SIGINT" : "SIGTERM");
      // Must be set before the sessions are listed. One that finishes a reply later sees the flag
      // in ReadNext and closes itself; one that was already waiting gets CloseIfIdle. In the other
      // order a session could go idle in between and be missed.
      draining_ = true;
      beast::error_code ignored;
      // Completes the pending accept with an error; its handler finds the acceptor closed and does
      // not accept again.
      acceptor_.close(ignored);
      std::vector<std::weak_ptr<SessionBase>> all;
      {
        // The lock covers the copying and nothing more. Releasing the last pointer to a session
        // runs its destructor, which calls Leave and takes this same mutex, so locking the weak
        // pointers in here could deadlock.
        std::lock_guard lock(mutex_);
        for (auto& [p, w] : sessions_) all.push_back(w);
      }
      for (auto& w : all)
        if (auto s = w.lock()) s->CloseIfIdle();
      drainStarted_ = std::chrono::steady_clock::now();
      WatchDrain();
      WaitForSignal();
    });
  }

  // Looks again every 20 ms until the last session is gone or kDrainLimit has passed, then stops
  // the io_context, which makes Run return.
  void WatchDrain() {
    drainTimer_.expires_after(20ms);
    drainTimer_.async_wait([this](const beast::error_code& ec) {
      if (ec) return;
      if (connections == 0 || std::chrono::steady_clock::now() - drainStarted_ > kDrainLimit) {
        signals_.cancel();
        ioc_.stop();
        return;
      }
      WatchDrain();
    });
  }

  // Declared before the io_context: handlers it still holds when it goes
  // are sessions, which leave the registry as they are destroyed.
  std::mutex mutex_;
  std::map<SessionBase*, std::weak_ptr<SessionBase>> sessions_;
  net::io_context ioc_;
  int ioThreads_;
  tcp::acceptor acceptor_;
  net::signal_set signals_;
  net::steady_timer drainTimer_;
  Api& api_;
  int maxConnections_;
  std::string webRoot_;
  ssl::context* tls_;
  std::chrono::steady_clock::time_point drainStarted_;
};

// One connection, run as a chain of handlers: Begin, ReadNext, OnHeader, OnRequest, one of the
// Send methods, Write, then ReadNext again or Close. Each pending operation holds a shared pointer
// from Self(), so the session is destroyed once nothing is pending. The handlers run on the
// connection's strand, which is why the fields need no lock.
template <class Stream>
class Session final : public SessionBase {
 public:
  template <class... Args>
  Session(Server& server, std::string address, Args&&... args)
      : server_(server), stream_(std::forward<Args>(args)...), address_(std::move(address)) {
    ++server_.connections;
  }
  ~Session() override {
    server_.Leave(this);
    --server_.connections;
  }

  void Start() {
    // Kept out of the constructor because shared_from_this works only once a shared_ptr owns the
    // object. The dispatch then moves from the acceptor's handler onto the session's strand.
    server_.Enter(shared_from_this());
    net::dispatch(stream_.get_executor(), [self = Self()] { self->Begin(); });
  }

  void CloseIfIdle() override {
    // idle_ belongs to the strand, so the test is posted there. A session in the middle of a
    // request is left to finish and closes after its reply.
    net::post(stream_.get_executor(), [self = Self()] {
      if (self->idle_) self->Drop();  // between requests: nothing to answer
    });
  }

 private:
  static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

  std::shared_ptr<Session> Self() { return std::static_pointer_cast<Session>(shared_from_this()); }
  beast::tcp_stream& Tcp() { return beast::get_lowest_layer(stream_); }

  void Begin() {
    if constexpr (kTls) {
      Tcp().expires_after(server_.requestTimeout);
      stream_.async_handshake(ssl::stream_base::server, [self = Self()](const beast::error_code& ec) {
        if (ec) return self->Drop();
        self->ReadNext(true);
      });
    } else {
      ReadNext(true);
    }
  }

  void ReadNext(bool first) {
    if (server_.draining()) return Close();
    // A parser reads one message, so each request gets a new one and the limits have to be set
    // again. buffer_ is kept, since it may already hold the start of the next request.
    parser_.emplace();
    parser_->body_limit(kBodyLimit);
    parser_->header_limit(kHeaderLimit);
    idle_ = !first;
    // With the default of 15 seconds, a new connection has 15 to deliver its first header and a
    // kept-alive one has 30 for its next.
    Tcp().expires_after(first ? server_.requestTimeout : 2 * server_.requestTimeout);
    // The first byte of a request moves the deadline to the request's own:
    // an idle wait may be long, a request being sent may not.
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = Self()](const beast::error_code& ec, size_t) { self->OnHeader(ec); });
  }

  void OnHeader(const beast::error_code& ec) {
    idle_ = false;
    started_ = std::chrono::steady_clock::now();
    if (ec) return OnReadError(ec);
    Tcp().expires_after(server_.requestTimeout);
    http::async_read(stream_, buffer_, *parser_,
                     [self = Self()](const beast::error_code& e, size_t) { self->OnRequest(e); });
  }

  void OnReadError(const beast::error_code& ec) {
    // With the header complete, as when a body is over the cap, the log line can name the request.
    // Otherwise both stay empty and are logged as "-".
    if (parser_->is_header_done()) {
      method_ = std::string(parser_->get().method_string());
      target_ = std::string(parser_->get().target());
    }
    if (ec == http::error::body_limit) return SendError(413, "the request body is too large");
    if (ec == http::error::header_limit) return SendError(431, "the request's headers are too large");
    if (ec == beast::error::timeout) {
      // The stream has closed the socket already: nothing can be said to
      // a client that trickles, but the log notes it.
      if (parser_->got_some()) server_.Log(address_, "-", "-", 408, started_);
      return Drop();
    }
    // Sorts endings of the connection from malformed requests. Socket and TLS errors belong to
    // other error categories and are dropped without a reply. end_of_stream shares the HTTP
    // category with real parse errors, so it is named separately. What is left, such as a bad
    // method, gets the 400.
    if (ec == http::error::end_of_stream || ec == net::error::eof || ec == net::error::connection_reset ||
        ec == net::error::operation_aborted || ec.category() != make_error_code(http::error::bad_target).category() ||
        !parser_->got_some())
      return Drop();
    return SendError(400, "that is not an HTTP/1.1 request");
  }

  void OnRequest(const beast::error_code& ec) {
    if (ec) return OnReadError(ec);
    auto& req = parser_->get();
    method_ = std::string(req.method_string());
    target_ = std::string(req.target());
    keepAlive_ = req.keep_alive();
    head_ = req.method() == http::verb::head;
    if (IsApiTarget(target_)) {
      Request r;
      r.method = method_;
      r.target = target_;
      if (auto it = req.find(http::field::authorization); it != req.end()) r.authorization = std::string(it->value());
      // Moved, since a body may be megabytes. The parser is not asked for it again and is replaced
      // before the next request.
      r.body = std::move(req.body());
      r.address = address_;
      // The reply may come from a verification thread: back onto this
      // connection's strand, holding the server open until it is sent.
      server_.api().Handle(r, [self = Self(), work = net::make_work_guard(server_.ioc())](Response response) {
        // Posting works whether the reply is made inside Handle or later on another thread. Until
        // then no read or write is pending, and the captured self is what keeps the session alive.
        net::post(self->stream_.get_executor(),
                  [self, response = std::move(response)]() mutable { self->SendApi(std::move(response)); });
      });
      return;
    }
    if (server_.webRoot().empty() || (req.method() != http::verb::get && !head_))
      return SendError(server_.webRoot().empty() ? 404 : 405, "not found");
    SendFile(req);
  }

  template <class Body>
  void Common(http::response<Body>& res) {
    res.version(11);
    res.set(http::field::server, "gazeflight");
    res.set("X-Content-Type-Options", "nosniff");
    // Write reads this back to choose between another request and Close, so keepAlive_ has to be
    // settled before Common is called.
    res.keep_alive(keepAlive_ && !server_.draining());
  }

  void SendError(int status, const std::string& message) {
    // After a failed read, part of the request may still be on its way, and those bytes would be
    // taken for the start of the next one. The connection therefore ends with this reply.
    keepAlive_ = false;
    SendApi(JsonError(status, message));
  }

  void SendApi(Response response) {
    auto res = std::make_shared<http::response<http::string_body>>();
    res->result(static_cast<unsigned>(response.status));
    Common(*res);
    if (!response.contentType.empty()) res->set(http::field::content_type, response.contentType);
    res->set(http::field::cache_control, "no-store");
    // No cookies, only keys sent on purpose: any page may read the boards.
    res->set(http::field::access_control_allow_origin, "*");
    // set replaces a field of the same name, so a header given by the Api wins over the defaults
    // above.
    for (auto& [name, value] : response.headers) res->set(name, value);
    if (response.status == 405) res->keep_alive(false);
    // Taken before the body is moved out. A HEAD reply then announces the length that a GET would
    // have, with no body behind it.
    const size_t size = response.body.size();
    res->body() = head_ ? std::string() : std::move(response.body);
    if (response.status != 204) res->content_length(size);
    Write(std::move(res), response.status);
  }

  void SendFile(const http::request<http::string_body>& req) {
    const auto ae = req.find(http::field::accept_encoding);
    const std::string accepts = ae == req.end() ? std::string() : std::string(ae->value());
    const WebFile found = FindWebFile(server_.webRoot(), target_, accepts);
    if (found.status == 301) {
      auto res = std::make_shared<http::response<http::string_body>>(http::status::moved_permanently, 11);
      Common(*res);
      res->set(http::field::location, found.location);
      res->content_length(0);
      return Write(std::move(res), 301);
    }
    if (found.status != 200) return SendText(404, "not found\n");
    const auto inm = req.find(http::field::if_none_match);
    // The whole header is compared with the one tag, so a client that sends a list of tags gets
    // the file again with a 200.
    const bool fresh = inm != req.end() && std::string_view(inm->value().data(), inm->value().size()) == found.etag;
    // Generic because the empty reply and the file reply are different types. "no-cache" lets a
    // browser keep its copy but makes it ask each time, which the tag answers with a 304 while the
    // file is unchanged. Vary keeps caches from giving a compressed copy to a client that did not
    // ask for one.
    const auto headers = [&](auto& res) {
      res.result(fresh ? http::status::not_modified : http::status::ok);
      Common(res);
      res.set(http::field::content_type, found.contentType);
      res.set(http::field::etag, found.etag);
      res.set(http::field::cache_control, "no-cache");
      res.set(http::field::vary, "Accept-Encoding");
      if (!found.encoding.empty()) res.set(http::field::content_encoding, found.encoding);
      if (!fresh) res.content_length(found.size);
    };
    // A file body must hold an open file: a 304 or a HEAD sends none.
    if (fresh || head_) {
      auto res = std::make_shared<http::response<http::empty_body>>();
      headers(*res);
      return Write(std::move(res), fresh ? 304 : 200);
    }
    http::file_body::value_type body;
    beast::error_code ec;
    // Opened before the reply is built, so a file that vanished after FindWebFile can still be
    // answered with a 404.
    body.open(found.file.c_str(), beast::file_mode::scan, ec);
    if (ec) return SendText(404, "not found\n");
    auto res = std::make_shared<http::response<http::file_body>>();
    headers(*res);
    res->body() = std::move(body);
    Write(std::move(res), 200);
  }

  void SendText(int status, const char* text) {
    auto res = std::make_shared<http::response<http::string_body>>();
    res->result(static_cast<unsigned>(status));
    Common(*res);
    res->set(http::field::content_type, "text/plain; charset=utf-8");
    res->body() = head_ ? "" : text;
    res->content_length(std::string_view(text).size());
    Write(std::move(res), status);
  }

  template <class Message>
  void Write(std::shared_ptr<Message> res, int status) {
    const bool close = !res->keep_alive();
    // Replaces the request's deadline, which may have run out while a run was being verified and
    // would make the write fail at once.
    Tcp().expires_after(kWriteTimeout);
    // async_write keeps a reference to the message, so the handler holds res until the last byte
    // is out.
    http::async_write(stream_, *res, [self = Self(), res, status, close](const beast::error_code& ec, size_t) {
      self->server_.Log(self->address_, self->method_.empty() ? "-" : self->method_,
                        self->target_.empty() ? "-" : self->target_, status, self->started_);
      if (ec) return self->Drop();
      if (close) return self->Close();
      // Cleared so that an error on the next request, before its header is complete, is not logged
      // under this one's name.
      self->method_.clear();
      self->target_.clear();
      self->ReadNext(false);
    });
  }

  void Close() {
    if constexpr (kTls) {
      Tcp().expires_after(2s);
      stream_.async_shutdown([self = Self()](const beast::error_code&) { self->Drop(); });
    } else {
      // A client still sending (a body over the cap) would get a reset
      // instead of the answer if the socket closed with its bytes unread:
      // read and drop them for a moment first.
      beast::error_code ec;
      // Closes the sending half only: the client sees the end of the reply while its own bytes are
      // still read. The two seconds are set once, outside Linger's loop, so a client that keeps
      // sending cannot extend them.
      Tcp().socket().shutdown(tcp::socket::shutdown_send, ec);
      Tcp().expires_after(2s);
      Linger();
    }
  }

  void Linger() {
    Tcp().async_read_some(net::buffer(scratch_), [self = Self()](const beast::error_code& ec, size_t) {
      if (ec) return self->Drop();
      self->Linger();
    });
  }

  // Closing the socket makes pending operations complete with an error. Their handlers then let go
  // of the session, and its destructor takes it off the registry and the count.
  void Drop() {
    beast::error_code ec;
    Tcp().socket().close(ec);
  }

  Server& server_;
  Stream stream_;
  std::string address_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::string method_, target_;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  bool idle_ = false, keepAlive_ = false, head_ = false;
  std::array<char, 4096> scratch_;
};

void Server::Accept() {
  // Each socket gets a strand of its own, so one connection's handlers never overlap while
  // different connections run in parallel.
  acceptor_.async_accept(net::make_strand(ioc_), [this](const beast::error_code& ec, tcp::socket socket) {
    if (!acceptor_.is_open()) return;
    if (ec) {
      // Out of file descriptors, say: wait a moment rather than spin.
      auto timer = std::make_shared<net::steady_timer>(ioc_, 100ms);
      // The handler holds the timer, because destroying it would cancel the wait and accept again
      // at once.
      timer->async_wait([this, timer](const beast::error_code&) { Accept(); });
      return;
    }
    beast::error_code aec;
    const auto remote = socket.remote_endpoint(aec);
    const std::string address = aec ? "-" : remote.address().to_string();
    // One accept is pending at a time and a session counts itself when built, so the limit is not
    // overshot: with 512 open, the next connection is refused.
    if (connections >= maxConnections_) {
      Refuse(std::move(socket));
    } else if (tls_) {
      std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(*this, address, std::move(socket), *tls_)
          ->Start();
    } else {
      std::make_shared<Session<beast::tcp_stream>>(*this, address, std::move(socket))->Start();
    }
    Accept();
  });
}

// Over the connection limit: a short answer where one can be given without
// a handshake, then the connection is closed.
void Server::Refuse(tcp::socket socket) {
  auto s = std::make_shared<tcp::socket>(std::move(socket));
  if (tls_) {
    beast::error_code ec;
    s->close(ec);
    return;
  }
  // Static because the write goes on after Refuse has returned and its buffer does not own the
  // text.
  static const std::string kBusy =
      "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nRetry-After: 5\r\n"
      "Connection: close\r\nContent-Length: 50\r\n\r\n{\"error\":\"the board has too many connections now\"}\n";
  net::async_write(*s, net::buffer(kBusy), [s](const beast::error_code&, size_t) {
    beast::error_code ec;
    s->shutdown(tcp::socket::shutdown_send, ec);
    s->close(ec);
  });
}

bool SplitListen(const std::string& listen, std::string& host, std::string& port) {
  // The last colon is the separator, since an IPv6 host has colons of its own: "[::1]:8480" gives
  // host "::1" and port "8480". A missing, empty or non-numeric port is refused, and so is an
  // empty host, as in ":8480".
  const size_t colon = listen.rfind(':');
  if (colon == std::string::npos || colon + 1 >= listen.size()) return false;
  host = listen.substr(0, colon);
  port = listen.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  for (const char c : port)
    if (c < '0' || c > '9') return false;
  // The length test comes before stoi: five digits always fit an int, so a long row of digits is
  // refused instead of throwing. Port 70000 passes it and fails the range.
  return !host.empty() && port.size() <= 5 && std::stoi(port) <= 65535;
}

}  // namespace

int Serve(const ServeOptions& o, Simulation simulation) {
  // Has to come before the check for levels, because RunServe does not load them when a
  // certificate is being made.
  if (!o.makeCert.empty()) return MakeCertificate(o.makeCert);
  std::string host, port;
  if (!SplitListen(o.listen, host, port)) {
    std::fprintf(stderr, "gazeflight: serve: --listen wants HOST:PORT (127.0.0.1:8480), got '%s'\n",
                 LogSafe(o.listen).c_str());
    return 2;
  }
  if (o.tlsCert.empty() != o.tlsKey.empty()) {
    std::fprintf(stderr, "gazeflight: serve: --tls-cert and --tls-key go together\n");
    return 2;
  }

  std::string webRoot;
  if (!o.web.empty()) {
    std::error_code ec;
    // Gives an absolute path with symbolic links resolved, and reports a path that does not exist
    // through ec.
    webRoot = std::filesystem::canonical(o.web, ec).string();
    if (ec || !std::filesystem::is_directory(webRoot)) {
      std::fprintf(stderr, "gazeflight: serve: --web %s: not a folder\n", o.web.c_str());
      return 3;
    }
  }

  // Declared outside the block that holds the server, which keeps a pointer to it and has to be
  // gone first.
  std::optional<ssl::context> tls;
  if (!o.tlsCert.empty()) {
    tls.emplace(ssl::context::tls_server);
    tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                     ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
    beast::error_code ec;
    tls->use_certificate_chain_file(o.tlsCert, ec);
    if (ec) {
      std::fprintf(stderr, "gazeflight: serve: --tls-cert %s: %s\n", o.tlsCert.c_str(), ec.message().c_str());
      return 3;
    }
    tls->use_private_key_file(o.tlsKey, ssl::context::pem, ec);
    if (ec) {
      std::fprintf(stderr, "gazeflight: serve: --tls-key %s: %s\n", o.tlsKey.c_str(), ec.message().c_str());
      return 3;
    }
  }

  std::string error;
  if (simulation.levels.empty()) {
    std::fprintf(stderr, "gazeflight: serve: %s\n", simulation.error.c_str());
    return 3;
  }

  const std::string where = o.database.empty() ? std::string("board.sqlite3") : o.database;
  // rfind from position 0 can match only at the start, so this is a prefix test. A file path that
  // merely contains such text is opened as SQLite.
  const bool postgres = where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0;
  // A URL may hold a password: it is never printed.
  const std::string shownStore = postgres ? std::string("postgresql") : "sqlite " + where;
  auto store = Store::Open(where, error);
  if (!store) {
    std::fprintf(stderr, "gazeflight: serve: cannot open the board (%s): %s\n", postgres ? "postgresql" : where.c_str(),
                 error.c_str());
    return 3;
  }

  // hardware_concurrency may return 0 when the count is unknown; that is treated as one core.
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  Api::Config config;
  config.levels = std::move(simulation.levels);
  config.simulation = simulation.version;
  config.verifyThreads = o.verifyThreads > 0 ? o.verifyThreads : cores;
  // Built on the thread count settled just above: four cores and no options give 4 threads and 32
  // waiting runs.
  config.verifyQueue = o.verifyQueue > 0 ? o.verifyQueue : 8 * config.verifyThreads;
  config.perMinute = o.submitsPerMinute;
  config.burst = o.submitBurst;
  config.verify = std::move(simulation.verify);
  int status = 0;
  {
    // Held by pointer so that it can be destroyed at a chosen moment. As a plain local declared
    // before the server it would outlive it, and replies still being made would reach for a server
    // that is gone.
    auto api = std::make_unique<Api>(*store, std::move(config));
    // The I/O threads stay between 2 and 8: one core still gets 2, and 64 cores get 8.
    Server server(*api, std::clamp(cores, 2, 8), o.maxConnections, webRoot, tls ? &*tls : nullptr);
    server.requestTimeout = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(o.requestTimeout));
    std::string shown;
    error = server.Listen(host, port, shown);
    if (!error.empty()) {
      std::fprintf(stderr, "gazeflight: serve: %s\n", error.c_str());
      status = kExitCannotListen;
    } else {
      std::fprintf(stderr, "gazeflight: serving the board on %s (store: %s%s)\n", shown.c_str(), shownStore.c_str(),
                   webRoot.empty() ? "" : ", with the game");
      server.Run();
      std::fprintf(stderr, "gazeflight: serve: stopped\n");
    }
    // Runs still being checked finish while the server (and the sessions
    // waiting for them) still exist.
    api.reset();
  }
  return status;
}

}  // namespace gf::board
