/*
 * Takes a typed server address apart into scheme, host, port and base path, and puts it back
 * together in one canonical form. ParseServerUrl splits the text from left to right and stops at
 * the first fault, leaving the reason in `why`. NormalizeServerUrl parses and then joins the parts
 * again, so different spellings of an address come out the same.
 */
#include "board/client/Url.h"

#include <cctype>

namespace gf::board {

std::string ServerUrl::Origin() const {
  // A colon in the stored host means IPv6, whose brackets were taken off in parsing; they go back
  // on so the port can be told apart.
  const bool v6 = host.find(':') != std::string::npos;
  std::string out = std::string(tls ? "https://" : "http://") + (v6 ? "[" + host + "]" : host);
  // The scheme's usual port is dropped: https with 443 shows no port, https with 8480 ends in
  // ":8480".
  if (port != (tls ? 443 : 80)) out += ":" + std::to_string(port);
  return out;
}

std::optional<ServerUrl> ParseServerUrl(std::string_view text, std::string& why) {
  ServerUrl url;
  auto lower = [](std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  for (const char c : text)
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
      why = "the address has a space or a character outside plain ASCII";
      return std::nullopt;
    }
  const size_t colon = text.find("://");
  // Without "://" the scheme is empty and refused just below, so `colon` is a real position by the
  // time the rest is cut out.
  const std::string scheme = colon == std::string_view::npos ? "" : lower(text.substr(0, colon));
  if (scheme != "http" && scheme != "https") {
    why = "the address must start with http:// or https://";
    return std::nullopt;
  }
  url.tls = scheme == "https";
  std::string_view rest = text.substr(colon + 3);
  const size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  if (authority.find('@') != std::string_view::npos) {
    why = "the address must not hold a name or password";
    return std::nullopt;
  }
  if (path.find_first_of("?#") != std::string_view::npos || authority.find_first_of("?#") != std::string_view::npos) {
    why = "the address must not have a query or fragment";
    return std::nullopt;
  }
  std::string_view host = authority, port;
  if (!authority.empty() && authority[0] == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) {
      why = "the address has an unclosed '['";
      return std::nullopt;
    }
    // "[::1]:8480" gives host "::1" and port "8480".
    host = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') {
        why = "the address has something after its ']'";
        return std::nullopt;
      }
      port = after.substr(1);
    }
  } else if (const size_t c = authority.rfind(':'); c != std::string_view::npos) {
    host = authority.substr(0, c);
    port = authority.substr(c + 1);
  }
  if (host.empty()) {
    why = "the address has no host";
    return std::nullopt;
  }
  for (const char c : host)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' || c == '_')) {
      why = "the host name holds a character no host name has";
      return std::nullopt;
    }
  url.host = lower(host);
  url.port = url.tls ? 443 : 80;
  if (!port.empty()) {
    unsigned long value = 0;
    for (const char c : port) {
      // Checking the value before adding a digit keeps it under 655360, so a long run of digits
      // cannot overflow. "65536" gets through the loop and is refused after it, along with 0.
      if (!std::isdigit(static_cast<unsigned char>(c)) || value > 65535) {
        why = "the port must be a number from 1 to 65535";
        return std::nullopt;
      }
      value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    if (value == 0 || value > 65535) {
      why = "the port must be a number from 1 to 65535";
      return std::nullopt;
    }
    url.port = static_cast<uint16_t>(value);
  }
  // "/games//" becomes "/games" and "/" becomes empty, so a request target that begins with '/'
  // can be appended directly.
  std::string base(path);
  while (!base.empty() && base.back() == '/') base.pop_back();
  url.base = base;
  return url;
}

std::optional<std::string> NormalizeServerUrl(std::string_view text, std::string& why) {
  const auto url = ParseServerUrl(text, why);
  if (!url) return std::nullopt;
  return url->ToString();
}

}  // namespace gf::board
