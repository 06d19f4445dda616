#pragma once
// Who answers the message boxes that library code asks for through
// platform::MessageBox (platform/MessageBox.h): the handler interface the
// program's windows implement, and the recorder that tests install.
#include <deque>
#include <string>
#include <vector>

namespace platform {

class MessageBoxHandler {
public:
  virtual ~MessageBoxHandler() = default;
  virtual int Show(const std::string& text, const std::string& caption, unsigned type) = 0;
};

// Keeps every text shown and answers from a script (then the default button).
// Installs itself for its lifetime.
class MessageRecorder : public MessageBoxHandler {
public:
  MessageRecorder();
  ~MessageRecorder() override;
  MessageRecorder(const MessageRecorder&) = delete;
  MessageRecorder& operator=(const MessageRecorder&) = delete;

  int Show(const std::string& text, const std::string& caption, unsigned type) override;
  void Answer(int id) { answers.push_back(id); }

  std::vector<std::string> texts;
  std::vector<unsigned> types;
  std::deque<int> answers;
  bool Saw(const std::string& part) const;  // some text contains part

private:
  MessageBoxHandler* previous_ = nullptr;
};

}  // namespace platform
