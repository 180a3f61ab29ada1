// Cli: the command line, parsed with CLI11 into the options of one of the
// program's commands (run the game, or print the records).
//
// Never exits the process and never throws: help and usage errors come back
// as Command::Exit with the status to return (0 for --help, 2 for a usage
// error, with the message already written to `err`).
#pragma once

#include <ostream>

#include "app/Options.h"

namespace gf {

struct CommandLine {
  enum class Command { Run, Records, Settings, Exit };
  Command command = Command::Run;
  RunOptions run;
  RecordsOptions records;
  SettingsOptions settings;
  int exitCode = kExitOk;  // for Command::Exit
};

CommandLine ParseCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace gf
