/*
 * Turns a request target into the file to send, with its type, encoding, size and ETag.
 * FindWebFile drops the query, decodes the percent escapes, checks the decoded path segment by
 * segment, and only then touches the disk. The result starts as a 404, so each early return means
 * "not found" unless the status was set before it. The file and any compressed twin must both pass
 * RegularFile and Inside.
 */
#include "board/WebFiles.h"

#include <sys/stat.h>

#include <cctype>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace gf::board {

namespace {

// Looks from the last dot on, and case counts: ".HTML" matches nothing and is sent as plain bytes.
const char* ContentType(std::string_view path) {
  const size_t dot = path.rfind('.');
  const std::string_view ext = dot == std::string_view::npos ? std::string_view() : path.substr(dot);
  struct Type {
    std::string_view ext;
    const char* type;
  };
  static constexpr Type kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".json", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".css", "text/css; charset=utf-8"},
      {".txt", "text/plain; charset=utf-8"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".wav", "audio/wav"},
      {".ogg", "audio/ogg"},
      {".ttf", "font/ttf"},
  };
  for (const Type& t : kTypes)
    if (t.ext == ext) return t.type;
  return "application/octet-stream";
}

bool RegularFile(const std::string& path, struct stat& st) {
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Empty when the path cannot be resolved, which Inside then refuses.
std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// A shared prefix is not enough: with root "/srv/web", the path "/srv/web2/x" has '2' and not '/'
// at index 8 and is refused. Root "/" is let through separately because it already ends in the
// separator.
bool Inside(const std::string& root, const std::string& real) {
  return !real.empty() && real.size() > root.size() && real.compare(0, root.size(), root) == 0 &&
         (real[root.size()] == '/' || root == "/");
}

}  // namespace

// The first item that names the coding decides: "gzip;q=0, br" refuses gzip and accepts br. Only
// the header's side is lowercased, so `coding` must be given in lower case. A "*" is not treated
// as a wildcard.
bool AcceptsEncoding(std::string_view header, std::string_view coding) {
  size_t start = 0;
  while (start <= header.size()) {
    size_t end = header.find(',', start);
    if (end == std::string_view::npos) end = header.size();
    std::string_view item = header.substr(start, end - start);
    start = end + 1;
    const size_t semi = item.find(';');
    std::string_view name = item.substr(0, semi);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (name.size() != coding.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size(); ++i)
      same = same && std::tolower(static_cast<unsigned char>(name[i])) == coding[i];
    if (!same) continue;
    if (semi == std::string_view::npos) return true;
    std::string_view params = item.substr(semi + 1);
    const size_t q = params.find("q=");
    if (q == std::string_view::npos) return true;
    return std::strtod(std::string(params.substr(q + 2)).c_str(), nullptr) > 0;
  }
  return false;
}

WebFile FindWebFile(const std::string& root, std::string_view target, std::string_view acceptEncoding) {
  WebFile out;
  // The query is cut before decoding, so an escaped "%3F" stays part of the file name.
  std::string_view raw = target.substr(0, target.find('?'));
  if (raw.empty() || raw.front() != '/') return out;
  std::string path;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '%') {
      path += raw[i];
      continue;
    }
    // Both hex digits must be there: a target ending in "%4" is not found.
    if (i + 2 >= raw.size() || !std::isxdigit(static_cast<unsigned char>(raw[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(raw[i + 2])))
      return out;
    // Decoded once only: "%252e" becomes the literal text "%2e". The checks below see the decoded
    // path, so "/%2e%2e/x" is refused as "/../x".
    path += static_cast<char>(std::strtol(std::string(raw.substr(i + 1, 2)).c_str(), nullptr, 16));
    i += 2;
  }
  // Segment by segment: nothing that climbs, hides or smuggles a separator.
  size_t start = 1;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string_view seg = std::string_view(path).substr(start, end - start);
    // Refusing empty segments also keeps "//host" out of the redirect below, where a browser would
    // take it for another server.
    if (seg.empty() || seg.front() == '.') return out;
    for (const char c : seg)
      if (c == '\\' || c == '\0') return out;
    start = end + 1;
  }
  std::string file = root + path;
  struct stat st {};
  if (path.back() == '/') {
    file += "index.html";
  } else if (::stat(file.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    // The redirect to the slash form makes relative links in the folder's index.html resolve
    // inside that folder.
    out.status = 301;
    out.location = path + "/";
    return out;
  }
  if (!RegularFile(file, st) || !Inside(root, RealPath(file))) return out;
  out.status = 200;
  // Set before the twin is chosen, since "app.js.br" would no longer match ".js".
  out.contentType = ContentType(file);
  out.file = file;
  out.size = static_cast<uint64_t>(st.st_size);
  // Brotli is tried first and wins whenever both are accepted, whatever their q values.
  for (const auto& [coding, suffix] : {std::pair<const char*, const char*>{"br", ".br"}, {"gzip", ".gz"}}) {
    struct stat twin {};
    if (AcceptsEncoding(acceptEncoding, coding) && RegularFile(file + suffix, twin) &&
        Inside(root, RealPath(file + suffix))) {
      out.file = file + suffix;
      out.encoding = coding;
      // The ETag below is made from `st`, so it must describe the file really sent.
      st = twin;
      out.size = static_cast<uint64_t>(twin.st_size);
      break;
    }
  }
  char etag[80];
  // Size and modification time in hex, then the encoding: a 4096-byte brotli twin gives
  // "1000-<time>-br". The suffix keeps the tags of the plain and compressed forms apart.
  std::snprintf(
      etag, sizeof etag, "\"%" PRIx64 "-%" PRIx64 "%s%s\"", static_cast<uint64_t>(st.st_size),
      static_cast<uint64_t>(st.st_mtim.tv_sec) * uint64_t{1000000000} + static_cast<uint64_t>(st.st_mtim.tv_nsec),
      out.encoding.empty() ? "" : "-", out.encoding.c_str());
  out.etag = etag;
  return out;
}

}  // namespace gf::board
