/*
 * Turns an HTTP request for the board into a response. ParseRoute first reduces method and target
 * to a Route or a ready error, and Api::Handle dispatches on its kind. Reads and deletions go to
 * the store and are answered on the calling thread. A submitted run passes the rate limiter and
 * the cheap checks there, then waits in a WorkPool queue until a worker verifies, stores and
 * answers it. The reply callback can therefore run on another thread after Handle has returned,
 * and the store, the config and its verify function are used from several threads.
 */
#include "board/Api.h"

#include <openssl/evp.h>

#include <cctype>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>

#include "board/Names.h"
#include "engine/BoundedRead.h"

namespace gf::board {

namespace {

using Json = nlohmann::ordered_json;

// Messages may quote bytes decoded from the path, such as "%FF", which are not valid UTF-8. The
// replace handler swaps them for U+FFFD, where the default handler would throw.
Response JsonResponse(int status, const Json& body) {
  Response r;
  r.status = status;
  r.body = body.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  return r;
}

// Accepts digits only: no sign, no space, not empty. Leaves `out` untouched when it refuses.
bool ParseDigits(std::string_view s, int64_t& out) {
  // Eighteen digits always fit an int64_t, whose largest value has nineteen, so the conversion
  // below cannot overflow.
  if (s.empty() || s.size() > 18) return false;
  for (const char c : s)
    if (c < '0' || c > '9') return false;
  std::from_chars(s.data(), s.data() + s.size(), out);
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX decoding; '+' is a space only in a query. False for a broken escape.
bool PercentDecode(std::string_view in, bool query, std::string& out) {
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (c == '%') {
      // Both digits must lie inside the input: "%41" gives 'A', while "%4" at the end is refused.
      if (i + 2 >= in.size()) return false;
      const int hi = HexDigit(in[i + 1]), lo = HexDigit(in[i + 2]);
      if (hi < 0 || lo < 0) return false;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (c == '+' && query) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return true;
}

// Gives one part more than there are separators, empty ones included: "a//b" yields "a", "" and
// "b", and an empty input yields one empty part. The parts are views into `s`, which must outlive
// them.
std::vector<std::string_view> Split(std::string_view s, char by) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = s.find(by, start);
    parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// HTTP asks a 405 to name the methods that would work, so the list goes in the Allow header as
// well as in the message.
Response MethodNotAllowed(const char* allow) {
  Response r = JsonError(405, std::string("use ") + allow);
  r.headers.emplace_back("Allow", allow);
  return r;
}

// The folded form of a name as typed in a path or a query; nothing for a
// name no player could have.
std::optional<std::string> FoldedName(std::string_view raw) {
  std::string why;
  const auto name = NormalizePlayerName(raw, why);
  if (!name) return std::nullopt;
  return FoldPlayerName(*name);
}

// A run's seconds as the board keeps them: to the microsecond, so a time
// reads back as written ("12.345678", not its float's seventeen digits).
double BoardSeconds(double s) { return std::round(s * 1e6) / 1e6; }

}  // namespace

Response JsonError(int status, std::string_view message) {
  return JsonResponse(status, Json{{"error", std::string(message)}});
}

// "/api" must be the whole target or be followed by a slash, so "/apix" does not count.
bool IsApiTarget(std::string_view target) { return target == "/api" || target.rfind("/api/", 0) == 0; }

// Checks the form of a request without touching the store. Numbers in the path are checked before
// the method, so a bad run or level number is a 404 whatever the method, OPTIONS included.
std::variant<Route, Response> ParseRoute(std::string_view method, std::string_view target) {
  const size_t q = target.find('?');
  const std::string_view path = target.substr(0, q);
  const std::string_view query = q == std::string_view::npos ? std::string_view() : target.substr(q + 1);
  constexpr std::string_view kPrefix = "/api/v1/";
  if (path.rfind(kPrefix, 0) != 0) return JsonError(404, "no such API: the board's API is under /api/v1/");
  std::vector<std::string> segments;
  // Splitting comes before decoding, so an escaped slash (%2F) stays inside its segment instead of
  // making a new one.
  for (const std::string_view raw : Split(path.substr(kPrefix.size()), '/')) {
    std::string decoded;
    if (!PercentDecode(raw, false, decoded)) return JsonError(400, "a broken %-escape in the path");
    segments.push_back(std::move(decoded));
  }
  // "health/" splits into "health" and "", and loses the empty part. A bare "/api/v1/" keeps its
  // single empty segment, which matches no shape below.
  if (!segments.empty() && segments.back().empty() && segments.size() > 1) segments.pop_back();  // a trailing '/'

  Route route;
  // Matches the number of segments and each literal; "*" accepts any segment, even an empty one,
  // so the caller must still check what it holds.
  const auto is = [&](std::initializer_list<const char*> shape) {
    if (segments.size() != shape.size()) return false;
    size_t i = 0;
    for (const char* s : shape) {
      if (*s != '*' && segments[i] != s) return false;
      ++i;
    }
    return true;
  };
  const bool get = method == "GET" || method == "HEAD";
  const bool preflight = method == "OPTIONS";
  // Ends a matched path in one of three ways: a preflight for OPTIONS, a 405 for a wrong method,
  // or the route. It returns a copy of `route`, so the fields must be filled in before the call.
  const auto want = [&](Route::Kind kind, const char* allow, bool ok) -> std::variant<Route, Response> {
    if (preflight) {
      route.kind = Route::Kind::Preflight;
      // A preflight has no player, so `name` carries the allowed methods to Handle, which puts
      // them in Access-Control-Allow-Methods.
      route.name = allow;
      return route;
    }
    if (!ok) return MethodNotAllowed(allow);
    route.kind = kind;
    return route;
  };

  int64_t number = 0;
  if (is({"health"})) return want(Route::Kind::Health, "GET, HEAD", get);
  if (is({"runs"})) return want(Route::Kind::Submit, "POST", method == "POST");
  if (is({"runs", "*"}) || is({"runs", "*", "ghost"})) {
    if (!ParseDigits(segments[1], number) || number < 1) return JsonError(404, "no run " + segments[1]);
    route.id = number;
    // The two shapes share the id check and differ only in length: three segments means the ghost,
    // two the run's code.
    return want(segments.size() == 3 ? Route::Kind::Ghost : Route::Kind::RunCode, "GET, HEAD", get);
  }
  if (is({"players", "*"})) {
    route.name = segments[1];
    return want(Route::Kind::DeletePlayer, "DELETE", method == "DELETE");
  }
  if (!is({"levels", "*", "board"})) return JsonError(404, "no such API");
  // The upper bound keeps the cast to int below in range. Whether the game has such a level is
  // decided in Board, which knows the level list.
  if (!ParseDigits(segments[1], number) || number < 1 || number > 1000000)
    return JsonError(404, "no level " + segments[1]);
  route.level = static_cast<int>(number);

  std::map<std::string, std::string> params;
  if (!query.empty())
    for (const std::string_view pair : Split(query, '&')) {
      if (pair.empty()) continue;
      const size_t eq = pair.find('=');
      std::string key, value;
      // Key and value are decoded before they are compared, so "limit=5&%6Cimit=9" counts as the
      // same key given twice. A pair without '=' gets an empty value.
      if (!PercentDecode(pair.substr(0, eq), true, key) ||
          !PercentDecode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1), true, value))
        return JsonError(400, "a broken %-escape in the query");
      if (!params.emplace(key, value).second) return JsonError(400, "'" + key + "' is given twice");
    }
  if (auto it = params.find("limit"); it != params.end()) {
    if (!ParseDigits(it->second, number) || number < 1 || number > 100)
      return JsonError(400, "limit must be a whole number from 1 to 100");
    route.limit = static_cast<int>(number);
  }
  // Each of the three picks a different page, so at most one may be given. An empty `after` or
  // `before` still counts here, though Board then serves the top of the list.
  int ways = 0;
  if (auto it = params.find("after"); it != params.end()) route.after = it->second, ++ways;
  if (auto it = params.find("before"); it != params.end()) route.before = it->second, ++ways;
  if (auto it = params.find("around"); it != params.end()) route.name = it->second, route.around = true, ++ways;
  if (ways > 1) return JsonError(400, "give one of after, before and around");
  return want(Route::Kind::Board, "GET, HEAD", get);
}

// Checks only the types of the two fields; the name's rules and the run itself are checked in
// Submit. Other fields are ignored.
std::variant<Submission, Response> ParseSubmission(std::string_view body) {
  // A submission is one flat object: anything deeper is refused while it
  // is parsed, before a body of brackets is built into millions of values.
  constexpr size_t kMaxBodyDepth = 4;
  Json j;
  JsonReadError why;
  if (!ParseJsonBounded(body, kMaxBodyDepth, j, why))
    return JsonError(400, "the body must be a JSON object" + (why.tooDeep ? " (" + why.message + ")" : std::string()));
  if (!j.is_object()) return JsonError(400, "the body must be a JSON object");
  const auto player = j.find("player"), run = j.find("run");
  if (player == j.end() || !player->is_string()) return JsonError(400, "\"player\" must be a string");
  if (run == j.end() || !run->is_string()) return JsonError(400, "\"run\" must be a string (a gfrun1: code)");
  return Submission{player->get<std::string>(), run->get<std::string>()};
}

// Takes the scheme in any letter case and spaces around the key. What remains must be 16 to 128
// visible ASCII characters with no space inside; anything else is treated like a missing key.
std::optional<std::string> BearerKey(std::string_view authorization) {
  constexpr std::string_view kScheme = "Bearer ";
  if (authorization.size() < kScheme.size()) return std::nullopt;
  for (size_t i = 0; i < kScheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(authorization[i])) !=
        std::tolower(static_cast<unsigned char>(kScheme[i])))
      return std::nullopt;
  std::string_view key = authorization.substr(kScheme.size());
  while (!key.empty() && key.front() == ' ') key.remove_prefix(1);
  while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
  if (key.size() < 16 || key.size() > 128) return std::nullopt;
  for (const char c : key)
    if (c < 0x21 || c > 0x7E) return std::nullopt;
  return std::string(key);
}

// "<seconds' 64 bits in hex>-<micros>-<id>": opaque to clients, exact
// (no decimal rounding), and checked strictly on the way back in.
std::string EncodeCursor(const EntryKey& key) {
  // memcpy takes the double's bits as they are. 12.5 seconds at 1500000 micros with id 7 becomes
  // "4029000000000000-1500000-7".
  uint64_t bits = 0;
  std::memcpy(&bits, &key.seconds, sizeof bits);
  // The longest text is 16 hex digits, two dashes and two 20-character numbers, 58 characters and
  // the terminator.
  char buf[80];
  std::snprintf(buf, sizeof buf, "%016" PRIx64 "-%" PRId64 "-%" PRId64, bits, key.atMicros, key.id);
  return buf;
}

// Reverses EncodeCursor. Exactly three parts are required, so a minus sign in either number makes
// a fourth part and is refused.
std::optional<EntryKey> DecodeCursor(std::string_view cursor) {
  const auto parts = Split(cursor, '-');
  if (parts.size() != 3 || parts[0].size() != 16) return std::nullopt;
  uint64_t bits = 0;
  for (const char c : parts[0]) {
    const int d = HexDigit(c);
    // HexDigit takes both cases, but EncodeCursor writes only small letters, so capitals are
    // refused here.
    if (d < 0 || (c >= 'A' && c <= 'F')) return std::nullopt;
    bits = bits * 16 + static_cast<uint64_t>(d);
  }
  EntryKey key;
  std::memcpy(&key.seconds, &bits, sizeof bits);
  // Sixteen hex digits can also spell infinity or NaN, and NaN has no place in an ordering by
  // time.
  if (!std::isfinite(key.seconds) || !ParseDigits(parts[1], key.atMicros) || !ParseDigits(parts[2], key.id))
    return std::nullopt;
  return key;
}

// Gives 64 lowercase hex characters. Keys are stored and compared in this form, and run codes are
// looked up by it.
std::string Sha256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < size; ++i) {
    // The high half of the byte goes first: 0x2f is written "2f".
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

// Writes UTC cut down to the millisecond: 1500999 micros gives "1970-01-01T00:00:01.500Z".
std::string IsoTime(int64_t micros) {
  const std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>((micros / 1000) % 1000));
  return buf;
}

// A token bucket for each address: a run costs one token, tokens come back at perSecond_, and
// burst_ is the most a bucket holds. Returns 0 when the run may go on, otherwise the whole seconds
// to wait, at least 1.
int RateLimiter::Take(const std::string& address, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  // Full buckets are forgotten now and then, so a scan of many addresses
  // does not grow the map without end.
  if (buckets_.size() > 10000)
    std::erase_if(buckets_, [&](const auto& b) {
      // A bucket that would be full by now acts just like a new one, so dropping it changes no
      // answer.
      return b.second.tokens + std::chrono::duration<double>(now - b.second.at).count() * perSecond_ >= burst_;
    });
  // A new address starts with a full bucket; for a known one try_emplace leaves the stored bucket
  // alone.
  auto [it, fresh] = buckets_.try_emplace(address, Bucket{static_cast<double>(burst_), now});
  Bucket& b = it->second;
  // Tokens are worked out from the time since the last call, so no timer has to refill them.
  b.tokens = std::min<double>(burst_, b.tokens + std::chrono::duration<double>(now - b.at).count() * perSecond_);
  b.at = now;
  if (b.tokens >= 1) {
    b.tokens -= 1;
    return 0;
  }
  // Rounds up so that a whole token is there after the wait: with 0.25 tokens and 0.5 a second,
  // 0.75 / 0.5 = 1.5 becomes 2.
  return std::max(1, static_cast<int>(std::ceil((1 - b.tokens) / perSecond_)));
}

// A negative limit becomes 0 before the cast, which would otherwise make it enormous; with 0 each
// job is refused. At least one thread is started.
WorkPool::WorkPool(int threads, int queueLimit) : limit_(static_cast<size_t>(std::max(0, queueLimit))) {
  for (int i = 0; i < std::max(1, threads); ++i) threads_.emplace_back([this] { Work(); });
}

// Jobs already queued are still run before the threads are joined, so destruction can take as long
// as the remaining verifications.
WorkPool::~WorkPool() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex, so a worker cannot test the condition, miss this change and then sleep
    // through the notification.
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

// Never waits for room: false means the queue is full and the job has been dropped. The limit
// counts waiting jobs, not those already running.
bool WorkPool::TryPost(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (queue_.size() >= limit_) return false;
    queue_.push_back(std::move(job));
  }
  wake_.notify_one();
  return true;
}

void WorkPool::Work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      // The wait ends with an empty queue only when stopping, so this is the way out, reached once
      // the queue is drained.
      if (queue_.empty()) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs with the mutex released, so other workers and TryPost are not held up by a long
    // verification.
    job();
  }
}

Api::Api(Store& store, Config config)
    : store_(store),
      config_(std::move(config)),
      limiter_(config_.perMinute, config_.burst),
      pool_(config_.verifyThreads, config_.verifyQueue) {}

// Microseconds since the Unix epoch, from the config's clock when one is set.
int64_t Api::Now() const {
  if (config_.now) return config_.now();
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Levels count from 1, the list from 0. A time equal to a limit still earns the medal.
const char* Api::Medal(int level, double seconds) const {
  if (level < 1 || level > static_cast<int>(config_.levels.size())) return "None";
  const MedalTimes& t = config_.levels[level - 1];
  // A gold time held as the float 20.3 lies slightly under 20.3, so a run of 20.3 compared as a
  // double would miss it; as a float it is equal and earns Gold.
  const float s = static_cast<float>(seconds);  // the game's own comparison, in floats
  if (s <= t.gold) return "Gold";
  if (s <= t.silver) return "Silver";
  if (s <= t.bronze) return "Bronze";
  return "None";
}

void Api::Handle(const Request& request, std::function<void(Response)> reply) {
  auto parsed = ParseRoute(request.method, request.target);
  if (auto* error = std::get_if<Response>(&parsed)) return reply(std::move(*error));
  const Route& route = std::get<Route>(parsed);
  try {
    switch (route.kind) {
      case Route::Kind::Preflight: {
        Response r;
        // A 204 carries no body, so the content type is cleared too.
        r.status = 204;
        r.contentType.clear();
        r.headers = {{"Access-Control-Allow-Methods", route.name},
                     {"Access-Control-Allow-Headers", "Authorization, Content-Type"},
                     {"Access-Control-Max-Age", "86400"}};
        return reply(std::move(r));
      }
      case Route::Kind::Health: {
        const bool ok = store_.Ping();
        return reply(JsonResponse(ok ? 200 : 503,
                                  Json{{"ok", ok}, {"store", store_.kind()}, {"simulation", config_.simulation}}));
      }
      case Route::Kind::Board: return reply(Board(route));
      case Route::Kind::RunCode: return reply(Text(store_.RunCode(route.id)));
      case Route::Kind::Ghost: return reply(Text(store_.Ghost(route.id)));
      case Route::Kind::DeletePlayer: return reply(Delete(route, request));
      case Route::Kind::Submit: return Submit(request, std::move(reply));
    }
  } catch (const DbError& e) {
    std::fprintf(stderr, "gazeflight: serve: the board's database failed: %s\n", e.what());
    return reply(JsonError(503, "the board's database is not answering; try again shortly"));
  }
}

Response Api::Text(std::optional<std::string> text) {
  if (!text) return JsonError(404, "no such run");
  Response r;
  r.contentType = "text/plain; charset=utf-8";
  r.body = std::move(*text) + "\n";
  return r;
}

// Serves one page, best first, in one of three ways: around a name, before a cursor, or after a
// cursor, which without one starts at the top.
Response Api::Board(const Route& route) {
  const int level = route.level;
  if (level > static_cast<int>(config_.levels.size())) return JsonError(404, "no level " + std::to_string(level));
  const int limit = route.limit;
  std::vector<Entry> page;
  if (route.around) {
    const auto folded = FoldedName(route.name);
    // A name no player could have gets the same 404 as one with no entry on this level.
    std::optional<Entry> at = folded ? store_.EntryOf(level, *folded) : std::nullopt;
    if (!at) return JsonError(404, "no entry for that name on level " + std::to_string(level));
    // As many above as below where the board allows, the rest on the other side.
    auto above = store_.Before(level, at->key, limit - 1);
    // Either side may have to fill the whole page alone, so both are asked for limit - 1 rows. The
    // entry itself is added between them, so neither list may contain it.
    auto below = store_.After(level, at->key, limit - 1);
    const size_t half = static_cast<size_t>(limit - 1) / 2;
    // With limit 10 there are 9 places to share and half is 4. Full lists on both sides give 4
    // above and 5 below; only 2 below gives 7 above. The subtraction relies on After returning no
    // more rows than asked for, as it is unsigned.
    const size_t takeAbove = std::min(above.size(), std::max(half, static_cast<size_t>(limit - 1) - below.size()));
    const size_t takeBelow = std::min(below.size(), static_cast<size_t>(limit - 1) - takeAbove);
    // `above` starts with the row nearest the entry, so its first takeAbove rows are copied in
    // reverse to read best first.
    page.assign(above.rend() - static_cast<long>(takeAbove), above.rend());
    page.push_back(*at);
    page.insert(page.end(), below.begin(), below.begin() + static_cast<long>(takeBelow));
  } else if (!route.before.empty()) {
    const auto from = DecodeCursor(route.before);
    if (!from) return JsonError(400, "that cursor is not one of this board's");
    auto rows = store_.Before(level, *from, limit);
    // Before lists the rows nearest the cursor first; reversing them puts the page in board order.
    page.assign(rows.rbegin(), rows.rend());
  } else {
    std::optional<EntryKey> from;
    if (!route.after.empty()) {
      from = DecodeCursor(route.after);
      if (!from) return JsonError(400, "that cursor is not one of this board's");
    }
    page = store_.After(level, from, limit);
  }

  Json entries = Json::array();
  Json next = nullptr, prev = nullptr;
  if (!page.empty()) {
    // Only the first row's rank is looked up; the rest count on from it, so equal times still get
    // different ranks.
    const int64_t first = store_.RankOf(level, page.front().key);
    const int64_t count = store_.Count(level);
    for (size_t i = 0; i < page.size(); ++i) {
      const Entry& e = page[i];
      entries.push_back(Json{{"rank", first + static_cast<int64_t>(i)},
                             {"player", e.player},
                             {"seconds", e.key.seconds},
                             {"medal", Medal(level, e.key.seconds)},
                             {"id", e.key.id},
                             {"at", IsoTime(e.key.atMicros)}});
    }
    // With first 11, ten rows and a count of 25, the last rank is 20, so there is a next page. At
    // either end of the board the cursor stays null.
    if (first + static_cast<int64_t>(page.size()) - 1 < count) next = EncodeCursor(page.back().key);
    if (first > 1) prev = EncodeCursor(page.front().key);
  }
  return JsonResponse(200, Json{{"level", level}, {"entries", std::move(entries)}, {"next", next}, {"prev", prev}});
}

// The key must be the one the name belongs to. Without a usable key the answer is 401; with
// another player's key it is 403.
Response Api::Delete(const Route& route, const Request& request) {
  const auto key = BearerKey(request.authorization);
  if (!key) {
    Response r = JsonError(401, "a player's key is needed: Authorization: Bearer KEY");
    r.headers.emplace_back("WWW-Authenticate", "Bearer");
    return r;
  }
  const auto folded = FoldedName(route.name);
  if (!folded) return JsonError(404, "no such player");
  switch (store_.DeletePlayer(*folded, Sha256Hex(*key))) {
    case Store::Deletion::NoSuchPlayer: return JsonError(404, "no such player");
    case Store::Deletion::WrongKey: return JsonError(403, "that name belongs to another key");
    case Store::Deletion::Deleted: break;
  }
  Response r;
  r.status = 204;
  r.contentType.clear();
  return r;
}

Response Api::Submitted(const Standing& s) {
  return JsonResponse(
      201,
      Json{{"id", s.id}, {"level", s.level}, {"seconds", s.seconds}, {"rank", s.rank}, {"of", s.of}, {"best", s.best}});
}

// Cheap checks run here in order of cost, and only a run that passes them takes a place in the
// verification queue.
void Api::Submit(const Request& request, std::function<void(Response)> reply) {
  // Taken before the body is parsed, so malformed submissions use up the address's allowance as
  // well.
  if (const int wait = limiter_.Take(request.address); wait > 0) {
    Response r = JsonError(429, "too many runs from this address; try again in " + std::to_string(wait) + " s");
    r.headers.emplace_back("Retry-After", std::to_string(wait));
    return reply(std::move(r));
  }
  auto parsed = ParseSubmission(request.body);
  if (auto* error = std::get_if<Response>(&parsed)) return reply(std::move(*error));
  Submission& sub = std::get<Submission>(parsed);
  const auto key = BearerKey(request.authorization);
  if (!key) {
    Response r = JsonError(401, "a player's key is needed: Authorization: Bearer KEY (16 to 128 printable characters)");
    r.headers.emplace_back("WWW-Authenticate", "Bearer");
    return reply(std::move(r));
  }
  std::string why;
  const auto name = NormalizePlayerName(sub.player, why);
  if (!name) return reply(JsonError(400, "player: " + why));
  const std::string folded = FoldPlayerName(*name);

  NewRun run;
  run.keyHash = Sha256Hex(*key);
  // An early answer that saves a verification. It does not settle the matter: the name can be
  // taken while the run waits, so the store's NameTaken outcome is handled in the job too.
  if (const auto owner = store_.KeyHashOf(folded); owner && *owner != run.keyHash)
    return reply(JsonError(403, "that name belongs to another key"));
  // Must be computed before sub.run is moved into the job's run below.
  run.codeHash = Sha256Hex(sub.run);
  if (const auto known = store_.RunByCodeHash(run.codeHash)) {
    if (known->playerFolded != folded)
      return reply(JsonError(409, "this run is already on the board under another name"));
    // The same code sent again by the same player is answered with its standing and not verified
    // twice. If the standing is no longer found, the run takes the full path.
    if (const auto standing = store_.StandingOf(known->id)) return reply(Submitted(*standing));
  }
  run.name = *name;
  run.folded = folded;
  run.code = std::move(sub.run);
  run.simulation = config_.simulation;

  // `reply` is copied, not moved, because the refusal at the end still needs it. The job owns all
  // it needs from the request, which may be gone when a worker starts; `mutable` lets it fill in
  // the rest of `run`.
  auto job = [this, run = std::move(run), reply]() mutable {
    try {
      const Flight flight = config_.verify(run.code);
      if (!flight.verified)
        return reply(JsonError(422, flight.reason.empty() ? "the run did not verify" : flight.reason));
      // The level comes from the verified flight, not from the player, and needs a medal entry in
      // the config to have a board.
      if (flight.level < 1 || flight.level > static_cast<int>(config_.levels.size()))
        return reply(JsonError(422, "no board for level " + std::to_string(flight.level)));
      run.level = flight.level;
      // Rounded before it is stored, so ranking, cursors and medals all work from the same value:
      // 12.3456783 is kept as 12.345678.
      run.seconds = BoardSeconds(flight.seconds);
      run.ghost = flight.ghost;
      // Hashes the ghost when the flight has one, so two different codes that yield the same ghost
      // share a flightHash. Without one the code's own hash stands in.
      run.flightHash = flight.ghost.empty() ? run.codeHash : Sha256Hex(flight.ghost);
      // The time on the board is when verification finished, not when the request arrived.
      run.atMicros = Now();
      const Store::Submitted done = store_.Submit(run);
      switch (done.outcome) {
        case Store::Outcome::NameTaken: return reply(JsonError(403, "that name belongs to another key"));
        case Store::Outcome::Taken: return reply(JsonError(409, "this run is already on the board under another name"));
        case Store::Outcome::Stored:
        // A duplicate gets the same 201 and standing as a new run, so a client can repeat a
        // submission whose answer it lost.
        case Store::Outcome::Duplicate: return reply(Submitted(done.standing));
      }
    } catch (const DbError& e) {
      std::fprintf(stderr, "gazeflight: serve: the board's database failed: %s\n", e.what());
      reply(JsonError(503, "the board's database is not answering; try again shortly"));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "gazeflight: serve: a run could not be checked: %s\n", e.what());
      reply(JsonError(500, "the run could not be checked"));
    }
  };
  // A full queue is answered at once instead of holding the calling thread until a worker is free.
  if (!pool_.TryPost(std::move(job))) {
    Response r = JsonError(503, "the board is busy checking runs; try again shortly");
    r.headers.emplace_back("Retry-After", "5");
    reply(std::move(r));
  }
}

}  // namespace gf::board
