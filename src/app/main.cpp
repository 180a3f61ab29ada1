// gazeflight: the one program. Parses the command line and hands over to the
// desktop window, the headless runner or the records command.
#include <iostream>

#include "app/Cli.h"
#include "app/DesktopRunner.h"
#include "app/GhostCommand.h"
#include "app/HeadlessRunner.h"
#include "app/RecordsCommand.h"
#include "app/SettingsCommand.h"
#include "engine/Log.h"

int main(int argc, char** argv) {
  using namespace gf;
  const CommandLine cl = ParseCommandLine(argc, argv, std::cout, std::cerr);
  Debug::SetVerbosity(cl.verbose ? Debug::Verbosity::Verbose
                                 : (cl.quiet ? Debug::Verbosity::Quiet : Debug::Verbosity::Normal));
  switch (cl.command) {
    case CommandLine::Command::Exit:
      return cl.exitCode;
    case CommandLine::Command::Records:
      return RunRecords(cl.records, std::cout, std::cerr);
    case CommandLine::Command::Settings:
      return RunSettings(cl.settings, std::cout, std::cerr);
    case CommandLine::Command::Ghost:
      return RunGhost(cl.ghost, std::cin, std::cout, std::cerr);
    case CommandLine::Command::Run:
      break;
  }
  return cl.run.headless ? RunHeadless(cl.run) : RunDesktop(cl.run);
}
