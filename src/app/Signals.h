// Signals: how the program meets the signals a player's shell or desktop
// sends it.
//
//   IgnoreWriteSignals();      every command: a closed pipe (SIGPIPE) or a
//                              file-size limit (SIGXFSZ) turns into a failed
//                              write that is reported, never a silent death
//   CatchShutdownSignals();    a run: SIGINT, SIGTERM and SIGHUP ask the frame
//                              loop to stop, so the run ends as a quit does
//                              (queued records committed, the trace's `end`
//                              line, the audio device closed)
//   ShutdownSignal()           the signal that asked, or 0
//
// A second shutdown signal, while the first one's shutdown is still going
// (waiting on a records file that another program holds locked, say), ends
// the process at once. Either way the exit status is 128 + the signal's
// number, as a shell reports it.
#pragma once

namespace gf {

void IgnoreWriteSignals();
void CatchShutdownSignals();
int ShutdownSignal();
// "SIGTERM" for 15, and so on.
const char* SignalName(int signal);

}  // namespace gf
