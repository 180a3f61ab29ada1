// WebFiles: which file of the web build's folder a request names, and how
// to send it, for `gazeflight serve --web DIR`.
//
// Only regular files inside the folder are ever named: a target with "..",
// a hidden segment (".git"), a backslash or a NUL, or one whose real path
// (symbolic links followed) lies outside the folder is not found. "/" and
// any folder name its index.html. A precompressed twin (".br", ".gz") is
// sent instead when the browser accepts that encoding. Files are sent with
// "no-cache" and an ETag, so a browser asks again each time but a file that
// has not changed costs a 304.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace gf::board {

struct WebFile {
  int status = 404;         // 200, 301 (to `location`), 404
  std::string file;         // what to send (perhaps the .br or .gz twin)
  std::string contentType;  // of the file asked for, never of its twin
  std::string encoding;     // "br", "gzip" or empty
  std::string etag, location;
  uint64_t size = 0;
};

// `root` is the folder's canonical path.
WebFile FindWebFile(const std::string& root, std::string_view target, std::string_view acceptEncoding);

// Whether an Accept-Encoding header value accepts `coding` (a q of 0 refuses).
bool AcceptsEncoding(std::string_view header, std::string_view coding);

}  // namespace gf::board
