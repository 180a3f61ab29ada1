/*
 * Fetches code text and stored bytes, with an empty optional meaning failure. The two readers
 * share no state: ReadCodeText fails silently, leaving the message to its caller, while
 * ReadStoredBytes explains itself on `err`.
 */
#include "app/CodeFiles.h"

#include <fstream>
#include <istream>
#include <ostream>

#include "engine/prefs/Prefs.h"
#include "play/HighScoreManager.h"

namespace gf {

namespace {

bool ReadCapped(std::istream& in, size_t cap, std::string& text) {
  text.assign(cap + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  // Input that ends early sets eofbit and failbit but not badbit, so short or empty text still
  // succeeds: with cap 4, "abc" fills 3 of the 5 bytes asked for and is trimmed to 3.
  return !in.bad();
}

}  // namespace

std::string CodeSource(const std::string& file) { return file == "-" ? "standard input" : "'" + file + "'"; }

std::optional<std::string> ReadCodeText(const std::string& file, std::istream& stdinStream, size_t cap) {
  std::string text;
  if (file == "-") {
    if (!ReadCapped(stdinStream, cap, text)) return std::nullopt;
  } else {
    std::ifstream in(file, std::ios::binary);
    if (!in || !ReadCapped(in, cap, text)) return std::nullopt;
  }
  return text;
}

std::optional<StoredBytes> ReadStoredBytes(const std::string& prefsPath, const std::string& key, std::ostream& err) {
  HighScoreManager::DeclareRecords();
  const std::string path = prefsPath.empty() ? Prefs::DefaultPath() : prefsPath;
  const Prefs::Report report = Prefs::Read(path);
  if (report.state == Prefs::Report::State::Unreadable) {
    err << "gazeflight: '" << path << "' is not a readable records database (" << report.reason << ")\n";
    return std::nullopt;
  }
  // From here a key that isn't found is no error: the result comes back with stored false and no
  // bytes, distinct from nullopt.
  StoredBytes found;
  for (const auto& [k, b] : report.blobs)
    if (k == key) {
      found.stored = true;
      found.bytes = b;
    }
  return found;
}

}  // namespace gf
