/*
 * Turns the program's arguments into a CommandLine that says what to do and with which options.
 * CLI11 writes the parsed values straight into that struct through bound references, so it has to
 * stay in place until parsing is over. Afterwards a subcommand, if one was given, decides the
 * command; only a run of the game goes on to the checks between options and of the settings given
 * for this run. Help, the version and usage errors found on the way end as Command::Exit with an
 * exit code, their text already written to the streams passed in.
 */
#include "app/Cli.h"

#include <fmt/format.h>
#include <CLI/CLI.hpp>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string_view>
#include <utility>

#include "engine/prefs/Prefs.h"
#include "engine/prefs/Settings.h"

namespace gf {

namespace {

// Whether two paths name one file: the same file on disk, or (for files not
// there yet) the same absolute path once the folders are resolved.
bool SameFile(const std::string& a, const std::string& b) {
  namespace fs = std::filesystem;
  // With an error code, equivalent() returns false for a missing file instead of throwing, and the
  // comparison by path below takes over. For files that exist it also sees through links.
  std::error_code ec;
  if (fs::equivalent(a, b, ec)) return true;
  // weakly_canonical resolves the part of the path that exists and tidies the rest, so
  // "new/../a.json" and "a.json" come out equal before either file is there.
  const fs::path ca = fs::weakly_canonical(fs::absolute(a, ec), ec);
  const fs::path cb = fs::weakly_canonical(fs::absolute(b, ec), ec);
  // An empty result means the path could not be resolved; two such failures must not count as a
  // match.
  return !ca.empty() && ca == cb;
}

// A file option given as "" would quietly mean "none" or "the default".
const CLI::Validator kAFile(
    [](std::string& value) { return value.empty() ? std::string("expected a file name, got \"\"") : std::string(); },
    "FILE");

// Every file a run owns, apart from every other: an output over the
// records (or SQLite's files beside them) would truncate the player's best
// times without a word, settings saved over them would be JSON in their
// place, and a trace over the script or the settings loses those. Each
// output is checked against every file before it in this list; an empty
// path is one the run does not have ("-" is a stream, never a file).
std::string OverAnotherFile(const std::string& prefs, const std::string& settings, const std::string& input,
                            const std::string& trace, const std::string& screenshot) {
  struct Owned {
    const char* flag;
    std::string path;
    const char* what;
    bool written;
  };
  // An unset path stands for the default records file, so that one is guarded too.
  const std::string store = prefs.empty() ? Prefs::DefaultPath() : prefs;
  // The order decides which flag a message blames: with `--settings a.json --trace a.json` the
  // trace is the later entry, so the text reads "--trace 'a.json' is the settings file". `written`
  // is false for the script because it is only read: it is not checked as an output, but the
  // outputs are checked against it.
  const Owned files[] = {
      {"--input", input == "-" ? std::string() : input, "the input script", false},
      {"--settings", settings.empty() ? Settings::DefaultPath() : settings, "the settings file", true},
      {"--trace", trace == "-" ? std::string() : trace, "the trace", true},
      {"--screenshot", screenshot, "the screenshot", true},
  };
  for (size_t i = 0; i < std::size(files); ++i) {
    const Owned& out = files[i];
    if (!out.written || out.path.empty()) continue;
    // The empty suffix is the records file itself. For "-wal", side + 1 skips the dash and the
    // message says "the records file (its wal)".
    for (const char* side : {"", "-wal", "-shm", "-journal"})
      if (SameFile(out.path, store + side))
        return fmt::format("{} '{}' is the records file{}; choose another file", out.flag, out.path,
                           *side ? std::string(" ") + "(its " + (side + 1) + ")" : std::string());
    for (size_t j = 0; j < i; ++j)
      if (!files[j].path.empty() && SameFile(out.path, files[j].path))
        return fmt::format("{} '{}' is {}; choose another file", out.flag, out.path, files[j].what);
  }
  return {};
}

// Checks CLI11 cannot express: each names the flag and what it wants.
std::string Validate(const RunOptions& o, bool atGiven) {
  // Frames longer than the engine's 0.1 s cap would make the virtual clock
  // run slower than the frame count says, and scripts would drift.
  if (!(o.fps >= 10.0 && o.fps <= 10000.0)) return "--fps must be between 10 and 10000";
  if (o.frames && *o.frames < 0) return "--frames must be 0 or more";
  // NaN fails the first comparison and infinity the second test; neither would give the run an
  // end.
  if (o.seconds && !(*o.seconds >= 0.0 && std::isfinite(*o.seconds))) return "--seconds must be 0 or more";
  if (o.startLevel && *o.startLevel < 1) return "--start-level counts levels from 1";
  if (!(o.screenshotAt >= 0.0 && std::isfinite(o.screenshotAt))) return "--at must be 0 or more seconds";
  if (atGiven && o.screenshotFile.empty()) return "--at needs --screenshot FILE";
  if (o.headless && !o.screenshotFile.empty()) return "--screenshot needs the desktop window, not --headless";
  // These ranges are tested as "not inside" rather than "outside": every comparison with NaN is
  // false, so `x < 0 || x > 2` would let it through.
  if (!(o.lensK1 >= 0.f && o.lensK1 <= 2.f)) return "--lens-k1 must be between 0 and 2";
  if (!(o.lensK2 >= 0.f && o.lensK2 <= 2.f)) return "--lens-k2 must be between 0 and 2";
  if (!(o.lensChromatic >= 0.f && o.lensChromatic <= 0.1f)) return "--lens-chromatic must be between 0 and 0.1";
  if (!(o.eyeSeparation >= 0.f && o.eyeSeparation <= 0.2f)) return "--eye-separation must be between 0 and 0.2 metres";
  // Equal times pass: --at 5 with --seconds 5 is accepted.
  if (!o.screenshotFile.empty() && o.seconds && o.screenshotAt > *o.seconds)
    return fmt::format("--at {} is after the run ends (--seconds {})", o.screenshotAt, *o.seconds);
  // An empty string from here means the options hold together, as for the whole function.
  return OverAnotherFile(RecordsPathOf(o), o.settingsPath, o.inputFile, o.traceFile, o.screenshotFile);
}

// One flag per setting, for this run only: --volume 0.5, --invert-y,
// --no-camera-shake. Checked with the settings' own ranges once parsed.
void AddSettingFlags(CLI::App& app, RunOptions& o) {
  // The callbacks below run later, inside app.parse, and hold `k` and `o` by reference, so the
  // settings list and the CommandLine must both outlive the parsing. They only collect name and
  // text pairs; ParseCommandLine checks the values.
  for (const Settings::Key& k : Settings::Keys()) {
    const std::string flag = std::string("--") + k.flag;
    if (k.isBool) {
      CLI::Option* on = app.add_flag_callback(
          flag, [&o, &k] { o.settings.emplace_back(k.name, "true"); }, std::string(k.label) + " on, this run only");
      // The --no- form lets a run switch off what the settings file has on. Giving both forms is a
      // usage error instead of the last one winning.
      CLI::Option* off = app.add_flag_callback(
          "--no-" + std::string(k.flag), [&o, &k] { o.settings.emplace_back(k.name, "false"); },
          std::string(k.label) + " off, this run only");
      on->group("Settings");
      off->group("Settings")->excludes(on);
    } else if (k.isChoice()) {
      std::string names;
      // Builds the hint for the help text: choices a, b and c become "a|b|c". It restricts
      // nothing; a wrong choice is caught by Settings::Parse afterwards.
      for (const char* c : k.choices) names += std::string(names.empty() ? "" : "|") + c;
      app.add_option_function<std::string>(
             flag, [&o, &k](const std::string& v) { o.settings.emplace_back(k.name, v); },
             fmt::format("{}, this run only", k.label))
          ->group("Settings")
          ->type_name(names);
    } else {
      // Taken as text, so that Settings::Parse alone decides what a valid number is; NUMBER and
      // the range are only shown in the help.
      app.add_option_function<std::string>(
             flag, [&o, &k](const std::string& v) { o.settings.emplace_back(k.name, v); },
             fmt::format("{}, {} to {}, this run only", k.label, k.min, k.max))
          ->group("Settings")
          ->type_name("NUMBER");
    }
  }
  // A short name that stores the same pair as the setting's own flag. The key is spelled out here
  // and must match one in the settings list, because ParseCommandLine looks each pair up by name.
  app.add_flag_callback(
         "--comfort", [&o] { o.settings.emplace_back("comfortVignette", "true"); },
         "Vignette that narrows the view under hard thrust (--comfort-vignette)")
      ->group("Settings");
}

// The flags of a run of the game: window, time, input and output.
struct RunFlags {
  // Kept so that ParseCommandLine can ask whether the flag was typed, which the bound value cannot
  // show since it has a default. The app owns both options, so the pointers last only as long as
  // it does.
  CLI::Option* fps;
  CLI::Option* at;
};

// Binds the options of a run to cl.run, and the two logging flags to cl itself. Flags that depend
// on or rule out one another are tied with needs and excludes, so CLI11 refuses a bad pair during
// parsing, before Validate sees anything.
RunFlags AddRunOptions(CLI::App& app, CommandLine& cl) {
  RunOptions& o = cl.run;
  auto* verbose =
      app.add_flag("-v,--verbose", cl.verbose, "Also print debug lines and the audio libraries' own logging");
  app.add_flag("-q,--quiet", cl.quiet, "Print errors only, no warnings")->excludes(verbose);
  app.add_flag("--headless", o.headless, "No window, no audio device; virtual clock");
  auto* stereo = app.add_flag("--stereo", o.stereo, "Side-by-side stereo view for a phone viewer");
  auto* lens = app.add_flag("--lens", o.lens,
                            "With --stereo: correct for a phone viewer's lenses (barrel distortion, colour fringes)");
  lens->needs(stereo);
  // Each lens term needs --lens, which in turn needs --stereo, so `--lens-k1 0.3` is accepted only
  // with both of them.
  for (auto* opt :
       {app.add_option("--lens-k1", o.lensK1, "Lens correction: the r^2 term"),
        app.add_option("--lens-k2", o.lensK2, "Lens correction: the r^4 term"),
        app.add_option("--lens-chromatic", o.lensChromatic, "Lens correction: red and blue apart by this much")})
    opt->needs(lens);
  app.add_option("--antialias", o.antialias, "Smooth edges: auto, msaa, fxaa or off")
      ->check(CLI::IsMember({"auto", "msaa", "fxaa", "off"}));
  app.add_option("--eye-separation", o.eyeSeparation, "With --stereo: metres between the eyes")->needs(stereo);
  app.set_version_flag("--version", "gazeflight " GF_VERSION, "Print the version and exit");
  auto* fps = app.add_option("--fps", o.fps, "Headless frame rate; in a window, each frame steps exactly 1/FPS s");
  auto* frames = app.add_option("--frames", o.frames, "Stop after N frames");
  auto* seconds = app.add_option("--seconds", o.seconds, "Stop after S seconds");
  // A run has one stopping rule, counted either in frames or in seconds.
  frames->excludes(seconds);
  // "-" passes kAFile, which turns away only the empty string.
  app.add_option("--input", o.inputFile, "Scripted input ('-' reads stdin)")->check(kAFile);
  app.add_option("--trace", o.traceFile, "JSON Lines trace of what the game did ('-' is stdout)")->check(kAFile);
  app.add_flag("--autopilot", o.autopilot, "A built-in player that plays through menus and levels");
  app.add_flag("--racing", o.racing,
               "The autopilot races: never brakes, flies through the pick-ups (implies --autopilot)");
  app.add_option("--start-level", o.startLevel, "Skip the menu and start level N");
  app.add_flag("--race-record", o.raceRecord, "Race each level's world record as its rival (needs the server setting)");
  app.add_flag("--board-wait", o.boardWait,
               "Headless: each frame waits for the board's answers, so a run with a board repeats exactly");
  app.add_option("--scene", o.scene, "Scene name or path");
  app.add_option("--prefs", o.prefsPath, "The records file")->check(kAFile);
  app.add_option("--settings", o.settingsPath, "The settings file")->check(kAFile);
  AddSettingFlags(app, o);
  app.add_option("--seed", o.seed, "Random seed (headless runs repeat exactly)");
  app.add_flag("--no-headset", o.noHeadset, "Run as if no headset were present");
  app.add_flag("--controller", o.controller,
               "The mouse and sticks aim a simulated hand controller that points and fills bars; the head stays");
  auto* shot =
      app.add_option("--screenshot", o.screenshotFile, "Save a PNG of the frame at --at seconds")->check(kAFile);
  auto* at = app.add_option("--at", o.screenshotAt, "When to take the screenshot, in seconds");
  // One way only: --screenshot alone is fine and uses the default time.
  at->needs(shot);
  return {fps, at};
}

#ifdef GF_SERVER
CLI::App* AddServe(CLI::App& app, board::ServeOptions& so) {
  CLI::App* serve = app.add_subcommand("serve", "Keep the world's boards: verify runs sent to them, hand out ghosts");
  serve->add_option("--listen", so.listen, "HOST:PORT to listen on");
  // default_str changes only what the help shows. The text with $XDG_DATA_HOME is neither expanded
  // nor stored; so.database keeps its own initial value.
  serve->add_option("--database", so.database, "The board's SQLite file, or a postgresql:// URL")
      ->check(kAFile)
      ->default_str("$XDG_DATA_HOME/gazeflight/board.sqlite3");
  serve->add_option("--web", so.web, "Also serve the web build in this folder (the game and its board on one address)")
      ->check(kAFile);
  auto* cert = serve->add_option("--tls-cert", so.tlsCert, "HTTPS: the certificate (PEM)")->check(kAFile);
  auto* key = serve->add_option("--tls-key", so.tlsKey, "HTTPS: its private key (PEM)")->check(kAFile);
  // needs works in one direction, so it takes both lines to refuse a certificate without a key and
  // a key without a certificate.
  cert->needs(key);
  key->needs(cert);
  // Excluding the certificate is enough to rule out --tls-key as well, since the key needs the
  // certificate.
  serve->add_option("--make-cert", so.makeCert, "Write a self-signed cert.pem and key.pem into DIR and exit")
      ->check(kAFile)
      ->excludes(cert);
  serve->add_option("--max-connections", so.maxConnections, "Connections held at once")->check(CLI::Range(1, 100000));
  serve->add_option("--request-timeout", so.requestTimeout, "Seconds a client may take to send one request")
      ->check(CLI::Range(0.1, 3600.0));
  serve->add_option("--verify-threads", so.verifyThreads, "Threads flying runs again (0: one per core)")
      ->check(CLI::Range(0, 256));
  serve->add_option("--verify-queue", so.verifyQueue, "Runs waiting for a thread before 503 (0: eight per thread)")
      ->check(CLI::Range(0, 100000));
  // A rate may be a fraction: 0.1 a minute is one run every ten minutes.
  serve->add_option("--submit-rate", so.submitsPerMinute, "Runs one address may send a minute")
      ->check(CLI::Range(0.1, 100000.0));
  serve->add_option("--submit-burst", so.submitBurst, "Runs one address may send at once")
      ->check(CLI::Range(1, 100000));
  return serve;
}
#endif

// The commands beside a run, each with its own options.
struct Subcommands {
  // The app owns these, so they are valid only while it lives. The two export commands have no
  // field: ChooseCommand takes export as given when import or verify was not.
  CLI::App* records;
  CLI::App* settings;
  CLI::App* settingsSet;
  CLI::App* board;
  CLI::App* ghost;
  CLI::App* ghostImport;
  // Null in other builds, so it has to be tested before parsed() is called on it.
  CLI::App* serve = nullptr;  // a build with the server only
  CLI::App* run;
  CLI::App* runVerify;
};

// Each command's options go to its own part of `cl`, so a --prefs after `records` does not touch
// the --prefs of a run.
Subcommands AddSubcommands(CLI::App& app, CommandLine& cl) {
  Subcommands c;
  c.records = app.add_subcommand("records", "Print best times, medals, attempts and finishes");
  c.records->add_option("--prefs", cl.records.prefsPath, "The records file")->check(kAFile);
  c.records->add_flag("--json", cl.records.json, "One JSON object instead of a table");

  // No subcommand is required here, unlike `ghost` and `run`: plain `settings` is the form that
  // prints.
  c.settings = app.add_subcommand("settings", "Print the settings, or set one");
  c.settings->add_option("--settings", cl.settings.path, "The settings file")->check(kAFile);
  c.settings->add_flag("--json", cl.settings.json, "One JSON object instead of a table");
  c.settingsSet = c.settings->add_subcommand("set", "Set one setting: settings set KEY VALUE");
  c.settingsSet->fallthrough();  // `settings set KEY VALUE --settings FILE` reads as well as the other order
  c.settingsSet->add_option("KEY", cl.settings.key, "The setting, as in the JSON file (gazeFillTime)")->required();
  c.settingsSet->add_option("VALUE", cl.settings.value, "Its new value")->required();

  c.board = app.add_subcommand("board", "Print a level's board: its first 20 entries, yours marked");
  c.board->add_option("LEVEL", cl.board.level, "Level number")->required()->check(CLI::Range(1, 99));
  c.board->add_option("--server", cl.board.server, "The board's address (default: the server setting)");
  c.board->add_option("--settings", cl.board.settingsPath, "The settings file");
  c.board->add_flag("--json", cl.board.json, "The board's JSON instead of a table");

  c.ghost = app.add_subcommand("ghost", "Pass a level's best run to a friend, or race theirs");
  // Exactly one of export and import must follow. A bare `ghost` is therefore a usage error, and
  // ChooseCommand can read "not import" as export.
  c.ghost->require_subcommand(1);
  CLI::App* ghostExport = c.ghost->add_subcommand("export", "Print the level's best ghost as one line of text");
  ghostExport->add_option("LEVEL", cl.ghost.level, "Level number")->required()->check(CLI::Range(1, 99));
  ghostExport->add_option("--prefs", cl.ghost.prefsPath, "The records file")->check(kAFile);
  c.ghostImport = c.ghost->add_subcommand("import", "Store a friend's ghost as the level's rival");
  c.ghostImport->add_option("FILE", cl.ghost.file, "File holding the code ('-' reads stdin)")->required();
  c.ghostImport->add_option("--prefs", cl.ghost.prefsPath, "The records file")->check(kAFile);

#ifdef GF_SERVER
  c.serve = AddServe(app, cl.serve);
#endif
  c.run = app.add_subcommand("run", "Pass on a level's best run as a code anyone can fly again, or check one");
  // The same rule as for `ghost`, with verify in the place of import.
  c.run->require_subcommand(1);
  CLI::App* runExport = c.run->add_subcommand("export", "Print the level's best run as a run code");
  runExport->add_option("LEVEL", cl.runCode.level, "Level number")->required()->check(CLI::Range(1, 99));
  runExport->add_option("--prefs", cl.runCode.prefsPath, "The records file")->check(kAFile);
  c.runVerify = c.run->add_subcommand("verify", "Fly a run code again and say whether it holds");
  c.runVerify->add_option("FILE", cl.runCode.file, "File holding the code ('-' reads stdin)")->required();
  c.runVerify->add_flag("--json", cl.runCode.json, "One JSON object instead of a line");
  return c;
}

// CLI11's own answers: help, the version, or a usage error.
bool Parse(CLI::App& app, int argc, const char* const* argv, std::ostream& out, std::ostream& err, CommandLine& cl) {
  // CLI11 reports help and version requests as exceptions derived from ParseError. Their handlers
  // must come before the ParseError one, or --help would be printed as an error and exit with
  // kExitUsage.
  try {
    std::vector<std::string> args;
    // Stops at 1 to leave out the program's name: `records --json` is stored as "--json",
    // "records".
    for (int i = argc - 1; i >= 1; --i) args.emplace_back(argv[i]);  // CLI11 takes them reversed
    app.parse(args);
    return true;
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    cl.exitCode = kExitOk;
  } catch (const CLI::CallForAllHelp&) {
    out << app.help("", CLI::AppFormatMode::All);
    cl.exitCode = kExitOk;
  } catch (const CLI::CallForVersion&) {
    out << "gazeflight " GF_VERSION "\n";
    cl.exitCode = kExitOk;
  } catch (const CLI::ParseError& e) {
    err << "gazeflight: " << e.what() << "\nRun with --help for more information.\n";
    cl.exitCode = kExitUsage;
  }
  // Reached only from the handlers, since a good parse has already returned.
  cl.command = CommandLine::Command::Exit;
  return false;
}

// Turns `cl` into an exit with a usage error, for faults found after CLI11 has accepted the
// arguments. It does not stop the caller, which must not set the command again afterwards.
void RefuseUsage(CommandLine& cl, std::ostream& err, const std::string& why) {
  err << "gazeflight: " << why << "\n";
  cl.command = CommandLine::Command::Exit;
  cl.exitCode = kExitUsage;
}

// The command given, if it is not a run of the game.
bool ChooseCommand(const Subcommands& c, CommandLine& cl, std::ostream& err) {
  using Command = CommandLine::Command;
  if (c.records->parsed()) {
    cl.command = Command::Records;
  } else if (c.settings->parsed()) {
    cl.settings.set = c.settingsSet->parsed();
    // Set before the path check, because RefuseUsage replaces it with Exit; the other way round a
    // refusal would be lost.
    cl.command = Command::Settings;
    // The command has no records of its own, but the game's are still not
    // to be read or written as settings.
    if (const std::string why = OverAnotherFile({}, cl.settings.path, {}, {}, {}); !why.empty())
      RefuseUsage(cl, err, why);
  } else if (c.board->parsed()) {
    cl.command = Command::Board;
  } else if (c.serve && c.serve->parsed()) {
    cl.command = Command::Serve;
  } else if (c.ghost->parsed()) {
    cl.command = Command::Ghost;
    cl.ghost.action = c.ghostImport->parsed() ? GhostOptions::Action::Import : GhostOptions::Action::Export;
  } else if (c.run->parsed()) {
    cl.command = Command::RunCode;
    cl.runCode.action = c.runVerify->parsed() ? RunCodeOptions::Action::Verify : RunCodeOptions::Action::Export;
  } else {
    // Tells ParseCommandLine to go on with the checks of a run; cl.command is left as it was.
    return false;
  }
  // Also returned for a refused settings path: `cl` is final either way.
  return true;
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CommandLine cl;
  CLI::App app{"Gazeflight: thrust where you look, collect everything, beat the clock.", "gazeflight"};
  // Has to come before any option is added: the defaults apply only to options made afterwards,
  // and subcommands inherit them when they are created. It makes the help show each bound field's
  // initial value.
  app.option_defaults()->always_capture_default();
  const RunFlags flags = AddRunOptions(app, cl);
  const Subcommands commands = AddSubcommands(app, cl);
  // ChooseCommand is asked only after a good parse. When Parse fails or a subcommand was given,
  // the checks below are skipped, since they concern a run of the game.
  if (!Parse(app, argc, argv, out, err, cl) || ChooseCommand(commands, cl, err)) return cl;

  RunOptions& o = cl.run;
  // Goes by the flag's presence, not its value: typing --fps with the default number still fixes
  // the step in a window.
  o.fixedWindowStep = flags.fps->count() > 0;
  std::string why = Validate(o, flags.at->count() > 0);
  // The values are parsed into a throwaway only to check them; o.settings keeps the texts for the
  // run. Once `why` is filled the rest are skipped, so the user sees the first problem found.
  PlayerSettings scratch;
  for (const auto& [key, value] : o.settings)
    if (why.empty())
      if (auto bad = Settings::Parse(key, value, scratch))
        why = "--" + std::string(Settings::Find(key)->flag) + ": " + *bad;
  if (!why.empty()) RefuseUsage(cl, err, why);
  return cl;
}

}  // namespace gf
