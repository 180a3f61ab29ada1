/*
 * Makes, checks and stores the key sent with a player's runs. PlayerKeyForSending returns the
 * stored key if UsablePlayerKey accepts it; otherwise it has MakePlayerKey turn fresh bytes from
 * FillRandom into hex and stores the result.
 */
#include "board/client/PlayerKey.h"

#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>

#include "engine/Log.h"
#include "engine/prefs/Prefs.h"

namespace gf::board {

namespace {

bool FillRandom(unsigned char* out, size_t n) {
#ifdef __EMSCRIPTEN__
  // The browser's crypto.getRandomValues, which is what getentropy is here.
  return getentropy(out, n) == 0;
#endif
  size_t got = 0;
  // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop goes on
  // from what it has. Any other error falls through to /dev/urandom, which fills the whole buffer
  // again.
  while (got < n) {
    const ssize_t r = getrandom(out + got, n - got, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    got += static_cast<size_t>(r);
  }
  if (got == n) return true;
  std::ifstream urandom("/dev/urandom", std::ios::binary);
  return urandom.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n)) &&
         urandom.gcount() == static_cast<std::streamsize>(n);
}

}  // namespace

std::optional<std::string> MakePlayerKey() {
  unsigned char bits[16];
  if (!FillRandom(bits, sizeof bits)) return std::nullopt;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  for (const unsigned char b : bits) {
    // High half first: the byte 0xA7 becomes "a7", and 16 bytes become 32 digits.
    key += kHex[b >> 4];
    key += kHex[b & 15];
  }
  return key;
}

bool UsablePlayerKey(std::string_view key) {
  if (key.size() < 16 || key.size() > 128) return false;
  for (const char c : key)
    if (c < 0x21 || c > 0x7E) return false;
  return true;
}

std::optional<std::string> PlayerKeyForSending() {
  const std::string stored = Prefs::GetBlob(kPlayerKeyRecord);
  if (UsablePlayerKey(stored)) return stored;
  // An empty record is an ordinary first use and gets a key without a warning.
  if (!stored.empty())
    Debug::Warning("the stored board key is damaged; making a new one (the board will see a new player)");
  auto key = MakePlayerKey();
  if (!key) {
    Debug::Warning("the system gave no random bytes for a board key; runs stay queued");
    return std::nullopt;
  }
  Prefs::SetBlob(kPlayerKeyRecord, *key);
  return key;
}

}  // namespace gf::board
