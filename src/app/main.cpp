// gazeflight: the one program. Parses the command line and hands over to the
// desktop window, the headless runner or the records command.
#include <unistd.h>
#include <cerrno>

#include <cstdio>
#include <cstring>
#include <iostream>

#include "app/BoardCommand.h"
#include "app/Cli.h"
#include "app/DesktopRunner.h"
#include "app/GhostCommand.h"
#include "app/HeadlessRunner.h"
#include "app/RecordsCommand.h"
#include "app/RunCommand.h"
#include "app/SettingsCommand.h"
#include "app/Signals.h"
#include "board/client/Url.h"
#include "engine/Log.h"
#include "engine/Startup.h"
#include "engine/prefs/Settings.h"
#include "game/GameRuntime.h"

namespace {

int Run(const gf::CommandLine& cl) {
  using namespace gf;
  switch (cl.command) {
    case CommandLine::Command::Exit: return cl.exitCode;
    case CommandLine::Command::Records: return RunRecords(cl.records, std::cout, std::cerr);
    case CommandLine::Command::Settings: return RunSettings(cl.settings, std::cout, std::cerr);
    case CommandLine::Command::Ghost: return RunGhost(cl.ghost, std::cin, std::cout, std::cerr);
    case CommandLine::Command::Board: return RunBoard(cl.board, std::cout, std::cerr);
#ifdef GF_SERVER
    case CommandLine::Command::Serve: return board::RunServe(cl.serve);
#else
    case CommandLine::Command::Serve: return kExitUsage;
#endif
    case CommandLine::Command::RunCode: return RunRunCode(cl.runCode, std::cin, std::cout, std::cerr);
    case CommandLine::Command::Run: break;
  }
  CatchShutdownSignals();
  return cl.run.headless ? RunHeadless(cl.run) : RunDesktop(cl.run);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace gf;
  IgnoreWriteSignals();
  DeclareGameModules();
  Settings::SetTextRule("server", board::NormalizeServerUrl);
#ifndef __EMSCRIPTEN__
  // Into a file or a pipe, stdout is written in blocks of 4 KiB, so longer
  // output (the help) would fail inside the command line's parser, and the
  // reason would be gone by the check below; one larger block keeps it
  // until the flush. A terminal stays line by line.
  // (The C library sizes a buffer it allocates itself by the file's block.)
  static char stdoutBuffer[1 << 16];
  if (!isatty(STDOUT_FILENO)) std::setvbuf(stdout, stdoutBuffer, _IOFBF, sizeof stdoutBuffer);
#endif
  const CommandLine cl = ParseCommandLine(argc, argv, std::cout, std::cerr);
  startup::Step("command line");
  Debug::SetVerbosity(cl.verbose ? Debug::Verbosity::Verbose
                                 : (cl.quiet ? Debug::Verbosity::Quiet : Debug::Verbosity::Normal));
  int status = Run(cl);
  // Whatever went to stdout (help, a report, a trace on '-') must have
  // arrived: a full disk or a closed pipe is not a success.
  errno = 0;
  std::cout.flush();
  if (!std::cout && status == kExitOk) {
    const int why = errno;
    std::fprintf(stderr, "gazeflight: cannot write to standard output%s%s%s\n", why ? " (" : "",
                 why ? std::strerror(why) : "", why ? ")" : "");
    status = kExitWriteError;
  }
  return status;
}
