// BoundedRead: how the game reads a file it did not write itself (settings,
// scenes, input scripts, ghost codes), and a JSON text from anywhere, with a
// cap on its size and on how deep its values nest. A broken or hostile
// input is then a message the caller acts on, never a stack overflow in a
// recursive walk or an allocation that aborts.
//
//   std::string text, error;
//   switch (ReadFileCapped(path, 1 << 20, text, error)) { ... }
//   Json j;
//   JsonReadError why;
//   if (!ParseJsonBounded(text, kMaxJsonDepth, j, why)) ... why.message
//
// The caps are per kind of file and stated where the file is read; the
// depth cap applies while parsing, so an over-deep text is never built.
// Never throws. Any thread.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace gf {

// Deep enough for anything the game writes (a scene needs 12 levels, the
// settings 2), shallow enough that every recursive walk of a value
// (copying, dumping, destroying, reading) stays far from the stack's end.
inline constexpr std::size_t kMaxJsonDepth = 256;

enum class ReadStatus {
  kRead,      // `text` holds the whole file
  kMissing,   // no such file
  kTooLarge,  // over the cap: nothing was kept
  kFailed,    // cannot be read: `error` says why ("Permission denied")
};

// Reads `fd` to its end, keeping at most `maxBytes`; an endless stream
// (/dev/zero, a pipe) stops one chunk past the cap. Does not close `fd`.
ReadStatus ReadCapped(int fd, std::size_t maxBytes, std::string& text, std::string& error);
// Opens `path` and reads it so. A regular file over the cap is refused from
// its size alone, without reading it.
ReadStatus ReadFileCapped(const std::string& path, std::size_t maxBytes, std::string& text, std::string& error);

struct JsonReadError {
  bool tooDeep = false;
  std::size_t byte = 0;  // 1-based offset of the character a syntax error stopped at
  std::string pointer;   // too deep: the JSON pointer of the first value past the cap
  std::string message;   // the parser's own words, or "nested deeper than N levels"
};

namespace detail {

// Builds the value as the parser would, refusing the first array or object
// past `maxDepth` (the top-level value is level 1) before it is built.
template <class Json>
class BoundedSax {
 public:
  BoundedSax(Json& out, std::size_t maxDepth, JsonReadError& error)
      : dom_(out, /*allow_exceptions=*/false), maxDepth_(maxDepth), error_(error) {}

  bool null() { return Done(dom_.null()); }
  bool boolean(bool v) { return Done(dom_.boolean(v)); }
  bool number_integer(typename Json::number_integer_t v) { return Done(dom_.number_integer(v)); }
  bool number_unsigned(typename Json::number_unsigned_t v) { return Done(dom_.number_unsigned(v)); }
  bool number_float(typename Json::number_float_t v, const typename Json::string_t& s) {
    return Done(dom_.number_float(v, s));
  }
  bool string(typename Json::string_t& v) { return Done(dom_.string(v)); }
  bool binary(typename Json::binary_t& v) { return Done(dom_.binary(v)); }
  bool start_object(std::size_t n) { return Open(false) && dom_.start_object(n); }
  bool key(typename Json::string_t& k) {
    levels_.back().key = k;
    return dom_.key(k);
  }
  bool end_object() { return Close(dom_.end_object()); }
  bool start_array(std::size_t n) { return Open(true) && dom_.start_array(n); }
  bool end_array() { return Close(dom_.end_array()); }
  template <class Exception>
  bool parse_error(std::size_t byte, const std::string& token, const Exception& e) {
    if (!error_.tooDeep) {
      error_.byte = byte;
      error_.message = e.what();
    }
    return dom_.parse_error(byte, token, e);
  }

 private:
  struct Level {
    bool array;
    std::size_t index = 0;
    std::string key;
  };
  bool Open(bool array) {
    if (levels_.size() + 1 > maxDepth_) {
      typename Json::json_pointer at;
      for (const Level& l : levels_) at = l.array ? at / l.index : at / l.key;
      error_.tooDeep = true;
      error_.pointer = at.to_string();
      error_.message = "nested deeper than " + std::to_string(maxDepth_) + " levels";
      return false;
    }
    levels_.push_back({array, 0, {}});
    return true;
  }
  bool Done(bool ok) {
    if (!levels_.empty() && levels_.back().array) ++levels_.back().index;
    return ok;
  }
  bool Close(bool ok) {
    levels_.pop_back();
    return Done(ok);
  }

  nlohmann::detail::json_sax_dom_parser<Json> dom_;
  std::size_t maxDepth_;
  JsonReadError& error_;
  std::vector<Level> levels_;
};

}  // namespace detail

// Parses `text` as one JSON value into `out`. False with `error` filled on
// a syntax error or a value nested deeper than `maxDepth`; `out` is then
// to be ignored.
template <class Json>
bool ParseJsonBounded(std::string_view text, std::size_t maxDepth, Json& out, JsonReadError& error) {
  error = {};
  out = Json();
  detail::BoundedSax<Json> sax(out, maxDepth, error);
  const bool ok = Json::sax_parse(text.begin(), text.end(), &sax, Json::input_format_t::json, /*strict=*/true);
  if (!ok) {
    if (error.message.empty()) error.message = "not JSON";
    out = Json();  // destroyed without recursion, whatever depth was reached
  }
  return ok;
}

}  // namespace gf
