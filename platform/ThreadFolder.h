// A folder entered by the calling thread alone, for the life of a scope:
// libraries loaded into the process that resolve their own files against
// the current folder are called inside their folder, while the current
// folder of the process (that of every other thread) stays as it is.
#pragma once

#include <string>

namespace platform {

class ThreadFolderScope {
public:
  // Enters `folder` (nothing for an empty one). The calling thread gets its
  // own folder attributes the first time (they are no longer shared with the
  // other threads); when the system refuses that, the scope enters nothing
  // and says why.
  explicit ThreadFolderScope(const std::string& folder);
  // Returns to the folder the thread was in.
  ~ThreadFolderScope();
  ThreadFolderScope(const ThreadFolderScope&) = delete;
  ThreadFolderScope& operator=(const ThreadFolderScope&) = delete;

  // True when the folder was entered (or none was asked for).
  bool Ok() const { return error_.empty(); }
  // Why the folder was not entered.
  const std::string& Error() const { return error_; }

private:
  int previous_ = -1;  // the folder the thread was in, held open
  bool entered_ = false;
  std::string error_;
};

}  // namespace platform
