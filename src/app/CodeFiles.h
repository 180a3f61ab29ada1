// CodeFiles: what the run and ghost commands share when they hand codes
// in and out: a code read from a file or standard input, and a level's
// stored bytes read from a records store without changing it.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>

namespace gf {

// "standard input" for "-", else the file's name quoted: for messages.
std::string CodeSource(const std::string& file);

// The text of `file` ("-": `stdinStream`), at most `cap` + 1 bytes of it: an
// endless stream cannot fill memory, and an oversized code is still seen as
// oversized. Nothing when it cannot be read.
std::optional<std::string> ReadCodeText(const std::string& file, std::istream& stdinStream, size_t cap);

// What the records store at `prefsPath` (the default one when empty) keeps
// under `key`, read only: the file is never created, changed or moved.
// Nothing, with the message written to `err`, when the file is not a
// readable records store.
struct StoredBytes {
  bool stored = false;
  std::string bytes;
};
std::optional<StoredBytes> ReadStoredBytes(const std::string& prefsPath, const std::string& key, std::ostream& err);

}  // namespace gf
