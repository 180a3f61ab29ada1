// What the board's tests need around the real server: starting and
// stopping it on a free loopback port, a small HTTP/1.1 client over plain
// sockets (so a test can also send what no library would: half a request,
// a header of 20 KB), and a throwaway PostgreSQL cluster.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace gf::test {

namespace fs = std::filesystem;
using Json = nlohmann::json;

struct HttpResponse {
  int status = 0;                              // 0: the connection closed without an answer
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  Json json() const { return Json::parse(body, nullptr, false); }
  std::string Header(const std::string& lowerName) const {
    const auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
  }
};

// One connection to 127.0.0.1:port.
class Connection {
 public:
  explicit Connection(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~Connection() {
    if (fd_ >= 0) ::close(fd_);
  }
  Connection(const Connection&) = delete;
  bool ok() const { return fd_ >= 0; }

  bool Send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  // Reads one response (Content-Length bodies; the server sends no other).
  HttpResponse Read(int timeoutMs = 20000, bool head = false) {
    HttpResponse r;
    size_t headerEnd;
    while ((headerEnd = buffer_.find("\r\n\r\n")) == std::string::npos)
      if (!Fill(timeoutMs)) return r;
    std::istringstream lines(buffer_.substr(0, headerEnd));
    std::string line;
    std::getline(lines, line);
    if (line.size() < 12) return r;
    r.status = std::atoi(line.c_str() + 9);
    while (std::getline(lines, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string name = line.substr(0, colon);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      r.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
    }
    const size_t length = !head && r.headers.count("content-length") ? std::stoul(r.headers["content-length"]) : 0;
    buffer_.erase(0, headerEnd + 4);
    while (buffer_.size() < length)
      if (!Fill(timeoutMs)) break;
    r.body = buffer_.substr(0, length);
    buffer_.erase(0, std::min(length, buffer_.size()));
    return r;
  }

  // True when the server closed the connection within the time.
  bool ClosedWithin(int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end)
      if (!Fill(50)) {
        if (closed_) return true;
      }
    return false;
  }

 private:
  bool Fill(int timeoutMs) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    char buf[65536];
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) {
      closed_ = true;
      return false;
    }
    buffer_.append(buf, static_cast<size_t>(n));
    return true;
  }

  int fd_ = -1;
  bool closed_ = false;
  std::string buffer_;
};

inline std::string RequestText(const std::string& method, const std::string& target, const std::string& body = "",
                               const std::string& key = "", const std::string& extra = "") {
  std::string r = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  if (!key.empty()) r += "Authorization: Bearer " + key + "\r\n";
  if (!body.empty() || method == "POST") r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return r + extra + "\r\n" + body;
}

inline HttpResponse Http(int port, const std::string& method, const std::string& target, const std::string& body = "",
                         const std::string& key = "", const std::string& extra = "") {
  Connection c(port);
  if (!c.ok()) return {};
  // A server may answer (413, say) before it has read all of a request.
  c.Send(RequestText(method, target, body, key, extra));
  return c.Read(20000, method == "HEAD");
}

// A server process: `gazeflight serve` or the board's stand-in server,
// listening on a port of the system's choosing, its stderr in a file.
class ServerProcess {
 public:
  ServerProcess() = default;
  ServerProcess(const std::string& program, std::vector<std::string> args, const std::string& log,
                std::map<std::string, std::string> env = {})
      : log_(log) {
    Start(program, std::move(args), env);
  }
  ~ServerProcess() { Kill(SIGKILL); }
  ServerProcess(const ServerProcess&) = delete;

  void Start(const std::string& program, std::vector<std::string> args, const std::map<std::string, std::string>& env) {
    if (std::find(args.begin(), args.end(), "--listen") == args.end()) {
      args.push_back("--listen");
      args.push_back("127.0.0.1:0");
    }
    port_ = 0;
    std::ofstream(log_, std::ios::trunc).flush();  // the address looked for below is this run's
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      ::dup2(fd, 2);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    // The server names its address once it listens.
    for (int i = 0; i < 1000 && port_ == 0 && Running(); ++i) {
      const std::string text = Log();
      const size_t at = text.find("serving the board on http");
      if (at != std::string::npos) {
        const size_t colon = text.find(':', text.find("//", at) + 2);
        port_ = std::atoi(text.c_str() + colon + 1);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  }

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  std::string Log() const {
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      pid_ = -1;
      return false;
    }
    return true;
  }
  // Sends `sig` and waits for the exit; the exit status (128 + signal for a
  // process the signal killed).
  int Stop(int sig = SIGTERM, int timeoutMs = 20000) {
    if (pid_ > 0) ::kill(pid_, sig);
    for (int waited = 0; Running() && waited < timeoutMs; waited += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (Running()) Kill(SIGKILL);
    return exit_;
  }
  void Kill(int sig) {
    if (pid_ > 0) {
      ::kill(pid_, sig);
      int status = 0;
      ::waitpid(pid_, &status, 0);
      exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      pid_ = -1;
    }
  }
  int exitStatus() const { return exit_; }

 private:
  std::string log_;
  pid_t pid_ = -1;
  int port_ = 0;
  int exit_ = -1;
};

inline int RunCommand(const std::string& cmd) {
  const int raw = std::system(cmd.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// A PostgreSQL cluster of its own in a temporary folder, reached over a
// socket in that folder (no port to clash with). PostgreSQL refuses to run
// as root, so a test run as root runs it as an unprivileged user.
class PostgresCluster {
 public:
  PostgresCluster() {
    for (const auto& dir : {fs::path("/usr/lib/postgresql")}) {
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(dir, ec))
        if (fs::exists(e.path() / "bin/initdb")) bin_ = (e.path() / "bin").string();
    }
    if (bin_.empty()) {
      why_ = "PostgreSQL's server is not installed (scripts/install-deps installs it)";
      return;
    }
    std::string tmpl = (fs::temp_directory_path() / "gfpg.XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return;
    dir_ = tmpl;
    if (::geteuid() == 0) {
      for (const char* user : {"postgres", "nobody"})
        if (const passwd* pw = ::getpwnam(user)) {
          as_ = std::string("runuser -u ") + user + " -- ";
          ::chown(dir_.c_str(), pw->pw_uid, pw->pw_gid);
          break;
        }
    }
    const std::string quiet = " >>'" + dir_ + "/setup.log' 2>&1";
    if (RunCommand(as_ + bin_ + "/initdb -D '" + dir_ + "/data' -A trust -U gf --no-sync" + quiet) != 0 ||
        RunCommand(as_ + bin_ + "/pg_ctl -D '" + dir_ + "/data' -l '" + dir_ + "/server.log' -o \"-k '" + dir_ +
                   "' -c listen_addresses='' -c fsync=off\" -w start" + quiet) != 0) {
      why_ = "could not start PostgreSQL: see " + dir_ + "/setup.log";
      return;
    }
    started_ = true;
  }
  ~PostgresCluster() {
    if (started_) RunCommand(as_ + bin_ + "/pg_ctl -D '" + dir_ + "/data' -m immediate -w stop >/dev/null 2>&1");
    if (!dir_.empty()) {
      std::error_code ec;
      fs::remove_all(dir_, ec);
    }
  }
  bool ok() const { return started_; }
  const std::string& why() const { return why_; }

  // A new, empty database; its URL.
  std::string NewDatabase() {
    const std::string name = "board" + std::to_string(++databases_);
    RunCommand(as_ + bin_ + "/createdb -h '" + dir_ + "' -U gf " + name + " >/dev/null 2>&1");
    return "postgresql://gf@/" + name + "?host=" + dir_;
  }

 private:
  std::string bin_, dir_, as_, why_;
  bool started_ = false;
  int databases_ = 0;
};

}  // namespace gf::test
