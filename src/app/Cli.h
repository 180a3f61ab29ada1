// Cli: the command line, parsed with CLI11 into the options of one of the
// program's commands (run the game, print the records, pass ghosts on).
//
// Never exits the process and never throws: help and usage errors come back
// as Command::Exit with the status to return (0 for --help, 2 for a usage
// error, with the message already written to `err`).
#pragma once

#include <ostream>

#include "app/Options.h"
#ifdef GF_SERVER
#include "board/Serve.h"
#endif

namespace gf {

struct CommandLine {
  enum class Command { Run, Records, Settings, Ghost, Board, Serve, RunCode, Exit };
  Command command = Command::Run;
  RunOptions run;
  RecordsOptions records;
  SettingsOptions settings;
  GhostOptions ghost;
  BoardOptions board;
#ifdef GF_SERVER
  board::ServeOptions serve;
#endif
  RunCodeOptions runCode;
  int exitCode = kExitOk;  // for Command::Exit
  // -v: the game's debug lines and the audio libraries' own logging on
  // stderr too; -q: errors only, no warnings. Before any command.
  bool verbose = false, quiet = false;
};

CommandLine ParseCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace gf
