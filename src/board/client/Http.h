// Http: one request to a board and its answer, for the sender thread and
// the board command. Blocking, one connection per call, bounded in every
// way a stranger's server could abuse: one deadline for the whole exchange
// (a server that trickles its answer a byte at a time runs into it), a cap
// on the answer's headers and on its body. https checks the certificate
// against the system's trusted roots and the host's name.
//
// Any thread; calls share nothing. Never throws.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "board/client/Url.h"

namespace gf::board {

struct HttpLimits {
  std::chrono::milliseconds deadline{8000};  // connecting, sending and the whole answer
  size_t maxBody = 1 << 20;                  // a board page is a few KiB, a ghost under 2 MiB
  size_t maxHeader = 16 * 1024;
  const std::atomic<bool>* abort = nullptr;  // set: give up now (the game is ending)
};

struct HttpAnswer {
  bool reached = false;  // an answer came back whole; else `error` says why not
  std::string error;
  int status = 0;
  std::string body;
  std::string contentType;
  int retryAfter = -1;  // seconds, from a Retry-After header
};

struct HttpRequest {
  std::string method = "GET";
  std::string target;  // path and query under the server's base
  std::string body;
  std::string contentType;
  std::string bearer;  // the player's key, for Authorization
};

HttpAnswer Call(const ServerUrl& server, const HttpRequest& request, const HttpLimits& limits = {});

}  // namespace gf::board
