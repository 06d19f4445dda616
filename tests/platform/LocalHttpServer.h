/*
 * Binds a free loopback port on construction, so Port and Url are usable before Start launches the
 * accepting thread. Each connection carries one request: its path is looked up in the reply map,
 * the answer is sent and the connection closed. The map has no lock, which is why it must be
 * filled before the thread runs. Stop, also called by the destructor, ends the loop and joins the
 * thread.
 */
#pragma once
// A tiny HTTP/1.0 server on 127.0.0.1 for tests: serves fixed bodies by path
// from a thread, one connection at a time. No outside process is needed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>

class LocalHttpServer {
public:
  struct Reply {
    int status = 200;
    std::string body;
    bool drop = false;  // close the connection without answering
    int delayMs = 0;    // waits this long before answering
  };

  LocalHttpServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::listen(fd_, 8) == 0) {
      socklen_t len = sizeof addr;
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
      port_ = ntohs(addr.sin_port);
    }
  }
  ~LocalHttpServer() { Stop(); }

  // A second Add for the same path replaces the first reply.
  void Add(const std::string& path, Reply reply) { replies_[path] = std::move(reply); }
  // Call after every Add.
  void Start() {
    thread_ = std::thread([this] { Loop(); });
  }
  void Stop() {
    // The exchange lets only the first call through, so the destructor after an explicit Stop does
    // not close the descriptor again. A stopped server cannot be restarted.
    if (stop_.exchange(true)) return;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    if (thread_.joinable()) thread_.join();
  }
  int Port() const { return port_; }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Counts accepted connections, including dropped ones and those hung up before a full request.
  int Requests() const { return requests_; }

private:
  void Loop() {
    while (!stop_) {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) break;
      ++requests_;
      Serve(c);
      ::close(c);
    }
  }
  void Serve(int c) {
    std::string req;
    char buf[1024];
    // Reads up to the blank line that ends the headers; a request body is not waited for. A header
    // block without that end stops being read once 65536 bytes are reached.
    while (req.find("\r\n\r\n") == std::string::npos && req.size() < 65536) {
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) return;
      req.append(buf, static_cast<size_t>(n));
      if (req[0] < 'A' || req[0] > 'Z') return;  // not HTTP (a TLS hello): hang up
    }
    std::size_t sp1 = req.find(' ');
    std::size_t sp2 = req.find(' ', sp1 + 1);
    // For "GET /a?x=1 HTTP/1.1" the path is "/a?x=1", so a query is part of the key. A malformed
    // request line gives an empty path.
    std::string path = (sp1 == std::string::npos || sp2 == std::string::npos)
                           ? ""
                           : req.substr(sp1 + 1, sp2 - sp1 - 1);
    auto it = replies_.find(path);
    Reply r = it != replies_.end() ? it->second : Reply{404, "not here", false};
    if (r.drop) return;
    // The wait runs on the only server thread, so it also holds up later connections and Stop.
    if (r.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(r.delayMs));
    std::string head =
        "HTTP/1.0 " + std::to_string(r.status) + (r.status == 200 ? " OK" : " Error") +
        "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(r.body.size()) +
        "\r\nConnection: close\r\n\r\n";
    std::string all = head + r.body;
    std::size_t sent = 0;
    // send may take only part of a large body, so it is repeated from the first unsent byte.
    // MSG_NOSIGNAL turns a vanished client into an error return instead of SIGPIPE.
    while (sent < all.size()) {
      ssize_t n = ::send(c, all.data() + sent, all.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::map<std::string, Reply> replies_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
};
