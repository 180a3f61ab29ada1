// `gazeflight serve` itself: the real verifier, start-up errors, the web
// folder, HTTPS with a pair from --make-cert.
#include <openssl/ssl.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "app/RunBinary.h"
#include "board/BoardKit.h"

namespace gf::test {
namespace {

std::string Scratch(const std::string& name) {
  const std::string dir = TempPath(name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::unique_ptr<ServerProcess> Serve(const std::string& dir, std::vector<std::string> args) {
  args.insert(args.begin(), "serve");
  return std::make_unique<ServerProcess>(GF_BINARY, args, dir + "/serve.log",
                                         std::map<std::string, std::string>{{"XDG_DATA_HOME", dir + "/data"}});
}

TEST(Serve, KeepsItsBoardUnderTheDataFolderAndAnswersHealth) {
  const std::string dir = Scratch("data");
  auto server = Serve(dir, {});
  ASSERT_GT(server->port(), 0) << server->Log();
  const HttpResponse health = Http(server->port(), "GET", "/api/v1/health");
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.json(), (Json{{"ok", true}, {"store", "sqlite"}, {"simulation", 1}}));
  EXPECT_TRUE(fs::exists(dir + "/data/gazeflight/board.sqlite3"));
  EXPECT_EQ(server->Stop(), 0);
  // One line per request: when, who, what, how it went.
  EXPECT_NE(server->Log().find("127.0.0.1 GET /api/v1/health 200 "), std::string::npos) << server->Log();
}

TEST(Serve, RefusesRunsThatDoNotFlyAgainWithTheVerifiersReason) {
  const std::string dir = Scratch("refused");
  auto server = Serve(dir, {"--submit-burst", "10"});
  ASSERT_GT(server->port(), 0) << server->Log();
  for (const std::string code : {"gfrun1:", "gfrun1:AAAA", "gfrun2:whatever", "not a code", ""}) {
    const HttpResponse r = Http(server->port(), "POST", "/api/v1/runs", Json{{"player", "Eve"}, {"run", code}}.dump(),
                                "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(r.status, 422) << code << ": " << r.body;
    EXPECT_FALSE(r.json()["error"].get<std::string>().empty());
  }
  EXPECT_EQ(Http(server->port(), "GET", "/api/v1/levels/1/board").json()["entries"], Json::array());
}

TEST(Serve, StartUpProblemsAreClearErrors) {
  const std::string dir = Scratch("startup");
  auto first = Serve(dir, {});
  ASSERT_GT(first->port(), 0);
  const std::string taken = "127.0.0.1:" + std::to_string(first->port());

  WriteFile(dir + "/junk.sqlite3", std::string(4096, 'j'));
  {
    sqlite3* db = nullptr;
    sqlite3_open((dir + "/other.sqlite3").c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE notes (x)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  struct Case {
    std::string args;
    int status;
    std::string says;
  };
  const Case cases[] = {
      {"serve --listen " + taken + " --database " + dir + "/b.sqlite3", 5, "cannot listen on " + taken},
      {"serve --listen nonsense", 2, "--listen"},
      {"serve --listen 127.0.0.1:0 --database " + dir + "/junk.sqlite3", 3, "junk.sqlite3"},
      {"serve --listen 127.0.0.1:0 --database " + dir + "/other.sqlite3", 3, "another program"},
      {"serve --listen 127.0.0.1:0 --database postgresql://nobody@/none?host=" + dir, 3, "postgresql"},
      {"serve --listen 127.0.0.1:0 --web " + dir + "/missing", 3, "--web"},
      {"serve --tls-cert " + dir + "/none.pem", 2, "tls-key"},
      {"serve --listen 127.0.0.1:0 --tls-cert " + dir + "/none.pem --tls-key " + dir + "/none.pem", 3, "none.pem"},
  };
  for (const Case& c : cases) {
    const RunResult r = RunBinary(c.args, "", 30);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
  }
  // Levels from a scene nested 200,000 deep: the walk over its objects
  // overflowed the stack.
  {
    fs::create_directories(dir + "/assets/scenes");
    const int depth = 200000;
    std::string deep = "{\"objects\":[";
    for (int i = 0; i < depth; ++i) deep += "{\"children\":[";
    for (int i = 0; i < depth; ++i) deep += "]}";
    WriteFile(dir + "/assets/scenes/main.json", deep + "]}");
    const char* was = std::getenv("GAZEFLIGHT_ASSETS");
    const std::string before = was ? was : "";
    setenv("GAZEFLIGHT_ASSETS", (dir + "/assets").c_str(), 1);
    const RunResult r = RunBinary("serve --listen 127.0.0.1:0 --database " + dir + "/b.sqlite3", "", 30);
    if (was)
      setenv("GAZEFLIGHT_ASSETS", before.c_str(), 1);
    else
      unsetenv("GAZEFLIGHT_ASSETS");
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("main.json: nested deeper than"), std::string::npos) << r.err;
  }
  // The damaged file is left as it was.
  EXPECT_EQ(ReadFile(dir + "/junk.sqlite3"), std::string(4096, 'j'));
  EXPECT_EQ(Http(first->port(), "GET", "/api/v1/health").status, 200);  // never moved to another port
}

TEST(Serve, ServesTheWebFolderBesideTheApi) {
  const std::string dir = Scratch("web");
  const std::string web = dir + "/site";
  fs::create_directories(web + "/sub");
  WriteFile(web + "/index.html", "<!doctype html>game");
  WriteFile(web + "/gazeflight.wasm", std::string("\0asm", 4));
  WriteFile(web + "/gazeflight.wasm.br", "brotli bytes");
  WriteFile(web + "/gazeflight.js", "plain js");
  WriteFile(web + "/gazeflight.js.gz", "gzip bytes");
  WriteFile(web + "/sub/index.html", "sub");
  WriteFile(web + "/.secret", "no");
  WriteFile(dir + "/outside.txt", "outside");
  fs::create_symlink(dir + "/outside.txt", web + "/link.txt");
  auto server = Serve(dir, {"--web", web});
  const int port = server->port();
  ASSERT_GT(port, 0) << server->Log();

  const HttpResponse index = Http(port, "GET", "/");
  EXPECT_EQ(index.status, 200);
  EXPECT_EQ(index.body, "<!doctype html>game");
  EXPECT_EQ(index.Header("content-type"), "text/html; charset=utf-8");
  EXPECT_EQ(index.Header("cache-control"), "no-cache");
  ASSERT_FALSE(index.Header("etag").empty());
  EXPECT_EQ(Http(port, "GET", "/", "", "", "If-None-Match: " + index.Header("etag") + "\r\n").status, 304);

  const HttpResponse wasm = Http(port, "GET", "/gazeflight.wasm", "", "", "Accept-Encoding: gzip, br\r\n");
  EXPECT_EQ(wasm.Header("content-type"), "application/wasm");
  EXPECT_EQ(wasm.Header("content-encoding"), "br");
  EXPECT_EQ(wasm.body, "brotli bytes");
  EXPECT_EQ(Http(port, "GET", "/gazeflight.wasm").body, std::string("\0asm", 4));
  EXPECT_EQ(Http(port, "GET", "/gazeflight.wasm", "", "", "Accept-Encoding: br;q=0\r\n").body, std::string("\0asm", 4));
  EXPECT_EQ(Http(port, "GET", "/gazeflight.js", "", "", "Accept-Encoding: gzip\r\n").Header("content-encoding"),
            "gzip");
  const HttpResponse head = Http(port, "HEAD", "/gazeflight.js");
  EXPECT_EQ(head.Header("content-length"), "8");
  EXPECT_EQ(Http(port, "GET", "/sub").status, 301);
  EXPECT_EQ(Http(port, "GET", "/sub/").body, "sub");
  for (const char* bad : {"/../outside.txt", "/%2e%2e/outside.txt", "/sub/..%2f..%2foutside.txt", "/.secret",
                          "/link.txt", "/sub%5c..%5cindex.html", "/index.html%00", "/nothing"})
    EXPECT_EQ(Http(port, "GET", bad).status, 404) << bad;
  EXPECT_EQ(Http(port, "GET", "/api/v1/health").json()["ok"], true);
}

// A TLS client of the smallest kind: one request, the status line back.
std::string HttpsStatusLine(int port) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  std::string line;
  SSL* ssl = SSL_new(ctx);
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    SSL_set_fd(ssl, fd);
    SSL_set_tlsext_host_name(ssl, "localhost");
    if (SSL_connect(ssl) == 1) {
      const std::string req = "GET /api/v1/health HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
      SSL_write(ssl, req.data(), static_cast<int>(req.size()));
      char buf[4096];
      const int n = SSL_read(ssl, buf, sizeof buf);
      if (n > 0) line = std::string(buf, static_cast<size_t>(n)).substr(0, std::string(buf, n).find("\r\n"));
    }
  }
  SSL_free(ssl);
  ::close(fd);
  SSL_CTX_free(ctx);
  return line;
}

TEST(Serve, ServesHttpsWithAPairItMadeItself) {
  const std::string dir = Scratch("tls");
  const RunResult made = RunBinary("serve --make-cert " + dir + "/pair", "", 30);
  ASSERT_EQ(made.status, 0) << made.err;
  struct stat st {};
  ASSERT_EQ(::stat((dir + "/pair/key.pem").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(ReadFile(dir + "/pair/cert.pem").find("BEGIN CERTIFICATE"), std::string::npos);
  // A second pair never replaces the first.
  EXPECT_EQ(RunBinary("serve --make-cert " + dir + "/pair", "", 30).status, 2);

  auto server = Serve(dir, {"--tls-cert", dir + "/pair/cert.pem", "--tls-key", dir + "/pair/key.pem"});
  ASSERT_GT(server->port(), 0) << server->Log();
  EXPECT_NE(server->Log().find("https://"), std::string::npos);
  EXPECT_EQ(HttpsStatusLine(server->port()), "HTTP/1.1 200 OK");
  // Plain HTTP to the HTTPS port is not answered as if it were secure.
  EXPECT_NE(Http(server->port(), "GET", "/api/v1/health").status, 200);
}

}  // namespace
}  // namespace gf::test
