/*
 * Reports what a records file holds for each level, as a table or as one JSON object. RunRecords
 * takes a single report from Prefs::Read, sorts its entries by key prefix into a map of
 * LevelRecord, and prints from that map. The numeric records must go in first: a ghost or a
 * recorded run counts only for a level they have already added, while an imported rival can add a
 * level by itself. Reports that get as far as printing end in Finish, which turns a failed write
 * into an exit status.
 */
#include "app/RecordsCommand.h"

#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <string_view>

#include "engine/Runtime.h"
#include "engine/prefs/Prefs.h"
#include "play/GhostRun.h"
#include "play/HighScoreManager.h"
#include "replay/RunExport.h"

namespace gf {

namespace {

struct LevelRecord {
  // Kept apart from bestTime because a level can be listed for its attempts or a rival alone, with
  // no time to show.
  bool hasTime = false;
  double bestTime = 0;
  int medal = 0;
  int attempts = 0;
  int finishes = 0;
  size_t ghostSamples = 0;  // 0: no usable ghost
  float rivalTime = 0.f;    // an imported rival's finish time; 0: none
  size_t runFrames = 0;     // 0: no usable recording
};

// "highScoreLevel12" with prefix "highScoreLevel" -> 12; false for anything
// that is not the prefix followed by a positive level number.
bool LevelOf(std::string_view key, std::string_view prefix, int& level) {
  // A key shorter than the prefix gives a shorter substring and simply fails to match.
  if (key.substr(0, prefix.size()) != prefix) return false;
  const std::string_view num = key.substr(prefix.size());
  // Refusing a leading zero keeps one spelling for each level, so "07" cannot overwrite what "7"
  // stored. Trailing text such as "12b", or a number too big for an int, fails the checks below.
  if (num.empty() || num[0] == '0' || num[0] == '+' || num[0] == '-') return false;
  const auto [p, ec] = std::from_chars(num.data(), num.data() + num.size(), level);
  return ec == std::errc() && p == num.data() + num.size() && level > 0;
}

// 0 is also the default in LevelRecord, so a level with no medal record reads "none".
const char* MedalName(int medal) {
  switch (medal) {
    case 0: return "none";
    case 1: return "bronze";
    case 2: return "silver";
    case 3: return "gold";
    default: return "unknown";
  }
}

// The report goes to stdout; a full disk or a closed pipe there is the
// player's to know about, not a silent success.
int Finish(std::ostream& out, std::ostream& err) {
  // Cleared so that an old error is not given as the reason. If the stream had failed before this
  // flush, errno stays 0 and the message goes out without a reason.
  errno = 0;
  out.flush();
  if (out) return kExitOk;
  const int why = errno;
  err << "gazeflight: cannot write the records to standard output"
      << (why ? std::string(" (") + std::strerror(why) + ")" : std::string()) << "\n";
  return kExitWriteError;
}

}  // namespace

int RunRecords(const RecordsOptions& options, std::ostream& out, std::ostream& err) {
  Runtime runtime;  // the command's own state, dropped when it is done
  HighScoreManager::DeclareRecords();
  const std::string path = options.prefsPath.empty() ? Prefs::DefaultPath() : options.prefsPath;
  const Prefs::Report report = Prefs::Read(path);
  if (report.state == Prefs::Report::State::Unreadable) {
    err << "gazeflight: '" << path << "' is not a readable records database (" << report.reason
        << "); it was left as it is\n";
    return kExitLoadError;
  }
  // Warnings go to `err`, which keeps the JSON on `out` parseable.
  for (const std::string& w : report.warnings) err << "gazeflight: warning: " << w << "\n";
  // Ordered by number, so level 2 is printed before level 10; operator[] adds a level the first
  // time a record names it.
  std::map<int, LevelRecord> levels;
  for (const auto& [key, value] : report.records) {
    int level = 0;
    if (LevelOf(key, HighScoreManager::kHighScorePrefix, level)) {
      levels[level].hasTime = true;
      levels[level].bestTime = value;
    } else if (LevelOf(key, HighScoreManager::kProgressPrefix, level)) {
      levels[level].medal = static_cast<int>(value);  // validated: 1 to 3
    } else if (LevelOf(key, HighScoreManager::kAttemptsPrefix, level)) {
      levels[level].attempts = static_cast<int>(value);
    } else if (LevelOf(key, HighScoreManager::kFinishesPrefix, level)) {
      levels[level].finishes = static_cast<int>(value);
    }
  }
  for (const auto& [key, bytes] : report.blobs) {
    int level = 0;
    GhostRun ghost;
    std::string why;
    // LevelOf must come first, as it sets `level`. The contains test keeps a stray ghost from
    // adding a row, and a ghost that does not decode, or names another level than its key does,
    // leaves the count at 0.
    if (LevelOf(key, HighScoreManager::kGhostPrefix, level) && levels.contains(level) &&
        GhostRun::Decode(bytes, ghost, why) && ghost.level == level)
      levels[level].ghostSamples = ghost.samples.size();
    if (LevelOf(key, HighScoreManager::kRunPrefix, level) && levels.contains(level))
      levels[level].runFrames = replay::StoredRunFrames(level, bytes);
  }
  // A friend's run, imported: a level may hold one and nothing of its own.
  for (const auto& [key, bytes] : report.blobs) {
    int level = 0;
    GhostRun rival;
    std::string why;
    // No contains test here, so a rival alone adds a row: its best time is then null in the JSON
    // and "-" in the table.
    if (LevelOf(key, HighScoreManager::kRivalGhostPrefix, level) && GhostRun::Decode(bytes, rival, why) &&
        rival.level == level)
      levels[level].rivalTime = rival.finishTime;
  }

  // Comes before the tests for a missing file and for no levels, so JSON readers get an empty
  // "levels" array in both cases and not a sentence.
  if (options.json) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& [level, r] : levels) {
      nlohmann::ordered_json j;
      j["level"] = level;
      // A float best time, shown as the float it is (12.3, not 12.30000019).
      j["bestTime"] = r.hasTime ? nlohmann::ordered_json(std::stod(fmt::format("{}", static_cast<float>(r.bestTime))))
                                : nlohmann::ordered_json(nullptr);
      j["medal"] = r.medal;
      j["medalName"] = MedalName(r.medal);
      j["attempts"] = r.attempts;
      j["finishes"] = r.finishes;
      j["ghost"] = r.ghostSamples;
      j["run"] = r.runFrames;
      // Left out when there is no rival, unlike bestTime, which is always present and may be null.
      if (r.rivalTime > 0.f) j["rival"] = std::stod(fmt::format("{}", r.rivalTime));
      list.push_back(std::move(j));
    }
    out << nlohmann::ordered_json{{"levels", std::move(list)}}.dump() << "\n";
    return Finish(out, err);
  }
  if (report.state == Prefs::Report::State::Missing) {
    out << "No records yet (there is no records file at '" << path << "').\n";
    return Finish(out, err);
  }
  // The file exists here but gave no level to list.
  if (levels.empty()) {
    out << "No records yet.\n";
    return Finish(out, err);
  }
  out << fmt::format("{:<7}{:>10}  {:<8}{:>9}{:>10}\n", "Level", "Best time", "Medal", "Attempts", "Finishes");
  for (const auto& [level, r] : levels) {
    const std::string time = r.hasTime ? fmt::format("{:.2f}", r.bestTime) : "-";
    out << fmt::format("{:<7}{:>10}  {:<8}{:>9}{:>10}\n", level, time, MedalName(r.medal), r.attempts, r.finishes);
  }
  // Rivals follow in lines of their own, so the table's columns stay the same with or without
  // them.
  for (const auto& [level, r] : levels)
    if (r.rivalTime > 0.f) out << fmt::format("Level {} has a rival to race, imported: {:.2f}\n", level, r.rivalTime);
  return Finish(out, err);
}

}  // namespace gf
