// The one file that includes Beast on the game's side: it is slow to compile.
#include "board/client/Http.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/version.hpp>
#include <optional>

namespace gf::board {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Runs the io_context until `done` or the deadline; past it, `cancel` stops
// what is pending and the handlers are let run out (they hold references
// into this frame).
thread_local const std::atomic<bool>* t_abort = nullptr;

// False covers both a passed deadline and a set abort flag, so callers report the two alike.
// `cancel` must make the pending operation complete, or the last run() would not return.
template <class Cancel>
bool RunUntil(asio::io_context& ioc, const bool& done, Clock::time_point deadline, Cancel cancel) {
  // The context stops when it runs out of work, as it does after an earlier step, and would run
  // nothing more without a restart.
  ioc.restart();
  while (!done && Clock::now() < deadline && !(t_abort && t_abort->load())) {
    // Waiting in slices of at most 50 ms lets a set abort flag be noticed while the network is
    // silent. With 20 ms left before the deadline, the slice is 20 ms.
    const auto slice = std::min(deadline, Clock::now() + std::chrono::milliseconds(50));
    if (ioc.run_one_until(slice) == 0 && ioc.stopped()) ioc.restart();
  }
  if (done) return true;
  cancel();
  ioc.restart();
  // The callers' handlers write to `done` and `ec` on their stacks, so returning before they have
  // run would leave them with dangling references.
  ioc.run();
  return false;
}

std::string Describe(const beast::error_code& ec) {
  if (ec == http::error::body_limit) return "the answer's body is too large";
  if (ec == http::error::header_limit) return "the answer's headers are too large";
  if (ec == asio::error::connection_refused) return "the board refused the connection (is it running?)";
  return ec.message();
}

// Sends one request and reads one answer on a connection that is already open. `stream` carries
// the bytes and `socket` is what gets closed on a timeout: the same object for plain http, the
// layer beneath for TLS. `reached` and `status` are filled in only once the body is whole, so a
// connection cut halfway through leaves them false and 0.
template <class Stream>
HttpAnswer Exchange(asio::io_context& ioc, Stream& stream, tcp::socket& socket, const ServerUrl& server,
                    const HttpRequest& request, const HttpLimits& limits, Clock::time_point deadline) {
  HttpAnswer answer;
  // A method other than POST or DELETE goes out as GET; 11 is Beast's way of writing HTTP/1.1.
  http::request<http::string_body> req{request.method == "POST"     ? http::verb::post
                                       : request.method == "DELETE" ? http::verb::delete_
                                                                    : http::verb::get,
                                       server.base + request.target, 11};
  const bool defaultPort = server.port == (server.tls ? 443 : 80);
  req.set(http::field::host, defaultPort ? server.host : server.host + ":" + std::to_string(server.port));
  req.set(http::field::user_agent, "gazeflight");
  req.set(http::field::accept, "application/json, text/plain");
  if (!request.bearer.empty()) req.set(http::field::authorization, "Bearer " + request.bearer);
  if (!request.contentType.empty()) req.set(http::field::content_type, request.contentType);
  req.body() = request.body;
  // Works out the Content-Length from the body, so it must follow the body's assignment.
  req.prepare_payload();

  bool done = false;
  beast::error_code ec;
  http::async_write(stream, req, [&](beast::error_code e, size_t) {
    ec = e;
    done = true;
  });
  if (!RunUntil(ioc, done, deadline, [&] { socket.close(); })) {
    answer.error = "the board did not take the request in time";
    return answer;
  }
  if (ec) {
    answer.error = "sending: " + Describe(ec);
    return answer;
  }
  // Shared by both reads: reading the headers may already pull in part of the body, and the second
  // read goes on from those bytes.
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(limits.maxBody);
  parser.header_limit(static_cast<uint32_t>(limits.maxHeader));
  // The headers first: a length over the cap is refused before a byte of
  // the body is read (the parser's own limit does not hold when the body
  // arrives in the same read as the headers).
  for (const bool header : {true, false}) {
    // Left true from the step before, `done` would make RunUntil return at once, with the read
    // still pending and `ec` out of date.
    done = false;
    const auto finished = [&](beast::error_code e, size_t) {
      ec = e;
      done = true;
    };
    if (header)
      http::async_read_header(stream, buffer, parser, finished);
    else
      http::async_read(stream, buffer, parser, finished);
    if (!RunUntil(ioc, done, deadline, [&] { socket.close(); })) {
      answer.error = "the board's answer did not arrive in time";
      return answer;
    }
    // With a cap of 1048576, a stated length of 1048576 passes and 1048577 is refused. Setting
    // `ec` sends it down the same error path as a failed read.
    if (!ec && header && parser.content_length() && *parser.content_length() > limits.maxBody)
      ec = http::error::body_limit;
    // Catches a body that came without a stated length, such as a chunked one.
    if (!ec && !header && parser.get().body().size() > limits.maxBody) ec = http::error::body_limit;
    if (ec) {
      answer.error = "reading the answer: " + Describe(ec);
      return answer;
    }
  }
  const auto& res = parser.get();
  answer.reached = true;
  answer.status = static_cast<int>(res.result_int());
  answer.body = res.body();
  if (auto it = res.find(http::field::content_type); it != res.end()) answer.contentType = std::string(it->value());
  if (auto it = res.find(http::field::retry_after); it != res.end()) {
    // Retry-After may also be an HTTP date, which is ignored and leaves -1. At most six digits are
    // taken, so the largest value is 999999 and stoi cannot overflow.
    const std::string v(it->value());
    if (!v.empty() && v.size() < 7 && v.find_first_not_of("0123456789") == std::string::npos)
      answer.retryAfter = std::stoi(v);
  }
  return answer;
}

// Looks up the host, connects, does the TLS handshake if asked, then hands over to Exchange. Each
// step starts one asynchronous operation and waits for it in RunUntil; the first to fail ends the
// call with `reached` still false.
HttpAnswer CallNow(const ServerUrl& server, const HttpRequest& request, const HttpLimits& limits) {
  // Fixed once and shared by the steps: with the default 8 s, a lookup that takes 3 s leaves 5 s
  // for the rest.
  const auto deadline = Clock::now() + limits.deadline;
  // Declared before the resolver and socket, which refer to it, so that it is destroyed after
  // them.
  asio::io_context ioc;
  HttpAnswer failed;

  tcp::resolver resolver(ioc);
  tcp::resolver::results_type endpoints;
  bool done = false;
  beast::error_code ec;
  resolver.async_resolve(server.host, std::to_string(server.port),
                         [&](beast::error_code e, tcp::resolver::results_type r) {
                           ec = e;
                           endpoints = std::move(r);
                           done = true;
                         });
  if (!RunUntil(ioc, done, deadline, [&] { resolver.cancel(); })) {
    failed.error = "looking up " + server.host + " took too long";
    return failed;
  }
  if (ec) {
    failed.error = "cannot find " + server.host + " (" + Describe(ec) + ")";
    return failed;
  }

  tcp::socket socket(ioc);
  done = false;
  // Tries the looked-up endpoints in turn until one accepts, so a host with a dead first address
  // can still be reached.
  asio::async_connect(socket, endpoints, [&](beast::error_code e, const tcp::endpoint&) {
    ec = e;
    done = true;
  });
  if (!RunUntil(ioc, done, deadline, [&] { socket.close(); })) {
    failed.error = "connecting to " + server.Origin() + " took too long";
    return failed;
  }
  if (ec) {
    failed.error = "cannot connect to " + server.Origin() + ": " + Describe(ec);
    return failed;
  }
  if (!server.tls) return Exchange(ioc, socket, socket, server, request, limits, deadline);

  asio::ssl::context ctx(asio::ssl::context::tls_client);
  ctx.set_default_verify_paths(ec);
  ctx.set_verify_mode(asio::ssl::verify_peer);
  // Wraps the socket by reference, so `socket` stays usable for closing and must outlive this
  // stream.
  asio::ssl::stream<tcp::socket&> tls(socket, ctx);
  tls.set_verify_callback(asio::ssl::rfc2818_verification(server.host));
  // Names the host in the handshake (SNI), which a server holding several certificates needs to
  // choose the right one.
  if (!SSL_set_tlsext_host_name(tls.native_handle(), server.host.c_str())) {
    failed.error = "cannot set up TLS for " + server.host;
    return failed;
  }
  done = false;
  tls.async_handshake(asio::ssl::stream_base::client, [&](beast::error_code e) {
    ec = e;
    done = true;
  });
  if (!RunUntil(ioc, done, deadline, [&] { socket.close(); })) {
    failed.error = "the TLS handshake with " + server.Origin() + " took too long";
    return failed;
  }
  if (ec) {
    failed.error = "no secure connection to " + server.Origin() + " (" + Describe(ec) + ")";
    return failed;
  }
  return Exchange(ioc, tls, socket, server, request, limits, deadline);
}

}  // namespace

HttpAnswer Call(const ServerUrl& server, const HttpRequest& request, const HttpLimits& limits) {
  // Set on each call, even to null, so that a flag from an earlier call on this thread is not read
  // after its owner is gone.
  t_abort = limits.abort;
  try {
    return CallNow(server, request, limits);
  } catch (const std::exception& e) {  // a thread or socket the system would not give
    // `reached` stays false, so callers see an exception as they would a failed connection.
    HttpAnswer failed;
    failed.error = e.what();
    return failed;
  }
}

}  // namespace gf::board
