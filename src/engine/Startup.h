// Startup: the steps from the start of main to the first frame, timed, to
// see where start-up goes. With GAZEFLIGHT_STARTUP_TRACE set (to anything
// but 0) each step's cost is printed to stderr once the first frame is on
// screen (or done, headless), one line a step and a total:
//   gazeflight: start-up: window 212.40 ms
//   gazeflight: start-up: total 580.13 ms (from main to the first frame)
// Unset, a step costs one read of the clock and nothing is printed.
// Main thread only; the steps belong to the process, not to a runtime.
#pragma once

namespace gf::startup {

// Ends the step `name` (a string literal) here: its cost is the time since
// the previous step ended, or since main began.
void Step(const char* name);
// Ends the last step and prints them all, the first time it is called.
void Report();

}  // namespace gf::startup
