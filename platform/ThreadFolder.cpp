#include "platform/ThreadFolder.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Log.h"

namespace platform {

namespace {
// Whether this thread has its own folder attributes already.
thread_local bool t_ownFolder = false;
}  // namespace

ThreadFolderScope::ThreadFolderScope(const std::string& folder) {
  if (folder.empty()) return;
  if (!t_ownFolder) {
    // From now on a change of folder by this thread is not seen by the
    // others, nor theirs by it; the folder itself is unchanged.
    if (::unshare(CLONE_FS) != 0) {
      error_ =
          std::string("cannot give the thread its own current folder: ") + std::strerror(errno);
      Log(LogLevel::Warning, "%s", error_.c_str());
      return;
    }
    t_ownFolder = true;
  }
  previous_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (previous_ < 0) {
    error_ = std::string("cannot hold the current folder: ") + std::strerror(errno);
    return;
  }
  if (::chdir(folder.c_str()) != 0) {
    error_ = "cannot enter " + folder + ": " + std::strerror(errno);
    ::close(previous_);
    previous_ = -1;
    return;
  }
  entered_ = true;
}

ThreadFolderScope::~ThreadFolderScope() {
  if (entered_ && ::fchdir(previous_) != 0)
    Log(LogLevel::Warning, "cannot return to the folder the thread was in: %s",
        std::strerror(errno));
  if (previous_ >= 0) ::close(previous_);
}

}  // namespace platform
