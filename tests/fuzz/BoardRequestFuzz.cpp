// The board's reading of what a client sends, under hostile bytes: the
// method and target of a request (paths, queries, cursors), its key and its
// JSON body, and the names in it. Any input is either refused with a JSON
// error of a client-error status or understood; and what is understood
// holds together: a cursor read back is the one written, a name made
// normal stays the same name when made normal again, a file named for the
// web folder lies inside it.
//
// Input: METHOD '\n' TARGET '\n' AUTHORIZATION '\n' BODY.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "FuzzLines.h"
#include "board/Api.h"
#include "board/Names.h"
#include "board/WebFiles.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "BoardRequestFuzz: %s\n", what);
  std::abort();
}

using gf::fuzz::Line;

void CheckError(const gf::board::Response& r) {
  if (r.status < 400 || r.status > 499) Fail("a refusal that is not a client error");
  if (r.body.find("{\"error\":") != 0) Fail("a refusal without a JSON error");
}

void CheckName(std::string_view raw) {
  std::string why;
  const auto n = gf::board::NormalizePlayerName(raw, why);
  if (!n) return;
  const auto again = gf::board::NormalizePlayerName(*n, why);
  if (!again || *again != *n || gf::board::FoldPlayerName(*again) != gf::board::FoldPlayerName(*n))
    Fail("a name that changes when re-read");
}

void CheckCursor(const std::string& text) {
  const auto key = gf::board::DecodeCursor(text);
  if (!key) return;
  const auto back = gf::board::DecodeCursor(gf::board::EncodeCursor(*key));
  if (!back || !(*back == *key)) Fail("a cursor that does not read back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::string_view method = Line(in), target = Line(in), authorization = Line(in), body = in;

  const auto route = gf::board::ParseRoute(method, target);
  if (const auto* error = std::get_if<gf::board::Response>(&route)) {
    CheckError(*error);
  } else {
    const auto& r = std::get<gf::board::Route>(route);
    if (r.limit < 1 || r.limit > 100) Fail("a page size outside 1 to 100");
    CheckCursor(r.after);
    CheckCursor(r.before);
    CheckName(r.name);
  }
  CheckCursor(std::string(target));
  CheckName(target);

  const auto submission = gf::board::ParseSubmission(body);
  if (const auto* error = std::get_if<gf::board::Response>(&submission))
    CheckError(*error);
  else
    CheckName(std::get<gf::board::Submission>(submission).player);

  if (const auto key = gf::board::BearerKey(authorization)) {
    if (key->size() < 16 || key->size() > 128) Fail("a key of the wrong length");
    for (const char c : *key)
      if (c < 0x21 || c > 0x7E) Fail("a key with a character outside printable ASCII");
  }

  // A folder that does not exist: only the path rules are exercised.
  const gf::board::WebFile file = gf::board::FindWebFile("/nonexistent-board-web", target, authorization);
  if (file.status == 200 && file.file.rfind("/nonexistent-board-web/", 0) != 0) Fail("a file outside the folder");
  return 0;
}
