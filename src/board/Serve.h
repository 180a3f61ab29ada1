// Serve: `gazeflight serve`, the board server, and `serve --make-cert`.
//
//   gazeflight serve [--listen HOST:PORT] [--database PATH|postgresql://...]
//                    [--web DIR] [--tls-cert FILE --tls-key FILE]
//   gazeflight serve --make-cert DIR
//
// Runs until SIGINT or SIGTERM, then stops taking connections, finishes the
// requests in flight (a run being verified included) and exits 0. A second
// signal stops at once. One line per request on stderr.
#pragma once

#include <string>

namespace gf::board {

// The exit statuses beyond the program's usual 0, 2 (usage) and 3 (a file
// that cannot be read: the database, the certificate, the web folder).
inline constexpr int kExitCannotListen = 5;  // the address is taken or not ours to listen on

struct ServeOptions {
  std::string listen = "127.0.0.1:8480";
  std::string database;  // a file, or a postgresql:// URL; empty: DefaultBoardPath()
  std::string web;       // the web build's folder, served beside the API
  std::string tlsCert, tlsKey;
  std::string makeCert;  // write a self-signed pair into this folder and exit
  int maxConnections = 512;
  // From a request's first byte to its last; a kept-alive connection may
  // wait twice this for its next request.
  double requestTimeout = 15;
  int verifyThreads = 0;  // 0: one per core
  int verifyQueue = 0;    // runs waiting for a thread; 0: eight per thread
  double submitsPerMinute = 12;
  int submitBurst = 4;
};

// $XDG_DATA_HOME/gazeflight/board.sqlite3, else ~/.local/share/gazeflight/board.sqlite3.
std::string DefaultBoardPath();

int RunServe(const ServeOptions& options);

// A self-signed certificate (cert.pem) and its key (key.pem, readable by
// the owner only) for this machine's names and addresses. Refuses to
// replace either file. Returns an exit status, the message written to stderr.
int MakeCertificate(const std::string& folder);

}  // namespace gf::board
