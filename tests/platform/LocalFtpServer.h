/*
 * Binds a control socket to a free loopback port in the constructor, then a thread accepts clients
 * and answers their commands until the destructor shuts the socket down. The port is known before
 * the constructor returns, so Url works at once. Within a session the client must send EPSV or
 * PASV before RETR, because those open the listener on which the file is delivered. The name and
 * body do not change after construction, so the thread reads them without a lock.
 */
#pragma once
// A tiny passive-mode FTP server on 127.0.0.1 for tests: anonymous login, one
// file served by RETR, one session at a time, from a thread.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

class LocalFtpServer {
public:
  LocalFtpServer(std::string name, std::string body)
      : name_(std::move(name)), body_(std::move(body)) {
    fd_ = Listen(&port_);
    // Started in the body, when every member is initialised, including stop_, which is declared
    // after thread_.
    thread_ = std::thread([this] { Loop(); });
  }
  ~LocalFtpServer() {
    // The flag is set before the shutdown wakes the blocked accept, so Loop ends either way. The
    // join then waits for a running session.
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    if (thread_.joinable()) thread_.join();
  }
  std::string Url(const std::string& name) const {
    return "ftp://127.0.0.1:" + std::to_string(port_) + "/" + name;
  }

private:
  // Serves both control and data sockets. The port in addr stays 0, so the system picks a free one
  // and getsockname reads it back. If bind or listen fails, *port is left unchanged.
  static int Listen(int* port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0)
      return fd;
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    *port = ntohs(addr.sin_port);
    return fd;
  }
  static void Send(int c, const std::string& s) { ::send(c, s.data(), s.size(), MSG_NOSIGNAL); }
  // Reads one byte at a time, so nothing of the next command is consumed. Returns false on a
  // closed connection, an error or the receive timeout, and a partial line then goes unused.
  static bool ReadLine(int c, std::string* line) {
    line->clear();
    char ch;
    while (::recv(c, &ch, 1, 0) == 1) {
      if (ch == '\n') return true;
      if (ch != '\r') line->push_back(ch);
    }
    return false;
  }
  void Loop() {
    while (!stop_) {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) break;
      timeval tv{5, 0};  // a client that goes quiet cannot hold the test
      ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      Session(c);
      ::close(c);
    }
  }
  void Session(int c) {
    int data = -1, dataPort = 0;
    Send(c, "220 ready\r\n");
    std::string line;
    while (ReadLine(c, &line)) {
      std::string cmd = line.substr(0, line.find(' '));
      std::string arg = line.find(' ') == std::string::npos ? "" : line.substr(line.find(' ') + 1);
      if (cmd == "USER")
        Send(c, "331 password please\r\n");
      else if (cmd == "PASS")
        Send(c, "230 logged in\r\n");
      else if (cmd == "PWD")
        Send(c, "257 \"/\"\r\n");
      else if (cmd == "TYPE")
        Send(c, "200 type set\r\n");
      else if (cmd == "EPSV" || cmd == "PASV") {
        // A repeated passive command replaces the earlier listener.
        if (data >= 0) ::close(data);
        data = Listen(&dataPort);
        // PASV sends the port as two bytes: 50000 becomes 195,80, since 195 * 256 + 80 = 50000.
        if (cmd == "EPSV")
          Send(c, "229 Entering Extended Passive Mode (|||" + std::to_string(dataPort) + "|)\r\n");
        else
          Send(c, "227 Entering Passive Mode (127,0,0,1," + std::to_string(dataPort / 256) + "," +
                      std::to_string(dataPort % 256) + ")\r\n");
      } else if (cmd == "SIZE") {
        if (arg == name_)
          Send(c, "213 " + std::to_string(body_.size()) + "\r\n");
        else
          Send(c, "550 no such file\r\n");
      } else if (cmd == "RETR") {
        if (arg != name_ || data < 0) {
          Send(c, "550 no such file\r\n");
          continue;
        }
        Send(c, "150 sending\r\n");
        int d = ::accept(data, nullptr, nullptr);
        if (d >= 0) {
          // Closing the data connection is what marks the end of the file for the client, so it
          // comes before the 226 reply.
          Send(d, body_);
          ::close(d);
        }
        Send(c, "226 done\r\n");
      } else if (cmd == "QUIT") {
        Send(c, "221 bye\r\n");
        break;
      } else {
        Send(c, "502 not here\r\n");
      }
    }
    if (data >= 0) ::close(data);
  }

  std::string name_, body_;
  int fd_ = -1, port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
};
