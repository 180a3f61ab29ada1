// WebBoardClient: the page's line to a board. What it sends and believes,
// and the queue of runs in the records store, are the native game's
// (ClientCore.h); only the carrying differs. The browser build has no
// threads: each request is handed to the page's fetch (gfBoard in
// web/pre.js), which calls back with the answer between frames; the answer
// waits there and is read and applied at the next frame's Deliver, as the
// sender thread's answers are natively. Nothing here ever waits.
//
// The board is the `server` setting, or, with none, the page's own origin
// when it serves a board (the page asks /api/v1/health before the game
// starts; `gazeflight serve --web` does). Under node there is no page and no
// board.
#include <emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "board/BoardModule.h"
#include "board/client/ClientCore.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/prefs/Prefs.h"
#include "engine/prefs/Settings.h"
#include "play/Board.h"
#include "play/GhostRun.h"

namespace gf::board {

namespace {

constexpr int kDeadlineMs = 5000;
constexpr size_t kMaxBody = 1 << 20;

bool InBrowser() {
  return EM_ASM_INT({ return typeof document != 'undefined' && typeof gfBoard != 'undefined'; }) != 0;
}

class WebBoardClient final : public BoardLink {
 public:
  WebBoardClient(ServerUrl server, RunCodeOf runCode) : core_(std::move(server), std::move(runCode)) {}

  void Fetch(int level) override { Push(ClientCore::FetchJob(level)); }
  void QueueBest(int level) override {
    if (auto job = core_.QueueBest(level)) Push(std::move(*job));
  }
  void FetchGhost(int level, int64_t id, const std::string& player, float seconds) override {
    Push(ClientCore::GhostJob(level, id, player, seconds));
  }
  void SendQueued() override {
    for (int level = 1; level <= GhostRun::kMaxLevel; ++level)
      if (Prefs::HasKey(QueueKey(level)))
        if (auto job = core_.Queued(level)) Push(std::move(*job));
  }

  void Deliver(Board& board) override {
    std::vector<std::pair<int, HttpAnswer>> ready;
    ready.swap(answers_);
    for (auto& [id, answer] : ready) Read(board, id, std::move(answer));
    const auto now = Clock::now();
    std::vector<Job> due;
    std::erase_if(waiting_, [&](Job& j) {
      if (j.due > now) return false;
      due.push_back(std::move(j));
      return true;
    });
    for (Job& j : due) Start(std::move(j));
  }

  // From the page, between frames.
  void Answered(int id, HttpAnswer answer) { answers_.emplace_back(id, std::move(answer)); }

 private:
  struct InFlight {
    Job job;
    bool around = false;  // a board's second request: the player's own entry
    BoardFetch board;
  };

  void Push(Job job) {
    if (job.kind == Job::Kind::Submit) {
      // One run per level is worth sending: the newest best.
      std::erase_if(waiting_, [&](const Job& j) { return j.kind == Job::Kind::Submit && j.level == job.level; });
    }
    waiting_.push_back(std::move(job));
  }

  void Start(Job job) {
    HttpRequest req;
    size_t cap = kMaxBody;
    switch (job.kind) {
      case Job::Kind::Fetch: req = BoardPageRequest(job.level, kBoardPageSize); break;
      case Job::Kind::Submit: req = SubmitRequest(job.player, job.key, job.code); break;
      case Job::Kind::Ghost:
        req = GhostRequest(job.id);
        cap = GhostBodyCap();
        break;
    }
    Send(InFlight{std::move(job)}, req, cap);
  }

  void Send(InFlight f, const HttpRequest& req, size_t cap) {
    const int id = nextId_++;
    const std::string url = core_.server().ToString() + req.target;
    inFlight_.emplace(id, std::move(f));
    EM_ASM(
        {
          gfBoard.request($0, UTF8ToString($1), UTF8ToString($2), UTF8ToString($3), UTF8ToString($4), UTF8ToString($5),
                          $6, $7);
        },
        id, req.method.c_str(), url.c_str(), req.body.c_str(), req.contentType.c_str(), req.bearer.c_str(), kDeadlineMs,
        static_cast<double>(cap));
  }

  void Read(Board& board, int id, HttpAnswer answer) {
    const auto it = inFlight_.find(id);
    if (it == inFlight_.end()) return;
    InFlight f = std::move(it->second);
    inFlight_.erase(it);
    Result r;
    switch (f.job.kind) {
      case Job::Kind::Fetch:
        if (!f.around) {
          if (ReadFirstPage(answer, f.job.level, f.job.player, f.board)) {
            f.around = true;
            const HttpRequest req = AroundRequest(f.job.level, f.job.player);
            Send(std::move(f), req, kMaxBody);
            return;
          }
        } else {
          ReadAround(answer, f.job.level, f.job.player, f.board);
        }
        r.board = std::move(f.board);
        break;
      case Job::Kind::Submit:
        r.submit = ReadSubmitAnswer(std::move(answer));
        if (WorthRetrying(r.submit)) {
          // Tried again later, unless a later best for the level replaced it meanwhile.
          const bool newer = std::any_of(waiting_.begin(), waiting_.end(), [&](const Job& j) {
            return j.kind == Job::Kind::Submit && j.level == f.job.level;
          });
          if (!newer) waiting_.push_back(Again(f.job, r.submit));
        }
        break;
      case Job::Kind::Ghost: r.ghost = ReadGhostAnswer(answer, f.job.level, f.job.seconds); break;
    }
    r.job = std::move(f.job);
    core_.Apply(board, r);
  }

  ClientCore core_;
  std::deque<Job> waiting_;
  std::map<int, InFlight> inFlight_;
  std::vector<std::pair<int, HttpAnswer>> answers_;
  int nextId_ = 1;
};

}  // namespace

void AttachBoard(RunCodeOf runCode, bool raceRecord, bool waitForAnswers) {
  (void)waitForAnswers;  // a page cannot wait: its answers come between frames
  if (!InBrowser()) return;
  std::string address = Settings::current().Text(BoardSettings::Server());
  if (address.empty())
    if (const char* own = std::getenv("GAZEFLIGHT_PAGE_BOARD")) address = own;
  AttachBoardAt(address, raceRecord,
                [&](ServerUrl url) { return std::make_unique<WebBoardClient>(std::move(url), std::move(runCode)); });
}

// Nothing to wait for: the page has no thread to wait on, and what was not
// answered stays queued in the records (copied to IndexedDB) for next time.
void FinishBoard(double seconds) { (void)seconds; }

}  // namespace gf::board

extern "C" {

// The page's fetch came back: `reached` when an answer arrived whole (then
// `status` and the body's `length` bytes), else `error` says why. The page
// frees what it passed once this returns.
EMSCRIPTEN_KEEPALIVE void gf_web_board_answer(int id, int reached, int status, const char* body, int length,
                                              const char* contentType, int retryAfter, const char* error) {
  using namespace gf::board;
  // The run's own client: an answer that comes back after its run (or its
  // board) is gone finds none and is dropped; what it answered stays queued
  // in the records.
  gf::Runtime* runtime = gf::Runtime::currentOrNull();
  gf::Board* board = runtime ? runtime->Find<gf::Board>() : nullptr;
  auto* client = board ? dynamic_cast<WebBoardClient*>(&board->link()) : nullptr;
  if (!client) return;
  HttpAnswer a;
  a.reached = reached != 0;
  a.status = status;
  if (body && length > 0) a.body.assign(body, static_cast<size_t>(length));
  a.contentType = contentType ? contentType : "";
  a.retryAfter = retryAfter;
  a.error = error ? error : "";
  client->Answered(id, std::move(a));
}

}  // extern "C"
