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
  // Receives paths for the program with that title. The sender is answered
  // first ('1' taken, '0' refused) and let go; open then runs with each
  // taken path from the event loop, where it may ask the user (a box or a
  // dialog runs a loop of its own) with nothing of the connection left.
  explicit FileHandOver(std::function<void(const std::string& path)> open);
  // The answer, decided before anything opens: '1' only when accepts says
  // the program can take the path (a quick look that asks nothing, such as
  // whether a document type matches), '0' when it cannot.
  void SetAcceptor(std::function<bool(const std::string& path)> accepts);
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
  // message but gave no answer within answerMs (a receiver that is busy).
  static int SendMessage(const std::string& title, uint32_t tag, const std::string& data,
                         int timeoutMs = 5000, int answerMs = AnswerWaitMs());
  // How long a sender waits for the receiver's answer: 30 s, or the
  // milliseconds LV_HANDOVER_WAIT_MS names (tests make it short).
  static int AnswerWaitMs();

private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace platform
