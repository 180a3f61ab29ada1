// The board server with a stand-in for flying runs again, so the board's
// tests can make boards of any shape (ties, a hundred players) in moments.
// Everything else (HTTP, limits, stores) is the real server's code.
//
// A code "gfrun1:fake:LEVEL:SECONDS:TAG" verifies as that level and time;
// its flight is LEVEL:SECONDS:TAG, so anything after a '#' re-encodes the
// same flight. "gfrun1:fake:no:REASON" is refused with REASON, and
// "gfrun1:fake:slow:MS:LEVEL:SECONDS:TAG" takes MS milliseconds first.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "board/Server.h"

namespace {

gf::board::Flight Fly(std::string_view code) {
  gf::board::Flight f;
  std::string s(code.substr(0, code.find('#')));
  if (s.rfind("gfrun1:fake:", 0) != 0) {
    f.reason = "not a run code";
    return f;
  }
  s = s.substr(12);
  if (s.rfind("no:", 0) == 0) {
    f.reason = s.substr(3);
    return f;
  }
  if (s.rfind("slow:", 0) == 0) {
    s = s.substr(5);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(s.c_str())));
    s = s.substr(s.find(':') + 1);
  }
  const size_t a = s.find(':'), b = s.find(':', a + 1);
  if (a == std::string::npos || b == std::string::npos) {
    f.reason = "damaged fake code";
    return f;
  }
  f.verified = true;
  f.level = std::atoi(s.substr(0, a).c_str());
  f.seconds = std::strtod(s.substr(a + 1, b - a - 1).c_str(), nullptr);
  f.ghost = "gfghost1:fake:" + s;
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  gf::board::ServeOptions o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i], value = argv[i + 1];
    if (flag == "--listen")
      o.listen = value;
    else if (flag == "--database")
      o.database = value;
    else if (flag == "--web")
      o.web = value;
    else if (flag == "--tls-cert")
      o.tlsCert = value;
    else if (flag == "--tls-key")
      o.tlsKey = value;
    else if (flag == "--max-connections")
      o.maxConnections = std::atoi(value.c_str());
    else if (flag == "--request-timeout")
      o.requestTimeout = std::strtod(value.c_str(), nullptr);
    else if (flag == "--verify-threads")
      o.verifyThreads = std::atoi(value.c_str());
    else if (flag == "--verify-queue")
      o.verifyQueue = std::atoi(value.c_str());
    else if (flag == "--submit-rate")
      o.submitsPerMinute = std::strtod(value.c_str(), nullptr);
    else if (flag == "--submit-burst")
      o.submitBurst = std::atoi(value.c_str());
    else {
      std::fprintf(stderr, "board_fake_server: unknown flag %s\n", flag.c_str());
      return 2;
    }
  }
  gf::board::Simulation sim;
  sim.verify = Fly;
  sim.version = 1;
  sim.levels.assign(10, gf::board::MedalTimes{10.f, 20.f, 30.f});
  return gf::board::Serve(o, std::move(sim));
}
