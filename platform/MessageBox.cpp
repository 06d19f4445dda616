/*
 * Puts a message box to the installed handler, or logs the text and returns a default answer when
 * there is none. SetHandler hands back the handler it replaces, which lets MessageRecorder install
 * itself in its constructor and restore the former one in its destructor, so recorders must end in
 * reverse order. The wait cursor works the same way through two optional hooks.
 */
#include "platform/MessageBox.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/Log.h"
#include "platform/MessageRecorder.h"
#include "platform/StrFormat.h"

namespace platform {
namespace {
MessageBoxHandler* g_messageHandler = nullptr;
void (*g_waitBegin)() = nullptr;
void (*g_waitEnd)() = nullptr;
}  // namespace

// The mask strips icon and default-button bits before the button set is compared: MB_YESNO |
// MB_ICONQUESTION | MB_DEFBUTTON2 is 0x124, masked to 0x4, and answers IDNO. MB_DEFBUTTON2 makes
// no difference to the abort/retry/ignore and retry/cancel sets.
int MessageBox::DefaultAnswer(unsigned type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return (type & MB_DEFBUTTON2) ? IDCANCEL : IDOK;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_YESNOCANCEL: return (type & MB_DEFBUTTON2) ? IDNO : IDYES;
    case MB_YESNO: return (type & MB_DEFBUTTON2) ? IDNO : IDYES;
    case MB_RETRYCANCEL: return IDCANCEL;
    default: return IDOK;
  }
}

int MessageBox::Show(const std::string& text, unsigned type, const std::string& caption) {
  if (g_messageHandler) {
    // An open or a save under way: what its readers and writers logged goes
    // with the first box it shows (lines the box already says are left out).
    std::vector<std::string> lines;
    // Taking empties the collector, so a line left out because the text already holds it will not
    // turn up in a later box either.
    for (std::string& l : TakeCollectedLines())
      if (text.find(l) == std::string::npos) lines.push_back(std::move(l));
    if (lines.empty()) return g_messageHandler->Show(text, caption, type);
    return g_messageHandler->Show(text + "\n\n" + CollectedLinesText(lines), caption, type);
  }
  // No window to show it in: the message goes to the log.
  Log(LogLevel::Warning, "%s%s%s", caption.c_str(), caption.empty() ? "" : ": ", text.c_str());
  return DefaultAnswer(type);
}

int MessageBox::Format(unsigned type, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = StrFormatV(fmt, ap);
  va_end(ap);
  return Show(s, type);
}

MessageBoxHandler* MessageBox::SetHandler(MessageBoxHandler* h) {
  MessageBoxHandler* old = g_messageHandler;
  g_messageHandler = h;
  return old;
}

MessageBoxHandler* MessageBox::Handler() { return g_messageHandler; }

MessageRecorder::MessageRecorder() { previous_ = MessageBox::SetHandler(this); }
MessageRecorder::~MessageRecorder() { MessageBox::SetHandler(previous_); }

int MessageRecorder::Show(const std::string& text, const std::string&, unsigned type) {
  texts.push_back(text);
  types.push_back(type);
  // Scripted answers are used up in the order given, whatever buttons the box offers.
  if (!answers.empty()) {
    int a = answers.front();
    answers.pop_front();
    return a;
  }
  return MessageBox::DefaultAnswer(type);
}

bool MessageRecorder::Saw(const std::string& part) const {
  for (const auto& t : texts)
    if (t.find(part) != std::string::npos) return true;
  return false;
}

WaitCursor::WaitCursor() {
  if (g_waitBegin) g_waitBegin();
}
WaitCursor::~WaitCursor() {
  if (g_waitEnd) g_waitEnd();
}
void WaitCursor::SetHooks(void (*begin)(), void (*end)()) {
  g_waitBegin = begin;
  g_waitEnd = end;
}

}  // namespace platform
