#pragma once
// Handing a file path from one program to another of the family (the map
// program sends saved meshes to the main program and back). Each program with
// a title listens on a local socket named after that title and the user; the
// socket is open to its owner only and every peer's user id is checked. A
// message is the tag 1 and the path's bytes; only absolute paths of existing
// regular files are accepted and passed on.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

// Wire form: "LVHO", tag (uint32 little-endian), byte count (uint32
// little-endian), the bytes (a path, without a terminating zero).
struct HandOverMessage {
  uint32_t tag = 0;
  std::string data;
};
constexpr uint32_t kHandOverPathTag = 1;
constexpr uint32_t kHandOverMaxBytes = 4096;  // longest path of the system

std::string EncodeHandOver(uint32_t tag, const std::string& data);
enum class HandOverParse { Incomplete, Complete, Malformed };
// Decodes one message from the start of buffer.
HandOverParse DecodeHandOver(const std::string& buffer, HandOverMessage& out);
// The path of a message: its bytes up to the first zero byte, if any.
std::string HandOverPath(const HandOverMessage& m);

class FileHandOver {
public:
  // Receives paths for the program with that title; open is called with each
  // accepted path (the sender is told '1' before it runs).
  explicit FileHandOver(std::function<void(const std::string& path)> open);
  // Replaces open by take, whose result is the answer: the sender hears '1'
  // only when take took the file, '0' when it did not.
  void SetTaker(std::function<bool(const std::string& path)> take);
  ~FileHandOver();
  FileHandOver(const FileHandOver&) = delete;
  FileHandOver& operator=(const FileHandOver&) = delete;

  bool Listen(const std::string& title);
  void Close();
  bool IsListening() const;
  int Accepted() const;
  int Refused() const;

  // The socket name of a title for the current user.
  static std::string ServerName(const std::string& title);
  // An absolute path of an existing regular file.
  static bool AcceptablePath(const std::string& path);

  // Sends path (made absolute) to the program with that title. When it is not
  // running and startWhenAbsent is set, starts it from this program's folder
  // with the path as its argument. True when delivered or started.
  static bool Send(const std::string& title, const std::string& path, bool startWhenAbsent = true);
  // One raw message; the answer byte of the receiver ('1' taken, '0'
  // refused), -1 when no program is there to take it, -2 when one took the
  // message but gave no answer within answerMs (it adds the file before it
  // answers, and may be asking its user something).
  static int SendMessage(const std::string& title, uint32_t tag, const std::string& data,
                         int timeoutMs = 5000, int answerMs = 30000);

private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace platform
