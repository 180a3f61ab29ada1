#include "app/Signals.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <initializer_list>

namespace gf {

namespace {

// A signal comes to the process, not to a run, and its handler may only
// set a flag: so the flag is the process's, and every run's frame reads it.
volatile std::sig_atomic_t g_signal = 0;

void OnShutdownSignal(int sig) {
  if (g_signal != 0) _exit(128 + sig);  // the player insists: no more waiting
  g_signal = sig;
}

}  // namespace

void IgnoreWriteSignals() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

void CatchShutdownSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnShutdownSignal;
  sigemptyset(&sa.sa_mask);
  // Restarted calls: the flag is read once a frame, and SQLite, OpenAL and
  // SDL threads are spared an EINTR they might not expect.
  sa.sa_flags = SA_RESTART;
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

int ShutdownSignal() { return g_signal; }

const char* SignalName(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "signal";
  }
}

}  // namespace gf
